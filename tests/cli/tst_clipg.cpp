#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "common/TextCodec.h"
#include "support/CliRun.h"
#include "support/PgTestServer.h"

// The companion on a store on a PostgreSQL server, end to end: the store
// made, master data and a list entered, the upload file written, signed and
// verified, the register and the audit trail as on a SQLite store.
class TestCliPg : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void batchOnServerStore();
    void storeRefusals_data();
    void storeRefusals();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    static CliRun cli(const QStringList& args) { return runCli(QStringLiteral(HDT_CLI), args); }
    static CliRun initdb(const QStringList& args) {
        return runCli(QStringLiteral(HDT_INITDB), args);
    }
    bool write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    QTemporaryDir m_dir;
};

void TestCliPg::initTestCase() {
    QVERIFY(m_dir.isValid());
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "rsa:2048", "-noenc", "-days", "30", "-subj",
         "/OU=KWN/CN=server store", "-keyout", path("key.pem"), "-out", path("cert.pem")});
    QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    openssl.start(QStringLiteral("openssl"),
                  {"pkcs12", "-export", "-inkey", path("key.pem"), "-in", path("cert.pem"),
                   "-passout", "pass:pg-1234", "-out", path("signer.p12")});
    QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    QVERIFY(write(QStringLiteral("pin.txt"), "pg-1234\n"));
    QVERIFY(write(QStringLiteral("password.txt"), "12345678\n"));
    // A list as the user guide describes it: GBK, CR LF, a heading line.
    const QString list = QStringLiteral(
        "收款人行别,收款人账号,收款人户名,收款行行名,收款人现代化支付行号,金额,用途\r\n"
        "0,6222021234567890123,张三,恒川银行,,1500.00,货款\r\n"
        "0,6222021234567890124,李四,恒川银行,,0.01,货款\r\n");
    QVERIFY(write(QStringLiteral("list.csv"), textcodec::toGbk(list, false)));
}

void TestCliPg::batchOnServerStore() {
    PgTestDatabase db;
    const QString uri = db.uri;
    const CliRun made = initdb({uri, "--password-file", path("password.txt")});
    QVERIFY2(made.code == 0, qPrintable(made.err));
    QCOMPARE(cli({"--db", uri, "add-payer", "6222000000011111111111", "示例企业"}).code, 0);
    const CliRun imported = cli({"--db", uri, "--yes", "import-transfers", path("list.csv"),
                                 "--payer", "6222000000011111111111"});
    QVERIFY2(imported.code == 0, qPrintable(imported.err));
    const CliRun listed = cli({"--db", uri, "list", "transfers"});
    QCOMPARE(listed.code, 0);
    QVERIFY2(listed.out.contains(QStringLiteral("总笔数\t2\t总金额\t1,500.01")),
             qPrintable(listed.out));

    const QString plz = path("server.plz");
    const CliRun written = cli({"--db", uri, "--yes", "write-transfers", plz, "--cert",
                                path("signer.p12"), "--pin-file", path("pin.txt")});
    QVERIFY2(written.code == 0, qPrintable(written.err));
    const CliRun verified = cli({"verify", plz});
    QVERIFY2(verified.code == 0, qPrintable(verified.err));
    QVERIFY(verified.out.contains(QStringLiteral("总金额\t1500.01")));

    // The review sheet names the batch's payers from a subquery of its rows.
    const CliRun reviewed = cli({"--db", uri, "--yes", "review", "transfers", path("server.pdf")});
    QVERIFY2(reviewed.code == 0, qPrintable(reviewed.err));
    QVERIFY(QFile(path("server.pdf")).size() > 0);
    // The written file loaded back replaces the batch by the same records.
    const CliRun loaded = cli({"--db", uri, "--yes", "load-transfers", plz});
    QVERIFY2(loaded.code == 0, qPrintable(loaded.err));
    const CliRun relisted = cli({"--db", uri, "list", "transfers"});
    QVERIFY2(relisted.out.contains(QStringLiteral("总笔数\t2\t总金额\t1,500.01")),
             qPrintable(relisted.out));

    const CliRun history = cli({"--db", uri, "history"});
    QCOMPARE(history.code, 0);
    QVERIFY2(history.out.contains(plz) && history.out.contains(QStringLiteral("存在")),
             qPrintable(history.out));
    // The trail holds the payer, the import and the written file, chained.
    const CliRun audit = cli({"--db", uri, "audit", "--verify"});
    QVERIFY2(audit.code == 0, qPrintable(audit.err));
    QVERIFY(audit.err.contains(QStringLiteral("审计日志校验通过")));
}

void TestCliPg::storeRefusals_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("a second store in the same database") << "again";
    QTest::newRow("a password in the address") << "password";
}

// A database that holds a store already is not made again, and an address
// carrying a password (it would show in ps) is refused without being echoed.
void TestCliPg::storeRefusals() {
    QFETCH(QString, how);
    PgTestDatabase db;
    QVERIFY(initdb({db.uri, "--password-file", path("password.txt")}).code == 0);
    if (how == QLatin1String("again")) {
        const CliRun again = initdb({db.uri, "--password-file", path("password.txt")});
        QVERIFY(again.code != 0);
        QVERIFY(!again.err.isEmpty());
        return;
    }
    QString withPassword = db.uri;
    withPassword.replace(QStringLiteral("postgresql://hdt_test@"),
                         QStringLiteral("postgresql://hdt_test:s3cret-pw@"));
    QVERIFY(withPassword != db.uri);
    const CliRun refused = cli({"--db", withPassword, "list", "transfers"});
    QVERIFY(refused.code != 0);
    QVERIFY(!refused.err.contains(QStringLiteral("s3cret-pw")));
    QVERIFY(!refused.out.contains(QStringLiteral("s3cret-pw")));
}

QTEST_GUILESS_MAIN(TestCliPg)
#include "tst_clipg.moc"
