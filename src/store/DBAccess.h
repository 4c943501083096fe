#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/Amount.h"
#include "store/Rows.h"

class StoreBackend;
class UserInterface;

// Said when a change could not be made because other users changed the same
// data at the same moment: nothing of it was applied.
inline const QString kBusyMessage =
    QStringLiteral("数据库正忙：其他用户同时修改了数据，本次操作未执行，请重试");
// Said when a change waited for another program's write lock on the store
// longer than a store waits: nothing of it was applied.
inline const QString kStoreInUseMessage = QStringLiteral("数据库正被其他程序使用，请稍后再试");

// The only way to the store. Opens the database on first use, runs statements
// with bound values, and reports a failed statement itself ("SQL error", with
// the engine's own text) through the UI port, so callers show only their own
// operation-level message; one that met another desk's change at the same
// moment is told as kBusyMessage instead (see writeTransaction). The engine
// behind it is a StoreBackend (SQLite unless another is given); what only one
// engine speaks is asked of it here by name (upsert, insertionOrder,
// beginRead, setPageCache).
//
// Amounts are kept as integer fen. Statements convert at the edge with two SQL
// functions of the connection, which every back end provides:
//   yuan_to_fen(text)  "1234.5" -> 123450; anything but a plain decimal number
//                      with at most two decimals, not negative and at most
//                      100000000000, makes the statement fail;
//   fen_to_yuan(int)   123450 -> "1234.50"; null stays null.
// For example "insert into payment(pay_amt) values(yuan_to_fen(?))" and
// "select fen_to_yuan(sum(pay_amt)) as totalAmt from payment". Sums of integers
// are exact, so totals over any number of rows are exact to the fen.
class DBAccess {
public:
    // The store at `location`: a postgresql:// URI names a store on a
    // PostgreSQL server, anything else the SQLite file.
    DBAccess(const QString& location, UserInterface* ui);
    // A store of another engine at `location`, as that back end names it.
    DBAccess(std::unique_ptr<StoreBackend> backend, QString location, UserInterface* ui);
    ~DBAccess();
    // The back end that opens `location`, as the constructor above picks it.
    static std::unique_ptr<StoreBackend> backendFor(const QString& location);
    DBAccess(const DBAccess&) = delete;
    DBAccess& operator=(const DBAccess&) = delete;

    // What happens after "Database error": the desktop program ends there. The
    // default ends the process; tests and tools put their own.
    void setFatalHandler(std::function<void()> handler) { m_fatal = std::move(handler); }
    void setUserInterface(UserInterface* ui) { m_ui = ui; }
    UserInterface* userInterface() const { return m_ui; }

    // Opens the store if not yet connected. Returns false after the "Database
    // error" message (when the fatal handler returned).
    bool connect();
    void disconnect();
    bool isConnected() const;
    const QString& databasePath() const { return m_path; }

    // A reading statement. Nothing for an empty text (no message) or a failed
    // statement (after "SQL error").
    std::optional<RecordSet> query(const QString& sql, const QVariantList& params = {});
    // Whether a reading statement gives any row, without reading it: a
    // lookup made once per record of the largest loads. Nothing after "SQL
    // error".
    std::optional<bool> hasRow(const QString& sql, const QVariantList& params = {});
    // A reading statement whose result is kept and given again while the
    // store has not changed since: no statement of this connection changed a
    // row or ended a transaction, and no other program committed. For the
    // totals that every reload of a list, and every writer run, reads.
    std::optional<RecordSet> queryWhileUnchanged(const QString& sql);
    // A reading statement whose rows are handed to `row` one at a time, as the
    // engine steps to them, in a record set that holds only that row: what a
    // reader of the largest batches reads without holding them all. `row`
    // returns false to stop; the statement must not be run again from inside
    // it. False when stopped, or after "SQL error".
    using RowVisitor = StoreRowVisitor;
    bool queryRows(const QString& sql, const RowVisitor& row);
    // The same for a reader that wants the stored bytes of each row and
    // decodes nothing it does not look at: a digest of every field, or a
    // writer that signs the fields and digests the bytes they were read from
    // in one reading.
    using RawRow = StoreRawRow;
    using RawRowVisitor = StoreRawRowVisitor;
    bool queryRawRows(const QString& sql, const RawRowVisitor& row);
    // A reading statement whose fields are wanted as the texts a list shows:
    // a null gives the empty text, a number its decimal text, as
    // QVariant::toString gives them. Made without a QVariant per field, for
    // the largest lists. Nothing after "SQL error".
    std::optional<std::vector<QStringList>> queryTexts(const QString& sql,
                                                       const QVariantList& params = {});

    // Changing statements; true when executed, whether or not rows matched.
    bool update(const QString& sql, const QVariantList& params = {});
    bool remove(const QString& sql, const QVariantList& params = {});
    bool insert(const QString& sql, const QVariantList& params = {});
    // An insert inside a transaction whose failure may be told only by the
    // next statement or commit() of this connection ("SQL error" with the
    // engine's text, the commit then failing): for the largest loads, one
    // per record, which a server would otherwise answer one at a time.
    bool insertQueued(const QString& sql, const QVariantList& params);
    // Writes the row of `values` into `table`, replacing the row of the same
    // key: the first `keyColumns` of `columns` are the table's primary key.
    bool upsert(const QString& table, const QStringList& columns, const QVariantList& values,
                int keyColumns = 1);
    // A column to order by last, so that rows of equal sort keys come in the
    // order they were inserted, as in "order by enter_no," + insertionOrder().
    QString insertionOrder() const;

    // For a copy of a whole store (copyStore): makes a new store at this
    // location with the program's tables and no rows, connected and inside
    // a writing transaction (StoreBackend::createEmpty). False with the
    // reason in lastError(), no message.
    bool createEmpty();
    // The insert of a copied row of `table`, its generated keys given too.
    QString copyInsertStatement(const QString& table, const QStringList& columns) const;
    // The engine's expression for `columns` as the text of a JSON array
    // (StoreBackend::jsonArrayOf).
    QString jsonArrayOf(const QStringList& columns) const;
    // Once the copied rows are in: keys made later follow the copied ones.
    bool resumeGeneratedKeys();

    // One transaction at a time. These report no message: a failure is the
    // caller's to handle (a failed begin leaves its reason in lastError()).
    bool beginTrans();
    bool commit();
    bool rollback();
    bool inTransaction() const;
    // A reading transaction: every read until commit() sees one state of the
    // store, and other programs' writing does not wait for it. Reports a
    // failure ("SQL error").
    bool beginRead();
    // Runs `step` so that what it changed stays only when it returns true:
    // inside a transaction, a failed step leaves the rest of it as it was.
    // Reports a failure to begin or end it ("SQL error").
    bool inSavepoint(const std::function<bool()>& step);

    // Whether a failure since the writing transaction began (or the failure
    // to begin it) was another connection changing the same rows at the same
    // moment (a serialization failure or deadlock on a server): nothing of
    // that transaction stays, and run again it may well succeed.
    bool conflicted() const;
    // Whether the last failure (a statement's, or a writing transaction's
    // begin) was waiting too long for another connection's write lock.
    bool busy() const { return m_busy; }
    // How a writing transaction of writeTransaction() ended.
    enum class Written { Done, StepFailed, NotBegun, NotCommitted, Busy };
    // How many times writeTransaction() runs a step that keeps meeting
    // another desk's change before it gives up.
    static constexpr int kWriteAttempts = 5;
    // Runs `step` in a writing transaction of its own and commits it. When
    // the step or the commit fails on another connection's change at the
    // same moment, everything is undone and the step runs again from the
    // start, up to kWriteAttempts times; Busy when every attempt met one
    // (then the caller says kBusyMessage). Any other failure is undone at
    // once. Messages of the failed statements are the callers', apart from
    // such a conflict: that is never shown as the engine's text. Inside a
    // caller's transaction the step runs in a savepoint of it, and a
    // conflict ends that whole transaction: it is the caller's to run again.
    Written writeTransaction(const std::function<bool()>& step);

    // How much of the store may stay in memory between reads: lists read
    // again and again (every tab switch) then come from memory.
    bool setPageCache(qint64 bytes);

    // Who acts on this connection, as the team rules keep it (team::setActor):
    // held here so that it goes with the connection and ends with it; the
    // store itself never looks at it.
    // `name` is what the audit trail records of them ("" for a single
    // store's one user).
    void setActingUser(std::any who, QString name) {
        m_actingUser = std::move(who);
        m_actingUserName = std::move(name);
    }
    const std::any& actingUser() const { return m_actingUser; }
    const QString& actingUserName() const { return m_actingUserName; }

    // Rows changed by the last changing statement.
    int changes() const;
    // Rows this connection's statements changed since the first connect(),
    // over every disconnect() since: whether a run changed the store at all.
    qint64 rowsChangedInRun();
    // The engine's text of the last failure.
    QString lastError() const { return m_lastError; }

private:
    bool execute(const QString& sql, const QVariantList& params, RecordSet* out,
                 const RowVisitor* visit = nullptr, const RawRowVisitor* visitRaw = nullptr,
                 std::vector<QStringList>* texts = nullptr);
    void reportSqlError();
    bool m_quietConflicts = false;
    bool m_conflicted = false;
    bool m_busy = false;

    // A result of queryWhileUnchanged and the state of the store it was read
    // in (the back end's mark of it).
    struct KeptResult {
        RecordSet result;
        qint64 others;
        qint64 own;
    };

    QString m_path;
    UserInterface* m_ui;
    std::unique_ptr<StoreBackend> m_backend;
    QHash<QString, KeptResult> m_kept;
    QString m_lastError;
    std::function<void()> m_fatal;
    std::any m_actingUser;
    QString m_actingUserName;
    qint64 m_rowsChangedBefore = 0;
};
