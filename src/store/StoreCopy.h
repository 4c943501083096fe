#pragma once

#include <QString>
#include <functional>
#include <vector>

// Copies of the whole store and their return, for backing up: consistent even
// while the desktop program works on the store, and never readable by other
// users. A copy is a store file of this program whatever the engine; for the
// SQLite file it is made by the engine's online backup (SqliteStoreCopy.cpp),
// for a store on a PostgreSQL server by a whole copy (copyStore) into a SQLite
// file (StoreCopy.cpp).

// What a whole copy found on both sides: its tables and rows, and each
// batch's records and total in fen (schema::kBatchAmounts).
struct StoreCopyReport {
    int tables = 0;
    qint64 rows = 0;
    struct Batch {
        QString title;
        qint64 records = 0;
        qint64 totalFen = 0;
    };
    std::vector<Batch> batches;
};

// Copies the whole store at `from` into a new store at `to`: each a SQLite
// file or a postgresql:// URI, in either direction. Every table of the
// program's schema, every row, in the order the rows were inserted, the
// generated keys as they are (the audit trail still verifies; a team store
// stays one). The source is read in one snapshot, the target written in one
// transaction, which commits only when every table's count and every batch's
// count and total are the same on both sides. `to` must be a file that does
// not exist yet (made 0600, written beside it and put in place when
// complete) or a PostgreSQL database without tables. False with `error` in
// the system's words; the target is then as it was.
bool copyStore(const QString& from, const QString& to, StoreCopyReport* report, QString* error);

// "已复制数据库：FROM → TO（N个表，共M行；批量转账N笔，合计X元；…）"
QString copyReportText(const QString& from, const QString& to, const StoreCopyReport& report);

// backupStore of a store on a PostgreSQL server: a whole copy into the
// SQLite file `target`, which replaces an earlier file only when complete.
bool backupPgStore(const QString& location, const QString& target, QString* error);

// restoreStore of a store on a PostgreSQL server, from `checkedCopy`, a
// store file already checked as restoreStore checks one (`shownSource` is
// the backup as the user named it). The store's contents are kept first as a
// dated copy in the user's data folder (`keptCopy`), then replaced in one
// transaction.
bool restorePgStore(const QString& location, const QString& checkedCopy, const QString& shownSource,
                    bool copyIsTeamStore, const std::function<bool()>& confirm, QString* keptCopy,
                    QString* error);

// Writes a copy of the store at `storePath` (a file or a postgresql:// URI)
// to the SQLite file `target` (mode 0600), first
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
// by a single store's copy. A store on a PostgreSQL server keeps its dated
// copy in the user's data folder instead (restorePgStore). `confirm` runs
// once the source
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
