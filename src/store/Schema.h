#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// The store's tables and reference rows. Stores are made whole and fresh: by
// `huidantong-initdb`, by the first start on a per-user store (StoreLocation)
// and by tests. A store of an earlier version is brought up to this one when it
// is opened (upgrade), so older stores keep working.
namespace schema {

// 1: the tables of the batches, master data and login; 2: the register of
// written upload files (written_file).
constexpr int kVersion = 2;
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
// Adds what stores of earlier versions lack and records the version. Stores
// of this version are left as they are. False, with the engine's text in
// `error`, when the upgrade failed; the store is then unchanged.
bool upgrade(sqlite3* db, QString* error);

bool createStore(const QString& path, const QString& password, QString* error,
                 int passwordIterations = 0);

}  // namespace schema
