#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>

#include "store/Schema.h"

// Store files as someone else may hand them over: a real store of the
// program, changed afterwards by the engine itself.
namespace foreignstore {

inline QString exec(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    QString failure;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failure = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return failure;
}

// The payee of every imported transfer rewritten by the store itself.
inline const QString kRedirectTrigger = QStringLiteral(
    "create trigger redirect after insert on payment begin "
    "update payment set rec_acc_no='6222029999999999999' where rowid=new.rowid; end");

// What a store of version 4 lacks of version 5: the batches replaced lately.
inline const QString kDropReplacedBatchTables =
    QStringLiteral("drop table replaced_record; drop table replaced_batch;");

// What a store of version 3 or earlier lacks of versions 4 and 5: the team
// tables, the audit trail and the batches replaced lately.
inline const QString kDropTeamTables =
    kDropReplacedBatchTables +
    QStringLiteral(
        "drop table app_user; drop table team_setting; drop table login_failure;"
        " drop table batch_state; drop table batch_changer; drop table batch_approval;"
        " drop table audit_log;");

// Makes at `path` a store of `kind`; the failure, or the empty text.
//   store           the program's own, as made now
//   version 1       one made before the register of written files
//   version 2       one made before the choosers' folders were kept
//   version 3       one made before team stores and the audit trail
//   version 4       one made before replaced batches were kept
//   version 6       one a later build made
//   trigger         with a trigger that redirects every payment
//   version 1 trigger   the same on a store of version 1
//   view            with a view
//   other columns   the twelve tables under their names, with other columns
//   other check     laborage without the checks on its amount
//   extra table, extra index, missing index
//   corrupt page    a page of the payments overwritten with garbage
inline QString make(const QString& path, const QString& kind) {
    if (kind == QLatin1String("other columns")) {
        QString sql;
        for (const char* table : {"acc_currency", "pay_acc", "payee_acc", "person_payee_acc",
                                  "cert_type", "user_remark", "tran_acc_type", "laborage",
                                  "billpayment", "billoutpayment", "logon_info"})
            sql += QStringLiteral("create table %1(id integer primary key, x text);")
                       .arg(QLatin1String(table));
        return exec(path, sql + QStringLiteral("create table payment(id integer primary key, "
                                               "rec_acc_no text, pay_amt real);"));
    }
    QString error;
    if (!schema::createStore(path, schema::kDefaultPassword, &error, 1000)) return error;
    if (kind == QLatin1String("store")) return {};
    if (kind == QLatin1String("version 6"))
        return exec(path, QStringLiteral("pragma user_version=6"));
    if (kind == QLatin1String("version 4"))
        return exec(path, kDropReplacedBatchTables + QStringLiteral(" pragma user_version=4"));
    if (kind == QLatin1String("version 3"))
        return exec(path, kDropTeamTables +
                              QStringLiteral("alter table written_file drop column audit_hash;"
                                             " pragma user_version=3"));
    if (kind == QLatin1String("version 2"))
        return exec(path, kDropTeamTables +
                              QStringLiteral("alter table written_file drop column audit_hash;"
                                             " drop table chooser_folder; pragma user_version=2"));
    if (kind.startsWith(QLatin1String("version 1"))) {
        error = exec(path, kDropTeamTables +
                               QStringLiteral("drop table written_file; drop table chooser_folder;"
                                              " pragma user_version=1"));
        if (!error.isEmpty() || kind == QLatin1String("version 1")) return error;
        return exec(path, kRedirectTrigger);
    }
    if (kind == QLatin1String("trigger")) return exec(path, kRedirectTrigger);
    if (kind == QLatin1String("view"))
        return exec(path, QStringLiteral("create view all_payments as select * from payment"));
    if (kind == QLatin1String("other check"))
        return exec(path,
                    QStringLiteral("alter table laborage rename to old;"
                                   "create table laborage(serial_no text primary key, acc_no text,"
                                   " pay_amount integer, remark text, enter_no integer);"
                                   "drop table old;"
                                   "create index laborage_enter_no on laborage(enter_no);"
                                   "create index laborage_acc_no on laborage(acc_no);"));
    if (kind == QLatin1String("extra table"))
        return exec(path, QStringLiteral("create table notes(x text)"));
    if (kind == QLatin1String("extra index"))
        return exec(path, QStringLiteral("create index payment_remark on payment(remark)"));
    if (kind == QLatin1String("missing index"))
        return exec(path, QStringLiteral("drop index payment_rec"));
    if (kind == QLatin1String("corrupt page")) {
        error =
            exec(path, QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n"
                                      " where i < 2000) insert into payment(serial_no, rec_acc_no,"
                                      " pay_amt) select printf('%05d', i), '6222021234567890123', i"
                                      " from n"));
        if (!error.isEmpty()) return error;
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        qint64 root = 0, pageSize = 0;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        if (sqlite3_prepare_v2(db,
                               "select rootpage, (select page_size from pragma_page_size)"
                               " from sqlite_master where name='payment'",
                               -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            root = sqlite3_column_int64(stmt, 0);
            pageSize = sqlite3_column_int64(stmt, 1);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        QFile file(path);
        if (root < 2 || !file.open(QIODevice::ReadWrite) || !file.seek((root - 1) * pageSize) ||
            file.write(QByteArray(int(pageSize), '\x5a')) != pageSize)
            return QStringLiteral("cannot damage ") + path;
        return {};
    }
    return QStringLiteral("unknown kind ") + kind;
}

// What a program leaves that dies (kill -9) inside a change of the database
// at `path`: a child process writes more than the engine keeps in memory, so
// that pages are in the file already and the journal is needed to undo them,
// and ends without committing. A "%1" in `path` is the child's process
// number. That number, which runs no more on return; -1 when it failed.
inline pid_t dieInsideChange(const QString& path) {
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray name = QFile::encodeName(path.arg(getpid()));
        sqlite3* db = nullptr;
        const bool ok =
            sqlite3_open(name.constData(), &db) == SQLITE_OK &&
            sqlite3_exec(db,
                         "pragma cache_size=10; begin immediate;"
                         "create table if not exists user_remark(remark text primary key);"
                         "with recursive n(i) as (select 1 union all select i+1 from n"
                         " where i < 5000) insert into user_remark select hex(randomblob(150))"
                         " from n;",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
        _exit(ok ? 0 : 1);  // no commit, no close: as if killed
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return child;
}

}  // namespace foreignstore
