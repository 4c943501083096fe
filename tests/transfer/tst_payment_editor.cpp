#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest/QTest>

#include "TransferHarness.h"
#include "support/AmountFieldChecks.h"
#include "transfer/PaymentInstruction.h"
#include "transfer/ui/PaymentEditor.h"

using namespace transfertest;

// frmPaymentB2B through its controls: the checks in their order, the amount
// field while typing and on leaving, the payee pick and look-up, and what "新增",
// "修改" and "删除" store.

namespace {

// The editor on the tab of a harness whose store holds payers, payees and
// purposes; the batch payer is set before the editor opens.
struct EditorFixture {
    // Declared before the editor because members are destroyed in reverse order: the editor is
    // built on this harness's context, tab, grid and main form and has to go first.
    Harness h;
    std::unique_ptr<PaymentEditor> editor;

    // Only the payer number varies between tests; the name in the context stays 甲公司 even for
    // kPayer19. The payees are one of type 0 (in-bank) and three of type 1 (other bank), and
    // payeePick counts on exactly these numbers.
    explicit EditorFixture(const QString& batchPayer = kPayer22) {
        h.addPayer(kPayer22, QStringLiteral("甲公司"));
        h.addPayer(kPayer19, QStringLiteral("个人"));
        h.addPayee(kInBank22, QStringLiteral("收款一"), "0");
        h.addPayee(kOtherAcc, QStringLiteral("外行公司"), "1", QStringLiteral("0755"), kNetNo);
        // Has no area number, unlike kOtherAcc with 0755. A payee typed by hand with this number
        // therefore gets past the area comparison and reaches the one for the clearing number.
        h.addPayee(QStringLiteral("622-999"), QStringLiteral("外行二"), "1", QString(), kNetNo);
        // The three-digit area number goes in by plain SQL, so no check of the editor sees it
        // until a test picks this payee and presses cmdAdd.
        h.addPayee(QStringLiteral("622-777"), QStringLiteral("坏地区"), "1", QStringLiteral("075"),
                   kNetNo);
        h.store.exec("insert into user_remark values('货款')");
        h.store.exec("insert into user_remark values('工资')");
        h.ctx.batchPayerAccNo = batchPayer;
        h.ctx.batchPayerAccName = QStringLiteral("甲公司");
        editor = std::make_unique<PaymentEditor>(h.ctx, h.tab.get());
        editor->setParentForm(&h.main);
        editor->setParentGrid(h.grid());
        editor->setPayIdx(1);
        // Only the first command is switched on, as tests on this fixture press nothing but
        // cmdAdd. Change and delete are tested in the dialog that the tab opens itself.
        editor->setCommandsEnabled(true, false, false);
        editor->show();
        // Mouse clicks and focus changes need a window that is really on screen. qFail records the
        // failure but does not leave the constructor.
        if (!QTest::qWaitForWindowExposed(editor.get()))
            QTest::qFail("the editor was not shown", __FILE__, __LINE__);
    }

    // Ends the whole run when a name is not found, since callers dereference the result at once.
    // The QVERIFY family cannot be used here: those macros return without a value, and this
    // function has to return a pointer.
    template <typename T>
    T* find(const char* name) const {
        T* w = editor->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QComboBox* combo(const char* name) const { return find<QComboBox>(name); }
    QLineEdit* edit(const char* name) const { return find<QLineEdit>(name); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    // Looks the control up as QAbstractButton so that the same call serves push buttons and radio
    // buttons.
    void click(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    void chooseKind(bool otherBank) { click(otherBank ? "optRecAccType_1" : "optRecAccType_0"); }

    // Fills the fields as typed, without leaving any of them.
    void fill(const QString& accNo, const QString& name, const QString& netNo,
              const QString& amount, const QString& remark) {
        // Setting the text sends no key events and moves no focus, so the look-up that runs on
        // leaving the number does not fill in the payee behind the test's back.
        combo("comboRecAccNo")->setEditText(accNo);
        combo("comboRecAccName")->setEditText(name);
        // The clearing number can be entered only for an other-bank payee, so the kind has to be
        // chosen before fill is called. For an in-bank payee the argument is ignored.
        if (edit("txtNetNo")->isEnabled()) edit("txtNetNo")->setText(netNo);
        edit("txtAmount")->setText(amount);
        combo("comboRemark")->setEditText(remark);
    }

    // The control holding the focus, by the name of the control it belongs to.
    QString focused() const {
        // focusWidget gives the child that last took the focus inside this window, even when the
        // window is not the active one, so the checks on it need no activation.
        QWidget* w = editor->focusWidget();
        if (!w) return QString();
        // The line edit inside an editable combo box has no object name of its own, so the combo
        // box is reported in its place.
        if (w->objectName().isEmpty() && qobject_cast<QComboBox*>(w->parentWidget()))
            return w->parentWidget()->objectName();
        return w->objectName();
    }
};

}  // namespace

// Qt Test runs the private slots in the order declared and calls a slot once per row of the _data
// slot that shares its name. Tests build their own fixture or harness, so no stored row or message
// carries over from one row to the next.
class TestPaymentEditor : public QObject {
    Q_OBJECT
private slots:
    void checksInOrder_data();
    void checksInOrder();
    void amountChecksTheWidgetNeverLetsThrough_data();
    void amountChecksTheWidgetNeverLetsThrough();
    void amountWhileTyping_data();
    void amountWhileTyping();
    void amountOnLeaving_data();
    void amountOnLeaving();
    void amountWrongEntryGivesOneMessage_data();
    void amountWrongEntryGivesOneMessage();

    void addStoresAndStaysOpen();
    void addAsksBeforeASecondInstructionToThePayee_data();
    void addAsksBeforeASecondInstructionToThePayee();
    void changeAndDeleteThroughTheList_data();
    void changeAndDeleteThroughTheList();

    void payeePick_data();
    void payeePick();
    void payeeLookUp();
    void payeeSearchAsYouType_data();
    void payeeSearchAsYouType();
    void personalPayerPaysInBankOnly();
};

// Several rows break two rules at once to pin down the order: with both the payee account and the
// amount empty, only the account is reported. Otherwise a row breaks a single rule and keeps the
// rest valid, so its message can come from nowhere else.
void TestPaymentEditor::checksInOrder_data() {
    QTest::addColumn<QString>("batchPayer");
    QTest::addColumn<bool>("otherBank");
    QTest::addColumn<QString>("accNo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("netNo");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");  // control with the focus; empty: none moved there

    const QString a22 = QStringLiteral("6222000000000000000333");
    const QString name = QStringLiteral("收款人");
    const QString ok = QStringLiteral("新建指令成功");
    // Fills in the first column, so the rows built with it start at otherBank. It returns the row
    // by reference because the values that follow are streamed into that same row.
    auto row = [&](const char* tag) -> QTestData& { return QTest::newRow(tag) << kPayer22; };

    // This number is not among the payers the fixture stores. The payee fields are valid, so the
    // payer is what gets refused.
    QTest::newRow("batch payer not maintained")
        << "6222000000000000000999" << false << a22 << name << ""
        << "10"
        << "货款"
        << "请选择付款人账号"
        << "";
    row("payee account empty, amount empty too") << false << "" << name << ""
                                                 << ""
                                                 << "货款"
                                                 << "请输入收款人账号"
                                                 << "comboRecAccNo";
    row("in-bank account of 20 characters") << false << "62220000000000000003" << name << ""
                                            << "10"
                                            << "货款"
                                            << "行内转账收款人账号格式错误"
                                            << "comboRecAccNo";
    // A length of 19 passes the length rule that stops the 20 characters above, so the letter is
    // what fails, and it has a message of its own.
    row("in-bank account of 19 with a letter") << false << "622200000000000033A" << name << ""
                                               << "10"
                                               << "货款"
                                               << "收款人账号格式错误"
                                               << "comboRecAccNo";
    // Made of digits only, so the length alone can be at fault. Hyphens are allowed for other
    // banks, as the accepted 622-555 shows.
    row("other-bank account of 31 characters")
        << true << QString(31, QLatin1Char('1')) << name << kNetNo << "10"
        << "货款"
        << "收款人账号格式错误"
        << "comboRecAccNo";
    row("other-bank account with a letter") << true << "622-A" << name << kNetNo << "10"
                                            << "货款"
                                            << "收款人账号格式错误"
                                            << "comboRecAccNo";
    row("payee is the payer, name empty too") << false << kPayer22 << ""
                                              << ""
                                              << "10"
                                              << "货款"
                                              << "收付款人账号不可相同"
                                              << "comboRecAccNo";
    row("name empty") << false << a22 << ""
                      << ""
                      << "10"
                      << "货款"
                      << "请输入收款人户名"
                      << "comboRecAccName";
    row("name of 101 characters") << false << a22 << QString(101, QChar(u'名')) << ""
                                  << "10"
                                  << "货款"
                                  << "收款人户名超长"
                                  << "comboRecAccName";
    row("clearing number empty, purpose empty too") << true << "622-555" << name << ""
                                                    << "10"
                                                    << ""
                                                    << "请输入收款人现代化支付行号"
                                                    << "txtNetNo";
    // One digit short of the twelve in kNetNo.
    row("clearing number of 11 digits") << true << "622-555" << name << "10210009999"
                                        << "10"
                                        << "货款"
                                        << "收款人现代化支付行号格式错误"
                                        << "txtNetNo";
    // The account is stored under 收款一. Conflicts with the stored name leave the focus on the
    // button, whereas format errors send it to the field.
    row("maintained payee under another name") << false << kInBank22 << "别的名字"
                                               << ""
                                               << "10"
                                               << "货款"
                                               << "收款人账户的户名与已维护的收款记录不符"
                                               << "";
    // fill has no area number to set, so the editor compares an empty one with the stored 0755.
    // Name and clearing number match, which leaves the area as the only difference.
    row("maintained payee typed without its area number")
        << true << kOtherAcc << "外行公司" << kNetNo << "10"
        << "货款"
        << "收款人账户的地区号与已维护的收款人账户记录不符"
        << "";
    // Differs from the stored number in the last digit only, 102100099997 against 102100099996.
    // The payee has no stored area number, so the comparison before this one passes.
    row("maintained payee with another clearing number")
        << true << "622-999"
        << "外行二"
        << "102100099997"
        << "10"
        << "货款"
        << "收款人账户的现代化支付行号与已维护的收款人账户记录不符"
        << "txtNetNo";
    row("amount empty, purpose empty too") << false << a22 << name << ""
                                           << ""
                                           << ""
                                           << "请输入金额"
                                           << "txtAmount";
    row("amount zero") << false << a22 << name << ""
                       << "0"
                       << "货款"
                       << "金额必须大于零元"
                       << "txtAmount";
    row("purpose empty") << false << a22 << name << ""
                         << "10"
                         << ""
                         << "请输入用途"
                         << "comboRemark";
    row("purpose of 61 characters")
        << false << a22 << name << ""
        << "10" << QString(61, QChar(u'用')) << "用途长度超过最长60位的长度"
        << "comboRemark";
    // Both limits are inclusive: 100000000000 yuan and 60 characters are accepted together. The
    // purpose is counted in characters, not bytes, as 60 Chinese characters fit.
    row("purpose of 60 characters, amount at the limit")
        << false << a22 << name << ""
        << "100000000000" << QString(60, QChar(u'用')) << ok << "";
    row("maintained payee typed exactly") << false << kInBank22 << "收款一"
                                          << ""
                                          << "1.5"
                                          << "货款" << ok << "";
    // A payee need not be maintained to be paid, and one cent is enough to be more than zero.
    row("other-bank payee not maintained") << true << "622-555" << name << kNetNo << "0.01"
                                           << "往来款" << ok << "";
}

// Presses cmdAdd once on a filled editor and expects exactly one message, so checking has to stop
// at the first rule broken. A row is stored only with the success message, and the editor stays
// open either way.
void TestPaymentEditor::checksInOrder() {
    QFETCH(QString, batchPayer);
    QFETCH(bool, otherBank);
    QFETCH(QString, accNo);
    QFETCH(QString, name);
    QFETCH(QString, netNo);
    QFETCH(QString, amount);
    QFETCH(QString, remark);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    EditorFixture f(batchPayer);
    // Has to come before fill, which skips the clearing number while its field is disabled.
    f.chooseKind(otherBank);
    f.fill(accNo, name, netNo, amount, remark);
    f.editor->setFocus();  // nothing in a field
    f.click("cmdAdd");

    QCOMPARE(f.h.ui.texts(), QStringList{message});
    // Without a field to go to the focus stays on the button just clicked.
    QCOMPARE(f.focused(), focus.isEmpty() ? QStringLiteral("cmdAdd") : focus);
    const bool added = message == QStringLiteral("新建指令成功");
    QCOMPARE(f.h.store.count("payment"), added ? 1 : 0);
    QVERIFY(f.editor->isVisible());
    // A zero amount is also wiped from the field, so the user starts again from an empty one.
    if (message == QStringLiteral("金额必须大于零元"))
        QVERIFY(f.edit("txtAmount")->text().isEmpty());
}

// An empty message stands for an accepted amount.
void TestPaymentEditor::amountChecksTheWidgetNeverLetsThrough_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    QTest::newRow("not an amount") << "1a"
                                   << "金额格式错误";
    // One cent above the limit and written with group separators. The answer is the range message,
    // not the format one, so the separators are understood. The wording differs from the one the
    // field gives while typing.
    QTest::newRow("above the limit") << "100,000,000,000.01"
                                     << "金额范围超过系统限制";
    QTest::newRow("zero with decimals") << "0.00"
                                        << "金额必须大于零元";
    // Leading zeros go but no decimals are added: 0012.5 becomes 12.5, not 12.50.
    QTest::newRow("accepted, formatted as typed") << "0012.5"
                                                  << "";
}

void TestPaymentEditor::amountChecksTheWidgetNeverLetsThrough() {
    // The field refuses these while typing; the rule itself still holds them
    // back for a caller without the field.
    QFETCH(QString, amount);
    QFETCH(QString, message);
    transfer::PaymentFields fields;
    fields.payAccNo = kPayer22;
    fields.recAccNo = kInBank22;
    fields.recAccName = QStringLiteral("收款一");
    fields.amount = amount;
    fields.remark = QStringLiteral("货款");
    // The fields are passed by reference and changed: a refused amount is emptied, while an
    // accepted one is rewritten and the branch number filled in. A result without a value means
    // that nothing was wrong.
    const auto check = transfer::checkPayment(fields, kPayer19, {});
    QCOMPARE(check ? check->message : QString(), message);
    if (check) {
        QCOMPARE(check->field, transfer::PaymentField::Amount);
        QVERIFY(fields.amount.isEmpty());
    } else {
        QCOMPARE(fields.amount, QStringLiteral("12.5"));
        QCOMPARE(fields.branchId, QStringLiteral("000000000"));
    }
}

// The capitals column is the same amount in Chinese capital numerals, expected in the label beside
// the field. A refused key empties both field and label, so those rows expect two empty texts and
// one message.
void TestPaymentEditor::amountWhileTyping_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("capitals");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("grouped as typed") << "1234567"
                                      << "1,234,567"
                                      << "壹佰贰拾叁万肆仟伍佰陆拾柒元" << QStringList{};
    QTest::newRow("decimals as typed") << "12345.6"
                                       << "12,345.6"
                                       << "壹万贰仟叁佰肆拾伍元陆角" << QStringList{};
    QTest::newRow("trailing point kept") << "12."
                                         << "12."
                                         << "壹拾贰元" << QStringList{};
    QTest::newRow("leading zeros dropped") << "0012.5"
                                           << "12.5"
                                           << "壹拾贰元伍角" << QStringList{};
    QTest::newRow("third decimal refused") << "1.239"
                                           << ""
                                           << "" << QStringList{"金额格式错误"};
    QTest::newRow("letter refused") << "12a"
                                    << ""
                                    << "" << QStringList{"金额格式错误"};
    QTest::newRow("limit") << "100000000000"
                           << "100,000,000,000"
                           << "壹仟亿元" << QStringList{};
    // The first twelve digits make 100,000,000,000, exactly the limit and still allowed; the
    // thirteenth takes it over. The whole entry is dropped, not just the last digit.
    QTest::newRow("beyond the limit") << "1000000000001"
                                      << ""
                                      << "" << QStringList{"金额超过系统最大单笔限制"};
    // Up to 100000000000.0 the amount equals the limit, so only the final 1 is refused.
    QTest::newRow("a cent beyond the limit") << "100000000000.01"
                                             << ""
                                             << "" << QStringList{"金额超过系统最大单笔限制"};
    // The letter wipes the first 5 and gives the message; the second 5 then starts a new amount,
    // so the field ends as 5 and not 55.
    QTest::newRow("typing again after a refusal") << "5a5"
                                                  << "5"
                                                  << "伍元" << QStringList{"金额格式错误"};
}

// Hands the field, its capitals label and the expected texts to the shared amount checks, so the
// rules for amount fields are written down once.
void TestPaymentEditor::amountWhileTyping() {
    QFETCH(QString, keys);
    QFETCH(QString, field);
    QFETCH(QString, capitals);
    QFETCH(QStringList, messages);
    EditorFixture f;
    amountfieldchecks::typing(f.edit("txtAmount"), f.label("lblCnPayAmount"), f.h.ui, keys, field,
                              capitals, messages);
}

// Leaving the field pads to two decimals, 1234.5 to 1,234.50, and is where zero is refused: a 0
// may still be the start of 0.01. An empty field is left alone without a message.
void TestPaymentEditor::amountOnLeaving_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("enter");  // Enter, else the focus moves on
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("two decimals on leaving") << "1234.5" << false << "1,234.50" << QStringList{};
    QTest::newRow("two decimals on Enter") << "7" << true << "7.00" << QStringList{};
    QTest::newRow("zero refused") << "0" << false << "" << QStringList{"金额必须大于零元"};
    QTest::newRow("zero with decimals refused")
        << "0.00" << true << "" << QStringList{"金额必须大于零元"};
    QTest::newRow("empty stays empty") << "" << false << "" << QStringList{};
}

void TestPaymentEditor::amountOnLeaving() {
    QFETCH(QString, keys);
    QFETCH(bool, enter);
    QFETCH(QString, field);
    QFETCH(QStringList, messages);
    EditorFixture f;
    // comboRemark is the control handed over as the place for the focus to go when a row does not
    // use Enter.
    amountfieldchecks::leaving(f.editor.get(), f.edit("txtAmount"), f.label("lblCnPayAmount"),
                               f.combo("comboRemark"), f.h.ui, keys, enter, field, messages);
}

// One row breaks the format and the other the limit, so both kinds of refusal while typing are
// covered.
void TestPaymentEditor::amountWrongEntryGivesOneMessage_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("message");
    QTest::newRow("third decimal") << "1.239"
                                   << "金额格式错误";
    QTest::newRow("beyond the limit") << "1000000000001"
                                      << "金额超过系统最大单笔限制";
}

void TestPaymentEditor::amountWrongEntryGivesOneMessage() {
    QFETCH(QString, keys);
    QFETCH(QString, message);
    EditorFixture f;
    amountfieldchecks::wrongEntryOnce(f.editor.get(), f.edit("txtAmount"),
                                      f.label("lblCnPayAmount"), f.h.ui, keys, message);
}

// One instruction is already stored with entry number 1, so the new one has to become number 2 and
// the editor has to move on to position 3.
void TestPaymentEditor::addStoresAndStaysOpen() {
    EditorFixture f;
    f.h.addPayment("S1", kPayer22, "甲公司", "0", kInBank19, "已有", "1", "货款");
    f.h.tab->reload();
    f.chooseKind(true);
    // The spaces around number, name and purpose must be gone in the stored row. The amount 1234.5
    // comes back as 1234.50.
    f.fill(QStringLiteral(" 622-555 "), QStringLiteral(" 新收款人 "), kNetNo,
           QStringLiteral("1234.5"), QStringLiteral(" 往来款 "));
    f.click("cmdAdd");

    QCOMPARE(f.h.ui.texts(), QStringList{"新建指令成功"});
    QCOMPARE(f.h.payments().last(), kPayer22 + QStringLiteral("|甲公司|1|622-555|新收款人|||") +
                                        kNetNo + QStringLiteral("|1234.50|往来款||2"));
    // This column is left null, while the bank, area and user remark columns above hold empty
    // strings; the row text shows a null as <null>.
    QCOMPARE(f.h.payments("rec_bank_name").last(), QStringLiteral("<null>"));
    // Ready for the next one: fields emptied, the list reloaded, the position
    // after the last instruction.
    QVERIFY(f.editor->isVisible());
    // One successful add asks for exactly one reset. The direct reload earlier in this test does
    // not pass through the main form and so is not in the list.
    QCOMPARE(f.h.main.calls, QStringList{"resetPaymentB2B"});
    QCOMPARE(f.label("lblPayIdx")->text(), QStringLiteral("3"));
    QVERIFY(f.combo("comboRecAccNo")->currentText().isEmpty());
    QVERIFY(f.combo("comboRecAccName")->currentText().isEmpty());
    QVERIFY(f.edit("txtNetNo")->text().isEmpty());
    QVERIFY(f.edit("txtAmount")->text().isEmpty());
    QVERIFY(f.label("lblCnPayAmount")->text().isEmpty());
    QVERIFY(f.combo("comboRemark")->currentText().isEmpty());
    // Only the fields are emptied; the chosen kind stays for the next payee.
    QVERIFY(f.find<QRadioButton>("optRecAccType_1")->isChecked());
}

void TestPaymentEditor::addAsksBeforeASecondInstructionToThePayee_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestPaymentEditor::addAsksBeforeASecondInstructionToThePayee() {
    QFETCH(bool, confirm);
    EditorFixture f;
    // The tab is not reloaded after this, so the stored payment is enough to raise the question.
    f.h.addPayment("S1", kPayer22, "甲公司", "0", kInBank22, "收款一", "1", "货款");
    f.fill(kInBank22, QStringLiteral("收款一"), QString(), QStringLiteral("2"),
           QStringLiteral("货款"));
    // The answer has to be in place before the click, because the question is asked while the
    // click is being handled.
    f.h.ui.answerQuestion(confirm);
    f.click("cmdAdd");
    QCOMPARE(f.h.ui.questions, QStringList{"该收款人账号的支付记录已存在，请确认是否要继续保存?"});
    QCOMPARE(f.h.store.count("payment"), confirm ? 2 : 1);
    QCOMPARE(f.h.ui.texts(), confirm ? QStringList{"新建指令成功"} : QStringList{});
    // Cancel keeps what was typed.
    if (!confirm) QCOMPARE(f.combo("comboRecAccNo")->currentText(), kInBank22);
}

void TestPaymentEditor::changeAndDeleteThroughTheList_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("stored");  // serial|name|amount
    QTest::newRow("change") << "cmdUpdate" << QStringList{"修改指令成功"}
                            << QStringList{"S1|收款一|1.00", "S2|改名|88.80"};
    QTest::newRow("delete") << "cmdDelete" << QStringList{"删除指令成功"}
                            << QStringList{"S1|收款一|1.00"};
}

// Opens the editor as a user does, by choosing an instruction in the list and pressing the tab's
// button. No payee is maintained in this store, so the new name 改名 cannot conflict with a stored
// one.
void TestPaymentEditor::changeAndDeleteThroughTheList() {
    QFETCH(QString, command);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayment("S1", kPayer22, "甲公司", "0", kInBank22, "收款一", "1", "货款");
    h.addPayment("S2", kPayer22, "甲公司", "0", kInBank19, "收款二", "2", "货款");
    h.tab->reload();
    // Data rows count from 1, so this is S2; column 6 holds the payee name, as the last comparison
    // relies on.
    h.clickCell(2, 6);
    // Deleting asks for confirmation first, while changing does not.
    if (command == QLatin1String("cmdDelete")) h.ui.answerQuestion(true);

    bool closed = false;
    ModalScript dialogs;
    // Registered before the button is pressed, since the click does not return until the modal
    // dialog is done. The delete row makes the same edits, which must leave no trace in what is
    // stored.
    dialogs.then([&](QDialog* editor) {
        editor->findChild<QComboBox*>("comboRecAccName")->setEditText(QStringLiteral("改名"));
        auto* amount = editor->findChild<QLineEdit*>("txtAmount");
        // Selecting the old amount makes the keys replace it instead of adding to it.
        amount->selectAll();
        QTest::keyClicks(amount, "88.8");
        QTest::mouseClick(dialogButton(editor, command.toLatin1().constData()), Qt::LeftButton);
        // Noted inside the script, while the pointer to the dialog is still valid; it is not used
        // after the click returns.
        closed = !editor->isVisible();
    });
    QTest::mouseClick(h.button("PaymentB2B_cmdUpdateBut"), Qt::LeftButton);

    QVERIFY(closed);
    QCOMPARE(h.ui.texts(), messages);
    QCOMPARE(h.payments("serial_no,rec_acc_name,fen_to_yuan(pay_amt)"), stored);
    // The grid counts one row more than there are instructions, as data starts at row 1: two
    // stored give 3 after a change, one gives 2 after a delete.
    QCOMPARE(h.grid()->rows(), stored.size() + 1);
    // The row numbered like the count is the last instruction, and section 1 of the expected text
    // is its name: 改名 after the change, 收款一 after the delete.
    QCOMPARE(h.grid()->cell(stored.size(), 6), stored.last().section('|', 1, 1));
}

void TestPaymentEditor::payeePick_data() {
    QTest::addColumn<bool>("otherBank");
    QTest::addColumn<QString>("list");  // the list picked from
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("fields");  // number|name|branch|area|net
    QTest::addColumn<QString>("message");     // on "新增" afterwards
    QTest::newRow("in-bank by number")
        << false << "comboRecAccNo" << 0 << QStringList{kInBank22, "收款一", "000000000", "", ""}
        << "新建指令成功";
    // Ordered by number, the other-bank payees are 622-777, 622-848-0000-1 and 622-999, so index 1
    // is the second. Picking by name has to fill the number as well.
    QTest::newRow("other bank by name")
        << true << "comboRecAccName" << 1
        << QStringList{"622-848-0000-1", "外行公司", "", "0755", kNetNo} << "新建指令成功";
    // The pick takes over the stored 075 as it is; the format is refused only when cmdAdd is
    // pressed.
    QTest::newRow("other bank with a bad stored area number")
        << true << "comboRecAccNo" << 0 << QStringList{"622-777", "坏地区", "", "075", kNetNo}
        << "收款人地区号格式错误";
}

void TestPaymentEditor::payeePick() {
    QFETCH(bool, otherBank);
    QFETCH(QString, list);
    QFETCH(int, index);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    EditorFixture f;
    f.chooseKind(otherBank);
    // The lists hold the payees of the chosen kind only, ordered by number.
    QCOMPARE(f.combo("comboRecAccNo")->count(), otherBank ? 3 : 1);
    // The temporary byte array lives until the end of the full expression, so the name stays valid
    // for the whole look-up.
    QComboBox* picked = f.combo(list.toLatin1().constData());
    picked->showPopup();
    QAbstractItemView* view = picked->view();
    // Clicks the entry in the open list instead of setting the index, so the editor sees the pick
    // as a user makes it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(index, 0)).center());
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    QCOMPARE((QStringList{f.combo("comboRecAccNo")->currentText(),
                          f.combo("comboRecAccName")->currentText(), f.edit("txtRecBankId")->text(),
                          f.edit("txtAreaNo")->text(), f.edit("txtNetNo")->text()}),
             fields);
    QCOMPARE(f.edit("txtNetNo")->isEnabled(), otherBank);
    f.edit("txtAmount")->setText(QStringLiteral("5"));
    // Takes the first purpose on the list, so the purpose check cannot be what stops the add.
    f.combo("comboRemark")->setCurrentIndex(0);
    f.click("cmdAdd");
    QCOMPARE(f.h.ui.texts(), QStringList{message});
}

// Leaving the number field and pressing Enter both start the look-up; the test takes the first way
// with a maintained number and the second with an unknown one.
void TestPaymentEditor::payeeLookUp() {
    EditorFixture f;
    f.editor->activateWindow();
    // Losing the focus is only reported to a field in the active window, and the look-up depends
    // on that.
    QVERIFY(QTest::qWaitForWindowActive(f.editor.get()));
    QLineEdit* number = f.combo("comboRecAccNo")->lineEdit();
    number->setFocus();
    // The trailing space must not keep the number from being found.
    QTest::keyClicks(number, kInBank22 + QStringLiteral(" "));
    f.edit("txtAmount")->setFocus();  // leaving the field looks the number up
    QCOMPARE(f.combo("comboRecAccName")->currentText(), QStringLiteral("收款一"));
    QCOMPARE(f.edit("txtRecBankId")->text(), QStringLiteral("000000000"));

    // A number that is not maintained is kept as typed.
    f.combo("comboRecAccName")->setEditText(QString());
    number->clear();
    number->setFocus();
    QTest::keyClicks(number, "6222000000000000000444");
    QTest::keyClick(number, Qt::Key_Return);
    QCOMPARE(f.combo("comboRecAccNo")->currentText(), QStringLiteral("6222000000000000000444"));
    // The name was emptied before typing, so this shows that nothing was filled in and not merely
    // that the earlier name is gone.
    QVERIFY(f.combo("comboRecAccName")->currentText().isEmpty());
    // By default an editable combo box adds the typed text to its list on Enter; the list must
    // still hold the one stored payee.
    QCOMPARE(f.combo("comboRecAccNo")->count(), 1);
}

// Offers read as number, two spaces and name, in order of number; pick is an index into them.
void TestPaymentEditor::payeeSearchAsYouType_data() {
    QTest::addColumn<bool>("otherBank");
    QTest::addColumn<QString>("field");  // typed into
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<int>("pick");            // -1: nothing to pick
    QTest::addColumn<QStringList>("fields");  // number|name|branch|area|net afterwards
    QTest::newRow("name typed in the number")
        << false << "comboRecAccNo"
        << "收款" << QStringList{kInBank22 + "  收款一"} << 0
        << QStringList{kInBank22, "收款一", "000000000", "", ""};
    QTest::newRow("part of a name")
        << true << "comboRecAccName"
        << "外行" << QStringList{"622-848-0000-1  外行公司", "622-999  外行二"} << 1
        << QStringList{"622-999", "外行二", "", "", kNetNo};
    QTest::newRow("end of a number")
        << true << "comboRecAccNo"
        << "0000-1" << QStringList{"622-848-0000-1  外行公司"} << 0
        << QStringList{"622-848-0000-1", "外行公司", "", "0755", kNetNo};
    QTest::newRow("latin name in other case") << true << "comboRecAccName"
                                              << "acme" << QStringList{"622-555  Acme Ltd"} << 0
                                              << QStringList{"622-555", "Acme Ltd", "", "", kNetNo};
    // Both payees with 外行 in the name belong to the other kind, so nothing is offered and the text
    // simply stays.
    QTest::newRow("only the kind chosen")
        << false << "comboRecAccName"
        << "外行" << QStringList{} << -1 << QStringList{"", "外行", "", "", ""};
    // The number is maintained and typed in full, yet the name stays empty: the field has not been
    // left, so no look-up has run.
    QTest::newRow("a whole number leaves nothing to choose")
        << false << "comboRecAccNo" << kInBank22 << QStringList{} << -1
        << QStringList{kInBank22, "", "", "", ""};
}

// Typing in the payee number or name offers the payees of the chosen kind
// whose number or name holds the text; the text stays as typed until one is
// chosen, and the choice fills the payee as a pick from the list does.
void TestPaymentEditor::payeeSearchAsYouType() {
    QFETCH(bool, otherBank);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    QFETCH(int, pick);
    QFETCH(QStringList, fields);
    EditorFixture f;
    f.h.addPayee(QStringLiteral("622-555"), QStringLiteral("Acme Ltd"), "1", QString(), kNetNo);
    // Acme Ltd is stored after the editor has opened. Going to the other kind and back makes a
    // real change of kind for both values of otherBank, so the lists are filled again with the new
    // payee in them.
    f.chooseKind(!otherBank);
    f.chooseKind(otherBank);
    f.editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.editor.get()));
    QLineEdit* edit = f.combo(field.toLatin1().constData())->lineEdit();
    edit->setFocus();
    batchtest::typeText(edit, typed);
    // Compared before anything is picked, together with the text, to show that offering payees
    // does not alter what was typed.
    QCOMPARE(batchtest::offered(edit), offered);
    QCOMPARE(edit->text(), typed);
    if (pick >= 0) batchtest::pickOffered(edit, pick);
    QCOMPARE((QStringList{f.combo("comboRecAccNo")->currentText(),
                          f.combo("comboRecAccName")->currentText(), f.edit("txtRecBankId")->text(),
                          f.edit("txtAreaNo")->text(), f.edit("txtNetNo")->text()}),
             fields);
    // Neither searching nor picking may bring up a message.
    QVERIFY(f.h.ui.messages.isEmpty());
}

// With the 19-digit payer the other-bank choice is disabled and in-bank is selected; with the
// 22-digit one it is open. The payer name in the context is the same in both fixtures, so it
// cannot be what makes the difference.
void TestPaymentEditor::personalPayerPaysInBankOnly() {
    EditorFixture personal(kPayer19);
    QVERIFY(!personal.find<QRadioButton>("optRecAccType_1")->isEnabled());
    QVERIFY(personal.find<QRadioButton>("optRecAccType_0")->isChecked());
    QCOMPARE(personal.label("lblPayAccValue")->text(), kPayer19);
    EditorFixture company;
    QVERIFY(company.find<QRadioButton>("optRecAccType_1")->isEnabled());
    QCOMPARE(company.editor->windowTitle(), QStringLiteral("付款指令"));
}

// Supplies a main function with a QApplication, which the widgets need. The generated moc code is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPaymentEditor)
#include "tst_payment_editor.moc"
