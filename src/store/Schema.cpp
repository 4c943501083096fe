/*
 * Builds a new SQLite store in one transaction, checks that an open database has the expected
 * tables, and brings an older store up to the current version. The two SQL texts are shared state
 * of a kind: a new store runs both, while an upgrade runs only the second, so the register table
 * comes out the same either way. The version lives in SQLite's user_version and is written in the
 * same transaction as the tables it describes. Errors travel as SQLite result codes inside and
 * leave as text through `error`.
 */
#include "store/Schema.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "common/PasswordHash.h"

namespace schema {
namespace {

// Amount columns hold integer fen (see DBAccess); the checks keep binary
// floating point and stray text out of them.
const char* const kTables = R"sql(
create table acc_currency(
    currency_id text primary key,
    currency_name text not null);
create table pay_acc(
    acc_no text primary key,
    acc_name text not null default '',
    currency text not null default '01');
create table payee_acc(
    acc_no text not null,
    acc_name text not null default '',
    acc_type text not null,
    branch_id text not null default '',
    area_no text not null default '',
    net_no text not null default '',
    primary key(acc_no, acc_type));
create table person_payee_acc(
    acc_no text primary key,
    acc_name text not null default '',
    cert_type text not null,
    cert_code text not null default '');
create index person_payee_acc_cert on person_payee_acc(cert_type, cert_code);
create table cert_type(
    cert_type text primary key,
    cert_desc text not null);
create table user_remark(
    remark text primary key);
create table tran_acc_type(
    tran_type text primary key,
    tran_desc text not null);
create table payment(
    serial_no text primary key,
    pay_acc_no text,
    pay_acc_name text,
    rec_acc_type text,
    rec_acc_no text,
    rec_acc_name text,
    rec_bank_id text,
    rec_area_no text,
    rec_net_no text,
    pay_amt integer check(pay_amt is null or typeof(pay_amt) = 'integer'),
    remark text,
    user_remark text,
    enter_no integer,
    rec_bank_name text);
create index payment_enter_no on payment(enter_no);
create index payment_rec on payment(rec_acc_no, rec_acc_type);
create index payment_pay_acc on payment(pay_acc_no);
create table laborage(
    serial_no text primary key,
    acc_no text,
    pay_amount integer check(pay_amount is null or typeof(pay_amount) = 'integer'),
    remark text,
    enter_no integer);
create index laborage_enter_no on laborage(enter_no);
create index laborage_acc_no on laborage(acc_no);
create table billpayment(
    id integer primary key autoincrement,
    bill_no text,
    pay_date text,
    end_date text,
    pay_amt integer check(pay_amt is null or typeof(pay_amt) = 'integer'));
create table billoutpayment(
    id integer primary key autoincrement,
    start_date text,
    end_date text,
    pay_amt integer check(pay_amt is null or typeof(pay_amt) = 'integer'),
    rcv_name text,
    rcv_accno text,
    rcv_bankname text);
create table logon_info(
    passwd text not null);

insert into acc_currency values('01', '人民币');
insert into acc_currency values('13', '港币');
insert into acc_currency values('14', '美元');
insert into acc_currency values('27', '日元');
insert into acc_currency values('38', '欧元');

-- The employee screens store the 1-based position in the list ordered by
-- code, so the codes are "1" to "9": one digit keeps text order and number
-- order the same.
insert into cert_type values('1', '居民身份证');
insert into cert_type values('2', '护照');
insert into cert_type values('3', '军官证');
insert into cert_type values('4', '士兵证');
insert into cert_type values('5', '港澳居民来往内地通行证');
insert into cert_type values('6', '台湾同胞来往内地通行证');
insert into cert_type values('7', '临时居民身份证');
insert into cert_type values('8', '户口簿');
insert into cert_type values('9', '其他证件');

insert into tran_acc_type values('0', '行内');
insert into tran_acc_type values('1', '行外');
)sql";

// The register of written upload files (version 2): one row per file that a
// writer run completed. Amounts in fen, times local "yyyy-MM-dd hh:mm:ss".
const char* const kWrittenFileTable = R"sql(
create table if not exists written_file(
    id integer primary key autoincrement,
    data_set text not null,
    file_path text not null,
    written_at text not null,
    record_count integer not null,
    total_amt integer,
    file_sha256 text not null,
    digest_text text not null,
    content_sha256 text not null);
create index if not exists written_file_content on written_file(data_set, content_sha256);
)sql";

// Gives -1 when the number cannot be read. That is below kVersion, so upgrade does not mistake an
// unreadable store for a current one and goes on to its batch.
int userVersion(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "pragma user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    // Finalizing a null statement does nothing, so a failed prepare needs no branch of its own.
    sqlite3_finalize(stmt);
    return version;
}

}  // namespace

bool upgrade(sqlite3* db, QString* error) {
    const int version = userVersion(db);
    // A store with a higher number passes too and is left untouched; only lower ones, such as 1
    // against 2, go on.
    if (version >= kVersion) return true;
    char* message = nullptr;
    // One transaction: a store is either of the old version or of this one.
    const QByteArray sql = QByteArray("begin immediate;") + kWrittenFileTable +
                           "pragma user_version=" + QByteArray::number(kVersion) + ";commit;";
    // sqlite3_exec stops at the first statement that fails, so the commit is reached only after
    // the table, its index and the version number have all gone through. If another program
    // upgraded the store after the version was read above, "if not exists" lets the batch run
    // again without an error.
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error)
            *error = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
        // The error text is taken before this call, because the rollback sets the connection's
        // message anew. Its own result is ignored: when "begin immediate" was what failed, there
        // is no transaction to end.
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// Leaves out written_file, so a store of version 1 still passes checkTables and can then be
// upgraded. The list is built on the first call and the reference stays valid afterwards.
const QStringList& requiredTables() {
    static const QStringList tables{
        QStringLiteral("acc_currency"),   QStringLiteral("pay_acc"),
        QStringLiteral("payee_acc"),      QStringLiteral("person_payee_acc"),
        QStringLiteral("cert_type"),      QStringLiteral("user_remark"),
        QStringLiteral("tran_acc_type"),  QStringLiteral("payment"),
        QStringLiteral("laborage"),       QStringLiteral("billpayment"),
        QStringLiteral("billoutpayment"), QStringLiteral("logon_info")};
    return tables;
}

// `error` must not be null here, unlike in upgrade and createStore. It is written only when tables
// are missing; after an engine error it stays as it was, and the caller takes the text from the
// connection, as openStore in StoreCopy.cpp does.
int checkTables(sqlite3* db, QString* error) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "select name from sqlite_master where type='table'", -1, &stmt,
                                nullptr);
    QStringList present;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            present << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    // A full read ends in SQLITE_DONE. Any other code comes from the prepare or from a step that
    // broke off, and then the list of names may be incomplete and must not be judged.
    if (rc != SQLITE_DONE) return rc;
    QStringList missing;
    for (const QString& table : requiredTables())
        if (!present.contains(table)) missing << table;
    // An empty file opens as a database without tables, so all the required names end up in
    // `missing` and it is refused.
    if (missing.isEmpty()) return SQLITE_OK;
    *error = QStringLiteral("not a store of this program: no table %1")
                 .arg(missing.join(QStringLiteral(", ")));
    return SQLITE_NOTADB;
}

bool createStore(const QString& path, const QString& password, QString* error,
                 int passwordIterations) {
    // Lets each early exit set the text and return false in one statement; a null `error` is
    // allowed.
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    // A link, even one that leads nowhere, would have the store made where it
    // points.
    if (QFile::exists(path) || QFileInfo(path).isSymLink())
        return fail(QStringLiteral("file exists: %1").arg(path));

    // Create the file ourselves first so it never exists with wider rights.
    const mode_t old = umask(077);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The umask belongs to the whole process, so it is put back at once, before the result is
    // looked at, and the failure path below cannot leave it changed.
    umask(old);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails; it holds the error text,
        // so it is read first and closed after.
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return fail(text);
    }
    chmod(path.toLocal8Bit().constData(), 0600);

    // Zero or a negative count selects the default. An empty hash means failure, which is acted on
    // only at the end, where the file is removed again.
    const QString hashed = passwordhash::hash(
        password, passwordIterations > 0 ? passwordIterations : passwordhash::kDefaultIterations);
    QString failure;
    char* message = nullptr;
    // From here `rc` carries the state: each step runs only if the ones before it succeeded, and
    // the first failure falls through to the shared cleanup.
    rc = sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kTables, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kWrittenFileTable, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "insert into logon_info(passwd) values(?)", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            const QByteArray utf8 = hashed.toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, since `utf8` is gone
            // before the statement is finalized.
            sqlite3_bind_text(stmt, 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
            // A finished insert reports SQLITE_DONE, which is turned into SQLITE_OK so that the
            // following checks of `rc` hold.
            rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
        }
        sqlite3_finalize(stmt);
    }
    if (rc == SQLITE_OK) {
        const QByteArray version =
            QByteArray("pragma user_version=") + QByteArray::number(kVersion);
        rc = sqlite3_exec(db, version.constData(), nullptr, nullptr, &message);
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "commit", nullptr, nullptr, &message);
    if (rc != SQLITE_OK || hashed.isEmpty()) {
        // `message` is null when the failing step was the begin or the password insert; the
        // connection's own text serves then. It must be read before the close below.
        failure = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
        if (hashed.isEmpty()) failure = QStringLiteral("password hashing failed");
    }
    sqlite3_free(message);
    // Closing also rolls back a transaction that a failed step left open, and it comes before the
    // file is removed.
    sqlite3_close(db);
    if (!failure.isEmpty()) {
        // The path was free when this call began, so what is deleted is the file made here, and a
        // later attempt does not stop at "file exists".
        QFile::remove(path);
        return fail(failure);
    }
    return true;
}

}  // namespace schema
