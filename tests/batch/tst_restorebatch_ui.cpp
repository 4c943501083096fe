/*
 * Opens the restore dialog from four batch tabs, once going through with 恢复 and once cancelling,
 * and then once more on a store that has kept nothing. A round trip writes two records, replaces
 * them through batchimport::replaceDataSet so that the old pair is kept, and clicks the tab's
 * button while a ModalScript step works the dialog. The step runs during that click, so what it
 * reads is copied into locals and compared after the click returns. Store, scripted answers,
 * panels and grid are reached through one TabHarness, built anew for each run.
 */
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QtTest/QTest>

#include "batch/BatchImport.h"
#include "batch/DataSets.h"
#include "batch/ReplacedBatches.h"
#include "billpool/ui/BillPoolOutTab.h"
#include "billpool/ui/BillPoolTab.h"
#include "payroll/ui/LaborageTab.h"
#include "support/BatchTestSupport.h"
#include "transfer/ui/TransferTab.h"

// 恢复以前的批次… on each batch tab: the dialog lists what the store kept,
// 恢复 asks the import's question and brings the batch back, the tab reloads.
namespace {

using batch::DataSetId;
using batchtest::ModalScript;

// Records the tab lists: a payee kind the register knows, an employee with a
// certificate type.
void addListedRecord(TestStore& store, DataSetId id, int n, const QString& yuan) {
    // n ends the serial, account or bill number, so records 1, 2 and 3 stay distinct. Amounts
    // arrive as yuan text and yuan_to_fen stores them in fen: "1.25" becomes 125.
    const QString s = QString::number(n);
    switch (id) {
        case DataSetId::Transfers:
            store.exec(QStringLiteral("insert into payment(serial_no,pay_acc_no,pay_acc_name,"
                                      "rec_acc_type,rec_acc_no,rec_acc_name,pay_amt,remark,"
                                      "enter_no) values(?,'6222000000000000000001','付款企业',"
                                      "'0',?,'收款人',yuan_to_fen(?),'货款',?)"),
                       {QStringLiteral("S") + s, QStringLiteral("62220000000000000") + s, yuan, n});
            break;
        case DataSetId::Payroll:
            // The wage row carries only acc_no, so the employee's name and certificate have to
            // come from this row. Adding the same account again leaves the first employee row as
            // it is.
            store.exec(QStringLiteral("insert into person_payee_acc(acc_no,acc_name,cert_type,"
                                      "cert_code) values(?,'员工','1','110101199001011234') "
                                      "on conflict do nothing"),
                       {QStringLiteral("6222000000000000") + s});
            store.exec(QStringLiteral("insert into laborage(serial_no,acc_no,pay_amount,remark,"
                                      "enter_no) values(?,?,yuan_to_fen(?),'工资',?)"),
                       {QStringLiteral("S") + s, QStringLiteral("6222000000000000") + s, yuan, n});
            break;
        case DataSetId::BillsReceived:
            store.exec(QStringLiteral("insert into billpayment(bill_no,pay_date,end_date,pay_amt)"
                                      " values(?,'2026-12-01','2027-06-01',yuan_to_fen(?))"),
                       {QStringLiteral("1000000000000") + s, yuan});
            break;
        case DataSetId::BillsIssued:
            store.exec(QStringLiteral("insert into billoutpayment(start_date,end_date,pay_amt,"
                                      "rcv_name,rcv_accno,rcv_bankname) values('2026-12-01',"
                                      "'2027-06-01',yuan_to_fen(?),'收款企业',?,'恒川银行')"),
                       {yuan, QStringLiteral("62220000000000000") + s});
            break;
    }
}

// The batch of two records replaced by an import of one, read from "一月.csv".
void keepOneBatch(TestStore& store, ScriptedUi& ui, DataSetId id) {
    // 1.25 + 1.75 gives the 2 records and 3.00 yuan that the dialog, the message and the panels
    // are compared with later.
    addListedRecord(store, id, 1, QStringLiteral("1.25"));
    addListedRecord(store, id, 2, QStringLiteral("1.75"));
    const batch::DataSet& set = batch::dataSet(id);
    batchimport::ReplacePlan plan{QStringLiteral("delete from ") + set.table,
                                  QStringLiteral("读写错误"),
                                  QStringLiteral("导入"),
                                  QString(),
                                  set.key,
                                  QStringLiteral("import"),
                                  QStringLiteral("一月.csv")};
    // The lambda plays the importer for the one record announced. Once this commits, the live
    // table holds only record 3 with 9.00, and records 1 and 2 are the kept batch.
    const auto outcome = batchimport::replaceDataSet(*store.db, ui, plan, 1, [&](int) {
        addListedRecord(store, id, 3, QStringLiteral("9.00"));
        return batchimport::RecordVerdict::stored();
    });
    // qFail records the failure without leaving the caller, so restoreThroughTab still runs on
    // after it.
    if (outcome != batchimport::ReplaceOutcome::Committed)
        QTest::qFail("the fixture's replace failed", __FILE__, __LINE__);
}

// Tab is the widget under test, and prefix is the start of its button's object name. With restore
// false the same path ends in 取消, and the import's single record must still be there.
template <typename Tab>
void restoreThroughTab(DataSetId id, const char* reset, const QString& prefix, bool restore) {
    batchtest::TabHarness<Tab> h(reset);
    keepOneBatch(h.store, h.ui, id);
    // The fixture wrote to the store behind the tab's back, so the count panel is right only after
    // a reload.
    h.tab->reload();
    QCOMPARE(h.ctx.panels[1], QStringLiteral("1"));

    QStringList shown;
    // Starts as true so that a step that never ran cannot pass the check for a hidden user column.
    bool userShown = true;
    ModalScript script;
    // The step has to be queued before the button is clicked: the dialog is modal, and the click
    // comes back only when the step has closed it.
    script.then([&](QDialog* dialog) {
        auto* list = dialog->findChild<QTableWidget*>(QStringLiteral("RestoreBatch_List"));
        QVERIFY(list);
        // Visible columns of the first row are gathered as "header=cell", which checks headings,
        // order and values in one comparison.
        for (int c = 0; c < list->columnCount(); ++c)
            if (!list->isColumnHidden(c))
                shown << list->horizontalHeaderItem(c)->text() + QLatin1Char('=') +
                             list->item(0, c)->text();
        // This relies on the time being the first visible column. The row count then takes its
        // place at the front.
        shown.removeAt(0);  // the time is the clock's
        shown.prepend(QString::number(list->rowCount()));
        userShown = !list->isColumnHidden(2);
        batchtest::dialogButton(dialog,
                                restore ? "RestoreBatch_cmdRestore" : "RestoreBatch_cmdCancel")
            ->click();
    });
    // Cancelling asks nothing, so an answer is queued only for 恢复; scriptDone() later shows that
    // it was used up.
    if (restore) h.ui.answerQuestion(true);
    // Drops what the fixture's replace recorded, so the questions compared below come from the
    // click alone.
    h.ui.clear();
    auto* button = h.button(qPrintable(prefix + QStringLiteral("_cmdRestoreBatch")));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("恢复以前的批次…"));
    button->click();

    QCOMPARE(script.handled(), 1);
    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.names, QStringList{QStringLiteral("RestoreBatch")});
    QCOMPARE(shown, (QStringList{"1", "原因=导入清单（一月.csv）", "笔数=2", "金额合计=3.00"}));
    QVERIFY(!userShown);  // a single store has no users
    QVERIFY(h.ui.scriptDone());
    // Cancelled: no question was put, and the panel still counts the one imported record.
    if (!restore) {
        QVERIFY(h.ui.questions.isEmpty());
        QCOMPARE(h.ctx.panels[1], QStringLiteral("1"));
        return;
    }
    QCOMPARE(h.ui.questions, QStringList{batch::kReplaceBatchQuestion});
    QCOMPARE(h.ui.lastText(), QStringLiteral("已恢复以前的批次：2笔，金额合计3.00元"));
    // The tab reloaded: the grid and the totals are the restored batch's.
    QCOMPARE(h.ctx.panels[1], QStringLiteral("2"));
    QCOMPARE(h.ctx.panels[3], QStringLiteral("3.00"));
    // Two records make three rows, as the grid counts one row beyond its records.
    QCOMPARE(h.grid()->rows(), 3);
}

}  // namespace

class TestRestoreBatchUi : public QObject {
    Q_OBJECT
private slots:
    void eachTabRestores_data();
    void eachTabRestores();
    void emptyListSaysWhy();
};

void TestRestoreBatchUi::eachTabRestores_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("restore");
    // The loop number is cast to DataSetId, so the four sets must keep the values 0 to 3. With
    // both buttons this makes eight rows.
    for (int tab = 0; tab < 4; ++tab)
        for (bool restore : {true, false})
            QTest::addRow("%s %s", qPrintable(batch::dataSet(DataSetId(tab)).key),
                          restore ? "恢复" : "取消")
                << tab << restore;
}

// The tab type must be known at compile time, so the switch turns the row's number into a template
// instance with its matching reset name and button prefix.
void TestRestoreBatchUi::eachTabRestores() {
    QFETCH(int, tab);
    QFETCH(bool, restore);
    switch (DataSetId(tab)) {
        case DataSetId::Transfers:
            restoreThroughTab<TransferTab>(DataSetId::Transfers, "resetPaymentB2B",
                                           QStringLiteral("PaymentB2B"), restore);
            break;
        case DataSetId::Payroll:
            restoreThroughTab<LaborageTab>(DataSetId::Payroll, "resetLaborage",
                                           QStringLiteral("Laborage"), restore);
            break;
        case DataSetId::BillsReceived:
            restoreThroughTab<BillPoolTab>(DataSetId::BillsReceived, "resetBillPaymentB2B",
                                           QStringLiteral("BillPool"), restore);
            break;
        case DataSetId::BillsIssued:
            restoreThroughTab<BillPoolOutTab>(DataSetId::BillsIssued, "resetBillOutPaymentB2B",
                                              QStringLiteral("BillPoolOut"), restore);
            break;
    }
}

// Nothing kept: the dialog says what it would list, and 恢复 is off.
void TestRestoreBatchUi::emptyListSaysWhy() {
    batchtest::TabHarness<TransferTab> h("resetPaymentB2B");
    // Starts as true, so the check after the click fails if the step never ran.
    bool restoreEnabled = true;
    QString note;
    ModalScript script;
    script.then([&](QDialog* dialog) {
        restoreEnabled = batchtest::dialogButton(dialog, "RestoreBatch_cmdRestore")->isEnabled();
        auto* none = dialog->findChild<QLabel*>(QStringLiteral("RestoreBatch_lblNone"));
        QVERIFY(none);
        // isHidden() asks for the label's own flag and does not depend on whether the windows
        // around it are on screen.
        QVERIFY(!none->isHidden());
        note = none->text();
        batchtest::dialogButton(dialog, "RestoreBatch_cmdCancel")->click();
    });
    h.click("PaymentB2B_cmdRestoreBatch");
    QCOMPARE(script.handled(), 1);
    QVERIFY(!restoreEnabled);
    QVERIFY2(note.startsWith(QStringLiteral("没有以前的批次")), qPrintable(note));
    // The reason stands in the dialog itself; no message box may come on top of it.
    QVERIFY(h.ui.messages.isEmpty());
}

QTEST_MAIN(TestRestoreBatchUi)
#include "tst_restorebatch_ui.moc"
