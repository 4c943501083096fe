#pragma once

#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "store/DBAccess.h"
#include "support/TestBackend.h"
#include "team/Team.h"

// A fresh team store, a file in a temporary folder or a fresh PostgreSQL
// database in a program's _pg run (support/TestBackend.h): administrator "admin", maker
// "zhang" (张三), checker "li" (李四), and "wang" (王五) who is both; every
// password kPassword. The hashes use few iterations so that tests stay quick.
struct TeamTestStore {
    static inline const QString kPassword = QStringLiteral("Abc12345");

    explicit TeamTestStore(UserInterface* ui, int approvals = 1) {
        team::setPasswordIterations(1000);
        QString error;
        path = testbackend::freshLocation(dir.path() + QStringLiteral("/userdb.mdb"), pg);
        if (!team::createTeamStore(path, QStringLiteral("admin"), kPassword, approvals, &error))
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        db = std::make_unique<DBAccess>(path, ui);
        db->setFatalHandler([] {});
        db->connect();
        // Durability is not under test; the PostgreSQL server never waits for the disk.
        if (!testbackend::onPostgres()) db->update(QStringLiteral("pragma synchronous=off"));
        logInAs(QStringLiteral("admin"));
        using R = team::Role;
        addUser(*ui, QStringLiteral("zhang"), {R::Maker}, QStringLiteral("张三"));
        addUser(*ui, QStringLiteral("li"), {R::Checker}, QStringLiteral("李四"));
        addUser(*ui, QStringLiteral("wang"), {R::Maker, R::Checker}, QStringLiteral("王五"));
    }
    // The users were added through `ui`: a test that counts its messages
    // clears them first.
    void addUser(UserInterface& ui, const QString& name, const QList<team::Role>& roles,
                 const QString& display) {
        if (!team::addUser(*db, ui, name, roles, kPassword, display))
            QTest::qFail(qPrintable(QStringLiteral("cannot add ") + name), __FILE__, __LINE__);
    }
    // The user acting on this connection from now on, as after their login.
    void logInAs(const QString& name) {
        int wait = 0;
        if (team::logIn(*db, name, kPassword, &wait) != team::TeamLogin::Accepted)
            QTest::qFail(qPrintable(QStringLiteral("cannot log in as ") + name), __FILE__,
                         __LINE__);
    }

    QTemporaryDir dir;
    std::unique_ptr<PgTestDatabase> pg;  // before db: dropped after its connection
    QString path;
    std::unique_ptr<DBAccess> db;
};
