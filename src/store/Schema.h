#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// The store's tables and reference rows. Stores are made only whole and fresh:
// by `huidantong-initdb`, by the first start on a per-user store
// (StoreLocation) and by tests; the program never adds tables to a store.
namespace schema {

constexpr int kVersion = 1;
inline const QString kDefaultPassword = QStringLiteral("12345678");

// The tables every store holds. A file without one of them is not a store of
// this program (an empty file or another program's database) and is refused.
const QStringList& requiredTables();

// SQLITE_OK when the open database holds every one of those tables; otherwise
// the engine's error code, or SQLITE_NOTADB with `error` naming the tables
// missing.
int checkTables(sqlite3* db, QString* error);

// Creates a fresh store at `path` (which must not exist yet) with mode 0600:
// tables, reference rows and the initial password row. `passwordIterations`
// lets tests make the hash cheap; the tool uses the default.
bool createStore(const QString& path, const QString& password, QString* error,
                 int passwordIterations = 0);

}  // namespace schema
