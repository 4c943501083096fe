#include <QDir>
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
    void configFileNamesServerStore();
    void copyStoreThereAndBack();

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
    const QString one = QStringLiteral(
        "收款人行别,收款人账号,收款人户名,收款行行名,收款人现代化支付行号,金额,用途\r\n"
        "0,6222021234567890125,王五,恒川银行,,0.02,货款\r\n");
    QVERIFY(write(QStringLiteral("one.csv"), textcodec::toGbk(one, false)));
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

// A desk set up for the team: one line in the configuration file names the
// server's store, and every start without --db uses it and says so.
void TestCliPg::configFileNamesServerStore() {
    PgTestDatabase db;
    QVERIFY(initdb({db.uri, "--password-file", path("password.txt")}).code == 0);
    QTemporaryDir config;
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("huidantong"))));
    QFile file(config.filePath(QStringLiteral("huidantong/store")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# 团队数据库\n" + db.uri.toUtf8() + "\n");
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    const QString inUse =
        QStringLiteral("数据库：%1（PostgreSQL）（由配置文件%2指定）").arg(db.uri, file.fileName());

    QVERIFY(
        runCli(QStringLiteral(HDT_CLI), {"add-payer", "6222000000011111111111", "示例企业"}, env)
            .code == 0);
    const CliRun payers = runCli(QStringLiteral(HDT_CLI), {"list", "payers"}, env);
    QVERIFY2(payers.code == 0 && payers.out.contains(QStringLiteral("示例企业")),
             qPrintable(payers.err));
    const CliRun info = runCli(QStringLiteral(HDT_CLI), {"store-info"}, env);
    QCOMPARE(info.code, 0);
    QCOMPARE(info.out.trimmed(), db.uri);
    QVERIFY2(info.err.contains(inUse), qPrintable(info.err));
    for (const QString& program : {QStringLiteral(HDT_CLI), QStringLiteral(HDT_DESKTOP)}) {
        const CliRun help = runCli(program, {"--help"}, env);
        QCOMPARE(help.code, 0);
        QVERIFY2(help.out.contains(inUse), qPrintable(program + help.out));
        QVERIFY2(help.out.contains(QStringLiteral("postgresql://USER@HOST[:PORT]/DBNAME")),
                 qPrintable(help.out));
    }
    // --db names another store, and --help says that one.
    const CliRun named =
        runCli(QStringLiteral(HDT_DESKTOP), {"--db", path("own.mdb"), "--help"}, env);
    QVERIFY2(named.out.contains(QStringLiteral("数据库：%1（由 --db 指定）").arg(path("own.mdb"))),
             qPrintable(named.out));
}

// A single desk's store moved to the server with copy-store, worked on there,
// backed up from there into a SQLite file, and that backup restored into
// another desk's SQLite store: the batch, its register entry and the trail
// come along every time.
void TestCliPg::copyStoreThereAndBack() {
    QTemporaryDir dir;
    auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const QString single = at("single.mdb");
    QVERIFY(initdb({single, "--password-file", path("password.txt")}).code == 0);
    QCOMPARE(cli({"--db", single, "add-payer", "6222000000011111111111", "示例企业"}).code, 0);
    QCOMPARE(cli({"--db", single, "--yes", "import-transfers", path("list.csv"), "--payer",
                  "6222000000011111111111"})
                 .code,
             0);
    const QString plz = at("single.plz");
    QCOMPARE(cli({"--db", single, "--yes", "write-transfers", plz, "--cert", path("signer.p12"),
                  "--pin-file", path("pin.txt")})
                 .code,
             0);

    PgTestDatabase db;
    const CliRun copied = cli({"copy-store", single, db.uri});
    QVERIFY2(copied.code == 0, qPrintable(copied.err));
    QVERIFY2(copied.err.contains(QStringLiteral("已复制数据库")) &&
                 copied.err.contains(QStringLiteral("批量转账2笔，合计1500.01元")),
             qPrintable(copied.err));
    const CliRun listed = cli({"--db", db.uri, "list", "transfers"});
    QVERIFY2(listed.out.contains(QStringLiteral("总笔数\t2\t总金额\t1,500.01")),
             qPrintable(listed.out));
    const CliRun history = cli({"--db", db.uri, "history"});
    QVERIFY2(history.code == 0 && history.out.contains(plz), qPrintable(history.out));
    QCOMPARE(cli({"--db", db.uri, "audit", "--verify"}).code, 0);
    // The store copied from has the copy in its trail, naming where it went.
    const CliRun trail = cli({"--db", single, "audit"});
    QVERIFY2(trail.out.contains(QStringLiteral("copy-store")) && trail.out.contains(db.uri),
             qPrintable(trail.out));
    // A second copy into the same database finds it taken.
    const CliRun again = cli({"copy-store", single, db.uri});
    QCOMPARE(again.code, 1);
    QVERIFY2(again.err.contains(QStringLiteral("不是空的")), qPrintable(again.err));

    const QString backup = at("server-backup.mdb");
    const CliRun backedUp = cli({"--db", db.uri, "backup", backup});
    QVERIFY2(backedUp.code == 0, qPrintable(backedUp.err));
    QVERIFY2(backedUp.err.startsWith(QStringLiteral("数据库postgresql://")),
             qPrintable(backedUp.err));
    QCOMPARE(QFile::permissions(backup) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    const QString other = at("other.mdb");
    QVERIFY(initdb({other, "--password-file", path("password.txt")}).code == 0);
    const CliRun restored = cli({"--db", other, "--yes", "restore", backup});
    QVERIFY2(restored.code == 0, qPrintable(restored.err));
    const CliRun otherList = cli({"--db", other, "list", "transfers"});
    QVERIFY2(otherList.out.contains(QStringLiteral("总笔数\t2\t总金额\t1,500.01")),
             qPrintable(otherList.out));
    const CliRun otherHistory = cli({"--db", other, "history"});
    QVERIFY2(otherHistory.out.contains(plz), qPrintable(otherHistory.out));
    const CliRun verified = cli({"--db", other, "audit", "--verify"});
    QVERIFY2(verified.code == 0, qPrintable(verified.err));
    // The backup copies on to a file of its own as well.
    const CliRun copiedBack = cli({"copy-store", backup, at("copied.mdb")});
    QVERIFY2(copiedBack.code == 0, qPrintable(copiedBack.err));

    // The server store restored from a backup of the single store: the batch
    // is the backup's, and the server's contents are kept in the data folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), at("data-home"));
    QCOMPARE(cli({"--db", single, "--yes", "import-transfers", path("one.csv"), "--payer",
                  "6222000000011111111111"})
                 .code,
             0);
    QCOMPARE(cli({"--db", single, "backup", at("single-backup.mdb")}).code, 0);
    const CliRun restoredServer =
        runCli(QStringLiteral(HDT_CLI),
               {"--db", db.uri, "--yes", "restore", at("single-backup.mdb")}, env);
    QVERIFY2(restoredServer.code == 0, qPrintable(restoredServer.err));
    QVERIFY2(restoredServer.err.contains(at("data-home") + QStringLiteral("/huidantong/userdb-")),
             qPrintable(restoredServer.err));
    const CliRun serverList = cli({"--db", db.uri, "list", "transfers"});
    QVERIFY2(serverList.out.contains(QStringLiteral("总笔数\t1\t总金额\t0.02")),
             qPrintable(serverList.out));
    QCOMPARE(cli({"--db", db.uri, "audit", "--verify"}).code, 0);
    // A team store is copied by one of its users, and stays a team store.
    const QString team = at("team.mdb");
    QVERIFY(initdb({team, "--team", "--admin", "admin", "--password-file", path("password.txt")})
                .code == 0);
    PgTestDatabase teamDb;
    QCOMPARE(cli({"copy-store", team, teamDb.uri}).code, 2);
    const QStringList admin{"--user", "admin", "--user-password-file", path("password.txt")};
    const CliRun teamCopied = cli(admin + QStringList{"copy-store", team, teamDb.uri});
    QVERIFY2(teamCopied.code == 0, qPrintable(teamCopied.err));
    QCOMPARE(cli({"--db", teamDb.uri, "list", "transfers"}).code, 2);
    const CliRun teamTrail =
        cli(QStringList{"--db", teamDb.uri} + admin + QStringList{"audit", "--verify"});
    QVERIFY2(teamTrail.code == 0, qPrintable(teamTrail.err));
    QCOMPARE(cli({"copy-store", single}).code, 2);
    const CliRun help = cli({"copy-store", "--help"});
    QVERIFY(help.code == 0 && help.out.contains(QStringLiteral("copy-store FROM TO")));
}

QTEST_GUILESS_MAIN(TestCliPg)
#include "tst_clipg.moc"
