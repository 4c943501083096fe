#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// The program's own statements that make and upgrade a store, shared by the
// making (SqliteSchema.cpp) and the comparison of a store with what they make
// (SqliteSchemaCheck.cpp); not for callers outside src/store.
namespace schema::ddl {

// The tables and reference rows of version 1.
extern const char* const kTables;

// What brings a store of `version` one step on, for `db` as it is before the
// first step; what a fresh store holds beyond version 1 (every step).
QByteArray upgradeStep(int version, sqlite3* db);
QByteArray freshSteps(sqlite3* db);

int userVersion(sqlite3* db);
QString columnText(sqlite3_stmt* stmt, int column);
bool run(sqlite3* db, const QByteArray& sql);

}  // namespace schema::ddl
