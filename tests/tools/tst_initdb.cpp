// huidantong-initdb run as a program: it makes only stores the login can open.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "shell/LoginPassword.h"
#include "store/DBAccess.h"
#include "support/ScriptedUi.h"

// Runs the store-making program as a child process and judges it by exit code, standard error and
// what is left on disk. The password rows feed one shared body, which puts the same bytes in a
// file and on standard input, then opens the resulting store with the program's own login check. A
// second pair of functions puts a file or a link at the store path beforehand and expects a
// refusal. Each run works in its own temporary directory, so rows share no files.
class TestInitDb : public QObject {
    Q_OBJECT
private slots:
    void passwords_data();
    void passwords();
    void refusesExistingPaths_data();
    void refusesExistingPaths();
};

void TestInitDb::passwords_data() {
    QTest::addColumn<QStringList>("args");         // "FILE" stands for the password file
    QTest::addColumn<QByteArray>("passwordFile");  // its content, also on standard input
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("login");  // the password the store accepts; empty: no store
    const QStringList file{"--password-file", "FILE"};
    // This row and the next two expect the same handling of line ends: LF or CR LF is not part of
    // the password, and the last line may lack one.
    QTest::newRow("file") << file << QByteArray("x9Y\n") << 0 << "x9Y";
    QTest::newRow("file with CR LF") << file << QByteArray("x9Y\r\n") << 0 << "x9Y";
    QTest::newRow("file without line end") << file << QByteArray("Ab12cd34") << 0 << "Ab12cd34";
    // Only the first line counts: "rest" must not end up in the password.
    QTest::newRow("standard input")
        << QStringList{"--password-file", "-"} << QByteArray("Ab12cd34\nrest\n") << 0 << "Ab12cd34";
    QTest::newRow("no option, no terminal: the initial password")
        << QStringList{} << QByteArray() << 0 << "12345678";
    // One character more than the eight of "Ab12cd34", which is accepted above.
    QTest::newRow("nine characters") << file << QByteArray("123456789\n") << 1 << "";
    QTest::newRow("blank inside") << file << QByteArray("ab 12\n") << 1 << "";
    QTest::newRow("trailing blank in the file") << file << QByteArray("ab12 \n") << 1 << "";
    QTest::newRow("not ASCII") << file << QByteArray("密码12\n") << 1 << "";
    QTest::newRow("empty file") << file << QByteArray() << 1 << "";
    // The content "-" is a marker for the test body: no password file is written, so the path
    // really is missing.
    QTest::newRow("missing file") << QStringList{"--password-file", "missing.txt"}
                                  << QByteArray("-") << 1 << "";
    // Reading stops at a few hundred bytes: neither memory nor time runs out.
    QTest::newRow("line far too long") << file << QByteArray(100000, 'a') << 1 << "";
    QTest::newRow("endless file") << QStringList{"--password-file", "/dev/zero"} << QByteArray()
                                  << 1 << "";
    // A password on the command line shows in every user's process list.
    QTest::newRow("password as an argument")
        << QStringList{"--password", "Ab12cd34"} << QByteArray() << 2 << "";
    // Wrong usage is expected to exit with 2, while an unusable password or file exits with 1.
    QTest::newRow("two files") << QStringList{"--password-file", "FILE", "--password-file", "FILE"}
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
        // The inner scope closes the file, which flushes it to disk before the child process
        // starts.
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
    p.write(passwordFile);
    // Closing gives the child end of input. Without it, a child reading standard input to its end
    // would wait until the timeout below.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), code);
    // Both refusal codes, 1 and 2, come through here: a message is required and no store may be
    // left behind.
    if (login.isEmpty()) {
        QVERIFY2(!err.isEmpty(), "a refusal says why");
        QVERIFY(!QFile::exists(store));
        return;
    }
    ScriptedUi ui;
    DBAccess db(store, &ui);
    db.setFatalHandler([] {});
    // The expected value is an optional holding true, so an empty result fails just as a mismatch
    // does.
    QCOMPARE(loginPasswordMatches(db, login), std::optional<bool>(true));
}

// A link at the path, even one that leads nowhere, is refused as an existing
// file is: the store would be made wherever it points.
void TestInitDb::refusesExistingPaths_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("file") << "file";
    QTest::newRow("link to nowhere") << "dangling link";
    QTest::newRow("link to a file") << "link";
}

void TestInitDb::refusesExistingPaths() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("userdb.mdb");
    const QString target = dir.filePath("elsewhere.mdb");
    if (kind == "file" || kind == "link") {
        // For "link" the content goes to the target, since the store path itself becomes the link
        // below.
        QFile f(kind == "file" ? path : target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    if (kind != "file") QVERIFY(QFile::link(target, path));

    QProcess p;
    p.start(QStringLiteral(HDT_INITDB), {path});
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(!p.readAllStandardError().isEmpty());
    // A store made through the link would appear at the target, not at the path given.
    if (kind == "dangling link") QVERIFY(!QFile::exists(target));
    if (kind == "link") {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("mine"));
    }
}

QTEST_GUILESS_MAIN(TestInitDb)
#include "tst_initdb.moc"
