/*
 * Starts the command-line program as a process of its own on a store the test prepared, and checks
 * its exit code, its two output streams, the files it leaves and the store afterwards. The key,
 * certificate and PIN file are made once for the whole run, the store anew for each test and data
 * row, while the folder for files is shared. cli() disconnects the test's own store before it
 * starts the program. The exit codes expected are 0 for success, 1 for a refusal or failure, 2 for
 * wrong usage and 3 for a question left without a yes. Files with a wrong summary are signed
 * inside the test through runWriter(), because the program itself is not asked to write them.
 */
#include <gnutls/abstract.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "batch/XlsxReader.h"
#include "billpool/BillWriter.h"
#include "common/Amount.h"
#include "common/AppContext.h"
#include "common/SaveTarget.h"
#include "common/TextCodec.h"
#include "payroll/LaborageWriter.h"
#include "signing/CertificateSigner.h"
#include "signing/SigningFixtures.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "transfer/TransferWriter.h"
#include "uploadfile/UploadFileCheck.h"
#include "uploadfile/WriterRun.h"

// The command-line companion, run as a program on small fixtures.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once before the first test, and init before each test function and
    // each of its data rows.
    void initTestCase();
    void init();
    void helpAndUsage_data();
    void helpAndUsage();
    void listEmptyStore();
    void importWithPayerThenList();
    void listFindPrintsTheRowsTheTabShows();
    void importAsksBeforeReplacing();
    void importRollsBackAtBadRecord();
    void importPayerChecks_data();
    void importPayerChecks();
    void importWithoutPayerAccounts();
    void writeVerifyAndLoadBack();
    void wrongPinLeavesNoFile();
    void verifyFindsTamperedFile();
    void verifyFindsSummaryDisagreeing_data();
    void verifyFindsSummaryDisagreeing();
    void verifyChecksTheSigner_data();
    void verifyChecksTheSigner();
    void largeBatchVerifiesAndLoadsBack();
    void payersAndPurposesRoundTrip();
    void payrollImportWriteVerifyAndLoadBack();
    void payrollRefusals();
    void billsImportListWriteVerify_data();
    void billsImportListWriteVerify();
    void billsImportRefusalsAndQuestion();
    void billsVerifyFindsSummaryDisagreeing_data();
    void billsVerifyFindsSummaryDisagreeing();
    void purposeExportAsksForNumberedFiles();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void exportListRoundTrip_data();
    void exportListRoundTrip();
    void exportListRefusals();
    void duplicatesAndRepeatsNeedYes();
    void registerFailureAndFileStates();
    void historyCheckRechecksEveryFile();
    void reviewWritesPdf();
    void reviewFollowsSaveRules_data();
    void reviewFollowsSaveRules();
    void checkListReportsAndExits();
    void keptBatchesListAndRestore();

private:
    // What one run of the program left behind. The code is -1 when the program did not start or
    // did not finish in time, which no test expects.
    struct Run {
        int code;
        QString out;
        QString err;
    };
    Run cli(const QStringList& args, const QString& workDir = {});
    // Names are relative to the shared folder, so a file from an earlier test may still be there.
    // A command that asks before overwriting then ends with 3 unless the test uses a new name,
    // removes the file or passes --yes.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void writeList(const QString& name, const QStringList& records);
    void writePayrollList(const QString& name, const QStringList& records);
    // Returns an empty path when a step failed; callers check for that first.
    QString writeSignedFile();

    QTemporaryDir m_dir;
    // Declared before the store, which is given a pointer to it: members are destroyed in reverse
    // order, so the store goes first.
    std::unique_ptr<ScriptedUi> m_ui;
    std::unique_ptr<TestStore> m_store;
    // The key and certificate in one password-protected file, as --cert takes it.
    QString m_p12;
    // The same certificate as PEM, for checks that do not go through the program.
    QString m_cert;
    QString m_pinFile;
};

const QString kPayer = QStringLiteral("6222000000011111111111");

// A writer's profile without its check of the totals against the store: what a
// broken or forged writer would sign, for verify to find.
WriterProfile withoutTotalsCheck(WriterProfile profile) {
    // Works on its own copy, as the profile is passed by value.
    profile.totalsQuery.clear();
    return profile;
}
const QString kPayerName = QStringLiteral("恒川测试企业");
// 19 digits where kPayer has 22. The tests register it as the account of a private person, which
// may pay payees in the bank only.
const QString kPersonal = QStringLiteral("6222000000011111111");

// A skip in this function skips the whole test program, since hardly a test here can do without
// the certificate or the store set-up around it.
void TestCli::initTestCase() {
    if (!fixtures::haveTool("certtool") || !fixtures::haveTool("openssl"))
        QSKIP("certtool and openssl are needed to make certificates");
    const QString key = path("kwn.key");
    m_cert = path("kwn.pem");
    m_p12 = path("kwn.p12");
    QVERIFY(fixtures::makeKey(key));
    // The subject name and the code 1A2B3C are what verify has to print later. OU=KWN is what it
    // demands of a signer. The two empty values leave the validity to the fixture.
    QVERIFY(fixtures::makeSelfSigned(m_dir.path(), key, {"命令行测试", "KWN", "1A2B3C", {}, {}},
                                     m_cert));
    QVERIFY(fixtures::makePkcs12(key, m_cert, "pw-1234", false, m_p12));
    m_pinFile = path("pin.txt");
    // The line end is not part of the PIN: the password of the file made above is "pw-1234" alone.
    QVERIFY(fixtures::writeFile(m_pinFile, "pw-1234\n"));
}

void TestCli::init() {
    // The old store goes before the ui object it points to is replaced on the next line.
    m_store.reset();
    m_ui = std::make_unique<ScriptedUi>();
    m_store = std::make_unique<TestStore>(m_ui.get());
}

TestCli::Run TestCli::cli(const QStringList& args, const QString& workDir) {
    // The store is the test's; let the program have it alone.
    m_store->db->disconnect();
    // Both streams are kept apart, because the tests tell results on standard output from messages
    // on standard error.
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // Without a controlling terminal, as a script runs it: a PIN is never
    // asked on the terminal of whoever runs the tests.
    p.setChildProcessModifier([] { ::setsid(); });
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    // --db comes before the command, so every run works on the store of the current test. HDT_CLI
    // is the program's path, set by the build.
    p.start(QStringLiteral(HDT_CLI), QStringList{"--db", m_store->path} + args);
    // Standard input is at its end from the start, so a question finds no answer there and the
    // program cannot wait for one.
    p.closeWriteChannel();
    // Also false when the program could not be started. Two minutes leave room for the batch of
    // 32767 records.
    if (!p.waitForFinished(120000)) return {-1, {}, {}};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// One CSV list of transfers: the first field of a record is 0 for a payee in the bank and 1 for
// another bank. An empty text gives an empty line. A failed write is reported, but the QVERIFY
// leaves only this helper, so the caller goes on.
void TestCli::writeList(const QString& name, const QStringList& records) {
    QByteArray bytes = "行别,收款人账号,户名,开户行,行号,金额,用途\r\n";
    for (const QString& r : records) bytes += r.toUtf8() + "\r\n";
    QVERIFY(fixtures::writeFile(path(name), bytes));
}

// The same for payroll: account, name, kind of certificate, its number, amount. There is no field
// for the purpose.
void TestCli::writePayrollList(const QString& name, const QStringList& records) {
    QByteArray bytes = "账号,户名,证件类型,证件号码,金额\r\n";
    for (const QString& r : records) bytes += r.toUtf8() + "\r\n";
    QVERIFY(fixtures::writeFile(path(name), bytes));
}

void TestCli::helpAndUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    // Exit code 2 is kept for a command line that cannot be understood; help that was asked for
    // ends with 0.
    QTest::newRow("program help") << QStringList{"--help"} << 0 << "verify FILE";
    QTest::newRow("command help") << QStringList{"write-transfers", "--help"} << 0 << "--pin-file";
    QTest::newRow("no command") << QStringList{} << 2 << "COMMAND";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command";
    QTest::newRow("unknown option")
        << QStringList{"list", "payers", "--pin", "1"} << 2 << "unknown option";
    QTest::newRow("missing argument") << QStringList{"load-transfers"} << 2 << "load-transfers";
    QTest::newRow("bad list") << QStringList{"list", "cats"} << 2 << "list transfers";
    QTest::newRow("payroll command help")
        << QStringList{"write-payroll", "--help"} << 0 << "--pin-file";
    QTest::newRow("payroll load without file")
        << QStringList{"load-payroll"} << 2 << "load-payroll FILE.dfz";
}

void TestCli::helpAndUsage() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, expected);
    const Run r = cli(args);
    QCOMPARE(r.code, code);
    // Both streams are searched together, so the row does not have to say whether a text is help
    // or an error.
    QVERIFY2((r.out + r.err).contains(expected), qPrintable(r.out + r.err));
}

void TestCli::listEmptyStore() {
    const Run r = cli({"list", "transfers"});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // The heading and the totals line. The tab's placeholder row for an empty batch is not
    // printed.
    QCOMPARE(lines.size(), 2);  // no placeholder row
    QVERIFY(lines[0].startsWith("序号\t付款人账号\t"));
    QVERIFY(!lines[0].contains("流水号"));  // hidden on the tab
    QCOMPARE(lines[1], QString("总笔数\t0\t总金额\t0.00\t大写金额\t"));
}

void TestCli::importWithPayerThenList() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    // 1234.5 and 0.5 add up to the 1,235.00 of the totals line. The quoted name checks that quotes
    // go and "&" stays.
    writeList("a.csv", {"0,6222000000012222222222,张三,,,1234.5,工资",
                        "1,12345-678,\"李四 & 王五\",他行,123456789012,0.5,货款"});
    const Run r = cli({"import-transfers", path("a.csv"), "--payer", kPayer});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains("导入批量付款文件完毕"), qPrintable(r.err));
    // cli() has disconnected the test's store, so it is opened again before the query.
    m_store->db->connect();
    auto rs = m_store->db->query("select distinct pay_acc_no, pay_acc_name from payment");
    // One distinct row for two records means that both carry the same payer and that his name was
    // taken from the register.
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->text("pay_acc_no"), kPayer);
    QCOMPARE(rs->text("pay_acc_name"), kPayerName);

    const Run list = cli({"list", "transfers"});
    QCOMPARE(list.code, 0);
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[1].startsWith("1\t" + kPayer + "\t" + kPayerName + "\t"));
    // Amounts are listed with thousands separators and two decimals, whatever form the list had.
    QVERIFY(lines[1].contains("\t1,234.50\t工资"));
    QVERIFY(lines[2].startsWith("2\t"));
    QCOMPARE(lines[3], QString("总笔数\t2\t总金额\t1,235.00\t大写金额\t壹仟贰佰叁拾伍元"));
}

// list --find prints the rows the tab's find box shows, with their numbers in
// the batch and the panels of the whole batch.
void TestCli::listFindPrintsTheRowsTheTabShows() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    writeList("a.csv", {"0,6222000000012222222222,张三,,,1234.5,工资",
                        "1,12345-678,\"Li & Wang\",他行,123456789012,0.5,货款"});
    QCOMPARE(cli({"import-transfers", path("a.csv"), "--payer", kPayer}).code, 0);
    const QString panels("总笔数\t2\t总金额\t1,235.00\t大写金额\t壹仟贰佰叁拾伍元");
    // Each search text must find just one of the two records: an amount typed without its
    // separator, a name in other letter case, a purpose, and the beginning of an account.
    const QList<std::pair<QString, QString>> cases = {
        {"1234.5", "1\t"}, {"li & WANG", "2\t"}, {"货款", "2\t"}, {"12345-6", "2\t"}};
    for (const auto& [find, number] : cases) {
        const Run r = cli({"list", "transfers", "--find", find});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        // The heading, the one hit and the totals.
        QCOMPARE(lines.size(), 3);
        // A hit keeps its number in the batch: the second record is printed as 2 although it is
        // the only one shown.
        QVERIFY2(lines[1].startsWith(number), qPrintable(find));
        QCOMPARE(lines[2], panels);
    }
    // With no hit the heading and the totals of the whole batch remain, and the totals do not
    // shrink to the hits.
    const QStringList none =
        cli({"list", "transfers", "--find", "赵六"}).out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(none.size(), 2);
    QCOMPARE(none[1], panels);
}

void TestCli::importAsksBeforeReplacing() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    writeList("a.csv", {"0,6222000000012222222222,张三,,,10,工资"});
    QCOMPARE(cli({"import-transfers", path("a.csv"), "--payer", kPayer}).code, 0);
    writeList("b.csv", {"0,6222000000013333333333,赵六,,,20,工资",
                        "0,6222000000014444444444,钱七,,,30,工资"});
    // Without --yes the question counts as declined: the code is 3, the question is on standard
    // error and the old batch of one record stays.
    const Run declined = cli({"import-transfers", path("b.csv"), "--payer", kPayer});
    QCOMPARE(declined.code, 3);
    QVERIFY(declined.err.contains("文件导入时原有数据将被全部清空"));
    QCOMPARE(m_store->count("payment"), 1);

    const Run accepted = cli({"--yes", "import-transfers", path("b.csv"), "--payer", kPayer});
    QCOMPARE(accepted.code, 0);
    QCOMPARE(m_store->count("payment"), 2);
}

// A batch an import replaced is listed by batches and brought back by
// restore-batch after the question; the batch it replaces is kept in turn.
void TestCli::keptBatchesListAndRestore() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    const Run none = cli({"batches", "transfers"});
    QCOMPARE(none.code, 0);
    // No batch was replaced yet, so only the heading is printed.
    QCOMPARE(none.out, QString("序号\t时间\t原因\t操作员\t笔数\t金额合计\n"));
    // Two records of 10 and 40 yuan: the 2 and 50.00 expected below identify this batch after
    // b.csv has replaced it.
    writeList("a.csv", {"0,6222000000012222222222,张三,,,10,工资",
                        "0,6222000000012222222223,李四,,,40,工资"});
    QCOMPARE(cli({"import-transfers", path("a.csv"), "--payer", kPayer}).code, 0);
    const Run before = cli({"list", "transfers"});
    writeList("b.csv", {"0,6222000000013333333333,赵六,,,20,工资"});
    QCOMPARE(cli({"--yes", "import-transfers", path("b.csv"), "--payer", kPayer}).code, 0);

    QStringList lines = cli({"batches", "transfers"}).out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The columns are number, time, reason with the name of the file that replaced the batch,
    // operator, count and total. The operator is empty here.
    QVERIFY2(QRegularExpression(
                 "^1\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t导入清单（b.csv）\t\t2\t50.00$")
                 .match(lines[1])
                 .hasMatch(),
             qPrintable(lines[1]));
    // The kept batches of payroll are separate: the transfer import adds nothing there.
    QVERIFY(cli({"batches", "payroll"}).out.count('\n') == 1);

    const Run declined = cli({"restore-batch", "transfers", "1"});
    QCOMPARE(declined.code, 3);
    QVERIFY2(declined.err.contains("文件导入时原有数据将被全部清空"), qPrintable(declined.err));
    // The declined restore left the one record of b.csv.
    QCOMPARE(m_store->count("payment"), 1);

    const Run restored = cli({"--yes", "restore-batch", "transfers", "1"});
    QVERIFY2(restored.code == 0, qPrintable(restored.err));
    QVERIFY2(restored.err.contains("已恢复以前的批次：2笔，金额合计50.00元"),
             qPrintable(restored.err));
    // The whole printed list is equal, so order, payer and texts came back as well as the amounts.
    QCOMPARE(cli({"list", "transfers"}).out, before.out);
    // Still one kept batch: the restored one left the list and the batch of b.csv, 1 record of
    // 20.00, took its place.
    lines = cli({"batches", "transfers"}).out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].endsWith("\t恢复以前的批次\t\t1\t20.00"), qPrintable(lines[1]));

    const Run missing = cli({"--yes", "restore-batch", "transfers", "2"});
    // A number beyond the kept batches is a refusal with code 1, while a text that is no number is
    // wrong usage with code 2.
    QCOMPARE(missing.code, 1);
    QVERIFY2(missing.err.contains("没有第2个以前的批次（共1个）"), qPrintable(missing.err));
    QCOMPARE(cli({"restore-batch", "transfers", "x"}).code, 2);
    QCOMPARE(cli({"restore-batch", "cats", "1"}).code, 2);
    QCOMPARE(cli({"batches"}).code, 2);
}

void TestCli::importRollsBackAtBadRecord() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    writeList("a.csv", {"0,6222000000012222222222,张三,,,10,工资"});
    QCOMPARE(cli({"import-transfers", path("a.csv"), "--payer", kPayer}).code, 0);
    writeList("bad.csv", {"0,6222000000013333333333,赵六,,,20,工资", "",
                          "2,6222000000014444444444,钱七,,,30,工资"});
    const Run r = cli({"--yes", "import-transfers", path("bad.csv"), "--payer", kPayer});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("第2条记录中的收款人账户类别不可识别，文件导入被中止"),
             qPrintable(r.err));
    m_store->db->connect();
    auto rs = m_store->db->query("select rec_acc_name from payment");
    QCOMPARE(rs->recordCount(), 1);
    // The old record is there and the good first record of bad.csv is not, so the import was
    // undone as a whole.
    QCOMPARE(rs->text("rec_acc_name"), QString("张三"));
    QCOMPARE(m_store->count("payee_acc"), 1);  // the payee of the rolled-back file is gone too
}

void TestCli::importPayerChecks_data() {
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("payerOption");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("payerAfter");  // of every instruction; empty: the old batch stays
    // The two lists differ only in whether a payee of another bank occurs; that decides if a
    // personal account may pay.
    const QStringList inBank{"0,6222000000012222222222,张三,,,10,工资"};
    const QStringList otherBank{"0,6222000000012222222222,张三,,,10,工资",
                                "1,12345-678,李四,他行,123456789012,5,货款"};
    QTest::newRow("maintained account")
        << otherBank << QStringList{"--payer", kPayer} << 0 << "导入批量付款文件完毕" << kPayer;
    QTest::newRow("personal account for in-bank payees")
        << inBank << QStringList{"--payer", kPersonal} << 0 << "导入批量付款文件完毕" << kPersonal;
    QTest::newRow("personal account for other-bank payees")
        << otherBank << QStringList{"--payer", kPersonal} << 1
        << "收款账号有他行账号，不能选择个人账号为付款账号" << QString();
    // The account is well formed but not in the register. Only accounts kept there can pay.
    QTest::newRow("account not maintained")
        << inBank << QStringList{"--payer", "6222000000019999999999"} << 1
        << "6222000000019999999999不是已维护的付款人账户" << QString();
    // The option itself is missing, which is wrong usage and not a refused payer, hence code 2.
    QTest::newRow("no --payer") << inBank << QStringList{} << 2 << "--payer ACCOUNT" << QString();
    // A list without records succeeds and empties the batch. The payer column is not looked at,
    // since no instruction is left to compare.
    QTest::newRow("heading only") << QStringList{} << QStringList{"--payer", kPayer} << 0
                                  << "导入批量付款文件完毕"
                                  << "";
}

// The payer gets the payer dialog's checks before the batch is touched, and
// is stored with the records in one transaction: a refused payer leaves the
// old batch as it was, and no instruction ever keeps the placeholder payer.
void TestCli::importPayerChecks() {
    QFETCH(QStringList, records);
    QFETCH(QStringList, payerOption);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, payerAfter);
    // Both accounts are registered, so the rows for the personal account are decided by the
    // payee's bank and not by a missing entry.
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?), (?, '个人')",
                  {kPayer, kPayerName, kPersonal});
    // The old batch, recognised later by its serial number OLD1. --yes below answers the question
    // it causes.
    m_store->exec(
        "insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_type, "
        "rec_acc_no, rec_acc_name, pay_amt, remark, enter_no) values('OLD1', ?, ?, '0', "
        "'6222000000015555555555', '旧', 100, '旧用途', 1)",
        {kPayer, kPayerName});
    writeList("a.csv", records);

    const Run r = cli(QStringList{"--yes", "import-transfers", path("a.csv")} + payerOption);

    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    m_store->db->connect();
    auto rs = m_store->db->query("select serial_no, pay_acc_no from payment order by enter_no");
    QVERIFY(rs);
    // Told apart by the exit code, not by the payer column: the old instruction must be the only
    // one.
    if (code != 0) {
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(rs->text("serial_no"), QString("OLD1"));
        return;
    }
    // Compares the count first, as the loop below would pass on an empty result.
    QCOMPARE(rs->recordCount(), records.size());
    for (; !rs->eof(); rs->moveNext()) QCOMPARE(rs->text("pay_acc_no"), payerAfter);
}

void TestCli::importWithoutPayerAccounts() {
    writeList("a.csv", {"0,6222000000012222222222,张三,,,10,工资"});
    const Run r = cli({"import-transfers", path("a.csv"), "--payer", kPayer});
    QCOMPARE(r.code, 1);
    // With no account registered at all the user is sent to the account maintenance, instead of
    // being told that this one account is unknown.
    QVERIFY2(r.err.contains("您还未添加过付款人账户，请先进行‘付款人账户维护’操作"),
             qPrintable(r.err));
    QCOMPARE(m_store->count("payment"), 0);
}

void TestCli::writeVerifyAndLoadBack() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    // "<", ">" and "&" need escaping in XML, and 𠀀 lies outside the Basic Multilingual Plane, two
    // UTF-16 units in a QString. All of them must survive writing and loading back.
    writeList("a.csv", {"0,6222000000012222222222,张三 <总部>,,,1234.5,工资",
                        "1,12345-678,李四&王五𠀀,他行,123456789012,0.5,货款"});
    QCOMPARE(cli({"import-transfers", path("a.csv"), "--payer", kPayer}).code, 0);
    const Run before = cli({"list", "transfers"});

    const QString out = path("batch.plz");
    const Run w = cli({"write-transfers", out, "--cert", m_p12, "--pin-file", m_pinFile});
    QVERIFY2(w.code == 0, qPrintable(w.err));
    QVERIFY(w.err.contains("批量转账文件生成完毕"));
    // The PIN must not turn up in the output.
    QVERIFY(!w.err.contains("pw-1234"));

    const Run v = cli({"verify", out});
    QVERIFY2(v.code == 0, qPrintable(v.err));
    // verify prints the signer's name and certificate code as initTestCase put them into the
    // certificate.
    QVERIFY(v.out.contains("命令行测试"));
    QVERIFY(v.out.contains("1A2B3C"));
    QVERIFY(v.out.contains("总笔数\t2"));

    // Writing over an existing file needs --yes.
    const Run again = cli({"write-transfers", out, "--cert", m_p12, "--pin-file", m_pinFile});
    QCOMPARE(again.code, 3);
    QVERIFY(again.err.contains("该文件名已经存在，是否覆盖原有文件?"));

    // Loading it back gives the same batch.
    const Run load = cli({"--yes", "load-transfers", out});
    QVERIFY2(load.code == 0, qPrintable(load.err));
    // The upload file carries no payee bank name (收款行行名, column 7).
    auto withoutBankName = [](const QString& text) {
        QStringList lines = text.split('\n');
        for (QString& line : lines) {
            QStringList cells = line.split('\t');
            // Ten cells mark the heading and the records. The totals line has six and is left
            // alone. Index 6 is the seventh column.
            if (cells.size() == 10) cells.removeAt(6);
            line = cells.join('\t');
        }
        return lines;
    };
    const Run after = cli({"list", "transfers"});
    QCOMPARE(withoutBankName(after.out), withoutBankName(before.out));
}

void TestCli::wrongPinLeavesNoFile() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    writeList("a.csv", {"0,6222000000012222222222,张三,,,10,工资"});
    QCOMPARE(cli({"import-transfers", path("a.csv"), "--payer", kPayer}).code, 0);
    const QString wrong = path("wrong.txt");
    // A readable file with the wrong content, so the failure comes from opening the certificate
    // file and not from reading the PIN.
    QVERIFY(fixtures::writeFile(wrong, "not-the-pin\n"));
    const QString out = path("nope.plz");
    const Run r = cli({"write-transfers", out, "--cert", m_p12, "--pin-file", wrong});
    QCOMPARE(r.code, 1);
    // Two messages: the reason, then the general one that the file was not made.
    QVERIFY(r.err.contains("数据签名失败"));
    QVERIFY(r.err.contains("文件读写错误，批量转账文件生成失败"));
    QVERIFY(!QFile::exists(out));
}

// Imports two records of 100 and 200 yuan and has the program sign them. The tests that alter the
// file look for these amounts, so they cannot be changed here alone.
QString TestCli::writeSignedFile() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    writeList("a.csv", {"0,6222000000012222222222,张三,,,100,工资",
                        "0,6222000000013333333333,李四,,,200,工资"});
    if (cli({"import-transfers", path("a.csv"), "--payer", kPayer}).code != 0) return {};
    const QString out = path("signed.plz");
    // An earlier test or row may have left the file, and writing over it would be a question that
    // ends the run with 3.
    QFile::remove(out);
    if (cli({"write-transfers", out, "--cert", m_p12, "--pin-file", m_pinFile}).code != 0)
        return {};
    return out;
}

void TestCli::verifyFindsTamperedFile() {
    const QString file = writeSignedFile();
    QVERIFY(!file.isEmpty());
    QByteArray bytes = fixtures::readFile(file);
    const QByteArray from = "<Money>200.00</Money>";
    // Guards the replacement: without a match the file would stay intact and the test would prove
    // nothing.
    QVERIFY(bytes.contains(from));
    // The text has the same length and the XML stays well formed, so only the content differs from
    // what was signed.
    bytes.replace(from, "<Money>900.00</Money>");
    QVERIFY(fixtures::writeFile(file, bytes));
    const Run r = cli({"verify", file});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("签名摘要与文件内容不符"), qPrintable(r.err));

    // A file cut off in its summary has to end with 1 too, and not with a crash.
    QVERIFY(fixtures::writeFile(file, "<BPFile><Summary>"));
    QCOMPARE(cli({"verify", file}).code, 1);
}

void TestCli::verifyFindsSummaryDisagreeing_data() {
    QTest::addColumn<bool>("payroll");
    QTest::newRow("transfer file") << false;
    QTest::newRow("payroll file") << true;
}

void TestCli::verifyFindsSummaryDisagreeing() {
    // A properly signed file whose summary counts three records but holds two,
    // and one whose total is off.
    QFETCH(bool, payroll);
    const QString acc1 = QStringLiteral("6222000000012222222222");
    const QString acc2 = QStringLiteral("6222000000013333333333");
    // Both branches store two records of 10000 and 20000 fen, 300.00 yuan together, so the same
    // inputs serve both file kinds.
    if (payroll) {
        m_store->exec(
            "insert into person_payee_acc values(?, '张三', '2', 'A1'), "
            "(?, '李四', '2', 'A2')",
            {acc1, acc2});
        m_store->exec(
            "insert into laborage values('1', ?, 10000, '代发', 1), "
            "('2', ?, 20000, '代发', 2)",
            {acc1, acc2});
    } else {
        m_store->exec(
            "insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_type, "
            "rec_acc_no, rec_acc_name, rec_bank_id, pay_amt, remark, enter_no) values "
            "('1', ?, ?, '0', ?, '张三', '000000000', 10000, '工资', 1), "
            "('2', ?, ?, '0', ?, '李四', '000000000', 20000, '工资', 2)",
            {kPayer, kPayerName, acc1, kPayer, kPayerName, acc2});
    }
    // The writer runs inside the test and not as the program, because the totals check has to be
    // taken out of its profile.
    AppContext ctx(*m_store->db, *m_ui, m_dir.path());
    ctx.batchPayerAccNo = kPayer;
    WriterInput input;
    // The heading and two records, as a tab with this batch would report them.
    input.gridRows = 3;
    input.firstCell = "1";
    // The summary is written from these two panel texts: the count says 3 while the store holds 2
    // records, and the total is right.
    input.panelCount = "3";
    input.panelTotal = "300.00";
    const QString out = path(payroll ? "summary.dfz" : "summary.plz");
    input.presetPath = out;
    // Captures `input` by reference, so the changed panels below take effect in the second call.
    // Each call uses up one scripted PIN and starts without the old file, which saves the
    // overwrite question.
    auto write = [&] {
        m_ui->answerSecret(QString("pw-1234"));
        QFile::remove(out);
        const auto factory = signingComponentFactory(SigningConfig::pkcs12File(m_p12), *m_ui);
        return runWriter(ctx.db, ctx.ui,
                         withoutTotalsCheck(payroll ? payroll::laborageWriterProfile()
                                                    : transfer::transferWriterProfile(kPayer)),
                         input, factory);
    };
    QCOMPARE(write(), WriterOutcome::Written);
    const Run count = cli({"verify", out});
    QCOMPARE(count.code, 1);
    QVERIFY2(count.err.contains("汇总笔数与记录笔数不符"), qPrintable(count.err));

    // Now the count is right and the total is ten times too high, so the other check has to find
    // it.
    input.panelCount = "2";
    input.panelTotal = "3,000.00";
    // The same batch again: the register knows it.
    m_ui->answerQuestion(true);
    QCOMPARE(write(), WriterOutcome::Written);
    // One question in both runs together: the first writing asked nothing, the second asked about
    // the batch already written.
    QCOMPARE(m_ui->questions.size(), 1);
    QVERIFY(m_ui->questions[0].startsWith("该批次已于 "));
    const Run total = cli({"verify", out});
    QCOMPARE(total.code, 1);
    QVERIFY2(total.err.contains("汇总金额与记录金额合计不符"), qPrintable(total.err));
}

namespace {

// `content` signed by the certificate and key (PEM files) with the signing
// time its signer chose, as anyone holding the key can; none when null.
QByteArray signWithTime(const QByteArray& content, const QString& certPath, const QString& keyPath,
                        const QDateTime& signingTime) {
    // Own copies, because the GnuTLS data blocks below want writable memory.
    QByteArray certPem = fixtures::readFile(certPath);
    QByteArray keyPem = fixtures::readFile(keyPath);
    // Only points into the array and copies nothing. The array has to outlive the block and must
    // not change once the block is made.
    auto datum = [](QByteArray& bytes) {
        return gnutls_datum_t{reinterpret_cast<unsigned char*>(bytes.data()),
                              unsigned(bytes.size())};
    };
    gnutls_datum_t certDatum = datum(certPem);
    gnutls_datum_t keyDatum = datum(keyPem);
    QByteArray data = content;
    gnutls_datum_t dataDatum = datum(data);
    // Starting from null keeps the clean-up below valid whichever step failed; the same holds for
    // `out`.
    gnutls_x509_crt_t crt = nullptr;
    gnutls_privkey_t key = nullptr;
    gnutls_pkcs7_t pkcs7 = nullptr;
    gnutls_pkcs7_attrs_t attrs = nullptr;
    gnutls_datum_t out{};
    QByteArray der;
    gnutls_x509_crt_init(&crt);
    gnutls_privkey_init(&key);
    gnutls_pkcs7_init(&pkcs7);
    // A UTCTime, DER: tag, length, "YYMMDDHHMMSSZ".
    QByteArray time = signingTime.toUTC().toString(QStringLiteral("yyMMddHHmmss")).toLatin1() + 'Z';
    // The 12 digits and "Z" make 13, so the length byte is 0x0D. It goes in before the tag, which
    // would otherwise be counted.
    time.prepend(char(time.size()));
    time.prepend('\x17');
    // Made only after both bytes were added in front, since adding them can move the array's
    // memory.
    gnutls_datum_t timeDatum = datum(time);
    // The chain stops at the first step that fails, and the clean-up runs in either case. With a
    // null time no attribute is added, so the signature carries no signing time.
    const bool ok =
        gnutls_x509_crt_import(crt, &certDatum, GNUTLS_X509_FMT_PEM) >= 0 &&
        gnutls_privkey_import_x509_raw(key, &keyDatum, GNUTLS_X509_FMT_PEM, nullptr, 0) >= 0 &&
        (signingTime.isNull() ||
         gnutls_pkcs7_add_attr(&attrs, "1.2.840.113549.1.9.5", &timeDatum, 0) >= 0) &&
        gnutls_pkcs7_sign(pkcs7, crt, key, &dataDatum, attrs, nullptr, GNUTLS_DIG_SHA256,
                          GNUTLS_PKCS7_EMBED_DATA | GNUTLS_PKCS7_INCLUDE_CERT) >= 0 &&
        gnutls_pkcs7_export2(pkcs7, GNUTLS_X509_FMT_DER, &out) >= 0;
    // Copies the result before GnuTLS's own memory is freed. After a failure the array stays
    // empty, which the caller checks.
    if (ok) der = QByteArray(reinterpret_cast<const char*>(out.data), int(out.size));
    gnutls_free(out.data);
    gnutls_pkcs7_attrs_deinit(attrs);
    gnutls_pkcs7_deinit(pkcs7);
    gnutls_privkey_deinit(key);
    gnutls_x509_crt_deinit(crt);
    return der;
}

// UTC in the form the validity columns use, for example "2019-01-01 00:00:00".
QString certTime(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace

void TestCli::verifyChecksTheSigner_data() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A minute back, so that the time is past when verify compares it with the clock, yet within a
    // certificate valid since yesterday.
    const QDateTime justBefore = now.addSecs(-60);
    const QDate today = QDate::currentDate();
    QTest::addColumn<QString>("unit");           // OU of the certificate that signs anew
    QTest::addColumn<QString>("activation");     // its validity; empty: from yesterday
    QTest::addColumn<QString>("expiration");     // empty: for a year
    QTest::addColumn<QDate>("fileDate");         // the file's <Date>, summary and records
    QTest::addColumn<QDateTime>("signingTime");  // null: the signature carries none
    QTest::addColumn<QString>("failure");        // empty: the file passes
    // Anyone can make such a certificate: the check cannot tell it from the
    // bank's, which is why verify says the chain is not checked.
    QTest::newRow("self-made with OU=KWN")
        << "KWN" << QString() << QString() << today << justBefore << QString();
    QTest::newRow("without OU=KWN") << "Finance" << QString() << QString() << today << justBefore
                                    << "签名证书的主题中没有OU=KWN";
    // The unit is compared exactly: "kwn" is not "KWN".
    QTest::newRow("OU differs in letter case")
        << "kwn" << QString() << QString() << today << justBefore << "签名证书的主题中没有OU=KWN";
    // The signing time is honest here, and it lies years after the end of the validity.
    QTest::newRow("expired before signing")
        << "KWN"
        << "2019-01-01 00:00:00"
        << "2020-01-01 00:00:00" << today << justBefore << "不在签名证书的有效期";
    // The signing time is the signer's own word: whoever holds an expired key
    // can write any time there.
    QTest::newRow("expired, signing time forged into its validity")
        << "KWN"
        << "2019-01-01 00:00:00"
        << "2020-01-01 00:00:00" << today << QDateTime(QDate(2019, 6, 1), QTime(12, 0), Qt::UTC)
        << "早于文件日期";
    // Two days ahead is still within the certificate's year, so only the comparison with the clock
    // can refuse it.
    QTest::newRow("signing time later than now")
        << "KWN" << QString() << QString() << today << now.addDays(2) << "晚于当前时间";
    // The signing time fits the certificate, but the file is dated three days ago and the
    // certificate is valid only since yesterday. The file's date is checked against the validity
    // as well.
    QTest::newRow("not yet valid on the file's date")
        << "KWN" << certTime(now.addDays(-1)) << QString() << today.addDays(-3) << justBefore
        << "不在签名证书的有效期";
    QTest::newRow("no signing time")
        << "KWN" << QString() << QString() << today << QDateTime() << "没有签名时间";
}

// The written file, dated and signed anew with another certificate: the digest
// text and the certificate code fit, only the signer and the times differ.
void TestCli::verifyChecksTheSigner() {
    QFETCH(QString, unit);
    QFETCH(QString, activation);
    QFETCH(QString, expiration);
    QFETCH(QDate, fileDate);
    QFETCH(QDateTime, signingTime);
    QFETCH(QString, failure);
    const QString file = writeSignedFile();
    QVERIFY(!file.isEmpty());
    QByteArray bytes = fixtures::readFile(file);
    // The signature stands in the file as Base64 text within the SignedData element.
    const QByteArray der =
        QByteArray::fromBase64(fixtures::elementOf(bytes, "SignedData").toLatin1());
    QByteArray digestText;
    // Also hands out the signed content, the digest text, which is altered and signed again below.
    QVERIFY(fixtures::opensslVerifies(der, m_cert, &digestText));

    // The dates of the summary and the records, and the digest of the document
    // they are part of.
    auto documentDigest = [](const QByteArray& fileBytes) {
        // The digest covers the document as rebuilt from the file, not the bytes of the file
        // itself.
        return QCryptographicHash::hash(rebuildUploadDocument(fileBytes),
                                        QCryptographicHash::Sha256)
            .toBase64();
    };
    const QByteArray oldDigest = documentDigest(bytes);
    // Proves that the digest was computed as the writer does it. Otherwise the replacement below
    // would change nothing and the rows would fail for the wrong reason.
    QVERIFY(digestText.contains(oldDigest));
    // Replaces every element with this date text, so the summary and the records stay in
    // agreement.
    bytes.replace("<Date>" + fixtures::elementOf(bytes, "Date").toLatin1() + "</Date>",
                  "<Date>" + fileDate.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "</Date>");
    // Computed after the dates were changed: the new signature has to cover the document as it now
    // reads.
    digestText.replace(oldDigest, documentDigest(bytes));

    const QString key = path("other.key");
    const QString cert = path("other.pem");
    QVERIFY(fixtures::makeKey(key));
    // Valid since yesterday, so a signing time one minute ago falls within the validity.
    if (activation.isEmpty()) activation = certTime(QDateTime::currentDateTimeUtc().addDays(-1));
    QVERIFY(fixtures::makeSelfSigned(m_dir.path(), key,
                                     {"别的证书", unit, "0D0E0F", activation, expiration}, cert));
    const QByteArray otherDer = signWithTime(digestText, cert, key, signingTime);
    QVERIFY(!otherDer.isEmpty());
    bytes.replace(der.toBase64(), otherDer.toBase64());
    // The code in the file has to match the new certificate, or verify would stumble over it
    // instead of over the case of the row.
    bytes.replace("<CertCode>" + fixtures::elementOf(bytes, "CertCode").toLatin1() + "</CertCode>",
                  "<CertCode>0D0E0F</CertCode>");
    QVERIFY(fixtures::writeFile(file, bytes));

    const Run r = cli({"verify", file});
    // The signer is printed even when the file is refused. It also shows that the new signature
    // did get into the file.
    QVERIFY2(r.out.contains("别的证书"), qPrintable(r.out + r.err));
    QVERIFY(r.out.contains("证书链\t未检查"));
    if (failure.isEmpty()) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.err.contains("文件检查通过"));
    } else {
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(failure), qPrintable(r.err));
    }
}

// A batch of the largest size the files allow, written by the program: it
// verifies and loads back whole.
void TestCli::largeBatchVerifiesAndLoadsBack() {
    // The same number is written out in the SQL text below; both have to change together.
    const int count = 32767;
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    // Record i has account and amount of its own, i fen, so no two look like one payment twice and
    // the file can be written without --yes.
    m_store->exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 32767) "
        "insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_type, rec_acc_no, "
        "rec_acc_name, rec_bank_id, pay_amt, remark, enter_no) "
        "select printf('S%05d', i), ?, ?, '0', printf('62220000000%011d', i), '收款人镕' || i, "
        "'000000000', i, '工资', i from n",
        {kPayer, kPayerName});
    const QString out = path("large.plz");
    const Run w = cli({"write-transfers", out, "--cert", m_p12, "--pin-file", m_pinFile});
    QVERIFY2(w.code == 0, qPrintable(w.err));

    const Run v = cli({"verify", out});
    QVERIFY2(v.code == 0, qPrintable(v.err));
    QVERIFY(v.out.contains(QStringLiteral("总笔数\t%1").arg(count)));
    // 1 + 2 + ... + 32767 fen.
    QVERIFY(v.out.contains("总金额\t5368545.28"));

    const Run load = cli({"--yes", "load-transfers", out});
    QVERIFY2(load.code == 0, qPrintable(load.err));
    m_store->db->connect();
    // min() over the comparison is 1 only if each name fits its place, so one query covers the
    // order and the text of all records.
    auto rs = m_store->db->query(
        "select count(*) as n, sum(pay_amt) as total, max(enter_no) as last, "
        "min(rec_acc_name = '收款人镕' || enter_no) as names from payment");
    QCOMPARE(rs->text("n"), QString::number(count));
    QCOMPARE(rs->text("total"), QStringLiteral("536854528"));
    QCOMPARE(rs->text("last"), QString::number(count));
    QCOMPARE(rs->text("names"), QStringLiteral("1"));
}

void TestCli::payersAndPurposesRoundTrip() {
    // Markup characters and a character outside the Basic Multilingual Plane, as in the round trip
    // of the transfer file.
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)",
                  {kPayer, QString("甲&乙<丙>𠀀公司")});
    m_store->exec("insert into user_remark values('工资'), ('货款 & 运费')");
    const QString payers = path("payers.xml");
    QCOMPARE(cli({"export-payers", payers}).code, 0);
    const QString purposes = path("purposes.xml");
    QCOMPARE(cli({"export-purposes", purposes}).code, 0);
    // Taken before the tables are emptied; the lists after the import are compared with these.
    const Run beforePayers = cli({"list", "payers"});
    const Run beforePurposes = cli({"list", "purposes"});

    m_store->db->connect();
    // Both registers are emptied, so what the lists show afterwards can only come from the files.
    m_store->exec("delete from pay_acc");
    m_store->exec("delete from user_remark");
    QCOMPARE(cli({"import-payers", payers}).code, 0);
    QCOMPARE(cli({"import-purposes", purposes}).code, 0);
    QCOMPARE(cli({"list", "payers"}).out, beforePayers.out);
    QCOMPARE(cli({"list", "purposes"}).out, beforePurposes.out);

    // Exporting over an existing file needs --yes.
    QCOMPARE(cli({"export-payers", payers}).code, 3);
    QCOMPARE(cli({"--yes", "export-payers", payers}).code, 0);
}

// One account of 22 digits and one of 19: payroll takes both lengths.
const QString kEmp1 = QStringLiteral("6222021000000000000001");
const QString kEmp2 = QStringLiteral("6222021000000000019");

void TestCli::payrollImportWriteVerifyAndLoadBack() {
    // The first employee has certificate kind 1, which the list prints as 居民身份证, and the second a
    // kind 2 with a short number.
    writePayrollList("pay.csv", {kEmp1 + ",张三 <总部>,1,11010119900307123X,1234.5",
                                 kEmp2 + ",李四&王五,2,A123,0.5"});
    const Run imported = cli({"import-payroll", path("pay.csv")});
    QVERIFY2(imported.code == 0, qPrintable(imported.err));
    QVERIFY(imported.err.contains("导入代发工资文件完毕"));

    const Run before = cli({"list", "payroll"});
    QCOMPARE(before.code, 0);
    const QStringList lines = before.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QString("序号\t账号\t户名\t证件类型\t证件号码\t金额\t用途"));
    // The CSV list has no purpose, so the 代发 in the last column was added by the import.
    QCOMPARE(lines[1],
             "1\t" + kEmp1 + "\t张三 <总部>\t居民身份证\t11010119900307123X\t1,234.50\t代发");
    QCOMPARE(lines[3], QString("总笔数\t2\t总金额\t1,235.00\t大写金额\t壹仟贰佰叁拾伍元"));

    const QString out = path("pay.dfz");
    const Run w = cli({"write-payroll", out, "--cert", m_p12, "--pin-file", m_pinFile});
    QVERIFY2(w.code == 0, qPrintable(w.err));
    QVERIFY(w.err.contains("代发工资文件生成完毕"));
    const Run v = cli({"verify", out});
    QVERIFY2(v.code == 0, qPrintable(v.err));
    QVERIFY(v.out.contains("总笔数\t2"));
    // verify prints the total as it stands in the file, without the separator the list shows.
    QVERIFY(v.out.contains("总金额\t1235.00"));

    // Loading it back gives the same batch.
    const Run load = cli({"--yes", "load-payroll", out});
    QVERIFY2(load.code == 0, qPrintable(load.err));
    QCOMPARE(cli({"list", "payroll"}).out, before.out);
    // The batch the load replaced is kept, named by the file that replaced it.
    const QStringList kept = cli({"batches", "payroll"}).out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(kept.size(), 2);
    QVERIFY2(kept[1].startsWith("1\t"), qPrintable(kept[1]));
    // Replaced by an equal batch, so count and total are those of the list above; the reason names
    // the upload file.
    QVERIFY2(kept[1].endsWith("\t上传文件导入（pay.dfz）\t\t2\t1,235.00"), qPrintable(kept[1]));

    // A changed amount no longer matches the signature.
    QByteArray bytes = fixtures::readFile(out);
    // Makes sure there is something to replace, since the check below relies on the change.
    QVERIFY(bytes.contains("<Money>0.50</Money>"));
    bytes.replace("<Money>0.50</Money>", "<Money>9.50</Money>");
    QVERIFY(fixtures::writeFile(out, bytes));
    const Run tampered = cli({"verify", out});
    QCOMPARE(tampered.code, 1);
    QVERIFY2(tampered.err.contains("签名摘要与文件内容不符"), qPrintable(tampered.err));
}

void TestCli::payrollRefusals() {
    // Nothing to write: a script is told why.
    const Run empty = cli({"write-payroll", path("none.dfz"), "--cert", m_p12});
    // Nothing is signed, so the missing --pin-file does not matter here.
    QCOMPARE(empty.code, 1);
    QVERIFY(empty.err.contains("无指令需要生成代发工资文件"));

    writePayrollList("one.csv", {kEmp1 + ",张三,1,11010119900307123X,10"});
    QCOMPARE(cli({"import-payroll", path("one.csv")}).code, 0);
    // Replacing a batch asks first.
    writePayrollList("bad.csv", {kEmp2 + ",李四,2,A123,1", "", kEmp2 + ",李五,2,A123,1"});
    const Run declined = cli({"import-payroll", path("bad.csv")});
    QCOMPARE(declined.code, 3);
    QVERIFY(declined.err.contains("文件导入时原有数据将被全部清空"));
    const Run bad = cli({"--yes", "import-payroll", path("bad.csv")});
    QCOMPARE(bad.code, 1);
    // Reported as record 3: the empty line between the two records is counted here, whereas the
    // transfer import reports a record after an empty line as number 2.
    QVERIFY2(bad.err.contains("第3条记录中的收款人户名与已保存的记录不符，文件导入被中止"),
             qPrintable(bad.err));
    m_store->db->connect();
    // The old record and its employee are all there is: the employee 李四 from the first line of
    // bad.csv was taken back along with the pay record.
    QCOMPARE(m_store->count("laborage"), 1);
    QCOMPARE(m_store->count("person_payee_acc"), 1);

    // Not an upload file: the desktop stays silent, the companion says why.
    QVERIFY(fixtures::writeFile(path("broken.dfz"), "<GZFile><Record>"));
    const Run broken = cli({"--yes", "load-payroll", path("broken.dfz")});
    QCOMPARE(broken.code, 1);
    QVERIFY(!broken.err.isEmpty());

    // A row whose employee left the register stops the writer before any file.
    m_store->db->connect();
    // Inserted directly, past the import that would have registered the employee.
    m_store->exec("insert into laborage values('X1', '6222021000000000000999', 500, '代发', 2)");
    const QString out = path("orphan.dfz");
    const Run orphan = cli({"write-payroll", out, "--cert", m_p12, "--pin-file", m_pinFile});
    QCOMPARE(orphan.code, 1);
    // The message names the account, so the user can find the record.
    QVERIFY2(orphan.err.contains("6222021000000000000999"), qPrintable(orphan.err));
    QVERIFY(!QFile::exists(out));
}

void TestCli::billsImportListWriteVerify_data() {
    QTest::addColumn<QString>("batch");  // bills-received or bills-issued
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("listed");  // the list's lines after the headers
    // The second record has dates with dashes, and the list shows them as yyyymmdd. The totals
    // line is 1000 + 234.5 = 1,234.50.
    QTest::newRow("received") << "bills-received"
                              << QStringList{"1234565678901234,20240105,20240705,1000",
                                             "1234566678901235,2024-02-01,2024-08-01,234.5"}
                              << QStringList{"1\t1234565678901234\t20240105\t20240705\t1,000.00",
                                             "2\t1234566678901235\t20240201\t20240801\t234.50",
                                             "总笔数\t2\t总金额\t1,234.50\t大写金额\t" +
                                                 toChineseAmount("1234.50")};
    QTest::newRow("issued")
        << "bills-issued"
        << QStringList{"20240110,20240710,1000,宁波 & 甬 <总部>,Ab_9- (x)[y],某某银行",
                       "20240111,20240711,0.5,杭州某某公司,3100-1234,工商银行"}
        << QStringList{"1\t20240110\t20240710\t1,000.00\t宁波 & 甬 <总部>\tAb_9- (x)[y]\t某某银行",
                       "2\t20240111\t20240711\t0.50\t杭州某某公司\t3100-1234\t工商银行",
                       "总笔数\t2\t总金额\t1,000.50\t大写金额\t" + toChineseAmount("1000.50")};
}

void TestCli::billsImportListWriteVerify() {
    QFETCH(QString, batch);
    QFETCH(QStringList, records);
    QFETCH(QStringList, listed);
    // The kind that is not imported, used below to show that the two batches stay apart.
    const QString other = batch == "bills-received" ? "bills-issued" : "bills-received";
    QByteArray bytes = "heading\r\n";
    for (const QString& r : records) bytes += r.toUtf8() + "\r\n";
    QVERIFY(fixtures::writeFile(path("bills.csv"), bytes));

    const Run imported = cli({"import-" + batch, path("bills.csv")});
    QVERIFY2(imported.code == 0, qPrintable(imported.err));
    QVERIFY(imported.err.contains("导入批量票据文件完毕"));

    const Run list = cli({"list", batch});
    QCOMPARE(list.code, 0);
    QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    // The heading differs between the kinds and is only checked for its first column.
    QVERIFY(lines.takeFirst().startsWith("序号\t"));
    QCOMPARE(lines, listed);
    // The other batch is still empty.
    const Run otherList = cli({"list", other});
    // The heading and the totals line, as for any empty batch.
    QCOMPARE(otherList.out.split('\n', Qt::SkipEmptyParts).size(), 2);

    const QString out = path(batch + ".pjz");
    const Run w = cli({"write-" + batch, out, "--cert", m_p12, "--pin-file", m_pinFile});
    QVERIFY2(w.code == 0, qPrintable(w.err));
    QVERIFY(w.err.contains("批量票据文件生成完毕"));
    const Run v = cli({"verify", out});
    QVERIFY2(v.code == 0, qPrintable(v.err));
    QVERIFY(v.out.contains("命令行测试"));
    QVERIFY(v.out.contains("总笔数\t2"));
    // Field 3 of the totals line is the total. verify prints it without separators, so "1,234.50"
    // is compared as "1234.50".
    QVERIFY(v.out.contains("总金额\t" + listed.last().section('\t', 3, 3).remove(',')));

    // The other batch has nothing to write, and no file is made.
    const QString none = path("nothing-" + other + ".pjz");
    const Run empty = cli({"write-" + other, none, "--cert", m_p12, "--pin-file", m_pinFile});
    QCOMPARE(empty.code, 1);
    QVERIFY(empty.err.contains("无指令需要生成批量票据文件"));
    QVERIFY(!QFile::exists(none));
}

void TestCli::billsImportRefusalsAndQuestion() {
    // The batch that has to survive the declined and the refused import below.
    QVERIFY(fixtures::writeFile(path("one.csv"), "h\r\n1234565678901234,20240105,20240705,5\r\n"));
    QCOMPARE(cli({"import-bills-received", path("one.csv")}).code, 0);

    // Same bill number with different amounts: the number alone makes the repeat.
    QVERIFY(fixtures::writeFile(path("two.csv"),
                                "h\r\n1234566678901234,20240105,20240705,6\r\n"
                                "1234566678901234,20240105,20240705,7\r\n"));
    const Run declined = cli({"import-bills-received", path("two.csv")});
    QCOMPARE(declined.code, 3);
    QVERIFY(declined.err.contains("文件导入时原有数据将被全部清空"));
    const Run refused = cli({"--yes", "import-bills-received", path("two.csv")});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains("添加第2条记录时票据号重复，文件导入被中止"),
             qPrintable(refused.err));
    // An amount that is no number was read: its record is refused for it.
    QVERIFY(fixtures::writeFile(path("abc.csv"), "h\r\n20240105,20240705,abc,名,1,行\r\n"));
    const Run notANumber = cli({"import-bills-issued", path("abc.csv")});
    QCOMPARE(notANumber.code, 1);
    QVERIFY2(notANumber.err.contains("第1条记录中的金额格式错，文件导入被中止"),
             qPrintable(notANumber.err));

    m_store->db->connect();
    auto rs = m_store->db->query("select bill_no from billpayment");
    // Only the bill of one.csv is left, and the issued table was not filled by the refused
    // abc.csv.
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->text("bill_no"), QString("1234565678901234"));
    QCOMPARE(m_store->count("billoutpayment"), 0);
}

void TestCli::billsVerifyFindsSummaryDisagreeing_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("failure");
    const int r = int(billpool::BillKind::Received);
    const int i = int(billpool::BillKind::Issued);
    // The agreeing rows are the control: they show that a file written this way passes, so the
    // other rows fail only for the changed panel.
    QTest::newRow("received, agreeing") << r << "2"
                                        << "300.00" << QString();
    QTest::newRow("received, count") << r << "3"
                                     << "300.00"
                                     << "汇总笔数与记录笔数不符";
    QTest::newRow("received, total") << r << "2"
                                     << "3,000.00"
                                     << "汇总金额与记录金额合计不符";
    QTest::newRow("issued, agreeing") << i << "2"
                                      << "300.00" << QString();
    QTest::newRow("issued, count") << i << "1"
                                   << "300.00"
                                   << "汇总笔数与记录笔数不符";
    QTest::newRow("issued, total") << i << "2"
                                   << "300.01"
                                   << "汇总金额与记录金额合计不符";
}

void TestCli::billsVerifyFindsSummaryDisagreeing() {
    // Properly signed files whose summary may disagree with their records.
    QFETCH(int, kind);
    QFETCH(QString, count);
    QFETCH(QString, total);
    QFETCH(QString, failure);
    // Both tables hold 10000 and 20000 fen, so the count 2 and the total 300.00 are right for
    // either kind.
    m_store->exec(
        "insert into billpayment(bill_no,pay_date,end_date,pay_amt) values "
        "('1234565678901234','20240105','20240705',10000),"
        "('1234566678901234','20240105','20240705',20000)");
    m_store->exec(
        "insert into billoutpayment(start_date,end_date,pay_amt,rcv_name,rcv_accno,"
        "rcv_bankname) values ('20240105','20240705',10000,'甲','1','行'),"
        "('20240105','20240705',20000,'乙','2','行')");
    AppContext ctx(*m_store->db, *m_ui, m_dir.path());
    WriterInput input;
    input.gridRows = 3;
    input.firstCell = "1";
    input.panelCount = count;
    input.panelTotal = total;
    // Named after the data row, so no row meets the file of another and no overwrite question
    // comes up.
    const QString out = path(QString::fromLatin1(QTest::currentDataTag()) + ".pjz");
    input.presetPath = out;
    m_ui->answerSecret(QString("pw-1234"));
    // With the profile's own totals check the writer would compare the panels with the store, and
    // the disagreeing rows need a file that is written regardless.
    QCOMPARE(runWriter(ctx.db, ctx.ui,
                       withoutTotalsCheck(billpool::billWriterProfile(billpool::BillKind(kind))),
                       input, signingComponentFactory(SigningConfig::pkcs12File(m_p12), *m_ui)),
             WriterOutcome::Written);
    const Run v = cli({"verify", out});
    if (failure.isEmpty()) {
        QVERIFY2(v.code == 0, qPrintable(v.err));
        QVERIFY(v.out.contains("总金额\t300.00"));
        return;
    }
    QCOMPARE(v.code, 1);
    QVERIFY2(v.err.contains(failure), qPrintable(v.err));
}

// With more than ten purposes the export writes numbered files: those are the
// ones that need --yes, not the name given.
void TestCli::purposeExportAsksForNumberedFiles() {
    // Eleven is the first number that no longer fits one file, so two numbered files are expected.
    for (int i = 1; i <= 11; ++i)
        m_store->exec("insert into user_remark values(?)", {QStringLiteral("用途%1").arg(i)});
    const QString chosen = path("p.xml");
    // The chosen name exists already. The first export must neither ask about it nor change it,
    // because it writes p-1.xml and p-2.xml only.
    QFile kept(chosen);
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    QCOMPARE(cli({"export-purposes", chosen}).code, 0);
    QVERIFY(QFile::exists(path("p-1.xml")) && QFile::exists(path("p-2.xml")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("kept"));

    // Now the numbered files exist, so the same command has to ask.
    QCOMPARE(cli({"export-purposes", chosen}).code, 3);
    QCOMPARE(cli({"--yes", "export-purposes", chosen}).code, 0);
}

void TestCli::failuresSayWhy_data() {
    // "STORE" stands for the store's path, "CERT" for a certificate file and
    // "PIN" for its password file.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    const QString notXml = QStringLiteral("不是格式正确的XML文件");
    // list.csv is a readable file of the wrong kind; failuresSayWhy makes it along with the other
    // input files.
    QTest::newRow("payers from a file that is not XML")
        << QStringList{"import-payers", "list.csv"} << 1 << notXml;
    QTest::newRow("purposes from a file that is not XML")
        << QStringList{"import-purposes", "list.csv"} << 1 << notXml;
    QTest::newRow("payers from a truncated file")
        << QStringList{"import-payers", "truncated.xml"} << 1 << notXml;
    // A document type declaration is refused by name, whatever the entity in it would expand to.
    QTest::newRow("purposes from a file with a DOCTYPE")
        << QStringList{"import-purposes", "doctype.xml"} << 1 << "DOCTYPE";
    QTest::newRow("payers from a file with a control character")
        << QStringList{"import-payers", "control.xml"} << 1 << notXml;
    // Read as a stream with fixed bounds: an endless input neither fills the
    // memory nor runs forever.
    QTest::newRow("payers from endless zero bytes")
        << QStringList{"import-payers", "/dev/zero"} << 1 << notXml;
    QTest::newRow("purposes from endless zero bytes")
        << QStringList{"import-purposes", "/dev/zero"} << 1 << notXml;
    QTest::newRow("payroll from a file that is not XML")
        << QStringList{"load-payroll", "list.csv"} << 1 << notXml;
    QTest::newRow("payroll from a truncated file")
        << QStringList{"load-payroll", "truncated.dfz"} << 1 << notXml;
    QTest::newRow("payroll from a file with a DOCTYPE")
        << QStringList{"load-payroll", "doctype.xml"} << 1 << "DOCTYPE";
    // The limit on the size has to stop the reading, since this source never ends.
    QTest::newRow("endless certificate file")
        << QStringList{"write-transfers", "out.plz", "--cert", "/dev/zero", "--pin-file", "PIN"}
        << 1 << "证书文件超过4 MiB";
    QTest::newRow("endless PIN file")
        << QStringList{"write-transfers", "out.plz", "--cert", "CERT", "--pin-file", "/dev/zero"}
        << 1 << "PIN文件的第一行超过256字节";
    // cli() starts the program without a controlling terminal, so it cannot ask for the PIN and
    // has to point to the option.
    QTest::newRow("no PIN file and no terminal")
        << QStringList{"write-transfers", "out.plz", "--cert", "CERT"} << 1 << "--pin-file F";
    // Two sources for one key contradict each other: wrong usage, code 2, before either of them is
    // opened.
    QTest::newRow("certificate file and token at once")
        << QStringList{"write-transfers", "out.plz", "--cert", "a.p12", "--token", "t"} << 2
        << "cannot be used together";
    QTest::newRow("export over the store")
        << QStringList{"--yes", "export-payers", "STORE"} << 1 << "正在使用的数据库文件";
    // No certificate is given, and still the reason is the path: the target is refused first.
    // --yes does not override that.
    QTest::newRow("write over the store")
        << QStringList{"--yes", "write-transfers", "STORE"} << 1 << "正在使用的数据库文件";
}

// A script is told why a command failed: every non-zero exit says it on
// standard error, and a refused save leaves the store as it was.
void TestCli::failuresSayWhy() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, reason);
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    // A batch of one record, so that the write commands get past the check for an empty batch and
    // reach the failure of the row.
    m_store->exec(
        "insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_type, "
        "rec_acc_no, rec_acc_name, pay_amt, remark, enter_no) values('S1', ?, ?, '0', "
        "'6222000000015555555555', '张三', 100, '工资', 1)",
        {kPayer, kPayerName});
    QVERIFY(fixtures::writeFile(path("list.csv"), "acc,name\r\n1,2\r\n"));
    QVERIFY(fixtures::writeFile(path("truncated.xml"),
                                "<AccountSet><Account><AccountNO>6222000000011111111111"));
    QVERIFY(fixtures::writeFile(path("truncated.dfz"), "<GZFile><Summary><SumRecords>1"));
    QVERIFY(fixtures::writeFile(path("doctype.xml"),
                                "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"b\">]>\n"
                                "<UserRemark><Remark><Value>&a;</Value></Remark></UserRemark>"));
    QVERIFY(fixtures::writeFile(path("control.xml"),
                                "<AccountSet><Account><AccountNO>6222000000011111111111"
                                "</AccountNO><AccountName>\x01</AccountName></Account>"
                                "</AccountSet>"));
    // The test's connection is closed before the bytes are read, so the snapshot is the store as
    // the program will find it.
    m_store->db->disconnect();
    QFile storeFile(m_store->path);
    QVERIFY(storeFile.open(QIODevice::ReadOnly));
    const QByteArray before = storeFile.readAll();
    storeFile.close();
    for (QString& a : args) {
        // A word with a dot becomes a file in the test's folder. Options and /dev/zero stay as
        // they are, and STORE is handled first because the path put in its place may contain a
        // dot.
        if (a == "STORE")
            a = m_store->path;
        else if (a.contains('.') && !a.startsWith("-"))
            a = path(a);
    }
    // Done after the loop: these paths contain dots and would otherwise be taken for names within
    // the folder.
    args.replaceInStrings(QRegularExpression("^CERT$"), m_p12);
    args.replaceInStrings(QRegularExpression("^PIN$"), m_pinFile);

    const Run r = cli(args);

    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    QVERIFY(storeFile.open(QIODevice::ReadOnly));
    // Compared byte by byte, so a failed command may not even leave a trace in the store's file.
    QCOMPARE(storeFile.readAll(), before);
}

// --- export-list ------------------------------------------------------------------

void TestCli::exportListRoundTrip_data() {
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("heading");  // of the CSV list, as the user guide shows it
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("importOptions");
    // Covers a payee in the bank, one of another bank with dashes in the account, an empty bank
    // name, the smallest amount of one fen and the largest of 100000000000 yuan.
    QTest::newRow("transfers")
        << "transfers"
        << "行别,收款人账号,收款人户名,收款行行名,现代化支付行号,金额,用途"
        << QStringList{"0,6222000000000000000222,收款一,恒川银行,,1234.5,货款",
                       "1,622-848-0000-1,外行 收款,某银行,102100099996,0.01,往来款",
                       "0,6222000000000000199,收款二,,,100000000000,工资"}
        << QStringList{"--payer", kPayer};
    // Certificate number 0012 would lose its zeros if a cell held it as a number, and 0 is an
    // amount that must come back too.
    QTest::newRow("payroll") << "payroll"
                             << "账号,户名,证件类型,证件号码,金额"
                             << QStringList{"6222021000000000000001,张三,1,11010119900307123X,0.07",
                                            "6222021000000000019,李四&王五,2,0012,0"}
                             << QStringList{};
    // A bill number with leading zeros, for the same reason, and one record whose dates are
    // converted on the way in.
    QTest::newRow("bills received")
        << "bills-received"
        << "票据号码,出票日期,汇票到期日,出票金额"
        << QStringList{"0012345678901234,20240105,20240705,5",
                       "1234566678901234,2024-02-01,2024-08-01,58000.10"}
        << QStringList{};
    QTest::newRow("bills issued")
        << "bills-issued"
        << "出票日期,汇票到期日,出票金额,收款人全称,收款人账号,收款人开户银行"
        << QStringList{"20240105,20240705,50000.00,杭州某某机械有限公司,00310012,某某银行",
                       "20240110,20240710,12000,宁波某某电子有限公司,3300-1234 (5678),某行"}
        << QStringList{};
}

void TestCli::exportListRoundTrip() {
    QFETCH(QString, batch);
    QFETCH(QString, heading);
    QFETCH(QStringList, records);
    QFETCH(QStringList, importOptions);
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    // The heading is a plain "h": the import skips that line without reading it.
    QVERIFY(
        fixtures::writeFile(path("in.csv"), ("h\r\n" + records.join("\r\n") + "\r\n").toUtf8()));
    const Run imported = cli(QStringList{"import-" + batch, path("in.csv")} + importOptions);
    QVERIFY2(imported.code == 0, qPrintable(imported.err));
    const QString before = cli({"list", batch}).out;

    for (const QString& name : {QStringLiteral("out.csv"), QStringLiteral("out.xlsx")}) {
        // The batch name keeps the rows apart, so none exports over the file of another.
        const QString out = path(batch + "-" + name);
        const Run exported = cli({"export-list", batch, out});
        QVERIFY2(exported.code == 0, qPrintable(exported.err));
        QVERIFY(exported.err.contains("导出清单完毕"));
        // Private to its owner.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Neither the group nor others get any right on the list.
        QCOMPARE(QFile::permissions(out) & others, QFileDevice::Permissions());
        // Importing the export gives the same batch.
        const Run again = cli(QStringList{"--yes", "import-" + batch, out} + importOptions);
        QVERIFY2(again.code == 0, qPrintable(again.err));
        // The second round imports the workbook over the batch that came from the CSV list, so
        // both formats have to reproduce the first one.
        QCOMPARE(cli({"list", batch}).out, before);
    }

    // The CSV list: code page 936, CR LF, the heading, amounts with two decimals.
    QFile csv(path(batch + "-out.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith(textcodec::toGbk(heading + "\r\n", false)));
    QCOMPARE(bytes.count("\r\n"), records.size() + 1);
    // Equal to the count of CR LF above, so there is no line feed without its carriage return, and
    // none within a field.
    QCOMPARE(bytes.count('\n'), records.size() + 1);
    // The first heading that contains 金额 marks the amount, whatever its full name: column 5 for
    // transfers, counted from 0.
    const int amountColumn = heading.split(',').indexOf(heading.split(',').filter("金额").value(0));
    const QStringList lines = textcodec::fromGb18030(bytes).split("\r\n", Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(1))
        QVERIFY2(QRegularExpression("^[0-9]+\\.[0-9]{2}$")
                     .match(line.section(',', amountColumn, amountColumn))
                     .hasMatch(),
                 qPrintable(line));

    // The workbook: identifiers and texts as text cells, amounts as numbers.
    bool date1904 = false;
    QList<xlsx::Row> rows;
    // The reader hands over one row at a time, and returning true asks for the next.
    QCOMPARE(xlsx::readFirstWorksheet(path(batch + "-out.xlsx"), &date1904,
                                      [&](const xlsx::Row& row) {
                                          rows << row;
                                          return true;
                                      }),
             xlsx::Failure::None);
    QCOMPARE(rows.size(), records.size() + 1);
    QCOMPARE(rows[0].cells.size(), heading.count(',') + 1);
    for (const xlsx::Cell& cell : rows[1].cells) {
        // The heading of the cell's column decides what kind is expected, so accounts and bill
        // numbers made of digits alone still have to be text.
        const bool amount = heading.section(',', cell.column, cell.column).contains("金额");
        QCOMPARE(cell.kind, amount ? xlsx::Cell::Kind::Number : xlsx::Cell::Kind::Text);
    }
}

void TestCli::exportListRefusals() {
    // A name a CSV list cannot carry: the workbook can.
    m_store->exec(
        "insert into person_payee_acc(acc_no,acc_name,cert_type,cert_code) "
        "values('6222021000000000000001','甲,乙公司','2','P1')");
    m_store->exec(
        "insert into laborage(serial_no,acc_no,pay_amount,remark,enter_no) "
        "values('S1','6222021000000000000001',100,'代发',1)");
    // The import cannot read a comma within a field, so a CSV list with this name would not come
    // back as it was.
    const Run csv = cli({"export-list", "payroll", path("comma.csv")});
    QCOMPARE(csv.code, 1);
    QVERIFY2(
        csv.err.contains("第1条记录中的户名含有逗号、引号或换行，不能导出为CSV清单，请导出为.xlsx"
                         "文件"),
        qPrintable(csv.err));
    QVERIFY(!QFile::exists(path("comma.csv")));
    const QString before = cli({"list", "payroll"}).out;
    QCOMPARE(cli({"export-list", "payroll", path("comma")}).code, 0);  // becomes .xlsx
    // The workbook takes the same name, and the list after importing it is unchanged.
    QCOMPARE(cli({"--yes", "import-payroll", path("comma.xlsx")}).code, 0);
    QCOMPARE(cli({"list", "payroll"}).out, before);

    // Never over the store, whatever it is called; an existing list is kept
    // when the overwrite question is not answered.
    QVERIFY(QFile::link(m_store->path, path("store.xlsx")));
    const Run overStore = cli({"--yes", "export-list", "payroll", path("store.xlsx")});
    // The link has an allowed extension and --yes is given; the refusal rests on where the link
    // leads.
    QCOMPARE(overStore.code, 1);
    QVERIFY(overStore.err.contains("所选文件是正在使用的数据库文件"));
    QCOMPARE(cli({"list", "payroll"}).out, before);
    const QByteArray kept = QByteArray("kept");
    QVERIFY(fixtures::writeFile(path("kept.csv"), kept));
    // The transfer batch is empty. That is found before the overwrite question, so the code is 1
    // and not 3, and the file there keeps its content.
    QCOMPARE(cli({"export-list", "transfers", path("kept.csv")}).code, 1);  // nothing to export
    QCOMPARE(cli({"export-list", "payroll", path("kept.xlsx")}).code, 0);
    QCOMPARE(cli({"export-list", "payroll", path("kept.xlsx")}).code, 3);  // asks first
    // An extension other than the two list formats is wrong usage.
    QCOMPARE(cli({"export-list", "payroll", path("list.txt")}).code, 2);
    QCOMPARE(cli({"export-list", "cats", path("list.csv")}).code, 2);
    QFile keptFile(path("kept.csv"));
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), kept);
}

// Records that look like one payment twice, and a batch written before, are
// questions: without --yes the command stops with 3 and writes nothing.
void TestCli::duplicatesAndRepeatsNeedYes() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    // Records 1 and 3 agree in account and amount. Record 2 shares only the amount and must not be
    // named.
    writeList("dup.csv", {"0,6222000000012222222222,张三,,,100,工资",
                          "0,6222000000013333333333,李四,,,100,工资",
                          "0,6222000000012222222222,张三,,,100,工资"});
    QCOMPARE(cli({"import-transfers", path("dup.csv"), "--payer", kPayer}).code, 0);

    const QString out = path("dup.plz");
    const Run refused = cli({"write-transfers", out, "--cert", m_p12, "--pin-file", m_pinFile});
    QVERIFY2(refused.code == 3, qPrintable(refused.err));
    QVERIFY2(refused.err.contains("第1条与第3条记录的收款账号和金额相同，是否继续生成上传文件？"),
             qPrintable(refused.err));
    QVERIFY(!QFile::exists(out));
    // The refused writing left no entry: only the heading is printed.
    QCOMPARE(cli({"history"}).out, QStringLiteral("时间\t数据集\t笔数\t金额\t文件\t文件状态\n"));

    const Run written =
        cli({"--yes", "write-transfers", out, "--cert", m_p12, "--pin-file", m_pinFile});
    QVERIFY2(written.code == 0, qPrintable(written.err));
    QVERIFY(QFile::exists(out));

    const Run history = cli({"history", "transfers"});
    QCOMPARE(history.code, 0);
    const QStringList lines = history.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QStringList cells = lines[1].split('\t');
    QCOMPARE(cells.size(), 6);
    QVERIFY(QDateTime::fromString(cells[0], "yyyy-MM-dd hh:mm").isValid());
    // Data set, count, total, path and state. The total is in plain form without separators.
    QCOMPARE(cells.mid(1), (QStringList{"transfers", "3", "300.00", out, "存在"}));
    QCOMPARE(cli({"history", "payroll"}).out.count('\n'), 1);
    QCOMPARE(cli({"history", "nonsense"}).code, 2);

    // The same batch again, to another file: asked about the earlier one.
    const QString again = path("again.plz");
    // --yes answers both the question about the equal records and the one about the earlier file.
    // The questions are still printed, so the text can be checked.
    const Run repeat =
        cli({"--yes", "write-transfers", again, "--cert", m_p12, "--pin-file", m_pinFile});
    QVERIFY2(repeat.code == 0, qPrintable(repeat.err));
    QVERIFY2(repeat.err.contains("生成过上传文件 " + out + "，是否再次生成？"),
             qPrintable(repeat.err));
    const Run third =
        cli({"write-transfers", path("third.plz"), "--cert", m_p12, "--pin-file", m_pinFile});
    // The same command without --yes stops at a question and makes no file, even though the path
    // is new.
    QCOMPARE(third.code, 3);
    QVERIFY(!QFile::exists(path("third.plz")));
}

// A store locked by another program when the file is to be registered: the
// file is there, the run says it is not in the register and exits 1. The
// history then tells what became of each registered file.
void TestCli::registerFailureAndFileStates() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    writeList("r.csv", {"0,6222000000012222222222,张三,,,100,工资"});
    QCOMPARE(cli({"import-transfers", path("r.csv"), "--payer", kPayer}).code, 0);

    const QString locked = path("locked.plz");
    // Another program writing to the store: readers go on, a writer waits
    // out its time and is refused.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(m_store->path.toUtf8().constData(), &other), SQLITE_OK);
    // Takes the write lock at once, without changing anything.
    QCOMPARE(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    const Run unrecorded =
        cli({"write-transfers", locked, "--cert", m_p12, "--pin-file", m_pinFile});
    // Released before any check, so that a failing one cannot leave the store locked. The history
    // and the writings below need it free.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY2(unrecorded.code == 1, qPrintable(unrecorded.err));
    QVERIFY2(unrecorded.err.contains(
                 "上传文件已生成，但未能记入生成记录：数据库正被其他程序使用，请稍后再试"),
             qPrintable(unrecorded.err));
    QVERIFY2(!unrecorded.err.contains("SQL error"), qPrintable(unrecorded.err));
    // The usual success message must be missing, as the run did only half of its work.
    QVERIFY2(!unrecorded.err.contains("批量转账文件生成完毕"), qPrintable(unrecorded.err));
    QVERIFY(QFile::exists(locked));
    // The file exists, but the register has no entry for it.
    QCOMPARE(cli({"history"}).out.count('\n'), 1);

    // Written from the test's folder to a relative name: registered absolute.
    const QStringList names{"kept.plz", "changed.plz", "removed.plz"};
    for (const QString& name : names) {
        // --yes is needed from the second name on, because the batch was then written before. The
        // name is relative to the working directory given as last argument.
        const Run written =
            cli({"--yes", "write-transfers", name, "--cert", m_p12, "--pin-file", m_pinFile},
                m_dir.path());
        QVERIFY2(written.code == 0, qPrintable(written.err));
    }
    QFile changed(path("changed.plz"));
    QVERIFY(changed.open(QIODevice::Append));
    // Two bytes at the end are enough to change the file's digest.
    changed.write("\r\n");
    changed.close();
    QVERIFY(QFile::remove(path("removed.plz")));

    QStringList states;
    for (const QString& line : cli({"history"}).out.split('\n', Qt::SkipEmptyParts).mid(1))
        states << line.section('\t', 4);
    // The latest comes first, so the order is the reverse of the writing.
    QCOMPARE(states, (QStringList{path("removed.plz") + "\t已不存在",
                                  path("changed.plz") + "\t已改变", path("kept.plz") + "\t存在"}));
}

// history --check: every file against the register and through verify; a
// file gone is listed but fails nothing.
void TestCli::historyCheckRechecksEveryFile() {
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    writeList("h.csv", {"0,6222000000012222222222,张三,,,100,工资",
                        "0,6222000000013333333333,李四,,,200,工资"});
    QCOMPARE(cli({"import-transfers", path("h.csv"), "--payer", kPayer}).code, 0);
    // Written in this order and listed in the reverse one, which the indexes below rely on.
    for (const QString name : {"removed.plz", "changed.plz", "kept.plz"}) {
        const Run written =
            cli({"--yes", "write-transfers", path(name), "--cert", m_p12, "--pin-file", m_pinFile});
        QVERIFY2(written.code == 0, qPrintable(written.err));
    }
    QVERIFY(QFile::remove(path("removed.plz")));
    const QByteArray original = fixtures::readFile(path("changed.plz"));
    QByteArray bytes = original;
    const qsizetype at = bytes.indexOf("<Money>200.00");
    QVERIFY(at > 0);
    // "<Money>" has 7 characters, so this is the first digit of the amount: 200.00 becomes 900.00.
    bytes[at + 7] = '9';
    QVERIFY(fixtures::writeFile(path("changed.plz"), bytes));

    // Drops the time, data set, count and total and keeps the path, the state and, with --check,
    // the result.
    auto lastColumns = [](const QString& out) {
        QStringList lines;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
            lines << line.section('\t', 4);
        return lines;
    };
    const Run checked = cli({"history", "--check"});
    QCOMPARE(checked.code, 1);
    // Only the changed file counts. The removed one is listed as gone but is not in the number.
    QCOMPARE(checked.err.trimmed(), QStringLiteral("生成记录中有1个文件已改变或签名验证未通过"));
    QCOMPARE(
        lastColumns(checked.out),
        (QStringList{"文件\t文件状态\t检查结果",
                     path("kept.plz") + "\t存在\t文件与生成时一致，签名验证通过",
                     path("changed.plz") + "\t已改变\t文件已改变：" + path("changed.plz") +
                         " 文件的SHA-256与生成时记录的不同；签名验证未通过：签名摘要与文件"
                         "内容不符",
                     path("removed.plz") + "\t已不存在\t文件已不存在：" + path("removed.plz")}));

    // The file put back as written: nothing fails; without --check, no column.
    QVERIFY(fixtures::writeFile(path("changed.plz"), original));
    // Succeeds although removed.plz is still missing. The data set can follow the option.
    const Run again = cli({"history", "--check", "transfers"});
    QVERIFY2(again.code == 0, qPrintable(again.err));
    // Index 0 is the heading, 1 the latest file kept.plz, 2 the file that was put back.
    QCOMPARE(lastColumns(again.out).value(2),
             path("changed.plz") + "\t存在\t文件与生成时一致，签名验证通过");
    const Run plain = cli({"history"});
    QCOMPARE(plain.code, 0);
    QCOMPARE(lastColumns(plain.out).value(0), QStringLiteral("文件\t文件状态"));
}

void TestCli::reviewWritesPdf() {
    // The text of the PDF is read with this tool; without it there is nothing to compare.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext is needed");
    m_store->exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kPayer, kPayerName});
    writeList("r.csv", {"0,6222000000012222222222,张三,,,1234.5,工资",
                        "1,12345-678,李四,他行,123456789012,0.5,货款"});
    QCOMPARE(cli({"import-transfers", path("r.csv"), "--payer", kPayer}).code, 0);
    const QString pdf = path("review.pdf");
    const Run r = cli({"review", "transfers", pdf});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QProcess text;
    // "-" sends the text to standard output, and -layout keeps the columns of the table in place.
    text.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(text.waitForFinished(60000));
    const QString sheet = QString::fromUtf8(text.readAllStandardOutput());
    // The title, the payer, both payees, the total and the total in words: one sample from each
    // part of the sheet.
    for (const QString& expected :
         {QStringLiteral("批量转账审核单"), kPayer, QStringLiteral("6222000000012222222222"),
          QStringLiteral("12345-678"), QStringLiteral("总金额：1,235.00"),
          QStringLiteral("壹仟贰佰叁拾伍元")})
        QVERIFY2(sheet.contains(expected), qPrintable(expected + "\n" + sheet));
    // An existing file is replaced only on --yes.
    QCOMPARE(cli({"review", "transfers", pdf}).code, 3);
    // The payroll batch is empty, and a sheet is made for it all the same, over the existing file
    // because of --yes.
    QCOMPARE(cli({"--yes", "review", "payroll", pdf}).code, 0);
    QCOMPARE(cli({"review", "nonsense", path("x.pdf")}).code, 2);
}

// `review` saves as every writer does: never over the store, also when a link
// or a name without extension leads to it, and a new sheet readable by its
// owner only whatever the umask.
void TestCli::reviewFollowsSaveRules_data() {
    QTest::addColumn<QString>("typed");    // the path given, "STORE" for the store's
    QTest::addColumn<QString>("written");  // the file made; empty when refused
    QTest::newRow("the store, with --yes") << "STORE"
                                           << "";
    // The extension differs from the sheet's, and the link still has to be followed to the store.
    QTest::newRow("a link to the store") << "link.mdb"
                                         << "";
    // The link is named userdb.pdf, so the store is only met after the extension was added to the
    // typed name.
    QTest::newRow("a link without extension") << "userdb"
                                              << "";
    QTest::newRow("a name without extension") << "sheet"
                                              << "sheet.pdf";
}

void TestCli::reviewFollowsSaveRules() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    m_store->exec("insert into laborage values('L1','6222000000000000000001',500000,'代发',1)");
    m_store->db->disconnect();
    // Read after the connection was closed, for the comparison with the store after the refused
    // command.
    const QByteArray storeBytes = fixtures::readFile(m_store->path);
    QString target = typed == "STORE" ? m_store->path : path(typed);
    // "userdb" leads to the store, so that adding ".pdf" must not miss it.
    if (typed == "link.mdb") QVERIFY(QFile::link(m_store->path, target));
    if (typed == "userdb") QVERIFY(QFile::link(m_store->path, path("userdb.pdf")));

    // The program inherits the mask. With none set, the rights of the new file are those the
    // program asks for, and a mask of the user's cannot hide a file that is too open.
    const mode_t before = ::umask(0);
    const Run r = cli({"--yes", "review", "payroll", target});
    ::umask(before);
    if (written.isEmpty()) {
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(kSaveOverStoreRefused), qPrintable(r.err));
        QCOMPARE(fixtures::readFile(m_store->path), storeBytes);
        // The store can still be opened and read by the next command.
        QCOMPARE(cli({"history"}).code, 0);
        return;
    }
    QVERIFY2(r.code == 0, qPrintable(r.err));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path(written)).constData(), &info), 0);
    // Compares all permission bits: read and write for the owner and nothing else.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    QVERIFY(fixtures::readFile(path(written)).startsWith("%PDF"));
}

void TestCli::checkListReportsAndExits() {
    // Records 1 and 3 are bad, one by its kind and one by its empty name. The import would stop at
    // the first, the check goes on to the end.
    writeList("bad.csv",
              {"2,6222000000012222222222,张三,,,1,工资", "0,6222000000012222222222,张三,,,1,工资",
               "0,6222000000012222222222,,,,1,工资"});
    const Run bad = cli({"check-list", "transfers", path("bad.csv")});
    QCOMPARE(bad.code, 1);
    QCOMPARE(bad.out,
             QStringLiteral("记录\t行号\t检查结果\n"
                            "第1条\t2\t第1条记录中的收款人账户类别不可识别，文件导入被中止\n"
                            "第3条\t4\t第3条记录中的收款人账户户名长度错误，文件导入被中止\n"
                            "共检查3条记录，其中2条有错误\n"));
    writePayrollList("good.csv", {"6222000000000000000001,王五,2,P1,100"});
    // The lists before the check. A new employee is the one thing a payroll import would add
    // besides the records.
    const QString before = cli({"list", "payroll"}).out;
    const QString employees = cli({"list", "employees"}).out;
    const Run good = cli({"check-list", "payroll", path("good.csv")});
    QCOMPARE(good.code, 0);
    QVERIFY(good.out.endsWith("共1条记录，全部通过检查\n"));
    // Nothing was imported, no employee added.
    QCOMPARE(cli({"list", "payroll"}).out, before);
    QCOMPARE(cli({"list", "employees"}).out, employees);
    // The list file does not exist, which is a failure with 1; an unknown batch name is wrong
    // usage with 2.
    QCOMPARE(cli({"check-list", "bills-issued", path("none.csv")}).code, 1);
    QCOMPARE(cli({"check-list", "nonsense", path("good.csv")}).code, 2);
}

// No window is opened in this process, so the core application object is enough and the tests run
// without a display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
