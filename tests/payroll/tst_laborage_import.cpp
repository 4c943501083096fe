/*
 * Writes list files, workbooks and upload files to a temporary directory, imports them through the
 * payroll tab and compares messages, batch and employee register with what is expected. Most tests
 * start from prepare(), which stores one employee and one row, so that a refused import can be
 * told from one that emptied or partly replaced the data. The confirmation and the file choice are
 * scripted before the import is started, in the order in which the tab asks for them. A successful
 * import replaces the whole batch and adds unknown employees to the register; a refused one must
 * leave both as they were.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "PayrollHarness.h"
#include "common/TextCodec.h"
#include "common/XmlRecordReader.h"
#include "support/UploadFixtures.h"
#include "support/Workbooks.h"

using namespace payrolltest;

// The list import ("导入工资清单（.csv）" → "收款人在本行开户") and the file load
// ("上传文件导入") through the tab: their messages, record numbers, limits, the
// employee look-up, and the one transaction that brings batch and register
// back after any refusal.

namespace {

const QString kDone = QStringLiteral("导入代发工资文件完毕");
const QString kQuestion = QStringLiteral(
    "文件导入时原有数据将被全部清空，请先用“生成上传文件”功能保存，请确认是否要继续?");
const QString kAcc3 = QStringLiteral("6222021000000000000003");

// The state before every import: one registered employee and one row.
const QStringList kOldBatch{kAcc22 + QStringLiteral("|9.99|代发|1")};
// The register is compared as well as the batch, because an import can add employees before it
// meets a bad record, and those have to disappear again.
const QStringList kOldRegister{kAcc22 + QStringLiteral("|张三|1|") + kId18};

// The reload after the direct inserts brings the tab up to date with the store before the import
// starts.
void prepare(Harness& h) {
    h.addEmployee(kAcc22, QStringLiteral("张三"), "1", kId18);
    h.addRow("OLD", kAcc22, "9.99");
    h.tab->reload();
}

// True only if every byte was accepted; callers wrap it in QVERIFY, so a failed write is not
// mistaken for a failed import.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(bytes) == bytes.size();
}

// A list file in the local code page: a heading and the lines given, CR LF.
QByteArray listFile(const QStringList& lines) {
    QString text = QStringLiteral("账号,户名,证件类型,证件号码,金额\r\n");
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    return textcodec::toGbk(text, true);
}

// Builds the start of a record message: msg(3, …) begins with 第3. The text is read as UTF-8.
QString msg(int n, const char* text) {
    return QStringLiteral("第") + QString::number(n) + QString::fromUtf8(text);
}

// A payroll file record; see uploadfixtures::record for `overrides`.
QByteArray fileRecord(int orderNo, const QString& overrides) {
    // The defaults describe 李四, whom prepare() does not register, so an unchanged record also adds
    // an employee. A test names just the elements it changes, as in Money=0; Comment=- is used for
    // a record without that element.
    const QList<QPair<QString, QString>> elements{{"Date", "20240102"},
                                                  {"DetailSign", "1"},
                                                  {"OrderNo", QString::number(orderNo)},
                                                  {"RecAcc", kAcc19},
                                                  {"RecAccName", QStringLiteral("李四")},
                                                  {"CerCode", "2"},
                                                  {"CerNum", "A123"},
                                                  {"Money", "100.00"},
                                                  {"Comment", QStringLiteral("代发")}};
    return uploadfixtures::record(elements, overrides);
}

// A payroll upload file whose summary and signature are nonsense: the load
// reads only the records.
QByteArray uploadFile(const QStringList& records) {
    // The stated sum of 1.00 and count of 99 do not fit the records added below, so a load that
    // compared them would refuse these files.
    QByteArray bytes =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<GZFile>\r\n"
        "\t<Summary>\r\n\t\t<SumMoney>1.00</SumMoney>\r\n\t\t<SumRecords>99</SumRecords>\r\n"
        "\t</Summary>\r\n\t<RecordList>\r\n";
    // Order numbers start at 1 in document order, unless an override replaces them.
    for (int i = 0; i < records.size(); ++i) bytes += fileRecord(i + 1, records[i]);
    bytes +=
        "\t</RecordList>\r\n\t<SignedData>bm90IGEgc2lnbmF0dXJl</SignedData>\r\n"
        "\t<CertCode>00</CertCode>\r\n\t<ID>0</ID>\r\n</GZFile>\r\n";
    return bytes;
}

}  // namespace

// Every test sets up its own harness, so the rows share nothing but the two temporary directories.
class TestLaborageImport : public QObject {
    Q_OBJECT
private slots:
    void listImport_data();
    void listImport();
    void listLimit_data();
    void listLimit();
    void gbkNamesThatAreValidUtf8();
    void listQuestionAndChooser_data();
    void listQuestionAndChooser();
    void listFromWorkbook_data();
    void listFromWorkbook();

    void fileLoad_data();
    void fileLoad();
    void fileLoadRefusalSaysWhy_data();
    void fileLoadRefusalSaysWhy();
    void writeThenLoad();

private:
    // Shared by the tests that write files. The names are fixed, so each data row overwrites the
    // file of the row before; the directory is removed with the test object.
    QTemporaryDir m_dir;
    // Kept apart because its workbooks are made once and then reused by all rows of
    // listFromWorkbook().
    QTemporaryDir m_workbooks;
};

// The workbook counterpart of the list import. Success names the sheet that was read, so its
// message differs from kDone.
void TestLaborageImport::listFromWorkbook_data() {
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rows");  // stored rows; -1: batch and register unchanged
    const QString tooMany = QStringLiteral("导入文件记录条数超过最大处理数，文件导入被中止");
    const QString done = kDone + QStringLiteral("（读取工作表“Sheet”）");
    QTest::newRow("two records") << "payroll.xlsx" << done << 2;
    // Must be read as a workbook in spite of its name, so the kind of file is decided by the
    // content and not by the extension.
    QTest::newRow("a workbook named .csv") << "workbook-named.csv" << done << 2;
    QTest::newRow("500 records") << "payroll-500.xlsx" << done << 500;
    // One record beyond the limit. The refusal takes back everything, so the old row is still
    // there and not the first 500 records.
    QTest::newRow("501 records") << "payroll-501.xlsx" << tooMany << -1;
    // Refused although the digits could be read: the account has to be a text cell, and the
    // message tells the user to change the column.
    QTest::newRow("account kept as a number")
        << "payroll-number-account.xlsx"
        << msg(1, "条记录中的账号为数字格式，请将该列设为文本后重新保存，文件导入被中止") << -1;
    // The content is over the processing limit once unpacked, and the import has to stop with a
    // message of its own.
    QTest::newRow("zip bomb")
        << "bomb.xlsx"
        << QStringLiteral("工作簿中的内容超过处理上限（可能是异常压缩的文件），文件导入被中止")
        << -1;
    QTest::newRow("old binary format")
        << "old.xls"
        << QStringLiteral(
               "文件是旧版Excel工作簿（.xls），请在电子表格程序中另存为.xlsx或CSV"
               "文件后重新导入，文件导入被中止")
        << -1;
}

void TestLaborageImport::listFromWorkbook() {
    QFETCH(QString, workbook);
    QFETCH(QString, message);
    QFETCH(int, rows);
    // The first row makes the whole set, and its presence is judged by this one file. Later rows
    // find it and skip the work.
    if (!QFile::exists(m_workbooks.filePath("payroll.xlsx")))
        QVERIFY(workbooks::make(m_workbooks.path()));
    Harness h;
    prepare(h);
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(m_workbooks.filePath(workbook));
    h.tab->importList();
    QCOMPARE(h.ui.texts(), QStringList{message});
    if (rows < 0) {
        QCOMPARE(h.batch(), kOldBatch);
        QCOMPARE(h.employees(), kOldRegister);
        return;
    }
    QCOMPARE(h.store.count("laborage"), rows);
    // Numbered by row, amounts as the spreadsheet shows them.
    QCOMPARE(h.batch().first(), QStringLiteral("6222029000000000000001|100.01|代发|1"));
    // The expected last row is computed from the number of records. For 2 the account is 6222029
    // followed by 2 padded to 15 digits, the amount 100 + 0.02 = 100.02 and the entry number 2;
    // for 500 the amount is 105.00.
    QCOMPARE(h.batch().last(), QStringLiteral("6222029%1|%2|代发|%3")
                                   .arg(rows, 15, 10, QLatin1Char('0'))
                                   .arg(100 + rows / 100.0, 0, 'f', 2)
                                   .arg(rows));
    // The import also has to register the employees it meets, here with name, certificate type and
    // number taken from the sheet.
    QCOMPARE(h.rows("select acc_name,cert_type,cert_code from person_payee_acc where acc_no="
                    "'6222029000000000000001'"),
             QStringList{QStringLiteral("员工1|2|P1")});
}

// The refused rows often carry a second mistake in a later field, which fixes the order of the
// checks: account, name, certificate type, certificate number, amount.
void TestLaborageImport::listImport_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("batch");      // empty with a refusal: unchanged
    QTest::addColumn<QStringList>("newcomers");  // employees added to the register

    const QString li = kAcc19 + QStringLiteral(",李四,2,A123,100");
    // Ends before the entry number, which the rows append: liRow + "2" is 李四 as entry 2.
    const QString liRow = kAcc19 + QStringLiteral("|100.00|代发|");
    const QString liEmployee = kAcc19 + QStringLiteral("|李四|2|A123");
    const QStringList none;
    // Leaves both expected lists empty, which listImport() does not read after a refusal; it
    // compares with the old state instead.
    auto refused = [&](const char* tag, const QStringList& lines, const QString& message) {
        QTest::newRow(tag) << lines << QStringList{message} << none << none;
    };

    // A file without records is a valid import and empties the batch. The marker <empty> says so,
    // because an empty list already stands for a refusal.
    QTest::newRow("heading only") << QStringList{} << QStringList{kDone} << QStringList{"<empty>"}
                                  << none;
    // 张三 agrees with the register in every field, so only 李四 is added. 5.5 is stored as 5.50.
    QTest::newRow("new and registered employees")
        << QStringList{li, kAcc22 + QStringLiteral(",张三,1,") + kId18 + QStringLiteral(",5.5")}
        << QStringList{kDone} << QStringList{liRow + "1", kAcc22 + QStringLiteral("|5.50|代发|2")}
        << QStringList{liEmployee};
    // The empty line is skipped but still counted, so the single record gets entry number 2 and
    // not 1.
    QTest::newRow("an empty line shifts n and the entry number")
        << QStringList{"", li} << QStringList{kDone} << QStringList{liRow + "2"}
        << QStringList{liEmployee};
    QTest::newRow("an empty line shifts n in messages")
        << QStringList{"", "", "62220210000000000000031,王五,3,P1,1"}
        << QStringList{msg(3, "条记录中的收款人账号格式错误，文件导入被中止")} << none << none;
    // Lines of empty fields (a spreadsheet's empty rows) are skipped as empty
    // lines are, and counted: the record after them is n = 4.
    QTest::newRow("lines of empty fields are skipped")
        << QStringList{"   ", ",,,,", "\"\", ,\t,,", li} << QStringList{kDone}
        << QStringList{liRow + "4"} << QStringList{liEmployee};
    refused("a spreadsheet's empty row shifts n", {",,,,", "62220210000000000000031,王五,3,P1,1"},
            msg(2, "条记录中的收款人账号格式错误，文件导入被中止"));
    refused("six fields", {li + ",x"}, QStringLiteral("导入文件格式错误：第2行有6个字段，应为5个"));
    // Quotes go, blanks around a field go, and a tab inside a field goes too: A, tab, 123 is
    // stored as A123.
    QTest::newRow("quotes, blanks and tabs cleaned")
        << QStringList{"\"" + kAcc19 + "\", \"李四\" ,2,A\t123,\"100\""} << QStringList{kDone}
        << QStringList{liRow + "1"} << QStringList{liEmployee};
    // Accounts are judged by length and need not be numeric: 19 characters pass with a letter
    // among them, while the next row fails with 20.
    QTest::newRow("19 characters with letters pass")
        << QStringList{"622202100000000001A,赵六,3,P1,1"} << QStringList{kDone}
        << QStringList{"622202100000000001A|1.00|代发|1"}
        << QStringList{"622202100000000001A|赵六|3|P1"};
    refused("20 characters", {"62220210000000000019,赵六,3,P1,1"},
            msg(1, "条记录中的收款人账号格式错误，文件导入被中止"));
    refused("name of 61 characters", {kAcc3 + "," + QString(61, QChar(u'名')) + ",3,P1,1"},
            msg(1, "条记录中的收款人户名数据长度错误，文件导入被中止"));
    refused("name empty, type unknown too", {kAcc3 + ",,0,P1,1"},
            msg(1, "条记录中的收款人户名数据长度错误，文件导入被中止"));
    // Type 10 is refused although it begins with a valid 1, and this comes before the missing
    // number is noticed.
    refused("type unknown, number empty too", {kAcc3 + ",王五,10,,1"},
            msg(1, "条记录中的证件类型错误，文件导入被中止"));
    refused("type empty", {kAcc3 + ",王五,,P1,1"},
            msg(1, "条记录中的证件类型错误，文件导入被中止"));
    refused("number of 31 characters", {kAcc3 + ",王五,3," + QString(31, 'P') + ",1"},
            msg(1, "条记录中的证件号码错误，文件导入被中止"));
    // Both lengths of identity card are accepted. The small x is stored as written and not turned
    // into a capital.
    QTest::newRow("identity card of 15 digits and of 18 ending in x")
        << QStringList{kAcc3 + ",王五,1," + kId15 + ",1",
                       "6222021000000000000004,赵六,1,11010119900307124x,2"}
        << QStringList{kDone}
        << QStringList{kAcc3 + "|1.00|代发|1", "6222021000000000000004|2.00|代发|2"}
        << QStringList{kAcc3 + "|王五|1|" + kId15,
                       "6222021000000000000004|赵六|1|11010119900307124x"};
    refused("identity card of 16 digits", {kAcc3 + ",王五,1,1101019003071234,1"},
            msg(1, "条记录中的证件号码格式错误，文件导入被中止"));
    // The length of 18 is right, but a letter may stand only in the last place.
    refused("identity card with X inside", {kAcc3 + ",王五,1,1101011990030X1234,1"},
            msg(1, "条记录中的证件号码格式错误，文件导入被中止"));
    // Has the right length of 15, so only a check of the characters themselves can refuse it.
    refused("identity card with a point", {kAcc3 + ",王五,1,11010190030712.,1"},
            msg(1, "条记录中的证件号码格式错误，文件导入被中止"));
    // The same 16 digits that are refused for type 1 pass for type 2.
    QTest::newRow("another type: length only")
        << QStringList{kAcc3 + ",王五,2,1101019003071234,1"} << QStringList{kDone}
        << QStringList{kAcc3 + "|1.00|代发|1"} << QStringList{kAcc3 + "|王五|2|1101019003071234"};
    refused("amount empty", {kAcc3 + ",王五,3,P1,"}, msg(1, "条记录中的金额为空，文件导入被中止"));
    // This message quotes the value and explains how to round it in the spreadsheet, as 1.005 is
    // typically the result of a formula. The negative amount below gets the plain format message.
    refused("amount with three decimals", {kAcc3 + ",王五,3,P1,1.005"},
            msg(1,
                "条记录中的金额格式错误（“1.005”多于两位小数，请在电子表格中用ROUND(…,2)"
                "将金额舍入到分后重新保存），文件导入被中止"));
    refused("amount negative", {kAcc3 + ",王五,3,P1,-1"},
            msg(1, "条记录中的金额格式错误，文件导入被中止"));
    refused("a cent above the limit", {kAcc3 + ",王五,3,P1,100000000000.01"},
            msg(1, "条记录中的金额范围超过系统限制，文件导入被中止"));
    // Zero is accepted here although the editor refuses it, and the limit itself is accepted too.
    // The same account may appear twice without a question, and its employee is registered once.
    QTest::newRow("amount zero and the limit")
        << QStringList{kAcc3 + ",王五,3,P1,0", kAcc3 + ",王五,3,P1,100000000000"}
        << QStringList{kDone}
        << QStringList{kAcc3 + "|0.00|代发|1", kAcc3 + "|100000000000.00|代发|2"}
        << QStringList{kAcc3 + "|王五|3|P1"};
    // A registered account has to agree in name, certificate type and certificate number. This row
    // and the next two each change one of them and expect the message for exactly that field.
    refused("registered account under another name", {kAcc22 + ",张三丰,1," + kId18 + ",1"},
            msg(1, "条记录中的收款人户名与已保存的记录不符，文件导入被中止"));
    refused("registered account with another type", {kAcc22 + ",张三,2," + kId18 + ",1"},
            msg(1, "条记录中的证件类型与已保存的记录不符，文件导入被中止"));
    refused("registered account with another number", {kAcc22 + ",张三,1," + kId15 + ",1"},
            msg(1, "条记录中的证件号码与已保存的记录不符，文件导入被中止"));
    // The look-up works in the other direction as well: the account is unknown, but 张三's
    // certificate is already registered under kAcc22.
    refused("registered certificate on another account", {kAcc3 + ",张三,1," + kId18 + ",1"},
            msg(1, "条记录中的收款人账号与已保存的记录不符，文件导入被中止"));
    // The second record finds the employee added by the first, so two rows are stored but just one
    // newcomer.
    QTest::newRow("the same newcomer twice")
        << QStringList{li, li} << QStringList{kDone} << QStringList{liRow + "1", liRow + "2"}
        << QStringList{liEmployee};
    // The second record is compared with an employee added moments before by the same import. Its
    // refusal has to take back that newcomer as well, which the comparison with kOldRegister
    // proves.
    QTest::newRow("a newcomer's account under another name on line 3")
        << QStringList{li, kAcc19 + QStringLiteral(",李五,2,A123,1")}
        << QStringList{msg(2, "条记录中的收款人户名与已保存的记录不符，文件导入被中止")} << none
        << none;
}

void TestLaborageImport::listImport() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, batch);
    QFETCH(QStringList, newcomers);
    Harness h;
    prepare(h);
    const QString path = m_dir.filePath(QStringLiteral("list.csv"));
    QVERIFY(writeBytes(path, listFile(lines)));
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    // Forgets the calls made while preparing, so the list shows just what the import itself asked
    // of the main window.
    h.main.calls.clear();
    h.tab->importList();

    QCOMPARE(h.ui.questions, QStringList{kQuestion});
    QCOMPARE(h.ui.filters, QStringList{"CSV/XLSX (*.CSV *.XLSX)|*.csv *.xlsx"});
    QCOMPARE(h.ui.texts(), messages);
    const bool imported = messages == QStringList{kDone};
    // After a refusal, batch and register are unchanged and the main window is not told to
    // refresh, as there is nothing new to show.
    if (!imported) {
        QCOMPARE(h.batch(), kOldBatch);
        QCOMPARE(h.employees(), kOldRegister);
        QVERIFY(h.main.calls.isEmpty());
        return;
    }
    QCOMPARE(h.batch(), batch == QStringList{"<empty>"} ? QStringList{} : batch);
    QStringList expected = kOldRegister + newcomers;
    // The newcomers were appended behind the old employee, while employees() returns them by
    // account, so the expected list is brought into the same order.
    expected.sort();
    QCOMPARE(h.employees(), expected);
    QCOMPARE(h.main.calls, QStringList{"resetLaborage"});
}

// The limit counts records, not lines: empty lines after the five hundredth record do no harm,
// while record 501 stops the import.
void TestLaborageImport::listLimit_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("emptyLinesAfter");
    QTest::addColumn<QString>("message");
    QTest::newRow("500 records") << 500 << 0 << kDone;
    QTest::newRow("500 records, empty lines after line 501") << 500 << 3 << kDone;
    QTest::newRow("501 records") << 501 << 0
                                 << QStringLiteral(
                                        "导入文件记录条数超过最大处理数，文件导入被中止");
}

void TestLaborageImport::listLimit() {
    QFETCH(int, records);
    QFETCH(int, emptyLinesAfter);
    QFETCH(QString, message);
    Harness h;
    prepare(h);
    QStringList lines;
    // All three markers take the same number padded to five digits, so record 7 is 员工00007 with
    // certificate P00007. Distinct accounts and certificates keep the register checks from
    // refusing a record first.
    for (int i = 1; i <= records; ++i)
        lines
            << QStringLiteral("62220220000000000%1,员工%1,3,P%1,1").arg(i, 5, 10, QLatin1Char('0'));
    for (int i = 0; i < emptyLinesAfter; ++i) lines << QString();
    const QString path = m_dir.filePath(QStringLiteral("limit.csv"));
    QVERIFY(writeBytes(path, listFile(lines)));
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.tab->importList();
    QCOMPARE(h.ui.texts(), QStringList{message});
    if (message == kDone) {
        QCOMPARE(h.store.count("laborage"), 500);
        // Empty lines at the end store nothing, so the highest entry number stays 500.
        QCOMPARE(h.rows("select max(enter_no) from laborage"), QStringList{"500"});
        QCOMPARE(h.grid()->rows(), 501);
    } else {
        QCOMPARE(h.batch(), kOldBatch);
        QCOMPARE(h.employees(), kOldRegister);
    }
}

// A GBK list whose only Chinese text is names that are valid UTF-8 as well
// (an ASCII heading, as spreadsheets of other languages write it): the names
// are stored as written, not as what their bytes read in UTF-8 (姷岨, 丰丣).
void TestLaborageImport::gbkNamesThatAreValidUtf8() {
    Harness h;
    prepare(h);
    // With an ASCII heading, the names are the only bytes from which the encoding can be told, and
    // those fit both readings.
    const QString text = QStringLiteral("acc,name,type,id,amount\r\n") + kAcc19 +
                         QStringLiteral(",濮峰波,2,A1,1\r\n") + kAcc3 +
                         QStringLiteral(",涓颁福,2,A2,2\r\n");
    bool encoded = false;
    const QByteArray bytes = textcodec::toGbk(text, false, &encoded);
    // Makes sure that GBK can hold both names; otherwise the file would not contain the bytes this
    // test is about.
    QVERIFY(encoded);
    const QString path = m_dir.filePath(QStringLiteral("names.csv"));
    QVERIFY(writeBytes(path, bytes));
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.tab->importList();

    QCOMPARE(h.ui.texts(), QStringList{kDone});
    QStringList expected{kAcc19 + QStringLiteral("|濮峰波|2|A1"),
                         kAcc3 + QStringLiteral("|涓颁福|2|A2"), kOldRegister[0]};
    expected.sort();
    QCOMPARE(h.employees(), expected);
}

// Declining the question is silent, while confirming it and then choosing no file gives a message.
// The upload file load differs: there a closed chooser says nothing.
void TestLaborageImport::listQuestionAndChooser_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("cancelled") << false << QStringList{};
    QTest::newRow("no file chosen") << true << QStringList{"未选择导入文件"};
}

void TestLaborageImport::listQuestionAndChooser() {
    QFETCH(bool, confirm);
    QFETCH(QStringList, messages);
    Harness h;
    prepare(h);
    h.ui.answerQuestion(confirm);
    // An empty path stands for a chooser closed without a choice. It is scripted only after a
    // confirmation, because a declined question must not lead to the chooser.
    if (confirm) h.ui.answerOpenFile(QString());
    h.tab->importList();
    QCOMPARE(h.ui.texts(), messages);
    QCOMPARE(h.batch(), kOldBatch);
    // No scripted answer may be left over, which proves that the chooser was really opened in the
    // confirmed case.
    QVERIFY(h.ui.scriptDone());
}

void TestLaborageImport::fileLoad_data() {
    QTest::addColumn<QStringList>("records");  // overrides per record
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("batch");
    const QStringList none;
    const QString liRow = kAcc19 + QStringLiteral("|100.00|代发|");
    // Puts a good record in front of the bad one. The message therefore has to name record 2, and
    // the good record has to be taken back with it.
    auto refused = [&](const char* tag, const QString& record, const char* text) {
        QTest::newRow(tag) << QStringList{QString(), record} << QStringList{msg(2, text)} << none;
    };

    QTest::newRow("no records") << QStringList{} << QStringList{kDone} << QStringList{"<empty>"};
    // Entry numbers follow the position in the file, so the record with order number 7 becomes
    // entry 1. The amount may carry separators, 1,234.50 being stored as 1234.50, and the blanks
    // around the comment are removed.
    QTest::newRow("records in document order, summary ignored")
        << QStringList{"OrderNo=7", "RecAcc=" + kAcc22 + ";RecAccName=张三;CerCode=1;CerNum=" +
                                        kId18 + ";Money=1,234.50;Comment= 奖金 "}
        << QStringList{kDone}
        << QStringList{liRow + "1", kAcc22 + QStringLiteral("|1234.50|奖金|2")};
    // As in the list import, zero is accepted from a file.
    QTest::newRow("amount zero") << QStringList{"Money=0"} << QStringList{kDone}
                                 << QStringList{kAcc19 + QStringLiteral("|0.00|代发|1")};
    // The purpose exists only in upload files, since list files have no column for it and their
    // rows get 代发.
    refused("comment missing", "Comment=-", "条记录中的用途为空，文件导入被中止");
    refused("comment of 61 characters", "Comment=" + QString(61, QChar(u'用')),
            "条记录中的用途长度过长，文件导入被中止");
    refused("account of 20 characters", "RecAcc=62220210000000000019",
            "条记录中的收款人账号格式错误，文件导入被中止");
    refused("name missing", "RecAccName=-", "条记录中的收款人户名数据长度错误，文件导入被中止");
    refused("unknown certificate code", "CerCode=A", "条记录中的证件类型错误，文件导入被中止");
    // One character short of 18, so it fits neither length of identity card.
    refused("identity card of 17 characters", "CerCode=1;CerNum=11010119900307123",
            "条记录中的证件号码格式错误，文件导入被中止");
    refused("amount missing", "Money=-", "条记录中的金额为空，文件导入被中止");
    // The plain message without the advice on rounding, which belongs to the list import.
    refused("amount with three decimals", "Money=1.001", "条记录中的金额格式错误，文件导入被中止");
    refused("amount above the limit", "Money=100,000,000,000.01",
            "条记录中的金额范围超过系统限制，文件导入被中止");
    refused("registered employee under another name",
            "RecAcc=" + kAcc22 + ";RecAccName=张三丰;CerCode=1;CerNum=" + kId18,
            "条记录中的收款人户名与已保存的记录不符，文件导入被中止");
}

void TestLaborageImport::fileLoad() {
    QFETCH(QStringList, records);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, batch);
    Harness h;
    prepare(h);
    const QString path = m_dir.filePath(QStringLiteral("load.dfz"));
    QVERIFY(writeBytes(path, uploadFile(records)));
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.main.calls.clear();
    // Goes through the button, so its connection to the load is covered too; the tests below call
    // loadUploadFile() directly.
    QTest::mouseClick(h.button("Laborage_cmdLoadB2BFileBut"), Qt::LeftButton);

    QCOMPARE(h.ui.questions, QStringList{kQuestion});
    QCOMPARE(h.ui.filters, QStringList{"DFZ (*.DFZ)|*.dfz"});
    QCOMPARE(h.ui.texts(), messages);
    // Compared with the old state and not with the row's batch column, which is empty for
    // refusals.
    if (messages != QStringList{kDone}) {
        QCOMPARE(h.batch(), kOldBatch);
        QCOMPARE(h.employees(), kOldRegister);
        return;
    }
    QCOMPARE(h.batch(), batch == QStringList{"<empty>"} ? QStringList{} : batch);
    QCOMPARE(h.main.calls, QStringList{"resetLaborage"});
    // New serial numbers, never the file's.
    QCOMPARE(h.rows("select count(*) from laborage where length(serial_no)<16"), QStringList{"0"});
}

// These files fail as a whole, before any record can be numbered, so the message gives the reason
// and no record number.
void TestLaborageImport::fileLoadRefusalSaysWhy_data() {
    QTest::addColumn<QByteArray>("bytes");  // empty: the chooser is closed
    QTest::addColumn<QStringList>("messages");
    // The reason is taken from the same function that words it for the user, so this test checks
    // which reason is given and not its exact text.
    const QStringList notXml{xmlRefusalReason(XmlRecordReader::Status::NotWellFormed) +
                             QStringLiteral("，导入代发工资文件失败")};
    QTest::newRow("chooser closed: nothing said") << QByteArray() << QStringList{};
    // A chosen file that is refused must not look as if nothing happened; it
    // was read, so the reason is its content, not "文件读写错误".
    QTest::newRow("not well-formed")
        << QByteArray("<?xml version=\"1.0\"?><GZFile><Record>") << notXml;
    QTest::newRow("not XML at all") << QByteArray("账号,户名\r\n") << notXml;
    // The document is well-formed, yet a DOCTYPE alone is enough to refuse it, with a reason of
    // its own.
    QTest::newRow("DOCTYPE") << QByteArray(
                                    "<?xml version=\"1.0\"?><!DOCTYPE GZFile []><GZFile></GZFile>")
                             << QStringList{xmlRefusalReason(XmlRecordReader::Status::Doctype) +
                                            QStringLiteral("，导入代发工资文件失败")};
}

void TestLaborageImport::fileLoadRefusalSaysWhy() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, messages);
    Harness h;
    prepare(h);
    // Stays empty when the row has no bytes, which scripts a closed chooser instead of a file.
    QString path;
    if (!bytes.isEmpty()) {
        path = m_dir.filePath(QStringLiteral("broken.dfz"));
        QVERIFY(writeBytes(path, bytes));
    }
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.tab->loadUploadFile();
    QCOMPARE(h.ui.texts(), messages);
    QCOMPARE(h.batch(), kOldBatch);
}

// A full round: the batch is written to an upload file and loaded back over itself. What changes
// on the way is as important as what stays.
void TestLaborageImport::writeThenLoad() {
    Harness h;
    h.addEmployee(kAcc22, QStringLiteral("张三"), "1", kId18);
    // The name holds characters with a meaning in XML. If they came back altered, the load would
    // refuse the record, because the name would no longer agree with the register.
    h.addEmployee(kAcc19, QStringLiteral("李四&<>"), "2", QStringLiteral("A123"));
    // The entry numbers 5, 9 and 12 have gaps on purpose: the order has to survive, but the load
    // numbers the rows 1, 2 and 3.
    h.addRow("S1", kAcc22, "1234.5", QStringLiteral("代发"), 5);
    h.addRow("S2", kAcc19, "0.05", QStringLiteral(" 奖金 "), 9);
    h.addRow("S3", kAcc22, "100000000000", QStringLiteral("补发"), 12);
    h.tab->reload();
    const QString path = m_dir.filePath(QStringLiteral("roundtrip.dfz"));
    h.ui.answerSaveFile(path);
    h.tab->writeUploadFile();
    QCOMPARE(h.ui.lastText(), QStringLiteral("代发工资文件生成完毕"));

    // Removes the message about the written file, so the check after the load sees only the load's
    // own.
    h.ui.clear();
    h.ui.answerQuestion(true);
    h.ui.answerOpenFile(path);
    h.tab->loadUploadFile();
    QCOMPARE(h.ui.texts(), QStringList{kDone});
    // Amounts from 0.05 up to the limit come back unchanged, while the blanks around 奖金 are gone.
    QCOMPARE(h.batch(), (QStringList{kAcc22 + "|1234.50|代发|1", kAcc19 + "|0.05|奖金|2",
                                     kAcc22 + "|100000000000.00|补发|3"}));
    // The loaded rows have new serial numbers, so none of the old ones may remain.
    QCOMPARE(h.rows("select count(*) from laborage where serial_no in ('S1','S2','S3')"),
             QStringList{"0"});
    // Both employees were recognised, so the register has not grown.
    QCOMPARE(h.employees().size(), 2);
    QCOMPARE(h.grid()->rows(), 4);
}

QTEST_MAIN(TestLaborageImport)
#include "tst_laborage_import.moc"
