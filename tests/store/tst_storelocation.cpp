#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "common/PasswordHash.h"
#include "store/DBAccess.h"
#include "store/Schema.h"
#include "store/StoreLocation.h"
#include "support/ScriptedUi.h"

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

}  // namespace

// Every test has a program folder and a data home of its own: the rule looks
// at both and the per-user store is made in the latter.
class TestStoreLocation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void storeBesideProgramWins();
    void perUserStoreMadeOnFirstStart();
    void perUserStoreKeptOnLaterStarts();
    void explicitStoreUsedAsGiven();
    void dataFolderThatCannotBeMadeReported();
    void configFileNamesTheStore_data();
    void configFileNamesTheStore();
    void unreadableConfigFileStopsTheStart();
    void storeNamedInMessages_data();
    void storeNamedInMessages();

private:
    QString userDir() const { return m_home->path() + QStringLiteral("/huidantong"); }
    QString appDir() const { return m_app->path(); }

    std::unique_ptr<QTemporaryDir> m_app;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestStoreLocation::init() {
    m_app = std::make_unique<QTemporaryDir>();
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path()));
    QCOMPARE(userDataDir(), userDir());
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    QCOMPARE(storeConfigFile(), m_config->path() + QStringLiteral("/huidantong/store"));
}

void TestStoreLocation::storeBesideProgramWins() {
    const QString beside = appDir() + QStringLiteral("/userdb.mdb");
    QString error;
    QVERIFY2(schema::createStore(beside, schema::kDefaultPassword, &error, 1000),
             qPrintable(error));

    const StoreLocation location = storeLocation(appDir());
    QCOMPARE(location.storePath, beside);
    QVERIFY(!location.perUser);
    // Certificates are looked for in both folders, the program's own named first.
    QCOMPARE(location.certsDirs, (QStringList{appDir() + QStringLiteral("/certs"),
                                              userDir() + QStringLiteral("/certs")}));

    ScriptedUi ui;
    QVERIFY(prepareStore(location, ui));
    QVERIFY(ui.messages.isEmpty());
    QVERIFY2(!QFileInfo::exists(userDir()), "nothing is made for the user beside a program store");
}

void TestStoreLocation::perUserStoreMadeOnFirstStart() {
    const StoreLocation location = storeLocation(appDir());
    QCOMPARE(location.storePath, userDir() + QStringLiteral("/userdb.mdb"));
    QVERIFY(location.perUser);
    // An installed program's own folder holds no certificates.
    QCOMPARE(location.certsDirs, QStringList{userDir() + QStringLiteral("/certs")});
    QVERIFY(!QFileInfo::exists(location.storePath));

    ScriptedUi ui;
    QVERIFY(prepareStore(location, ui));
    // A newcomer learns once where the store is, where certificates go, and
    // the initial password that must be changed.
    QCOMPARE(ui.messages.size(), 1);
    const QString notice = ui.messages[0].text;
    QCOMPARE(ui.messages[0].icon, MsgIcon::Information);
    for (const QString& fact : {location.storePath, userDir() + QStringLiteral("/certs"),
                                QStringLiteral("12345678"), QStringLiteral("修改密码")})
        QVERIFY2(notice.contains(fact), qPrintable(notice));
    QCOMPARE(modeOf(userDir()), 0700);
    QCOMPARE(modeOf(userDir() + QStringLiteral("/certs")), 0700);
    QCOMPARE(modeOf(location.storePath), 0600);
    QCOMPARE(QDir(userDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{"certs", "userdb.mdb"}));

    // A whole store: the tables, and the initial password to log in with.
    DBAccess db(location.storePath, &ui);
    db.setFatalHandler([] {});
    QVERIFY(db.connect());
    auto rs = db.query(QStringLiteral("select passwd from logon_info"));
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 1);
    QVERIFY(passwordhash::verify(schema::kDefaultPassword, rs->text(QStringLiteral("passwd"))));
    rs = db.query(QStringLiteral("select count(*) as n from payment"));
    QVERIFY(rs);
    QCOMPARE(rs->value(QStringLiteral("n")).toInt(), 0);
}

void TestStoreLocation::perUserStoreKeptOnLaterStarts() {
    ScriptedUi ui;
    QVERIFY(prepareStore(storeLocation(appDir()), ui));
    const StoreLocation location = storeLocation(appDir());
    {
        DBAccess db(location.storePath, &ui);
        db.setFatalHandler([] {});
        QVERIFY(db.insert(QStringLiteral("insert into user_remark(remark) values(?)"),
                          {QStringLiteral("工资")}));
    }
    // Rights the user gave the folder later are theirs to keep.
    QVERIFY(chmod(QFile::encodeName(userDir()).constData(), 0750) == 0);

    ui.messages.clear();
    QVERIFY(prepareStore(storeLocation(appDir()), ui));
    QVERIFY2(ui.messages.isEmpty(), "the notice is said only when the store is new");
    QCOMPARE(modeOf(userDir()), 0750);
    DBAccess db(location.storePath, &ui);
    db.setFatalHandler([] {});
    auto rs = db.query(QStringLiteral("select remark from user_remark"));
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->text(QStringLiteral("remark")), QStringLiteral("工资"));
}

void TestStoreLocation::explicitStoreUsedAsGiven() {
    const QString named = m_app->path() + QStringLiteral("/elsewhere.mdb");
    const StoreLocation location = storeLocation(appDir(), named);
    QCOMPARE(location.storePath, named);
    QVERIFY(!location.perUser);

    // A store named on purpose is never made up: a missing one is an error
    // when it is opened.
    ScriptedUi ui;
    QVERIFY(prepareStore(location, ui));
    QVERIFY(!QFileInfo::exists(named));
    QVERIFY(!QFileInfo::exists(userDir()));
}

void TestStoreLocation::dataFolderThatCannotBeMadeReported() {
    // The data home is a plain file: no folder can be made below it.
    const QString blocker = m_home->path() + QStringLiteral("/file");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));

    const StoreLocation location = storeLocation(appDir());
    QVERIFY(location.perUser);
    ScriptedUi ui;
    QVERIFY(!prepareStore(location, ui));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QStringLiteral("Database error"));
    QCOMPARE(ui.messages[0].icon, MsgIcon::Error);
    QVERIFY2(ui.messages[0].text.contains(blocker + QStringLiteral("/huidantong")),
             qPrintable(ui.messages[0].text));
}

void TestStoreLocation::configFileNamesTheStore_data() {
    QTest::addColumn<QByteArray>("config");  // nothing: no file at all
    QTest::addColumn<bool>("besideExists");
    QTest::addColumn<QString>("named");     // --db
    QTest::addColumn<QString>("expected");  // "<beside>", "<user>" or the store
    QTest::addColumn<QString>("shown");     // what storeInUseText says, in part

    const QString uri = QStringLiteral("postgresql://clerk@db.example/team");
    QTest::newRow("no file: the user's own") << QByteArray() << false << QString() << "<user>"
                                             << "本用户的数据库";
    QTest::newRow("no file: beside the program") << QByteArray() << true << QString() << "<beside>"
                                                 << "程序所在文件夹中的数据库";
    // The file names the team's server for every start, even of a copied
    // program folder that carries a store of its own.
    QTest::newRow("server URI") << QByteArray("postgresql://clerk@db.example/team\n") << true
                                << QString() << uri
                                << "postgresql://clerk@db.example/team（PostgreSQL）（由配置文件";
    QTest::newRow("comments, blanks and CR LF")
        << QByteArray("# 团队数据库\r\n\r\n  postgresql://clerk@db.example/team  \r\n") << false
        << QString() << uri << "由配置文件";
    QTest::newRow("a file's path")
        << QByteArray("/srv/hdt/shared.mdb\n") << false << QString() << "/srv/hdt/shared.mdb"
        << "由配置文件";
    QTest::newRow("only comments: as without the file")
        << QByteArray("# nothing yet\n\n") << false << QString() << "<user>"
        << "本用户的数据库";
    QTest::newRow("--db wins over the file")
        << QByteArray("postgresql://clerk@db.example/team\n") << false
        << QStringLiteral("/tmp/other.mdb") << "/tmp/other.mdb"
        << "由 --db 指定";
}

void TestStoreLocation::configFileNamesTheStore() {
    QFETCH(QByteArray, config);
    QFETCH(bool, besideExists);
    QFETCH(QString, named);
    QFETCH(QString, expected);
    QFETCH(QString, shown);
    const QString beside = appDir() + QStringLiteral("/userdb.mdb");
    if (besideExists) {
        QString error;
        QVERIFY2(schema::createStore(beside, schema::kDefaultPassword, &error, 1000),
                 qPrintable(error));
    }
    if (!config.isNull()) {
        QVERIFY(QDir().mkpath(m_config->path() + QStringLiteral("/huidantong")));
        QFile file(storeConfigFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config);
    }
    const StoreLocation location = storeLocation(appDir(), named);
    const QString want = expected == QLatin1String("<beside>") ? beside
                         : expected == QLatin1String("<user>")
                             ? userDir() + QStringLiteral("/userdb.mdb")
                             : expected;
    QCOMPARE(location.storePath, want);
    QVERIFY(location.error.isEmpty());
    QCOMPARE(location.perUser, expected == QLatin1String("<user>"));
    const QString text = storeInUseText(location);
    QVERIFY2(text.startsWith(QStringLiteral("数据库：")) && text.contains(shown), qPrintable(text));
    if (location.source == StoreLocation::Source::ConfigFile)
        QVERIFY2(text.contains(storeConfigFile()), qPrintable(text));
}

void TestStoreLocation::unreadableConfigFileStopsTheStart() {
    // A folder where the file should be cannot be read as one: the desk must
    // not quietly start on a store of its own instead of the team's.
    QVERIFY(QDir().mkpath(storeConfigFile()));
    const StoreLocation location = storeLocation(appDir());
    QVERIFY(!location.error.isEmpty());
    QVERIFY(location.storePath.isEmpty());
    ScriptedUi ui;
    QVERIFY(!prepareStore(location, ui));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QStringLiteral("Database error"));
    QVERIFY2(ui.messages[0].text.contains(storeConfigFile()), qPrintable(ui.messages[0].text));
    QVERIFY(!QFileInfo::exists(userDir()));
    // --db still works: the file is not read then.
    QVERIFY(storeLocation(appDir(), QStringLiteral("/tmp/x.mdb")).error.isEmpty());
}

void TestStoreLocation::storeNamedInMessages_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("shown");
    QTest::newRow("server") << "postgresql://clerk@db.example/team"
                            << "postgresql://clerk@db.example/team";
    // Refused when opened, but never said back with its password.
    QTest::newRow("server with a password") << "postgresql://clerk:s3cret@db.example/team"
                                            << "postgresql://clerk:***@db.example/team";
    QTest::newRow("relative file") << "userdb.mdb" << QDir::current().filePath("userdb.mdb");
}

// Every message that names a store (backup, restore, copy, store-info) names
// a server's store by its address, not as a file under the current folder.
void TestStoreLocation::storeNamedInMessages() {
    QFETCH(QString, location);
    QFETCH(QString, shown);
    QCOMPARE(shownStore(location), shown);
}

QTEST_GUILESS_MAIN(TestStoreLocation)
#include "tst_storelocation.moc"
