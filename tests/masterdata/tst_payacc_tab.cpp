// The payer-account tab driven through its controls.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "TabHarness.h"
#include "masterdata/ui/PayAccTab.h"

namespace {

const QString kAcc1 = QStringLiteral("1111111111111111111111");
const QString kAcc2 = QStringLiteral("2222222222222222222222");
const QString kCard = QStringLiteral("3333333333333333333");

using Harness = TabHarness<PayAccTab>;

// Two payer accounts and batch-transfer rows paid from them.
void addFixture(Harness& h) {
    // The accounts go in with the higher number first, so a list in account order cannot come from
    // the order of insertion. Each account has one transfer row that repeats its name, which lets
    // a test see whether a rename reaches the right row and no other.
    h.store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kAcc2, "乙公司"});
    h.store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kAcc1, "甲公司"});
    h.store.exec(
        "insert into payment(serial_no, pay_acc_no, pay_acc_name, enter_no) "
        "values('s1', ?, '甲公司', 1)",
        {kAcc1});
    h.store.exec(
        "insert into payment(serial_no, pay_acc_no, pay_acc_name, enter_no) "
        "values('s2', ?, '乙公司', 2)",
        {kAcc2});
}

}  // namespace

// Drives the tab as a user would, by typing, clicking and choosing rows, with controls found by
// their object names. The harness supplies the store, the scripted answers and the status panels.
// Stored rows must be added before open(), which loads the list, and an answer to a question or
// file chooser must be set before the click that needs it. The checks then cover what the tab
// says, what the fields and the grid show, and what the store holds, since a command can go wrong
// in one of these and look right in the others.
class TestPayAccTab : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void reloadListsAccountsAndCount();
    void emptyListSelectsNothing();
    void visibleButtonsTriggerHiddenCommands_data();
    void visibleButtonsTriggerHiddenCommands();
    void failedCheckFocusesField_data();
    void failedCheckFocusesField();
    void enterMovesToName();
    void addAndRefuseDuplicate();
    void commandsNeedSelection_data();
    void commandsNeedSelection();
    void renameCarriesIntoTransfers();
    void accountNumberCannotChange();
    void failedRenameChangesNothing_data();
    void failedRenameChangesNothing();
    void deleteAsksAndKeepsTransfers();
    void deleteRefusesAnotherAccount_data();
    void deleteRefusesAnotherAccount();
    void deleteOfUnstoredAccountIsNoSuccess();
    void exportAndImportThroughButtons();
};

void TestPayAccTab::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Names ending in 2 are the visible buttons, and the same names without it are the hidden
    // commands. The captions can differ: the visible 新增 has a leading blank and the command has
    // none.
    const QList<QPair<const char*, const char*>> rows{
        {"PayAccList_lblNo", "序号："},
        {"PayAccList_lblPayAccIdx", ""},
        {"PayAccList_lblAccNo", "付款人账号：*"},
        {"PayAccList_lblAccName", "付款人户名：*"},
        {"PayAccList_lblCurrency", "币种：*"},
        {"PayAccList_cmdAdd2", " 新增"},
        {"PayAccList_cmdUpdate2", " 修改"},
        {"PayAccList_cmdDelete2", " 删除"},
        {"PayAccList_cmdReflush2", " 重置"},
        {"PayAccList_cmdExport2", "导出"},
        {"PayAccList_cmdImport2", "导入"},
        {"PayAccList_cmdAdd", "新增"},
        {"PayAccList_cmdUpdate", "修改"},
        {"PayAccList_cmdDelete", "删除"},
        {"PayAccList_cmdReflush", "重置"},
        {"PayAccList_cmdExport", "导出"},
        {"PayAccList_cmdImport", "导入"},
        {"PayAccList_lblNotice1",
         "修改：单击左列您要修改的纪录（该条纪录变蓝色），然后在右边输入框中修改。修改完毕后，"
         "点击“修改”按钮，再点击“确定”按钮保存。"},
        {"PayAccList_lblNotice2",
         "删除：单击左列您要删除的纪录（该条纪录变蓝色），点击“删除”按钮，再点击“确定”按钮保存。"},
    };
    for (const auto& r : rows)
        QTest::newRow(r.first) << QString::fromUtf8(r.first) << QString::fromUtf8(r.second);
}

void TestPayAccTab::controls() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Harness h;
    h.open();
    // The lookup is by QObject because the table mixes labels, buttons and actions, and an action
    // is not a widget. The casts below pick the right text(), and a control of another kind fails
    // the test instead of passing unchecked.
    QObject* o = h.tab.findChild<QObject*>(name);
    QVERIFY2(o, qPrintable(name));
    if (auto* l = qobject_cast<QLabel*>(o))
        QCOMPARE(l->text(), caption);
    else if (auto* b = qobject_cast<QPushButton*>(o))
        QCOMPARE(b->text(), caption);
    else if (auto* a = qobject_cast<QAction*>(o))
        QCOMPARE(a->text(), caption);
    else
        QFAIL("unexpected kind of control");
    // 29 is the longest accepted account form, 22 digits, a dash and 6 digits. A shorter limit
    // would cut a cash-management number while it is being typed.
    QCOMPARE(h.edit("PayAccList_txtAccNo")->maxLength(), 29);
    QCOMPARE(h.edit("PayAccList_txtAccName")->maxLength(), 42);
}

void TestPayAccTab::reloadListsAccountsAndCount() {
    Harness h;
    addFixture(h);
    // Counted, but not listed: its currency is unknown.
    h.store.exec("insert into pay_acc(acc_no, acc_name, currency) values(?, '丙', '99')", {kCard});
    h.open();
    // Row 0 is the heading, so accounts start at row 1 and the number in the first column equals
    // the grid row.
    DataGrid* g = h.grid("PayAccList_DataGrid");
    QCOMPARE(g->cell(0, 1), QStringLiteral("付款人账号"));
    QCOMPARE(g->cell(0, 2), QStringLiteral("户名"));
    QCOMPARE(g->cell(0, 3), QStringLiteral("币种"));
    QCOMPARE(h.gridRows("PayAccList_DataGrid"),
             (QStringList{"1|" + kAcc1 + "|甲公司|人民币", "2|" + kAcc2 + "|乙公司|人民币"}));
    // The panel counts all 3 stored accounts while the grid lists 2, so the two figures come from
    // different counts and must not be derived from each other.
    QCOMPARE(h.ctx.panels, (StatusPanels{"总笔数", "3", "", "", "", ""}));
    auto* currency = h.find<QComboBox>("PayAccList_comboCurrency");
    QCOMPARE(currency->count(), 5);
    QCOMPARE(currency->currentText(), QStringLiteral("人民币"));

    // Choosing a row copies it into the fields. Row 2 is kAcc2 although it was stored first.
    h.clickRow("PayAccList_DataGrid", 2);
    QCOMPARE(h.text("PayAccList_lblPayAccIdx"), QStringLiteral("2"));
    QCOMPARE(h.text("PayAccList_txtAccNo"), kAcc2);
    QCOMPARE(h.text("PayAccList_txtAccName"), QStringLiteral("乙公司"));

    h.click("PayAccList_cmdReflush2");
    QCOMPARE(h.text("PayAccList_lblPayAccIdx"), QString());
    QCOMPARE(h.text("PayAccList_txtAccNo"), QString());
    // Clearing leaves the heading row alone, one row fewer than a loaded list without accounts,
    // which keeps a blank row.
    h.tab.clearGrid();
    QCOMPARE(g->rows(), 1);
    QVERIFY(h.said().isEmpty());
}

void TestPayAccTab::emptyListSelectsNothing() {
    Harness h;
    h.open();
    DataGrid* g = h.grid("PayAccList_DataGrid");
    // An empty list still has two rows, the heading and a blank one. A click on the blank row must
    // not count as a selection.
    QCOMPARE(g->rows(), 2);
    QCOMPARE(h.ctx.panels[1], QStringLiteral("0"));
    h.clickRow("PayAccList_DataGrid", 1);
    QCOMPARE(h.text("PayAccList_lblPayAccIdx"), QString());
    h.click("PayAccList_cmdExport2");
    QCOMPARE(h.said(), QStringList{"没有记录可以导出"});
}

void TestPayAccTab::visibleButtonsTriggerHiddenCommands_data() {
    QTest::addColumn<QString>("command");
    for (const char* c : {"PayAccList_cmdAdd", "PayAccList_cmdUpdate", "PayAccList_cmdDelete",
                          "PayAccList_cmdReflush", "PayAccList_cmdExport", "PayAccList_cmdImport"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

void TestPayAccTab::visibleButtonsTriggerHiddenCommands() {
    QFETCH(QString, command);
    Harness h;
    h.open();
    auto* action = h.find<QAction>(command);
    QSignalSpy spy(action, &QAction::triggered);
    // With an empty store the import is the one command that reaches a file chooser, so it needs
    // an answer. The export stops earlier because there is nothing to write, and the change and
    // the delete stop for want of a selection.
    if (command.endsWith("Import")) h.ui.answerOpenFile(QString());
    h.click(command + "2");
    // Exactly one trigger: a button connected twice would run its command twice.
    QCOMPARE(spy.count(), 1);
}

void TestPayAccTab::failedCheckFocusesField_data() {
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<QString>("accName");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("fieldText");  // after the message
    // A wrong length leaves the text in place so that the user can complete it.
    QTest::newRow("21 digits")
        << QString(21, '1') << "甲"
        << "请输入完整22位的付款人账号或者19位的付款人卡号或者29位的现金管理付款人账号"
        << "PayAccList_txtAccNo" << QString(21, '1');
    // 21 digits and a letter make 22 characters, so the length passes and the digit check refuses.
    // In this case the field is emptied, unlike after a wrong length.
    QTest::newRow("letter empties") << QString(21, '1') + "A"
                                    << "甲"
                                    << "账号必须全部为数字，请重新输入"
                                    << "PayAccList_txtAccNo" << QString();
    // The account number is valid here, so the check goes on to the name. Two blanks count as no
    // name, and the field keeps them.
    QTest::newRow("name blank") << kAcc1 << "  "
                                << "请输入付款人户名"
                                << "PayAccList_txtAccName"
                                << "  ";
}

void TestPayAccTab::failedCheckFocusesField() {
    QFETCH(QString, accNo);
    QFETCH(QString, accName);
    QFETCH(QString, message);
    QFETCH(QString, field);
    QFETCH(QString, fieldText);
    Harness h;
    h.open();
    h.type("PayAccList_txtAccNo", accNo);
    h.type("PayAccList_txtAccName", accName);
    h.click("PayAccList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{message});
    QCOMPARE(h.ui.messages.first().icon, MsgIcon::None);
    QCOMPARE(h.text(field), fieldText);
    QVERIFY(h.focusedAndSelected(field));
    // A refused entry must not reach the store, whatever the message says.
    QCOMPARE(h.store.count("pay_acc"), 0);
}

void TestPayAccTab::enterMovesToName() {
    Harness h;
    h.open();
    // The name is filled in first so that there is text to select when Enter moves the focus
    // there.
    h.type("PayAccList_txtAccName", "甲公司");
    h.edit("PayAccList_txtAccNo")->setFocus();
    QTest::keyClick(h.edit("PayAccList_txtAccNo"), Qt::Key_Return);
    QVERIFY(h.focusedAndSelected("PayAccList_txtAccName"));
    QCOMPARE(h.edit("PayAccList_txtAccName")->selectedText(), QStringLiteral("甲公司"));
}

void TestPayAccTab::addAndRefuseDuplicate() {
    Harness h;
    h.open();
    // Both fields get blanks around the value, and the stored row below shows them trimmed.
    h.type("PayAccList_txtAccNo", " " + kAcc1 + " ");
    h.type("PayAccList_txtAccName", " 甲公司 ");
    h.click("PayAccList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{"新增付款人账户成功"});
    // The currency was never touched, so code 01 comes from the preselected 人民币.
    QCOMPARE(h.rows("select acc_no, acc_name, currency from pay_acc"),
             QStringList{kAcc1 + "|甲公司|01"});
    QCOMPARE(h.text("PayAccList_txtAccNo"), QString());  // reloaded
    QCOMPARE(h.ctx.panels[1], QStringLiteral("1"));
    QCOMPARE(h.grid("PayAccList_DataGrid")->cell(1, 1), kAcc1);

    h.ui.clear();
    // The successful add reloaded the tab and emptied the fields, so the number has to be typed
    // again.
    h.type("PayAccList_txtAccNo", kAcc1);
    h.type("PayAccList_txtAccName", "别名");
    h.click("PayAccList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{"该付款人账号已存在"});
    // The stored name stays 甲公司: adding a known number must not act as a rename.
    QCOMPARE(h.rows("select acc_name from pay_acc"), QStringList{"甲公司"});
    QCOMPARE(h.text("PayAccList_txtAccName"), QStringLiteral("别名"));  // input kept

    // The 29-character cash-management form is a valid payer account.
    h.ui.clear();
    const QString cash = QString(22, '5') + "-" + QString(6, '5');
    h.type("PayAccList_txtAccNo", cash);
    h.type("PayAccList_txtAccName", "现金管理");
    h.click("PayAccList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{"新增付款人账户成功"});
    // Two accounts after three attempts, so the refused duplicate left no row.
    QCOMPARE(h.store.count("pay_acc"), 2);
}

void TestPayAccTab::commandsNeedSelection_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("update") << "PayAccList_cmdUpdate2"
                            << "请先选择要修改的账户";
    QTest::newRow("delete") << "PayAccList_cmdDelete2"
                            << "请先选择要删除的账户";
}

void TestPayAccTab::commandsNeedSelection() {
    QFETCH(QString, button);
    QFETCH(QString, message);
    Harness h;
    // The typed number belongs to a stored account, so a command that looked it up from the field
    // instead of the selection would find it and act.
    addFixture(h);
    h.open();
    // Valid fields are not enough: a row must have been chosen.
    h.type("PayAccList_txtAccNo", kAcc1);
    h.type("PayAccList_txtAccName", "新名");
    h.click(button);
    QCOMPARE(h.said(), QStringList{message});
    QCOMPARE(h.store.count("pay_acc"), 2);
    QCOMPARE(h.rows("select acc_name from pay_acc where acc_no = ?", {kAcc1}),
             QStringList{"甲公司"});
}

void TestPayAccTab::renameCarriesIntoTransfers() {
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("PayAccList_DataGrid", 1);
    h.type("PayAccList_txtAccName", " 甲公司（新） ");
    h.click("PayAccList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{"修改付款人账户成功"});
    QCOMPARE(h.rows("select acc_no, acc_name from pay_acc order by acc_no"),
             (QStringList{kAcc1 + "|甲公司（新）", kAcc2 + "|乙公司"}));
    // The new name, already trimmed, reaches the transfer paid from kAcc1. The transfer of kAcc2
    // keeps its own name, so the update has to be limited by account number.
    QCOMPARE(h.rows("select serial_no, pay_acc_name from payment order by serial_no"),
             (QStringList{"s1|甲公司（新）", "s2|乙公司"}));
    // The reload after a successful change drops the selection, so the next change needs a new
    // click on a row.
    QCOMPARE(h.text("PayAccList_lblPayAccIdx"), QString());
    QCOMPARE(h.grid("PayAccList_DataGrid")->cell(1, 2), QStringLiteral("甲公司（新）"));
}

void TestPayAccTab::accountNumberCannotChange() {
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("PayAccList_DataGrid", 2);
    // The typed number is that of the other stored account. If the tab trusted the field, the
    // wrong account would be renamed.
    h.type("PayAccList_txtAccNo", kAcc1);
    h.type("PayAccList_txtAccName", "新名");
    h.click("PayAccList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{"账号不可修改，请删除后重新添加"});
    // The refusal puts the selected account's number back, so the field and the selection agree
    // again.
    QCOMPARE(h.text("PayAccList_txtAccNo"), kAcc2);
    QCOMPARE(h.rows("select acc_name from pay_acc order by acc_no"),
             (QStringList{"甲公司", "乙公司"}));
}

// A rename is one unit: when either statement fails, neither the account nor
// its batch-transfer rows change.
void TestPayAccTab::failedRenameChangesNothing_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");
    // Each of the two updates has its own failure message, which tells the user which step failed.
    QTest::newRow("account update fails") << "pay_acc"
                                          << "修改付款人账户失败";
    QTest::newRow("transfer update fails") << "payment"
                                           << "更新付款人账户失败";
}

void TestPayAccTab::failedRenameChangesNothing() {
    QFETCH(QString, table);
    QFETCH(QString, message);
    Harness h;
    addFixture(h);
    h.open();
    // The trigger is set on one table per row, so the other table's update could succeed by
    // itself. The checks on both tables show that it does not remain.
    h.store.addFailingTrigger("t", "before update", table);
    h.clickRow("PayAccList_DataGrid", 1);
    h.type("PayAccList_txtAccName", "新名");
    h.click("PayAccList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{message});
    // One failed statement gives one error report, kept apart from the tab's own message in
    // said().
    QCOMPARE(h.sqlErrors(), 1);
    QCOMPARE(h.rows("select acc_name from pay_acc order by acc_no"),
             (QStringList{"甲公司", "乙公司"}));
    QCOMPARE(h.rows("select pay_acc_name from payment order by serial_no"),
             (QStringList{"甲公司", "乙公司"}));
    QCOMPARE(h.text("PayAccList_txtAccName"), QStringLiteral("新名"));  // not reloaded
    QVERIFY(!h.store.db->inTransaction());
}

void TestPayAccTab::deleteAsksAndKeepsTransfers() {
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("PayAccList_DataGrid", 1);
    // The first answer is no: the question must be asked, and then nothing may be said or deleted.
    h.ui.answerQuestion(false);
    h.click("PayAccList_cmdDelete2");
    QCOMPARE(h.ui.questions, QStringList{"是否确认要删除付款人账号?"});
    QVERIFY(h.said().isEmpty());
    QCOMPARE(h.store.count("pay_acc"), 2);

    h.ui.answerQuestion(true);
    // The row is not chosen again, so declining the question has to leave the selection as it was.
    h.click("PayAccList_cmdDelete2");
    QCOMPARE(h.said(), QStringList{"删除付款人账户成功"});
    QCOMPARE(h.rows("select acc_no from pay_acc"), QStringList{kAcc2});
    // Transfers already entered outlive the account they are paid from, so the delete must not
    // reach into the payment table.
    QCOMPARE(h.store.count("payment"), 2);
    QCOMPARE(h.ctx.panels[1], QStringLiteral("1"));
}

// The delete acts on the selected row only: a field typed over with another
// account, stored or not, is refused as the change refuses it, and shows the
// selected account again.
void TestPayAccTab::deleteRefusesAnotherAccount_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("another stored account") << kAcc2;
    QTest::newRow("an account not stored") << kCard;
}

void TestPayAccTab::deleteRefusesAnotherAccount() {
    QFETCH(QString, typed);
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("PayAccList_DataGrid", 1);
    h.type("PayAccList_txtAccNo", typed);
    h.click("PayAccList_cmdDelete2");
    QCOMPARE(h.said(), QStringList{"账号不可修改，请删除后重新添加"});
    // The comparison with the selected account comes before the question, so nobody is asked to
    // confirm a delete that will then be refused.
    QVERIFY(h.ui.questions.isEmpty());
    QCOMPARE(h.text("PayAccList_txtAccNo"), kAcc1);
    QCOMPARE(h.rows("select acc_no from pay_acc order by acc_no"), (QStringList{kAcc1, kAcc2}));
}

// A selected account that is no longer stored was not deleted, which must not
// be reported as done.
void TestPayAccTab::deleteOfUnstoredAccountIsNoSuccess() {
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("PayAccList_DataGrid", 1);
    // The row vanishes from the store after the tab has selected it. The delete then runs without
    // an SQL error but removes nothing, so the tab has to look at the number of rows affected and
    // not just at whether the statement ran.
    h.store.exec("delete from pay_acc where acc_no=?", {kAcc1});
    h.ui.answerQuestion(true);
    h.click("PayAccList_cmdDelete2");
    QCOMPARE(h.said(), QStringList{"删除付款人账户失败"});
    QCOMPARE(h.rows("select acc_no from pay_acc"), QStringList{kAcc2});
}

void TestPayAccTab::exportAndImportThroughButtons() {
    Harness h;
    addFixture(h);
    h.open();
    QTemporaryDir dir;
    const QString path = dir.filePath("payers.xml");
    h.ui.answerSaveFile(path);
    h.click("PayAccList_cmdExport2");
    QCOMPARE(h.ui.filters, QStringList{"XML (*.XML)|*.xml"});
    QCOMPARE(h.said(), QStringList{"导出付款人账号完毕"});
    QVERIFY(QFile::exists(path));

    // A cancelled chooser does nothing.
    h.ui.clear();
    // An empty path is how the chooser reports a cancel. Neither the export nor the import may
    // show a message for it.
    h.ui.answerSaveFile(QString());
    h.click("PayAccList_cmdExport2");
    h.ui.answerOpenFile(QString());
    h.click("PayAccList_cmdImport2");
    QVERIFY(h.ui.messages.isEmpty());

    h.store.exec("delete from pay_acc");
    // The table was emptied behind the tab's back, so the reset is needed to reload the list. The
    // grid then has no data, and the rows seen after the import can only come from the file.
    h.click("PayAccList_cmdReflush2");
    QCOMPARE(h.grid("PayAccList_DataGrid")->hasData(), false);
    h.ui.answerOpenFile(path);
    h.click("PayAccList_cmdImport2");
    QCOMPARE(h.said(), QStringList{"导入付款人账号完毕"});
    // The list shows the imported accounts without a further click, so the import has to reload
    // the tab itself.
    QCOMPARE(h.gridRows("PayAccList_DataGrid"),
             (QStringList{"1|" + kAcc1 + "|甲公司|人民币", "2|" + kAcc2 + "|乙公司|人民币"}));
    QCOMPARE(h.ctx.panels[1], QStringLiteral("2"));
}

// The tab is made of widgets and the tests rely on keyboard focus, so a full GUI application is
// needed here.
QTEST_MAIN(TestPayAccTab)
#include "tst_payacc_tab.moc"
