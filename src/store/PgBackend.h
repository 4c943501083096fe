#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "store/StoreBackend.h"

struct pg_conn;
struct pg_result;

// The store on a PostgreSQL server, over libpq: the location is a connection
// URI (postgresql://USER@HOST[:PORT]/DBNAME), its password never in it. The
// tables are those of the SQLite store in the server's types (amounts bigint
// fen, texts compared byte by byte), in the database's public schema, with
// the two amount functions as functions of that schema. Every table has a
// row_no identity column as its last: the order in which its rows were
// inserted, which the server does not keep otherwise.
class PgBackend : public StoreBackend {
public:
    ~PgBackend() override;

    // A location this back end opens: a postgresql:// or postgres:// URI.
    static bool isLocation(const QString& location);

    bool open(const QString& location, QString* error, QString* notice) override;
    void close() override;
    bool isOpen() const override { return m_conn != nullptr; }
    void setPasswordPrompt(PasswordPrompt prompt) override { m_passwordPrompt = std::move(prompt); }
    // The prompt of every connection made without one of its own (the
    // schema's creation, a tool's): nothing set, none is asked.
    static void setProcessPasswordPrompt(PasswordPrompt prompt);
    // The version of libpq the program runs on, "15.10".
    static QString clientVersion();
    // How long a writing transaction waits for another's write lock before it
    // gives up, in milliseconds, for every connection of the process: as long
    // as a SQLite store waits for its lock unless a test makes it shorter.
    static void setWriteLockTimeout(int milliseconds);
    Ran run(const QString& sql, const QVariantList& params, const Request& request) override;
    QString errorText() const override { return m_error; }
    bool conflicted() const override { return m_conflict; }
    bool busy() const override { return m_busy; }
    bool beginWrite() override;
    bool beginRead() override;
    bool commit() override;
    bool queue(const QString& sql, const QVariantList& params) override;
    bool flush() override;
    bool rollback() override;
    bool inTransaction() const override;
    int changes() const override { return m_changes; }
    std::optional<State> state() override;
    bool setPageCache(qint64 bytes) override;
    QString upsertStatement(const QString& table, const QStringList& columns,
                            int keyColumns) const override;
    QString insertionOrder() const override;
    bool createEmpty(const QString& location, QString* error) override;
    QString copyInsertStatement(const QString& table, const QStringList& columns) const override;
    QString jsonArrayOf(const QStringList& columns) const override;
    bool resumeGeneratedKeys() override;

private:
    bool exec(const char* sql);
    // Ends the transaction after a failure, keeping what the failure was.
    void rollbackKeepingFailure();
    Ran runAlone(const QString& sql, const QVariantList& params, const Request& request);

    // A statement prepared on this connection under `name`.
    struct Prepared {
        QByteArray name;
    };
    static constexpr int kMaxPrepared = 256;
    static constexpr int kReadEvery = 16;
    static constexpr int kBatchRows = 100;
    static constexpr int kMaxValues = 32767;
    // The prepared form of `sql` (with `values` marks), prepared now when it
    // is not yet: sent ahead of it in a pipeline, or waited for. Nothing
    // when it is not to be prepared, with m_error set when it cannot run.
    const Prepared* prepared(const QString& sql, int values, bool inPipeline);
    // Sends the rows gathered for one insert of many, and one queued statement.
    bool sendBatch();
    static int rowsPerBatch(int marks);
    bool sendQueued(const QString& sql, const QVariantList& params, bool prepare);
    // Takes the queued statements' results that have come, without waiting.
    bool readArrived();
    void takeQueuedResult(pg_result* result);

    pg_conn* m_conn = nullptr;
    PasswordPrompt m_passwordPrompt;
    QString m_error;
    bool m_conflict = false;
    bool m_busy = false;
    int m_changes = 0;
    qint64 m_ownChanges = 0;
    QByteArray m_lastSnapshot;
    QHash<QString, Prepared> m_prepared;
    QStringList m_preparedInPipeline;
    qint64 m_preparedNames = 0;
    // Statements sent in a pipeline whose outcome has not been read yet.
    int m_queued = 0;
    int m_sinceRead = 0;
    // Rows of the insert m_batchSql not sent yet, their values in order.
    QString m_batchSql;
    QVariantList m_batchValues;
    int m_batchRows = 0;
    // The first failure among them, once read.
    QString m_queueFailure;
    qint64 m_snapshotsSeen = 0;
};

namespace schema {
// Creates the store's schema in the empty database at `uri` (no table, view or
// function of anyone's in it): tables, reference rows, the amount functions,
// the version and the initial password row, in one transaction.
bool createPgStore(const QString& uri, const QString& password, QString* error,
                   int passwordIterations = 0);
}  // namespace schema
