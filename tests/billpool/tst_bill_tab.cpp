/*
 * Runs the received and issued bill tabs in a test harness with scripted dialog answers, then
 * checks the controls, the files written to disk and the rows left in the store. The data
 * functions name the bill kind, and the test bodies fill a Harness, show the tab, queue a save
 * path and start the writer. The expected file is built from one shared envelope around per-kind
 * records and compared as encoded bytes after its random ID is masked. Answers have to be queued
 * before the action that opens the dialog. One temporary directory serves the whole run, so file
 * names differ wherever a leftover would matter.
 */
#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "BillHarness.h"
#include "common/TextCodec.h"

using namespace billtest;

// The bill tabs' controls and "生成上传文件": both upload files byte for byte,
// the empty batch, a cancelled chooser, and a store left as it was.

namespace {

// These texts are compared whole and in order: a successful write shows the signing prompt and
// then this one, while an empty batch shows the "nothing to write" text alone.
const QString kDone = QStringLiteral("批量票据文件生成完毕");
const QString kNothing = QStringLiteral("无指令需要生成批量票据文件");
const QString kPrompt = QStringLiteral(
    "请使用企业记账员证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入电脑");

// Two bills of each batch; names and dates with characters XML escapes.
void twoBillsEach(Harness& h) {
    // Amounts are given as a user would type them. 1000 and 234.5 must come out as 1000.00 and
    // 234.50 with a sum of 1,234.50. The hyphenated dates of the second bill must reach the file
    // unchanged.
    h.addReceived("1234565678901234", "20240105", "20240705", "1000");
    h.addReceived("1234566678901235", "2024-02-01", "2024-08-01", "234.5");
    h.addIssued("20240110", "20240710", "1000", QStringLiteral("宁波 & 甬 <总部>"), "Ab_9- (x)[y]",
                QStringLiteral("某某银行"));
    // The null QVariant stands for a bill without a bank name, and the file must then carry an
    // empty RcvBankName element. With the 1000 above, the issued sum is 1,235,567.89.
    h.addIssued("20240111", "20240711", "1234567.89", QStringLiteral("杭州某某机械有限公司"),
                "3100-1234", QVariant());
}

// A file that cannot be opened gives an empty array, so a missing upload file fails at the ID
// match in writeFile rather than here.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The expected file around its records, with the run's date and the fixed
// signer's texts; the GUID is masked.
QString envelope(const QString& sumMoney, const QString& sumRecords, const QString& records) {
    // The summary's sum is passed in with grouping commas, as in "1,234.50", while the Money
    // elements inside the records have none. The date is taken when the data rows are built, so it
    // has to be the same day on which the writer runs.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
               "<BPFile>\r\n"
               "\t<Summary>\r\n"
               "\t\t<CurrencyType>01</CurrencyType>\r\n"
               "\t\t<Date>") +
           QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral("</Date>\r\n\t\t<SumMoney>") + sumMoney +
           QStringLiteral("</SumMoney>\r\n\t\t<SumRecords>") + sumRecords +
           QStringLiteral(
               "</SumRecords>\r\n"
               "\t</Summary>\r\n"
               "\t<RecordList>\r\n") +
           records +
           QStringLiteral(
               "\t</RecordList>\r\n"
               "\t<SignedData>U0lHTkVE</SignedData>\r\n"
               "\t<CertCode>0A1B2C</CertCode>\r\n"
               "\t<ID>GUID</ID>\r\n"
               "</BPFile>\r\n");
}

}  // namespace

class TestBillTab : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void writeFile_data();
    void writeFile();
    void writeEmptyBatch_data();
    void writeEmptyBatch();
    void writeCancelled();

private:
    // Shared by all tests of the run. Files written by earlier tests are still here, which is why
    // writeCancelled compares two listings instead of expecting an empty directory.
    QTemporaryDir m_dir;
};

void TestBillTab::controls_data() {
    // The kind travels as an int and is cast back in the test, so the enum needs no metatype
    // registration.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::newRow("received") << int(BillKind::Received) << "billLabel1";
    QTest::newRow("issued") << int(BillKind::Issued) << "Label1";
}

void TestBillTab::controls() {
    QFETCH(int, kind);
    QFETCH(QString, label);
    const auto k = BillKind(kind);
    Harness h;
    h.show(k);
    auto* limit = h.tab(k)->findChild<QLabel*>(label);
    // The label is looked up by its object name; a renamed control stops the test here instead of
    // dereferencing null below.
    QVERIFY(limit);
    QVERIFY(limit->isVisible());
    QCOMPARE(limit->text(), QStringLiteral("最大导入数量为200条"));
    // Asking for the label's own foreground role reads the colour it paints its text with,
    // whichever palette role that is.
    QCOMPARE(limit->palette().color(limit->foregroundRole()), QColor(Qt::red));
    QCOMPARE(h.button(k, "_cmdLoadB2BFileBut")->text(), QStringLiteral("上传文件导入"));
    QCOMPARE(h.button(k, "_cmdWriteB2BFileBut")->text(), QStringLiteral("生成上传文件"));
    QCOMPARE(h.tab(k)->grid()->objectName(), QString::fromLatin1(h.prefix(k)) + "_DataGrid");
}

void TestBillTab::writeFile_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");

    // A received bill has its number but no receiver, so the three Rcv elements are present and
    // empty. Their order and the CR LF line ends are part of the comparison.
    QTest::newRow("received") << int(BillKind::Received)
                              << envelope("1,234.50", "2",
                                          "\t\t<Record>\r\n"
                                          "\t\t\t<OrderNo>1</OrderNo>\r\n"
                                          "\t\t\t<BillNo>1234565678901234</BillNo>\r\n"
                                          "\t\t\t<PayDate>20240105</PayDate>\r\n"
                                          "\t\t\t<EndDate>20240705</EndDate>\r\n"
                                          "\t\t\t<Money>1000.00</Money>\r\n"
                                          "\t\t\t<RcvName></RcvName>\r\n"
                                          "\t\t\t<RcvAcc></RcvAcc>\r\n"
                                          "\t\t\t<RcvBankName></RcvBankName>\r\n"
                                          "\t\t</Record>\r\n"
                                          "\t\t<Record>\r\n"
                                          "\t\t\t<OrderNo>2</OrderNo>\r\n"
                                          "\t\t\t<BillNo>1234566678901235</BillNo>\r\n"
                                          "\t\t\t<PayDate>2024-02-01</PayDate>\r\n"
                                          "\t\t\t<EndDate>2024-08-01</EndDate>\r\n"
                                          "\t\t\t<Money>234.50</Money>\r\n"
                                          "\t\t\t<RcvName></RcvName>\r\n"
                                          "\t\t\t<RcvAcc></RcvAcc>\r\n"
                                          "\t\t\t<RcvBankName></RcvBankName>\r\n"
                                          "\t\t</Record>\r\n");
    // An issued bill has no number yet keeps the empty BillNo element. The receiver's "&", "<" and
    // ">" must be escaped, whereas the brackets and spaces of the account pass through as they
    // are.
    QTest::newRow("issued") << int(BillKind::Issued)
                            << envelope("1,235,567.89", "2",
                                        "\t\t<Record>\r\n"
                                        "\t\t\t<OrderNo>1</OrderNo>\r\n"
                                        "\t\t\t<BillNo></BillNo>\r\n"
                                        "\t\t\t<PayDate>20240110</PayDate>\r\n"
                                        "\t\t\t<EndDate>20240710</EndDate>\r\n"
                                        "\t\t\t<Money>1000.00</Money>\r\n"
                                        "\t\t\t<RcvName>宁波 &amp; 甬 &lt;总部&gt;</RcvName>\r\n"
                                        "\t\t\t<RcvAcc>Ab_9- (x)[y]</RcvAcc>\r\n"
                                        "\t\t\t<RcvBankName>某某银行</RcvBankName>\r\n"
                                        "\t\t</Record>\r\n"
                                        "\t\t<Record>\r\n"
                                        "\t\t\t<OrderNo>2</OrderNo>\r\n"
                                        "\t\t\t<BillNo></BillNo>\r\n"
                                        "\t\t\t<PayDate>20240111</PayDate>\r\n"
                                        "\t\t\t<EndDate>20240711</EndDate>\r\n"
                                        "\t\t\t<Money>1234567.89</Money>\r\n"
                                        "\t\t\t<RcvName>杭州某某机械有限公司</RcvName>\r\n"
                                        "\t\t\t<RcvAcc>3100-1234</RcvAcc>\r\n"
                                        "\t\t\t<RcvBankName></RcvBankName>\r\n"
                                        "\t\t</Record>\r\n");
}

void TestBillTab::writeFile() {
    QFETCH(int, kind);
    QFETCH(QString, expected);
    const auto k = BillKind(kind);
    Harness h;
    // Both batches are filled for either kind, so a writer that read the wrong table would produce
    // different records.
    twoBillsEach(h);
    h.show(k);
    const QStringList received = h.rows(BillKind::Received);
    const QStringList issued = h.rows(BillKind::Issued);

    // The row's tag names the file, giving received.pjz and issued.pjz, so the second row does not
    // meet the first one's output.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".pjz");
    h.ui.answerSaveFile(path);
    h.click(k, "_cmdWriteB2BFileBut");

    QCOMPARE(h.ui.filters, QStringList{"PJZ (*.PJZ)|*.pjz"});
    QCOMPARE(h.ui.texts(), (QStringList{kPrompt, kDone}));
    // The whole sequence is compared: a step left out, repeated or moved, such as signing before a
    // certificate is selected, fails the test.
    QCOMPARE(h.signerCalls, (QStringList{"prepare", "digest", "selectCertificate", "sign",
                                         "getSignedData", "getCertCode"}));
    QByteArray bytes = readAll(path);
    static const QRegularExpression guid(QStringLiteral("<ID>[0-9A-F]{32}</ID>"));
    // Latin-1 turns each byte into one character, so a position found in the text is also the byte
    // offset in the file. Decoding the Chinese text properly would shift the offsets used by the
    // replacement below.
    QString text = QString::fromLatin1(bytes);  // only to find the GUID
    const auto match = guid.match(text);
    QVERIFY(match.hasMatch());
    bytes.replace(match.capturedStart(), match.capturedLength(), "<ID>GUID</ID>");
    QCOMPARE(bytes, textcodec::toGbk(expected, false));
    // Writing changes nothing in the store.
    QCOMPARE(h.rows(BillKind::Received), received);
    QCOMPARE(h.rows(BillKind::Issued), issued);
}

void TestBillTab::writeEmptyBatch_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("received") << int(BillKind::Received);
    QTest::newRow("issued") << int(BillKind::Issued);
}

void TestBillTab::writeEmptyBatch() {
    QFETCH(int, kind);
    const auto k = BillKind(kind);
    Harness h;
    // The other batch holds bills: they are not this tab's.
    if (k == BillKind::Received)
        h.addIssued("20240110", "20240710", "1", "名", "1", "行");
    else
        h.addReceived("1234565678901234", "20240105", "20240705", "1");
    h.show(k);
    // Both rows can use this one name because neither may create the file.
    const QString path = m_dir.filePath(QStringLiteral("empty.pjz"));
    h.ui.answerSaveFile(path);
    h.click(k, "_cmdWriteB2BFileBut");
    // The chooser is offered, then there is nothing to write, and no file.
    QCOMPARE(h.ui.filters.size(), 1);
    QCOMPARE(h.ui.texts(), QStringList{kNothing});
    QVERIFY(!QFile::exists(path));
}

void TestBillTab::writeCancelled() {
    Harness h;
    twoBillsEach(h);
    h.show(BillKind::Issued);
    const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files);
    // A null path is the scripted form of a cancelled chooser.
    h.ui.answerSaveFile(QString());
    // The slot is called directly here; the route through the button is covered by the two tests
    // above.
    h.tab(BillKind::Issued)->writeUploadFile();
    QVERIFY(h.ui.messages.isEmpty());
    QVERIFY(h.ui.scriptDone());
    // The signer is prepared before the chooser's answer counts, but after a cancel nothing is
    // digested and no certificate is selected.
    QCOMPARE(h.signerCalls, QStringList{"prepare"});
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), filesBefore);
}

// The tabs are widgets, so the test needs the full application object that this macro sets up. The
// .moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBillTab)
#include "tst_bill_tab.moc"
