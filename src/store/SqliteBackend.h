#pragma once

#include <QHash>

#include "store/StoreBackend.h"

struct sqlite3;
struct sqlite3_stmt;

// The store in one SQLite file, through the engine's C API: prepared
// statements kept for the run, values bound where the caller holds them, and
// rows read straight from the engine's columns.
class SqliteBackend final : public StoreBackend {
public:
    SqliteBackend() = default;
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;

    // The version of the SQLite library the program runs with.
    static QString engineVersion();

    bool open(const QString& location, QString* error, QString* notice) override;
    void close() override;
    bool isOpen() const override { return m_db != nullptr; }

    Ran run(const QString& sql, const QVariantList& params, const Request& request) override;
    QString errorText() const override { return m_error; }
    // Another program held the store's lock for longer than a store waits.
    bool busy() const override { return m_busy; }

    bool beginWrite() override;
    bool beginRead() override;
    bool commit() override;
    bool rollback() override;
    bool inTransaction() const override;
    int changes() const override;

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
    sqlite3_stmt* prepare(const QString& sql);
    void clearStatementCache();
    bool exec(const char* sql);

    sqlite3* m_db = nullptr;
    bool m_busy = false;
    QHash<QString, sqlite3_stmt*> m_cache;
    QString m_error;
};
