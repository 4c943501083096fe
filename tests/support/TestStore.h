#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "store/DBAccess.h"
#include "store/Schema.h"
#include "support/TestBackend.h"

// The rows a query gives, one text per row: its columns joined by "|", a
// null as "<null>"; one "<query failed>" when it fails.
inline QStringList rowTexts(DBAccess& db, const QString& sql) {
    auto rs = db.query(sql);
    if (!rs) return {QStringLiteral("<query failed>")};
    QStringList out;
    for (const auto& row : rs->rows()) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// A fresh store for one test: a file in a temporary folder, or a fresh
// PostgreSQL database in a program's _pg run (support/TestBackend.h); `path`
// is its location either way. The password hash uses few iterations so that
// tests stay quick; the format is the real one.
struct TestStore {
    explicit TestStore(UserInterface* ui, const QString& password = schema::kDefaultPassword) {
        QString error;
        path = testbackend::freshLocation(dir.path() + QStringLiteral("/userdb.mdb"), pg);
        if (!schema::createStore(path, password, &error, 1000))
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        db = std::make_unique<DBAccess>(path, ui);
        db->setFatalHandler([] {});
        db->connect();
    }
    QTemporaryDir dir;
    std::unique_ptr<PgTestDatabase> pg;  // before db: dropped after its connection
    QString path;
    std::unique_ptr<DBAccess> db;

    // Durability is not under test: the SQLite file is not waited for (the
    // tests' PostgreSQL server never waits for the disk).
    void skipDiskWaits() {
        if (!testbackend::onPostgres()) exec(QStringLiteral("pragma synchronous=off"));
    }
    // A trigger `name` that makes every `when` ("before update") on `table`
    // fail, to make a change fail midway.
    void addFailingTrigger(const QString& name, const QString& when, const QString& table) {
        if (!testbackend::onPostgres()) {
            exec(QStringLiteral(
                     "create trigger %1 %2 on %3 begin select raise(abort,'refused'); end")
                     .arg(name, when, table));
            return;
        }
        exec(
            QStringLiteral("create or replace function refused_for_test() returns trigger "
                           "language plpgsql as $$begin raise exception 'refused'; end$$"));
        exec(QStringLiteral("create trigger %1 %2 on %3 for each row execute function "
                            "refused_for_test()")
                 .arg(name, when, table));
    }
    void dropTrigger(const QString& name, const QString& table) {
        exec(testbackend::onPostgres() ? QStringLiteral("drop trigger %1 on %2").arg(name, table)
                                       : QStringLiteral("drop trigger %1").arg(name));
    }
    // Convenience for fixtures: runs `sql` and fails the test when it fails.
    void exec(const QString& sql, const QVariantList& params = {}) {
        if (!db->update(sql, params))
            QTest::qFail(qPrintable(QStringLiteral("fixture statement failed: ") + sql), __FILE__,
                         __LINE__);
    }
    // The rows a query gives, as rowTexts gives them.
    QStringList rows(const QString& sql) { return rowTexts(*db, sql); }
    int count(const QString& table) {
        auto rs = db->query(QStringLiteral("select count(*) as n from ") + table);
        return rs ? rs->value(QStringLiteral("n")).toInt() : -1;
    }
};
