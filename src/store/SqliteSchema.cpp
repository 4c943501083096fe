#include "store/SqliteSchema.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <vector>

#include "common/PasswordHash.h"
#include "store/PgBackend.h"
#include "store/Schema.h"
#include "store/SqliteSchemaDdl.h"

namespace schema {
namespace ddl {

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

// The folder where the user last chose a file of each kind (version 3), so
// that the next chooser of that kind starts there. The kinds are the
// choosers' own words ("list", "upload", "review", "export").
const char* const kChooserFolderTable = R"sql(
create table if not exists chooser_folder(
    kind text primary key,
    folder text not null);
)sql";

// A team store's users, the state of each batch and its approvals, and the
// audit trail (version 4). Every store has these tables: a single store has no
// user row and keeps the one password of logon_info, but its audit trail grows
// all the same. Times are local ISO 8601 with the offset.
//   app_user       roles: "maker,checker,admin" words; passwd as logon_info's.
//   team_setting   "team" (present on a team store), "approvals" (1 or 2).
//   login_failure  failed logins by name, so that waiting holds across
//                  processes.
//   batch_state    one row per data set that left 制单中 once:
//                  state "making" | "awaiting" | "checked".
//   batch_changer  who changed a batch since it was last replaced whole.
//   batch_approval the approvals of the submitted content.
//   audit_log      append-only; hash = SHA-256 over prev_hash and the entry.
const char* const kTeamTables = R"sql(
create table if not exists app_user(
    name text primary key,
    display text not null,
    roles text not null,
    passwd text not null,
    enabled integer not null default 1);
create table if not exists team_setting(
    key text primary key,
    value text not null);
create table if not exists login_failure(
    name text primary key,
    failures integer not null,
    last_at text not null);
create table if not exists batch_state(
    data_set text primary key,
    state text not null,
    submitted_by text not null default '',
    submitted_at text not null default '',
    content_sha256 text not null default '',
    reject_reason text not null default '',
    rejected_by text not null default '',
    rejected_at text not null default '');
create table if not exists batch_changer(
    data_set text not null,
    user_name text not null,
    changed_at text not null,
    primary key(data_set, user_name));
create table if not exists batch_approval(
    data_set text not null,
    user_name text not null,
    approved_at text not null,
    content_sha256 text not null,
    primary key(data_set, user_name));
create table if not exists audit_log(
    id integer primary key autoincrement,
    at text not null,
    user_name text not null,
    action text not null,
    data_set text not null default '',
    record_key text not null default '',
    before_value text not null default '',
    after_value text not null default '',
    content_sha256 text not null default '',
    prev_hash text not null,
    hash text not null);
)sql";

// The audit trail's last hash as the register keeps it for each written file
// (version 4); null for files written before.
const char* const kWrittenFileAuditHash = "alter table written_file add column audit_hash text;";

// The batches an import, a file load, 新建 or a restore replaced (version 5),
// the last few of each data set, so that a batch replaced by mistake can come
// back. reason: "import" | "load" | "new" | "restore"; file_name the file read,
// or empty. fields: one record's stored columns as a JSON array in the data
// set's declared order (null, integer or text), so that every value comes
// back as it was kept.
const char* const kReplacedBatchTables = R"sql(
create table if not exists replaced_batch(
    id integer primary key autoincrement,
    data_set text not null,
    replaced_at text not null,
    reason text not null,
    file_name text not null default '',
    user_name text not null default '',
    record_count integer not null,
    total_amt integer not null);
create index if not exists replaced_batch_data_set on replaced_batch(data_set, id);
create table if not exists replaced_record(
    batch_id integer not null,
    record_no integer not null,
    fields text not null,
    primary key(batch_id, record_no));
)sql";

int userVersion(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "pragma user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

QString columnText(sqlite3_stmt* stmt, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

bool hasTable(sqlite3* db, const char* name) {
    sqlite3_stmt* stmt = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "select 1 from sqlite_master where type='table' and name=?", -1,
                           &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        found = sqlite3_step(stmt) == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
    return found;
}

bool hasColumn(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* stmt = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "select 1 from pragma_table_info(?) where name=?", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, column, -1, SQLITE_STATIC);
        found = sqlite3_step(stmt) == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
    return found;
}

// What brings a store of `version` one step on, for the store `db` as it is
// before the first step runs: a column is added only where it is missing, so
// that every step can run again on a store that has it. The references that
// stores are compared with are made by the same statements, so a change here
// (or in the tables above) changes what a store must look like.
QByteArray upgradeStep(int version, sqlite3* db) {
    switch (version) {
        case 1:
            return kWrittenFileTable;
        case 2:
            return kChooserFolderTable;
        case 3:
            return QByteArray(kTeamTables) +
                   (hasColumn(db, "written_file", "audit_hash") ? "" : kWrittenFileAuditHash);
        case 4:
            return kReplacedBatchTables;
        default:
            return {};
    }
}

// Whether the store has everything of this version.
bool complete(sqlite3* db) {
    for (const char* table : {"written_file", "chooser_folder", "app_user", "team_setting",
                              "login_failure", "batch_state", "batch_changer", "batch_approval",
                              "audit_log", "replaced_batch", "replaced_record"})
        if (!hasTable(db, table)) return false;
    return hasColumn(db, "written_file", "audit_hash");
}

// What a fresh store holds beyond the tables of version 1: the tables every
// later version added, made as a fresh store makes them.
QByteArray freshSteps(sqlite3* db) {
    QByteArray sql;
    for (int version = 1; version < kVersion; ++version) sql += upgradeStep(version, db);
    return sql;
}

bool run(sqlite3* db, const QByteArray& sql) {
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace ddl

using namespace ddl;

int secureConnection(sqlite3* db, bool outsideFile) {
    int rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (rc == SQLITE_OK && outsideFile) {
        rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    }
    return rc;
}

bool upgrade(sqlite3* db, QString* error) {
    const int version = userVersion(db);
    if (version >= kVersion && complete(db)) return true;
    char* message = nullptr;
    // One transaction: a store is either of the old version or of this one.
    // Every step makes only what is missing, so a store whose tables are
    // those of an earlier version whatever its number says takes every step.
    QByteArray sql("begin immediate;");
    sql += freshSteps(db);
    sql += "pragma user_version=" + QByteArray::number(kVersion) + ";commit;";
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error)
            *error = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

const QStringList& tableNames() {
    static const QStringList names = [] {
        QStringList out;
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_open(":memory:", &db) == SQLITE_OK && run(db, kTables) &&
            run(db, freshSteps(db)) &&
            sqlite3_prepare_v2(db,
                               "select name from sqlite_master where type = 'table' and name "
                               "not like 'sqlite\\_%' escape '\\' order by rowid",
                               -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW) out << columnText(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }();
    return names;
}

bool createStore(const QString& path, const QString& password, QString* error,
                 int passwordIterations) {
    if (PgBackend::isLocation(path))
        return createPgStore(path, password, error, passwordIterations);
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
    umask(old);
    if (rc == SQLITE_OK) rc = secureConnection(db, false);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return fail(text);
    }
    chmod(path.toLocal8Bit().constData(), 0600);

    const QString hashed = passwordhash::hash(
        password, passwordIterations > 0 ? passwordIterations : passwordhash::kDefaultIterations);
    QString failure;
    char* message = nullptr;
    rc = sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kTables, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kReferenceRows, nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, freshSteps(db).constData(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "insert into logon_info(passwd) values(?)", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            const QByteArray utf8 = hashed.toUtf8();
            sqlite3_bind_text(stmt, 1, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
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
        failure = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
        if (hashed.isEmpty()) failure = QStringLiteral("password hashing failed");
    }
    sqlite3_free(message);
    sqlite3_close(db);
    if (!failure.isEmpty()) {
        QFile::remove(path);
        return fail(failure);
    }
    return true;
}

}  // namespace schema
