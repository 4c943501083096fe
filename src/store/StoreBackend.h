#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/Rows.h"

// What a database engine does for DBAccess: one connection, statements with
// bound values, one transaction at a time, rows streamed to the reader. The
// rest of the program sees only DBAccess; SQL that only one engine speaks
// (its pragmas, its row ids, its form of an upsert, how it begins a
// transaction) is written in its back end and nowhere else.
//
// Every back end also provides the two amount functions of the connection,
// under these names, that the program's statements use (see DBAccess):
// yuan_to_fen(text) and fen_to_yuan(integer), with the same refusal text.
//
// A call here is made once per statement: the rows are read inside the back
// end, so nothing is dispatched per field.
class StoreBackend {
public:
    virtual ~StoreBackend() = default;

    // Opens the store at `location`: made safe before anything of it is read,
    // its schema compared with the program's, brought up to this version,
    // the amount functions made. Never creates a store. False with `error`
    // as the "Database error" message says it. `notice` is something the
    // user should be told although the store opened (its rights narrowed).
    virtual bool open(const QString& location, QString* error, QString* notice) = 0;
    virtual void close() = 0;
    // Asks for the password of the server's user when the server wants one
    // that no password file gives: nothing when cancelled. An engine without
    // logins never asks.
    using PasswordPrompt = std::function<std::optional<QString>(const QString& prompt)>;
    virtual void setPasswordPrompt(PasswordPrompt prompt) {}
    virtual bool isOpen() const = 0;

    // What one run of a statement gives to its reader: at most one of the
    // forms, apart from a raw and a decoded visitor together (raw first).
    // `found` asks only whether there is a row: the run stops at the first,
    // reading none of its fields.
    struct Request {
        RecordSet* records = nullptr;
        std::vector<QStringList>* texts = nullptr;
        const StoreRowVisitor* visit = nullptr;
        const StoreRawRowVisitor* visitRaw = nullptr;
        bool* found = nullptr;
    };
    enum class Ran { Done, Stopped, Failed };
    // Runs `sql` with `params` bound in order. Failed leaves the engine's
    // text (or why the values did not fit the statement) in errorText().
    virtual Ran run(const QString& sql, const QVariantList& params, const Request& request) = 0;
    virtual QString errorText() const = 0;
    // Whether the last failure was another connection's change at the same
    // moment (the engine's serialization failure or deadlock): the
    // transaction it ended may succeed when run again from its start.
    virtual bool conflicted() const { return false; }
    // Whether the last failure was a wait for another connection's write
    // lock that ran out: nothing was done, and the same may succeed later.
    virtual bool busy() const { return false; }

    // A writing transaction takes the write lock at once; a reading one sees
    // one state of the store from its first read on, without making other
    // programs' writing wait.
    virtual bool beginWrite() = 0;
    virtual bool beginRead() = 0;
    virtual bool commit() = 0;
    virtual bool rollback() = 0;
    virtual bool inTransaction() const = 0;
    // A changing statement inside a writing transaction whose outcome is
    // needed only by the end of it: an engine may send it on without waiting
    // (the largest loads' inserts, one per record, would each wait a round
    // trip to a server). Its failure is told at once or by the next flush(),
    // run or commit, which then fails with its text; the transaction then
    // holds nothing of it and is to be rolled back. The default runs it now.
    virtual bool queue(const QString& sql, const QVariantList& params) {
        return run(sql, params, {}) != Ran::Failed;
    }
    // Waits for the queued statements: false when one of them failed.
    virtual bool flush() { return true; }
    // Rows changed by the last changing statement.
    virtual int changes() const = 0;

    // A mark of the store's state: equal marks mean that no statement of this
    // connection changed a row and no other connection committed in between.
    // Nothing when the engine cannot tell.
    struct State {
        qint64 others = 0;
        qint64 own = 0;
        bool operator==(const State& o) const { return others == o.others && own == o.own; }
    };
    virtual std::optional<State> state() = 0;

    // How much of the store a connection may keep in memory between reads.
    virtual bool setPageCache(qint64 bytes) = 0;

    // The statement that writes a row of `table` whether or not one with the
    // same key exists: `columns` are bound in order, the first `keyColumns`
    // of them the table's primary key.
    virtual QString upsertStatement(const QString& table, const QStringList& columns,
                                    int keyColumns) const = 0;
    // A column that every table has and that orders its rows as they were
    // inserted, for an order by: rows of equal sort keys keep their order.
    virtual QString insertionOrder() const = 0;

    // For a copy of a whole store. `createEmpty` makes a new store at
    // `location` (a SQLite file that does not exist yet, a PostgreSQL
    // database without tables) with the program's tables at this version and
    // no rows in them, and leaves it open inside a writing transaction: on
    // PostgreSQL the tables themselves are made in it, so a rollback leaves
    // the database empty again (a SQLite file stays; a copy writes it aside).
    virtual bool createEmpty(const QString& location, QString* error) = 0;
    // The insert of a copied row with every column given, generated keys too.
    virtual QString copyInsertStatement(const QString& table, const QStringList& columns) const = 0;
    // An expression giving `columns` of a row as the text of a JSON array:
    // null, numbers as numbers (integers exact), texts quoted. What a
    // statement reading many rows writes into one column without each row
    // travelling to the program and back.
    virtual QString jsonArrayOf(const QStringList& columns) const = 0;
    // After rows came in with their keys: the keys the engine makes next
    // follow the largest copied one.
    virtual bool resumeGeneratedKeys() = 0;
};

// The back end of the store at `location` (StoreBackends.cpp): a
// "postgresql://" URI is a PostgreSQL store, anything else a SQLite file.
std::unique_ptr<StoreBackend> makeStoreBackend(const QString& location);
