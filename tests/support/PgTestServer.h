#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QUrl>
#include <QtTest/QTest>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The tests' own PostgreSQL server, started by ctest's fixture "pg"
// (scripts/pg-test-server.sh), reached through libpq itself so that a fault in
// the program's back end cannot hide in its own fixtures.
namespace pgtest {

struct ConnectionClose {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClear {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Connection = std::unique_ptr<PGconn, ConnectionClose>;
using Result = std::unique_ptr<PGresult, ResultClear>;

// The server's folder: $HDT_TEST_PG_DIR as ctest sets it, else the build
// tree's, for a test program run by hand after
// `scripts/pg-test-server.sh start build/pg-test`.
inline QString serverDir() {
    const QByteArray dir = qgetenv("HDT_TEST_PG_DIR");
    return dir.isEmpty() ? QStringLiteral(HDT_TEST_PG_DIR) : QFile::decodeName(dir);
}

// The URI of the server's own database, which the tests make theirs from; an
// empty text, saying why in `error`, when no server was started.
inline QString serverUri(QString* error) {
    QFile file(serverDir() + QStringLiteral("/uri"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral(
                     "no PostgreSQL test server: %1 is missing (ctest starts it with "
                     "pg_server_start; by hand: scripts/pg-test-server.sh start DIR)")
                     .arg(file.fileName());
        return {};
    }
    return QString::fromUtf8(file.readAll().trimmed());
}

// The URI of database `dbName` on the server that `uri` names, in the
// program's own form, the socket's folder as the host parameter.
inline QString uriForDatabase(const QString& uri, const QString& dbName) {
    char* why = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &why);
    if (!options) {
        PQfreemem(why);
        return {};
    }
    QByteArray user, host, port;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        const QByteArray keyword(o->keyword);
        if (keyword == "user") user = o->val;
        if (keyword == "host") host = o->val;
        if (keyword == "port") port = o->val;
    }
    PQconninfoFree(options);
    QByteArray out = "postgresql://" + QUrl::toPercentEncoding(QString::fromUtf8(user)) + "@/" +
                     QUrl::toPercentEncoding(dbName);
    if (!host.isEmpty()) out += "?host=" + QUrl::toPercentEncoding(QString::fromUtf8(host), "/");
    if (!port.isEmpty()) out += (host.isEmpty() ? "?port=" : "&port=") + port;
    return QString::fromUtf8(out);
}

inline Connection connect(const QString& uri, QString* error) {
    Connection c(PQconnectdb(uri.toUtf8().constData()));
    if (PQstatus(c.get()) != CONNECTION_OK) {
        *error = QStringLiteral("cannot connect to %1: %2")
                     .arg(uri, QString::fromUtf8(PQerrorMessage(c.get())).trimmed());
        return nullptr;
    }
    return c;
}

// Runs `sql` with its parameters bound as text ($1, $2, ...; nullopt is
// NULL). A failed statement gives no result and says why in `error`.
inline Result exec(PGconn* c, const char* sql, const std::vector<std::optional<QByteArray>>& params,
                   QString* error) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p ? p->constData() : nullptr);
    Result r(PQexecParams(c, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(sql),
                                              QString::fromUtf8(PQerrorMessage(c)).trimmed());
        return nullptr;
    }
    return r;
}

inline QByteArray quotedName(PGconn* c, const QString& name) {
    const QByteArray raw = name.toUtf8();
    char* quoted = PQescapeIdentifier(c, raw.constData(), size_t(raw.size()));
    const QByteArray out(quoted);
    PQfreemem(quoted);
    return out;
}

}  // namespace pgtest

// A fresh, empty database on the test server for one test, dropped again at
// the end. Its name is the test program's own (process, counter, random
// part), so that test programs run side by side (ctest -j) never meet. A
// database that cannot be made fails the test: there is no skipping.
class PgTestDatabase {
public:
    PgTestDatabase() {
        m_serverUri = pgtest::serverUri(&error);
        if (!m_serverUri.isEmpty()) {
            static std::atomic<int> counter{0};
            name = QStringLiteral("hdt_t%1_%2_%3")
                       .arg(getpid())
                       .arg(++counter)
                       .arg(QRandomGenerator::global()->generate() % 1000000);
            if (auto admin = pgtest::connect(m_serverUri, &error)) {
                // From template0: nothing another test left in template1 comes along.
                const QByteArray sql = "create database " + pgtest::quotedName(admin.get(), name) +
                                       " template template0 encoding 'UTF8'";
                if (pgtest::exec(admin.get(), sql.constData(), {}, &error)) {
                    m_created = true;
                    uri = pgtest::uriForDatabase(m_serverUri, name);
                }
            }
        }
        if (!m_created) QTest::qFail(qPrintable(error), __FILE__, __LINE__);
    }
    ~PgTestDatabase() {
        if (!m_created) return;
        QString why;
        auto admin = pgtest::connect(m_serverUri, &why);
        // With force: a connection the test left open does not keep it.
        const QByteArray sql =
            admin ? "drop database " + pgtest::quotedName(admin.get(), name) + " with (force)"
                  : QByteArray();
        if (!admin || !pgtest::exec(admin.get(), sql.constData(), {}, &why))
            qWarning("test database %s not dropped: %s", qPrintable(name), qPrintable(why));
    }
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    bool isValid() const { return m_created; }
    // A connection of its own to this database; fails the test when none.
    pgtest::Connection connect() {
        auto c = pgtest::connect(uri, &error);
        if (!c) QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return c;
    }

    QString name;
    QString uri;  // postgresql://USER@/NAME?host=SOCKET-FOLDER
    QString error;

private:
    QString m_serverUri;
    bool m_created = false;
};
