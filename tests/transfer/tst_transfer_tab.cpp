/*
 * Drives the tab through a harness that each test builds for itself: records go straight into the
 * store, reload() brings them to the grid, clicks or direct calls run a command, and the checks
 * then read the grid, the status panels, the recorded messages and the store. Modal dialogs are
 * answered by a ModalScript, whose steps must be registered before the command that opens the
 * dialog, since that command does not return until the dialog is finished. Grid row 0 is the
 * header, so the first record is grid row 1 but model row 0.
 */
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "TransferHarness.h"
#include "common/TextCodec.h"
#include "transfer/TransferList.h"
#include "uploadfile/WriterRun.h"

using namespace transfertest;

// The batch-transfer tab: its list and totals, the batch payer, the commands
// that open the editor and the payer dialog, the delete, and the upload file.

namespace {

// Start of the message shown after the payer is saved; the tests append the account number and,
// where rows were moved, a further sentence. The comparison is exact, so the "\n\r" order and the
// full-width colon matter.
const QString kPayerSaved =
    QStringLiteral("批量付款人账号保存成功\n\r本次批量付款的付款人账号为：");

// Finds a child by its objectName. The result is null when no child has that name and type, and
// the callers dereference it directly, so the name passed must match the one set on the widget.
QLabel* label(QWidget* w, const char* name) {
    return w->findChild<QLabel*>(QString::fromLatin1(name));
}
QComboBox* combo(QWidget* w, const char* name) {
    return w->findChild<QComboBox*>(QString::fromLatin1(name));
}

// The batch most tests start from. The amounts add up as 1,234.50 + 99,998,765.43 + 0.05 =
// 99,999,999.98, and that sum, the count of three and the serials S1 to S3 are expected literally
// in several tests, so changing a record here means changing those too.
void threeInstructions(Harness& h) {
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    // The blanks around this payer name are deliberate test input: the grid and the batch payer
    // show it trimmed, while writeFile expects it in the upload file with its blanks.
    h.addPayment("S1", kPayer22, QStringLiteral(" 甲公司 "), "0", kInBank22,
                 QStringLiteral("收款一"), "1234.5", QStringLiteral("货款"));
    // The one record of kind "1", an other-bank payee, and therefore the one given a bank number
    // as last argument.
    h.addPayment("S2", kPayer22, QStringLiteral("甲公司"), "1", kOtherAcc,
                 QStringLiteral("外行公司"), "99998765.43", QStringLiteral("往来款"), kNetNo);
    h.addPayment("S3", kPayer22, QStringLiteral("甲公司"), "0", kInBank19, QStringLiteral("收款三"),
                 "0.05", QStringLiteral("工资"));
    // The grid and the panels show the state of the last load, so records added to the store
    // appear only after this call.
    h.tab->reload();
}

}  // namespace

// Qt Test runs the private slots in the order declared here and calls a slot named with the suffix
// _data first, to fill the table whose rows the matching test then runs through one by one. A new
// test must be declared here to be run at all.
class TestTransferTab : public QObject {
    Q_OBJECT
private slots:
    void emptyList();
    void listAndTotals();
    void cellsShowTheStoredValues_data();
    void cellsShowTheStoredValues();
    void unknownKindCountsButIsNotListed();
    void listHeadIsTheListsFirstRow();

    void openNeedsAClickFirst();
    void openPassesTheRow_data();
    void openPassesTheRow();
    void newInstructionAsksForThePayerFirst_data();
    void newInstructionAsksForThePayerFirst();
    void newInstructionPosition();
    void deleteSelected_data();
    void deleteSelected();
    void rightClickShowsTheMenu();
    void findActsOnTheChosenRecord_data();
    void findActsOnTheChosenRecord();
    void ctrlFGoesToTheFindAndEscEmptiesIt();

    void writeFile();
    void writeAfterTheBatchChangedElsewhere();
    void writeEmptyListDoesNothing();
    void writeRefusesThePlaceholderPayer();
    void signingPrompt_data();
    void signingPrompt();

    void payerDialog_data();
    void payerDialog();
    void payerDialogListsRunParallel();
    void payerMoveFailureKeepsDialogOpen();

private:
    // Shared by the tests that write upload files and removed with its contents when the test
    // object is destroyed. Files stay between tests, so each test needs a file name of its own.
    QTemporaryDir m_dir;
};

// With no records the grid still has two rows, the header and one blank row. rows() is thus 2 both
// for an empty list and for a single record; tests that must tell these apart ask the model for
// its rowCount().
void TestTransferTab::emptyList() {
    Harness h;
    DataGrid* g = h.grid();
    QCOMPARE(g->rows(), 2);
    QCOMPARE(g->columns(), 11);
    QStringList headers;
    for (int c = 0; c < g->columns(); ++c) headers << g->cell(0, c);
    QCOMPARE(headers,
             (QStringList{"序号", "流水号", "付款人账号", "付款人户名", "收款人行别", "收款人账号",
                          "收款人户名", "收款行行名", "收款人现代化支付行号", "付款金额", "用途"}));
    for (int c = 0; c < g->columns(); ++c) QVERIFY(g->cell(1, c).isEmpty());
    // The serial number column is hidden from the user but its cells can still be read, which is
    // how other tests recognise a record.
    QVERIFY(g->isColumnHidden(1));
    // The panels alternate caption and value: index 1 is the count, 3 the total and 5 the total in
    // Chinese capitals. Later tests pick out [1] and [3] by these positions.
    QCOMPARE(h.ctx.panels, (StatusPanels{"总笔数", "0", "总金额", "0.00", "大写金额", QString()}));
    QVERIFY(h.ctx.batchPayerAccNo.isEmpty());
    QVERIFY(h.ctx.batchPayerAccName.isEmpty());
}

// Checks one full row cell by cell, then the totals, the batch payer and the absence of a choice,
// all after a single reload.
void TestTransferTab::listAndTotals() {
    Harness h;
    threeInstructions(h);
    DataGrid* g = h.grid();
    QCOMPARE(g->rows(), 4);
    QStringList row1;
    for (int c = 0; c < g->columns(); ++c) row1 << g->cell(1, c);
    // The two empty cells are the payee's bank name and bank number, which this in-bank record was
    // not given.
    QCOMPARE(row1, (QStringList{"1", "S1", kPayer22, "甲公司", "行内", kInBank22, "收款一", "", "",
                                "1,234.50", "货款"}));
    QCOMPARE(g->cell(2, 9), QStringLiteral("99,998,765.43"));
    QCOMPARE(g->cell(3, 0), QStringLiteral("3"));
    QCOMPARE(g->cell(3, 9), QStringLiteral("0.05"));
    // Model row 0 is grid row 1. The role holds horizontal and vertical flags together, so the
    // mask picks out the horizontal one before comparing.
    QCOMPARE(g->model()->index(0, 9).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
             int(Qt::AlignRight));
    QCOMPARE(h.ctx.panels, (StatusPanels{"总笔数", "3", "总金额", "99,999,999.98", "大写金额",
                                         "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角捌分"}));
    // The batch payer follows row 1, trimmed.
    QCOMPARE(h.ctx.batchPayerAccNo, kPayer22);
    QCOMPARE(h.ctx.batchPayerAccName, QStringLiteral("甲公司"));
    // Nothing counts as chosen until a click.
    QCOMPARE(g->currentColumn(), 0);
}

// Row 2 as stored, below a row whose texts it may repeat: the cell shows the
// value trimmed, the amount with separators, a missing one as nothing.
void TestTransferTab::cellsShowTheStoredValues_data() {
    // The first column is an SQL assignment applied to S2 after it was added, so a row can store
    // values such as null or a padded text directly.
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("shown");
    // A null amount must give an empty cell and must not be shown as 0.00, which the next row
    // expects for a real zero.
    QTest::newRow("missing amount") << "pay_amt = null" << int(transfer::ColAmount) << "";
    QTest::newRow("zero amount") << "pay_amt = 0" << int(transfer::ColAmount) << "0.00";
    // Amounts are stored in hundredths: 10000000000000 / 100 gives 100,000,000,000.00, and 100000
    // in the next case gives 1,000.00. The large value does not fit in 32 bits.
    QTest::newRow("largest amount")
        << "pay_amt = 10000000000000" << int(transfer::ColAmount) << "100,000,000,000.00";
    QTest::newRow("a thousand") << "pay_amt = 100000" << int(transfer::ColAmount) << "1,000.00";
    // Character 9 is a tab, so the expected text needs trimming that removes tabs as well as
    // blanks, at both ends.
    QTest::newRow("purpose padded with a tab")
        << "remark = " + testbackend::characterSql(9) + " || '货款 '" << int(transfer::ColRemark)
        << "货款";
    QTest::newRow("purpose of blanks") << "remark = '   '" << int(transfer::ColRemark) << "";
    QTest::newRow("payee as above")
        << "rec_acc_name = '收款一'" << int(transfer::ColRecAccName) << "收款一";
    // Once trimmed this equals the payee name in row 1, though the stored texts differ.
    QTest::newRow("payee as above, padded")
        << "rec_acc_name = ' 收款一'" << int(transfer::ColRecAccName) << "收款一";
    // Shares its last characters with the payee name in row 1 but not the first, so a comparison
    // of the endings alone would show the wrong name.
    QTest::newRow("payee ending as above")
        << "rec_acc_name = '付款一'" << int(transfer::ColRecAccName) << "付款一";
    QTest::newRow("account differing in its last digit")
        << "rec_acc_no = '6222000000000000000223'" << int(transfer::ColRecAccNo)
        << "6222000000000000000223";
    // One digit shorter than the account in the previous case; the cell must not take over a
    // leftover digit from a longer text above it.
    QTest::newRow("account shorter than above")
        << "rec_acc_no = '622200000000000000022'" << int(transfer::ColRecAccNo)
        << "622200000000000000022";
}

void TestTransferTab::cellsShowTheStoredValues() {
    QFETCH(QString, assignment);
    QFETCH(int, column);
    QFETCH(QString, shown);
    Harness h;
    h.addPayment("S1", kPayer22, QStringLiteral("甲公司"), "0", kInBank22, QStringLiteral("收款一"),
                 "12", QStringLiteral("货款"));
    h.addPayment("S2", kPayer22, QStringLiteral("甲公司"), "0", kInBank22, QStringLiteral("收款二"),
                 "34", QStringLiteral("往来款"));
    // Changes S2 alone, behind the tab's back; the reload that follows makes the grid read the new
    // value.
    h.store.exec("update payment set " + assignment + " where serial_no = 'S2'");
    h.tab->reload();
    QCOMPARE(h.grid()->rows(), 3);
    QCOMPARE(h.grid()->cell(2, column), shown);
    // Row 1 stays as stored.
    QCOMPARE(h.grid()->cell(1, transfer::ColRecAccName), QStringLiteral("收款一"));
    QCOMPARE(h.grid()->cell(1, transfer::ColRecAccNo), kInBank22);
    QCOMPARE(h.grid()->cell(1, transfer::ColAmount), QStringLiteral("12.00"));
}

// A record of kind "7" is left out of the rows but still enters the totals: the count is 2 and the
// sum 10 + 5 = 15.00, while the grid holds the header and S2. The number of listed rows therefore
// cannot stand in for the count panel.
void TestTransferTab::unknownKindCountsButIsNotListed() {
    Harness h;
    h.addPayment("S1", kPayer22, "甲", "7", kInBank22, "名", "10", "用");
    h.addPayment("S2", kPayer22, "甲", "0", kInBank19, "名二", "5", "用");
    h.tab->reload();
    QCOMPARE(h.grid()->rows(), 2);
    QCOMPARE(h.grid()->cell(1, 1), QStringLiteral("S2"));
    QCOMPARE(h.ctx.panels[1], QStringLiteral("2"));
    QCOMPARE(h.ctx.panels[3], QStringLiteral("15.00"));
}

// What a writer without a grid reads: the panels and row 1 of the full list.
void TestTransferTab::listHeadIsTheListsFirstRow() {
    Harness h;
    // Stored first but of a kind that is not listed, so the head must pass over it and return S1,
    // the same row the full list starts with.
    h.addPayment("S0", kPayer22, "甲", "7", kInBank22, "不列出", "10", "用");
    threeInstructions(h);
    const ListData list = transfer::transferList(*h.store.db);
    const ListData head = transfer::transferListHead(*h.store.db);
    QVERIFY(head.panelsValid);
    QCOMPARE(head.panels, list.panels);
    // Exactly one row comes back however long the list is; with no records, as checked below,
    // there is none.
    QCOMPARE(head.rows.size(), size_t(1));
    QCOMPARE(head.rows.front(), list.rows.front());

    Harness empty;
    QVERIFY(transfer::transferListHead(*empty.store.db).rows.empty());
}

void TestTransferTab::openNeedsAClickFirst() {
    Harness h;
    threeInstructions(h);
    // Has no steps, so an editor opened by mistake would count as unexpected.
    ModalScript dialogs;
    QTest::mouseClick(h.button("PaymentB2B_cmdUpdateBut"), Qt::LeftButton);
    QCOMPARE(h.ui.texts(), QStringList{"请先选择批量付款指令"});
    QCOMPARE(dialogs.unexpected(), 0);

    // An empty list opens nothing and says nothing.
    Harness empty;
    // Clicks the blank row that an empty list shows. The click chooses a cell but there is no
    // record behind it, so neither the editor nor the "choose first" message may appear.
    empty.clickCell(1, 3);
    empty.tab->openSelected();
    QVERIFY(empty.ui.messages.isEmpty());
}

void TestTransferTab::openPassesTheRow_data() {
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("button after a click") << false;
    QTest::newRow("double click") << true;
}

// Opens the editor on S2 in both ways and checks that each field was filled from that record. The
// widgets are read inside the dialog step and copied to locals, since the editor is at hand only
// there.
void TestTransferTab::openPassesTheRow() {
    QFETCH(bool, doubleClick);
    Harness h;
    threeInstructions(h);
    h.addPayee(kOtherAcc, QStringLiteral("外行公司"), "1", QString(), kNetNo);

    QString idx, serial, payee, name, net, amount, capitals, payAcc;
    // Each flag starts at the opposite of what is expected below, so a step that never ran cannot
    // pass the checks.
    bool otherBank = false, addEnabled = true, updateEnabled = false;
    ModalScript dialogs;
    dialogs.then([&](QDialog* editor) {
        idx = label(editor, "lblPayIdx")->text();
        serial = label(editor, "lblPaySerialNo")->text();
        payAcc = label(editor, "lblPayAccValue")->text();
        payee = combo(editor, "comboRecAccNo")->currentText();
        name = combo(editor, "comboRecAccName")->currentText();
        net = editor->findChild<QLineEdit*>("txtNetNo")->text();
        amount = editor->findChild<QLineEdit*>("txtAmount")->text();
        capitals = label(editor, "lblCnPayAmount")->text();
        otherBank = editor->findChild<QRadioButton*>("optRecAccType_1")->isChecked();
        addEnabled = dialogButton(editor, "cmdAdd")->isEnabled();
        updateEnabled = dialogButton(editor, "cmdUpdate")->isEnabled();
    });
    if (doubleClick) {
        h.clickCell(2, 5);
        // Grid row 2 is model row 1, because the model does not count the header. The rectangle is
        // in viewport coordinates, hence the double click goes to the viewport and not to the
        // grid.
        const QModelIndex index = h.grid()->model()->index(1, 5);
        QTest::mouseDClick(h.grid()->viewport(), Qt::LeftButton, {},
                           h.grid()->visualRect(index).center());
    } else {
        h.clickCell(2, 5);
        QTest::mouseClick(h.button("PaymentB2B_cmdUpdateBut"), Qt::LeftButton);
    }
    QCOMPARE(dialogs.names, QStringList{"frmPaymentB2B"});
    QCOMPARE(idx, QStringLiteral("2"));
    QCOMPARE(serial, QStringLiteral("S2"));
    QCOMPARE(payAcc, kPayer22);
    QCOMPARE(payee, kOtherAcc);
    QCOMPARE(name, QStringLiteral("外行公司"));
    QCOMPARE(net, kNetNo);
    QCOMPARE(amount, QStringLiteral("99,998,765.43"));
    QCOMPARE(capitals, QStringLiteral("玖仟玖佰玖拾玖万捌仟柒佰陆拾伍元肆角叁分"));
    QVERIFY(otherBank);
    // An existing record can be updated but not added again; a new one, as
    // newInstructionAsksForThePayerFirst checks, has updating and deleting disabled.
    QVERIFY(!addEnabled);
    QVERIFY(updateEnabled);
    QVERIFY(h.ui.messages.isEmpty());
}

void TestTransferTab::newInstructionAsksForThePayerFirst_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("payer chosen") << true;
    QTest::newRow("payer dialog closed") << false;
}

// With no batch payer yet, the new command opens the payer dialog first and goes on to the editor
// only if an account was saved there. Closing the payer dialog ends the command without a message
// and leaves the batch payer empty.
void TestTransferTab::newInstructionAsksForThePayerFirst() {
    QFETCH(bool, choose);
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayer(kPayer19, QStringLiteral("个人"));
    QString idx, shownPayer;
    bool updateEnabled = true, deleteEnabled = true;
    ModalScript dialogs;
    dialogs.then([&](QDialog* payer) {
        auto* numbers = combo(payer, "comboPayAccNo");
        // Opened without a batch payer: nothing is selected.
        QCOMPARE(numbers->currentIndex(), -1);
        if (!choose) {
            QTest::mouseClick(dialogButton(payer, "cmdClose"), Qt::LeftButton);
            return;
        }
        // Picks the second payer by name; the number list follows, so the account saved is
        // kPayer19.
        combo(payer, "comboPayAccName")->setCurrentIndex(1);
        QTest::mouseClick(dialogButton(payer, "cmdOK"), Qt::LeftButton);
    });
    // Registered in both cases, but when the payer dialog is closed the editor must not open and
    // this step stays unused, which the check of the dialog names below confirms.
    dialogs.then([&](QDialog* editor) {
        idx = label(editor, "lblPayIdx")->text();
        shownPayer = label(editor, "lblPayAccValue")->text();
        updateEnabled = dialogButton(editor, "cmdUpdate")->isEnabled();
        deleteEnabled = dialogButton(editor, "cmdDelete")->isEnabled();
        QTest::mouseClick(dialogButton(editor, "cmdClose"), Qt::LeftButton);
    });
    QTest::mouseClick(h.button("PaymentB2B_cmdNewBut"), Qt::LeftButton);

    QCOMPARE(dialogs.unexpected(), 0);
    if (!choose) {
        QCOMPARE(dialogs.names, QStringList{"frmPayAcc"});
        QVERIFY(h.ui.messages.isEmpty());
        QVERIFY(h.ctx.batchPayerAccNo.isEmpty());
        return;
    }
    QCOMPARE(dialogs.names, (QStringList{"frmPayAcc", "frmPaymentB2B"}));
    // The text ends with the account number. The hint to click the new command is added when
    // existing rows are moved, not on this path, where the editor follows at once.
    QCOMPARE(h.ui.texts(), QStringList{kPayerSaved + kPayer19});
    QCOMPARE(h.ctx.batchPayerAccNo, kPayer19);
    QCOMPARE(shownPayer, kPayer19);
    QCOMPARE(idx, QStringLiteral("1"));
    QVERIFY(!updateEnabled);
    QVERIFY(!deleteEnabled);
}

// The batch payer is already known from row 1, so no payer dialog comes up, and the new record
// gets the number after the last one: 3 + 1 = 4.
void TestTransferTab::newInstructionPosition() {
    Harness h;
    threeInstructions(h);
    QString idx;
    ModalScript dialogs;
    dialogs.then([&](QDialog* editor) { idx = label(editor, "lblPayIdx")->text(); });
    h.tab->newInstruction();
    QCOMPARE(dialogs.names, QStringList{"frmPaymentB2B"});
    QCOMPARE(idx, QStringLiteral("4"));
}

void TestTransferTab::deleteSelected_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("confirmed") << true << QStringList{"删除指令成功"} << QStringList{"S1", "S3"};
    QTest::newRow("cancelled") << false << QStringList{} << QStringList{"S1", "S2", "S3"};
}

// The confirmation is answered in advance and decides whether the store changes. The question must
// be asked in both cases, while the success message, the shorter grid and the lower count follow
// only a confirmed delete.
void TestTransferTab::deleteSelected() {
    QFETCH(bool, confirm);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, left);
    Harness h;
    threeInstructions(h);
    h.clickCell(2, 3);
    h.ui.answerQuestion(confirm);
    h.click("PaymentB2B_cmdDeleteBut");
    QCOMPARE(h.ui.questions, QStringList{"是否确认要删除批量付款指令?"});
    QCOMPARE(h.ui.texts(), messages);
    QCOMPARE(h.payments("serial_no"), left);
    // The extra row is the header.
    QCOMPARE(h.grid()->rows(), left.size() + 1);
    QCOMPARE(h.ctx.panels[1], QString::number(left.size()));
    QVERIFY(!h.button("PaymentB2B_cmdDeleteBut")->isVisible());
}

void TestTransferTab::findActsOnTheChosenRecord_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("number");  // running number of the one row found
    QTest::addColumn<QString>("serial");
    // The cell shows "1,234.50"; the text typed without the separator must still match it.
    QTest::newRow("amount without separators") << "1234.5"
                                               << "1"
                                               << "S1";
    QTest::newRow("payee name") << "外行公司"
                                << "2"
                                << "S2";
    QTest::newRow("purpose") << "工资"
                             << "3"
                             << "S3";
    // Matches inside an account number and not just at its start. Among the three records it picks
    // out S3 alone.
    QTest::newRow("part of an account") << "0000199"
                                        << "3"
                                        << "S3";
}

// A find shows the rows holding the text with their numbers in the batch, the
// totals of the whole batch stay, and the editor and the delete act on the
// record chosen among the shown rows; the reload after the delete keeps the
// find.
void TestTransferTab::findActsOnTheChosenRecord() {
    QFETCH(QString, typed);
    QFETCH(QString, number);
    QFETCH(QString, serial);
    Harness h;
    threeInstructions(h);
    auto* find = h.tab->findChild<QLineEdit*>("txtFind");
    QVERIFY(find);
    QVERIFY(find->placeholderText().startsWith(QStringLiteral("查找：")));
    batchtest::typeText(find, typed);
    // The model's rowCount() is the number of records shown, without the header and without the
    // blank row of an empty grid.
    QCOMPARE(h.grid()->model()->rowCount(), 1);
    QCOMPARE(h.grid()->model()->index(0, 0).data().toString(), number);
    QCOMPARE(label(h.tab.get(), "lblFound")->text(), QStringLiteral("显示1/3条"));
    QCOMPARE(h.ctx.panels[1], QStringLiteral("3"));
    QCOMPARE(h.ctx.panels[3], QStringLiteral("99,999,999.98"));

    QString idx, shownSerial;
    ModalScript dialogs;
    dialogs.then([&](QDialog* editor) {
        idx = label(editor, "lblPayIdx")->text();
        shownSerial = label(editor, "lblPaySerialNo")->text();
    });
    // Grid row 1 is now the found record, whatever its place in the batch. The editor must show
    // the batch number, for example 3 for "工资", and not the position among the shown rows.
    h.clickCell(1, 5);
    h.click("PaymentB2B_cmdUpdateBut");
    QCOMPARE(dialogs.names, QStringList{"frmPaymentB2B"});
    QCOMPARE(idx, number);
    QCOMPARE(shownSerial, serial);

    h.clickCell(1, 5);
    h.ui.answerQuestion(true);
    h.tab->deleteSelected();
    QCOMPARE(h.ui.texts(), QStringList{"删除指令成功"});
    QStringList left{"S1", "S2", "S3"};
    left.removeOne(serial);
    QCOMPARE(h.payments("serial_no"), left);
    QCOMPARE(find->text(), typed);
    // The find text survives the reload, and its one match is gone, so nothing is shown: 0 of the
    // 2 records left. The count panel still covers the whole batch.
    QCOMPARE(h.grid()->model()->rowCount(), 0);
    QCOMPARE(label(h.tab.get(), "lblFound")->text(), QStringLiteral("显示0/2条"));
    QCOMPARE(h.ctx.panels[1], QStringLiteral("2"));
    // Nothing shown is chosen: the commands find no record.
    h.tab->deleteSelected();
    QCOMPARE(h.payments("serial_no"), left);
}

// Ctrl+F anywhere on the tab puts the cursor in the find box; Esc empties it
// and shows the whole batch again.
void TestTransferTab::ctrlFGoesToTheFindAndEscEmptiesIt() {
    Harness h;
    threeInstructions(h);
    h.tab->activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus checks below depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(h.tab.get()));
    auto* find = h.tab->findChild<QLineEdit*>("txtFind");
    h.clickCell(2, 3);
    h.grid()->setFocus();
    QCOMPARE(QApplication::focusWidget(), h.grid());
    QTest::keyClick(h.grid(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), find);

    batchtest::typeText(find, QStringLiteral("收款"));
    // Matches the payee names of S1 and S3; S2 is paid to 外行公司 and drops out.
    QCOMPARE(h.grid()->model()->rowCount(), 2);
    QTest::keyClick(find, Qt::Key_F, Qt::ControlModifier);  // again: the text is selected
    QCOMPARE(find->selectedText(), QStringLiteral("收款"));
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(find->text().isEmpty());
    QCOMPARE(h.grid()->model()->rowCount(), 3);
    // The label is filled only while a find is in effect; with the whole batch shown it is empty.
    QVERIFY(label(h.tab.get(), "lblFound")->text().isEmpty());
}

// Sends the context menu event straight to the grid's viewport, with the position in both local
// and global coordinates, and then waits for the menu, which need not be visible at once.
void TestTransferTab::rightClickShowsTheMenu() {
    Harness h;
    QMenu menu;
    menu.addAction(QStringLiteral("新增(&Z)"));
    h.tab->setPopupMenu(&menu);
    const QPoint at = h.grid()->visualRect(h.grid()->model()->index(0, 3)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, h.grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(h.grid()->viewport(), &event);
    QTRY_VERIFY(menu.isVisible());
    menu.close();
}

// Writes the batch and compares the file text with what the store holds. The order of the signer
// calls is part of the check: the digest comes before the certificate is chosen, and the signed
// data is fetched after signing.
void TestTransferTab::writeFile() {
    Harness h;
    threeInstructions(h);
    const QString path = m_dir.filePath(QStringLiteral("batch.plz"));
    h.ui.answerSaveFile(path);
    QTest::mouseClick(h.button("PaymentB2B_cmdWriteB2BFileBut"), Qt::LeftButton);
    QCOMPARE(h.ui.filters, QStringList{"PLZ (*.PLZ)|*.plz"});
    // Only the last message is compared because the prompt to sign comes before it; signingPrompt
    // checks that one.
    QCOMPARE(h.ui.texts().last(), QStringLiteral("批量转账文件生成完毕"));
    QCOMPARE(h.signerCalls, (QStringList{"prepare", "digest", "selectCertificate", "sign",
                                         "getSignedData", "getCertCode"}));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    bool ok = false;
    // The header names GB2312, yet the bytes are decoded as GB18030, which extends it; ok turns
    // false if the bytes cannot be decoded.
    const QString text = textcodec::fromGb18030(file.readAll(), &ok);
    QVERIFY(ok);
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<BPFile>\r\n"));
    // The total keeps its thousands separators, whereas the Money of a single record is written
    // without them, as in 1234.50.
    QVERIFY(text.contains("\t\t<SumMoney>99,999,999.98</SumMoney>\r\n"));
    QVERIFY(text.contains("\t\t<SumRecords>3</SumRecords>\r\n"));
    const QString date = QDate::currentDate().toString("yyyyMMdd");
    const QString firstRecord =
        "\t\t<Record>\r\n"
        "\t\t\t<CurrencyType>01</CurrencyType>\r\n"
        "\t\t\t<Date>" +
        date +
        "</Date>\r\n"
        "\t\t\t<DetailSign>1</DetailSign>\r\n"
        "\t\t\t<OrderNo>1</OrderNo>\r\n"
        "\t\t\t<PayAccOpenBranch></PayAccOpenBranch>\r\n"
        "\t\t\t<PayAcc>" +
        kPayer22 +
        "</PayAcc>\r\n"
        "\t\t\t<PayAccName> 甲公司 </PayAccName>\r\n"
        "\t\t\t<RecAccOpenBranch>000000000</RecAccOpenBranch>\r\n"
        "\t\t\t<RecAccArea></RecAccArea>\r\n"
        "\t\t\t<IsOtherBankAcc>0</IsOtherBankAcc>\r\n"
        "\t\t\t<RecAcc>" +
        kInBank22 +
        "</RecAcc>\r\n"
        "\t\t\t<RecAccName>收款一</RecAccName>\r\n"
        "\t\t\t<RecComitrNO></RecComitrNO>\r\n"
        "\t\t\t<Money>1234.50</Money>\r\n"
        "\t\t\t<Usage>货款</Usage>\r\n"
        "\t\t\t<Comment></Comment>\r\n"
        "\t\t</Record>\r\n";
    QVERIFY2(text.contains(firstRecord), qPrintable(text.left(1200)));
    QVERIFY(text.contains("<OrderNo>3</OrderNo>"));
    // S2 is the other-bank record: its flag is 1 and its bank number is filled, where the in-bank
    // record above has 0 and an empty element.
    QVERIFY(text.contains("<IsOtherBankAcc>1</IsOtherBankAcc>\r\n\t\t\t<RecAcc>" + kOtherAcc));
    QVERIFY(text.contains("<RecComitrNO>" + kNetNo +
                          "</RecComitrNO>\r\n\t\t\t<Money>99998765.43</Money>"));
    QVERIFY(text.endsWith("</BPFile>\r\n"));
    // Writing changes nothing in the store.
    QCOMPARE(h.payments("serial_no"), (QStringList{"S1", "S2", "S3"}));
}

// Another program (the companion) changed the batch while the list was shown:
// the totals shown would be signed over other records. The list is reloaded,
// the user told to check it again, and nothing is written until then.
void TestTransferTab::writeAfterTheBatchChangedElsewhere() {
    Harness h;
    threeInstructions(h);
    h.addPayment("S4", kPayer22, QStringLiteral("甲公司"), "0", kInBank19, QStringLiteral("收款四"),
                 "7", QStringLiteral("工资"));
    const QString path = m_dir.filePath(QStringLiteral("changed.plz"));
    // Makes sure the later check for a missing file speaks about this run of the command.
    QFile::remove(path);
    h.ui.answerSaveFile(path);
    QTest::mouseClick(h.button("PaymentB2B_cmdWriteB2BFileBut"), Qt::LeftButton);

    QCOMPARE(h.ui.texts(), QStringList{kListChangedMessage});
    QVERIFY(!QFile::exists(path));
    // The change is noticed after the signer was prepared but before anything was digested or
    // signed.
    QCOMPARE(h.signerCalls, QStringList{"prepare"});
    // The header and four records: the reload has already brought in S4, so the user sees the new
    // list along with the message.
    QCOMPARE(h.grid()->rows(), 5);
    QCOMPARE(h.ctx.panels[1], QStringLiteral("4"));

    // Checked again, the list is written as shown.
    h.ui.clear();
    h.ui.answerSaveFile(path);
    QTest::mouseClick(h.button("PaymentB2B_cmdWriteB2BFileBut"), Qt::LeftButton);
    QCOMPARE(h.ui.texts().last(), QStringLiteral("批量转账文件生成完毕"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\t\t<SumRecords>4</SumRecords>\r\n"));
}

// The empty filter list shows that no save dialog was opened; the command ends before asking for a
// path.
void TestTransferTab::writeEmptyListDoesNothing() {
    Harness h;
    QTest::mouseClick(h.button("PaymentB2B_cmdWriteB2BFileBut"), Qt::LeftButton);
    QVERIFY(h.ui.messages.isEmpty());
    QVERIFY(h.ui.filters.isEmpty());
}

// Instructions still paid from the import's placeholder must not reach the
// bank: the user is told to choose the payer, and nothing is asked or written.
void TestTransferTab::writeRefusesThePlaceholderPayer() {
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayment("S1", "0000000000000000000000", "恒川银行", "0", kInBank22, "名", "10", "用");
    h.addPayment("S2", "0000000000000000000000", "恒川银行", "1", kOtherAcc, "外", "10", "用",
                 kNetNo);
    h.tab->reload();
    QTest::mouseClick(h.button("PaymentB2B_cmdWriteB2BFileBut"), Qt::LeftButton);
    QCOMPARE(h.ui.texts(),
             QStringList{QStringLiteral("批量付款人账号尚未选择，请先点击“付款人账号选择”选择"
                                        "付款人账号，再生成上传文件")});
    QVERIFY(h.ui.filters.isEmpty());
    // Refused before even "prepare" was called, which is earlier than for a changed list.
    QVERIFY(h.signerCalls.isEmpty());
}

// The prompt depends on the form of the payer account. For 22 characters the 12th decides: in 6222
// 0000 0001... it is 1 and gives the general prompt, in 6222 0000 0002... it is 2 and asks for the
// bookkeeper's certificate. An account with a hyphen and suffix asks for the bookkeeper too,
// although its 12th character is 1.
void TestTransferTab::signingPrompt_data() {
    QTest::addColumn<QString>("payer");
    QTest::addColumn<QString>("prompt");
    const QString any =
        QStringLiteral("请使用证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入电脑");
    const QString bookkeeper = QStringLiteral(
        "请使用企业记账员证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入电脑");
    QTest::newRow("personal account") << kPayer19 << any;
    QTest::newRow("22 characters, 1 in 12th place") << "6222000000010000000001" << any;
    QTest::newRow("22 characters, 2 in 12th place") << "6222000000020000000001" << bookkeeper;
    QTest::newRow("cash management") << "6222000000010000000001-123456" << bookkeeper;
}

void TestTransferTab::signingPrompt() {
    QFETCH(QString, payer);
    QFETCH(QString, prompt);
    Harness h;
    h.addPayment("S1", payer, "甲", "0", kInBank22, "名", "10", "用");
    h.tab->reload();
    // The tag of the data row names the file, so each row writes to its own path.
    h.ui.answerSaveFile(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".plz"));
    h.tab->writeUploadFile();
    QCOMPARE(h.ui.texts(), (QStringList{prompt, "批量转账文件生成完毕"}));
}

// --- the payer dialog -----------------------------------------------------------

void TestTransferTab::payerDialog_data() {
    QTest::addColumn<QString>("batchPayer");  // of the instructions; empty: no instruction
    QTest::addColumn<bool>("otherBankPayee");
    QTest::addColumn<QString>("choice");  // account to pick; "close": press 关闭
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("payerAfter");    // batch payer account afterwards
    QTest::addColumn<QString>("rowsPayAfter");  // distinct pay_acc_no of the rows afterwards

    const QString moved =
        kPayerSaved + kPayer19 + QStringLiteral("\n\r请点击 '新建指令' 按钮添加付款记录");
    QTest::newRow("move to another account")
        << kPayer22 << false << kPayer19 << QStringList{moved} << true << kPayer19 << kPayer19;
    QTest::newRow("same account again")
        << kPayer22 << false << kPayer22 << QStringList{} << true << kPayer22 << kPayer22;
    // A personal account may not pay a batch that holds an other-bank payee. The dialog closes
    // after the message, but the payer and the rows stay as they were.
    QTest::newRow("personal account with an other-bank payee")
        << kPayer22 << true << kPayer19
        << QStringList{"收款账号有他行账号，不能选择个人账号为付款账号"} << true << kPayer22
        << kPayer22;
    // With no rows to move, the choice is taken over without a message, and the query for the
    // rows' account returns nothing.
    QTest::newRow("personal account for an empty batch")
        << QString() << false << kPayer19 << QStringList{} << true << kPayer19 << QString();
    // The stored account is missing from the payer list, so the dialog opens with nothing
    // selected. Pressing OK then leaves the payer empty, which is refused while instructions
    // exist, and the dialog stays open.
    QTest::newRow("payer no longer maintained")
        << "6222000000000000000999" << false << QString()
        << QStringList{"批量付款记录已存在，付款人账号不可为空"} << false
        << "6222000000000000000999"
        << "6222000000000000000999";
    QTest::newRow("closed without saving")
        << kPayer22 << false << "close" << QStringList{} << true << kPayer22 << kPayer22;
}

void TestTransferTab::payerDialog() {
    QFETCH(QString, batchPayer);
    QFETCH(bool, otherBankPayee);
    QFETCH(QString, choice);
    QFETCH(QStringList, messages);
    QFETCH(bool, closed);
    QFETCH(QString, payerAfter);
    QFETCH(QString, rowsPayAfter);

    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayer(kPayer19, QStringLiteral("个人"));
    if (!batchPayer.isEmpty()) {
        h.addPayment("S1", batchPayer, "甲公司", "0", kInBank22, "名", "10", "用");
        if (otherBankPayee)
            h.addPayment("S2", batchPayer, "甲公司", "1", kOtherAcc, "外", "10", "用", kNetNo);
    }
    h.tab->reload();
    // Forgets calls recorded during the setup, so the check at the end sees those caused by the
    // dialog alone.
    h.main.calls.clear();

    // A value no combo shows: it tells a step that never ran from a dialog that opened with
    // nothing selected.
    QString selectedFirst = QStringLiteral("?");
    bool stillOpen = false;
    ModalScript dialogs;
    dialogs.then([&](QDialog* dialog) {
        selectedFirst = combo(dialog, "comboPayAccNo")->currentText();
        if (choice == QLatin1String("close")) {
            QTest::mouseClick(dialogButton(dialog, "cmdClose"), Qt::LeftButton);
        } else {
            if (!choice.isEmpty()) {
                auto* numbers = combo(dialog, "comboPayAccNo");
                numbers->setCurrentIndex(numbers->findText(choice));
            }
            QTest::mouseClick(dialogButton(dialog, "cmdOK"), Qt::LeftButton);
        }
        // Read right after the click, inside the step, to see whether the dialog closed by itself.
        stillOpen = dialog->isVisible();
    });
    QTest::mouseClick(h.button("PaymentB2B_cmdPayAccSetup"), Qt::LeftButton);

    QCOMPARE(dialogs.names, QStringList{"frmPayAcc"});
    // The dialog opens on the batch payer, or on the first account for an
    // empty batch; a payer no longer maintained selects nothing.
    QCOMPARE(selectedFirst, batchPayer.isEmpty()     ? kPayer22
                            : batchPayer == kPayer22 ? kPayer22
                                                     : QString());
    QCOMPARE(h.ui.texts(), messages);
    QCOMPARE(!stillOpen, closed);
    QCOMPARE(h.ctx.batchPayerAccNo, payerAfter);
    QCOMPARE(h.store.rows("select distinct pay_acc_no from payment order by pay_acc_no").join(","),
             rowsPayAfter);
    // The rows moved if their account differs from the one they started with. For an empty batch
    // both are empty, so no reset of the tab is expected although the batch payer changed.
    const bool moved = rowsPayAfter != batchPayer;
    QCOMPARE(h.main.calls, moved ? QStringList{"resetPaymentB2B"} : QStringList{});
    // The payer's name has to move with the account, and the grid must already show it.
    if (moved) QCOMPARE(h.grid()->cell(1, 3), QStringLiteral("个人"));
}

// The name and number lists share their index: picking the second name selects the second number,
// so the account saved belongs to the name shown.
void TestTransferTab::payerDialogListsRunParallel() {
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayer(kPayer19, QStringLiteral("个人"));
    QString numberAfterNamePick;
    ModalScript dialogs;
    dialogs.then([&](QDialog* dialog) {
        combo(dialog, "comboPayAccName")->setCurrentIndex(1);
        numberAfterNamePick = combo(dialog, "comboPayAccNo")->currentText();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("付款指令－付款账户维护"));
    });
    h.tab->choosePayer();
    QCOMPARE(numberAfterNamePick, kPayer19);
}

void TestTransferTab::payerMoveFailureKeepsDialogOpen() {
    Harness h;
    h.addPayer(kPayer22, QStringLiteral("甲公司"));
    h.addPayer(kPayer19, QStringLiteral("个人"));
    h.addPayment("S1", kPayer22, "甲公司", "0", kInBank22, "名", "10", "用");
    h.tab->reload();
    // Makes each update of the payment table fail, so that moving the rows to the new payer cannot
    // succeed.
    h.store.addFailingTrigger("no_move", "before update", "payment");
    bool stillOpen = false;
    ModalScript dialogs;
    dialogs.then([&](QDialog* dialog) {
        auto* numbers = combo(dialog, "comboPayAccNo");
        numbers->setCurrentIndex(numbers->findText(kPayer19));
        QTest::mouseClick(dialogButton(dialog, "cmdOK"), Qt::LeftButton);
        stillOpen = dialog->isVisible();
    });
    h.tab->choosePayer();
    QVERIFY(stillOpen);
    // Two messages in a fixed order: the database error first, then the dialog's own report that
    // saving failed. The batch payer must still be the old one, in step with the unchanged rows.
    QCOMPARE(h.ui.messages.size(), 2);
    QCOMPARE(h.ui.messages[0].caption, QStringLiteral("SQL error"));
    QCOMPARE(h.ui.messages[1].text, QStringLiteral("批量转账付款人账号保存失败"));
    QCOMPARE(h.ctx.batchPayerAccNo, kPayer22);
}

// Supplies main(), which runs the slots of the class. The .moc include after it is needed because
// a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTransferTab)
#include "tst_transfer_tab.moc"
