/*
 * Runs the companion program once for each table row and checks its exit code, a piece of its
 * standard error and the records it leaves in the store. commands_data fills the table with
 * arguments and expected results; Qt Test then calls commands for each row. A new TestStore is
 * filled from kFixture each time, so the rows are written against the same starting records and
 * none counts on another. The store is disconnected before the program opens it and queried once
 * the program has ended.
 */
#include <QtTest/QTest>

#include "support/CliRun.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// The companion's master-data commands: the checks, order and messages of the
// master-data forms, on a store holding a little of everything.
class TestCliMasterData : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
};

namespace {

const QString kPayer = QStringLiteral("6222000000011111111111");
const QString kEmployee = QStringLiteral("6222000000011234567890");

// What the store holds before each command.
const QStringList kFixture{
    QStringLiteral(
        "insert into pay_acc(acc_no, acc_name) values('6222000000011111111111', '甲公司')"),
    QStringLiteral("insert into payee_acc values('6222000000019999999999', '乙公司', '0', "
                   "'000000000', '', '')"),
    QStringLiteral("insert into payee_acc values('6222000000019999999999', '乙公司他行', '1', "
                   "'', '', '102100099996')"),
    QStringLiteral("insert into person_payee_acc values('6222000000011234567890', '张三', '1', "
                   "'110101199001011234')"),
    QStringLiteral("insert into laborage values('S1', '6222000000011234567890', 100, '代发', 1)"),
    QStringLiteral("insert into user_remark values('房租')"),
};

}  // namespace

void TestCliMasterData::commands_data() {
    QTest::addColumn<QStringList>("args");
    // The rows use 0 for done, 1 for a refusal by a check, 2 for arguments that do not fit the
    // command and 3 for a question left unanswered.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");  // on standard error
    QTest::addColumn<QString>("query");    // what the store holds afterwards
    // Compared in order, which is why the queries that can return several different records sort
    // them.
    QTest::addColumn<QStringList>("rows");

    const QString payers =
        QStringLiteral("select acc_no || ' ' || acc_name from pay_acc order by acc_no");
    // The slashes keep empty columns visible: 000000000// is a branch without area or clearing
    // number, and //102100099996 a clearing number alone.
    const QString payees = QStringLiteral(
        "select acc_type || ' ' || acc_no || ' ' || acc_name || ' ' || branch_id || '/' || "
        "area_no || '/' || net_no from payee_acc order by acc_type, acc_no");
    const QString employees = QStringLiteral(
        "select acc_no || ' ' || acc_name || ' ' || cert_type || ' ' || cert_code from "
        "person_payee_acc order by acc_no");
    const QString purposes = QStringLiteral("select remark from user_remark order by remark");
    const QStringList onePayer{kPayer + " 甲公司"};
    // Both kinds share one account number, so a command that ignored the kind would find or touch
    // the wrong record.
    const QStringList twoPayees{"0 6222000000019999999999 乙公司 000000000//",
                                "1 6222000000019999999999 乙公司他行 //102100099996"};
    const QStringList oneEmployee{kEmployee + " 张三 1 110101199001011234"};

    // Payer accounts.
    QTest::newRow("add payer") << QStringList{"add-payer", " 6222000000012222222222 ", " 丙公司 "}
                               << 0 << "新增付款人账户成功" << payers
                               << QStringList{kPayer + " 甲公司", "6222000000012222222222 丙公司"};
    QTest::newRow("add payer: length")
        << QStringList{"add-payer", "622200000001222222222", "丙公司"} << 1
        << "请输入完整22位的付款人账号或者19位的付款人卡号或者29位的现金管理付款人账号" << payers
        << onePayer;
    // 22 characters, so the length passes and the letter alone is refused.
    QTest::newRow("add payer: letter")
        << QStringList{"add-payer", "622200000001222222222A", "丙公司"} << 1
        << "账号必须全部为数字，请重新输入" << payers << onePayer;
    // The number is already stored, yet the message is about the name: the blank name is noticed
    // before the duplicate.
    QTest::newRow("add payer: blank name")
        << QStringList{"add-payer", kPayer, "  "} << 1 << "请输入付款人户名" << payers << onePayer;
    // The number alone makes the duplicate; the other name neither gets it in nor replaces the
    // stored one.
    QTest::newRow("add payer: twice") << QStringList{"add-payer", kPayer, "丁公司"} << 1
                                      << "该付款人账号已存在" << payers << onePayer;
    QTest::newRow("delete payer: asks") << QStringList{"delete-payer", kPayer} << 3
                                        << "是否确认要删除付款人账号?" << payers << onePayer;
    QTest::newRow("delete payer") << QStringList{"--yes", "delete-payer", kPayer} << 0
                                  << "删除付款人账户成功" << payers << QStringList{};
    QTest::newRow("delete payer: unknown")
        << QStringList{"--yes", "delete-payer", "6222000000012222222222"} << 1
        << "该付款人账号不存在" << payers << onePayer;

    // Payees of both kinds.
    QTest::newRow("add in-bank payee")
        << QStringList{"add-payee", "6222000000018888888888", "丁公司"} << 0 << "新增收款人账户成功"
        << payees
        << QStringList{"0 6222000000018888888888 丁公司 000000000//", twoPayees[0], twoPayees[1]};
    // An other-bank number may hold a dash and need not have 22 digits. The new record comes
    // between the two old ones because the query sorts by kind, then by number, and 3 sorts before
    // 6.
    QTest::newRow("add other-bank payee")
        << QStringList{"add-payee", "--kind",       "1",         "3100-12345", "戊公司",
                       "--net-no",  "102100099996", "--area-no", "3100"}
        << 0 << "新增收款人账户成功" << payees
        << QStringList{twoPayees[0], "1 3100-12345 戊公司 /3100/102100099996", twoPayees[1]};
    QTest::newRow("add other-bank payee: no clearing number")
        << QStringList{"add-payee", "--kind", "1", "3100-12345", "戊公司"} << 1
        << "请输入完整的收款人现代化支付行号" << payees << twoPayees;
    QTest::newRow("add other-bank payee: short area")
        << QStringList{"add-payee", "--kind",       "1",         "3100-12345", "戊公司",
                       "--net-no",  "102100099996", "--area-no", "310"}
        << 1 << "请输入完整的收款人地区号" << payees << twoPayees;
    QTest::newRow("add in-bank payee: 20 digits")
        << QStringList{"add-payee", "62220000000188888888", "丁公司"} << 1
        << "请输入完整的收款人账号" << payees << twoPayees;
    // Without --kind the payee is in-bank, kind 0, and that kind already has the number.
    QTest::newRow("add payee: twice of a kind")
        << QStringList{"add-payee", "6222000000019999999999", "乙"} << 1 << "该收款人账号已存在"
        << payees << twoPayees;
    // The kind 0 record with the same number has to survive.
    QTest::newRow("delete other-bank payee only")
        << QStringList{"--yes", "delete-payee", "--kind", "1", "6222000000019999999999"} << 0
        << "删除收款人账户成功" << payees << QStringList{twoPayees[0]};
    QTest::newRow("delete payee: unknown")
        << QStringList{"--yes", "delete-payee", "6222000000018888888888"} << 1
        << "该收款人账号不存在" << payees << twoPayees;

    // Employees, the certificate type by its code or its name.
    QTest::newRow("add employee by type code")
        << QStringList{"add-employee", "6222000000011234567891", "李四", "1", "11010119850202567x"}
        << 0 << "新增个人账户成功" << employees
        << QStringList{oneEmployee[0], "6222000000011234567891 李四 1 11010119850202567x"};
    // The name 护照 is stored as its code 2. The 19-digit number is the beginning of the stored
    // 22-digit one and so sorts before it.
    QTest::newRow("add employee by type name")
        << QStringList{"add-employee", "6222000000011234567", "CHAN", "护照", "H123"} << 0
        << "新增个人账户成功" << employees
        << QStringList{"6222000000011234567 CHAN 2 H123", oneEmployee[0]};
    QTest::newRow("add employee: unknown type")
        << QStringList{"add-employee", "6222000000011234567", "CHAN", "10", "H123"} << 1
        << "9 其他证件" << employees << oneEmployee;
    // Type 1 has a format check that ten digits fail, while H123 above passes under type 2.
    QTest::newRow("add employee: identity card")
        << QStringList{"add-employee", "6222000000011234567", "王五", "1", "1101011990"} << 1
        << "证件格式错误" << employees << oneEmployee;
    // The number differs from the accepted 6222000000011234567891 only in its twelfth digit, 2 in
    // place of 1, and that makes it a company account.
    QTest::newRow("add employee: company account")
        << QStringList{"add-employee", "6222000000021234567891", "王五", "2", "H1"} << 1
        << "工资名册只能为个人账户" << employees << oneEmployee;
    // The account number is new; the certificate, held by the stored employee, is enough for the
    // refusal.
    QTest::newRow("add employee: certificate held")
        << QStringList{"add-employee", "6222000000011234567", "王五", "1", "110101199001011234"}
        << 1 << "该付款人账号或证件已存在" << employees << oneEmployee;
    // Both tables start with one record; the employee's payroll row has to go with the employee.
    QTest::newRow("delete employee with payroll rows")
        << QStringList{"--yes", "delete-employee", kEmployee} << 0 << "删除个人账户成功"
        << QStringLiteral(
               "select count(*) from person_payee_acc union all "
               "select count(*) from laborage")
        << QStringList{"0", "0"};
    QTest::newRow("delete employee: asks")
        << QStringList{"delete-employee", kEmployee} << 3 << "是否确认要删除个人账号?"
        << QStringLiteral("select count(*) from laborage") << QStringList{"1"};

    // Purposes.
    QTest::newRow("add purpose") << QStringList{"add-purpose", " 货款 "} << 0 << "新增用途成功"
                                 << purposes << QStringList{"房租", "货款"};
    // The blank at the end is cut before the comparison, so this is the stored purpose again.
    QTest::newRow("add purpose: twice") << QStringList{"add-purpose", "房租 "} << 1
                                        << "该用途已存在" << purposes << QStringList{"房租"};
    QTest::newRow("add purpose: blank")
        << QStringList{"add-purpose", " "} << 1 << "请输入用途" << purposes << QStringList{"房租"};
    QTest::newRow("delete purpose") << QStringList{"--yes", "delete-purpose", "房租"} << 0
                                    << "删除用途成功" << purposes << QStringList{};
    QTest::newRow("delete purpose: unknown") << QStringList{"--yes", "delete-purpose", "货款"} << 1
                                             << "该用途不存在" << purposes << QStringList{"房租"};

    // Arguments the forms do not have.
    QTest::newRow("in-bank payee with a clearing number")
        << QStringList{"add-payee", "6222000000018888888888", "丁公司", "--net-no", "1"} << 2
        << "add-payee ACCOUNT NAME" << payees << twoPayees;
    // The payer is stored already, so code 2 also shows that the arguments are judged before the
    // duplicate check.
    QTest::newRow("payer with a kind") << QStringList{"add-payer", kPayer, "甲", "--kind", "1"} << 2
                                       << "add-payer ACCOUNT NAME" << payers << onePayer;
    QTest::newRow("employee without certificate")
        << QStringList{"add-employee", "6222000000011234567", "王五", "1"} << 2
        << "add-employee ACCOUNT NAME CERT_TYPE CERT_NO" << employees << oneEmployee;
}

void TestCliMasterData::commands() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, query);
    QFETCH(QStringList, rows);
    ScriptedUi ui;
    // The store is given a pointer to ui, so ui is declared first and destroyed last.
    TestStore store(&ui);
    for (const QString& sql : kFixture) store.exec(sql);
    // The program is a process of its own and should find the file released by this connection.
    store.db->disconnect();

    const CliRun r = runCli(QStringLiteral(HDT_CLI), QStringList{"--db", store.path} + args);

    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // For a refused command these are the fixture's records unchanged, which catches a write made
    // before the refusal.
    QCOMPARE(store.rows(query), rows);
}

QTEST_GUILESS_MAIN(TestCliMasterData)
#include "tst_climasterdata.moc"
