/*
 * Runs the store initialiser and the command-line companion as separate processes and judges them
 * by exit code, error text, printed lists and the files they leave. Each case makes a team store
 * of its own in the temporary directory and points m_store at it; as() then adds the store, the
 * user and a password file to a command. Nothing but the store carries over from one command to
 * the next. The signing material from initTestCase must exist before write() is used.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "common/TextCodec.h"
#include "signing/SigningFixtures.h"
#include "support/CliRun.h"

// The team store's guards through the companion: a checker imports nothing,
// the writer writes only the approved batch as approved, and a batch edited
// after its approval is not written.

namespace {

const QString kPayer = QStringLiteral("6222000000011111111111");

}  // namespace

class TestCliTeamGuards : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void checkerCannotImport();
    void editAfterApprovalIsNotWritten();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Writes the password to a file named after it and returns the path, "b1234" giving b1234.pw,
    // because the programs take passwords from files. A repeated call writes the same content
    // again.
    QString secret(const QString& password) {
        const QString file = path(password + QStringLiteral(".pw"));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly)) f.write(password.toUtf8() + "\n");
        return file;
    }
    // As `user`, whose password is the name's first letter and "1234".
    CliRun as(const QString& user, const QStringList& args) {
        // The options for store and user stand before the command. For "wang" the password file
        // holds "w1234", so the users have to be created with passwords of that form.
        return runCli(QStringLiteral(HDT_CLI),
                      QStringList{"--db", m_store, "--user", user, "--user-password-file",
                                  secret(user.left(1) + QStringLiteral("1234"))} +
                          args);
    }
    // A list with one payment, in GBK with CRLF line ends. Just the amount varies, so "100.00" and
    // "900.00" give the same payment with changed content.
    QString list(const QString& name, const QString& amount) {
        const QString file = path(name);
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(textcodec::toGbk(
                QStringLiteral("行别,收款人账号,收款人户名,收款行行名,现代化支付行号,金额,用途\r\n"
                               "0,6222021234567890123,张三,恒川银行,,%1,货款\r\n")
                    .arg(amount),
                false));
        return file;
    }
    QStringList write(const QString& name) {
        return {"write-transfers", path(name), "--cert", m_p12, "--pin-file", m_pinFile};
    }

    QTemporaryDir m_dir;
    // Set at the start of a case, before the first as(), which reads it.
    QString m_store;
    QString m_p12;
    QString m_pinFile;
};

// A team store with boss (admin), li (maker) and wang (checker), the payer
// account and a certificate to sign with.
void TestCliTeamGuards::initTestCase() {
    // A skip in initTestCase skips the cases as well, so none of them runs without a certificate.
    if (!fixtures::haveTool("certtool") || !fixtures::haveTool("openssl"))
        QSKIP("certtool and openssl are needed to make certificates");
    const QString key = path("kwn.key");
    const QString cert = path("kwn.pem");
    m_p12 = path("kwn.p12");
    QVERIFY(fixtures::makeKey(key));
    QVERIFY(
        fixtures::makeSelfSigned(m_dir.path(), key, {"命令行测试", "KWN", "1A2B3C", {}, {}}, cert));
    // The password given here must be the one written to the PIN file below, or the writer could
    // not open the key.
    QVERIFY(fixtures::makePkcs12(key, cert, "pw-1234", false, m_p12));
    m_pinFile = path("pin.txt");
    QVERIFY(fixtures::writeFile(m_pinFile, "pw-1234\n"));
}

void TestCliTeamGuards::checkerCannotImport() {
    m_store = path(QStringLiteral("checker.mdb"));
    const CliRun made = runCli(QStringLiteral(HDT_INITDB), {m_store, "--team", "--admin", "boss",
                                                            "--password-file", secret("b1234")});
    QVERIFY2(made.code == 0, qPrintable(made.err));
    // Adding users takes the administrator, so boss has to create li and wang before either can
    // act.
    QCOMPARE(as("boss", {"add-user", "li", "maker", "--password-file", secret("l1234")}).code, 0);
    QCOMPARE(as("boss", {"add-user", "wang", "checker", "--password-file", secret("w1234")}).code,
             0);
    // The same command is refused to wang and accepted from li. li's success is also needed
    // further on: the imports name this account as payer.
    const CliRun payer = as("wang", {"add-payer", kPayer, "示例企业"});
    QCOMPARE(payer.code, 1);
    QVERIFY2(payer.err.contains(QStringLiteral("不能修改基础资料")), qPrintable(payer.err));
    QCOMPARE(as("li", {"add-payer", kPayer, "示例企业"}).code, 0);

    const CliRun refused =
        as("wang", {"--yes", "import-transfers", list("a.csv", "100.00"), "--payer", kPayer});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("只有制单人员可以修改")), qPrintable(refused.err));
    // The refused import must leave no payment behind. After li's import the same name is found in
    // wang's listing, so a checker may read what they cannot change.
    QVERIFY(!as("li", {"list", "transfers"}).out.contains(QStringLiteral("张三")));
    QCOMPARE(
        as("li", {"--yes", "import-transfers", list("a.csv", "100.00"), "--payer", kPayer}).code,
        0);
    QVERIFY(as("wang", {"list", "transfers"}).out.contains(QStringLiteral("张三")));
}

// Tries the writer in three situations, before approval, after it and after a reopened batch was
// edited, and checks both the exit code and whether a file exists.
void TestCliTeamGuards::editAfterApprovalIsNotWritten() {
    m_store = path(QStringLiteral("approval.mdb"));
    const CliRun made = runCli(QStringLiteral(HDT_INITDB), {m_store, "--team", "--admin", "boss",
                                                            "--password-file", secret("b1234")});
    QVERIFY2(made.code == 0, qPrintable(made.err));
    QCOMPARE(as("boss", {"add-user", "li", "maker", "--password-file", secret("l1234")}).code, 0);
    QCOMPARE(as("boss", {"add-user", "wang", "checker", "--password-file", secret("w1234")}).code,
             0);
    QCOMPARE(as("li", {"add-payer", kPayer, "示例企业"}).code, 0);
    QCOMPARE(
        as("li", {"--yes", "import-transfers", list("b.csv", "100.00"), "--payer", kPayer}).code,
        0);

    // Not yet approved: nothing written, the state named.
    const CliRun early = as("wang", write("early.plz"));
    // wang runs the same kind of command successfully once the batch is approved, so the refusal
    // here comes from the state and not from the role.
    QCOMPARE(early.code, 1);
    QVERIFY2(early.err.contains(QStringLiteral("制单中")), qPrintable(early.err));
    QVERIFY(!QFile::exists(path("early.plz")));

    QCOMPARE(as("li", {"submit", "transfers"}).code, 0);
    QCOMPARE(as("wang", {"approve", "transfers"}).code, 0);
    const CliRun written = as("wang", write("approved.plz"));
    QVERIFY2(written.code == 0, qPrintable(written.err));
    QVERIFY(QFile::exists(path("approved.plz")));

    // Held while approved; reopened, edited by a new import, not written.
    const CliRun held =
        as("li", {"--yes", "import-transfers", list("c.csv", "900.00"), "--payer", kPayer});
    // li has the right role; the approved state is what stops the import.
    QCOMPARE(held.code, 1);
    QVERIFY2(held.err.contains(QStringLiteral("已复核")), qPrintable(held.err));
    // The way back to an editable batch. The import that follows brings the amount 900.00 and
    // leaves the batch in making, so the next write is refused for want of a new approval.
    QCOMPARE(as("li", {"reject", "transfers", "--reason", "改金额"}).code, 0);
    QCOMPARE(
        as("li", {"--yes", "import-transfers", list("c.csv", "900.00"), "--payer", kPayer}).code,
        0);
    const CliRun edited = as("wang", write("edited.plz"));
    QCOMPARE(edited.code, 1);
    QVERIFY2(edited.err.contains(QStringLiteral("制单中")), qPrintable(edited.err));
    QVERIFY(!QFile::exists(path("edited.plz")));

    const CliRun verified = as("wang", {"audit", "--verify"});
    QVERIFY2(verified.code == 0, qPrintable(verified.err));
    // The tabs in the expected texts tie user, action and data set together as neighbouring
    // columns. The entries may stand in any order in the output.
    const CliRun trail = as("wang", {"audit"});
    QCOMPARE(trail.code, 0);
    for (const char* entry :
         {"\tli\timport\ttransfers\t", "\tli\tsubmit\ttransfers\t", "\twang\tapprove\ttransfers\t",
          "\twang\twrite\ttransfers\t", "\tli\treject\ttransfers\t"})
        QVERIFY2(trail.out.contains(QString::fromLatin1(entry)), qPrintable(trail.out));
}

QTEST_GUILESS_MAIN(TestCliTeamGuards)
#include "tst_cliteamguards.moc"
