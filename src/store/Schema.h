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
// written upload files (written_file); 3: the choosers' folders
// (chooser_folder).
constexpr int kVersion = 3;
inline const QString kDefaultPassword = QStringLiteral("12345678");

// Settings of every connection to a store, made before it reads anything:
// the schema cannot be written behind the engine's back (defensive) and no
// function with side effects runs from the schema (trusted_schema off). A
// file that came from outside (a copy to restore, the store a restore
// replaces) also runs no trigger and no view at all: only its pages are
// copied. The engine's error code.
int secureConnection(sqlite3* db, bool outsideFile);

// SQLITE_OK when the open database's schema is one this program makes: its
// tables with their columns and constraints, its indexes, and nothing else
// (no trigger, no view), of this version or of an earlier one that upgrade
// brings up to this one. Reads only the schema: nothing of the file runs. A
// store of another schema gives SQLITE_NOTADB, with `error` naming what is
// missing or foreign ("缺少表logon_info", "含有本程序没有的触发器x", "表payment的列
// 与本程序的不同：serial_no"); a schema the engine cannot read its code and text.
int checkSchema(sqlite3* db, QString* error);

// Adds what stores of earlier versions lack and records the version. Stores
// of this version are left as they are. False, with the engine's text in
// `error`, when the upgrade failed; the store is then unchanged.
bool upgrade(sqlite3* db, QString* error);

// Creates a fresh store at `path` (which must not exist yet) with mode 0600:
// tables, reference rows and the initial password row. `passwordIterations`
// lets tests make the hash cheap; the tool uses the default.
bool createStore(const QString& path, const QString& password, QString* error,
                 int passwordIterations = 0);

}  // namespace schema
