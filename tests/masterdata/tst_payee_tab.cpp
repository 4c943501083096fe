// The payee-account tab driven through its controls, on both kinds.

#include <QSignalSpy>
#include <QTabBar>

#include "TabHarness.h"
#include "masterdata/ui/PayeeAccTab.h"

namespace {

using Harness = TabHarness<PayeeAccTab>;

// In text order kOut comes before kIn and kIn before kShared, so kShared is row 2 in the list of
// either kind. Several tests click row 2 and rely on that.
const QString kIn = QStringLiteral("6222020000000000000001");      // 22, in-bank
const QString kShared = QStringLiteral("6222020000000000000002");  // held as both kinds
const QString kOut = QStringLiteral("0101-2233-4455");
const QString kNet = QStringLiteral("102100099996");

// In-bank: kIn and kShared; other-bank: kShared and kOut. Batch-transfer rows
// pay kShared as either kind.
void addFixture(Harness& h) {
    const QString insert = QStringLiteral(
        "insert into payee_acc(acc_no, acc_name, acc_type, branch_id, area_no, net_no) "
        "values(?, ?, ?, ?, ?, ?)");
    // An in-bank payee has a branch id and no area or clearing number. An other-bank payee has a
    // clearing number and no branch id, and its area number may be empty, as kOut shows.
    h.store.exec(insert, {kIn, "本行甲", "0", "000000000", "", ""});
    h.store.exec(insert, {kShared, "本行乙", "0", "000000000", "", ""});
    h.store.exec(insert, {kShared, "他行乙", "1", "", "1100", kNet});
    h.store.exec(insert, {kOut, "他行丙", "1", "", "", "313100000013"});
    // The two transfers pay the same number and differ in rec_acc_type, so a statement that
    // matched on the number alone would touch both and be caught by the rename test.
    const QString payment = QStringLiteral(
        "insert into payment(serial_no, rec_acc_type, rec_acc_no, rec_acc_name, rec_bank_id, "
        "rec_area_no, rec_net_no, enter_no) values(?, ?, ?, ?, ?, ?, ?, ?)");
    h.store.exec(payment, {"s1", "0", kShared, "本行乙", "000000000", "", "", 1});
    h.store.exec(payment, {"s2", "1", kShared, "他行乙", "", "1100", kNet, 2});
}

// The tab index doubles as the acc_type value: 0 is in-bank, 1 is other-bank. QTabBar signals a
// change only when the index differs, so choosing kind 0 right after open() does nothing.
void selectKind(Harness& h, int index) {
    h.find<QTabBar>("PayeeAccList_tabAccType")->setCurrentIndex(index);
}

// Whether the control is shown on the tab (the tab itself is shown).
bool shown(Harness& h, const QString& name) { return h.find<QWidget>(name)->isVisibleTo(&h.tab); }

}  // namespace

// Each test builds its own Harness, so no rows or messages pass from one test to another. Fixture
// rows go in before open(), which loads the list; rows changed behind the tab later need a reload
// to show. A test then types, clicks a button and compares the messages, the table and the grid.
// Messages pile up in h.said() until h.ui.clear(), so a test with several steps clears them or
// expects them all. Qt Test runs a slot once per row of the slot with the same name plus _data.
class TestPayeeTab : public QObject {
    Q_OBJECT
private slots:
    void layoutFollowsKind();
    void listsOfEachKind();
    void visibleButtonsTriggerHiddenCommands();
    void failedCheckFocusesField_data();
    void failedCheckFocusesField();
    void addStoresKindColumns_data();
    void addStoresKindColumns();
    void duplicateOnlyWithinKind();
    void commandsNeedSelection();
    void renameCarriesIntoSameKindTransfers_data();
    void renameCarriesIntoSameKindTransfers();
    void accountNumberCannotChange();
    void failedUpdateChangesNothing();
    void deleteOnlySelectedKind();
    void findThenClickChoosesThatPayee();
    void clearGridKeepsEmptyLayout();
};

// Walks the kinds 0, 1, 0. The way back matters: a layout that only ever showed more controls
// would pass the first two steps and fail the last.
void TestPayeeTab::layoutFollowsKind() {
    Harness h;
    h.open();
    auto* tabs = h.find<QTabBar>("PayeeAccList_tabAccType");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("本行收款账户"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("他行收款账户"));
    QCOMPARE(tabs->currentIndex(), 0);
    // The names are C strings so that QVERIFY2 can print the one that failed; a plain QVERIFY in a
    // loop would not tell which control it was.
    for (const char* hidden :
         {"PayeeAccList_lblPayeeBankID", "PayeeAccList_txtPayeeBankID",
          "PayeeAccList_lblPayeeAreaNo", "PayeeAccList_txtPayeeAreaNo",
          "PayeeAccList_lblPayeeNetNo", "PayeeAccList_txtPayeeNetNo", "PayeeAccList_lblNotice1",
          "PayeeAccList_lblNotice2", "PayeeAccList_lblNotice3"})
        QVERIFY2(!shown(h, hidden), hidden);
    QVERIFY(shown(h, "PayeeAccList_lblNotice4"));
    QVERIFY(shown(h, "PayeeAccList_lblNotice5"));
    QCOMPARE(h.edit("PayeeAccList_txtPayeeAccNo")->maxLength(), 22);
    QCOMPARE(h.edit("PayeeAccList_txtPayeeAccName")->maxLength(), 100);
    QCOMPARE(h.edit("PayeeAccList_txtPayeeBankID")->maxLength(), 9);
    QCOMPARE(h.edit("PayeeAccList_txtPayeeAreaNo")->maxLength(), 4);
    QCOMPARE(h.edit("PayeeAccList_txtPayeeNetNo")->maxLength(), 12);
    QCOMPARE(h.find<QPushButton>("PayeeAccList_cmdAdd2")->text(), QStringLiteral("新增"));
    QCOMPARE(h.find<QAction>("PayeeAccList_cmdReflush")->text(), QStringLiteral("重置"));

    // The account number limit grows from 22 to 30 characters, and the clearing number appears
    // with its notice. The branch id and area number fields stay hidden for this kind too,
    // although they can still hold text.
    selectKind(h, 1);
    QCOMPARE(h.edit("PayeeAccList_txtPayeeAccNo")->maxLength(), 30);
    QVERIFY(shown(h, "PayeeAccList_lblPayeeNetNo"));
    QVERIFY(shown(h, "PayeeAccList_txtPayeeNetNo"));
    QVERIFY(shown(h, "PayeeAccList_lblNotice3"));
    for (const char* hidden :
         {"PayeeAccList_lblPayeeBankID", "PayeeAccList_txtPayeeBankID",
          "PayeeAccList_txtPayeeAreaNo", "PayeeAccList_lblNotice1", "PayeeAccList_lblNotice2"})
        QVERIFY2(!shown(h, hidden), hidden);
    QCOMPARE(h.find<QLabel>("PayeeAccList_lblNotice3")->text(),
             QStringLiteral("收款人现代化支付行号：是收款人开户银行的现代化支付行号。请到我行网站"
                            "www.example.com“查询开户地区号、现代化支付行号”栏目查询。"));
    QCOMPARE(
        h.find<QLabel>("PayeeAccList_lblNotice4")->text(),
        QStringLiteral("修改：单击左列您要修改的纪录（该条纪录变蓝色），然后在右边输入框中修改。"
                       "修改完毕后，点击“修改”按钮，再点击“确定”按钮保存。"));

    selectKind(h, 0);
    QVERIFY(!shown(h, "PayeeAccList_txtPayeeNetNo"));
    QVERIFY(!shown(h, "PayeeAccList_lblNotice3"));
}

// Follows one tab through both lists, a switch with a row selected, and a reload of an emptied
// table.
void TestPayeeTab::listsOfEachKind() {
    Harness h;
    addFixture(h);
    h.open();
    // The first part of each string is the row's number in the list, not a column of the table.
    QCOMPARE(h.gridRows("PayeeAccList_DataGrid"),
             (QStringList{"1|" + kIn + "|本行甲", "2|" + kShared + "|本行乙"}));
    // The total counts the payees of the shown kind: 2 here, while the table holds 4 rows.
    QCOMPARE(h.ctx.panels, (StatusPanels{"总笔数", "2", "", "", "", ""}));

    // Choosing a row, then switching the kind, leaves no selection behind.
    h.clickRow("PayeeAccList_DataGrid", 2);
    QCOMPARE(h.text("PayeeAccList_lblPayeeAccIdx"), QStringLiteral("2"));
    QCOMPARE(h.text("PayeeAccList_txtPayeeAccNo"), kShared);
    selectKind(h, 1);
    QCOMPARE(h.text("PayeeAccList_lblPayeeAccIdx"), QString());
    QCOMPARE(h.text("PayeeAccList_txtPayeeAccNo"), QString());
    // Row 0 of the grid is the heading, so payees start at row 1. The other-bank list adds the
    // area and clearing number columns to the three of the in-bank list.
    DataGrid* g = h.grid("PayeeAccList_DataGrid");
    QCOMPARE(g->columns(), 5);
    QCOMPARE(g->cell(0, 3), QStringLiteral("地区号"));
    QCOMPARE(g->cell(0, 4), QStringLiteral("现代化支付行号"));
    // kOut was inserted after kShared but is listed first, so the list is sorted and does not
    // follow insertion order.
    QCOMPARE(h.gridRows("PayeeAccList_DataGrid"),
             (QStringList{"1|" + kOut + "|他行丙||313100000013",
                          "2|" + kShared + "|他行乙|1100|" + kNet}));

    h.clickRow("PayeeAccList_DataGrid", 2);
    QCOMPARE(h.text("PayeeAccList_txtPayeeAccName"), QStringLiteral("他行乙"));
    // The area number field is hidden, yet a click still fills it from the row.
    QCOMPARE(h.text("PayeeAccList_txtPayeeAreaNo"), QStringLiteral("1100"));
    QCOMPARE(h.text("PayeeAccList_txtPayeeNetNo"), kNet);

    // The rows vanish without the tab knowing, so the reload button has to bring the grid and the
    // total up to date.
    h.store.exec("delete from payee_acc");
    h.click("PayeeAccList_cmdReflush2");
    // An empty list keeps two rows, the heading and a blank one. Clicking the blank row must not
    // count as a selection, hence the empty number label below.
    QCOMPARE(g->rows(), 2);
    QCOMPARE(h.ctx.panels[1], QStringLiteral("0"));
    h.clickRow("PayeeAccList_DataGrid", 1);
    QCOMPARE(h.text("PayeeAccList_lblPayeeAccIdx"), QString());
}

void TestPayeeTab::visibleButtonsTriggerHiddenCommands() {
    Harness h;
    h.open();
    for (const char* c : {"PayeeAccList_cmdAdd", "PayeeAccList_cmdUpdate", "PayeeAccList_cmdDelete",
                          "PayeeAccList_cmdReflush"}) {
        // A fresh spy for each command counts its own signals only. Exactly one is required: zero
        // means the button is not connected, two that it is connected twice and would run the
        // command twice.
        QSignalSpy spy(h.find<QAction>(c), &QAction::triggered);
        h.click(QString::fromLatin1(c) + "2");
        QVERIFY2(spy.count() == 1, c);
    }
}

void TestPayeeTab::failedCheckFocusesField_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<QString>("netNo");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("fieldText");
    // 20 digits fall short of the 22 an in-bank number needs. The text stays in the field so that
    // it can be completed.
    QTest::newRow("in 20 chars") << 0 << QString(20, '1') << QString() << "请输入完整的收款人账号"
                                 << "PayeeAccList_txtPayeeAccNo" << QString(20, '1');
    // 21 digits and a letter make 22 characters, so the length is right and only the letter can be
    // refused. This time the field is emptied.
    QTest::newRow("in letter") << 0 << QString(21, '1') + "x" << QString()
                               << "账号必须全部为数字，请重新输入"
                               << "PayeeAccList_txtPayeeAccNo" << QString();
    // An other-bank number may contain hyphens but not letters. The clearing number is valid here,
    // so the account number alone causes the message.
    QTest::newRow("out letter") << 1 << QStringLiteral("12-ab") << kNet
                                << "账号格式错误，请重新输入"
                                << "PayeeAccList_txtPayeeAccNo" << QString();
    // "12-34" passes, as an other-bank number has no fixed length. The check then fails on the
    // clearing number, which has 4 of its 12 characters, and the focus must go there instead.
    QTest::newRow("out net short") << 1 << QStringLiteral("12-34") << QStringLiteral("1021")
                                   << "请输入完整的收款人现代化支付行号"
                                   << "PayeeAccList_txtPayeeNetNo"
                                   << "1021";
}

void TestPayeeTab::failedCheckFocusesField() {
    QFETCH(int, kind);
    QFETCH(QString, accNo);
    QFETCH(QString, netNo);
    QFETCH(QString, message);
    QFETCH(QString, field);
    QFETCH(QString, fieldText);
    Harness h;
    h.open();
    // The kind is chosen before typing because a switch empties the fields.
    selectKind(h, kind);
    h.type("PayeeAccList_txtPayeeAccNo", accNo);
    h.type("PayeeAccList_txtPayeeAccName", "收款人");
    h.type("PayeeAccList_txtPayeeNetNo", netNo);
    h.click("PayeeAccList_cmdAdd2");
    // The list must hold exactly one message: the command stops at the failed check and neither
    // reports another nor goes on to store the payee.
    QCOMPARE(h.said(), QStringList{message});
    QCOMPARE(h.text(field), fieldText);
    QVERIFY(h.focusedAndSelected(field));
    QCOMPARE(h.store.count("payee_acc"), 0);
}

void TestPayeeTab::addStoresKindColumns_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<QString>("netNo");
    QTest::addColumn<QString>("stored");
    // The hidden fields hold leftovers; the in-bank payee gets the fixed
    // branch id and no area or clearing number whatever they say.
    QTest::newRow("in-bank") << 0 << kIn << kNet << kIn + "|本行新|0|000000000||";
    QTest::newRow("other-bank") << 1 << kOut << kNet << kOut + "|本行新|1|||" + kNet;
}

void TestPayeeTab::addStoresKindColumns() {
    QFETCH(int, kind);
    QFETCH(QString, accNo);
    QFETCH(QString, netNo);
    QFETCH(QString, stored);
    Harness h;
    h.open();
    selectKind(h, kind);
    h.type("PayeeAccList_txtPayeeAccNo", accNo);
    // The blanks around the name must be gone in the stored row.
    h.type("PayeeAccList_txtPayeeAccName", " 本行新 ");
    // Neither kind stores this branch id: in-bank gets 000000000 and other-bank an empty one.
    h.type("PayeeAccList_txtPayeeBankID", "123");
    h.type("PayeeAccList_txtPayeeNetNo", netNo);
    h.click("PayeeAccList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{"新增收款人账户成功"});
    QCOMPARE(h.rows("select acc_no, acc_name, acc_type, branch_id, area_no, net_no from payee_acc"),
             QStringList{stored});
    // A successful add empties the fields and reloads the list, so the total goes from 0 to 1.
    QCOMPARE(h.text("PayeeAccList_txtPayeeAccNo"), QString());
    QCOMPARE(h.ctx.panels[1], QStringLiteral("1"));
}

void TestPayeeTab::duplicateOnlyWithinKind() {
    Harness h;
    addFixture(h);
    h.open();
    h.type("PayeeAccList_txtPayeeAccNo", kIn);
    h.type("PayeeAccList_txtPayeeAccName", "重复");
    h.click("PayeeAccList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{"该收款人账号已存在"});
    // A refused add leaves the typed text in place for correction.
    QCOMPARE(h.text("PayeeAccList_txtPayeeAccName"), QStringLiteral("重复"));

    // The same number is a new payee of the other kind.
    h.ui.clear();
    // The switch empties the fields, so number and name are typed again. A payee is identified by
    // number and kind together, which is why this add succeeds.
    selectKind(h, 1);
    h.type("PayeeAccList_txtPayeeAccNo", kIn);
    h.type("PayeeAccList_txtPayeeAccName", "他行同号");
    h.type("PayeeAccList_txtPayeeNetNo", kNet);
    h.click("PayeeAccList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{"新增收款人账户成功"});
    QCOMPARE(h.rows("select acc_type, acc_name from payee_acc where acc_no = ? order by acc_type",
                    {kIn}),
             (QStringList{"0|本行甲", "1|他行同号"}));
}

void TestPayeeTab::commandsNeedSelection() {
    Harness h;
    addFixture(h);
    h.open();
    // The typed number belongs to a stored payee, but typing it is not selecting it; only a
    // clicked row counts.
    h.type("PayeeAccList_txtPayeeAccNo", kIn);
    h.type("PayeeAccList_txtPayeeAccName", "新名");
    h.click("PayeeAccList_cmdUpdate2");
    h.click("PayeeAccList_cmdDelete2");
    QCOMPARE(h.said(), (QStringList{"请先选择要修改的账户", "请先选择要删除的账户"}));
    QCOMPARE(h.store.count("payee_acc"), 4);
}

// A rename rewrites the name and branch id of the batch-transfer rows of the
// same payee only: same number and same kind. Area and clearing numbers of
// those rows stay.
void TestPayeeTab::renameCarriesIntoSameKindTransfers_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("payee");
    QTest::addColumn<QStringList>("transfers");
    // Only s1 pays kShared as in-bank, so s2 keeps its name, area and clearing number.
    QTest::newRow("in-bank") << 0 << kShared + "|新名|0|000000000||"
                             << QStringList{"s1|新名|000000000||", "s2|他行乙||1100|" + kNet};
    QTest::newRow("other-bank") << 1 << kShared + "|新名|1||1100|" + kNet
                                << QStringList{"s1|本行乙|000000000||", "s2|新名||1100|" + kNet};
}

void TestPayeeTab::renameCarriesIntoSameKindTransfers() {
    QFETCH(int, kind);
    QFETCH(QString, payee);
    QFETCH(QStringList, transfers);
    Harness h;
    addFixture(h);
    h.open();
    selectKind(h, kind);
    // Row 2 is kShared in both lists, after kIn in one and after kOut in the other, so one click
    // serves both data rows.
    h.clickRow("PayeeAccList_DataGrid", 2);
    QCOMPARE(h.text("PayeeAccList_txtPayeeAccNo"), kShared);
    h.type("PayeeAccList_txtPayeeAccName", " 新名 ");
    h.click("PayeeAccList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{"修改收款人账户成功"});
    QCOMPARE(h.rows("select acc_no, acc_name, acc_type, branch_id, area_no, net_no from payee_acc "
                    "where acc_no = ? and acc_type = ?",
                    {kShared, QString::number(kind)}),
             QStringList{payee});
    QCOMPARE(h.rows("select serial_no, rec_acc_name, rec_bank_id, rec_area_no, rec_net_no "
                    "from payment order by serial_no"),
             transfers);
    // After a successful change nothing is selected, so another change needs a new click.
    QCOMPARE(h.text("PayeeAccList_lblPayeeAccIdx"), QString());
}

void TestPayeeTab::accountNumberCannotChange() {
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("PayeeAccList_DataGrid", 1);
    // kShared is itself a stored payee. A change that went by the typed number would rename that
    // one, so both names are compared below, and the field must return to the selected number.
    h.type("PayeeAccList_txtPayeeAccNo", kShared);
    h.type("PayeeAccList_txtPayeeAccName", "新名");
    h.click("PayeeAccList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{"账号不可修改，请删除后重新添加"});
    QCOMPARE(h.text("PayeeAccList_txtPayeeAccNo"), kIn);
    QCOMPARE(h.rows("select acc_name from payee_acc where acc_type = '0' order by acc_no"),
             (QStringList{"本行甲", "本行乙"}));
}

// When the payee cannot be changed, its batch-transfer rows keep their names.
void TestPayeeTab::failedUpdateChangesNothing() {
    Harness h;
    addFixture(h);
    h.open();
    // The trigger makes the database refuse the update of the payee itself.
    h.store.addFailingTrigger("t", "before update", "payee_acc");
    h.clickRow("PayeeAccList_DataGrid", 2);
    h.type("PayeeAccList_txtPayeeAccName", "新名");
    h.click("PayeeAccList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{"修改收款人账户失败"});
    QCOMPARE(h.sqlErrors(), 1);
    QCOMPARE(h.rows("select rec_acc_name from payment order by serial_no"),
             (QStringList{"本行乙", "他行乙"}));

    h.ui.clear();
    // With the first trigger gone the payee can be updated, and the failure now comes from the
    // transfer rows.
    h.store.dropTrigger("t", "payee_acc");
    h.store.addFailingTrigger("t", "before update", "payment");
    // No row is clicked again: the failed change kept the selection and the typed name, or this
    // press would ask for a selection.
    h.click("PayeeAccList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{"更新收款人账户失败"});
    // The new name must not survive in payee_acc when the transfers could not follow. Both tables
    // change together or not at all, and no transaction may stay open behind the failure.
    QCOMPARE(
        h.rows("select acc_name from payee_acc where acc_no = ? and acc_type = '0'", {kShared}),
        QStringList{"本行乙"});
    QVERIFY(!h.store.db->inTransaction());
}

// The delete removes the selected payee, not the payee of the other kind
// that has the same number; Cancel removes nothing.
void TestPayeeTab::deleteOnlySelectedKind() {
    Harness h;
    addFixture(h);
    h.open();
    selectKind(h, 1);
    h.clickRow("PayeeAccList_DataGrid", 2);
    // The answer is set before the click, because the question comes up while the click is being
    // handled.
    h.ui.answerQuestion(false);
    h.click("PayeeAccList_cmdDelete2");
    QCOMPARE(h.ui.questions, QStringList{"是否确认要删除收款人账号?"});
    QCOMPARE(h.store.count("payee_acc"), 4);

    h.ui.answerQuestion(true);
    // Declining kept the selection, so the second press asks again without a new click.
    h.click("PayeeAccList_cmdDelete2");
    QCOMPARE(h.said(), QStringList{"删除收款人账户成功"});
    QCOMPARE(h.rows("select acc_type from payee_acc where acc_no = ?", {kShared}),
             QStringList{"0"});
    // Deleting a payee leaves the transfers that pay it in the table.
    QCOMPARE(h.store.count("payment"), 2);
    QCOMPARE(h.gridRows("PayeeAccList_DataGrid"),
             QStringList{"1|" + kOut + "|他行丙||313100000013"});
}

// The find box filters the payees; a click on a shown row fills the fields
// with that payee and its number in the whole list, the delete takes that
// payee, and the reload and the other kind's list keep the find.
void TestPayeeTab::findThenClickChoosesThatPayee() {
    Harness h;
    addFixture(h);
    h.open();
    DataGrid* g = h.grid("PayeeAccList_DataGrid");
    h.type("txtFind", QStringLiteral("乙"));
    // The model's row count covers the rows the find lets through, without the heading, while the
    // total in the panel still covers the whole list.
    QCOMPARE(g->model()->rowCount(), 1);
    QCOMPARE(h.text("lblFound"), QStringLiteral("显示1/2条"));
    QCOMPARE(h.ctx.panels[1], QStringLiteral("2"));
    // Row 1 on screen is payee 2 of the whole list, since the find hides kIn. Taking the screen
    // row for the list number would select, and then delete, the wrong payee.
    h.clickRow("PayeeAccList_DataGrid", 1);
    QCOMPARE(h.text("PayeeAccList_lblPayeeAccIdx"), QStringLiteral("2"));
    QCOMPARE(h.text("PayeeAccList_txtPayeeAccNo"), kShared);
    QCOMPARE(h.text("PayeeAccList_txtPayeeAccName"), QStringLiteral("本行乙"));

    h.ui.answerQuestion(true);
    h.click("PayeeAccList_cmdDelete2");
    QCOMPARE(h.said(), QStringList{"删除收款人账户成功"});
    QCOMPARE(h.rows("select acc_no from payee_acc where acc_type = '0'"), QStringList{kIn});
    QCOMPARE(h.text("txtFind"), QStringLiteral("乙"));
    // The remaining payee's name does not contain the find text, so no row is shown, while
    // gridRows() still returns it from the whole list.
    QCOMPARE(g->model()->rowCount(), 0);
    QCOMPARE(h.gridRows("PayeeAccList_DataGrid"), QStringList{"1|" + kIn + "|本行甲"});

    selectKind(h, 1);
    QCOMPARE(g->model()->rowCount(), 1);
    // The shown row keeps its number from the whole list: kOut is 1 and hidden, kShared is 2.
    QCOMPARE(g->model()->index(0, 0).data().toString(), QStringLiteral("2"));
    QCOMPARE(h.text("lblFound"), QStringLiteral("显示1/2条"));
}

void TestPayeeTab::clearGridKeepsEmptyLayout() {
    Harness h;
    addFixture(h);
    h.open();
    selectKind(h, 1);
    h.tab.clearGrid();
    DataGrid* g = h.grid("PayeeAccList_DataGrid");
    QCOMPARE(g->columns(), 5);
    // These are the heading and a blank row, as in a list that loaded empty, so hasData() is what
    // tells that no payee is left.
    QCOMPARE(g->rows(), 2);
    QVERIFY(!g->hasData());
}

QTEST_MAIN(TestPayeeTab)
#include "tst_payee_tab.moc"
