#pragma once

#include <QString>

struct sqlite3;

// The schema as the SQLite back end makes, compares and upgrades it: its
// tables as SQLite statements, compared through sqlite_master, versions kept
// in the file's user_version.
namespace schema {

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
// 与本程序的不同：serial_no"); a store of a later version than this program's
// SQLITE_CANTOPEN with the sentence that says so ("数据库由较新版本的汇单通创建
// …"); a schema the engine cannot read its code and text.
int checkSchema(sqlite3* db, QString* error);

// Adds what stores of earlier versions lack and records the version. Stores
// of this version are left as they are. False, with the engine's text in
// `error`, when the upgrade failed; the store is then unchanged.
bool upgrade(sqlite3* db, QString* error);

}  // namespace schema
