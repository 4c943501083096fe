#include <QTemporaryDir>
#include <QtTest/QTest>

#include "store/DBAccess.h"
#include "store/PgBackend.h"
#include "store/PgUri.h"
#include "store/Schema.h"
#include "support/PgTestServer.h"
#include "support/ScriptedUi.h"

using pgtest::exec;

// The tests' PostgreSQL server as every back-end test meets it, and the
// program's check of the URI that names a PostgreSQL store.
class TestPgServer : public QObject {
    Q_OBJECT
private slots:
    void serverAsTestsMeetIt();
    void boundParametersTravelExactly();
    void testDatabaseDroppedAfterwards();
    void uriAccepted_data();
    void uriAccepted();
    void uriRefused_data();
    void uriRefused();
    void testServerUriAccepted();
    void passwordNeverShown_data();
    void passwordNeverShown();
    void serverPasswordAsked_data();
    void serverPasswordAsked();
};

void TestPgServer::serverAsTestsMeetIt() {
    PgTestDatabase db;
    QVERIFY(db.isValid());
    auto c = db.connect();
    QVERIFY(c);
    QString error;
    // An ordinary role: what the back end does must not need a superuser.
    auto r = exec(c.get(),
                  "select current_database(), rolsuper, rolcreatedb, "
                  "current_setting('server_version_num')::int / 10000 "
                  "from pg_roles where rolname = current_user",
                  {}, &error);
    QVERIFY2(r, qPrintable(error));
    QCOMPARE(PQntuples(r.get()), 1);
    QCOMPARE(QString::fromUtf8(PQgetvalue(r.get(), 0, 0)), db.name);
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 1)), QByteArray("f"));
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 2)), QByteArray("t"));
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 3)), QByteArray("15"));
    // Only the socket in the server's folder: no TCP port is open to anyone.
    r = exec(c.get(), "select current_setting('listen_addresses')", {}, &error);
    QVERIFY2(r, qPrintable(error));
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 0)), QByteArray());
    // A fresh database holds no table.
    r = exec(c.get(), "select count(*) from pg_tables where schemaname = 'public'", {}, &error);
    QVERIFY2(r, qPrintable(error));
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 0)), QByteArray("0"));
}

void TestPgServer::boundParametersTravelExactly() {
    PgTestDatabase db;
    auto c = db.connect();
    QVERIFY(c);
    QString error;
    QVERIFY2(exec(c.get(), "create table t (name text, fen bigint)", {}, &error),
             qPrintable(error));
    // A text that would end the statement were it pasted in, a Chinese name,
    // the largest amount of a record in fen, and no value at all.
    const QByteArray hostile = "x'); drop table t; --";
    const QByteArray chinese = QStringLiteral("恒川银行 工资").toUtf8();
    const QByteArray largest = "10000000000000";
    for (const auto& row : std::vector<std::vector<std::optional<QByteArray>>>{
             {hostile, largest}, {chinese, largest}, {std::nullopt, std::nullopt}}) {
        QVERIFY2(exec(c.get(), "insert into t (name, fen) values ($1, $2)", row, &error),
                 qPrintable(error));
    }
    auto r = exec(c.get(), "select name, fen from t where name = $1 or name = $2 order by name",
                  {hostile, chinese}, &error);
    QVERIFY2(r, qPrintable(error));
    QCOMPARE(PQntuples(r.get()), 2);
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 0)), hostile);
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 1, 0)), chinese);
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 1)), largest);
    r = exec(c.get(), "select sum(fen), count(*), count(name) from t", {}, &error);
    QVERIFY2(r, qPrintable(error));
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 0)), QByteArray("20000000000000"));
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 1)), QByteArray("3"));
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 2)), QByteArray("2"));
}

void TestPgServer::testDatabaseDroppedAfterwards() {
    QString name;
    pgtest::Connection left;
    {
        PgTestDatabase db;
        QVERIFY(db.isValid());
        name = db.name;
        // Left open on purpose: the drop must not wait for it.
        left = db.connect();
        QVERIFY(left);
    }
    QString error;
    auto admin = pgtest::connect(pgtest::serverUri(&error), &error);
    QVERIFY2(admin, qPrintable(error));
    auto r = exec(admin.get(), "select count(*) from pg_database where datname = $1",
                  {name.toUtf8()}, &error);
    QVERIFY2(r, qPrintable(error));
    QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 0)), QByteArray("0"));
}

void TestPgServer::uriAccepted_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("dbName");
    QTest::newRow("host and port") << "postgresql://zhang@db.example.com:5433/team"
                                   << "zhang"
                                   << "db.example.com" << 5433 << "team";
    QTest::newRow("default port") << "postgresql://zhang@10.1.2.3/team"
                                  << "zhang"
                                  << "10.1.2.3" << 0 << "team";
    QTest::newRow("short scheme") << "postgres://zhang@server/team"
                                  << "zhang"
                                  << "server" << 0 << "team";
    QTest::newRow("IPv6 address") << "postgresql://zhang@[::1]:5432/team"
                                  << "zhang"
                                  << "::1" << 5432 << "team";
    QTest::newRow("this machine's socket") << "postgresql://zhang@/team"
                                           << "zhang"
                                           << "" << 0 << "team";
    QTest::newRow("socket folder") << "postgresql://zhang@/team?host=/run/postgresql"
                                   << "zhang"
                                   << "/run/postgresql" << 0 << "team";
    QTest::newRow("socket folder and port")
        << "postgresql://zhang@/team?host=%2Frun%2Fpostgresql&port=5433"
        << "zhang"
        << "/run/postgresql" << 5433 << "team";
    QTest::newRow("percent-encoded") << "postgresql://li%40finance@server/%E5%9B%A2%E9%98%9F"
                                     << "li@finance"
                                     << "server" << 0 << QStringLiteral("团队");
    QTest::newRow("other parameters") << "postgresql://zhang@server/team?sslmode=verify-full"
                                      << "zhang"
                                      << "server" << 0 << "team";
}

void TestPgServer::uriAccepted() {
    QFETCH(QString, uri);
    PgUri parsed;
    QString error;
    QVERIFY2(parsePgUri(uri, &parsed, &error), qPrintable(error));
    QVERIFY(isPgUri(uri));
    QTEST(parsed.user, "user");
    QTEST(parsed.host, "host");
    QTEST(parsed.port, "port");
    QTEST(parsed.dbName, "dbName");
}

void TestPgServer::uriRefused_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("message");
    const QString password = QStringLiteral(
        "数据库地址中不能写密码：命令行上的密码，本机的其他用户也能看到。"
        "请把密码写在 PostgreSQL 的密码文件（~/.pgpass）中，或在连接时按提示输入");
    const QString form =
        QStringLiteral("。数据库地址应写作 postgresql://用户名@服务器[:端口]/数据库名");
    QTest::newRow("password") << "postgresql://zhang:s3cret@server/team" << password;
    QTest::newRow("empty password") << "postgresql://zhang:@server/team" << password;
    // libpq reads the user part up to the first "@" before a "/", whatever
    // comes between.
    QTest::newRow("password before a question mark")
        << "postgresql://zhang:s3cret?@server/team" << password;
    QTest::newRow("password parameter")
        << "postgresql://zhang@server/team?password=s3cret" << password;
    QTest::newRow("encoded password parameter")
        << "postgresql://zhang@server/team?sslmode=require&pass%77ord=s3cret" << password;
    QTest::newRow("no user") << "postgresql://server/team"
                             << QStringLiteral("数据库地址不正确：缺少用户名") + form;
    QTest::newRow("no database") << "postgresql://zhang@server"
                                 << QStringLiteral("数据库地址不正确：缺少数据库名") + form;
    QTest::newRow("empty database")
        << "postgresql://zhang@server/" << QStringLiteral("数据库地址不正确：缺少数据库名") + form;
    const QString badPort =
        QStringLiteral("数据库地址不正确：端口应为 1 至 65535 之间的数字") + form;
    QTest::newRow("port not a number") << "postgresql://zhang@server:pg/team" << badPort;
    QTest::newRow("port too large") << "postgresql://zhang@server:65536/team" << badPort;
    QTest::newRow("port zero") << "postgresql://zhang@server:0/team" << badPort;
    QTest::newRow("port signed") << "postgresql://zhang@server:+5432/team" << badPort;
    QTest::newRow("port parameter not a number")
        << "postgresql://zhang@/team?host=/run/postgresql&port=x" << badPort;
    QTest::newRow("two servers") << "postgresql://zhang@a,b/team"
                                 << QStringLiteral("数据库地址不正确：只能写一个服务器") + form;
    QTest::newRow("unclosed IPv6") << "postgresql://zhang@[::1/team"
                                   << QStringLiteral("数据库地址不正确：服务器地址不完整") + form;
    QTest::newRow("a file") << "/home/zhang/userdb.mdb"
                            << QStringLiteral("数据库地址不正确：应以 postgresql:// 开头") + form;
}

void TestPgServer::uriRefused() {
    QFETCH(QString, uri);
    QFETCH(QString, message);
    PgUri parsed;
    QString error;
    QVERIFY(!parsePgUri(uri, &parsed, &error));
    QCOMPARE(error, message);
    QVERIFY2(!error.contains(QLatin1String("s3cret")), "a refusal never repeats the password");
}

// The URI the tests pass to the program names the server's socket folder: the
// program's check takes it as it is.
void TestPgServer::testServerUriAccepted() {
    PgTestDatabase db;
    QVERIFY(db.isValid());
    PgUri parsed;
    QString error;
    QVERIFY2(parsePgUri(db.uri, &parsed, &error), qPrintable(error));
    QCOMPARE(parsed.dbName, db.name);
    QCOMPARE(parsed.user, QStringLiteral("hdt_test"));
    QVERIFY2(parsed.host.startsWith(QLatin1Char('/')), qPrintable(parsed.host));
    QVERIFY(parsed.port > 0);
    QVERIFY(db.connect());
}

void TestPgServer::passwordNeverShown_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << "postgresql://kj@db.example/hdt"
                          << "postgresql://kj@db.example/hdt";
    QTest::newRow("in the user part") << "postgresql://kj:s3cret@db.example:5433/hdt"
                                      << "postgresql://kj:***@db.example:5433/hdt";
    QTest::newRow("an @ in the password") << "postgresql://kj:a@b@db.example/hdt"
                                          << "postgresql://kj:***@db.example/hdt";
    QTest::newRow("as a parameter") << "postgresql://kj@/hdt?host=/run/pg&password=s3cret&x=1"
                                    << "postgresql://kj@/hdt?host=/run/pg&password=***&x=1";
    QTest::newRow("percent-encoded parameter") << "postgresql://kj@/hdt?%70assword=s3cret"
                                               << "postgresql://kj@/hdt?%70assword=***";
}

// A message about a store names it, but never with its password: a refused
// address is said back to the user, on the screen or in a terminal's log.
void TestPgServer::passwordNeverShown() {
    QFETCH(QString, uri);
    QFETCH(QString, shown);
    QCOMPARE(shownPgUri(uri), shown);
}

namespace {

// The test server's role that must log in with a password, and its database,
// emptied and made a store once for this program.
const char* const kPasswordRolePassword = "hdt-pw-test";

QString passwordRoleUri() {
    QString error;
    const QString server = pgtest::serverUri(&error);
    if (server.isEmpty()) return {};
    return pgtest::uriForDatabase(server, QStringLiteral("hdt_pw"))
        .replace(QStringLiteral("postgresql://hdt_test@"), QStringLiteral("postgresql://hdt_pw@"));
}

bool makePasswordRoleStore(const QString& uri, QString* error) {
    pgtest::Connection c = pgtest::connect(
        uri + QStringLiteral("&password=") + QLatin1String(kPasswordRolePassword), error);
    if (!c) return false;
    if (!pgtest::exec(c.get(), "set client_min_messages = warning", {}, error) ||
        !pgtest::exec(c.get(), "drop schema public cascade", {}, error) ||
        !pgtest::exec(c.get(), "create schema public", {}, error))
        return false;
    PgBackend::setProcessPasswordPrompt([](const QString&) {
        return std::optional<QString>(QLatin1String(kPasswordRolePassword));
    });
    const bool made = schema::createPgStore(uri, schema::kDefaultPassword, error, 1000);
    PgBackend::setProcessPasswordPrompt({});
    return made;
}

}  // namespace

void TestPgServer::serverPasswordAsked_data() {
    QTest::addColumn<QString>("answer");  // "<cancel>", "<pgpass>" or the typed password
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("typed right") << QString::fromLatin1(kPasswordRolePassword) << true << QString();
    QTest::newRow("typed wrong") << "not-the-password" << false
                                 << "password authentication failed for user \"hdt_pw\"";
    QTest::newRow("cancelled") << "<cancel>" << false << "未输入数据库服务器用户hdt_pw的密码";
    // libpq's own password file answers first: nothing is asked then.
    QTest::newRow("password file") << "<pgpass>" << true << QString();
}

// A server that wants a password the URI never carries: the program asks its
// user once through the port, or lets libpq's password file answer.
void TestPgServer::serverPasswordAsked() {
    QFETCH(QString, answer);
    QFETCH(bool, opens);
    QFETCH(QString, refusal);
    const QString uri = passwordRoleUri();
    QVERIFY(!uri.isEmpty());
    static bool made = false;
    if (!made) {
        QString error;
        QVERIFY2(makePasswordRoleStore(uri, &error), qPrintable(error));
        made = true;
    }

    QTemporaryDir dir;
    const QByteArray passFile = QFile::encodeName(dir.filePath(QStringLiteral("pgpass")));
    if (answer == QLatin1String("<pgpass>")) {
        QFile file(dir.filePath(QStringLiteral("pgpass")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("*:*:*:hdt_pw:") + kPasswordRolePassword + "\n");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // Without a file of the test's own, none of the tester's may answer.
    qputenv("PGPASSFILE", passFile);

    ScriptedUi ui;
    if (answer == QLatin1String("<cancel>"))
        ui.answerSecret(std::nullopt);
    else if (answer != QLatin1String("<pgpass>"))
        ui.answerSecret(answer);
    DBAccess db(uri, &ui);
    db.setFatalHandler([] {});
    const bool connected = db.connect();
    qunsetenv("PGPASSFILE");
    QCOMPARE(connected, opens);
    if (answer == QLatin1String("<pgpass>")) {
        QVERIFY(ui.secretPrompts.isEmpty());
    } else {
        QCOMPARE(ui.secretPrompts.size(), 1);
        QCOMPARE(ui.secretPrompts[0], QStringLiteral("请输入数据库服务器用户hdt_pw的密码："));
    }
    if (opens) {
        QVERIFY(ui.messages.isEmpty());
        auto rs = db.query(QStringLiteral("select currency_id from acc_currency"));
        QVERIFY(rs && rs->recordCount() == 5);
    } else {
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].caption, QStringLiteral("Database error"));
        QVERIFY2(ui.messages[0].text.contains(refusal), qPrintable(ui.messages[0].text));
        // Neither the typed text nor the real password is said back.
        QVERIFY(!ui.messages[0].text.contains(QLatin1String(kPasswordRolePassword)));
        QVERIFY(!ui.messages[0].text.contains(QLatin1String("not-the-password")));
    }
}

QTEST_GUILESS_MAIN(TestPgServer)
#include "tst_pgserver.moc"
