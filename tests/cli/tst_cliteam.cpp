/*
 * Runs the store creator and the companion as programs of their own on a store in a temporary
 * directory and compares exit code, output and error text. A command goes through as(), which adds
 * the login, then cli(), which adds the store's path. init() provides a new directory but no
 * store, so makeTeam() or a run of HDT_INITDB comes before a login. Between runs, sql() and
 * DBAccess reach into the store directly. In the cases tested, code 2 goes with a call that does
 * not fit, such as a missing login, and code 1 with a request understood but refused.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "common/TextCodec.h"
#include "store/DBAccess.h"
#include "support/CliRun.h"
#include "support/ForeignStores.h"

// A team store through the companion: who may do what, the login it needs,
// the batch's way and the audit trail, as a script of a finance team runs them.
class TestCliTeam : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so a row never
    // sees the store of the row before.
    void init();
    void initdbMakesATeamStore_data();
    void initdbMakesATeamStore();
    void teamStoreHasNoInitialPassword();
    void loginIsNeeded_data();
    void loginIsNeeded();
    void repeatedFailuresWaitAcrossRuns();
    void makerCannotApproveOwnBatch();
    void editedAuditEntryIsFound();
    void enableTeamTurnsASingleStore();
    void laterVersionIsRefused();

private:
    // A password file holding `password`.
    QString secret(const QString& password) {
        // The file is named after the password, so two calls with the same password share one
        // path; a password used here must therefore also be a valid file name.
        const QString path = m_dir->filePath(password + QStringLiteral(".pw"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(password.toUtf8() + "\n");
        return path;
    }
    CliRun cli(const QStringList& args) {
        // The store option goes before the caller's arguments: as("li", {"status"}) ends up as
        // --db, the store's path, --user li, --user-password-file, the path of l1234.pw, status.
        return runCli(QStringLiteral(HDT_CLI), QStringList{"--db", m_store} + args);
    }
    // As `user`, whose password is the user's name's first letter and "1234".
    CliRun as(const QString& user, const QStringList& args) {
        return cli(QStringList{"--user", user, "--user-password-file",
                               secret(user.left(1) + QStringLiteral("1234"))} +
                   args);
    }
    // A team store with boss (admin), li (maker), wang (checker) and zhao
    // (maker and checker).
    void makeTeam() {
        const CliRun made = runCli(QStringLiteral(HDT_INITDB),
                                   {m_store, "--team", "--admin", "boss", "--password-file",
                                    secret(QStringLiteral("b1234"))});
        QVERIFY2(made.code == 0, qPrintable(made.err));
        for (const auto& [name, roles] : {std::pair{"li", "maker"}, std::pair{"wang", "checker"},
                                          std::pair{"zhao", "maker,checker"}}) {
            const QString n = QString::fromLatin1(name);
            const CliRun added =
                as("boss", {"add-user", n, QString::fromLatin1(roles), "--password-file",
                            secret(n.left(1) + QStringLiteral("1234"))});
            QVERIFY2(added.code == 0, qPrintable(added.err));
        }
    }
    QString list() {
        // One header line and one record of 1500.00, in GBK with CRLF line ends. The field 现代化支付行号
        // is left empty, so two commas meet.
        const QString path = m_dir->filePath(QStringLiteral("list.csv"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(textcodec::toGbk(
                QStringLiteral("行别,收款人账号,收款人户名,收款行行名,现代化支付行号,金额,用途\r\n"
                               "0,6222021234567890123,张三,恒川银行,,1500.00,货款\r\n"),
                false));
        return path;
    }
    void sql(const QString& statement) {
        QCOMPARE(foreignstore::exec(m_store, statement), QString());
    }

    // QTemporaryDir removes its directory when destroyed. The next init() replaces the pointer,
    // and with it go the store, password files and copies of the test before.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_store;
};

void TestCliTeam::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = m_dir->filePath(QStringLiteral("team.mdb"));
}

void TestCliTeam::initdbMakesATeamStore_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("approvals");  // as the trail names them
    QTest::newRow("one approval") << QStringList{"--team", "--admin", "boss"} << 0 << "1";
    QTest::newRow("two approvals")
        << QStringList{"--team", "--admin", "boss", "--approvals", "2"} << 0 << "2";
    // Options that do not belong together, or a number of approvals out of range, end with 2; the
    // name with a blank below is refused with 1 instead.
    QTest::newRow("--team without --admin") << QStringList{"--team"} << 2 << "";
    QTest::newRow("--admin without --team") << QStringList{"--admin", "boss"} << 2 << "";
    QTest::newRow("three approvals")
        << QStringList{"--team", "--admin", "boss", "--approvals", "3"} << 2 << "";
    QTest::newRow("a name with a blank") << QStringList{"--team", "--admin", "b oss"} << 1 << "";
}

void TestCliTeam::initdbMakesATeamStore() {
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, approvals);
    // The password file is supplied in every row, so a refusal comes from the row's options and
    // not from a missing password.
    const CliRun made =
        runCli(QStringLiteral(HDT_INITDB),
               QStringList{m_store, "--password-file", secret(QStringLiteral("b1234"))} + options);
    QCOMPARE(made.code, code);
    QCOMPARE(QFile::exists(m_store), code == 0);
    if (code != 0) return;
    const CliRun users = as("boss", {"list-users"});
    QCOMPARE(users.code, 0);
    // The whole output is compared: a heading and one tab-separated row. No display name was
    // given, so boss appears as both login name and display name.
    QCOMPARE(users.out, QStringLiteral("用户名\t显示名\t角色\t状态\nboss\tboss\t管理\t启用\n"));
    const CliRun trail = as("boss", {"audit"});
    // The number of approvals is read back from the trail; for the second row the text sought is
    // 每批须2人复核.
    QVERIFY2(trail.out.contains(QStringLiteral("每批须%1人复核").arg(approvals)),
             qPrintable(trail.out));
}

// Without a terminal a single store gets the initial password; a team store's
// administrator never does.
void TestCliTeam::teamStoreHasNoInitialPassword() {
    const CliRun made = runCli(QStringLiteral(HDT_INITDB), {m_store, "--team", "--admin", "boss"});
    QCOMPARE(made.code, 1);
    QVERIFY2(made.err.contains(QStringLiteral("a team store needs the administrator's password")),
             qPrintable(made.err));
    QVERIFY(!QFile::exists(m_store));
}

void TestCliTeam::loginIsNeeded_data() {
    QTest::addColumn<QStringList>("login");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no --user") << QStringList{} << 2 << "本数据库是多用户数据库，须以用户登录";
    // w turns into w1234, a real password but wang's, so the login as li fails.
    QTest::newRow("wrong password") << QStringList{"--user", "li", "--user-password-file", "w"} << 1
                                    << "用户名或密码错误，请重试";
    // The same message as for a wrong password: the answer does not reveal whether a name exists.
    QTest::newRow("unknown user") << QStringList{"--user", "sun", "--user-password-file", "l"} << 1
                                  << "用户名或密码错误，请重试";
    // The password is wang's own, so what stops this login is the account's state.
    QTest::newRow("disabled user") << QStringList{"--user", "wang", "--user-password-file", "w"}
                                   << 1 << "该用户已停用，不能登录，请与管理员联系";
    QTest::newRow("password file missing")
        << QStringList{"--user", "li", "--user-password-file", "/nonexistent/pw"} << 1
        << "无法读取密码文件";
    QTest::newRow("right password")
        << QStringList{"--user", "li", "--user-password-file", "l"} << 0 << "";
}

void TestCliTeam::loginIsNeeded() {
    QFETCH(QStringList, login);
    QFETCH(int, code);
    QFETCH(QString, message);
    makeTeam();
    QCOMPARE(as("boss", {"disable-user", "wang"}).code, 0);
    // The short names stand for the users' password files.
    for (QString& arg : login)
        if (arg == QLatin1String("w") || arg == QLatin1String("l"))
            arg = secret(arg + QStringLiteral("1234"));
    // Every role reads; each command, reading or not, needs the login (three
    // tries: a fourth failure would wait).
    for (const QStringList& command : {QStringList{"status"}, QStringList{"audit"},
                                       QStringList{"backup", m_dir->filePath("copy.mdb")}}) {
        const CliRun run = cli(login + command);
        QCOMPARE(run.code, code);
        if (!message.isEmpty()) QVERIFY2(run.err.contains(message), qPrintable(run.err));
        if (code != 0) QCOMPARE(run.out, QString());
    }
    // Only the row with the right password goes on: its loop wrote copy.mdb, which the restores
    // below read.
    if (code != 0) return;
    // A maker and checker reads but does not restore.
    const CliRun restore = as("zhao", {"--yes", "restore", m_dir->filePath("copy.mdb")});
    QCOMPARE(restore.code, 1);
    QVERIFY2(restore.err.contains(QStringLiteral("只有管理员可以恢复多用户数据库")),
             qPrintable(restore.err));
    // An administrator restores a team store's copy, never a single store's.
    QCOMPARE(as("boss", {"--yes", "restore", m_dir->filePath("copy.mdb")}).code, 0);
    const QString single = m_dir->filePath("single.mdb");
    QCOMPARE(runCli(QStringLiteral(HDT_INITDB), {single, "--password-file", secret("s1234")}).code,
             0);
    const CliRun back = as("boss", {"--yes", "restore", single});
    QCOMPARE(back.code, 1);
    QVERIFY2(back.err.contains(QStringLiteral("是单用户数据库，不能用它恢复多用户数据库")),
             qPrintable(back.err));
    // Still a team store after the refused restore: without a user the answer is 2 again.
    QCOMPARE(cli({"status"}).code, 2);
}

void TestCliTeam::repeatedFailuresWaitAcrossRuns() {
    makeTeam();
    const QString wrong = secret(QStringLiteral("bad1"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(cli({"--user", "li", "--user-password-file", wrong, "status"}).code, 1);
    // Kept in the store: each run was a program of its own.
    DBAccess db(m_store, nullptr);
    QVERIFY(db.connect());
    QCOMPARE(db.query(QStringLiteral("select failures from login_failure where name='li'"))
                 ->value(QStringLiteral("failures"))
                 .toInt(),
             3);
    db.disconnect();
    // Many failures: the wait (at most a quarter of an hour) outlasts the test.
    sql(QStringLiteral("update login_failure set failures=12"));
    // li comes with the right password here, so the refusal is the wait and not a wrong password.
    const CliRun held = as("li", {"status"});
    QCOMPARE(held.code, 1);
    QVERIFY2(held.err.contains(QStringLiteral("登录失败次数过多，请")), qPrintable(held.err));
    const CliRun trail = as("wang", {"audit"});
    // Three wrong passwords and the attempt refused by the wait make four entries.
    QCOMPARE(trail.out.count(QStringLiteral("\tli\tlogin-failed\t")), 4);
    // The administrator's new password lifts the wait.
    QCOMPARE(as("boss", {"set-password", "li", "--password-file", secret("l1234")}).code, 0);
    // The new password is the same l1234 as before, so this login works because the failures were
    // lifted, not because the password changed.
    QCOMPARE(as("li", {"status"}).code, 0);
}

void TestCliTeam::makerCannotApproveOwnBatch() {
    makeTeam();
    QCOMPARE(as("zhao", {"add-payer", "6222000000011111111111", "示例企业"}).code, 0);
    QCOMPARE(
        as("zhao", {"--yes", "import-transfers", list(), "--payer", "6222000000011111111111"}).code,
        0);
    QCOMPARE(as("zhao", {"submit", "transfers"}).code, 0);
    const CliRun own = as("zhao", {"approve", "transfers"});
    QCOMPARE(own.code, 1);
    QVERIFY2(own.err.contains(QStringLiteral("不能复核自己经手的批量")), qPrintable(own.err));
    const CliRun maker = as("li", {"approve", "transfers"});
    QCOMPARE(maker.code, 1);
    QVERIFY2(maker.err.contains(QStringLiteral("只有复核人员可以复核")), qPrintable(maker.err));
    // One approval is enough, since makeTeam() sets no --approvals. The two refusals above left
    // the batch waiting.
    QCOMPARE(as("wang", {"approve", "transfers"}).code, 0);
    const CliRun status = as("li", {"status", "transfers"});
    QCOMPARE(status.code, 0);
    for (const QString& line : {QStringLiteral("状态\t已复核\n"), QStringLiteral("提交\tzhao\t"),
                                QStringLiteral("复核\twang\t")})
        QVERIFY2(status.out.contains(line), qPrintable(status.out));
    // Rejected with a reason, shown until the next submit.
    QCOMPARE(as("wang", {"reject", "transfers"}).code, 1);
    QCOMPARE(as("wang", {"reject", "transfers", "--reason", "金额有误"}).code, 0);
    const CliRun back = as("li", {"status", "transfers"});
    QVERIFY2(back.out.contains(QStringLiteral("状态\t制单中\n")), qPrintable(back.out));
    QVERIFY2(back.out.contains(QStringLiteral("\t金额有误\n")), qPrintable(back.out));
    QCOMPARE(as("li", {"status", "nothing"}).code, 2);
}

void TestCliTeam::editedAuditEntryIsFound() {
    makeTeam();
    const CliRun intact = as("wang", {"audit", "--verify"});
    QCOMPARE(intact.code, 0);
    QVERIFY2(intact.err.contains(QStringLiteral("审计日志校验通过")), qPrintable(intact.err));
    // The entry's text changes from role maker to admin while its stored hash stays, which is the
    // mismatch --verify has to find.
    sql(
        QStringLiteral("update audit_log set after_value='添加用户，显示名li，角色admin' "
                       "where record_key='li'"));
    DBAccess db(m_store, nullptr);
    QVERIFY(db.connect());
    // The id is looked up because the message names the first entry that fails, here the edited
    // one.
    const QString id =
        db.query(QStringLiteral("select id from audit_log where record_key='li'"))->text("id");
    db.disconnect();
    const CliRun broken = as("wang", {"audit", "--verify"});
    QCOMPARE(broken.code, 1);
    QVERIFY2(broken.err.contains(QStringLiteral("审计日志自第%1条起校验失败").arg(id)),
             qPrintable(broken.err));
    // Entries removed from the end leave the chain whole, but not the hash
    // the register kept of them.
    sql(
        QStringLiteral("update audit_log set after_value='添加用户，显示名li，角色maker' "
                       "where record_key='li'"));
    // With the original text back word for word, the hash fits again; the text above must match
    // exactly what add-user writes.
    QCOMPARE(as("wang", {"audit", "--verify"}).code, 0);
    // This row plays the part of a generated file: it keeps the hash of the newest audit entry.
    sql(
        QStringLiteral("insert into written_file(data_set, file_path, written_at, record_count,"
                       " file_sha256, digest_text, content_sha256, audit_hash) values('transfers',"
                       " 'a.plz', '2027-01-02 10:00:00', 1, 'f', 'd', 'c', (select hash from"
                       " audit_log order by id desc limit 1))"));
    QCOMPARE(as("wang", {"audit", "--verify"}).code, 0);
    // Removes the entries with ids down to two below the highest: for a highest id of 9 these are
    // 7, 8 and 9. The entry whose hash the register row kept is among them.
    sql(QStringLiteral("delete from audit_log where id >= (select max(id) - 2 from audit_log)"));
    const CliRun cut = as("wang", {"audit", "--verify"});
    QCOMPARE(cut.code, 1);
    QVERIFY2(cut.err.contains(QStringLiteral("审计日志末尾的记录已被删除：生成记录中a.plz")),
             qPrintable(cut.err));
    // The trail still prints, and --since takes a day or a time.
    QCOMPARE(as("wang", {"audit", "--since", "2000-01-01"}).code, 0);
    // One line break means the heading alone: no entry is that late.
    QCOMPARE(as("wang", {"audit", "--since", "3000-01-01"}).out.count(QLatin1Char('\n')), 1);
    QCOMPARE(as("wang", {"audit", "--since", "yesterday"}).code, 2);
}

void TestCliTeam::enableTeamTurnsASingleStore() {
    QCOMPARE(runCli(QStringLiteral(HDT_INITDB), {m_store, "--password-file", secret("s1234")}).code,
             0);
    // No login yet: a single store takes commands without a user. The purpose added here is there
    // to be listed after the change.
    QCOMPARE(cli({"add-purpose", "货款"}).code, 0);
    QCOMPARE(cli({"status", "transfers"}).out.contains(QStringLiteral("单用户数据库")), true);
    const CliRun enabled =
        cli({"enable-team", "boss", "--password-file", secret("b1234"), "--approvals", "2"});
    QCOMPARE(enabled.code, 0);
    QVERIFY2(enabled.err.contains(QStringLiteral("已启用多用户：管理员为boss")),
             qPrintable(enabled.err));
    QCOMPARE(cli({"list", "purposes"}).code, 2);
    QCOMPARE(as("boss", {"list", "purposes"}).code, 0);
    const CliRun again = as("boss", {"enable-team", "other", "--password-file", secret("o1")});
    QCOMPARE(again.code, 1);
    QVERIFY2(again.err.contains(QStringLiteral("本数据库已是多用户数据库")), qPrintable(again.err));
}

void TestCliTeam::laterVersionIsRefused() {
    makeTeam();
    // SQLite keeps user_version in the database for the application's use. The number here has to
    // stay above the version the program itself writes, or the test loses its point.
    sql(QStringLiteral("pragma user_version=9"));
    const CliRun run = as("li", {"status"});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("数据库由较新版本的汇单通创建")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestCliTeam)
#include "tst_cliteam.moc"
