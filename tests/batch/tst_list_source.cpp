/*
 * Checks how a list file becomes records, and how files and records that can't be used are
 * refused. Workbooks are made once, before the tests, in a shared folder; text lists are written
 * there by the tests that need them. readList() turns a file and a layout into a reading, which is
 * either refused as a whole or holds records with their line numbers. recordRefusal() then judges
 * one record at a time and gives an empty text when there is nothing against it. The smaller rules
 * for numbers, dates and date formats are tested directly, without a file.
 */
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "batch/ListSource.h"
#include "batch/XlsxReader.h"
#include "support/Workbooks.h"

using namespace batchimport;

// Lists read from workbooks: every kind of cell as the field a list record
// carries, the cells no field can come from, the first worksheet only, the
// limit on lines, and the files that are no workbook a list can come from.

namespace {

// A stem to which two digits are added for each account. It is kept as text because a number cell
// can't hold this many digits exactly.
const QString kAcc = QStringLiteral("62220200000000000000");

// The layout of the test workbooks: an account, a name, a date, an amount.
ListLayout layout(int lastRecordLine = 100) {
    return {{{QStringLiteral("账号"), ListColumnKind::Identifier,
              QStringLiteral("条记录中的账号格式错误，文件导入被中止")},
             {QStringLiteral("户名"), ListColumnKind::Text,
              QStringLiteral("条记录中的户名格式错误，文件导入被中止")},
             {QStringLiteral("日期"), ListColumnKind::Date,
              QStringLiteral("条记录中的日期格式错误，文件导入被中止")},
             {QStringLiteral("金额"), ListColumnKind::Amount,
              QStringLiteral("条记录中的金额格式错误，文件导入被中止")}},
            lastRecordLine};
}

// Each record as "line:field|field|...".
QStringList described(const QList<ListRecord>& records) {
    QStringList out;
    for (const ListRecord& r : records)
        out << QString::number(r.lineNo) + QLatin1Char(':') + r.fields.join(QLatin1Char('|'));
    return out;
}

// Builds the start of a refusal as the tested code does, so msg(2, …) begins with "第2". The text
// is UTF-8 and has to be decoded as such.
QString msg(int n, const char* text) {
    return QStringLiteral("第") + QString::number(n) + QString::fromUtf8(text);
}

}  // namespace

class TestListSource : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cellsAsFields();
    void cellsNoFieldComesFrom();
    void dateSystem1904();
    void readingStopsAfterTheFirstRecordBeyondTheLimit();
    void refusedFiles_data();
    void refusedFiles();
    void workbookToldByContent();
    void textListsStillRead();
    void generalNumber_data();
    void generalNumber();
    void serialDates_data();
    void serialDates();
    void dateFormats_data();
    void dateFormats();
    void listDates_data();
    void listDates();
    void identifiersWrittenAsNumbers_data();
    void identifiersWrittenAsNumbers();
    void recordsBeyondTheLimitCounted_data();
    void recordsBeyondTheLimitCounted();

private:
    // Takes plain Latin-1 names only, which is enough for the fixed names used here.
    QString file(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

// QtTest runs this before the other tests and skips them if it fails, so they can rely on the
// workbooks being there.
void TestListSource::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(workbooks::make(m_dir.path()));
}

void TestListSource::cellsAsFields() {
    // Shared and inline strings (phonetic runs left out), a date cell, a
    // number with binary noise, a number in a date column without a date
    // format, formulas by their cached results, an empty row and a row of
    // blanks (empty lines, counted), and cleaning as for a text list. The
    // first sheet is written second and its neighbour must not be read.
    const ListReading reading = readList(file("cells.xlsx"), layout());
    QVERIFY(reading.read);
    QCOMPARE(
        described(reading.records),
        (QStringList{"2:" + kAcc + "01|张三|20240105|0.3", "3:" + kAcc + "02|李四|20240131|1234.5",
                     "5:" + kAcc + "03|王五|20240229|7", "7:" + kAcc + "04|赵 六|20240301|7",
                     // Escaped characters: a CR (deleted) and an escaped "_".
                     "8:" + kAcc + "05|钱七_x0041_|20240401|8"}));
    for (const ListRecord& r : reading.records)
        QCOMPARE(recordRefusal(r, layout(), r.lineNo - 1), QString());
}

// The workbook itself is readable, so the reading succeeds and each record carries its own fault.
// One record stands for each kind of cell that gives no field.
void TestListSource::cellsNoFieldComesFrom() {
    const ListReading reading = readList(file("refusals.xlsx"), layout());
    QVERIFY(reading.read);
    QStringList refusals;
    for (const ListRecord& r : reading.records)
        refusals << recordRefusal(r, layout(), r.lineNo - 1);
    QCOMPARE(refusals,
             (QStringList{msg(1, "条记录中的金额格式错误，文件导入被中止"),  // TRUE
                          msg(2, "条记录中的金额格式错误，文件导入被中止"),  // #DIV/0!
                          msg(3, "条记录中的金额格式错误，文件导入被中止"),  // no cached result
                          msg(4,
                              "条记录中的账号为数字格式，请将该列设为文本后重新保存，"
                              "文件导入被中止"),
                          msg(5, "条记录中的日期格式错误，文件导入被中止"),  // a day before day 1
                          // a fifth column
                          QStringLiteral("导入文件格式错误：第7行有5个字段，应为4个"),
                          // a control character
                          QStringLiteral("导入文件格式错误：第8行第2个字段中有上传文件不能容纳的"
                                         "控制字符")}));
}

// The same serial number means a day 1462 days later in a workbook that counts from 1904:
// 2024-01-05 is 43834 there and 45296 in the usual system.
void TestListSource::dateSystem1904() {
    const ListReading reading = readList(file("date1904.xlsx"), layout());
    QVERIFY(reading.read);
    QCOMPARE(described(reading.records), QStringList{"2:" + kAcc + "01|张三|20240105|1"});
}

void TestListSource::readingStopsAfterTheFirstRecordBeyondTheLimit() {
    // 501 records; with the last record allowed on line 11, line 12 is the
    // last one read, for the import to refuse.
    const ListReading reading = readList(file("payroll-501.xlsx"), layout(11));
    QVERIFY(reading.read);
    QCOMPARE(reading.records.size(), 11);
    QCOMPARE(reading.records.last().lineNo, 12);
}

// Each row names a file and the whole refusal expected for it. The texts tell the user what to do
// where something can be done, so the kinds of file must not be mixed up.
void TestListSource::refusedFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("zip bomb")
        << "bomb.xlsx"
        << "工作簿中的内容超过处理上限（可能是异常压缩的文件），文件导入被中止";
    QTest::newRow("zip without a workbook") << "not-a-workbook.xlsx"
                                            << "文件不是Excel工作簿（.xlsx），文件导入被中止";
    QTest::newRow("workbook cut short") << "truncated.xlsx"
                                        << "工作簿文件已损坏，无法读取，文件导入被中止";
    QTest::newRow("old binary format")
        << "old.xls"
        << "文件是旧版Excel工作簿（.xls），请在电子表格程序中另存为.xlsx或CSV文件后重新导入，"
           "文件导入被中止";
    QTest::newRow("encrypted workbook")
        << "encrypted.xlsx"
        << "工作簿设有密码保护，请取消密码后重新保存，文件导入被中止";
    // The import's own read-failure message.
    QTest::newRow("no file") << "missing.xlsx" << QString();
}

// A refused file gives no records at all, so a caller can't go on with part of a list by mistake.
void TestListSource::refusedFiles() {
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    const ListReading reading = readList(m_dir.filePath(name), layout());
    QVERIFY(!reading.read);
    QVERIFY(reading.records.isEmpty());
    QCOMPARE(reading.refusal, refusal);
}

// The file is a workbook although its name ends in .csv. Read as text it wouldn't give these two
// records.
void TestListSource::workbookToldByContent() {
    const ListReading reading = readList(file("workbook-named.csv"), layout());
    QVERIFY(reading.read);
    QCOMPARE(reading.records.size(), 2);
    // The second field, the name. value() gives an empty text for a missing field, so a short
    // record fails the comparison without a crash.
    QCOMPARE(reading.records.first().fields.value(1), QStringLiteral("员工1"));
}

void TestListSource::textListsStillRead() {
    // The same record source gives a text list's lines as fields.
    const QString path = file("list.csv");
    QFile csv(path);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("heading\r\n\r\n" + kAcc.toLatin1() + "01, \"a\" ,20240105,1\r\n1,2\r\n");
    csv.close();
    const ListReading reading = readList(path, layout());
    QVERIFY(reading.read);
    QCOMPARE(described(reading.records), (QStringList{"3:" + kAcc + "01|a|20240105|1", "4:1|2"}));
    QCOMPARE(recordRefusal(reading.records.last(), layout(), 2),
             QStringLiteral("导入文件格式错误：第4行有2个字段，应为4个"));
}

// Expected texts have at most 15 significant digits, the precision a spreadsheet shows.
void TestListSource::generalNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The sum is 0.30000000000000004 as a double; at 15 digits the noise disappears and 0.3 is
    // left.
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("fraction") << 1234.5 << "1234.5";
    QTest::newRow("whole") << 7.0 << "7";
    // A plain conversion would keep the sign and give "-0".
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("negative") << -12.25 << "-12.25";
    QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
    QTest::newRow("largest amount") << 99999999999.99 << "99999999999.99";
    // A number this large comes out with an exponent, the very form that an identifier column
    // refuses, so an account that has lost its digits can't pass as a short one.
    QTest::newRow("rounded account") << 6.22202e21 << "6.22202E+21";
}

void TestListSource::generalNumber() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(xlsx::generalNumberText(value), text);
}

// Covers both counting systems and their edges. An empty day means the serial number stands for no
// date.
void TestListSource::serialDates_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("day");  // empty: no day
    QTest::newRow("day 1") << 1.0 << false << "1900-01-01";
    QTest::newRow("before the fictitious leap day") << 59.0 << false << "1900-02-28";
    // Spreadsheets count a 29 February 1900 that never was. January and February have 31 + 28 = 59
    // days, so 60 falls on the missing day and 61 is 1 March; from there on the count is one ahead
    // of the calendar.
    QTest::newRow("the fictitious leap day") << 60.0 << false << "";
    QTest::newRow("after it") << 61.0 << false << "1900-03-01";
    // The fraction is the time of day, here 18:00, and is dropped without rounding up to the next
    // day.
    QTest::newRow("with a time of day") << 45296.75 << false << "2024-01-05";
    QTest::newRow("day 0") << 0.0 << false << "";
    QTest::newRow("negative") << -1.0 << false << "";
    // Counting from 1904 starts at 0, so the serial number that is refused above is a valid day
    // here.
    QTest::newRow("1904 day 0") << 0.0 << true << "1904-01-01";
    QTest::newRow("1904") << 43834.0 << true << "2024-01-05";
    QTest::newRow("last day") << 2958465.0 << false << "9999-12-31";
    QTest::newRow("after the last day") << 2958466.0 << false << "";
}

void TestListSource::serialDates() {
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, day);
    const auto date = xlsx::serialDate(serial, date1904);
    // No date becomes an empty text, so both outcomes fit in one column of the test data.
    QCOMPARE(date ? date->toString(Qt::ISODate) : QString(), day);
}

// The rows with an empty code are decided by their number alone, those from 164 on by their code.
// Letters count as date parts only outside quotes, brackets and escapes.
void TestListSource::dateFormats_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::newRow("built-in date") << 14 << "" << true;
    QTest::newRow("built-in Chinese date") << 57 << "" << true;
    QTest::newRow("built-in number") << 4 << "" << false;
    QTest::newRow("General") << 0 << "" << false;
    QTest::newRow("ISO day") << 164 << "yyyy-mm-dd" << true;
    QTest::newRow("Chinese day with quoted text") << 165 << "yyyy\"年\"m\"月\"d\"日\"" << true;
    // The "d" in [Red] is part of a colour and must not make this a date.
    QTest::newRow("money with colour") << 166 << "#,##0.00;[Red]-#,##0.00" << false;
    QTest::newRow("quoted letters only") << 167 << "0.00\" days\"" << false;
    QTest::newRow("escaped letter") << 168 << "0\\d" << false;
    // The bracket is skipped, and the letters after it make this a date.
    QTest::newRow("locale part") << 169 << "[$-804]yyyy/m/d" << true;
}

void TestListSource::dateFormats() {
    QFETCH(int, id);
    QFETCH(QString, code);
    QFETCH(bool, date);
    QCOMPARE(xlsx::isDateFormat(id, code), date);
}

// A date that can be read comes back as yyyymmdd without its time. Anything else must come back
// exactly as it was, so that the import's refusal is about what the user wrote.
void TestListSource::listDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");
    QTest::newRow("yyyymmdd") << "20240105"
                              << "20240105";
    QTest::newRow("ISO") << "2024-01-05"
                         << "20240105";
    QTest::newRow("ISO with a time") << "2024-01-05 00:00:00"
                                     << "20240105";
    QTest::newRow("ISO with T") << "2024-01-05T08:30"
                                << "20240105";
    QTest::newRow("slashes, short") << "2024/1/5"
                                    << "20240105";
    QTest::newRow("slashes with a time") << "2024/1/5 0:00"
                                         << "20240105";
    QTest::newRow("Chinese") << "2024年03月15日"
                             << "20240315";
    QTest::newRow("Chinese, short") << "2024年3月5日"
                                    << "20240305";
    QTest::newRow("leap day") << "2024-02-29"
                              << "20240229";
    // No day: the text stays for the imports' own checks.
    QTest::newRow("no such day") << "2023-02-29"
                                 << "2023-02-29";
    QTest::newRow("month 13") << "2024-13-01"
                              << "2024-13-01";
    QTest::newRow("no such time") << "2024-01-05 25:00"
                                  << "2024-01-05 25:00";
    QTest::newRow("mixed separators") << "2024-01/05"
                                      << "2024-01/05";
    QTest::newRow("two-digit year") << "24-01-05"
                                    << "24-01-05";
    // QChar::isDigit() accepts these characters as digits, so a check built on it alone would let
    // them through.
    QTest::newRow("full-width digits") << "２０２４-01-05"
                                       << "２０２４-01-05";
    QTest::newRow("text") << "次年"
                          << "次年";
}

void TestListSource::listDates() {
    QFETCH(QString, text);
    QFETCH(QString, read);
    QCOMPARE(listDateText(text), read);
}

// An identifier with an exponent has already lost digits, so it is refused with advice to store
// the column as text. The rows vary the length of the exponent and the column it stands in.
void TestListSource::identifiersWrittenAsNumbers_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("refusal");
    const QString number =
        msg(1, "条记录中的账号为数字格式，请将该列设为文本后重新保存，文件导入被中止");
    QTest::newRow("LibreOffice's form") << "6.22202123456789E+018,a,20240105,1" << number;
    QTest::newRow("Excel's form") << "6.22202E+18,a,20240105,1" << number;
    QTest::newRow("a small exponent") << "1.23456500000000E+015,a,20240105,1" << number;
    QTest::newRow("digits are an identifier") << kAcc + "01,a,20240105,1" << QString();
    // Only an identifier column: an amount may be anything the import checks.
    QTest::newRow("an amount with an exponent") << kAcc + "01,a,20240105,1E+03" << QString();
    QTest::newRow("a name is text") << kAcc + "01,1E+03,20240105,1" << QString();
}

void TestListSource::identifiersWrittenAsNumbers() {
    QFETCH(QString, line);
    QFETCH(QString, refusal);
    // Each row writes the same file again; opening it for writing removes the previous content.
    const QString path = file("numbers.csv");
    QFile csv(path);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("heading\r\n" + line.toUtf8() + "\r\n");
    csv.close();
    const ListReading reading = readList(path, layout());
    QVERIFY(reading.read);
    QCOMPARE(reading.records.size(), 1);
    QCOMPARE(recordRefusal(reading.records.first(), layout(), 1), refusal);
}

void TestListSource::recordsBeyondTheLimitCounted_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("inFile");
    const QByteArray rec = kAcc.toLatin1() + "01,a,20240105,1";
    // The last record allowed stands on line 4.
    QTest::newRow("within") << "h\r\n" + rec + "\r\n\r\n,,,\r\n" + rec << 2 << 2;
    QTest::newRow("beyond, with empty rows and a last line without its end")
        << "h\r\n" + (rec + "\r\n").repeated(5) + ",,,\r\n\r\n" + rec + "\r\n" + rec << 4 << 7;
    QTest::newRow("LF line ends") << "h\n" + (rec + "\n").repeated(6) + ",,,\n" << 4 << 6;
}

// Reads the same file twice, as the import and as the check do, and compares what is held with
// what is counted.
void TestListSource::recordsBeyondTheLimitCounted() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, held);
    QFETCH(int, inFile);
    const QString path = file("count.csv");
    QFile csv(path);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(bytes);
    csv.close();
    // The import reads no further than the first record beyond the limit;
    // the check counts on without holding more.
    const ListReading imported = readList(path, layout(4));
    // The third argument makes the reading count on to the end of the file. It must not change
    // which records are held, so both readings are compared with the same number.
    const ListReading checked = readList(path, layout(4), true);
    QCOMPARE(imported.records.size(), held);
    QCOMPARE(checked.records.size(), held);
    QCOMPARE(checked.fileRecords, inFile);
    // The same for a workbook.
    const ListReading workbook = readList(file("payroll-501.xlsx"), layout(11), true);
    // Again ten records allowed and one beyond them are held, while all 501 are counted.
    QCOMPARE(workbook.records.size(), 11);
    QCOMPARE(workbook.fileRecords, 501);
    QCOMPARE(workbook.sheet, QStringLiteral("Sheet"));
}

// Nothing here needs a window, so the tests run with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestListSource)
#include "tst_list_source.moc"
