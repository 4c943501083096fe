// The employee register tab driven through its controls.

#include <QComboBox>
#include <QSignalSpy>

#include "TabHarness.h"
#include "masterdata/ui/EmployeeTab.h"

namespace {

using Harness = TabHarness<EmployeeTab>;

// Both accounts have 22 digits. The "1" in twelfth place matters to the tab's check: the same kind
// of number with a "2" there is refused as a company account.
const QString kAcc1 = QStringLiteral("6222000000010000000001");  // 12th character "1"
const QString kAcc2 = QStringLiteral("6222000000010000000002");
const QString kCard = QStringLiteral("6222000000000000003");  // 19 characters
// The two numbers differ only in their last character, and the tests expect them to count as
// different certificates.
const QString kId1 = QStringLiteral("110105194912310021");
const QString kId2 = QStringLiteral("11010519491231002X");

// Two employees with payroll rows, and a payroll row of someone else.
void addFixture(Harness& h) {
    // The stored certificate types are codes, not list positions: "1" and "2" belong to positions
    // 0 and 1 of the combo box.
    const QString employee = QStringLiteral(
        "insert into person_payee_acc(acc_no, acc_name, cert_type, cert_code) values(?, ?, ?, ?)");
    h.store.exec(employee, {kAcc1, "张三", "1", kId1});
    h.store.exec(employee, {kAcc2, "李四", "2", "G1234567"});
    // Amounts pass through the SQL function yuan_to_fen, which the store's connection has to know.
    // p1 and p2 belong to the first employee and p3 to the second, so deleting the first has to
    // leave exactly p3.
    const QString payroll = QStringLiteral(
        "insert into laborage(serial_no, acc_no, pay_amount, remark, enter_no) "
        "values(?, ?, yuan_to_fen(?), '工资', ?)");
    h.store.exec(payroll, {"p1", kAcc1, "100.00", 1});
    h.store.exec(payroll, {"p2", kAcc1, "200.00", 2});
    h.store.exec(payroll, {"p3", kAcc2, "300.00", 3});
}

// `certType` is the position in the combo box, so 0 stands for the stored code "1". The four
// inputs are only filled; no command runs until a button is clicked.
void fill(Harness& h, const QString& accNo, const QString& name, int certType,
          const QString& certCode) {
    h.type("EmployeeList_txtAccNo", accNo);
    h.type("EmployeeList_txtAccName", name);
    h.find<QComboBox>("EmployeeList_comboCertType")->setCurrentIndex(certType);
    h.type("EmployeeList_txtCertCode", certCode);
}

}  // namespace

// Each test builds its own harness and with it a fresh store, so no test depends on another.
// Fixture rows have to be added before open(), because open() runs the reload that fills the grid.
class TestEmployeeTab : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void listAndSelection();
    void visibleButtonsTriggerHiddenCommands();
    void failedCheckFocusesField_data();
    void failedCheckFocusesField();
    void addAndDuplicates_data();
    void addAndDuplicates();
    void updateRules_data();
    void updateRules();
    void commandsNeedSelection();
    void deleteRemovesPayrollRows();
    void failedDeleteKeepsEverything_data();
    void failedDeleteKeepsEverything();
};

void TestEmployeeTab::controls() {
    Harness h;
    h.open();
    auto* certTypes = h.find<QComboBox>("EmployeeList_comboCertType");
    QVERIFY(!certTypes->isEditable());
    // The stored code is the position plus one in the cases tested below, so the order of these
    // entries matters as much as their number.
    QCOMPARE(certTypes->count(), 9);
    QCOMPARE(certTypes->currentText(), QStringLiteral("居民身份证"));
    QCOMPARE(h.edit("EmployeeList_txtAccNo")->maxLength(), 22);
    QCOMPARE(h.edit("EmployeeList_txtAccName")->maxLength(), 60);
    QCOMPARE(h.edit("EmployeeList_txtCertCode")->maxLength(), 30);
    QCOMPARE(h.text("EmployeeList_lblAccNoNote"),
             QStringLiteral("（必须是本行个人商卡或结算账户）"));
    QCOMPARE(h.text("EmployeeList_lblCertType"), QStringLiteral("证件类型：*"));
    QCOMPARE(h.text("EmployeeList_lblCertCode"), QStringLiteral("证件号码：*"));
    QCOMPARE(h.find<QPushButton>("EmployeeList_cmdDelete2")->text(), QStringLiteral("删除"));
    QCOMPARE(h.find<QAction>("EmployeeList_cmdDelete")->text(), QStringLiteral("删除"));
    // The first panel is the caption and the second the number of employees. The later tests read
    // only the second, at index 1.
    QCOMPARE(h.ctx.panels, (StatusPanels{"总笔数", "0", "", "", "", ""}));
    // Row 0 holds the headings, and one more row stays in the grid even though the store has no
    // employees.
    QCOMPARE(h.grid("EmployeeList_DataGrid")->rows(), 2);
}

void TestEmployeeTab::listAndSelection() {
    Harness h;
    addFixture(h);
    // Counted but not listed: no certificate type has this code.
    h.store.exec("insert into person_payee_acc values(?, '王五', '99', 'X1')", {kCard});
    h.open();
    // gridRows() starts at row 1, so the headings are not part of the list. The certificate column
    // shows the name of the type, not its code.
    QCOMPARE(h.gridRows("EmployeeList_DataGrid"),
             (QStringList{"1|" + kAcc1 + "|张三|居民身份证|" + kId1,
                          "2|" + kAcc2 + "|李四|护照|G1234567"}));
    QCOMPARE(h.grid("EmployeeList_DataGrid")->cell(0, 3), QStringLiteral("证件类型"));
    // The panel counts three stored employees while the grid lists two.
    QCOMPARE(h.ctx.panels[1], QStringLiteral("3"));

    // Rows are counted from 1 here, below the headings; the harness subtracts one for the model
    // index. The second employee is chosen so that the combo box has to leave its first entry.
    h.clickRow("EmployeeList_DataGrid", 2);
    QCOMPARE(h.text("EmployeeList_lblEmployeeIdx"), QStringLiteral("2"));
    QCOMPARE(h.text("EmployeeList_txtAccNo"), kAcc2);
    QCOMPARE(h.text("EmployeeList_txtAccName"), QStringLiteral("李四"));
    QCOMPARE(h.text("EmployeeList_txtCertCode"), QStringLiteral("G1234567"));
    QCOMPARE(h.find<QComboBox>("EmployeeList_comboCertType")->currentIndex(), 1);

    // Refreshing also drops the selection: the row label and the inputs are emptied and the combo
    // box returns to its first entry.
    h.click("EmployeeList_cmdReflush2");
    QCOMPARE(h.text("EmployeeList_lblEmployeeIdx"), QString());
    QCOMPARE(h.text("EmployeeList_txtAccNo"), QString());
    QCOMPARE(h.find<QComboBox>("EmployeeList_comboCertType")->currentIndex(), 0);
}

void TestEmployeeTab::visibleButtonsTriggerHiddenCommands() {
    Harness h;
    h.open();
    // Each visible button bears the name of its action with a "2" added, as cmdAdd2 for cmdAdd.
    // The real commands run, but with nothing selected delete stops at its message and asks no
    // question.
    for (const char* c : {"EmployeeList_cmdAdd", "EmployeeList_cmdUpdate", "EmployeeList_cmdDelete",
                          "EmployeeList_cmdReflush"}) {
        QSignalSpy spy(h.find<QAction>(c), &QAction::triggered);
        h.click(QString::fromLatin1(c) + "2");
        // Exactly one trigger is required, so a button connected twice fails as well as one not
        // connected.
        QVERIFY2(spy.count() == 1, c);
    }
}

void TestEmployeeTab::failedCheckFocusesField_data() {
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<QString>("certCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("fieldText");
    // Refused for its length; the accounts accepted elsewhere in these tests have 19 or 22 digits.
    // The text stays in the field for correction.
    QTest::newRow("20 chars") << QString(20, '1') << kId1 << "请输入完整的个人账号"
                              << "EmployeeList_txtAccNo" << QString(20, '1');
    // Eighteen digits and a letter make 19 characters, so the length passes and the check for
    // digits is reached. Unlike the other refusals, this one empties the field.
    QTest::newRow("letter empties")
        << QString(18, '1') + "Z" << kId1 << "账号必须全部为数字，请重新输入"
        << "EmployeeList_txtAccNo" << QString();
    QTest::newRow("company account")
        << QStringLiteral("6222000000020000000001") << kId1 << "工资名册只能为个人账户"
        << "EmployeeList_txtAccNo"
        << "6222000000020000000001";
    // The account is valid here, so the check gets as far as the certificate. Position 0 is the
    // identity card, for which 16 characters are refused.
    QTest::newRow("identity card 16") << kAcc1 << QString(16, '1') << "证件格式错误"
                                      << "EmployeeList_txtCertCode" << QString(16, '1');
}

void TestEmployeeTab::failedCheckFocusesField() {
    QFETCH(QString, accNo);
    QFETCH(QString, certCode);
    QFETCH(QString, message);
    QFETCH(QString, field);
    QFETCH(QString, fieldText);
    Harness h;
    h.open();
    fill(h, accNo, "张三", 0, certCode);
    h.click("EmployeeList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{message});
    QCOMPARE(h.text(field), fieldText);
    QVERIFY(h.focusedAndSelected(field));
    // The store started empty, so a count of 0 proves that the refused input was not written, and
    // no duplicate can be the cause of the message.
    QCOMPARE(h.store.count("person_payee_acc"), 0);
}

// Each row adds one employee to the register of the fixture.
void TestEmployeeTab::addAndDuplicates_data() {
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<int>("certType");
    QTest::addColumn<QString>("certCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");  // the new row, or empty

    QTest::newRow("new 19-digit card")
        << kCard << 0 << kId2 << "新增个人账户成功" << kCard + "|王五|1|" + kId2;
    // Position 2 in the list is stored as code "3".
    QTest::newRow("type by position") << kCard << 2 << "军123"
                                      << "新增个人账户成功" << kCard + "|王五|3|军123";
    // Only the account is already there; the certificate is new. The next row has it the other way
    // round, and both give the same message.
    QTest::newRow("account taken") << kAcc1 << 0 << kId2 << "该付款人账号或证件已存在" << QString();
    QTest::newRow("certificate taken")
        << kCard << 0 << kId1 << "该付款人账号或证件已存在" << QString();
    // The check letter of an identity-card number names the same person in
    // either case.
    QTest::newRow("certificate taken, other case")
        << kCard << 1 << QStringLiteral("g1234567") << "该付款人账号或证件已存在" << QString();
    // The number is already stored under type 1 but is entered here as type 2. Type and number
    // count together, so this is a new certificate.
    QTest::newRow("same number, other type")
        << kCard << 1 << kId1 << "新增个人账户成功" << kCard + "|王五|2|" + kId1;
}

void TestEmployeeTab::addAndDuplicates() {
    QFETCH(QString, accNo);
    QFETCH(int, certType);
    QFETCH(QString, certCode);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    Harness h;
    addFixture(h);
    h.open();
    // The name is entered with blanks around it. The query below looks for the bare name, so it
    // finds the row only if the blanks were removed before storing.
    fill(h, accNo, " 王五 ", certType, certCode);
    h.click("EmployeeList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{message});
    const QStringList row = h.rows(
        "select acc_no, acc_name, cert_type, cert_code from person_payee_acc where acc_name = "
        "'王五'");
    QCOMPARE(row, stored.isEmpty() ? QStringList{} : QStringList{stored});
    // After a success the inputs are empty; after a refusal they are kept.
    QCOMPARE(h.text("EmployeeList_txtAccNo").isEmpty(), !stored.isEmpty());
}

// Each row selects 张三 (row 1), changes fields and presses "修改".
void TestEmployeeTab::updateRules_data() {
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<int>("certType");
    QTest::addColumn<QString>("certCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("zhangSan");  // the stored row afterwards

    const QString unchanged = kAcc1 + "|张三|1|" + kId1;
    // The certificate is found in the store, but in the row being changed. The duplicate check has
    // to leave that row out, or no name could be changed alone.
    QTest::newRow("own certificate kept")
        << kAcc1 << 0 << kId1 << "修改个人账户成功" << kAcc1 + "|张三丰|1|" + kId1;
    QTest::newRow("new certificate") << kAcc1 << 3 << "士兵001"
                                     << "修改个人账户成功" << kAcc1 + "|张三丰|4|士兵001";
    QTest::newRow("someone else's certificate")
        << kAcc1 << 1 << "G1234567"
        << "证件类型与证件号码已存在，不可重复添加" << unchanged;
    // The new account is not in the store, so this is no duplicate: the account identifies the
    // employee and may not change at all.
    QTest::newRow("account changed")
        << kCard << 0 << kId1 << "个人账号不可修改，请删除后再添加" << unchanged;
}

void TestEmployeeTab::updateRules() {
    QFETCH(QString, accNo);
    QFETCH(int, certType);
    QFETCH(QString, certCode);
    QFETCH(QString, message);
    QFETCH(QString, zhangSan);
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("EmployeeList_DataGrid", 1);
    fill(h, accNo, "张三丰", certType, certCode);
    h.click("EmployeeList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{message});
    // The entered name differs from the stored one in every case, so the old name after a refusal
    // shows that no part of the change was written.
    QCOMPARE(h.rows("select acc_no, acc_name, cert_type, cert_code from person_payee_acc "
                    "where acc_no = ?",
                    {kAcc1}),
             QStringList{zhangSan});
    QCOMPARE(h.store.count("person_payee_acc"), 2);
}

void TestEmployeeTab::commandsNeedSelection() {
    Harness h;
    addFixture(h);
    h.open();
    // The inputs match a stored employee exactly, yet both commands refuse: only a click in the
    // grid selects, not the typed text.
    fill(h, kAcc1, "张三", 0, kId1);
    h.click("EmployeeList_cmdUpdate2");
    h.click("EmployeeList_cmdDelete2");
    QCOMPARE(h.said(), (QStringList{"请先选择要修改的账户", "请先选择要删除的账户"}));
    QCOMPARE(h.store.count("person_payee_acc"), 2);
}

void TestEmployeeTab::deleteRemovesPayrollRows() {
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("EmployeeList_DataGrid", 1);
    // The answer has to be set before the click, because the question is asked while the click is
    // being handled.
    h.ui.answerQuestion(false);
    h.click("EmployeeList_cmdDelete2");
    QCOMPARE(h.ui.questions, QStringList{"是否确认要删除个人账号?"});
    QVERIFY(h.said().isEmpty());
    QCOMPARE(h.store.count("laborage"), 3);

    h.ui.answerQuestion(true);
    // The row is not clicked again, so the selection has to survive the refused question.
    h.click("EmployeeList_cmdDelete2");
    QCOMPARE(h.said(), QStringList{"删除个人账户成功"});
    QCOMPARE(h.rows("select acc_no from person_payee_acc"), QStringList{kAcc2});
    // The payroll rows p1 and p2 go together with their employee, while p3 of the other one stays.
    QCOMPARE(h.rows("select serial_no from laborage"), QStringList{"p3"});
    QCOMPARE(h.ctx.panels[1], QStringLiteral("1"));
    QCOMPARE(h.text("EmployeeList_lblEmployeeIdx"), QString());
}

// Deleting an employee and its payroll rows is one unit.
void TestEmployeeTab::failedDeleteKeepsEverything_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");
    // The table whose delete fails decides the message, and the two texts differ in a single
    // character.
    QTest::newRow("payroll rows") << "laborage"
                                  << "删除个人账号失败";
    QTest::newRow("employee") << "person_payee_acc"
                              << "删除个人账户失败";
}

void TestEmployeeTab::failedDeleteKeepsEverything() {
    QFETCH(QString, table);
    QFETCH(QString, message);
    Harness h;
    addFixture(h);
    h.open();
    // The trigger makes deletes on the given table fail. It has to be in place before the button
    // is clicked.
    h.store.addFailingTrigger("t", "before delete", table);
    h.clickRow("EmployeeList_DataGrid", 1);
    h.ui.answerQuestion(true);
    h.click("EmployeeList_cmdDelete2");
    // said() keeps only messages with the application's caption, so the store's own "SQL error"
    // reports do not appear in this list.
    QCOMPARE(h.said(), QStringList{message});
    QCOMPARE(h.store.count("person_payee_acc"), 2);
    // Whichever delete runs first, in one of the two cases it has succeeded when the other fails.
    // Both counts can stay at 2 and 3 only if that first delete is rolled back.
    QCOMPARE(h.store.count("laborage"), 3);
    // The failing path has to end the transaction too; left open, it would take in the statements
    // that follow.
    QVERIFY(!h.store.db->inTransaction());
}

// The tab is a widget, so this test needs a full QApplication.
QTEST_MAIN(TestEmployeeTab)
#include "tst_employee_tab.moc"
