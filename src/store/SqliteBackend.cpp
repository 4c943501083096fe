#include "store/SqliteBackend.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QUtf8StringView>

#include "common/Amount.h"
#include "common/PublicSub.h"
#include "store/Schema.h"
#include "store/SqliteSchema.h"

namespace {

// The store holds every account and identity number: its owner's only. A copy
// made with wider rights is narrowed when opened, with a word why (returned);
// after that it opens without one.
QString restrictFileMode(const QString& storePath) {
    const QByteArray path = QFile::encodeName(storePath);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & 0077) == 0)
        return {};
    if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0) return {};
    return QStringLiteral("数据库文件%1原先可被其他用户读取（权限%2），已改为仅本人可读写（0600）")
        .arg(storePath)
        .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
}

void sqlYuanToFen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_INTEGER: {
            const sqlite3_int64 yuan = sqlite3_value_int64(v);
            if (yuan < 0 || yuan > kMaxAmountFen / 100) break;
            sqlite3_result_int64(ctx, yuan * 100);
            return;
        }
        case SQLITE_TEXT: {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const auto fen = yuanTextToFen(QString::fromUtf8(bytes));
            if (!fen) break;
            sqlite3_result_int64(ctx, *fen);
            return;
        }
        default:
            break;  // binary floating point never holds an amount here
    }
    // The person reading the store's message must see which amount it is.
    const QByteArray shown =
        QByteArray("金额“") + QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(v))) +
        QByteArray("”无法保存：金额须为0至100000000000之间、至多两位小数的数字");
    sqlite3_result_error(ctx, shown.constData(), shown.size());
}

// Called for every amount a query reads (32,767 rows for a large upload
// file): the text is made on the stack, with no string to allocate.
void sqlFenToYuan(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    char buffer[kYuanTextChars];
    char* const end = buffer + sizeof buffer;
    const char* text = writeYuanText(sqlite3_value_int64(v), end);
    sqlite3_result_text(ctx, text, int(end - text), SQLITE_TRANSIENT);
}

// Texts and bytes are bound where `kept` holds them, not copied by the engine
// (a copy per field of every inserted row): `kept` outlives the statement's
// run, and the bindings are cleared before it goes.
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value,
               std::vector<QByteArray>& kept) {
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UShort:
            sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray& bytes = kept.emplace_back(value.toByteArray());
            sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            break;
        }
        default: {
            const QByteArray& utf8 = kept.emplace_back(value.toString().toUtf8());
            sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
            break;
        }
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt, column));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
        }
        case SQLITE_BLOB: {
            const auto* blob = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            return QVariant(QByteArray(blob, sqlite3_column_bytes(stmt, column)));
        }
        default:
            return QVariant();
    }
}

// The fields of the current row. Texts repeat down a column: every row of a
// batch has the same payer account and name, and often the same purpose. A
// text equal to the field above it shares that field's string, as a copy of
// the QString would, instead of being decoded into a string of its own; that
// saves allocating, and later freeing, a string per field in large queries.
void readRowInto(sqlite3_stmt* stmt, int columns, const std::vector<QVariant>* above,
                 std::vector<QVariant>& row) {
    row.clear();
    row.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(stmt, c) != SQLITE_TEXT) {
            row.push_back(columnValue(stmt, c));
            continue;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        const QUtf8StringView utf8(text, sqlite3_column_bytes(stmt, c));
        if (above) {
            const QVariant& fieldAbove = (*above)[size_t(c)];
            if (fieldAbove.typeId() == QMetaType::QString) {
                const auto& textAbove = *static_cast<const QString*>(fieldAbove.constData());
                if (sameTextAsAbove(textAbove, utf8)) {
                    row.push_back(fieldAbove);
                    continue;
                }
            }
        }
        row.push_back(QVariant(utf8.toString()));
    }
}

std::vector<QVariant> readRow(sqlite3_stmt* stmt, int columns, const std::vector<QVariant>* above) {
    std::vector<QVariant> row;
    readRowInto(stmt, columns, above, row);
    return row;
}

// The fields of the current row as texts, sharing texts with the row above as
// readRow does.
QStringList readTextRow(sqlite3_stmt* stmt, int columns, const QStringList* above) {
    QStringList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                row.append(QString());
                break;
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                const QUtf8StringView utf8(text, sqlite3_column_bytes(stmt, c));
                if (above && sameTextAsAbove((*above)[c], utf8))
                    row.append((*above)[c]);
                else
                    row.append(utf8.toString());
                break;
            }
            default:
                row.append(columnValue(stmt, c).toString());
                break;
        }
    }
    return row;
}

// The current row's fields as a raw reader looks at them: the kind of each,
// and its bytes as the engine holds them. Each field's value is fetched once
// and read through the value interface: three column calls per field, each
// checking the statement and the column again, would be over a million calls
// for a reading of the largest batch, and a writer reads it twice. The engine
// calls such a value unprotected (no lock of the connection is held for it):
// on a connection opened without its lock, as ours are, that is no
// difference.
void readRawRow(sqlite3_stmt* stmt, std::vector<StoreRawRow::Field>& fields) {
    using Raw = StoreRawRow;
    for (int c = 0; c < int(fields.size()); ++c) {
        Raw::Field& f = fields[size_t(c)];
        sqlite3_value* const value = sqlite3_column_value(stmt, c);
        f.binary = false;
        switch (sqlite3_value_type(value)) {
            case SQLITE_NULL:
                f.kind = Raw::Null;
                f.bytes = {};
                continue;
            case SQLITE_INTEGER:
                f.kind = Raw::Integer;
                break;
            case SQLITE_TEXT:
                f.kind = Raw::Text;
                break;
            case SQLITE_FLOAT:
                f.kind = Raw::Other;
                f.real = sqlite3_value_double(value);
                break;
            default:
                f.kind = Raw::Other;
                f.binary = true;
                f.bytes = QByteArrayView(static_cast<const char*>(sqlite3_value_blob(value)),
                                         sqlite3_value_bytes(value));
                continue;
        }
        // The text first, then its length, as the engine asks.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        f.bytes = QByteArrayView(text, sqlite3_value_bytes(value));
    }
}

// How long a statement waits for another program's lock on the store.
constexpr int kBusyTimeoutMs = 5000;

}  // namespace

SqliteBackend::~SqliteBackend() { close(); }

QString SqliteBackend::engineVersion() { return QString::fromLatin1(sqlite3_libversion()); }

bool SqliteBackend::open(const QString& location, QString* error, QString* notice) {
    if (m_db) return true;
    sqlite3* db = nullptr;
    // Never create the file: a missing store is an error, not an empty store.
    // One connection belongs to one DBAccess, which is not shared between
    // threads (its statement cache has no lock): the engine's own lock on
    // every call would guard nothing, and a query of 32,767 rows makes some
    // 1.5 million calls.
    int rc = sqlite3_open_v2(location.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    QString why;
    // Before anything is read: a store handed over by someone else must not
    // run functions from its schema nor have it rewritten.
    if (rc == SQLITE_OK) rc = schema::secureConnection(db, false);
    // Another program on the store (the companion beside the desktop) holds
    // its lock for a moment: wait for it before reporting "database is
    // locked", from the very first read on.
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Opening is lazy; reading the schema proves the file is a database, and
    // comparing it that it is ours: an empty file or another program's
    // database would fail every statement later, and a trigger or a column of
    // someone else's would change what is imported and signed. Nothing has
    // run on the file before this.
    if (rc == SQLITE_OK) rc = schema::checkSchema(db, &why);
    // A store of an earlier version gains what this one needs (the register
    // of written files); everything it held stays as it was. A store that
    // cannot be changed (a read-only file) still opens: only the register is
    // missing then, and its statements report that.
    if (rc == SQLITE_OK) schema::upgrade(db, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_exec(db, "pragma foreign_keys=off", nullptr, nullptr, nullptr);
        rc = sqlite3_create_function(db, "yuan_to_fen", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                     nullptr, sqlYuanToFen, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(db, "fen_to_yuan", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                         nullptr, sqlFenToYuan, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        const QString file = QDir::toNativeSeparators(location);
        if (rc == SQLITE_NOTADB && !why.isEmpty())
            *error = QStringLiteral("文件%1不是汇单通的数据库：%2").arg(file, why);
        else if (rc == SQLITE_CANTOPEN && !why.isEmpty())
            *error = QStringLiteral("无法打开数据库%1：%2").arg(file, why);
        else
            *error = QStringLiteral("无法打开数据库%1：%2")
                         .arg(file, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                       : QStringLiteral("out of memory"));
        sqlite3_close(db);
        m_error = *error;
        return false;
    }
    m_db = db;
    *notice = restrictFileMode(location);
    return true;
}

void SqliteBackend::close() {
    if (!m_db) return;
    clearStatementCache();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void SqliteBackend::clearStatementCache() {
    for (sqlite3_stmt* stmt : std::as_const(m_cache)) sqlite3_finalize(stmt);
    m_cache.clear();
}

sqlite3_stmt* SqliteBackend::prepare(const QString& sql) {
    if (sqlite3_stmt* cached = m_cache.value(sql)) return cached;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, utf8.constData(), utf8.size(), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    if (m_cache.size() > 64) clearStatementCache();
    m_cache.insert(sql, stmt);
    return stmt;
}

StoreBackend::Ran SqliteBackend::run(const QString& sql, const QVariantList& params,
                                     const Request& request) {
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        m_busy = sqlite3_errcode(m_db) == SQLITE_BUSY;
        return Ran::Failed;
    }
    if (sqlite3_bind_parameter_count(stmt) != params.size()) {
        sqlite3_reset(stmt);
        m_busy = false;
        m_error = QStringLiteral("statement expects %1 values, %2 given")
                      .arg(sqlite3_bind_parameter_count(stmt))
                      .arg(params.size());
        return Ran::Failed;
    }
    std::vector<QByteArray> kept;
    kept.reserve(size_t(params.size()));
    for (int i = 0; i < params.size(); ++i) bindValue(stmt, i + 1, params[i], kept);

    RecordSet* const out = request.records;
    const StoreRowVisitor* const visit = request.visit;
    const StoreRawRowVisitor* const visitRaw = request.visitRaw;
    std::vector<QStringList>* const texts = request.texts;
    const int columns = sqlite3_column_count(stmt);
    QStringList names;
    if (out || visit || visitRaw)
        for (int c = 0; c < columns; ++c) names << QString::fromUtf8(sqlite3_column_name(stmt, c));
    std::vector<StoreRawRow::Field> fields(visitRaw ? size_t(columns) : 0);
    const StoreRawRow raw(names, fields);
    std::vector<std::vector<QVariant>> rows;
    // A visited row stands alone; the one before it is kept only to share its
    // texts with the next.
    RecordSet current(names, {});
    std::vector<QVariant> spare;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (request.found) {
            *request.found = true;
            break;
        }
        if (visitRaw) {
            readRawRow(stmt, fields);
            if (!(*visitRaw)(raw)) break;
            if (!visit) continue;
        }
        if (visit) {
            // Two rows' storage, taking turns: the row above stays readable
            // while the next is read, and neither is allocated again.
            const std::vector<QVariant>* above = current.eof() ? nullptr : &current.currentRow();
            readRowInto(stmt, columns, above, spare);
            current.holdOnly(spare);
            if (!(*visit)(current)) break;
            continue;
        }
        if (texts) {
            texts->push_back(readTextRow(stmt, columns, texts->empty() ? nullptr : &texts->back()));
            continue;
        }
        if (!out) continue;
        rows.push_back(readRow(stmt, columns, rows.empty() ? nullptr : &rows.back()));
    }
    const bool stopped = rc == SQLITE_ROW;
    if (!stopped && rc != SQLITE_DONE) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        m_busy = sqlite3_errcode(m_db) == SQLITE_BUSY;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return Ran::Failed;
    }
    if (out) *out = RecordSet(names, std::move(rows));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return stopped ? Ran::Stopped : Ran::Done;
}

bool SqliteBackend::exec(const char* sql) {
    if (!m_db) return false;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    m_busy = sqlite3_errcode(m_db) == SQLITE_BUSY;
    return false;
}

bool SqliteBackend::beginWrite() {
    // Every transaction writes: taking the write lock at once lets it wait
    // for another program's lock, where a later upgrade would fail at once.
    return exec("begin immediate");
}

bool SqliteBackend::beginRead() {
    // Deferred: the state is the one of the first read, and no other
    // program's writing waits before it.
    return exec("begin deferred");
}

bool SqliteBackend::commit() { return exec("commit"); }

bool SqliteBackend::rollback() { return exec("rollback"); }

bool SqliteBackend::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

int SqliteBackend::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

std::optional<StoreBackend::State> SqliteBackend::state() {
    // data_version changes when another connection commits; this
    // connection's own changes are counted apart.
    sqlite3_stmt* stmt = m_db ? prepare(QStringLiteral("pragma data_version")) : nullptr;
    if (!stmt) return std::nullopt;
    const qint64 version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_reset(stmt);
    if (version < 0) return std::nullopt;
    return State{version, sqlite3_total_changes64(m_db)};
}

bool SqliteBackend::setPageCache(qint64 bytes) {
    // A negative cache size counts KiB.
    return exec(QByteArray("pragma cache_size=-" + QByteArray::number(bytes / 1024)).constData());
}

QString SqliteBackend::upsertStatement(const QString& table, const QStringList& columns,
                                       int) const {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("insert or replace into %1(%2) values(%3)")
        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1String(", ")));
}

QString SqliteBackend::insertionOrder() const { return QStringLiteral("rowid"); }

bool SqliteBackend::createEmpty(const QString& location, QString* error) {
    // The file is made as every fresh store is, and emptied in the copy's
    // transaction: its password row is never used, so its hash is cheap.
    if (m_db) return false;
    QString notice;
    if (!schema::createStore(location, QStringLiteral("-"), error, 1) ||
        !open(location, error, &notice))
        return false;
    if (!beginWrite()) {
        *error = m_error;
        return false;
    }
    for (const QString& table : schema::tableNames())
        if (run(QStringLiteral("delete from ") + table, {}, {}) != Ran::Done) {
            *error = m_error;
            rollback();
            return false;
        }
    return true;
}

QString SqliteBackend::jsonArrayOf(const QStringList& columns) const {
    return QStringLiteral("json_array(") + columns.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString SqliteBackend::copyInsertStatement(const QString& table, const QStringList& columns) const {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("insert into %1(%2) values(%3)")
        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1String(", ")));
}

// An explicit key above the engine's count moves the count on by itself.
bool SqliteBackend::resumeGeneratedKeys() { return true; }
