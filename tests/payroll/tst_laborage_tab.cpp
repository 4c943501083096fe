/*
 * Drives the payroll tab as a user would, with clicks and typed text, and checks what reaches the
 * grid, the status panels, the editor dialog, the database and the files. Each test builds its own
 * Harness, puts employees and rows straight into the store and calls reload() so that the tab sees
 * them. Answers for dialogs and file choosers are queued before the action that needs them, and
 * the recorded messages, questions and filters are compared afterwards. Expected values are
 * literal, so a change of wording, number format or row order shows up as a failure.
 */
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "PayrollHarness.h"
#include "batch/ListSource.h"
#include "common/Amount.h"
#include "common/TextCodec.h"
#include "payroll/LaborageImport.h"

using namespace payrolltest;
using batchimport::ListReading;

// The payroll tab: its list and totals, the commands that open the editor,
// the hidden delete, and the upload file.

namespace {

// Three employees (the second with certificate type 2), three rows and one
// row whose account is not registered.
void fourRows(Harness& h) {
    // The blanks around the name are deliberate: the list is expected to show it trimmed, and so
    // is the remark of S2 below.
    h.addEmployee(kAcc22, QStringLiteral(" 张三 "), "1", kId18);
    h.addEmployee(kAcc19, QStringLiteral("李四"), "2", QStringLiteral("军字第123号"));
    h.addEmployee(QStringLiteral("6222021000000000000003"), QStringLiteral("王五"), "1", kId15);
    h.addRow("S1", kAcc22, "1234.5");
    h.addRow("S2", kAcc19, "0.05", QStringLiteral(" 奖金 "));
    // S9 goes in third, ahead of S3, so store order and list position differ: S3 is the fourth row
    // stored but the third one listed.
    h.addRow("S9", QStringLiteral("6222021000000000000999"), "10");
    // A large amount, so that totals and cells are checked beyond the range of 32-bit integers and
    // with all their cents.
    h.addRow("S3", QStringLiteral("6222021000000000000003"), "99999999999.99");
    // The rows went into the store without the tab taking part, so it has to read them again
    // before a test looks at the grid or panels.
    h.tab->reload();
}

// Returns an empty string when the file can't be opened or its bytes don't decode, so a caller's
// check on the content fails in either case. GB18030 is a superset of GB2312, the encoding the
// upload file declares.
QString readGbk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    bool ok = false;
    const QString text = textcodec::fromGb18030(file.readAll(), &ok);
    return ok ? text : QString();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself; it supplies the table for the slot of the same name, which then runs once per table
// row.
class TestLaborageTab : public QObject {
    Q_OBJECT
private slots:
    void emptyList();
    void listAndTotals();

    void openNeedsAClickFirst();
    void openPassesTheRow();
    void findOpensTheChosenRow();
    void newInstructionPosition_data();
    void newInstructionPosition();
    void deleteSelected_data();
    void deleteSelected();

    void writeFile();
    void writeRefusesRowsWithoutEmployee();
    void writeEmptyListDoesNothing();

    void exportList_data();
    void exportList();

private:
    // Shared by the tests that write files and removed with the object, so each of them uses its
    // own file names.
    QTemporaryDir m_dir;
};

void TestLaborageTab::emptyList() {
    Harness h;
    // rows() includes the header row, so an empty list gives 2: the header and one blank row. With
    // data the blank row is gone, and three listed rows give 4.
    QCOMPARE(h.grid()->rows(), 2);
    QCOMPARE(h.grid()->columns(), 8);
    for (int c = 0; c < 8; ++c) QVERIFY(h.grid()->cell(1, c).isEmpty());
    // The sixth panel is passed as its own expected value, so this comparison pins down the first
    // five and leaves the wording for a zero amount open.
    QCOMPARE(h.ctx.panels,
             (StatusPanels{"总笔数", "0", "总金额", "0.00", "大写金额", h.ctx.panels[5]}));
    QCOMPARE(h.grid()->currentColumn(), 0);
    const QStringList buttons{"Laborage_cmdNewBut", "Laborage_cmdUpdateBut",
                              "Laborage_cmdWriteB2BFileBut", "Laborage_cmdLoadB2BFileBut"};
    const QStringList captions{"新建指令", "修改或删除指令", "生成上传文件", "上传文件导入"};
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* b = h.button(buttons[i].toLatin1().constData());
        QVERIFY2(b && b->isVisible(), qPrintable(buttons[i]));
        QCOMPARE(b->text(), captions[i]);
    }
    // The delete command exists as a button but stays hidden; deleteSelected() reaches it by name.
    QVERIFY(!h.button("Laborage_cmdDeleteBut")->isVisible());
}

void TestLaborageTab::listAndTotals() {
    Harness h;
    fourRows(h);
    // The unregistered row counts in the totals but is not listed.
    QCOMPARE(h.ctx.panels[1], QStringLiteral("4"));
    // 1234.50 + 0.05 + 10.00 + 99999999999.99 = 100000001244.54. The 10.00 belongs to unlisted S9,
    // so a sum over the grid would come out lower.
    QCOMPARE(h.ctx.panels[3], QStringLiteral("100,000,001,244.54"));
    QCOMPARE(h.ctx.panels[5], toChineseAmount(QStringLiteral("100000001244.54")));
    QCOMPARE(h.grid()->rows(), 4);
    const QStringList headers{"序号",     "流水号",   "账号", "户名",
                              "证件类型", "证件号码", "金额", "用途"};
    for (int c = 0; c < 8; ++c) QCOMPARE(h.grid()->cell(0, c), headers[c]);
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < 8; ++c) cells << h.grid()->cell(r, c);
        return cells;
    };
    QCOMPARE(row(1),
             (QStringList{"1", "S1", kAcc22, "张三", "居民身份证", kId18, "1,234.50", "代发"}));
    // The label for certificate type 2 is compared with itself, so its text is not checked here,
    // while the number beside it is.
    QCOMPARE(row(2), (QStringList{"2", "S2", kAcc19, "李四", h.grid()->cell(2, 4), "军字第123号",
                                  "0.05", "奖金"}));
    QCOMPARE(row(3).mid(1, 2), (QStringList{"S3", "6222021000000000000003"}));
    QCOMPARE(h.grid()->cell(3, 6), QStringLiteral("99,999,999,999.99"));
    // The serial number column has no width, so users don't see it, yet its cells still hold the
    // value, as row 1 above shows.
    QCOMPARE(h.grid()->columnWidth(1), 0);
    // A missing amount shows as nothing, as in the transfer list, not as zero.
    h.store.exec(QStringLiteral("update laborage set pay_amount=null where serial_no='S2'"));
    h.tab->reload();
    QCOMPARE(h.grid()->cell(2, 6), QString());
}

void TestLaborageTab::openNeedsAClickFirst() {
    Harness h;
    fourRows(h);
    // No cell has been clicked yet. A filled list alone doesn't count as a selection, so the
    // command answers with a message.
    QTest::mouseClick(h.button("Laborage_cmdUpdateBut"), Qt::LeftButton);
    QCOMPARE(h.ui.texts(), QStringList{"请先选择代发工资指令"});
}

void TestLaborageTab::openPassesTheRow() {
    Harness h;
    fourRows(h);
    h.clickCell(1, 3);
    QStringList seen;
    ModalScript dialogs;
    // Queued before the double click that opens the editor. The values are copied into seen while
    // the dialog exists and compared once it is gone.
    dialogs.then([&](QDialog* editor) {
        seen << editor->windowTitle() << editor->findChild<QLabel*>("lblPayIdx")->text()
             << editor->findChild<QLabel*>("lblPaySerialNo")->text()
             << editor->findChild<QComboBox*>("comboAccNo")->currentText()
             << editor->findChild<QComboBox*>("comboName")->currentText()
             << editor->findChild<QLineEdit*>("txtAmount")->text()
             << editor->findChild<QLabel*>("lblCnPayAmount")->text()
             << editor->findChild<QComboBox*>("comboRemark")->currentText();
        // Existing row: account and name are locked and adding is off, while update and delete are
        // on, giving 0, 0, 0, 1, 1 in the expected list.
        seen << QString::number(editor->findChild<QComboBox*>("comboAccNo")->isEnabled())
             << QString::number(editor->findChild<QComboBox*>("comboName")->isEnabled())
             << QString::number(dialogButton(editor, "cmdAdd")->isEnabled())
             << QString::number(dialogButton(editor, "cmdUpdate")->isEnabled())
             << QString::number(dialogButton(editor, "cmdDelete")->isEnabled());
    });
    // A double click opens the row as well.
    const QModelIndex index = h.grid()->model()->index(0, 3);
    // The model has no header row, so model row 0 is the row that clickCell() calls 1.
    QTest::mouseDClick(h.grid()->viewport(), Qt::LeftButton, {},
                       h.grid()->visualRect(index).center());
    QCOMPARE(dialogs.handled(), 1);
    QCOMPARE(seen, (QStringList{"代发工资指令", "1", "S1", kAcc22, "张三", "1,234.50",
                                "壹仟贰佰叁拾肆元伍角", "代发", "0", "0", "0", "1", "1"}));
    QVERIFY(h.ui.messages.isEmpty());
}

// A row chosen among those a find shows opens as itself, with its number in
// the batch; a new row still goes after the last row of the whole batch.
void TestLaborageTab::findOpensTheChosenRow() {
    Harness h;
    fourRows(h);
    // Setting the text is enough to narrow the list; no key press or button follows.
    h.tab->findChild<QLineEdit*>("txtFind")->setText(QStringLiteral("王五"));
    QCOMPARE(h.grid()->model()->rowCount(), 1);
    QStringList seen;
    ModalScript dialogs;
    auto look = [&](QDialog* editor) {
        seen << editor->findChild<QLabel*>("lblPayIdx")->text()
             << editor->findChild<QLabel*>("lblPaySerialNo")->text()
             << editor->findChild<QComboBox*>("comboName")->currentText();
    };
    // The same reader is queued twice, first for the double-clicked row and then for the new
    // instruction.
    dialogs.then(look).then(look);
    h.clickCell(1, 3);
    const QModelIndex index = h.grid()->model()->index(0, 3);
    QTest::mouseDClick(h.grid()->viewport(), Qt::LeftButton, {},
                       h.grid()->visualRect(index).center());
    h.tab->newInstruction();
    QCOMPARE(dialogs.handled(), 2);
    // S3 keeps number 3 although it is the sole row shown. The new row gets 4, one past the three
    // rows listed without the filter; S9 is not counted. Its serial number and name start empty.
    QCOMPARE(seen, (QStringList{"3", "S3", "王五", "4", "", ""}));
}

void TestLaborageTab::newInstructionPosition_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("position");
    QTest::newRow("empty batch") << 0 << "1";
    QTest::newRow("five rows") << 5 << "6";
}

void TestLaborageTab::newInstructionPosition() {
    QFETCH(int, rows);
    QFETCH(QString, position);
    Harness h;
    h.addEmployee(kAcc22, QStringLiteral("张三"), "1", kId18);
    // The rows share one account, which the batch accepts, so five rows for a single employee
    // still put the next one at position 6.
    for (int i = 0; i < rows; ++i) h.addRow(QStringLiteral("S%1").arg(i), kAcc22, "1");
    h.tab->reload();
    QStringList seen;
    ModalScript dialogs;
    dialogs.then([&](QDialog* editor) {
        seen << editor->findChild<QLabel*>("lblPayIdx")->text()
             << QString::number(dialogButton(editor, "cmdAdd")->isEnabled())
             << QString::number(dialogButton(editor, "cmdUpdate")->isEnabled())
             << QString::number(dialogButton(editor, "cmdDelete")->isEnabled())
             << editor->findChild<QComboBox*>("comboRemark")->currentText();
    });
    QTest::mouseClick(h.button("Laborage_cmdNewBut"), Qt::LeftButton);
    // The reverse of an existing row: adding is on, update and delete are off, and the remark is
    // already filled in.
    QCOMPARE(seen, (QStringList{position, "1", "0", "0", "代发"}));
}

void TestLaborageTab::deleteSelected_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("serials");
    QTest::newRow("confirmed") << true << QStringList{"删除指令成功"}
                               << QStringList{"S1", "S9", "S3"};
    QTest::newRow("cancelled") << false << QStringList{} << QStringList{"S1", "S2", "S9", "S3"};
}

void TestLaborageTab::deleteSelected() {
    QFETCH(bool, confirm);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, serials);
    Harness h;
    fourRows(h);
    // Grid row 2 is S2. Confirming must remove that row alone and leave unlisted S9 in the store.
    h.clickCell(2, 2);
    h.ui.answerQuestion(confirm);
    // click() works on a hidden button, which a simulated mouse click at a screen position is not
    // meant for.
    h.button("Laborage_cmdDeleteBut")->click();
    QCOMPARE(h.ui.questions, QStringList{"是否确认要删除代发工资指令?"});
    QCOMPARE(h.ui.texts(), messages);
    QCOMPARE(h.rows("select serial_no from laborage order by enter_no"), serials);
    // After the deletion the header and two listed rows remain; a cancelled one leaves the header
    // and three.
    QCOMPARE(h.grid()->rows(), confirm ? 3 : 4);
}

void TestLaborageTab::writeFile() {
    Harness h;
    h.addEmployee(kAcc22, QStringLiteral("张三"), "1", kId18);
    h.addEmployee(kAcc19, QStringLiteral("李<四>"), "2", QStringLiteral("军字第123号"));
    // Entered in this order, whatever the account numbers.
    h.addRow("S1", kAcc22, "1234.5");
    h.addRow("S2", kAcc19, "0.05", QStringLiteral(" 奖金 "));
    h.tab->reload();
    const QString path = m_dir.filePath(QStringLiteral("payroll"));
    // The chosen name has no extension; the file is looked for below with .dfz added.
    h.ui.answerSaveFile(path);
    QTest::mouseClick(h.button("Laborage_cmdWriteB2BFileBut"), Qt::LeftButton);
    QCOMPARE(h.ui.filters, QStringList{"DFZ (*.DFZ)|*.dfz"});
    QCOMPARE(h.ui.texts(),
             (QStringList{"请使用企业记账员证书对生成的批量文件数字签名确认。如果记账员证书是USBKey"
                          "证书，请先插入电脑",
                          "代发工资文件生成完毕"}));

    const QString text = readGbk(path + QStringLiteral(".dfz"));
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<GZFile>\r\n"));
    // The summary amount has a thousands separator, whereas Money in the records has none:
    // 1,234.55 here against 1234.50 below.
    QVERIFY(text.contains("\t\t<SumMoney>1,234.55</SumMoney>\r\n"));
    QVERIFY(text.contains("\t\t<SumRecords>2</SumRecords>\r\n"));
    const QString date = QDate::currentDate().toString("yyyyMMdd");
    auto record = [&](const QString& orderNo, const QString& acc, const QString& name,
                      const QString& code, const QString& num, const QString& money,
                      const QString& comment) {
        return "\t\t<Record>\r\n\t\t\t<Date>" + date +
               "</Date>\r\n\t\t\t<DetailSign>1</DetailSign>\r\n\t\t\t<OrderNo>" + orderNo +
               "</OrderNo>\r\n\t\t\t<RecAcc>" + acc + "</RecAcc>\r\n\t\t\t<RecAccName>" + name +
               "</RecAccName>\r\n\t\t\t<CerCode>" + code + "</CerCode>\r\n\t\t\t<CerNum>" + num +
               "</CerNum>\r\n\t\t\t<Money>" + money + "</Money>\r\n\t\t\t<Comment>" + comment +
               "</Comment>\r\n\t\t</Record>\r\n";
    };
    // Unlike the grid, the file keeps the blanks around the remark of S2. Angle brackets in a name
    // are escaped so that the XML stays well formed, and the certificate type is written as its
    // code, not as a label.
    const QString expected =
        record("1", kAcc22, "张三", "1", kId18, "1234.50", "代发") +
        record("2", kAcc19, "李&lt;四&gt;", "2", "军字第123号", "0.05", " 奖金 ");
    QVERIFY2(text.contains("\t<RecordList>\r\n" + expected + "\t</RecordList>\r\n"),
             qPrintable(text));
    QVERIFY(text.endsWith("</GZFile>\r\n"));
    // Writing changes nothing in the store.
    QCOMPARE(h.rows("select serial_no from laborage order by enter_no"), (QStringList{"S1", "S2"}));
}

void TestLaborageTab::writeRefusesRowsWithoutEmployee() {
    // The summary counts every row; a file leaving some out would disagree
    // with itself. Nothing is written, and the message names the account.
    Harness h;
    fourRows(h);
    const QString path = m_dir.filePath(QStringLiteral("refused.dfz"));
    h.tab->writeUploadFile();
    QCOMPARE(h.ui.messages.size(), 1);
    QVERIFY2(h.ui.lastText().contains(QStringLiteral("6222021000000000000999")),
             qPrintable(h.ui.lastText()));
    // No filter recorded means the file chooser never opened: the refusal comes before the user is
    // asked for a name.
    QVERIFY(h.ui.filters.isEmpty());
    QVERIFY(!QFile::exists(path));
    // Allows the signer to be called once or not at all, so the test doesn't fix whether that
    // happens before the rows are checked.
    QVERIFY(h.signerCalls.size() <= 1);
}

void TestLaborageTab::writeEmptyListDoesNothing() {
    Harness h;
    QTest::mouseClick(h.button("Laborage_cmdWriteB2BFileBut"), Qt::LeftButton);
    // Unlike the export, which reports that there is nothing to export, this command stays silent
    // on an empty list.
    QVERIFY(h.ui.messages.isEmpty());
    QVERIFY(h.ui.filters.isEmpty());
}

void TestLaborageTab::exportList_data() {
    QTest::addColumn<QString>("name");     // answered in the chooser
    QTest::addColumn<QString>("written");  // the file written
    QTest::addColumn<bool>("overwrite");   // a file of that name exists; answer OK
    QTest::newRow("no extension: a workbook") << "batch"
                                              << "batch.xlsx" << false;
    QTest::newRow("CSV list over an older one") << "batch.csv"
                                                << "batch.csv" << true;
}

void TestLaborageTab::exportList() {
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(bool, overwrite);
    Harness h;
    h.addEmployee(kAcc22, QStringLiteral("张三"), "1", kId18);
    h.addRow("S1", kAcc22, "1234.5");
    h.tab->reload();
    const QString path = m_dir.filePath(written);
    // Starts from a known state, so a file found afterwards comes from this run or from the older
    // one set up just below.
    QFile::remove(path);
    if (overwrite) {
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    h.ui.answerSaveFile(m_dir.filePath(name));
    // An answer is queued just for the existing file, where the user is asked before it is
    // replaced.
    if (overwrite) h.ui.answerQuestion(true);
    QTest::mouseClick(h.button("Laborage_cmdExportListBut"), Qt::LeftButton);
    QCOMPARE(h.button("Laborage_cmdExportListBut")->text(), QStringLiteral("导出清单"));
    QCOMPARE(h.ui.filters, QStringList{"XLSX/CSV (*.XLSX *.CSV)|*.xlsx *.csv"});
    QCOMPARE(h.ui.texts(), QStringList{"导出清单完毕"});
    QVERIFY(h.ui.scriptDone());
    // Reads the result back with the reader and layout used for payroll lists, so an exported list
    // is shown to be importable. Finding exactly one record also shows that the older content was
    // replaced.
    const ListReading reading = batchimport::readList(path, payroll::payrollListFileLayout());
    QVERIFY(reading.read);
    QCOMPARE(reading.records.size(), 1);
    // The certificate type comes back as its code. The amount depends on the format: the CSV text
    // keeps two decimals, 1234.50, while the workbook yields 1234.5.
    QCOMPARE(reading.records[0].fields,
             (QStringList{kAcc22, QStringLiteral("张三"), "1", kId18,
                          written.endsWith("csv") ? "1234.50" : "1234.5"}));

    // An empty batch has nothing to export: no chooser.
    Harness empty;
    QTest::mouseClick(empty.button("Laborage_cmdExportListBut"), Qt::LeftButton);
    QCOMPARE(empty.ui.texts(), QStringList{"没有记录可以导出"});
    QVERIFY(empty.ui.filters.isEmpty());
}

// Supplies main() with the application object that widgets need. The moc output is included at the
// end because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestLaborageTab)
#include "tst_laborage_tab.moc"
