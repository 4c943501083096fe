#pragma once

#include <QByteArray>
#include <QString>
#include <QtTest/QTest>
#include <memory>

#include "support/PgTestServer.h"

// The engine a test program's stores live on. ctest runs a program declared
// with hdt_test(... BOTH) twice: NAME on SQLite files, NAME_pg with
// HDT_TEST_BACKEND=pg on fresh databases of the tests' PostgreSQL server.
// The same table of cases runs on both.
namespace testbackend {

inline bool onPostgres() { return qgetenv("HDT_TEST_BACKEND") == "pg"; }

// Where a fresh store for one test goes: the file `fileInDir` on SQLite, else
// a fresh database made in `pg` (kept by the caller for the test's length).
inline QString freshLocation(const QString& fileInDir, std::unique_ptr<PgTestDatabase>& pg) {
    if (!onPostgres()) return fileInDir;
    pg = std::make_unique<PgTestDatabase>();
    return pg->uri;
}

// The same for a table of cases that names its engine ("sqlite",
// "postgresql") in a row rather than through the run.
inline QString freshLocationOn(const QString& backend, const QString& fileInDir,
                               std::unique_ptr<PgTestDatabase>& pg) {
    if (backend != QLatin1String("postgresql")) return fileInDir;
    pg = std::make_unique<PgTestDatabase>();
    return pg->uri;
}

// The SQL for the character of code point `code`, in the engine's own words.
inline QString characterSql(int code) {
    return QStringLiteral("%1(%2)")
        .arg(onPostgres() ? QStringLiteral("chr") : QStringLiteral("char"))
        .arg(code);
}

// The rows of a table of cases that names its engine in a column "backend"
// ("sqlite", "postgresql"), for the tests that hold both in one run.
inline void bothBackends() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
}

}  // namespace testbackend

// A case about the SQLite file itself (its mode, its bytes, its journal, a
// foreign schema written into it): it runs in the SQLite run only. Not a skip
// for a missing server: the PostgreSQL run always has one.
#define HDT_SQLITE_FILE_ONLY()                                                      \
    do {                                                                            \
        if (testbackend::onPostgres())                                              \
            QSKIP("about the SQLite file itself: the program's SQLite run has it"); \
    } while (false)
