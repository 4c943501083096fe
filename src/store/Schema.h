#pragma once

#include <QString>
#include <QStringList>

// The store's tables and reference rows. Stores are made whole and fresh: by
// `huidantong-initdb`, by the first start on a per-user store (StoreLocation)
// and by tests. A store of an earlier version is brought up to this one when it
// is opened, so older stores keep working; a store whose schema is not one the
// program makes is refused. How each of these is done is the back end's
// (SqliteSchema.h for the SQLite file).
namespace schema {

// 1: the tables of the batches, master data and login; 2: the register of
// written upload files (written_file); 3: the choosers' folders
// (chooser_folder); 4: users, batch states and approvals of a team store, and
// the audit trail of every store (app_user ... audit_log, written_file's
// audit_hash). A store of a later version is refused.
constexpr int kVersion = 4;
inline const QString kDefaultPassword = QStringLiteral("12345678");

// Creates a fresh store at `path` (which must not exist yet) with mode 0600:
// tables, reference rows and the initial password row. `passwordIterations`
// lets tests make the hash cheap; the tool uses the default.
bool createStore(const QString& path, const QString& password, QString* error,
                 int passwordIterations = 0);

}  // namespace schema
