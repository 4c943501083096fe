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

class StoreBackend;
class UserInterface;

// Whether a field's text equals the text above it, for a back end or a reader
// of raw rows that shares repeated texts down a column instead of decoding
// each. Most unequal texts (serial numbers, accounts) differ in their last
// character, so that is looked at first; a UTF-16 text longer than the UTF-8
// bytes cannot be the same text.
bool sameTextAsAbove(const QString& above, QUtf8StringView utf8);

// A client-side record set: every row is fetched when the statement runs, so
// the count is exact before the first row is read. Fields are found by column
// name or alias (letter case ignored); a null stays a null QVariant, apart from
// the empty text.
class RecordSet {
public:
    RecordSet() = default;
    RecordSet(QStringList columns, std::vector<std::vector<QVariant>> rows);

    bool eof() const { return m_pos >= m_rows.size(); }
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    void moveNext() { ++m_pos; }
    void moveFirst() { m_pos = 0; }
    void close();

    // Field of the current row; an unknown name gives a null value.
    QVariant value(const QString& name) const;
    // The field as text; null gives the empty text.
    QString text(const QString& name) const;
    bool isNull(const QString& name) const;

    // Bulk access for grids and writers.
    const QStringList& columns() const { return m_columns; }
    int columnIndex(const QString& name) const;
    const std::vector<std::vector<QVariant>>& rows() const { return m_rows; }
    // The fields of the current row; at the end an empty row.
    const std::vector<QVariant>& currentRow() const;

    // For a back end: makes `row` the only row, and the current one, and
    // gives the row held before back in `row`: a statement streamed row by
    // row hands out one record set, refilled in place.
    void holdOnly(std::vector<QVariant>& row);

private:
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    size_t m_pos = 0;
};

// The only way to the store. Opens the database on first use, runs statements
// with bound values, and reports a failed statement itself ("SQL error", with
// the engine's own text) through the UI port, so callers show only their own
// operation-level message. The engine behind it is a StoreBackend (SQLite
// unless another is given); what only one engine speaks is asked of it here
// by name (upsert, insertionOrder, beginRead, setPageCache).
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
    using RowVisitor = std::function<bool(const RecordSet& row)>;
    bool queryRows(const QString& sql, const RowVisitor& row);
    // The same for a reader that wants the stored bytes of each row and
    // decodes nothing it does not look at: a digest of every field, or a
    // writer that signs the fields and digests the bytes they were read from
    // in one reading.
    class RawRow;
    using RawRowVisitor = std::function<bool(const RawRow& row)>;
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
    // Writes the row of `values` into `table`, replacing the row of the same
    // key: the first `keyColumns` of `columns` are the table's primary key.
    bool upsert(const QString& table, const QStringList& columns, const QVariantList& values,
                int keyColumns = 1);
    // A column to order by last, so that rows of equal sort keys come in the
    // order they were inserted, as in "order by enter_no," + insertionOrder().
    QString insertionOrder() const;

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

    // How much of the store may stay in memory between reads: lists read
    // again and again (every tab switch) then come from memory.
    bool setPageCache(qint64 bytes);

    // Who acts on this connection, as the team rules keep it (team::setActor):
    // held here so that it goes with the connection and ends with it; the
    // store itself never looks at it.
    void setActingUser(std::any who) { m_actingUser = std::move(who); }
    const std::any& actingUser() const { return m_actingUser; }

    // Rows changed by the last changing statement.
    int changes() const;
    // The engine's text of the last failure.
    QString lastError() const { return m_lastError; }

private:
    bool execute(const QString& sql, const QVariantList& params, RecordSet* out,
                 const RowVisitor* visit = nullptr, const RawRowVisitor* visitRaw = nullptr,
                 std::vector<QStringList>* texts = nullptr);
    void reportSqlError();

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
};

// The current row of a statement stepped by queryRawRows, valid only inside
// the visitor's call. The back end lays out the row's fields once per row;
// reading one is then a look into that row.
class DBAccess::RawRow {
public:
    enum Kind { Null, Integer, Text, Other };
    // A field as the back end read it. `bytes`: UTF-8 for a text, the
    // engine's decimal form for a number, the bytes of a binary value.
    struct Field {
        Kind kind = Null;
        bool binary = false;  // an Other that is bytes, not a real number
        double real = 0;      // an Other that is a real number
        QByteArrayView bytes;
    };
    RawRow(const QStringList& names, const std::vector<Field>& fields)
        : m_names(names), m_fields(fields) {}
    // The column of that name (letter case ignored), or -1.
    int columnIndex(const QString& name) const;
    int columnCount() const { return int(m_names.size()); }
    bool isNull(int column) const { return kind(column) == Null; }
    Kind kind(int column) const { return m_fields[size_t(column)].kind; }
    bool isText(int column) const { return kind(column) == Text; }
    bool isInteger(int column) const { return kind(column) == Integer; }
    QByteArrayView bytes(int column) const { return m_fields[size_t(column)].bytes; }
    // The column as query() gives it.
    QVariant value(int column) const;
    // The column as text, as query()'s value of it gives it (a null gives the
    // empty text).
    QString text(int column) const;
    // By name, as RecordSet reads fields: a missing column reads as a null.
    bool isNull(const QString& name) const;
    QString text(const QString& name) const;

private:
    const QStringList& m_names;
    const std::vector<Field>& m_fields;
};
