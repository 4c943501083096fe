/*
 * Drives the payroll row editor through its own controls and compares what the user sees with what
 * the store holds afterwards. EditorFixture stores three employees and then opens the editor for a
 * new row, in that order because the tests read the employee lists straight after it opens. A data
 * function supplies the rows of the test it is named after, and every row builds its own store, so
 * nothing carries over. Answers to questions are scripted before the click that raises them, and
 * messages are read back from the scripted port afterwards. Changing and deleting go through the
 * tab instead, where the editor runs as a modal dialog.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QtTest/QTest>

#include "PayrollHarness.h"
#include "payroll/ui/LaborageEditor.h"
#include "support/AmountFieldChecks.h"

using namespace payrolltest;

// frmLaborage through its controls: the input check in its order, the amount
// field while typing and on leaving, the two parallel employee lists, the
// entry limit, and what "新增", "修改" and "删除" store.

namespace {

// Text order puts this account between kAcc22 and kAcc19: the 19-digit one sorts last because its
// 18th character is 1 where the other two have 0. List entries 0, 1 and 2 are therefore 张三, 王五 and
// 李四, and the indexes used in the tests rest on that.
const QString kAcc3 = QStringLiteral("6222021000000000000003");

// The editor in new-row mode on a store with three employees.
struct EditorFixture {
    // Declared before the editor so that it is destroyed after it; the editor is built on this
    // harness's context and tab.
    Harness h;
    std::unique_ptr<LaborageEditor> editor;

    // The employees go in out of account order, so lists that merely kept the order of insertion
    // would fail layout().
    EditorFixture() {
        h.addEmployee(kAcc3, QStringLiteral("王五"), "1", kId15);
        h.addEmployee(kAcc22, QStringLiteral("张三"), "1", kId18);
        h.addEmployee(kAcc19, QStringLiteral("李四"), "2", QStringLiteral("A123"));
        open();
    }
    // Parent form, grid, index and commands are set before show(). Just the first of the three
    // commands is enabled, which matches the tests on this fixture: they click cmdAdd and no other
    // command.
    void open() {
        editor = std::make_unique<LaborageEditor>(h.ctx, h.tab.get());
        editor->setParentForm(&h.main);
        editor->setParentGrid(h.grid());
        editor->setPayIdx(1);
        editor->setCommandsEnabled(true, false, false);
        editor->show();
        if (!QTest::qWaitForWindowExposed(editor.get()))
            QTest::qFail("the editor was not shown", __FILE__, __LINE__);
    }
    // Needed before a test types into a control it has focused itself: setFocus() gives real
    // keyboard focus only in the active window.
    void activate() {
        editor->activateWindow();
        if (!QTest::qWaitForWindowActive(editor.get()))
            QTest::qFail("the editor did not become active", __FILE__, __LINE__);
    }

    // Looks a control up by object name and type. A wrong name or a wrong type ends the whole run
    // at once, so callers use the result without a null check.
    template <typename T>
    T* find(const char* name) const {
        T* w = editor->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QComboBox* combo(const char* name) const { return find<QComboBox>(name); }
    QLineEdit* amount() const { return find<QLineEdit>("txtAmount"); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    void click(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }

    // Picks entry `index` of a list as a user would, through its pop-up.
    void pick(const char* list, int index) {
        QComboBox* box = combo(list);
        // The pop-up has to be open before the entry's rectangle is asked for, and the click goes
        // to the viewport because that is where an item view takes mouse events. Unlike
        // setCurrentIndex(), this also raises the signals a list sends only for a user's choice.
        box->showPopup();
        QAbstractItemView* view = box->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(index, 0)).center());
    }

    // Fills the fields without leaving any of them; a negative index selects
    // no employee. The amount goes in past the field's typing rules, so that
    // the input check sees what those rules would have refused already.
    void fill(int account, const QString& amountText, const QString& remark) {
        // Both lists are set here, so tests that use fill() do not depend on one list following
        // the other; listsMoveTogether() covers that.
        combo("comboAccNo")->setCurrentIndex(account);
        combo("comboName")->setCurrentIndex(account);
        {
            // The braces end the blocking right after the text is set, so the amount field sends
            // its signals again by the time a button is clicked.
            const QSignalBlocker quiet(amount());
            amount()->setText(amountText);
        }
        combo("comboRemark")->setEditText(remark);
    }

    QString focused() const {
        // focusWidget() also knows the focused child of a window that is not active, so tests can
        // ask for the focus without calling activate(). For an unnamed text field inside a list,
        // the name of the list is returned.
        QWidget* w = editor->focusWidget();
        if (!w) return QString();
        if (w->objectName().isEmpty() && qobject_cast<QComboBox*>(w->parentWidget()))
            return w->parentWidget()->objectName();
        return w->objectName();
    }
};

}  // namespace

// QtTest runs the private slots in the order declared here and takes a slot ending in _data as the
// row source of the test with the same stem, so a renamed test needs its data slot renamed too.
class TestLaborageEditor : public QObject {
    Q_OBJECT
private slots:
    void layout();
    void checksInOrder_data();
    void checksInOrder();
    void amountWhileTyping_data();
    void amountWhileTyping();
    void amountOnLeaving_data();
    void amountOnLeaving();
    void amountWrongEntryGivesOneMessage_data();
    void amountWrongEntryGivesOneMessage();
    void listsMoveTogether_data();
    void listsMoveTogether();
    void employeeSearchAsYouType();

    void addStoresAndStaysOpen();
    void addAsksBeforeASecondRowForTheAccount_data();
    void addAsksBeforeASecondRowForTheAccount();
    void entryNumberLimit_data();
    void entryNumberLimit();
    void changeAndDeleteThroughTheList_data();
    void changeAndDeleteThroughTheList();
};

// The state right after opening, which the other tests on this fixture take for granted.
void TestLaborageEditor::layout() {
    EditorFixture f;
    QCOMPARE(f.editor->windowTitle(), QStringLiteral("代发工资指令"));
    QCOMPARE(f.editor->objectName(), QStringLiteral("frmLaborage"));
    // Exactly the length of the largest amount with separators and decimals: 100,000,000,000.00
    // has 18 characters. A smaller limit would cut off the boundary amounts in
    // checksInOrder_data().
    QCOMPARE(f.amount()->maxLength(), 18);
    // Both lists in account order, nothing selected; the purpose list holds "代发".
    QCOMPARE(f.combo("comboAccNo")->itemText(0), kAcc22);
    // The names are compared at the same indexes as the accounts, since an entry in one list
    // stands for the same employee in the other.
    QCOMPARE(f.combo("comboName")->itemText(0), QStringLiteral("张三"));
    QCOMPARE(f.combo("comboAccNo")->itemText(2), kAcc19);
    QCOMPARE(f.combo("comboName")->itemText(2), QStringLiteral("李四"));
    QCOMPARE(f.combo("comboAccNo")->currentIndex(), -1);
    QCOMPARE(f.combo("comboName")->currentIndex(), -1);
    QVERIFY(!f.combo("comboAccNo")->isEditable());
    QVERIFY(!f.combo("comboName")->isEditable());
    QCOMPARE(f.combo("comboRemark")->count(), 1);
    QCOMPARE(f.combo("comboRemark")->currentText(), QStringLiteral("代发"));
    QCOMPARE(f.label("lblNotes")->text(), QStringLiteral("注：*为必输项目"));
    // The editor is on screen here, so this cannot pass merely because the window has not been
    // shown yet.
    QVERIFY(!f.label("lblPaySerialNo")->isVisible());
}

// Most refused rows leave a later field wrong as well, so the message also proves which check
// comes first: with no employee, amount or purpose, the employee is the one asked for.
void TestLaborageEditor::checksInOrder_data() {
    QTest::addColumn<int>("account");  // entry of the lists; -1: none selected
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");  // control with the focus; empty: none moved there
    QTest::addColumn<bool>("amountEmptied");

    // checksInOrder() takes this text as the sign that a row was stored, so a row expecting
    // success has to use it.
    const QString ok = QStringLiteral("新建指令成功");
    QTest::newRow("no employee, nothing else") << -1 << ""
                                               << ""
                                               << "请选择个人账户"
                                               << "" << false;
    // A blank amount counts as missing, not as badly formed: it gets its own message, and no
    // emptying is expected.
    QTest::newRow("amount empty, purpose empty too") << 0 << " "
                                                     << ""
                                                     << "请输入金额"
                                                     << "txtAmount" << false;
    QTest::newRow("amount with three decimals") << 0 << "1.234"
                                                << ""
                                                << "金额格式错误"
                                                << "txtAmount" << true;
    QTest::newRow("amount with a letter") << 0 << "1a"
                                          << "代发"
                                          << "金额格式错误"
                                          << "txtAmount" << true;
    // The limit itself is allowed, as the row with 100,000,000,000.00 shows; one cent more is
    // refused. The empty purpose proves that the amount is checked before it.
    QTest::newRow("a cent above the limit") << 0 << "100,000,000,000.01"
                                            << ""
                                            << "金额超过系统最大单笔限制"
                                            << "txtAmount" << true;
    QTest::newRow("zero") << 0 << "0.00"
                          << "代发"
                          << "金额必须大于零元"
                          << "txtAmount" << true;
    QTest::newRow("purpose only blanks") << 0 << "1"
                                         << "   "
                                         << "请输入用途信息"
                                         << "comboRemark" << false;
    // One character more than the longest purpose accepted; the next row stores 60.
    QTest::newRow("purpose of 61 characters") << 0 << "1" << QString(61, QChar(u'用')) << "用途过长"
                                              << "comboRemark" << false;
    QTest::newRow("the limit, purpose of 60 characters")
        << 1 << "100,000,000,000.00" << QString(60, QChar(u'用')) << ok << "" << false;
    QTest::newRow("a cent") << 2 << "0.01"
                            << "代发" << ok << "" << false;
}

// One click per row, after which message, focus, stored rows and emptied fields are compared
// together.
void TestLaborageEditor::checksInOrder() {
    QFETCH(int, account);
    QFETCH(QString, amount);
    QFETCH(QString, remark);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(bool, amountEmptied);

    EditorFixture f;
    f.fill(account, amount, remark);
    // Drops whatever filling the fields may have reported, so the list below holds only what the
    // click caused.
    f.h.ui.clear();
    // Takes the focus off the fields, so a field that has it after the click was given it by the
    // input check. Where no field is named, the clicked button is expected to keep it.
    f.editor->setFocus();
    f.click("cmdAdd");
    QCOMPARE(f.h.ui.texts(), QStringList{message});
    QCOMPARE(f.focused(), focus.isEmpty() ? QStringLiteral("cmdAdd") : focus);
    // The store began without payroll rows, so the count is 1 after a success and 0 after any
    // refusal.
    QCOMPARE(f.h.store.count("laborage"), message == QStringLiteral("新建指令成功") ? 1 : 0);
    // A refused amount is cleared together with its text in capitals, so that the two cannot
    // disagree.
    if (amountEmptied) {
        QVERIFY(f.amount()->text().isEmpty());
        QVERIFY(f.label("lblCnPayAmount")->text().isEmpty());
    }
    // Holds for success and refusal alike: adding a row does not close the editor.
    QVERIFY(f.editor->isVisible());
}

// The expected texts describe the field after the last key. In the refused rows that last key is
// the wrong one, so nothing typed later can hide the emptied field.
void TestLaborageEditor::amountWhileTyping_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("capitals");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("grouped as typed") << "1234567"
                                      << "1,234,567"
                                      << "壹佰贰拾叁万肆仟伍佰陆拾柒元" << QStringList{};
    // A lone 0 has to be let through, since it may be the start of 0.50. It is refused once the
    // field is left, see amountOnLeaving_data().
    QTest::newRow("zero allowed while typing") << "0"
                                               << "0"
                                               << "" << QStringList{};
    // The third decimal costs the whole entry, not just the key: 1.23 stands until the 9 arrives,
    // then field and capitals are empty.
    QTest::newRow("third decimal refused") << "1.239"
                                           << ""
                                           << "" << QStringList{"金额格式错误"};
    QTest::newRow("limit") << "100000000000"
                           << "100,000,000,000"
                           << "壹仟亿元" << QStringList{};
    // Up to 100000000000.0 the value equals the limit; the final 1 takes it over.
    QTest::newRow("a cent beyond the limit") << "100000000000.01"
                                             << ""
                                             << "" << QStringList{"金额超过系统最大单笔限制"};
}

void TestLaborageEditor::amountWhileTyping() {
    QFETCH(QString, keys);
    QFETCH(QString, field);
    QFETCH(QString, capitals);
    QFETCH(QStringList, messages);
    EditorFixture f;
    amountfieldchecks::typing(f.amount(), f.label("lblCnPayAmount"), f.h.ui, keys, field, capitals,
                              messages);
}

void TestLaborageEditor::amountOnLeaving_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("enter");  // Enter, else the focus moves on
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("two decimals on leaving")
        << "1234567" << false << "1,234,567.00" << QStringList{};
    QTest::newRow("two decimals on Enter") << "7.5" << true << "7.50" << QStringList{};
    QTest::newRow("zero refused on leaving")
        << "0" << false << "" << QStringList{"金额必须大于零元"};
    QTest::newRow("zero with decimals refused on Enter")
        << "0.00" << true << "" << QStringList{"金额必须大于零元"};
}

void TestLaborageEditor::amountOnLeaving() {
    QFETCH(QString, keys);
    QFETCH(bool, enter);
    QFETCH(QString, field);
    QFETCH(QStringList, messages);
    EditorFixture f;
    amountfieldchecks::leaving(f.editor.get(), f.amount(), f.label("lblCnPayAmount"),
                               f.combo("comboRemark"), f.h.ui, keys, enter, field, messages);
}

// Both entries go wrong at their last key. 100000000000 is still the limit, and the thirteenth
// digit makes it 1,000,000,000,001.
void TestLaborageEditor::amountWrongEntryGivesOneMessage_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("message");
    QTest::newRow("third decimal") << "1.239"
                                   << "金额格式错误";
    QTest::newRow("beyond the limit") << "1000000000001"
                                      << "金额超过系统最大单笔限制";
}

// The field has rules while typing and again on leaving, so a single mistake could be reported
// twice; one message is expected.
void TestLaborageEditor::amountWrongEntryGivesOneMessage() {
    QFETCH(QString, keys);
    QFETCH(QString, message);
    EditorFixture f;
    amountfieldchecks::wrongEntryOnce(f.editor.get(), f.amount(), f.label("lblCnPayAmount"), f.h.ui,
                                      keys, message);
}

// One row for each direction, with entries other than the first, so a list that simply fell back
// to entry 0 would be noticed.
void TestLaborageEditor::listsMoveTogether_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<QString>("name");
    QTest::newRow("name picks the account") << "comboName" << 1 << kAcc3 << "王五";
    QTest::newRow("account picks the name") << "comboAccNo" << 2 << kAcc19 << "李四";
}

void TestLaborageEditor::listsMoveTogether() {
    QFETCH(QString, list);
    QFETCH(int, index);
    QFETCH(QString, accNo);
    QFETCH(QString, name);
    EditorFixture f;
    // The temporary byte array lives until pick() returns, so the pointer stays valid for the
    // call.
    f.pick(list.toLatin1().constData(), index);
    QCOMPARE(f.combo("comboAccNo")->currentText(), accNo);
    QCOMPARE(f.combo("comboName")->currentText(), name);
}

// Typing in the search field offers the employees whose account or name holds
// the text; the choice moves both lists to that employee. A row being changed keeps its employee:
// no search then.
void TestLaborageEditor::employeeSearchAsYouType() {
    EditorFixture f;
    f.activate();
    auto* search = f.find<QLineEdit>("txtFindEmployee");
    search->setFocus();
    // These digits occur in 王五's account alone; the other two end in 0001 and 0019.
    batchtest::typeText(search, QStringLiteral("0003"));
    QCOMPARE(batchtest::offered(search), (QStringList{kAcc3 + "  王五"}));
    search->clear();
    batchtest::typeText(search, QStringLiteral("李"));
    QCOMPARE(batchtest::offered(search), (QStringList{kAcc19 + "  李四"}));
    batchtest::pickOffered(search, 0);
    QCOMPARE(f.combo("comboAccNo")->currentText(), kAcc19);
    QCOMPARE(f.combo("comboName")->currentText(), QStringLiteral("李四"));
    QCOMPARE(search->text(), QStringLiteral("李四"));
    // Choosing an offer left the name in the field, and typing would add to it. The next text
    // matches no employee, and then nothing is offered.
    search->clear();
    batchtest::typeText(search, QStringLiteral("赵"));
    QVERIFY(batchtest::offered(search).isEmpty());

    // Fills the editor with an existing row, given as serial number, account, amount and purpose.
    // The search must then be disabled, or a choice could move the row to someone else.
    f.editor->setRecordValue(QStringLiteral("S1"), kAcc22, QStringLiteral("10"), QString());
    QVERIFY(!search->isEnabled());
}

void TestLaborageEditor::addStoresAndStaysOpen() {
    EditorFixture f;
    // Entry number 7 on the single stored row separates the two ways of counting: largest plus one
    // gives 8, number of rows plus one would give 2.
    f.h.addRow("S1", kAcc19, "5", QStringLiteral("代发"), 7);
    f.h.tab->reload();
    f.pick("comboName", 1);
    f.amount()->setText(QStringLiteral("1,234.5"));
    // The blanks around the purpose are deliberate: the editor stores them as typed, while the
    // file load trims its comments.
    f.combo("comboRemark")->setEditText(QStringLiteral(" 年终奖 "));
    f.click("cmdAdd");

    QCOMPARE(f.h.ui.texts(), QStringList{"新建指令成功"});
    // The purpose as typed, the next entry number after the largest.
    QCOMPARE(f.h.batch().last(), kAcc3 + QStringLiteral("|1234.50| 年终奖 |8"));
    // A serial number of 16 to 22 digits, as the generator draws them.
    const QStringList serial = f.h.rows("select serial_no from laborage where enter_no=8");
    // Checked first because the next check reads element 0.
    QCOMPARE(serial.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{16,22}$")).match(serial[0]).hasMatch(),
             qPrintable(serial[0]));
    // Ready for the next one.
    QVERIFY(f.editor->isVisible());
    QCOMPARE(f.h.main.calls, QStringList{"resetLaborage"});
    // Two rows are stored now and the next one will be the third. The label counts rows and does
    // not follow the entry numbers, which stand at 8.
    QCOMPARE(f.label("lblPayIdx")->text(), QStringLiteral("3"));
    QCOMPARE(f.combo("comboAccNo")->currentIndex(), -1);
    QCOMPARE(f.combo("comboName")->currentIndex(), -1);
    QVERIFY(f.amount()->text().isEmpty());
    QVERIFY(f.label("lblCnPayAmount")->text().isEmpty());
    // Still one entry: the purpose just typed is not added to the list, and the field returns to
    // the default.
    QCOMPARE(f.combo("comboRemark")->count(), 1);
    QCOMPARE(f.combo("comboRemark")->currentText(), QStringLiteral("代发"));
    // The grid counts its heading, so two stored rows make three.
    QCOMPARE(f.h.grid()->rows(), 3);
}

void TestLaborageEditor::addAsksBeforeASecondRowForTheAccount_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestLaborageEditor::addAsksBeforeASecondRowForTheAccount() {
    QFETCH(bool, confirm);
    EditorFixture f;
    // Stored after the editor was opened and without a reload, so the question has to come from
    // the store and not from what the grid shows.
    f.h.addRow("S1", kAcc22, "5");
    f.fill(0, QStringLiteral("2"), QStringLiteral("代发"));
    f.h.ui.answerQuestion(confirm);
    f.click("cmdAdd");
    QCOMPARE(f.h.ui.questions, QStringList{"该账号的代发记录已存在，请确认是否要继续保存?"});
    QCOMPARE(f.h.store.count("laborage"), confirm ? 2 : 1);
    QCOMPARE(f.h.ui.texts(), confirm ? QStringList{"新建指令成功"} : QStringList{});
    // Cancelling keeps the input, so the user can choose another employee without starting again.
    if (!confirm) QCOMPARE(f.combo("comboAccNo")->currentText(), kAcc22);
}

// The limit applies to the next entry number, not to the number of rows. Deleting row 1000 makes
// that number free again; deleting row 3 leaves 999 rows, but the next number would still be 1001.
void TestLaborageEditor::entryNumberLimit_data() {
    QTest::addColumn<int>("deletedEnterNo");  // 0: none
    QTest::addColumn<QString>("message");
    QTest::newRow("1000 entered") << 0 << "代发工资记录条数超过最大处理数，无法新增";
    QTest::newRow("the last deleted") << 1000 << "新建指令成功";
    QTest::newRow("another deleted") << 3 << "代发工资记录条数超过最大处理数，无法新增";
}

void TestLaborageEditor::entryNumberLimit() {
    QFETCH(int, deletedEnterNo);
    QFETCH(QString, message);
    EditorFixture f;
    // Builds entries 1 to 1000 in one statement. The values follow the table's column order, and
    // the amount 100 is in fen, that is 1.00.
    f.h.store.exec(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<1000) "
        "insert into laborage select 'S'||i,'6222021000000000019',100,'代发',i from n"));
    if (deletedEnterNo)
        f.h.store.exec(QStringLiteral("delete from laborage where enter_no=?"), {deletedEnterNo});
    // Entry 1 is 王五, who has no row yet. 李四 owns all the generated rows, and choosing him would
    // raise the question about a second row for the account.
    f.fill(1, QStringLiteral("1"), QStringLiteral("代发"));
    f.click("cmdAdd");
    QCOMPARE(f.h.ui.texts(), QStringList{message});
    const int before = deletedEnterNo ? 999 : 1000;
    const bool added = message == QStringLiteral("新建指令成功");
    QCOMPARE(f.h.store.count("laborage"), before + (added ? 1 : 0));
    QVERIFY(f.h.ui.questions.isEmpty());
}

void TestLaborageEditor::changeAndDeleteThroughTheList_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("stored");  // serial|account|amount|purpose
    QTest::newRow("change") << "cmdUpdate" << QStringList{"修改指令成功"}
                            << QStringList{"S1|" + kAcc22 + "|1.00|代发",
                                           "S2|" + kAcc19 + "|88.80|奖金"};
    QTest::newRow("delete") << "cmdDelete" << QStringList{"删除指令成功"}
                            << QStringList{"S1|" + kAcc22 + "|1.00|代发"};
}

// Uses the harness without the fixture, because here the tab has to open the editor and fill it
// from the selected row.
void TestLaborageEditor::changeAndDeleteThroughTheList() {
    QFETCH(QString, command);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);
    Harness h;
    h.addEmployee(kAcc22, QStringLiteral("张三"), "1", kId18);
    h.addEmployee(kAcc19, QStringLiteral("李四"), "2", QStringLiteral("A123"));
    h.addRow("S1", kAcc22, "1");
    h.addRow("S2", kAcc19, "2");
    h.tab->reload();
    // Grid row 0 is the heading, so row 2 is the entry S2.
    h.clickCell(2, 6);
    // Only deleting asks for confirmation, so an answer is scripted for that command alone.
    if (command == QLatin1String("cmdDelete")) h.ui.answerQuestion(true);

    bool closed = false;
    ModalScript dialogs;
    // The steps are registered before the button is clicked, because the modal dialog keeps that
    // click from returning until it is closed.
    dialogs.then([&](QDialog* editor) {
        auto* amount = editor->findChild<QLineEdit*>("txtAmount");
        // Without the selection the keys would be added to the amount already there instead of
        // replacing it.
        amount->selectAll();
        QTest::keyClicks(amount, "88.8");
        editor->findChild<QComboBox*>("comboRemark")->setEditText(QStringLiteral("奖金"));
        QTest::mouseClick(dialogButton(editor, command.toLatin1().constData()), Qt::LeftButton);
        closed = !editor->isVisible();
    });
    QTest::mouseClick(h.button("Laborage_cmdUpdateBut"), Qt::LeftButton);

    // Also fails if the dialog never appeared, since the flag is set by the scripted step alone.
    QVERIFY(closed);
    QCOMPARE(h.ui.texts(), messages);
    QCOMPARE(h.rows("select serial_no,acc_no,fen_to_yuan(pay_amount),remark from laborage "
                    "order by enter_no"),
             stored);
    QCOMPARE(h.grid()->rows(), stored.size() + 1);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLaborageEditor)
#include "tst_laborage_editor.moc"
