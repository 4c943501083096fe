// huidantong-initdb run as a program: it makes only stores the login can open.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "shell/LoginPassword.h"
#include "store/DBAccess.h"
#include "support/ScriptedUi.h"

class TestInitDb : public QObject {
    Q_OBJECT
private slots:
    void passwords_data();
    void passwords();
};

void TestInitDb::passwords_data() {
    QTest::addColumn<QStringList>("args");         // "FILE" stands for the password file
    QTest::addColumn<QByteArray>("passwordFile");  // its content
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("login");  // the password the store accepts; empty: no store
    QTest::newRow("argument") << QStringList{"--password", "Ab12cd34"} << QByteArray() << 0
                              << "Ab12cd34";
    QTest::newRow("file") << QStringList{"--password-file", "FILE"} << QByteArray("x9Y\n") << 0
                          << "x9Y";
    QTest::newRow("file with CR LF")
        << QStringList{"--password-file", "FILE"} << QByteArray("x9Y\r\n") << 0 << "x9Y";
    QTest::newRow("no option, no terminal: the initial password")
        << QStringList{} << QByteArray() << 0 << "12345678";
    QTest::newRow("nine characters")
        << QStringList{"--password", "123456789"} << QByteArray() << 1 << "";
    QTest::newRow("empty") << QStringList{"--password", ""} << QByteArray() << 1 << "";
    QTest::newRow("blank inside") << QStringList{"--password", "ab 12"} << QByteArray() << 1 << "";
    QTest::newRow("trailing blank in the file")
        << QStringList{"--password-file", "FILE"} << QByteArray("ab12 \n") << 1 << "";
    QTest::newRow("not ASCII") << QStringList{"--password", "密码12"} << QByteArray() << 1 << "";
    QTest::newRow("empty file") << QStringList{"--password-file", "FILE"} << QByteArray() << 1
                                << "";
    QTest::newRow("missing file") << QStringList{"--password-file", "missing.txt"}
                                  << QByteArray("-") << 1 << "";
    QTest::newRow("both options") << QStringList{"--password", "ab", "--password-file", "FILE"}
                                  << QByteArray("cd\n") << 2 << "";
}

void TestInitDb::passwords() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, passwordFile);
    QFETCH(int, code);
    QFETCH(QString, login);
    QTemporaryDir dir;
    const QString store = dir.filePath("userdb.mdb");
    const QString file = dir.filePath("password.txt");
    if (passwordFile != "-") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(passwordFile);
    }
    for (QString& a : args) {
        if (a == "FILE")
            a = file;
        else if (a == "missing.txt")
            a = dir.filePath(a);
    }

    QProcess p;
    p.start(QStringLiteral(HDT_INITDB), QStringList{store} + args);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), code);
    if (login.isEmpty()) {
        QVERIFY2(!err.isEmpty(), "a refusal says why");
        QVERIFY(!QFile::exists(store));
        return;
    }
    ScriptedUi ui;
    DBAccess db(store, &ui);
    db.setFatalHandler([] {});
    QCOMPARE(loginPasswordMatches(db, login), std::optional<bool>(true));
}

QTEST_GUILESS_MAIN(TestInitDb)
#include "tst_initdb.moc"
