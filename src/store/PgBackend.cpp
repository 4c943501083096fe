#include "store/PgBackend.h"

#include <libpq-fe.h>

#include <QLocale>
#include <QSet>
#include <QUtf8StringView>
#include <algorithm>
#include <vector>

#include "common/PasswordHash.h"
#include "common/PublicSub.h"
#include "store/PgUri.h"
#include "store/Schema.h"

namespace {

// The program's own schema in the server's words. Made by createPgStore and,
// to compare a store with at open, in the connection's temporary schema.
const char* const kPgSchema = R"sql(
create table acc_currency(
    currency_id text collate "C" primary key,
    currency_name text collate "C" not null,
    row_no bigint generated always as identity);
create table pay_acc(
    acc_no text collate "C" primary key,
    acc_name text collate "C" not null default '',
    currency text collate "C" not null default '01',
    row_no bigint generated always as identity);
create table payee_acc(
    acc_no text collate "C" not null,
    acc_name text collate "C" not null default '',
    acc_type text collate "C" not null,
    branch_id text collate "C" not null default '',
    area_no text collate "C" not null default '',
    net_no text collate "C" not null default '',
    row_no bigint generated always as identity,
    primary key(acc_no, acc_type));
create table person_payee_acc(
    acc_no text collate "C" primary key,
    acc_name text collate "C" not null default '',
    cert_type text collate "C" not null,
    cert_code text collate "C" not null default '',
    row_no bigint generated always as identity);
create index person_payee_acc_cert on person_payee_acc(cert_type, cert_code);
create table cert_type(
    cert_type text collate "C" primary key,
    cert_desc text collate "C" not null,
    row_no bigint generated always as identity);
create table user_remark(
    remark text collate "C" primary key,
    row_no bigint generated always as identity);
create table tran_acc_type(
    tran_type text collate "C" primary key,
    tran_desc text collate "C" not null,
    row_no bigint generated always as identity);
create table payment(
    serial_no text collate "C" primary key,
    pay_acc_no text collate "C",
    pay_acc_name text collate "C",
    rec_acc_type text collate "C",
    rec_acc_no text collate "C",
    rec_acc_name text collate "C",
    rec_bank_id text collate "C",
    rec_area_no text collate "C",
    rec_net_no text collate "C",
    pay_amt bigint,
    remark text collate "C",
    user_remark text collate "C",
    enter_no bigint,
    rec_bank_name text collate "C",
    row_no bigint generated always as identity);
create index payment_enter_no on payment(enter_no);
create index payment_rec on payment(rec_acc_no, rec_acc_type);
create index payment_pay_acc on payment(pay_acc_no);
create table laborage(
    serial_no text collate "C" primary key,
    acc_no text collate "C",
    pay_amount bigint,
    remark text collate "C",
    enter_no bigint,
    row_no bigint generated always as identity);
create index laborage_enter_no on laborage(enter_no);
create index laborage_acc_no on laborage(acc_no);
create table billpayment(
    id bigint generated always as identity primary key,
    bill_no text collate "C",
    pay_date text collate "C",
    end_date text collate "C",
    pay_amt bigint,
    row_no bigint generated always as identity);
create table billoutpayment(
    id bigint generated always as identity primary key,
    start_date text collate "C",
    end_date text collate "C",
    pay_amt bigint,
    rcv_name text collate "C",
    rcv_accno text collate "C",
    rcv_bankname text collate "C",
    row_no bigint generated always as identity);
create table logon_info(
    passwd text collate "C" not null,
    row_no bigint generated always as identity);
create table written_file(
    id bigint generated always as identity primary key,
    data_set text collate "C" not null,
    file_path text collate "C" not null,
    written_at text collate "C" not null,
    record_count bigint not null,
    total_amt bigint,
    file_sha256 text collate "C" not null,
    digest_text text collate "C" not null,
    content_sha256 text collate "C" not null,
    audit_hash text collate "C",
    row_no bigint generated always as identity);
create index written_file_content on written_file(data_set, content_sha256);
create table chooser_folder(
    kind text collate "C" primary key,
    folder text collate "C" not null,
    row_no bigint generated always as identity);
create table app_user(
    name text collate "C" primary key,
    display text collate "C" not null,
    roles text collate "C" not null,
    passwd text collate "C" not null,
    enabled bigint not null default 1,
    row_no bigint generated always as identity);
create table team_setting(
    key text collate "C" primary key,
    value text collate "C" not null,
    row_no bigint generated always as identity);
create table login_failure(
    name text collate "C" primary key,
    failures bigint not null,
    last_at text collate "C" not null,
    row_no bigint generated always as identity);
create table batch_state(
    data_set text collate "C" primary key,
    state text collate "C" not null,
    submitted_by text collate "C" not null default '',
    submitted_at text collate "C" not null default '',
    content_sha256 text collate "C" not null default '',
    reject_reason text collate "C" not null default '',
    rejected_by text collate "C" not null default '',
    rejected_at text collate "C" not null default '',
    row_no bigint generated always as identity);
create table batch_changer(
    data_set text collate "C" not null,
    user_name text collate "C" not null,
    changed_at text collate "C" not null,
    row_no bigint generated always as identity,
    primary key(data_set, user_name));
create table batch_approval(
    data_set text collate "C" not null,
    user_name text collate "C" not null,
    approved_at text collate "C" not null,
    content_sha256 text collate "C" not null,
    row_no bigint generated always as identity,
    primary key(data_set, user_name));
create table audit_log(
    id bigint generated by default as identity primary key,
    at text collate "C" not null,
    user_name text collate "C" not null,
    action text collate "C" not null,
    data_set text collate "C" not null default '',
    record_key text collate "C" not null default '',
    before_value text collate "C" not null default '',
    after_value text collate "C" not null default '',
    content_sha256 text collate "C" not null default '',
    prev_hash text collate "C" not null,
    hash text collate "C" not null,
    row_no bigint generated always as identity);
create function yuan_to_fen(amount text) returns bigint
    language plpgsql immutable strict set search_path = pg_catalog as $body$
declare
    parts text[] := regexp_match(amount, '^\s*([0-9]*)(?:\.([0-9]{0,2}))?\s*$');
    fen numeric;
begin
    if parts is not null and (parts[1] <> '' or coalesce(parts[2], '') <> '') then
        fen := coalesce(nullif(parts[1], ''), '0')::numeric * 100
               + rpad(coalesce(parts[2], ''), 2, '0')::numeric;
        if fen <= 10000000000000 then
            return fen::bigint;
        end if;
    end if;
    raise exception using message = '金额“' || amount
        || '”无法保存：金额须为0至100000000000之间、至多两位小数的数字';
end
$body$;
create function fen_to_yuan(fen numeric) returns text
    language sql immutable strict as $body$
select case when fen < 0 then '-' else '' end
    || pg_catalog.div(pg_catalog.abs(fen), 100)::text || '.'
    || pg_catalog.lpad(pg_catalog.mod(pg_catalog.abs(fen), 100)::text, 2, '0')
$body$;
create table store_version(
    version integer not null);
)sql";

// What version 5 added: the batches replaced lately (SqliteSchema.cpp says
// what the columns hold). A store of version 4 gains them when it is opened.
const char* const kPgVersion5 = R"sql(
create table replaced_batch(
    id bigint generated always as identity primary key,
    data_set text collate "C" not null,
    replaced_at text collate "C" not null,
    reason text collate "C" not null,
    file_name text collate "C" not null default '',
    user_name text collate "C" not null default '',
    record_count bigint not null,
    total_amt bigint not null,
    row_no bigint generated always as identity);
create index replaced_batch_data_set on replaced_batch(data_set, id);
create table replaced_record(
    batch_id bigint not null,
    record_no bigint not null,
    fields text collate "C" not null,
    row_no bigint generated always as identity,
    primary key(batch_id, record_no));
)sql";

// The schema of this version, and of version 4, which is brought up to it.
QByteArray pgSchema(int version = schema::kVersion) {
    QByteArray ddl(kPgSchema);
    if (version >= 5) ddl += kPgVersion5;
    return ddl;
}

// The store's fen_to_yuan as the connection's own, with the same body but
// not strict: the server then computes it in the statement instead of
// calling a function per row, which made reading a large batch's amounts
// take three times as long as reading the rest of its rows. A null still
// gives null (every part of the text is made of it).
const char* const kInlineFenToYuan = R"sql(
create function pg_temp.fen_to_yuan(fen numeric) returns text
    language sql immutable as $body$
select case when fen < 0 then '-' else '' end
    || pg_catalog.div(pg_catalog.abs(fen), 100)::text || '.'
    || pg_catalog.lpad(pg_catalog.mod(pg_catalog.abs(fen), 100)::text, 2, '0')
$body$
)sql";
constexpr char kFenToYuan[] = "fen_to_yuan";
constexpr int kFenToYuanLength = int(sizeof kFenToYuan) - 1;

// The number of values of an insert that ends in its one row of marks, as
// "insert into t(a, b) values(?, ?)", so that more rows can follow it; 0
// for any other statement.
int valuesRowMarks(const QString& sql) {
    const QString s = sql.trimmed();
    if (!s.startsWith(QLatin1String("insert "), Qt::CaseInsensitive) ||
        !s.endsWith(QLatin1Char(')')))
        return 0;
    const qsizetype at = s.lastIndexOf(QLatin1String("values"), -1, Qt::CaseInsensitive);
    if (at < 0 || s.left(at).contains(QLatin1Char('?'))) return 0;
    const QStringView row = QStringView(s).mid(at + 6).trimmed();
    if (!row.startsWith(QLatin1Char('('))) return 0;
    int marks = 0;
    for (const QChar c : row.mid(1, row.size() - 2)) {
        if (c == QLatin1Char('?'))
            ++marks;
        else if (c != QLatin1Char(',') && !c.isSpace())
            return 0;
    }
    return marks;
}

bool isNameChar(char c) {
    return c == '_' || c == '.' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z') || (c & 0x80);
}

// Translates the program's ? marks into $1..$n and its calls of fen_to_yuan
// into calls of the connection's own (kInlineFenToYuan), leaving quoted
// texts, quoted names and comments as they are.
QByteArray numberedMarks(const QString& sql, int* count) {
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int n = 0;
    char quote = 0;
    bool lineComment = false;
    for (int i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (lineComment) {
            if (c == '\n') lineComment = false;
        } else if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '-' && i + 1 < in.size() && in[i + 1] == '-') {
            lineComment = true;
        } else if (c == '?') {
            out += '$' + QByteArray::number(++n);
            continue;
        } else if (c == 'f' && (i == 0 || !isNameChar(in[i - 1])) &&
                   i + kFenToYuanLength <= in.size() &&
                   qstrncmp(in.constData() + i, kFenToYuan, kFenToYuanLength) == 0 &&
                   (i + kFenToYuanLength == in.size() || !isNameChar(in[i + kFenToYuanLength]))) {
            out += "pg_temp.";
        }
        out += c;
    }
    *count = n;
    return out;
}

// The values of one statement in libpq's form: texts, but for byte arrays,
// which go as they are.
struct BoundValues {
    std::vector<QByteArray> kept;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    // The first text value holding a NUL character, or -1.
    int nulAt = -1;

    explicit BoundValues(const QVariantList& params)
        : kept(size_t(params.size())),
          values(size_t(params.size()), nullptr),
          lengths(size_t(params.size()), 0),
          formats(size_t(params.size()), 0) {
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            if (v.isNull()) continue;
            QByteArray& bytes = kept[size_t(i)];
            switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                case QMetaType::Bool:
                case QMetaType::Short:
                case QMetaType::UShort:
                    bytes = QByteArray::number(v.toLongLong());
                    break;
                case QMetaType::Double:
                    // The shortest text that reads back as the same number,
                    // as SQLite writes it: 0.1 stays "0.1" in a text column.
                    bytes = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
                    break;
                case QMetaType::QByteArray:
                    bytes = v.toByteArray();
                    formats[size_t(i)] = 1;
                    break;
                default:
                    bytes = v.toString().toUtf8();
                    // The server's texts cannot hold one, and a text value
                    // is sent up to its first: refused rather than cut short.
                    if (bytes.contains('\0') && nulAt < 0) nulAt = i;
                    break;
            }
            values[size_t(i)] = bytes.constData();
            lengths[size_t(i)] = int(bytes.size());
        }
    }
    int count() const { return int(values.size()); }
    // False, saying why in `error`, when a value cannot travel as it is.
    bool sendable(QString* error) const {
        if (nulAt < 0) return true;
        *error =
            QStringLiteral("value %1 holds a NUL character, which the server's texts cannot hold")
                .arg(nulAt + 1);
        return false;
    }
};

QString resultError(const PGresult* result, PGconn* conn) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary) return QString::fromUtf8(primary);
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

// A serialization failure or a deadlock: another session's change at the same
// moment, which ended this transaction whole.
bool isConflict(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state && (qstrcmp(state, "40001") == 0 || qstrcmp(state, "40P01") == 0);
}

// A lock waited for longer than the session's lock_timeout allows.
bool isLockTimeout(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state && qstrcmp(state, "55P03") == 0;
}

// As long as a SQLite store waits for its lock (SqliteBackend).
int& writeLockTimeoutMs() {
    static int ms = 5000;
    return ms;
}

// Whether a statement changes rows: one run outside a transaction is made a
// writing transaction of its own, so that it too waits for the write lock.
bool changesRows(const QString& sql) {
    const QString trimmed = sql.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && trimmed[end].isLetter()) ++end;
    const QString start = trimmed.left(end).toLower();
    return start == QLatin1String("insert") || start == QLatin1String("update") ||
           start == QLatin1String("delete") || start == QLatin1String("merge");
}

constexpr Oid kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23,
              kFloat4Oid = 700, kFloat8Oid = 701, kNumericOid = 1700;

bool isInteger(Oid type) {
    return type == kInt8Oid || type == kInt2Oid || type == kInt4Oid || type == kBoolOid;
}

// A numeric without a fraction is a sum of fen: an integer as SQLite gives it.
bool wholeNumber(const char* text, int length) {
    for (int i = 0; i < length; ++i)
        if (text[i] == '.' || text[i] == 'e' || text[i] == 'N') return false;
    return length > 0 && length < 19;
}

QVariant fieldValue(const PGresult* r, int row, int c) {
    if (PQgetisnull(r, row, c)) return QVariant();
    const char* text = PQgetvalue(r, row, c);
    const int length = PQgetlength(r, row, c);
    const Oid type = PQftype(r, c);
    if (type == kBoolOid) return QVariant(qint64(text[0] == 't'));
    if (isInteger(type) || (type == kNumericOid && wholeNumber(text, length)))
        return QVariant(QByteArray::fromRawData(text, length).toLongLong());
    if (type == kFloat4Oid || type == kFloat8Oid || type == kNumericOid)
        return QVariant(QByteArray::fromRawData(text, length).toDouble());
    if (type == kByteaOid) {
        size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(out);
    }
    return QVariant(QString::fromUtf8(text, length));
}

void readRowInto(const PGresult* r, int columns, const std::vector<QVariant>* above,
                 std::vector<QVariant>& row) {
    row.clear();
    row.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        QVariant value = fieldValue(r, 0, c);
        if (above && value.typeId() == QMetaType::QString) {
            const QVariant& fieldAbove = (*above)[size_t(c)];
            if (fieldAbove.typeId() == QMetaType::QString &&
                *static_cast<const QString*>(fieldAbove.constData()) ==
                    *static_cast<const QString*>(value.constData())) {
                row.push_back(fieldAbove);
                continue;
            }
        }
        row.push_back(std::move(value));
    }
}

QStringList readTextRow(const PGresult* r, int columns, const QStringList* above) {
    QStringList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(r, 0, c)) {
            row.append(QString());
            continue;
        }
        const Oid type = PQftype(r, c);
        if (type == kBoolOid || type == kByteaOid || type == kFloat4Oid || type == kFloat8Oid) {
            row.append(fieldValue(r, 0, c).toString());
            continue;
        }
        const QUtf8StringView utf8(PQgetvalue(r, 0, c), PQgetlength(r, 0, c));
        if (above && sameTextAsAbove((*above)[c], utf8))
            row.append((*above)[c]);
        else
            row.append(utf8.toString());
    }
    return row;
}

void readRawRow(const PGresult* r, std::vector<StoreRawRow::Field>& fields,
                std::vector<QByteArray>& decoded) {
    using Raw = StoreRawRow;
    for (int c = 0; c < int(fields.size()); ++c) {
        Raw::Field& f = fields[size_t(c)];
        f.binary = false;
        if (PQgetisnull(r, 0, c)) {
            f.kind = Raw::Null;
            f.bytes = {};
            continue;
        }
        const char* text = PQgetvalue(r, 0, c);
        const int length = PQgetlength(r, 0, c);
        const Oid type = PQftype(r, c);
        if (type == kBoolOid) {
            f.kind = Raw::Integer;
            f.bytes = QByteArrayView(text[0] == 't' ? "1" : "0", 1);
        } else if (isInteger(type) || (type == kNumericOid && wholeNumber(text, length))) {
            f.kind = Raw::Integer;
            f.bytes = QByteArrayView(text, length);
        } else if (type == kFloat4Oid || type == kFloat8Oid || type == kNumericOid) {
            f.kind = Raw::Other;
            f.real = QByteArray::fromRawData(text, length).toDouble();
            f.bytes = QByteArrayView(text, length);
        } else if (type == kByteaOid) {
            f.kind = Raw::Other;
            f.binary = true;
            decoded[size_t(c)] = fieldValue(r, 0, c).toByteArray();
            f.bytes = QByteArrayView(decoded[size_t(c)]);
        } else {
            f.kind = Raw::Text;
            f.bytes = QByteArrayView(text, length);
        }
    }
}

// The program's objects of one schema, each as one line of text: relations,
// columns, constraints, indexes, triggers, rules, policies and functions. Two
// schemas made by the same statements give the same lines.
const char* const kDescribe = R"sql(
select 'relation ' || c.relkind::text || ' ' || c.relname
  from pg_class c where c.relnamespace = $1::oid and c.relkind not in ('S', 'i', 't')
union all
select 'column ' || c.relname || '.' || a.attname || ' ' || format_type(a.atttypid, a.atttypmod)
       || ' ' || a.attnotnull::text || ' ' || a.attidentity::text || ' ' || coalesce(co.collname, '')
       || ' ' || coalesce(pg_get_expr(d.adbin, d.adrelid), '')
  from pg_attribute a join pg_class c on c.oid = a.attrelid
  left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
  left join pg_collation co on co.oid = a.attcollation
 where c.relnamespace = $1::oid and c.relkind not in ('S', 'i', 't') and a.attnum > 0
   and not a.attisdropped
union all
select 'constraint ' || c.relname || ' ' || k.conname || ' ' || pg_get_constraintdef(k.oid)
  from pg_constraint k join pg_class c on c.oid = k.conrelid where c.relnamespace = $1::oid
union all
select 'index ' || regexp_replace(pg_get_indexdef(i.indexrelid), ' ON \S+\.', ' ON ')
  from pg_index i join pg_class c on c.oid = i.indexrelid where c.relnamespace = $1::oid
union all
select 'trigger ' || t.tgname from pg_trigger t join pg_class c on c.oid = t.tgrelid
 where c.relnamespace = $1::oid and not t.tgisinternal
union all
select 'rule ' || r.rulename from pg_rewrite r join pg_class c on c.oid = r.ev_class
 where c.relnamespace = $1::oid and r.rulename <> '_RETURN'
union all
select 'policy ' || p.polname from pg_policy p join pg_class c on c.oid = p.polrelid
 where c.relnamespace = $1::oid
union all
select 'function ' || p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ') '
       || p.prokind::text || p.provolatile::text || p.prosecdef::text || ' ' || l.lanname || ' '
       || coalesce(array_to_string(p.proconfig, ','), '') || ' ' || md5(p.prosrc)
  from pg_proc p join pg_language l on l.oid = p.prolang where p.pronamespace = $1::oid
union all
select 'type ' || t.typname from pg_type t
 where t.typnamespace = $1::oid and t.typrelid = 0 and t.typelem = 0
union all
select 'event trigger ' || evtname from pg_event_trigger where $1::oid = 'public'::regnamespace
)sql";

bool execOn(PGconn* conn, const char* sql, QString* error) {
    PGresult* r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok && error) *error = resultError(r, conn);
    PQclear(r);
    return ok;
}

bool describe(PGconn* conn, const char* schemaOid, QSet<QString>* out, QString* error) {
    const char* values[] = {schemaOid};
    PGresult* r = PQexecParams(conn, kDescribe, 1, nullptr, values, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    if (ok)
        for (int i = 0; i < PQntuples(r); ++i) out->insert(QString::fromUtf8(PQgetvalue(r, i, 0)));
    else if (error)
        *error = resultError(r, conn);
    PQclear(r);
    return ok;
}

QString scalar(PGconn* conn, const char* sql, bool* ok) {
    PGresult* r = PQexec(conn, sql);
    *ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    const QString v = *ok ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    return v;
}

// One line of kDescribe as a message names it: "表payment的列pay_amt",
// "触发器spy", "函数upper(text)". `key` is what names the part whatever its
// definition, so that a part both missing and present is one that differs.
struct SchemaPart {
    int rank = 0;  // what is said first: what runs unasked, then what holds data
    QString key;
    QString shown;
};

SchemaPart schemaPart(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '));
    const QString kind = words.value(0);
    const QString name = words.value(1);
    auto part = [&](int rank, const QString& key, const QString& shown) {
        return SchemaPart{rank, key, shown};
    };
    if (kind == QLatin1String("trigger")) return part(0, line, QStringLiteral("触发器") + name);
    if (kind == QLatin1String("event") && name == QLatin1String("trigger"))
        return part(0, line, QStringLiteral("事件触发器") + words.value(2));
    if (kind == QLatin1String("rule")) return part(0, line, QStringLiteral("规则") + name);
    if (kind == QLatin1String("policy")) return part(0, line, QStringLiteral("行安全策略") + name);
    if (kind == QLatin1String("function")) {
        const QString signature = line.mid(9, line.indexOf(QLatin1Char(')')) - 8);
        return part(1, QStringLiteral("function ") + signature, QStringLiteral("函数") + signature);
    }
    if (kind == QLatin1String("relation")) {
        const QString relation = words.value(2);
        const QString what = name == QLatin1String("r")   ? QStringLiteral("表")
                             : name == QLatin1String("v") ? QStringLiteral("视图")
                                                          : QStringLiteral("对象");
        return part(2, line, what + relation);
    }
    if (kind == QLatin1String("column")) {
        const QString table = name.section(QLatin1Char('.'), 0, 0);
        const QString column = name.section(QLatin1Char('.'), 1);
        return part(3, QStringLiteral("column ") + name,
                    QStringLiteral("表%1的列%2").arg(table, column));
    }
    if (kind == QLatin1String("constraint"))
        return part(4, QStringLiteral("constraint %1 %2").arg(name, words.value(2)),
                    QStringLiteral("表%1的约束%2").arg(name, words.value(2)));
    if (kind == QLatin1String("index")) {
        // "index CREATE [UNIQUE] INDEX NAME ON ..."
        const int at = words.indexOf(QStringLiteral("INDEX"));
        const QString index = at > 0 ? words.value(at + 1) : line;
        return part(5, QStringLiteral("index ") + index, QStringLiteral("索引") + index);
    }
    if (kind == QLatin1String("type")) return part(6, line, QStringLiteral("类型") + name);
    return part(7, line, line);
}

// What a store differs in from the program's schema, in one phrase, the same
// for the same store every time: what someone else added first, then what
// is there in another form, then what is missing.
QString schemaDifference(const QSet<QString>& missing, const QSet<QString>& foreign) {
    auto parts = [](const QSet<QString>& lines) {
        std::vector<SchemaPart> out;
        for (const QString& line : lines) out.push_back(schemaPart(line));
        std::sort(out.begin(), out.end(), [](const SchemaPart& a, const SchemaPart& b) {
            return a.rank != b.rank ? a.rank < b.rank : a.key < b.key;
        });
        return out;
    };
    const std::vector<SchemaPart> absent = parts(missing);
    const std::vector<SchemaPart> added = parts(foreign);
    QSet<QString> absentKeys;
    for (const SchemaPart& p : absent) absentKeys.insert(p.key);
    for (const SchemaPart& p : added)
        if (!absentKeys.contains(p.key)) return QStringLiteral("含有本程序没有的") + p.shown;
    for (const SchemaPart& p : added) return p.shown + QStringLiteral("与本程序的不同");
    for (const SchemaPart& p : absent) return QStringLiteral("缺少") + p.shown;
    return {};
}

// The store's schema against the one the program's statements make, made for
// the comparison in this connection's temporary schema and dropped again.
// Empty when they are the same; otherwise what differs, as SQLite's check says it.
bool compareSchema(PGconn* conn, const QByteArray& schemaDdl, QString* why, bool* later) {
    bool ok = false;
    *later = false;
    QSet<QString> actual;
    const QString store = scalar(conn, "select 'public'::regnamespace::oid::text", &ok);
    if (!ok || !describe(conn, store.toUtf8().constData(), &actual, why)) return false;
    QString failure;
    if (!execOn(conn, "begin; set local search_path = pg_temp", &failure)) {
        *why = failure;
        return false;
    }
    // Functions in the temporary schema: named with it, as the engine asks.
    QByteArray ddl(schemaDdl);
    ddl.replace("create function ", "create function pg_temp.");
    QSet<QString> expected;
    if (execOn(conn, ddl.constData(), &failure)) {
        const QString temp = scalar(conn, "select pg_my_temp_schema()::oid::text", &ok);
        if (ok) ok = describe(conn, temp.toUtf8().constData(), &expected, &failure);
    }
    execOn(conn, "rollback", nullptr);
    if (!ok) {
        *why = failure;
        return false;
    }
    // A database without a single table of anyone's is no store yet: said
    // so, with what makes one, rather than as the first of forty missing parts.
    if (std::none_of(actual.cbegin(), actual.cend(), [](const QString& line) {
            return line.startsWith(QLatin1String("relation "));
        })) {
        *why = QStringLiteral(
            "其中没有任何表（请用 huidantong-initdb 在其中建立汇单通的数据库，"
            "或用 huidantong-cli copy-store 把已有的数据库复制过来）");
        return true;
    }
    // The functions were named pg_temp's; their lines are otherwise alike.
    *why = schemaDifference(expected - actual, actual - expected);
    if (!why->isEmpty()) return true;
    const QString version = scalar(conn, "select max(version) from store_version", &ok);
    if (!ok) {
        *why = QStringLiteral("缺少版本记录");
        return true;
    }
    if (version.toInt() > schema::kVersion) {
        *later = true;
        *why = QStringLiteral("数据库由较新版本的汇单通创建（版本%1），本程序只支持至版本%2")
                   .arg(version)
                   .arg(schema::kVersion);
    }
    return true;
}

// A store of version 4, exactly as that version made it, gains the tables of
// version 5 in one transaction; the store is then compared again. Another
// desk may upgrade at the same time: the lock on store_version (every
// writer's) lets one of them do it. False when the upgrade failed (`differs` then says why); true
// otherwise, with `differs` what the store differs in now (empty when it is
// this version's).
bool upgradeFromVersion4(PGconn* conn, QString* differs, bool* later) {
    bool ok = false;
    if (scalar(conn, "select max(version) from store_version", &ok) != QLatin1String("4") || !ok)
        return true;
    QString old;
    bool oldLater = false;
    if (!compareSchema(conn, pgSchema(4), &old, &oldLater) || !old.isEmpty()) return true;
    QString failure;
    ok = execOn(conn, "begin; lock table store_version in exclusive mode", &failure);
    if (ok && scalar(conn, "select max(version) from store_version", &ok) == QLatin1String("4") &&
        ok)
        ok = execOn(conn, kPgVersion5, &failure) &&
             execOn(conn, "insert into store_version(version) values(5)", &failure);
    if (ok) ok = execOn(conn, "commit", &failure);
    if (!ok) {
        execOn(conn, "rollback", nullptr);
        *differs = failure.isEmpty() ? QStringLiteral("无法升级数据库") : failure;
        return false;
    }
    differs->clear();
    if (!compareSchema(conn, pgSchema(), differs, later)) return false;
    return true;
}

// Connects, refusing a URI that carries a password (it would show in ps and
// in the shell's history), and makes the session's settings safe before
// anything is read: the catalog's functions before any of the store's, texts
// in UTF-8.
StoreBackend::PasswordPrompt& processPrompt() {
    static StoreBackend::PasswordPrompt prompt;
    return prompt;
}

PGconn* connectTo(const QString& uri, QString* error,
                  const StoreBackend::PasswordPrompt& given = {}) {
    const StoreBackend::PasswordPrompt& prompt = given ? given : processPrompt();
    PgUri parsed;
    if (!parsePgUri(uri, &parsed, error)) return nullptr;
    const QByteArray dbName = uri.toUtf8();
    PGconn* conn = PQconnectdb(dbName.constData());
    // The server wants a password that libpq's password file does not give:
    // asked once, passed beside the URI (never in it), wiped after use.
    if (PQstatus(conn) != CONNECTION_OK && PQconnectionNeedsPassword(conn) && prompt) {
        const QString user = parsed.user.isEmpty() ? QString::fromUtf8(PQuser(conn)) : parsed.user;
        const std::optional<QString> password =
            prompt(QStringLiteral("请输入数据库服务器用户%1的密码：").arg(user));
        if (!password) {
            PQfinish(conn);
            *error = QStringLiteral("未输入数据库服务器用户%1的密码").arg(user);
            return nullptr;
        }
        QByteArray secret = password->toUtf8();
        const char* keywords[] = {"dbname", "password", nullptr};
        const char* values[] = {dbName.constData(), secret.constData(), nullptr};
        PQfinish(conn);
        conn = PQconnectdbParams(keywords, values, 1);
        secret.fill('\0');
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return nullptr;
    }
    if (!execOn(conn,
                "set search_path = public; set client_encoding = 'UTF8'; "
                "set client_min_messages = warning",
                error)) {
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

// Whether the database holds nothing of anyone's: another program's tables or
// functions would share the store's schema, so only an empty database becomes
// a store. False with the refusal in `error`.
bool isEmptyDatabase(PGconn* conn, const QString& uri, QString* error) {
    bool ok = false;
    const QString others = scalar(conn,
                                  "select count(*) from pg_class c join pg_namespace n on "
                                  "n.oid = c.relnamespace where n.nspname not in "
                                  "('pg_catalog', 'information_schema') and n.nspname not like "
                                  "'pg\\_toast%' and n.nspname not like 'pg\\_temp%' "
                                  "and c.relkind <> 'S'",
                                  &ok);
    const QString functions =
        ok ? scalar(conn,
                    "select count(*) from pg_proc where pronamespace = 'public'::regnamespace", &ok)
           : QString();
    if (ok && others == QLatin1String("0") && functions == QLatin1String("0")) return true;
    *error = ok ? QStringLiteral("数据库%1不是空的：汇单通只在空数据库中建立").arg(shownPgUri(uri))
                : QStringLiteral("无法读取数据库%1").arg(shownPgUri(uri));
    return false;
}

}  // namespace

PgBackend::~PgBackend() { close(); }

bool PgBackend::isLocation(const QString& location) { return isPgUri(location); }

void PgBackend::setProcessPasswordPrompt(PasswordPrompt prompt) {
    processPrompt() = std::move(prompt);
}

void PgBackend::setWriteLockTimeout(int milliseconds) { writeLockTimeoutMs() = milliseconds; }

QString PgBackend::clientVersion() {
    const int version = PQlibVersion();  // 150010 for 15.10
    return QStringLiteral("%1.%2").arg(version / 10000).arg(version % 10000);
}

bool PgBackend::open(const QString& location, QString* error, QString* notice) {
    if (m_conn) return true;
    QString why;
    PGconn* conn = connectTo(location, &why, m_passwordPrompt);
    bool later = false;
    if (conn) {
        QString differs;
        if (!compareSchema(conn, pgSchema(), &differs, &later) ||
            (!differs.isEmpty() && !later && !upgradeFromVersion4(conn, &differs, &later))) {
            why = differs;
        } else if (!differs.isEmpty()) {
            *error = later
                         ? QStringLiteral("无法打开数据库%1：%2").arg(shownPgUri(location), differs)
                         : QStringLiteral("数据库%1不是汇单通的数据库：%2")
                               .arg(shownPgUri(location), differs);
            PQfinish(conn);
            m_error = *error;
            return false;
        }
    }
    if (!conn || !why.isEmpty()) {
        *error = QStringLiteral("无法打开数据库%1：%2").arg(shownPgUri(location), why);
        if (conn) PQfinish(conn);
        m_error = *error;
        return false;
    }
    if (!execOn(conn, kInlineFenToYuan, &why)) {
        *error = QStringLiteral("无法打开数据库%1：%2").arg(shownPgUri(location), why);
        PQfinish(conn);
        m_error = *error;
        return false;
    }
    m_conn = conn;
    notice->clear();
    return true;
}

void PgBackend::close() {
    if (!m_conn) return;
    PQfinish(m_conn);
    m_conn = nullptr;
    m_prepared.clear();
    m_preparedInPipeline.clear();
    m_queued = 0;
    m_batchRows = 0;
    m_batchSql.clear();
    m_batchValues.clear();
}

const PgBackend::Prepared* PgBackend::prepared(const QString& sql, int values, bool inPipeline) {
    m_error.clear();
    const auto known = m_prepared.constFind(sql);
    if (known != m_prepared.constEnd()) return &known.value();
    // Statements made of outside text would fill the server's memory: only
    // so many are kept, the program's own few.
    if (m_prepared.size() >= kMaxPrepared) return nullptr;
    int marks = 0;
    const QByteArray statement = numberedMarks(sql, &marks);
    if (marks != values) {
        m_error = QStringLiteral("statement expects %1 values, %2 given").arg(marks).arg(values);
        return nullptr;
    }
    // Names are never used twice: one whose preparing failed unseen in a
    // pipeline cannot be taken for a later one.
    const QByteArray name = "hdt_" + QByteArray::number(++m_preparedNames);
    if (inPipeline) {
        if (!PQsendPrepare(m_conn, name.constData(), statement.constData(), marks, nullptr)) {
            m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            return nullptr;
        }
        m_preparedInPipeline << sql;
        ++m_queued;
    } else {
        PGresult* r = PQprepare(m_conn, name.constData(), statement.constData(), marks, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) m_error = resultError(r, m_conn);
        PQclear(r);
        if (!ok) return nullptr;
    }
    return &m_prepared.insert(sql, Prepared{name}).value();
}

bool PgBackend::queue(const QString& sql, const QVariantList& params) {
    if (!m_conn) {
        m_error = QStringLiteral("not connected");
        return false;
    }
    // Outside a transaction each statement commits by itself: it is run now.
    if (PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF &&
        PQtransactionStatus(m_conn) != PQTRANS_INTRANS)
        return run(sql, params, {}) != Ran::Failed;
    if (PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF && !PQenterPipelineMode(m_conn)) {
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        return false;
    }
    // Rows of the same insert go as one statement of many rows: the server
    // then runs one statement per hundred records instead of one per record.
    if (sql != m_batchSql) {
        if (!sendBatch()) return false;
        if (params.isEmpty() || valuesRowMarks(sql) != params.size())
            return sendQueued(sql, params, true);
        m_batchSql = sql;
    }
    m_batchValues += params;
    if (++m_batchRows < rowsPerBatch(int(params.size()))) return true;
    return sendBatch();
}

int PgBackend::rowsPerBatch(int marks) {
    return std::max(1, std::min(kBatchRows, kMaxValues / std::max(1, marks)));
}

bool PgBackend::sendBatch() {
    if (m_batchRows == 0) return true;
    const int rows = m_batchRows;
    m_batchRows = 0;
    QString sql = m_batchSql;
    m_batchSql.clear();
    QVariantList values;
    values.swap(m_batchValues);
    const bool full = rows == rowsPerBatch(int(values.size()) / rows);
    if (rows > 1) {
        const qsizetype at = sql.lastIndexOf(QLatin1String("values"), -1, Qt::CaseInsensitive) + 6;
        const QString row = sql.mid(at).trimmed();
        sql.truncate(at);
        sql += QLatin1Char(' ') + row;
        for (int i = 1; i < rows; ++i) sql += QLatin1Char(',') + row;
    }
    // A batch of other than the full size is the end of a load: prepared, it
    // would only fill the connection's statements.
    return sendQueued(sql, values, full);
}

bool PgBackend::sendQueued(const QString& sql, const QVariantList& params, bool prepare) {
    m_error.clear();
    const BoundValues bound(params);
    if (!bound.sendable(&m_error)) return false;
    const Prepared* statement = prepare ? prepared(sql, params.size(), true) : nullptr;
    bool sent = false;
    if (statement) {
        sent =
            PQsendQueryPrepared(m_conn, statement->name.constData(), bound.count(),
                                bound.values.data(), bound.lengths.data(), bound.formats.data(), 0);
    } else if (m_error.isEmpty()) {
        int marks = 0;
        const QByteArray text = numberedMarks(sql, &marks);
        if (marks != params.size())
            m_error = QStringLiteral("statement expects %1 values, %2 given")
                          .arg(marks)
                          .arg(params.size());
        else
            sent = PQsendQueryParams(m_conn, text.constData(), bound.count(), nullptr,
                                     bound.values.data(), bound.lengths.data(),
                                     bound.formats.data(), 0);
    }
    if (!sent) {
        if (m_error.isEmpty()) m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        const QString why = m_error;
        flush();
        m_error = why;
        return false;
    }
    // The server's answers wait in the socket until read: those that came
    // are taken now and then, before they could fill it and stall both
    // ends, without waiting for the others.
    ++m_queued;
    if (++m_sinceRead >= kReadEvery) {
        m_sinceRead = 0;
        return readArrived();
    }
    return true;
}

bool PgBackend::readArrived() {
    if (!PQconsumeInput(m_conn)) {
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        flush();
        return false;
    }
    while (m_queued > 0 && !PQisBusy(m_conn)) {
        PGresult* r = PQgetResult(m_conn);
        if (!r) {
            --m_queued;
            continue;
        }
        takeQueuedResult(r);
    }
    if (m_queueFailure.isEmpty()) return true;
    // A failed statement fails all after it: nothing more is sent.
    const QString why = m_queueFailure;
    flush();
    m_error = why;
    return false;
}

void PgBackend::takeQueuedResult(PGresult* r) {
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK) {
        if (PQcmdTuples(r)[0]) {
            m_changes = atoi(PQcmdTuples(r));
            m_ownChanges += m_changes;
        }
    } else if (status != PGRES_PIPELINE_ABORTED && m_queueFailure.isEmpty()) {
        m_queueFailure = resultError(r, m_conn);
    }
    PQclear(r);
}

bool PgBackend::flush() {
    if (!m_conn || PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF) return true;
    if (!sendBatch() && m_queueFailure.isEmpty()) m_queueFailure = m_error;
    QString failure = m_queueFailure;
    m_queueFailure.clear();
    bool synced = PQpipelineSync(m_conn) == 1;
    if (!synced) failure = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    // Each statement's results end with a null; the sync's result ends all.
    int nulls = 0;
    while (synced) {
        PGresult* r = PQgetResult(m_conn);
        if (!r) {
            // Two nulls in a row: nothing more is coming (the connection broke).
            if (++nulls > 1 && PQstatus(m_conn) == CONNECTION_BAD) break;
            continue;
        }
        nulls = 0;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        takeQueuedResult(r);
    }
    if (failure.isEmpty()) failure = m_queueFailure;
    m_queueFailure.clear();
    if (PQstatus(m_conn) == CONNECTION_BAD && failure.isEmpty())
        failure = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    PQexitPipelineMode(m_conn);
    m_queued = 0;
    m_sinceRead = 0;
    if (!failure.isEmpty())
        for (const QString& sql : std::as_const(m_preparedInPipeline)) m_prepared.remove(sql);
    m_preparedInPipeline.clear();
    if (failure.isEmpty()) return true;
    m_error = failure;
    return false;
}

StoreBackend::Ran PgBackend::run(const QString& sql, const QVariantList& params,
                                 const Request& request) {
    m_conflict = false;
    m_busy = false;
    if (!m_conn) {
        m_error = QStringLiteral("not connected");
        return Ran::Failed;
    }
    if (!flush()) return Ran::Failed;
    // A change outside a transaction is a writing transaction of its own,
    // which takes the write lock like any other.
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE && changesRows(sql))
        return runAlone(sql, params, request);
    const BoundValues bound(params);
    if (!bound.sendable(&m_error)) return Ran::Failed;
    bool sent = false;
    // A statement with values is one that runs again with others: prepared
    // once, it is neither parsed nor planned again.
    if (!params.isEmpty()) {
        const Prepared* known = prepared(sql, params.size(), false);
        if (!known && !m_error.isEmpty()) return Ran::Failed;
        if (known)
            sent = PQsendQueryPrepared(m_conn, known->name.constData(), bound.count(),
                                       bound.values.data(), bound.lengths.data(),
                                       bound.formats.data(), 0);
    }
    if (!sent) {
        int marks = 0;
        const QByteArray statement = numberedMarks(sql, &marks);
        if (marks != params.size()) {
            m_error = QStringLiteral("statement expects %1 values, %2 given")
                          .arg(marks)
                          .arg(params.size());
            return Ran::Failed;
        }
        sent =
            PQsendQueryParams(m_conn, statement.constData(), bound.count(), nullptr,
                              bound.values.data(), bound.lengths.data(), bound.formats.data(), 0);
    }
    if (!sent || !PQsetSingleRowMode(m_conn)) {
        m_error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        while (PGresult* r = PQgetResult(m_conn)) PQclear(r);
        return Ran::Failed;
    }

    RecordSet* const out = request.records;
    const StoreRowVisitor* const visit = request.visit;
    const StoreRawRowVisitor* const visitRaw = request.visitRaw;
    std::vector<QStringList>* const texts = request.texts;
    QStringList names;
    int columns = -1;
    std::vector<StoreRawRow::Field> fields;
    std::vector<QByteArray> decoded;
    std::vector<std::vector<QVariant>> rows;
    RecordSet current;
    std::vector<QVariant> spare;
    bool stopped = false, failed = false;
    // Every result is taken, also after the reader stopped: the connection
    // serves the next statement only then.
    while (PGresult* r = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE && !stopped && !failed) {
            if (columns < 0) {
                columns = PQnfields(r);
                for (int c = 0; c < columns; ++c) names << QString::fromUtf8(PQfname(r, c));
                fields.resize(visitRaw ? size_t(columns) : 0);
                decoded.resize(fields.size());
                current = RecordSet(names, {});
            }
            if (request.found) {
                *request.found = true;
                stopped = true;
            } else if (visitRaw || visit) {
                if (visitRaw) {
                    readRawRow(r, fields, decoded);
                    if (!(*visitRaw)(StoreRawRow(names, fields))) stopped = true;
                }
                if (visit && !stopped) {
                    const std::vector<QVariant>* above =
                        current.eof() ? nullptr : &current.currentRow();
                    readRowInto(r, columns, above, spare);
                    current.holdOnly(spare);
                    if (!(*visit)(current)) stopped = true;
                }
            } else if (texts) {
                texts->push_back(
                    readTextRow(r, columns, texts->empty() ? nullptr : &texts->back()));
            } else if (out) {
                std::vector<QVariant> row;
                readRowInto(r, columns, rows.empty() ? nullptr : &rows.back(), row);
                rows.push_back(std::move(row));
            }
        } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            if (columns < 0 && status == PGRES_TUPLES_OK) {
                columns = PQnfields(r);
                for (int c = 0; c < columns; ++c) names << QString::fromUtf8(PQfname(r, c));
            }
            if (status == PGRES_COMMAND_OK) {
                m_changes = atoi(PQcmdTuples(r));
                m_ownChanges += m_changes;
            }
        } else if (status != PGRES_SINGLE_TUPLE && !failed) {
            failed = true;
            m_error = resultError(r, m_conn);
            m_conflict = isConflict(r);
            m_busy = isLockTimeout(r);
        }
        PQclear(r);
    }
    if (failed) return Ran::Failed;
    if (out) *out = RecordSet(names, std::move(rows));
    return stopped ? Ran::Stopped : Ran::Done;
}

// A changing statement outside a transaction: in a writing transaction of
// its own, which it ends.
StoreBackend::Ran PgBackend::runAlone(const QString& sql, const QVariantList& params,
                                      const Request& request) {
    if (!beginWrite()) return Ran::Failed;
    const Ran ran = run(sql, params, request);
    if (ran == Ran::Failed) {
        rollbackKeepingFailure();
        return ran;
    }
    const int changed = m_changes;
    if (!commit()) return Ran::Failed;
    m_changes = changed;
    return ran;
}

bool PgBackend::exec(const char* sql) {
    m_conflict = false;
    m_busy = false;
    if (!m_conn) return false;
    if (!flush()) return false;
    PGresult* r = PQexec(m_conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) {
        m_error = resultError(r, m_conn);
        m_conflict = isConflict(r);
        m_busy = isLockTimeout(r);
    }
    PQclear(r);
    return ok;
}

bool PgBackend::beginWrite() {
    // One writer at a time, as on SQLite: every change appends to the audit
    // trail's one chain, so two writers at once would always meet there and
    // one of them fail. The store-wide lock is taken before the transaction's
    // first read, so its snapshot shows what the writer before it committed;
    // plain reads take no lock that it waits for, nor it one they wait for.
    // Serializable still, so that what a writer read holds at its commit
    // against anything that changes rows without the lock.
    const QByteArray begin = "begin isolation level serializable; set local lock_timeout = " +
                             QByteArray::number(writeLockTimeoutMs()) +
                             "; lock table store_version in exclusive mode";
    if (exec(begin.constData())) return true;
    rollbackKeepingFailure();
    return false;
}

void PgBackend::rollbackKeepingFailure() {
    const QString why = m_error;
    const bool conflict = m_conflict, busy = m_busy;
    exec("rollback");
    m_error = why;
    m_conflict = conflict;
    m_busy = busy;
}

bool PgBackend::beginRead() { return exec("begin isolation level repeatable read"); }

bool PgBackend::commit() {
    // The server ends a transaction that a statement failed in with a
    // rollback, even when asked to commit: that is no commit to report.
    if (m_conn && PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
        exec("rollback");
        m_conflict = false;
        m_error = QStringLiteral("transaction aborted by a failed statement, rolled back");
        return false;
    }
    return exec("commit");
}

bool PgBackend::rollback() {
    // What was queued is undone with the rest; its failure is no news then.
    m_batchRows = 0;
    m_batchSql.clear();
    m_batchValues.clear();
    if (m_conn) flush();
    m_error.clear();
    return m_conn && execOn(m_conn, "rollback", &m_error);
}

bool PgBackend::inTransaction() const {
    return m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

std::optional<StoreBackend::State> PgBackend::state() {
    // The server's snapshot names every transaction that has not ended yet
    // and the next one to come: when it is the same text again, no session
    // has committed anything in between. It changes also for transactions
    // of other databases and for those that only rolled back: a reread too
    // many, never one too few.
    if (!m_conn || !flush()) return std::nullopt;
    PGresult* r = PQexec(m_conn, "select pg_current_snapshot()::text");
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    const QByteArray snapshot = ok ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
    PQclear(r);
    if (!ok) return std::nullopt;
    if (snapshot != m_lastSnapshot) {
        m_lastSnapshot = snapshot;
        ++m_snapshotsSeen;
    }
    return State{m_snapshotsSeen, m_ownChanges};
}

bool PgBackend::setPageCache(qint64) {
    // The server keeps the pages; a connection has no cache of its own.
    return true;
}

QString PgBackend::upsertStatement(const QString& table, const QStringList& columns,
                                   int keyColumns) const {
    QStringList marks, sets;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        marks << QStringLiteral("?");
        if (i >= keyColumns) sets << columns[i] + QStringLiteral("=excluded.") + columns[i];
    }
    const QString conflict = columns.mid(0, keyColumns).join(QLatin1Char(','));
    return QStringLiteral("insert into %1(%2) values(%3) on conflict(%4) do %5")
        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1String(", ")), conflict,
             sets.isEmpty() ? QStringLiteral("nothing")
                            : QStringLiteral("update set ") + sets.join(QLatin1Char(',')));
}

QString PgBackend::insertionOrder() const { return QStringLiteral("row_no"); }

bool PgBackend::createEmpty(const QString& location, QString* error) {
    if (m_conn) return false;
    PGconn* conn = connectTo(location, error);
    if (!conn) return false;
    const QByteArray version =
        "insert into store_version(version) values(" + QByteArray::number(schema::kVersion) + ")";
    QString why;
    if (!isEmptyDatabase(conn, location, error)) {
        PQfinish(conn);
        return false;
    }
    // The tables in the copy's own transaction: a copy that fails leaves the
    // database as empty as it found it. No desk writes to it before this
    // commits (it has no tables till then), so no write lock is taken.
    if (!execOn(conn, "begin isolation level serializable", &why) ||
        !execOn(conn, pgSchema().constData(), &why) || !execOn(conn, version.constData(), &why)) {
        execOn(conn, "rollback", nullptr);
        PQfinish(conn);
        *error =
            QStringLiteral("无法在数据库%1中建立汇单通的表：%2").arg(shownPgUri(location), why);
        return false;
    }
    m_conn = conn;
    return true;
}

QString PgBackend::jsonArrayOf(const QStringList& columns) const {
    return QStringLiteral("json_build_array(") + columns.join(QLatin1Char(',')) +
           QStringLiteral(")::text");
}

QString PgBackend::copyInsertStatement(const QString& table, const QStringList& columns) const {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    // The copied ids are kept: the register's and the trail's entries are
    // named by them.
    return QStringLiteral("insert into %1(%2) overriding system value values(%3)")
        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1String(", ")));
}

bool PgBackend::resumeGeneratedKeys() {
    // Every identity column but the insertion order, which was generated as
    // the rows came in.
    return exec(R"sql(
do $body$
declare
    c record;
begin
    for c in select table_name, column_name from information_schema.columns
              where table_schema = 'public' and is_identity = 'YES' and column_name <> 'row_no'
    loop
        execute format('select pg_catalog.setval(pg_catalog.pg_get_serial_sequence(%L, %L), '
                       'coalesce((select max(%I) from %I), 0) + 1, false)',
                       c.table_name, c.column_name, c.column_name, c.table_name);
    end loop;
end
$body$)sql");
}

namespace schema {

bool createPgStore(const QString& uri, const QString& password, QString* error,
                   int passwordIterations) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    QString why;
    PGconn* conn = connectTo(uri, &why);
    if (!conn) return fail(why);
    if (!isEmptyDatabase(conn, uri, &why)) {
        PQfinish(conn);
        return fail(why);
    }
    const QString hashed = passwordhash::hash(
        password, passwordIterations > 0 ? passwordIterations : passwordhash::kDefaultIterations);
    if (hashed.isEmpty()) {
        PQfinish(conn);
        return fail(QStringLiteral("password hashing failed"));
    }
    // As for a copy's target: no desk opens the store before this commits,
    // so no write lock is needed.
    bool ok = execOn(conn, "begin", &why) && execOn(conn, pgSchema().constData(), &why) &&
              execOn(conn, schema::kReferenceRows, &why);
    if (ok) {
        const QByteArray hash = hashed.toUtf8();
        const QByteArray version = QByteArray::number(kVersion);
        const char* values[] = {hash.constData(), version.constData()};
        PGresult* r = PQexecParams(conn, "insert into logon_info(passwd) values($1)", 1, nullptr,
                                   values, nullptr, nullptr, 0);
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) why = resultError(r, conn);
        PQclear(r);
        if (ok) {
            r = PQexecParams(conn, "insert into store_version(version) values($1::integer)", 1,
                             nullptr, values + 1, nullptr, nullptr, 0);
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!ok) why = resultError(r, conn);
            PQclear(r);
        }
    }
    if (ok) ok = execOn(conn, "commit", &why);
    if (!ok) execOn(conn, "rollback", nullptr);
    PQfinish(conn);
    return ok ? true : fail(why);
}

}  // namespace schema
