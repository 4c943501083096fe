#pragma once

#include <QString>
#include <functional>

// Copies of the whole store and their return, for backing up: consistent even
// while the desktop program works on the store, and never readable by other
// users. A copy is a store file of this program whatever the engine; for the
// SQLite file it is made by the engine's online backup (SqliteStoreCopy.cpp).

// Writes a copy of the store at `storePath` to `target` (mode 0600), first
// beside it under a name of its own, then renamed into place, so that an
// earlier file of that name is replaced only by a complete copy. Refuses the
// store itself as target and a store without this program's tables. False
// with `error` said in the system's words.
bool backupStore(const QString& storePath, const QString& target, QString* error);

// Replaces the store's contents with those of the copy `source`, after
// checking that `source` holds this program's tables (nothing is touched when
// it does not). The store's own contents are kept first as a dated copy beside
// it, named in `keptCopy` (empty when there was no store yet). The store is
// replaced as one transaction of its own, so that a program that has it open
// sees either the old or the restored contents. A team store is never replaced
// by a single store's copy. `confirm` runs once the source
// has passed its check, before anything changes; false from it stops the
// restore (without `error`).
bool restoreStore(const QString& storePath, const QString& source,
                  const std::function<bool()>& confirm, QString* keptCopy, QString* error);

// The name of the dated copy a restore keeps of the store: "userdb-" with the
// local date and time, ".mdb", and "-2", "-3" ... when that name is taken.
QString datedCopyPath(const QString& storePath);

// Whether the copy at `path` is a sound store of this program: its tables are
// the program's and every page reads as the engine wrote it. False with
// `error` said in the system's words.
bool checkStoreCopy(const QString& path, QString* error);
