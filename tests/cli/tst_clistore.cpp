#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "common/PasswordHash.h"
#include "common/TextCodec.h"
#include "shell/AppInfo.h"
#include "store/DBAccess.h"
#include "support/CliRun.h"
#include "support/ForeignStores.h"
#include "team/Audit.h"

// What a newcomer does with the companion installed on its own: the first
// use makes the user's store and says so, demo-cert gives a certificate that
// signs, backup and restore keep the data.
class TestCliStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstUseSaysWhereAndThePassword();
    void storeInfoTellsThePasswordUntilChanged();
    void versionPrinted();
    void demoCertificateSigns();
    void backupAndRestore();
    void foreignStores_data();
    void foreignStores();
    void failedRestoreLeavesTheStoreWorking();
    void backupsListsTheDesktopsCopies();

private:
    CliRun cli(const QStringList& args) { return runCli(m_program, args, m_env); }
    QString store() const { return m_data + QStringLiteral("/huidantong/userdb.mdb"); }
    // The actions of the store's audit trail, in order.
    QStringList trailActions() const {
        DBAccess db(store(), nullptr);
        QStringList actions;
        for (const audit::Entry& e : audit::entries(db).value_or(QList<audit::Entry>()))
            actions << e.action;
        return actions;
    }
    QStringList storeFolder() const {
        return QDir(m_data + QStringLiteral("/huidantong")).entryList(QDir::Files);
    }

    // Replacing it in init removes the folder of the test before.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QString m_data;
    QProcessEnvironment m_env;
};

void TestCliStore::init() {
    // The program alone in a folder, as installed: no store beside it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_dir->filePath("app")));
    m_program = m_dir->filePath("app/huidantong-cli");
    QVERIFY(QFile::copy(QStringLiteral(HDT_CLI), m_program));
    // Only named here; the program has to create it.
    m_data = m_dir->filePath("data");
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert("XDG_DATA_HOME", m_data);
}

void TestCliStore::firstUseSaysWhereAndThePassword() {
    // A command that only lists is enough to create the store.
    const CliRun first = cli({"list", "purposes"});
    QCOMPARE(first.code, 0);
    for (const QString& fact :
         {store(), m_data + QStringLiteral("/huidantong/certs"), QStringLiteral("12345678")})
        QVERIFY2(first.err.contains(fact), qPrintable(first.err));
    QVERIFY(QFileInfo::exists(store()));

    const CliRun second = cli({"list", "purposes"});
    QCOMPARE(second.code, 0);
    // The announcement belongs to the creation and must not come back.
    QCOMPARE(second.err, QString());
}

// What ./run.sh prints before the login window: the build's store is made
// without a word, so where it is and, while it lasts, the initial password.
void TestCliStore::storeInfoTellsThePasswordUntilChanged() {
    const CliRun fresh = cli({"store-info"});
    QCOMPARE(fresh.code, 0);
    QCOMPARE(fresh.out.trimmed(), QDir::toNativeSeparators(store()));
    QVERIFY2(fresh.err.contains(QStringLiteral("初始登录密码为 12345678")), qPrintable(fresh.err));

    {
        DBAccess db(store(), nullptr);
        QVERIFY(db.connect());
        QVERIFY(db.update(QStringLiteral("update logon_info set passwd=?"),
                          {passwordhash::hash(QStringLiteral("abc123"), 1000)}));
    }
    const CliRun changed = cli({"store-info"});
    QCOMPARE(changed.code, 0);
    QCOMPARE(changed.out.trimmed(), QDir::toNativeSeparators(store()));
    QVERIFY2(changed.err.contains(QDir::toNativeSeparators(store())), qPrintable(changed.err));
    QVERIFY2(!changed.err.contains(QStringLiteral("12345678")), qPrintable(changed.err));

    QCOMPARE(cli({"store-info", "extra"}).code, 2);
}

void TestCliStore::versionPrinted() {
    for (const QStringList& args : {QStringList{"--version"}, QStringList{"--version", "list"}}) {
        const CliRun run = cli(args);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("huidantong-cli %1\n").arg(appVersionText()));
        QCOMPARE(run.err, QString());
    }
    // Nothing else was done: no store was made.
    QVERIFY(!QFileInfo::exists(store()));
}

void TestCliStore::demoCertificateSigns() {
    const CliRun made = cli({"demo-cert"});
    QCOMPARE(made.code, 0);
    const QString cert = m_data + QStringLiteral("/huidantong/certs/demo-kwn.p12");
    // Standard output holds the path and nothing else; the password goes to standard error.
    QCOMPARE(made.out.trimmed(), cert);
    QVERIFY2(made.err.contains(QStringLiteral("demo1234")), qPrintable(made.err));
    // A file that cannot be opened gives an empty array, so one check covers a missing and an
    // empty certificate.
    const QByteArray bytes = [&] {
        QFile f(cert);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!bytes.isEmpty());

    // Asked again, it points at the one that is there.
    const CliRun again = cli({"demo-cert"});
    QCOMPARE(again.code, 0);
    QCOMPARE(again.out.trimmed(), cert);

    // The README's first steps, signed with it.
    const QString payer = QStringLiteral("6222000000011111111111");
    // Registered first because import-transfers names this account as the payer.
    QCOMPARE(cli({"add-payer", payer, "示例企业"}).code, 0);
    const QString list = m_dir->filePath("list.csv");
    QFile listFile(list);
    QVERIFY(listFile.open(QIODevice::WriteOnly));
    listFile.write(
        textcodec::toGbk(QStringLiteral("行别,收款人账号,户名,开户行,行号,金额,用途\r\n"
                                        "0,6222021234567890123,张三,恒川银行,,1500.00,货款\r\n"),
                         false));
    // Closing writes out the buffered bytes before the other process reads the file.
    listFile.close();
    QCOMPARE(cli({"--yes", "import-transfers", list, "--payer", payer}).code, 0);
    const QString pin = m_dir->filePath("pin.txt");
    QFile pinFile(pin);
    QVERIFY(pinFile.open(QIODevice::WriteOnly));
    // The line end is not part of the password; the signing below only works if the program leaves
    // it out.
    pinFile.write("demo1234\n");
    pinFile.close();
    const QString plz = m_dir->filePath("batch.plz");
    const CliRun written = cli({"write-transfers", plz, "--cert", cert, "--pin-file", pin});
    QVERIFY2(written.code == 0, qPrintable(written.err));
    const CliRun verified = cli({"verify", plz});
    QVERIFY2(verified.code == 0, qPrintable(verified.err));
    QVERIFY(verified.out.contains(QStringLiteral("DEMO ONLY")));
}

void TestCliStore::backupAndRestore() {
    QCOMPARE(cli({"add-purpose", "备份前"}).code, 0);
    const QString backup = m_dir->filePath("backup.mdb");
    const CliRun saved = cli({"backup", backup});
    QVERIFY2(saved.code == 0, qPrintable(saved.err));
    QVERIFY(saved.err.contains(backup));
    QCOMPARE(QFileInfo(backup).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    QCOMPARE(cli({"backup", backup}).code, 3);  // an existing file: the overwrite question
    QCOMPARE(cli({"--yes", "backup", store()}).code, 1);
    QCOMPARE(cli({"add-purpose", "备份后"}).code, 0);
    QCOMPARE(trailActions(), (QStringList{"add", "backup", "add"}));

    const CliRun refused = cli({"--yes", "restore", m_program});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("不是汇单通的数据库")), qPrintable(refused.err));
    QCOMPARE(cli({"restore", backup}).code, 3);  // asked, not answered
    QVERIFY(cli({"list", "purposes"}).out.contains(QStringLiteral("备份后")));

    const CliRun restored = cli({"--yes", "restore", backup});
    QVERIFY2(restored.code == 0, qPrintable(restored.err));
    const CliRun listed = cli({"list", "purposes"});
    QVERIFY(listed.out.contains(QStringLiteral("备份前")));
    QVERIFY(!listed.out.contains(QStringLiteral("备份后")));
    const QStringList kept = QDir(m_data + QStringLiteral("/huidantong"))
                                 .entryList({QStringLiteral("userdb-*.mdb")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(restored.err.contains(kept[0]), qPrintable(restored.err));
    // The copy's trail, which ends before its own backup, goes on with the
    // restore; the chain holds.
    QCOMPARE(trailActions(), (QStringList{"add", "restore"}));
    DBAccess db(store(), nullptr);
    const QList<audit::Entry> trail = audit::entries(db).value_or(QList<audit::Entry>());
    QVERIFY(trail.last().key.endsWith(QStringLiteral("backup.mdb")));
    QVERIFY(trail.last().after.contains(kept[0]));
    QVERIFY(!audit::firstBroken(db));
}

void TestCliStore::foreignStores_data() {
    QTest::addColumn<QString>("kind");     // see foreignstore::make
    QTest::addColumn<QString>("message");  // empty: restored and opened
    QTest::addColumn<bool>("opens");       // with --db, as the store
    QTest::newRow("a trigger on payment") << "trigger"
                                          << "含有本程序没有的触发器redirect" << false;
    QTest::newRow("other columns under the names") << "other columns"
                                                   << "表payment的列与本程序的不同" << false;
    QTest::newRow("a corrupted page") << "corrupt page"
                                      << "已损坏" << true;
    QTest::newRow("a store of version 1") << "version 1"
                                          << "" << true;
}

// A store file someone hands over: restored only when it is one the program
// made and undamaged, and opened as the store only when its schema is the
// program's. A refused restore leaves the store as it was, with no copy.
void TestCliStore::foreignStores() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(bool, opens);
    const QString handed = m_dir->filePath("handed.mdb");
    const QString made = foreignstore::make(handed, kind);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    QCOMPARE(cli({"add-purpose", "现在的"}).code, 0);
    const QStringList before = storeFolder();

    const CliRun opened = cli({"list", "transfers", "--db", handed});
    if (opens) {
        QVERIFY2(kind == QLatin1String("corrupt page") || opened.code == 0, qPrintable(opened.err));
    } else {
        QCOMPARE(opened.code, 1);
        QVERIFY2(opened.err.contains(QStringLiteral("不是汇单通的数据库：")) &&
                     opened.err.contains(message),
                 qPrintable(opened.err));
    }

    const CliRun restored = cli({"--yes", "restore", handed});
    const CliRun listed = cli({"list", "purposes"});
    QCOMPARE(listed.code, 0);
    if (message.isEmpty()) {
        QVERIFY2(restored.code == 0, qPrintable(restored.err));
        QVERIFY(!listed.out.contains(QStringLiteral("现在的")));
        QCOMPARE(cli({"history", "transfers"}).code, 0);  // the register is there
        return;
    }
    QCOMPARE(restored.code, 1);
    QVERIFY2(restored.err.contains(message), qPrintable(restored.err));
    QVERIFY(listed.out.contains(QStringLiteral("现在的")));
    QCOMPARE(storeFolder(), before);
}

// A restore that fails on the way (here the disk is full: the file size
// limit stops the copy) leaves the store as it was and no copy of it; one
// killed on the way leaves a journal, after which every command, backup
// included, still works on the store as it was.
void TestCliStore::failedRestoreLeavesTheStoreWorking() {
    QCOMPARE(cli({"add-purpose", "现在的"}).code, 0);
    const QString big = m_dir->filePath("big.mdb");
    QVERIFY(foreignstore::make(big, "store").isEmpty());
    QVERIFY(foreignstore::exec(big,
                               "with recursive n(i) as (select 1 union all select i+1"
                               " from n where i < 20000) insert into user_remark"
                               " select hex(randomblob(100)) from n")
                .isEmpty());
    QVERIFY(QFileInfo(big).size() > 4 * 1024 * 1024);
    const QStringList before = storeFolder();

    QProcess limited;
    limited.setProcessEnvironment(m_env);
    limited.setChildProcessModifier([] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit size{1024 * 1024, 1024 * 1024};
        setrlimit(RLIMIT_FSIZE, &size);
    });
    limited.start(m_program, {"--yes", "restore", big});
    QVERIFY(limited.waitForFinished(120000));
    const QString err = QString::fromUtf8(limited.readAllStandardError());
    QCOMPARE(limited.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("数据库未改变")), qPrintable(err));
    QCOMPARE(storeFolder().join(' '), before.join(' '));
    QVERIFY(cli({"list", "purposes"}).out.contains(QStringLiteral("现在的")));

    QVERIFY(foreignstore::dieInsideChange(store()) > 0);
    QVERIFY(QFileInfo::exists(store() + QStringLiteral("-journal")));
    const CliRun saved = cli({"backup", m_dir->filePath("after.mdb")});
    QVERIFY2(saved.code == 0, qPrintable(saved.err));
    const CliRun listed = cli({"list", "purposes"});
    QCOMPARE(listed.code, 0);
    QVERIFY(listed.out.contains(QStringLiteral("现在的")));
    QCOMPARE(storeFolder(), before);
    const CliRun restored = cli({"--yes", "restore", big});
    QVERIFY2(restored.code == 0, qPrintable(restored.err));
}

// The automatic copies as the desktop program leaves them in backups/: each
// listed with its time, size and check; a damaged one makes the exit 1.
void TestCliStore::backupsListsTheDesktopsCopies() {
    QCOMPARE(cli({"list", "purposes"}).code, 0);
    const QString folder = m_data + QStringLiteral("/huidantong/backups");
    const CliRun none = cli({"backups"});
    QCOMPARE(none.code, 0);
    QVERIFY2(none.err.contains(QStringLiteral("没有自动备份")), qPrintable(none.err));
    QCOMPARE(none.out, QString());

    QVERIFY(QDir().mkpath(folder));
    const QString good = folder + QStringLiteral("/userdb-20270104-173000.mdb");
    QCOMPARE(cli({"backup", good}).code, 0);
    const CliRun sound = cli({"backups"});
    QCOMPARE(sound.code, 0);
    QCOMPARE(sound.out, QStringLiteral("2027-01-04 17:30:00\t%1\t%2\t正常\n")
                            .arg(QFileInfo(good).size())
                            .arg(good));

    QFile damaged(folder + QStringLiteral("/userdb-20270105-173000.mdb"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a store");
    damaged.close();
    // Not a copy of this store: left out.
    QVERIFY(QFile::copy(good, folder + QStringLiteral("/other-20270105-173000.mdb")));
    const CliRun listed = cli({"backups"});
    QCOMPARE(listed.code, 1);
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(QStringLiteral("正常")));
    QVERIFY2(lines[1].startsWith(QStringLiteral("2027-01-05 17:30:00\t11\t")),
             qPrintable(lines[1]));
    QVERIFY2(lines[1].contains(QStringLiteral("不是汇单通的数据库")), qPrintable(lines[1]));
}

QTEST_GUILESS_MAIN(TestCliStore)
#include "tst_clistore.moc"
