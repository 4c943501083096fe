/*
 * Runs the list import of the two bill tabs and checks what the user and the store see afterwards.
 * Each test builds its own Harness, shows one tab, queues the answers for the question and the
 * file chooser, and only then starts the import, by the button or by importList(). Messages, rows
 * of both tables, the grid and the status panels are compared next. A refused file has to leave
 * the old batch in place, so tests seed both tables first and compare with what was there before.
 */
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <utility>

#include "BillHarness.h"
#include "common/PublicSub.h"
#include "common/TextCodec.h"
#include "support/Workbooks.h"

using namespace billtest;

// "上传文件导入" of both bill tabs, through their buttons: every check of a
// record with its numbered message, the limit of line 201, the read failures,
// and the one transaction that brings the old batch back after any refusal.

namespace {

// Shown after a CSV list went in. For a workbook the text goes on with the name of the worksheet
// read, so listFromWorkbook_data spells out its own message.
const QString kDone = QStringLiteral("导入批量票据文件完毕");
// Expected only for a path that cannot be opened; an amount that is no number has a message of its
// own that names the record.
const QString kReadFailure = QStringLiteral("文件读写错误，导入批量票据文件失败");
// Asked only while the list shows bills. A test that starts with an empty list must not queue an
// answer for it, or scriptDone() would find one left over.
const QString kQuestion = QStringLiteral(
    "文件导入时原有数据将被全部清空，请先用“生成上传文件”功能保存，请确认是否要继续?");
const QString kFormat = QStringLiteral("导入文件格式错误");
const QString kTooMany = QStringLiteral("导入文件记录条数超过最大处理数，文件导入被中止");

// A bill number of 16 characters whose 7th is "5".
const QString kBill5 = QStringLiteral("1234565678901234");
// The same length with "6" as 7th character, the other value the import takes; with "7" there the
// record is refused.
const QString kBill6 = QStringLiteral("1234566678901235");

// Rows each batch holds before an import: they must come back after a refusal.
const QString kOldReceived = QStringLiteral("9999995999999999|20230101|20230701|1.00");
// What rows() returns for the bill fillBoth() adds to the issued batch: the amount "2" is stored
// in fen and comes back as "2.00". A change in fillBoth() has to be made here too.
const QString kOldIssued = QStringLiteral("20230101|20230701|2.00|旧收款人|000|旧银行");

// `text` starts right after the number: refusal(2, "条记录…") gives "第2条记录…". The message for a
// repeated bill number opens with other words and is therefore written out in its row.
QString refusal(int n, const char* text) {
    return QStringLiteral("第%1").arg(n) + QString::fromUtf8(text);
}

// UTF-8 without a byte order mark, each line closed by CR LF. An empty text among the records
// becomes an empty line of the file.
QByteArray listBytes(const QString& heading, const QStringList& records) {
    return (heading + QStringLiteral("\r\n") + records.join(QStringLiteral("\r\n")) +
            QStringLiteral("\r\n"))
        .toUtf8();
}

}  // namespace

// Qt Test calls a slot once for each row that the slot of the same name ending in _data adds, so a
// Harness made inside the test body is new for each row.
class TestBillImport : public QObject {
    Q_OBJECT
private slots:
    void importChecks_data();
    void importChecks();
    void lineLimit_data();
    void lineLimit();
    void headingOnlyEmptiesTheBatch_data();
    void headingOnlyEmptiesTheBatch();
    void stopsBeforeTheFile_data();
    void stopsBeforeTheFile();
    void gbkListWithLoneCr();
    void importLeavesTheOtherBatch_data();
    void importLeavesTheOtherBatch();
    void listFromWorkbook_data();
    void listFromWorkbook();

private:
    void fillBoth(Harness& h);
    // Shared by all tests. A name used again is truncated by writeBytes(), so a row never reads
    // what the row before it wrote.
    QTemporaryDir m_dir;
    // Holds only the generated workbooks, apart from the CSV files, because the first row that
    // needs them makes them for all later rows.
    QTemporaryDir m_workbooks;
};

// One bill in each table, so that an import into the wrong table shows. Call it before
// Harness::show(): the reload there puts the bill into the list, and the question before an import
// depends on the list.
void TestBillImport::fillBoth(Harness& h) {
    h.addReceived("9999995999999999", "20230101", "20230701", "1");
    h.addIssued("20230101", "20230701", "2", QStringLiteral("旧收款人"), "000",
                QStringLiteral("旧银行"));
}

// --- the checks of one record ----------------------------------------------------

void TestBillImport::importChecks_data() {
    QTest::addColumn<int>("kind");              // BillKind
    QTest::addColumn<QStringList>("records");   // the lines after the heading
    QTest::addColumn<QStringList>("messages");  // after the question and the chooser
    QTest::addColumn<QStringList>("stored");    // the batch afterwards; empty: the old one

    // The kinds travel through the table as int; the tests cast them back to BillKind.
    const int r = int(BillKind::Received);
    const int i = int(BillKind::Issued);
    const QStringList done{kDone};
    // Dates and amount are valid here, so a refusal of such a record can only come from its bill
    // number.
    auto receivedRecord = [](const QString& billNo) {
        return billNo + QStringLiteral(",20240105,20240705,100");
    };

    // Bills received: bill number, issue date, due date, amount.
    QTest::newRow("received: two bills")
        << r
        << QStringList{kBill5 + ",20240105,20240705,1234.5", kBill6 + ",2024-02-01,2024-08-01,0"}
        << done
        << QStringList{kBill5 + "|20240105|20240705|1234.50", kBill6 + "|20240201|20240801|0.00"};
    // 16 characters long, so the length check passes and the 7th character alone decides; the
    // message differs from the one for a wrong length.
    QTest::newRow("received: 7th character 7")
        << r << QStringList{receivedRecord("1234567678901234")}
        << QStringList{refusal(1, "条记录中的票据号格式错，文件导入被中止")} << QStringList{};
    // Four Chinese characters, "AB", then "5" as the 7th, and nine more make 16. The length is
    // counted in characters, not bytes, and the characters around the 7th are free.
    QTest::newRow("received: 7th character 5 among other characters")
        << r << QStringList{receivedRecord(QStringLiteral("票据号码AB5-/.xyz甲乙丙"))} << done
        << QStringList{QStringLiteral("票据号码AB5-/.xyz甲乙丙|20240105|20240705|100.00")};
    // The 7th character is "5" here and in the next row, so only the length, one below and one
    // above 16, is wrong.
    QTest::newRow("received: 15 characters")
        << r << QStringList{receivedRecord("123456567890123")}
        << QStringList{refusal(1, "条记录格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("received: 17 characters")
        << r << QStringList{receivedRecord("12345656789012345")}
        << QStringList{refusal(1, "条记录格式错，文件导入被中止")} << QStringList{};
    // 18 characters stand between the quotes. Quotes and outer blanks go before the length is
    // checked, which leaves the 16 of the bill number.
    QTest::newRow("received: quotes and blanks around the bill number")
        << r << QStringList{"\" " + kBill5 + " \",20240105,20240705,1"} << done
        << QStringList{kBill5 + "|20240105|20240705|1.00"};
    QTest::newRow("received: issue date of 7 characters")
        << r << QStringList{kBill5 + ",2024015,20240705,1"}
        << QStringList{refusal(1, "条记录中的出票日期格式错，文件导入被中止")} << QStringList{};
    // Dates as a spreadsheet writes them into a CSV list read as yyyymmdd; a
    // text that names no day keeps the length rule.
    QTest::newRow("received: dates as spreadsheets write them")
        << r
        << QStringList{kBill5 + ",2024-01-05,2024/7/5 0:00,1",
                       kBill6 + ",2024年03月15日,2024-09-15 00:00:00,2"}
        << done
        << QStringList{kBill5 + "|20240105|20240705|1.00", kBill6 + "|20240315|20240915|2.00"};
    // There is no 30 February, so the text is not turned into yyyymmdd. Its 10 characters pass for
    // a bill received, where 7 are refused, and it is stored as written.
    QTest::newRow("received: a date text naming no day stays as it is")
        << r << QStringList{kBill5 + ",2024-02-30,2024-07-05,1"} << done
        << QStringList{kBill5 + "|2024-02-30|20240705|1.00"};
    // A spreadsheet has turned the number into scientific notation and lost its digits. The length
    // would be wrong as well, but the message names the cause and the remedy.
    QTest::newRow("received: a bill number written as a number")
        << r << QStringList{"1.23456500000000E+015,20240105,20240705,1"}
        << QStringList{refusal(1,
                               "条记录中的票据号码为数字格式，请将该列设为文本后重新保存，"
                               "文件导入被中止")}
        << QStringList{};
    QTest::newRow("received: due date of 7 characters")
        << r << QStringList{kBill5 + ",20240105,2024075,1"}
        << QStringList{refusal(1, "条记录中的到期日期格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("received: amount -1")
        << r << QStringList{kBill5 + ",20240105,20240705,-1"}
        << QStringList{refusal(1, "条记录中的金额格式错，文件导入被中止")} << QStringList{};
    // A text that is no number was read all the same: it is refused for its
    // content, not as a read failure.
    QTest::newRow("received: amount abc")
        << r << QStringList{kBill5 + ",20240105,20240705,abc"}
        << QStringList{refusal(1, "条记录中的金额格式错，文件导入被中止")} << QStringList{};
    // The last comma still makes a fourth, empty field, so the amount check refuses the record and
    // not the field count.
    QTest::newRow("received: amount empty")
        << r << QStringList{kBill5 + ",20240105,20240705,"}
        << QStringList{refusal(1, "条记录中的金额格式错，文件导入被中止")} << QStringList{};
    // A sign is part of a number: zero with a minus is no amount below zero.
    QTest::newRow("received: amounts with a sign")
        << r
        << QStringList{kBill5 + ",20240105,20240705,+5", kBill6 + ",20240105,20240705,-0",
                       "1234565678900003,20240105,20240705,-0.00",
                       "1234565678900004,20240105,20240705,+0"}
        << done
        << QStringList{kBill5 + "|20240105|20240705|5.00", kBill6 + "|20240105|20240705|0.00",
                       "1234565678900003|20240105|20240705|0.00",
                       "1234565678900004|20240105|20240705|0.00"};
    // The store holds fen: what it cannot take exactly fails the insert.
    QTest::newRow("received: amount with three decimals")
        << r << QStringList{receivedRecord(kBill6), kBill5 + ",20240105,20240705,1.005"}
        << QStringList{refusal(2,
                               "条记录中的金额格式错（“1.005”多于两位小数，请在电子表格中用"
                               "ROUND(…,2)将金额舍入到分后重新保存），文件导入被中止")}
        << QStringList{};
    // Many number parsers read 1e3 as 1000; the import takes plain decimal notation only.
    QTest::newRow("received: amount with an exponent")
        << r << QStringList{kBill5 + ",20240105,20240705,1e3"}
        << QStringList{refusal(1, "条记录中的金额格式错，文件导入被中止")} << QStringList{};
    // One fen above the limit. The next row holds the limit itself, 100000000000 yuan, which is
    // accepted.
    QTest::newRow("received: amount above the largest")
        << r << QStringList{kBill5 + ",20240105,20240705,100000000000.01"}
        << QStringList{refusal(1, "条记录中的金额范围超过系统限制，文件导入被中止")}
        << QStringList{};
    QTest::newRow("received: amount at the largest")
        << r << QStringList{kBill5 + ",20240105,20240705,100000000000"} << done
        << QStringList{kBill5 + "|20240105|20240705|100000000000.00"};
    // Both the bill number and the amount are wrong; the single expected message fixes the order
    // of the checks.
    QTest::newRow("received: the bill number is checked before the amount")
        << r << QStringList{"1234567678901234,20240105,20240705,abc"}
        << QStringList{refusal(1, "条记录中的票据号格式错，文件导入被中止")} << QStringList{};
    // The repeat is not next to the first use. Two records had passed by then, and the old batch
    // must be back all the same.
    QTest::newRow("received: same bill number twice")
        << r << QStringList{receivedRecord(kBill5), receivedRecord(kBill6), receivedRecord(kBill5)}
        << QStringList{"添加第3条记录时票据号重复，文件导入被中止"} << QStringList{};
    QTest::newRow("received: the amount is checked before the bill number's repeat")
        << r << QStringList{receivedRecord(kBill5), kBill5 + ",20240105,20240705,-2"}
        << QStringList{refusal(2, "条记录中的金额格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("received: three fields")
        << r << QStringList{kBill5 + ",20240105,20240705"}
        << QStringList{kFormat + "：第2行有3个字段，应为4个"} << QStringList{};
    // Quotes do not protect a comma: "1,000" is cut into two fields, which makes five. The message
    // then joins the pieces again to show the amount as it was typed.
    QTest::newRow("received: a comma in the amount makes five fields")
        << r << QStringList{kBill5 + ",20240105,20240705,\"1,000\""}
        << QStringList{kFormat +
                       "：第2行有5个字段，应为4个；金额“1,000”带有千位分隔符，请在电子表格中将"
                       "金额列设为不带千位分隔符的数值格式后重新保存"}
        << QStringList{};
    // A line of nothing but commas is skipped whatever their number, even with seven fields, and
    // takes no record number: the bad record is the second one although it is the fifth line after
    // the heading.
    QTest::newRow("received: a spreadsheet's empty rows are skipped")
        << r
        << QStringList{",,,", receivedRecord(kBill6), ",,,", ",,,,,,", "1234567678900004,1,1,1"}
        << QStringList{refusal(2, "条记录中的票据号格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("received: record number counts records, not lines")
        << r
        << QStringList{receivedRecord("1234565678900001"), receivedRecord("1234565678900002"), "",
                       receivedRecord("1234565678900003"), "1234567678900004,20240105,x,1"}
        << QStringList{refusal(4, "条记录中的票据号格式错，文件导入被中止")} << QStringList{};

    // Bills issued: issue date, due date, amount, payee name, account, bank.
    const QString tail = QStringLiteral(",杭州某某机械有限公司,3100-1234,某某银行");
    QTest::newRow("issued: two bills")
        << i
        << QStringList{"20240105,20240705,50000" + tail,
                       "20240110,20240710,0.1,宁波 & 甬,Ab_9- (x)[y],某银行 <支行>"}
        << done
        << QStringList{"20240105|20240705|50000.00|杭州某某机械有限公司|3100-1234|某某银行",
                       "20240110|20240710|0.10|宁波 & 甬|Ab_9- (x)[y]|某银行 <支行>"};
    // Bills issued need exactly 8 characters after the conversion, so a text of 10 that names no
    // day is refused here, while a bill received keeps such a text.
    QTest::newRow("issued: issue date of 10 characters naming no day")
        << i << QStringList{"2024-01-5x,20240705,1" + tail}
        << QStringList{refusal(1, "条记录中的出票日期格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("issued: dates as spreadsheets write them")
        << i << QStringList{"2024-01-05,2024年7月5日 0:00,1" + tail} << done
        << QStringList{"20240105|20240705|1.00|杭州某某机械有限公司|3100-1234|某某银行"};
    QTest::newRow("issued: issue date of 7 characters")
        << i << QStringList{"2024015,20240705,1" + tail}
        << QStringList{refusal(1, "条记录中的出票日期格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("issued: due date of 10 characters naming no day")
        << i << QStringList{"20240105,2024-13-05,1" + tail}
        << QStringList{refusal(1, "条记录中的到期日期格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("issued: amount -1")
        << i << QStringList{"20240105,20240705,-1" + tail}
        << QStringList{refusal(1, "条记录中的金额格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("issued: amount abc")
        << i << QStringList{"20240105,20240705,abc" + tail}
        << QStringList{refusal(1, "条记录中的金额格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("issued: amount +5.5")
        << i << QStringList{"20240105,20240705,+5.5" + tail} << done
        << QStringList{"20240105|20240705|5.50|杭州某某机械有限公司|3100-1234|某某银行"};
    QTest::newRow("issued: amount with three decimals")
        << i << QStringList{"20240105,20240705,0.001" + tail}
        << QStringList{refusal(1,
                               "条记录中的金额格式错（“0.001”多于两位小数，请在电子表格中用"
                               "ROUND(…,2)将金额舍入到分后重新保存），文件导入被中止")}
        << QStringList{};
    QTest::newRow("issued: payee name empty")
        << i << QStringList{"20240105,20240705,1,\"\",3100,某某银行"}
        << QStringList{refusal(1, "条记录中的收款人户名格式错，文件导入被中止")} << QStringList{};
    // Shared by the account rows below. Only ASCII letters, digits, "_", "-", blanks and brackets
    // pass; full-width forms of the same characters do not.
    const char* account = "条记录中的收款账号格式错，文件导入被中止";
    QTest::newRow("issued: payee account with /")
        << i << QStringList{"20240105,20240705,1,名,3100/1234,某某银行"}
        << QStringList{refusal(1, account)} << QStringList{};
    QTest::newRow("issued: payee account with .")
        << i << QStringList{"20240105,20240705,1,名,3100.1234,某某银行"}
        << QStringList{refusal(1, account)} << QStringList{};
    QTest::newRow("issued: payee account with a Chinese character")
        << i << QStringList{"20240105,20240705,1,名,3100账1234,某某银行"}
        << QStringList{refusal(1, account)} << QStringList{};
    QTest::newRow("issued: payee account with a full-width letter")
        << i << QStringList{"20240105,20240705,1,名,3100Ａ1234,某某银行"}
        << QStringList{refusal(1, account)} << QStringList{};
    QTest::newRow("issued: payee account with full-width brackets")
        << i << QStringList{"20240105,20240705,1,名,3100（1234）,某某银行"}
        << QStringList{refusal(1, account)} << QStringList{};
    // A lone blank is refused, although blanks within an account are allowed.
    QTest::newRow("issued: payee account empty")
        << i << QStringList{"20240105,20240705,1,名, ,某某银行"} << QStringList{refusal(1, account)}
        << QStringList{};
    QTest::newRow("issued: payee account of letters, digits, _, -, blanks and brackets")
        << i << QStringList{"20240105,20240705,1,名,aZ09_- ()[],某某银行"} << done
        << QStringList{"20240105|20240705|1.00|名|aZ09_- ()[]|某某银行"};
    QTest::newRow("issued: payee bank empty")
        << i << QStringList{"20240105,20240705,1,名,3100,"}
        << QStringList{refusal(1, "条记录中的收款行行名格式错，文件导入被中止")} << QStringList{};
    QTest::newRow("issued: five fields")
        << i << QStringList{"20240105,20240705,1,名,3100"}
        << QStringList{kFormat + "：第2行有5个字段，应为6个"} << QStringList{};
    QTest::newRow("issued: seven fields")
        << i << QStringList{"20240105,20240705,1" + tail + ",x"}
        << QStringList{kFormat + "：第2行有7个字段，应为6个"} << QStringList{};
    // No bill number here: the same payee twice is two bills.
    QTest::newRow("issued: the same bill twice")
        << i << QStringList{"20240105,20240705,1" + tail, "20240105,20240705,1" + tail} << done
        << QStringList{"20240105|20240705|1.00|杭州某某机械有限公司|3100-1234|某某银行",
                       "20240105|20240705|1.00|杭州某某机械有限公司|3100-1234|某某银行"};
}

// Goes through the button, so the wiring from click to import is covered too. Several other tests
// call importList() directly.
void TestBillImport::importChecks() {
    QFETCH(int, kind);
    QFETCH(QStringList, records);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);
    const auto k = BillKind(kind);

    Harness h;
    fillBoth(h);
    h.show(k);
    // Both batches are read before the import, since either can be the one that must stay: the
    // other batch in every row, the tab's own after a refusal.
    const QStringList received = h.rows(BillKind::Received);
    const QStringList issued = h.rows(BillKind::Issued);

    const QString path = m_dir.filePath(QStringLiteral("import.csv"));
    QVERIFY(writeBytes(path, listBytes(QStringLiteral("heading"), records)));
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.click(k, "_cmdLoadB2BFileBut");

    QCOMPARE(h.ui.questions, QStringList{kQuestion});
    QCOMPARE(h.ui.filters, QStringList{"CSV/XLSX (*.CSV *.XLSX)|*.csv *.xlsx"});
    QCOMPARE(h.shown(), messages);
    // Fails when a queued answer was not used, for example when the import ended before the file
    // chooser.
    QVERIFY(h.ui.scriptDone());
    // The counter has to be back at 0 after a refusal as well as after a success.
    QCOMPARE(h.ctx.importInProgress, 0);
    // The other batch is never touched.
    QCOMPARE(h.rows(k == BillKind::Received ? BillKind::Issued : BillKind::Received),
             k == BillKind::Received ? issued : received);
    // An empty column means a refusal: the old rows are back and no reload was asked for. A row
    // that empties the batch cannot be written in this table; headingOnlyEmptiesTheBatch covers
    // it.
    if (stored.isEmpty()) {
        QCOMPARE(h.rows(k), k == BillKind::Received ? received : issued);
        QVERIFY(h.main.calls.isEmpty());
        return;
    }
    QCOMPARE(h.rows(k), stored);
    // The list was reloaded: it shows the new batch and its totals.
    QCOMPARE(h.main.calls, QStringList{k == BillKind::Received ? "resetBillPaymentB2B"
                                                               : "resetBillOutPaymentB2B"});
    DataGrid* grid = h.tab(k)->grid();
    // Row 0 is the heading, so two bills make three rows and the first bill is row 1.
    QCOMPARE(grid->rows(), 1 + stored.size());
    QCOMPARE(grid->cell(1, 1), stored.first().section('|', 0, 0));
    QCOMPARE(h.ctx.panels[1], QString::number(stored.size()));
}

// --- lists from workbooks ---------------------------------------------------------

void TestBillImport::listFromWorkbook_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("stored");  // first and last row; empty: batch kept
    const QString done = QStringLiteral("导入批量票据文件完毕（读取工作表“Sheet”）");
    // Only the ends are listed. The amounts run from 1001.00 to 1200.00, one yuan more for each
    // record, so both ends fit only if the order was kept.
    QTest::newRow("200 records") << int(BillKind::Received) << "bills-200.xlsx" << done
                                 << QStringList{"1234565000000001|20240105|20240705|1001.00",
                                                "1234565000000200|20240105|20240705|1200.00"};
    QTest::newRow("201 records") << int(BillKind::Received) << "bills-201.xlsx"
                                 << QStringLiteral("导入文件记录条数超过最大处理数，文件导入被中止")
                                 << QStringList{};
    // Dates kept as date cells read as yyyymmdd, which the exact 8 characters
    // of a bill issued need.
    QTest::newRow("date cells") << int(BillKind::Issued) << "bills-issued.xlsx" << done
                                << QStringList{QStringLiteral(
                                       "20240105|20240705|50000.00|杭州某某机械有限公司|"
                                       "31001234567890|某某银行杭州分行")};
    QTest::newRow("a zip that is no workbook")
        << int(BillKind::Issued) << "not-a-workbook.xlsx"
        << QStringLiteral("文件不是Excel工作簿（.xlsx），文件导入被中止") << QStringList{};
}

void TestBillImport::listFromWorkbook() {
    QFETCH(int, kind);
    QFETCH(QString, workbook);
    QFETCH(QString, message);
    QFETCH(QStringList, stored);
    // Made once, by whichever row runs first, and found again by the later ones.
    if (!QFile::exists(m_workbooks.filePath("bills-200.xlsx")))
        QVERIFY(workbooks::make(m_workbooks.path()));
    const auto k = BillKind(kind);
    Harness h;
    fillBoth(h);
    h.show(k);
    const QStringList before = h.rows(k);
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(m_workbooks.filePath(workbook));
    h.click(k, "_cmdLoadB2BFileBut");
    QCOMPARE(h.shown(), QStringList{message});
    const QStringList rows = h.rows(k);
    if (stored.isEmpty()) {
        QCOMPARE(rows, before);
        return;
    }
    // For a batch of one bill, both comparisons look at the same row.
    QCOMPARE(rows.first(), stored.first());
    QCOMPARE(rows.last(), stored.last());
}

// --- the limit of line 201 ------------------------------------------------------

void TestBillImport::lineLimit_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("emptyLineBefore");  // record number; 0: none
    QTest::addColumn<bool>("imported");
    for (const auto& [kind, name] :
         {std::pair{BillKind::Received, "received"}, std::pair{BillKind::Issued, "issued"}}) {
        // The limit counts lines with the heading: 1 + 200 = 201 passes, 1 + 201 = 202 does not.
        // An empty line counts too, so 200 records with one are refused and 199 with one are
        // accepted.
        QTest::addRow("%s: 200 records", name) << int(kind) << 200 << 0 << true;
        QTest::addRow("%s: 201 records", name) << int(kind) << 201 << 0 << false;
        QTest::addRow("%s: 200 records and an empty line", name)
            << int(kind) << 200 << 100 << false;
        QTest::addRow("%s: 199 records and an empty line", name) << int(kind) << 199 << 100 << true;
    }
}

void TestBillImport::lineLimit() {
    QFETCH(int, kind);
    QFETCH(int, records);
    QFETCH(int, emptyLineBefore);
    QFETCH(bool, imported);
    const auto k = BillKind(kind);

    Harness h;
    fillBoth(h);
    h.show(k);
    QStringList lines;
    for (int n = 1; n <= records; ++n) {
        // Records count from 1, so the value 0 matches none and leaves the file without an empty
        // line.
        if (n == emptyLineBefore) lines << QString();
        // For bills received, 12 fixed characters with "5" in 7th place and n padded to four
        // digits make a unique number of 16: n = 7 gives 1234565000000007. The amount is n yuan
        // for both kinds.
        lines << (k == BillKind::Received
                      ? QStringLiteral("123456500000%1,20240105,20240705,%2")
                            .arg(n, 4, 10, QLatin1Char('0'))
                            .arg(n)
                      : QStringLiteral("20240105,20240705,%1,收款人%1,%1,某银行").arg(n));
    }
    const QString path = m_dir.filePath(QStringLiteral("limit.csv"));
    QVERIFY(writeBytes(path, listBytes(QStringLiteral("heading"), lines)));
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.tab(k)->importList();

    // With 200 records the total panel has to show 200 * 201 / 2 = 20100 yuan, with 199 it is
    // 19900.
    if (imported) {
        QCOMPARE(h.shown(), QStringList{kDone});
        QCOMPARE(h.rows(k).size(), records);
        QCOMPARE(h.tab(k)->grid()->rows(), records + 1);
        // 1 + 2 + ... + records yuan.
        QCOMPARE(h.ctx.panels[3], formatAmount(QString::number(records * (records + 1) / 2)));
    } else {
        QCOMPARE(h.shown(), QStringList{kTooMany});
        QCOMPARE(h.rows(k), QStringList{k == BillKind::Received ? kOldReceived : kOldIssued});
    }
}

// --- the file as a whole ----------------------------------------------------------

void TestBillImport::headingOnlyEmptiesTheBatch_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("received") << int(BillKind::Received);
    QTest::newRow("issued") << int(BillKind::Issued);
}

void TestBillImport::headingOnlyEmptiesTheBatch() {
    QFETCH(int, kind);
    const auto k = BillKind(kind);
    Harness h;
    fillBoth(h);
    h.show(k);
    const QString path = m_dir.filePath(QStringLiteral("heading.csv"));
    // The heading is skipped whatever it holds, even a valid record.
    QVERIFY(writeBytes(path, (kBill5 + ",20240105,20240705,1\r\n\r\n").toUtf8()));
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.tab(k)->importList();
    QCOMPARE(h.shown(), QStringList{kDone});
    QCOMPARE(h.rows(k), QStringList{});
    // The heading and one placeholder row: an emptied list does not shrink to the heading alone,
    // and hasData() tells the placeholder from a bill.
    QCOMPARE(h.tab(k)->grid()->rows(), 2);
    QVERIFY(!h.tab(k)->grid()->hasData());
    QCOMPARE(h.ctx.panels, (StatusPanels{"总笔数", "0", "总金额", "0.00", "大写金额", QString()}));
}

void TestBillImport::stopsBeforeTheFile_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("listShowsBills");
    QTest::addColumn<bool>("answerOk");
    QTest::addColumn<QString>("path");  // "-": no chooser expected
    QTest::addColumn<QStringList>("messages");
    for (const auto& [kind, name] :
         {std::pair{BillKind::Received, "received"}, std::pair{BillKind::Issued, "issued"}}) {
        // "-" means that the chooser must not open at all, while the empty path below stands for a
        // chooser closed without a file.
        QTest::addRow("%s: question cancelled", name)
            << int(kind) << true << false << "-" << QStringList{};
        QTest::addRow("%s: no file chosen", name)
            << int(kind) << true << true << "" << QStringList{"未选择导入文件"};
        QTest::addRow("%s: empty list, no question, no file", name)
            << int(kind) << false << true << "" << QStringList{"未选择导入文件"};
        QTest::addRow("%s: file cannot be read", name)
            << int(kind) << true << true << "/nonexistent/bills.csv" << QStringList{kReadFailure};
    }
}

void TestBillImport::stopsBeforeTheFile() {
    QFETCH(int, kind);
    QFETCH(bool, listShowsBills);
    QFETCH(bool, answerOk);
    QFETCH(QString, path);
    QFETCH(QStringList, messages);
    const auto k = BillKind(kind);

    Harness h;
    if (listShowsBills) fillBoth(h);
    h.show(k);
    const QStringList before = h.rows(k);
    // An answer is queued only where a dialog is expected; scriptDone() below then shows that
    // exactly the expected ones were asked for.
    if (listShowsBills) h.ui.answerQuestion(answerOk);
    if (path != QLatin1String("-")) h.ui.answerOpenFile(path);
    h.tab(k)->importList();

    QCOMPARE(h.ui.questions.size(), listShowsBills ? 1 : 0);
    QCOMPARE(h.shown(), messages);
    QVERIFY(h.ui.scriptDone());
    QCOMPARE(h.rows(k), before);
    QVERIFY(h.main.calls.isEmpty());
    QCOMPARE(h.ctx.importInProgress, 0);
}

void TestBillImport::gbkListWithLoneCr() {
    // A list saved by a spreadsheet on a Chinese system: GBK, lines ended by
    // a lone CR; an LF alone stays inside its field and is deleted from it.
    Harness h;
    h.show(BillKind::Issued);
    const QString path = m_dir.filePath(QStringLiteral("gbk.csv"));
    QVERIFY(
        writeBytes(path, textcodec::toGbk(QStringLiteral("出票日期,到期日,金额,收款人,账号,银行\r"
                                                         "20240105,20240705,12.3,杭州\n某公司,"
                                                         "3100-1,工商银行\r"),
                                          false)));
    // The store is empty, so no question comes before the chooser and only the file is queued.
    h.ui.answerOpenFile(path);
    h.tab(BillKind::Issued)->importList();
    QCOMPARE(h.shown(), QStringList{kDone});
    QCOMPARE(h.rows(BillKind::Issued),
             QStringList{"20240105|20240705|12.30|杭州某公司|3100-1|工商银行"});
    QCOMPARE(h.tab(BillKind::Issued)->grid()->cell(1, 4), QStringLiteral("杭州某公司"));
}

void TestBillImport::importLeavesTheOtherBatch_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("received") << int(BillKind::Received);
    QTest::newRow("issued") << int(BillKind::Issued);
}

void TestBillImport::importLeavesTheOtherBatch() {
    QFETCH(int, kind);
    const auto k = BillKind(kind);
    const auto other = k == BillKind::Received ? BillKind::Issued : BillKind::Received;
    Harness h;
    fillBoth(h);
    h.show(k);
    const QStringList untouched = h.rows(other);
    const QString path = m_dir.filePath(QStringLiteral("one.csv"));
    QVERIFY(writeBytes(path, listBytes(QStringLiteral("h"),
                                       {k == BillKind::Received
                                            ? kBill6 + ",20240105,20240705,7"
                                            : QStringLiteral("20240105,20240705,7,名,1,行")})));
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.tab(k)->importList();
    QCOMPARE(h.shown(), QStringList{kDone});
    QCOMPARE(h.rows(k).size(), 1);
    QCOMPARE(h.rows(other), untouched);
    // Counts the table directly, apart from the text comparison above: the seeded bill must be
    // there once.
    QCOMPARE(h.store.count(k == BillKind::Received ? "billoutpayment" : "billpayment"), 1);
}

// The tabs are widgets, so the test needs the full application object that QTEST_MAIN creates. The
// .moc include below is required because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestBillImport)
#include "tst_bill_import.moc"
