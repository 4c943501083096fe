#pragma once

#include <QByteArray>
#include <QString>

#include "store/StoreBackend.h"

struct pg_conn;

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
    bool resumeGeneratedKeys() override;

private:
    bool exec(const char* sql);
    Ran runAlone(const QString& sql, const QVariantList& params, const Request& request);

    pg_conn* m_conn = nullptr;
    PasswordPrompt m_passwordPrompt;
    QString m_error;
    bool m_conflict = false;
    bool m_busy = false;
    int m_changes = 0;
    qint64 m_ownChanges = 0;
    QByteArray m_lastSnapshot;
    qint64 m_snapshotsSeen = 0;
};

namespace schema {
// Creates the store's schema in the empty database at `uri` (no table, view or
// function of anyone's in it): tables, reference rows, the amount functions,
// the version and the initial password row, in one transaction.
bool createPgStore(const QString& uri, const QString& password, QString* error,
                   int passwordIterations = 0);
}  // namespace schema
