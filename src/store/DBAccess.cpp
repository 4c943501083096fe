/*
 * Runs statements against a store through a StoreBackend, opening it when a statement first needs
 * it, and turns the engine's failures into messages and flags. Most calls connect, refuse an empty
 * text and go through execute(), which hands a failure to reportSqlError(). That sets the last
 * error and the conflict and busy flags, which writeTransaction() reads to decide whether a step
 * is run again. Results kept by queryWhileUnchanged() are shared state: whatever ends a
 * transaction or the connection must clear them. RecordSet and the raw row's field readers are
 * here too, and give null or empty text for an unknown column name.
 */
#include "store/DBAccess.h"

#include <QAnyStringView>
#include <QUtf8StringView>
#include <cstdlib>

#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/PgUri.h"
#include "store/StoreBackend.h"

// Compares without decoding where it can. UTF-8 never takes fewer bytes than UTF-16 takes units
// ("数据" is 2 units and 6 bytes), so a text above with more units than there are bytes cannot be
// equal. An empty text above gives false even against an empty field. After the first check `utf8`
// has at least one byte, which back() needs.
bool sameTextAsAbove(const QString& above, QUtf8StringView utf8) {
    if (above.isEmpty() || above.size() > utf8.size()) return false;
    const char last = utf8.back();
    // A last byte under 0x80 is a whole ASCII character and can be held against the last unit
    // directly: "10001" above "10002" is turned down here, by one comparison. A higher byte is
    // only part of a character and says nothing by itself.
    if (uchar(last) < 0x80 && above.back() != QLatin1Char(last)) return false;
    return QAnyStringView::equal(above, utf8);
}

// Each row must hold one value per column, in the columns' order: value() finds the place in the
// column list and indexes the row with it unchecked.
RecordSet::RecordSet(QStringList columns, std::vector<std::vector<QVariant>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

// Swaps rather than copies, so the caller gets the previous row's vector back and can fill its
// storage again. The position returns to 0 because a visitor may have moved past the one row.
void RecordSet::holdOnly(std::vector<QVariant>& row) {
    m_rows.resize(1);
    m_rows[0].swap(row);
    m_pos = 0;
}

void RecordSet::close() {
    m_rows.clear();
    m_pos = 0;
}

int RecordSet::columnIndex(const QString& name) const {
    // Few columns and many lookups (every field of every row of a writer):
    // a scan without allocating beats lower-casing the name for a hash.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A null in the store, an unknown column and a position past the end all give the same null value;
// a caller that must tell them apart asks columnIndex() and eof() first.
QVariant RecordSet::value(const QString& name) const {
    const int column = columnIndex(name);
    if (column < 0 || eof()) return QVariant();
    return m_rows[m_pos][column];
}

QString RecordSet::text(const QString& name) const {
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

bool RecordSet::isNull(const QString& name) const { return value(name).isNull(); }

const std::vector<QVariant>& RecordSet::currentRow() const {
    // Static, because a reference is returned and must outlive the call.
    static const std::vector<QVariant> none;
    return eof() ? none : m_rows[m_pos];
}

std::unique_ptr<StoreBackend> DBAccess::backendFor(const QString& location) {
    return makeStoreBackend(location);
}

DBAccess::DBAccess(const QString& location, UserInterface* ui)
    : DBAccess(backendFor(location), location, ui) {}

DBAccess::DBAccess(std::unique_ptr<StoreBackend> backend, QString location, UserInterface* ui)
    : m_path(std::move(location)),
      m_ui(ui),
      m_backend(std::move(backend)),
      m_fatal([] { std::exit(EXIT_FAILURE); }) {}

DBAccess::~DBAccess() { disconnect(); }

bool DBAccess::isConnected() const { return m_backend->isOpen(); }

bool DBAccess::connect() {
    if (m_backend->isOpen()) return true;
    QString error;
    QString notice;
    // Asked from inside open(), and answered with nothing when there is no UI port, as for a tool
    // that runs without a user.
    m_backend->setPasswordPrompt([this](const QString& prompt) -> std::optional<QString> {
        if (!m_ui) return std::nullopt;
        return m_ui->askStorePassword(prompt, isPgUri(m_path) ? shownPgUri(m_path) : m_path);
    });
    const bool opened = m_backend->open(m_path, &error, &notice);
    // The prompt refers to this object and its port: not kept past the open.
    m_backend->setPasswordPrompt({});
    if (!opened) {
        m_lastError = error;
        if (m_ui) m_ui->message(error, QStringLiteral("Database error"), MsgIcon::Error);
        // The default handler ends the process, so the return below is reached only with a handler
        // that returns, or with none.
        if (m_fatal) m_fatal();
        return false;
    }
    if (m_ui && !notice.isEmpty()) m_ui->message(notice);
    return true;
}

void DBAccess::disconnect() {
    if (!m_backend->isOpen()) return;
    // The engine counts a connection's changes only while it is open.
    if (const auto state = m_backend->state()) m_rowsChangedBefore += state->own;
    // The marks of the kept results belong to this connection. After a reopen its own count starts
    // again and could come to equal an old mark, which would pass off an old result as current.
    m_kept.clear();
    m_backend->close();
}

void DBAccess::reportSqlError() {
    // Taken before the check for a UI port, so that lastError(), conflicted() and busy() answer
    // also when nobody is shown a message.
    m_lastError = m_backend->errorText();
    m_conflicted = m_backend->conflicted();
    m_busy = m_backend->busy();
    if (!m_ui) return;
    // Another desk's change at the same moment is no fault of the statement:
    // the user is told plainly, or not at all while it is run again.
    if (m_conflicted) {
        if (!m_quietConflicts) m_ui->message(kBusyMessage, kAppCaption, MsgIcon::Warning);
        return;
    }
    if (m_busy) {
        m_ui->message(kStoreInUseMessage, kAppCaption, MsgIcon::Warning);
        return;
    }
    m_ui->message(m_lastError, QStringLiteral("SQL error"), MsgIcon::Error);
}

// Only Failed is reported. A visitor that stopped the reading gives false as well, but without a
// message and with lastError() left as it was.
bool DBAccess::execute(const QString& sql, const QVariantList& params, RecordSet* out,
                       const RowVisitor* visit, const RawRowVisitor* visitRaw,
                       std::vector<QStringList>* texts) {
    const StoreBackend::Ran ran = m_backend->run(sql, params, {out, texts, visit, visitRaw});
    if (ran == StoreBackend::Ran::Failed) reportSqlError();
    return ran == StoreBackend::Ran::Done;
}

std::optional<RecordSet> DBAccess::query(const QString& sql, const QVariantList& params) {
    if (!isConnected() && !connect()) return std::nullopt;
    if (sql.trimmed().isEmpty()) return std::nullopt;
    RecordSet result;
    if (!execute(sql, params, &result)) return std::nullopt;
    return result;
}

// Calls the back end itself instead of execute(), which would give false both for a failure and
// for the wanted stop at the first row.
std::optional<bool> DBAccess::hasRow(const QString& sql, const QVariantList& params) {
    if (!isConnected() && !connect()) return std::nullopt;
    if (sql.trimmed().isEmpty()) return std::nullopt;
    bool found = false;
    StoreBackend::Request request;
    request.found = &found;
    // Stopping at the first row reads as "stopped", not as a failure.
    const StoreBackend::Ran ran = m_backend->run(sql, params, request);
    if (ran == StoreBackend::Ran::Failed) {
        reportSqlError();
        return std::nullopt;
    }
    return found;
}

std::optional<RecordSet> DBAccess::queryWhileUnchanged(const QString& sql) {
    if (!isConnected() && !connect()) return std::nullopt;
    // The state is read before the query. If another program commits between the two, the newer
    // result is kept under an older mark and the next call merely reads again; the other way
    // round, an old result would stand under a new mark.
    const std::optional<StoreBackend::State> state = m_backend->state();
    if (state) {
        const auto kept = m_kept.constFind(sql);
        if (kept != m_kept.constEnd() && kept->others == state->others && kept->own == state->own)
            return kept->result;
    }
    auto result = query(sql);
    // Kept by the statement's text alone, which is why this method takes no bound values. A back
    // end that gives no state has nothing kept, and its query runs each time.
    if (result && state) m_kept.insert(sql, {*result, state->others, state->own});
    return result;
}

std::optional<std::vector<QStringList>> DBAccess::queryTexts(const QString& sql,
                                                             const QVariantList& params) {
    if (!isConnected() && !connect()) return std::nullopt;
    if (sql.trimmed().isEmpty()) return std::nullopt;
    std::vector<QStringList> rows;
    if (!execute(sql, params, nullptr, nullptr, nullptr, &rows)) return std::nullopt;
    return rows;
}

bool DBAccess::queryRows(const QString& sql, const RowVisitor& row) {
    if (!isConnected() && !connect()) return false;
    if (sql.trimmed().isEmpty()) return false;
    return execute(sql, {}, nullptr, &row);
}

bool DBAccess::queryRawRows(const QString& sql, const RawRowVisitor& row) {
    if (!isConnected() && !connect()) return false;
    if (sql.trimmed().isEmpty()) return false;
    return execute(sql, {}, nullptr, nullptr, &row);
}

int DBAccess::RawRow::columnIndex(const QString& name) const {
    for (int c = 0; c < m_names.size(); ++c)
        if (m_names[c].compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

// `column` must be a valid index: it is not checked here, unlike in the overloads that take a
// name.
QVariant DBAccess::RawRow::value(int column) const {
    const Field& f = m_fields[size_t(column)];
    switch (f.kind) {
        case Null:
            return QVariant();
        case Integer:
            return QVariant(f.bytes.toLongLong());
        case Text:
            return QVariant(QString::fromUtf8(f.bytes));
        case Other:
            break;
    }
    return f.binary ? QVariant(f.bytes.toByteArray()) : QVariant(f.real);
}

QString DBAccess::RawRow::text(int column) const {
    const Field& f = m_fields[size_t(column)];
    switch (f.kind) {
        case Null:
            return QString();
        case Integer:
            // The engine's decimal text of an integer is QString::number's.
            return QString::fromLatin1(f.bytes);
        case Text:
            return QString::fromUtf8(f.bytes);
        case Other:
            break;
    }
    // Reals and binary fields take the way through QVariant, so that their text is the one
    // QVariant::toString gives; integers and texts above avoid making one.
    return value(column).toString();
}

bool DBAccess::RawRow::isNull(const QString& name) const {
    const int column = columnIndex(name);
    return column < 0 || isNull(column);
}

QString DBAccess::RawRow::text(const QString& name) const {
    const int column = columnIndex(name);
    return column < 0 ? QString() : text(column);
}

bool DBAccess::update(const QString& sql, const QVariantList& params) {
    if (!isConnected() && !connect()) return false;
    if (sql.trimmed().isEmpty()) return false;
    // Compared with the state afterwards whether or not the statement succeeded, since a failing
    // statement can end the transaction too.
    const bool wasInTransaction = inTransaction();
    const bool done = execute(sql, params, nullptr);
    // A statement that ended a transaction may have undone what was read
    // inside it; rows it changed are told by the count of changes.
    if (wasInTransaction && !inTransaction()) m_kept.clear();
    return done;
}

bool DBAccess::remove(const QString& sql, const QVariantList& params) {
    return update(sql, params);
}

bool DBAccess::insert(const QString& sql, const QVariantList& params) {
    return update(sql, params);
}

// True means only that the back end took the statement. Its failure may first show in the flush of
// commit(), so the rows count as written only once that has succeeded.
bool DBAccess::insertQueued(const QString& sql, const QVariantList& params) {
    if (!isConnected() && !connect()) return false;
    if (m_backend->queue(sql, params)) return true;
    reportSqlError();
    return false;
}

bool DBAccess::upsert(const QString& table, const QStringList& columns, const QVariantList& values,
                      int keyColumns) {
    // The statement's text is made before update() connects, so a back end must be able to give it
    // while still closed.
    return update(m_backend->upsertStatement(table, columns, keyColumns), values);
}

QString DBAccess::insertionOrder() const { return m_backend->insertionOrder(); }

// Does not go through connect(): a failure here neither shows "Database error" nor calls the fatal
// handler.
bool DBAccess::createEmpty() {
    if (m_backend->isOpen()) return false;
    return m_backend->createEmpty(m_path, &m_lastError);
}

QString DBAccess::jsonArrayOf(const QStringList& columns) const {
    return m_backend->jsonArrayOf(columns);
}

QString DBAccess::copyInsertStatement(const QString& table, const QStringList& columns) const {
    return m_backend->copyInsertStatement(table, columns);
}

bool DBAccess::resumeGeneratedKeys() {
    if (m_backend->resumeGeneratedKeys()) return true;
    reportSqlError();
    return false;
}

bool DBAccess::beginTrans() {
    if (!isConnected() && !connect()) return false;
    // Cleared so that conflicted() speaks of this transaction and not of an earlier one.
    m_conflicted = false;
    m_busy = false;
    if (m_backend->beginWrite()) return true;
    // No message, but the reason is kept for the caller's own.
    m_lastError = m_backend->errorText();
    m_conflicted = m_backend->conflicted();
    m_busy = m_backend->busy();
    return false;
}

bool DBAccess::beginRead() {
    if (!isConnected() && !connect()) return false;
    if (m_backend->beginRead()) return true;
    reportSqlError();
    return false;
}

bool DBAccess::commit() {
    if (!isConnected()) return false;
    // Dropped before the outcome is known: a commit that fails may undo what those results were
    // read from.
    m_kept.clear();
    // A queued statement's failure is the engine's to tell, as a run's is.
    if (!m_backend->flush()) {
        reportSqlError();
        return false;
    }
    if (m_backend->commit()) return true;
    // No message, as for the begin; what ended it is the caller's to say.
    m_lastError = m_backend->errorText();
    m_conflicted = m_backend->conflicted();
    return false;
}

bool DBAccess::rollback() {
    if (!isConnected()) return false;
    // What was read inside the transaction may have been undone.
    m_kept.clear();
    return m_backend->rollback();
}

bool DBAccess::inTransaction() const { return m_backend->inTransaction(); }

bool DBAccess::inSavepoint(const std::function<bool()>& step) {
    // Outside a transaction the step is a transaction of its own: PostgreSQL
    // takes a savepoint only inside one, where SQLite would open one itself.
    if (!inTransaction()) {
        if (!beginTrans()) {
            reportSqlError();
            return false;
        }
        if (!step()) {
            rollback();
            return false;
        }
        if (commit()) return true;
        // Reported before the rollback, while the back end still holds the error of the commit.
        reportSqlError();
        rollback();
        return false;
    }
    // Savepoints are the standard's own statements, the same on every engine.
    if (!update(QStringLiteral("savepoint store_step"))) return false;
    if (!step()) {
        // Rolling back to a savepoint undoes its changes but leaves the savepoint standing; the
        // release then removes it. Nested steps share the one name, which means the innermost, so
        // each level must release its own before the outer one goes on.
        update(QStringLiteral("rollback to store_step"));
        update(QStringLiteral("release store_step"));
        return false;
    }
    return update(QStringLiteral("release store_step"));
}

bool DBAccess::conflicted() const { return m_conflicted; }

// The step may run up to kWriteAttempts times, and a rollback undoes only the store: whatever else
// it changes, such as counters or lists of the caller, it must set afresh at its start. With
// conflicts in the first two attempts and a commit in the third, it has run three times and the
// result is Done.
DBAccess::Written DBAccess::writeTransaction(const std::function<bool()>& step) {
    if (inTransaction()) {
        // A conflict dooms the caller's whole transaction, not only the
        // savepoint: run again inside it, the step would meet it again. The
        // caller runs all of it again, or tells the user.
        const bool quiet = m_quietConflicts;
        m_quietConflicts = true;
        // A savepoint does not pass through beginTrans(), so an earlier conflict would otherwise
        // still be set and turn a plain failure of the step into Busy.
        m_conflicted = false;
        const bool done = inSavepoint(step);
        m_quietConflicts = quiet;
        if (done) return Written::Done;
        return conflicted() ? Written::Busy : Written::StepFailed;
    }
    const bool quiet = m_quietConflicts;
    m_quietConflicts = true;
    // Each way out of the loop by `break` sets its own result, so Busy remains only when every
    // attempt ended in `continue`.
    Written result = Written::Busy;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        // beginTrans() clears the flag only once connected; when connecting fails, an old conflict
        // left here would be taken for a new one and tried again.
        m_conflicted = false;
        if (!beginTrans()) {
            if (conflicted()) continue;
            result = Written::NotBegun;
            break;
        }
        if (!step()) {
            const bool again = conflicted();
            rollback();
            if (again) continue;
            result = Written::StepFailed;
            break;
        }
        if (commit()) {
            result = Written::Done;
            break;
        }
        const bool again = conflicted();
        // Whether a failed commit ends the transaction depends on the engine and the failure:
        // SQLite keeps it open when the store is busy, while PostgreSQL ends it. One left open
        // would make the next begin fail.
        if (inTransaction()) rollback();
        if (again) continue;
        result = Written::NotCommitted;
        break;
    }
    m_quietConflicts = quiet;
    return result;
}

bool DBAccess::setPageCache(qint64 bytes) {
    if (!isConnected() && !connect()) return false;
    if (m_backend->setPageCache(bytes)) return true;
    reportSqlError();
    return false;
}

int DBAccess::changes() const { return m_backend->changes(); }

// Adds the open connection's count to the sum of the closed ones: 5 rows changed before a
// disconnect() and 2 after the next connect() give 7. When closed, the sum alone is the answer,
// since disconnect() has already added the last count.
qint64 DBAccess::rowsChangedInRun() {
    const auto state = m_backend->isOpen() ? m_backend->state() : std::nullopt;
    return m_rowsChangedBefore + (state ? state->own : 0);
}
