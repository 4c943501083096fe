/*
 * Makes review sheets as PDF files from filled stores and checks them through the text that
 * pdftotext reads back, so the printed result is tested and not the drawing calls. The usual path
 * is to insert records by SQL, let writeSheet call batch::writeReviewPdf with a fixed print time,
 * and search the returned text by page or line. Tests of refusals, file modes or a changed batch
 * call writeReviewPdf directly, because writeSheet counts every outcome but Made as a failure. The
 * request's afterTotals hook lets one test change the store halfway through a sheet.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "batch/ReviewSheet.h"
#include "common/Amount.h"
#include "common/PublicSub.h"
#include "common/SaveTarget.h"
#include "store/DBAccess.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "team/Audit.h"

namespace {
// The payee account of generated record n: 11 digits of n after the bank's
// prefix, in the engine's own words.
QString accountOfN() {
    // This is an SQL expression over the column n of the query it is pasted into, not a bound
    // value. For n = 75 both forms give 6222000000000000000075.
    return testbackend::onPostgres() ? QStringLiteral("'62220000000' || lpad(n::text, 11, '0')")
                                     : QStringLiteral("printf('62220000000%011d', n)");
}
}  // namespace

// The review sheet read back from its PDF file with pdftotext: what a person
// approving the batch sees on paper.

using batch::DataSetId;

namespace {

// A fixed print time makes the line 打印时间：2024-03-05 09:30:15 predictable.
const QDateTime kPrinted(QDate(2024, 3, 5), QTime(9, 30, 15));

// -layout keeps the cells of a table row on one text line, which the row checks depend on, and the
// last "-" sends the text to standard output. A missing program, a timeout or an error exit gives
// an empty string, so the searches that follow fail.
QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text without white space: pdftotext may drop the blanks between
// ideographs and digits.
QString squeezed(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

// A file that cannot be opened reads as empty, just like a file without content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pages of the text, split at form feeds.
QStringList pages(const QString& text) {
    // pdftotext ends a page with a form feed, so "a\fb\f" splits into three pieces, and the blank
    // last one is dropped to leave two pages. Empty text gives no pages at all.
    QStringList out = text.split(QLatin1Char('\f'));
    while (!out.isEmpty() && out.last().trimmed().isEmpty()) out.removeLast();
    return out;
}

// n serves as serial number and as entry order, and amount is yuan text. Payer name, bank and
// remark are fixed, so two calls with the same payee, name and amount make a pair that the sheet
// marks as duplicate.
void addTransfer(TestStore& store, int n, const QString& payer, const QString& payee,
                 const QString& name, const QString& amount) {
    store.exec(
        QStringLiteral("insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,"
                       "rec_acc_no,rec_acc_name,rec_bank_id,rec_bank_name,rec_net_no,"
                       "pay_amt,remark,enter_no) values(?,?,'甲公司','1',?,?,'','某银行某支行',"
                       "'102100099996',yuan_to_fen(?),'货款',?)"),
        {QStringLiteral("S%1").arg(n), payer, payee, name, amount, n});
}

}  // namespace

class TestReviewSheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void smallBatchReadsBack();
    void zeroAmountsMarked();
    void auditHashOnEveryStore();
    void pagesCarryNumbersAndSubtotals();
    void longNamesBreakWithinTheirColumn();
    void everyDataSetShowsItsColumns_data();
    void everyDataSetShowsItsColumns();
    void emptyBatchHasOnePage();
    void unwritablePathLeavesNothing();
    void savesFollowTheRules_data();
    void savesFollowTheRules();
    void sheetIsOneStateOfTheStore();
    void changedBatchGivesNoSheet();

private:
    // afterTotals is passed on to the request; the empty default makes a sheet with nothing
    // happening in between.
    QString writeSheet(TestStore& store, DataSetId id, const QString& name,
                       const std::function<void()>& afterTotals = {});
    // Shared by the tests and removed with the object, so sheets written here need different file
    // names.
    QTemporaryDir m_dir;
};

void TestReviewSheet::initTestCase() {
    // A skip in initTestCase skips the whole class, so a machine without the tool reports no false
    // failures.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the sheets back");
}

QString TestReviewSheet::writeSheet(TestStore& store, DataSetId id, const QString& name,
                                    const std::function<void()>& afterTotals) {
    const QString path = m_dir.filePath(name);
    // A fresh ui per sheet: its texts become the failure message, so they must belong to this
    // sheet alone.
    ScriptedUi ui;
    batch::ReviewRequest request;
    request.printedAt = kPrinted;
    request.afterTotals = afterTotals;
    if (batch::writeReviewPdf(*store.db, ui, batch::dataSet(id), path, request) !=
        batch::ReviewOutcome::Made) {
        // QFAIL would return without a value, which a function returning QString cannot do. The
        // failure is recorded here, and the caller goes on with empty text.
        QTest::qFail(qPrintable(ui.texts().join(QLatin1Char('\n'))), __FILE__, __LINE__);
        return QString();
    }
    return pdfText(path);
}

// Title, payer, time, count, total with separators and in capitals, every
// account in full, the duplicate marks, page numbers and signature lines.
void TestReviewSheet::smallBatchReadsBack() {
    ScriptedUi ui;
    TestStore store(&ui);
    const QString payer = QStringLiteral("6222000000011111111111");
    // An other-bank account of 30 characters must not be cut.
    const QString longAcc = QStringLiteral("123456789012345678901234567890");
    // Twice 1,234,567.89 plus 0.11 gives the total 2,469,135.89. Records 1 and 3 agree in payee
    // and amount, and record 2 stands between them to show that the marks are not simply put on
    // neighbours.
    addTransfer(store, 1, payer, longAcc, QStringLiteral("张三"), QStringLiteral("1234567.89"));
    addTransfer(store, 2, payer, QStringLiteral("6222000000000000000002"), QStringLiteral("李四"),
                QStringLiteral("0.11"));
    addTransfer(store, 3, payer, longAcc, QStringLiteral("张三"), QStringLiteral("1234567.89"));

    const QString text = writeSheet(store, DataSetId::Transfers, QStringLiteral("small.pdf"));
    QCOMPARE(pages(text).size(), 1);
    // The amount in capitals is built with toChineseAmount, so this checks that the sheet prints
    // that function's wording for the total, not the wording itself.
    for (const QString& expected :
         {QStringLiteral("批量转账审核单"), QStringLiteral("6222000000011111111111（甲公司）"),
          QStringLiteral("打印时间：2024-03-05 09:30:15"), QStringLiteral("总笔数：3"),
          QStringLiteral("总金额：2,469,135.89"),
          QStringLiteral("大写金额：") + toChineseAmount(QStringLiteral("2469135.89")), longAcc,
          QStringLiteral("6222000000000000000002"), QStringLiteral("1,234,567.89"),
          QStringLiteral("102100099996"), QStringLiteral("本页小计：3 笔，金额 2,469,135.89"),
          QStringLiteral("制单："), QStringLiteral("复核："), QStringLiteral("审批："),
          QStringLiteral("日期：")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
    QVERIFY(squeezed(text).contains(QStringLiteral("第1页共1页")));
    // Two equal records count as one pair, not as two duplicates.
    QVERIFY(text.contains(QStringLiteral("疑似重复：1 对")));
    // The marks stand on the rows of records 1 and 3, not on record 2.
    QStringList marked;
    // A mark closes its row, and the row's first field is the record number. Collecting those
    // numbers shows which rows are marked, which a search of the whole text could not.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().endsWith(batch::kDuplicateMark))
            marked << line.simplified().section(QLatin1Char(' '), 0, 0);
    }
    QCOMPARE(marked, (QStringList{"1", "3"}));
    QVERIFY(!text.contains(batch::kZeroAmountMark));
    // One payer stands above the records, not in every row.
    QCOMPARE(text.count(payer), 1);
}

// A record of a zero amount is marked on its row and counted in the heading,
// beside the duplicate marks; a record that is both shows both.
void TestReviewSheet::zeroAmountsMarked() {
    ScriptedUi ui;
    TestStore store(&ui);
    const QString payer = QStringLiteral("6222000000011111111111");
    const QString acc = QStringLiteral("6222000000000000000001");
    // "0" and "0.00" both come to 0 fen. Records 1 and 3 are also duplicates of each other, record
    // 4 is zero only, and record 2 with 0.01 is the smallest amount that must stay unmarked.
    addTransfer(store, 1, payer, acc, QStringLiteral("张三"), QStringLiteral("0"));
    addTransfer(store, 2, payer, QStringLiteral("6222000000000000000002"), QStringLiteral("李四"),
                QStringLiteral("0.01"));
    addTransfer(store, 3, payer, acc, QStringLiteral("张三"), QStringLiteral("0.00"));
    addTransfer(store, 4, payer, QStringLiteral("6222000000000000000004"), QStringLiteral("王五"),
                QStringLiteral("0"));

    const QString text = writeSheet(store, DataSetId::Transfers, QStringLiteral("zero.pdf"));
    QVERIFY2(text.contains(QStringLiteral("金额为零：3 笔")), qPrintable(text));
    QStringList zero, both;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString row = line.simplified();
        // The zero mark comes last on its row, so on a row with both marks the duplicate mark
        // stands before it and is looked for with contains().
        if (!row.endsWith(batch::kZeroAmountMark)) continue;
        zero << row.section(QLatin1Char(' '), 0, 0);
        if (row.contains(batch::kDuplicateMark)) both << row.section(QLatin1Char(' '), 0, 0);
    }
    QCOMPARE(zero, (QStringList{"1", "3", "4"}));
    QCOMPARE(both, (QStringList{"1", "3"}));
}

// Many records: every page says which it is of how many, the page subtotals
// add up to the total, and every record is there once.
void TestReviewSheet::pagesCarryNumbersAndSubtotals() {
    ScriptedUi ui;
    TestStore store(&ui);
    // Builds records 1 to 150 in one statement. Record n pays n yuan and 1 fen, so amounts and
    // payees all differ, and a lost or repeated record would change the sum.
    store.exec(QStringLiteral(
                   "with recursive c(n) as (select 1 union all select n + 1 from c where n < 150) "
                   "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
                   "rec_acc_name,rec_bank_id,pay_amt,remark,enter_no) select 'S' || n,"
                   "'6222000000011111111111','甲公司','0',") +
               accountOfN() +
               QStringLiteral(",'收款人' || n,"
                              "'000000000',n * 100 + 1,'货款',n from c"));
    const QStringList sheet =
        pages(writeSheet(store, DataSetId::Transfers, QStringLiteral("many.pdf")));
    // At least three pages, so that there is one between the first and the last.
    QVERIFY(sheet.size() >= 3);
    qint64 fen = 0;
    int records = 0;
    // White space is optional around the count and the amount because pdftotext may or may not
    // keep it. The groups catch the page's record count and its amount with separators.
    const QRegularExpression subtotal(QStringLiteral("本页小计：(\\d+)\\s*笔，金额\\s*([\\d,.]+)"));
    for (int i = 0; i < sheet.size(); ++i) {
        QVERIFY2(squeezed(sheet[i]).contains(
                     QStringLiteral("第%1页共%2页").arg(i + 1).arg(sheet.size())),
                 qPrintable(sheet[i]));
        const auto match = subtotal.match(sheet[i]);
        // A page without a subtotal adds nothing; if it did hold records, the sums after the loop
        // would fall short.
        if (!match.hasMatch()) continue;
        records += match.captured(1).toInt();
        // The separators go before the text is turned into fen, and whole fen add up without
        // rounding.
        fen += *yuanTextToFen(removeCommas(match.captured(2)));
    }
    QCOMPARE(records, 150);
    // 150 * 151 / 2 yuan and 150 fen.
    QCOMPARE(fen, qint64(150 * 151 / 2 * 100 + 150));
    const QString all = sheet.join(QString());
    QVERIFY(all.contains(QStringLiteral("合计：总笔数 150")));
    // The first, a middle and the last record are looked up by full account number. A count of
    // exactly 1 also rules out a row printed again after a page break.
    for (int n : {1, 75, 150})
        QCOMPARE(all.count(QStringLiteral("62220000000%1").arg(n, 11, 10, QLatin1Char('0'))), 1);
}

// A name wider than its column goes on over several lines of its own row,
// in full, on the first pass (page breaks) as on the second (painting); the
// rows after it stand below it.
void TestReviewSheet::longNamesBreakWithinTheirColumn() {
    ScriptedUi ui;
    TestStore store(&ui);
    const QString payer = QStringLiteral("6222000000011111111111");
    const QString name = QString(60, QChar(u'长'));
    addTransfer(store, 1, payer, QStringLiteral("6222000000000000000001"), name,
                QStringLiteral("1.00"));
    addTransfer(store, 2, payer, QStringLiteral("6222000000000000000002"), QStringLiteral("李四"),
                QStringLiteral("2.00"));

    const QString text = writeSheet(store, DataSetId::Transfers, QStringLiteral("long.pdf"));
    QCOMPARE(pages(text).size(), 1);
    // All 60 characters on the single page: nothing was cut, and nothing was painted twice.
    QCOMPARE(text.count(QChar(u'长')), 60);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // first and last bound the lines that carry the long name, and next is the line of record 2.
    // The starting -1 makes the comparisons below fail when a row is not found.
    qsizetype first = -1, last = -1, next = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QChar(u'长'))) {
            if (first < 0) first = i;
            last = i;
            // No line may hold the whole name, otherwise it would not have been broken.
            QVERIFY2(lines[i].count(QChar(u'长')) < 60, qPrintable(lines[i]));
        }
        if (lines[i].contains(QStringLiteral("6222000000000000000002"))) next = i;
    }
    QVERIFY2(last > first, qPrintable(text));
    QVERIFY2(next > last, qPrintable(text));
}

void TestReviewSheet::everyDataSetShowsItsColumns_data() {
    // The fixture statements run in the order given and store amounts in fen, while the expected
    // strings are as printed: 500000 becomes 5,000.00.
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<QStringList>("expected");
    // The employee goes in first; the wage row refers to it by account number. Both inserts name
    // no columns, so the values must follow the column order of the tables.
    QTest::newRow("payroll: identity numbers in full")
        << int(DataSetId::Payroll)
        << QStringList{"insert into person_payee_acc values('6222000000000000000001','王五','1',"
                       "'11010519491231002X')",
                       "insert into laborage values('L1','6222000000000000000001',500000,"
                       "'代发',1)"}
        << QStringList{"代发工资审核单", "11010519491231002X", "居民身份证", "王五", "5,000.00",
                       "伍仟元"};
    QTest::newRow("bills received")
        << int(DataSetId::BillsReceived)
        << QStringList{"insert into billpayment(bill_no,pay_date,end_date,pay_amt) "
                       "values('1234565000000001','2024-01-01','2024-07-01',10000000)"}
        << QStringList{"票据池托管/质押审核单", "1234565000000001", "2024-01-01", "100,000.00",
                       "壹拾万元"};
    // The receiver's account has letters and brackets, so it must be printed as stored and not
    // treated as a number.
    QTest::newRow("bills issued")
        << int(DataSetId::BillsIssued)
        << QStringList{"insert into billoutpayment(start_date,end_date,pay_amt,rcv_name,"
                       "rcv_accno,rcv_bankname) values('20240101','20240701',12345,"
                       "'收款公司','ACC-(7)','某银行')"}
        << QStringList{"票据池出票审核单", "ACC-(7)", "收款公司", "123.45", "壹佰贰拾叁元肆角伍分"};
}

void TestReviewSheet::everyDataSetShowsItsColumns() {
    QFETCH(int, id);
    QFETCH(QStringList, fixture);
    QFETCH(QStringList, expected);
    ScriptedUi ui;
    TestStore store(&ui);
    for (const QString& sql : fixture) store.exec(sql);
    // The id in the file name keeps the rows of this test from writing over one another in m_dir.
    const QString text = writeSheet(store, DataSetId(id), QStringLiteral("set-%1.pdf").arg(id));
    for (const QString& e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral("\n") + text));
    // These sets have no payer account column, and a lone record cannot be a duplicate.
    QVERIFY(!text.contains(QStringLiteral("付款人账号")));
    QVERIFY(!text.contains(batch::kDuplicateMark));
}

// A batch without records still counts as Made, and its sheet is page 1 of 1 with a count of 0.
void TestReviewSheet::emptyBatchHasOnePage() {
    ScriptedUi ui;
    TestStore store(&ui);
    const QStringList sheet =
        pages(writeSheet(store, DataSetId::Payroll, QStringLiteral("empty.pdf")));
    QCOMPARE(sheet.size(), 1);
    QVERIFY(sheet[0].contains(QStringLiteral("总笔数：0")));
    QVERIFY(squeezed(sheet[0]).contains(QStringLiteral("第1页共1页")));
}

void TestReviewSheet::unwritablePathLeavesNothing() {
    ScriptedUi ui;
    TestStore store(&ui);
    // The folder "missing" is never created, so the file cannot be opened. The test expects one
    // message, the outcome Failed and no file.
    const QString path = m_dir.filePath(QStringLiteral("missing/sheet.pdf"));
    batch::ReviewRequest request;
    request.printedAt = kPrinted;
    QCOMPARE(
        batch::writeReviewPdf(*store.db, ui, batch::dataSet(DataSetId::Transfers), path, request),
        batch::ReviewOutcome::Failed);
    QCOMPARE(ui.texts(), QStringList{QStringLiteral("文件读写错误，审核单未能生成")});
    QVERIFY(!QFile::exists(path));
}

// The save rules of every other file: never the store, however it is named;
// a new sheet readable by its owner only, whatever the umask or the mode of
// the file it replaces.
void TestReviewSheet::savesFollowTheRules_data() {
    // target says what already stands at the path, and umaskBits is the process mask in octal
    // while the sheet is written.
    QTest::addColumn<QString>("target");  // "store", "link", "new", "older"
    QTest::addColumn<int>("umaskBits");
    // Only a SQLite store is a file a sheet could be saved over.
    if (!testbackend::onPostgres()) {
        QTest::newRow("the store itself") << "store" << 022;
        QTest::newRow("a link to the store") << "link" << 022;
    }
    // Under umask 000 an ordinary new file would come out as 0666, so this row shows that the mode
    // is narrowed on purpose.
    QTest::newRow("a new file, umask 000") << "new" << 0;
    QTest::newRow("a new file, umask 022") << "new" << 022;
    QTest::newRow("over an older sheet of mode 0644") << "older" << 022;
}

void TestReviewSheet::savesFollowTheRules() {
    QFETCH(QString, target);
    QFETCH(int, umaskBits);
    ScriptedUi ui;
    TestStore store(&ui);
    addTransfer(store, 1, QStringLiteral("6222000000011111111111"),
                QStringLiteral("6222000000000000000002"), QStringLiteral("李四"),
                QStringLiteral("12.50"));
    // The connection is closed before the file is read, so the bytes compared later are those of a
    // store at rest. The second reading below is prepared the same way.
    store.db->disconnect();
    const QByteArray storeBytes = readAll(store.path);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("sheet.pdf"));
    if (target == QLatin1String("store")) path = store.path;
    // path is assigned inside the call, so the link is made and the sheet's target moves to it in
    // one step.
    if (target == QLatin1String("link"))
        QVERIFY(QFile::link(store.path, path = dir.filePath(QStringLiteral("link.pdf"))));
    if (target == QLatin1String("older")) {
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older sheet");
        older.close();
        // Mode 0644: group and others may read the older sheet, and the new one must not take that
        // over.
        QVERIFY(older.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                     QFile::ReadOther));
    }

    // The mask belongs to the whole process, so it is put back straight after the call, before a
    // failing check can leave the function.
    const mode_t before = ::umask(mode_t(umaskBits));
    batch::ReviewRequest request;
    request.printedAt = kPrinted;
    const batch::ReviewOutcome outcome =
        batch::writeReviewPdf(*store.db, ui, batch::dataSet(DataSetId::Transfers), path, request);
    ::umask(before);

    if (target == QLatin1String("store") || target == QLatin1String("link")) {
        QCOMPARE(outcome, batch::ReviewOutcome::Failed);
        QCOMPARE(ui.texts(), QStringList{kSaveOverStoreRefused});
        store.db->disconnect();
        // Byte for byte the same: a refused save must not have touched the store even through the
        // link.
        QCOMPARE(readAll(store.path), storeBytes);
        // Nothing was written aside either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(),
                 target == QLatin1String("link") ? 1 : 0);
        // The store's own folder is searched too, hidden files included, so a temporary file left
        // beside the store would be noticed.
        QCOMPARE(QDir(store.dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("userdb.mdb")});
        return;
    }
    QCOMPARE(outcome, batch::ReviewOutcome::Made);
    QVERIFY(ui.texts().isEmpty());
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask 07777 takes in the special bits as well as the permissions, so the mode must be
    // exactly read and write for the owner.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    // For the row with an older sheet this also shows that its text was replaced.
    QVERIFY(readAll(path).startsWith("%PDF"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("sheet.pdf")});
}

// Another program imports while the sheet is made, between its totals and its
// rows: the sheet is still one batch, its heading, page subtotals and rows
// agreeing, and the store is free for that program once the sheet is done.
void TestReviewSheet::sheetIsOneStateOfTheStore() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec(QStringLiteral(
                   "with recursive c(n) as (select 1 union all select n + 1 from c where n < 150) "
                   "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
                   "rec_acc_name,rec_bank_id,pay_amt,remark,enter_no) select 'S' || n,"
                   "'6222000000011111111111','甲公司','0',") +
               accountOfN() +
               QStringLiteral(",'收款人' || n,"
                              "'000000000',100,'货款',n from c"));
    // A connection of the other program's own, through the engine's library.
    sqlite3* other = nullptr;
    pgtest::Connection otherPg;
    if (testbackend::onPostgres()) {
        otherPg = pgtest::connect(store.path, &store.pg->error);
        QVERIFY2(otherPg, qPrintable(store.pg->error));
    } else {
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(store.path).constData(), &other,
                                 SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
    }
    // Gives both engines one kind of result by turning a PostgreSQL status into a SQLite code.
    // PQexec returns the result of the last statement in the string, which here is the commit when
    // all went well.
    const auto runElsewhere = [&](const char* sql) {
        if (otherPg) {
            const pgtest::Result r(PQexec(otherPg.get(), sql));
            return PQresultStatus(r.get()) == PGRES_COMMAND_OK ? SQLITE_OK : SQLITE_ERROR;
        }
        return sqlite3_exec(other, sql, nullptr, nullptr, nullptr);
    };
    // What the other program does: 50 records more, and the first one's
    // payee changed. It may have to wait for the sheet; it never waits here.
    const QByteArray import =
        QByteArray(testbackend::onPostgres() ? "begin;" : "begin immediate;") +
        "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
        "rec_acc_name,rec_bank_id,pay_amt,remark,enter_no) select 'T' || serial_no,pay_acc_no,"
        "pay_acc_name,rec_acc_type,'6999' || rec_acc_no,rec_acc_name,rec_bank_id,pay_amt,remark,"
        "enter_no + 1000 from payment where enter_no <= 50;"
        "update payment set rec_acc_no='6999999999999999999999' where enter_no=1;"
        "commit;";
    // No SQLite result code is -1, so this value left over means that the hook never ran.
    int importRc = -1;
    const QString text = writeSheet(store, DataSetId::Transfers, QStringLiteral("during.pdf"), [&] {
        importRc = runElsewhere(import.constData());
        // A failed import may leave its transaction open, and it has to be ended before the same
        // statements can be run again.
        if (importRc != SQLITE_OK) runElsewhere("rollback");
    });
    QVERIFY(importRc != -1);
    const QStringList sheet = pages(text);
    QVERIFY(!sheet.isEmpty());
    int records = 0;
    const QRegularExpression subtotal(QStringLiteral("本页小计：(\\d+)\\s*笔"));
    for (const QString& page : sheet) {
        const auto match = subtotal.match(page);
        if (match.hasMatch()) records += match.captured(1).toInt();
        QVERIFY2(squeezed(page).contains(QStringLiteral("共%1页").arg(sheet.size())),
                 qPrintable(page));
    }
    // 150 and not 200: the rows come from the same state as the totals read before the import.
    QCOMPARE(records, 150);
    QVERIFY(text.contains(QStringLiteral("总笔数：150")));
    QVERIFY(text.contains(QStringLiteral("合计：总笔数 150")));
    // 6999 occurs only in what the import wrote, so finding it would mean that a new or changed
    // record got in. Record 1 must still show its old payee.
    QVERIFY(!text.contains(QStringLiteral("6999")));
    QVERIFY(text.contains(QStringLiteral("6222000000000000000001")));
    // The sheet no longer holds the store: the import goes through now.
    if (importRc != SQLITE_OK) QCOMPARE(runElsewhere(import.constData()), SQLITE_OK);
    if (other) sqlite3_close(other);
    QCOMPARE(store.count(QStringLiteral("payment")), 200);
}

// The desktop asks for the sheet of the batch its list shows: a batch changed
// since gives none, and no file.
void TestReviewSheet::changedBatchGivesNoSheet() {
    ScriptedUi ui;
    TestStore store(&ui);
    addTransfer(store, 1, QStringLiteral("6222000000011111111111"),
                QStringLiteral("6222000000000000000002"), QStringLiteral("李四"),
                QStringLiteral("1234.50"));
    batch::ReviewRequest request;
    request.printedAt = kPrinted;
    // The totals are given as the text a list shows, separators included, so they match only in
    // that form.
    request.shown = batch::ShownTotals{QStringLiteral("1"), QStringLiteral("1,234.50")};
    const batch::DataSet& set = batch::dataSet(DataSetId::Transfers);
    const QString same = m_dir.filePath(QStringLiteral("shown.pdf"));
    QCOMPARE(batch::writeReviewPdf(*store.db, ui, set, same, request), batch::ReviewOutcome::Made);
    QVERIFY(QFile::exists(same));

    // Another program adds a record.
    ScriptedUi otherUi;
    // A second DBAccess on the same path plays the other program, with its own ui so that its
    // messages stay out of the checks on ui.
    DBAccess other(store.path, &otherUi);
    other.setFatalHandler([] {});
    QVERIFY(
        other.update("insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,"
                     "rec_acc_no,rec_acc_name,rec_bank_id,pay_amt,remark,enter_no) values('S2',"
                     "'6222000000011111111111','甲公司','0','6222000000000000000003','王五',"
                     "'000000000',100,'货款',2)"));
    const QString changed = m_dir.filePath(QStringLiteral("changed.pdf"));
    // The request still carries 1 record and 1,234.50, while the store now has 2 and 1,235.50. The
    // outcome alone reports this: no message is shown and no file is made.
    QCOMPARE(batch::writeReviewPdf(*store.db, ui, set, changed, request),
             batch::ReviewOutcome::ListChanged);
    QVERIFY(!QFile::exists(changed));
    QVERIFY(ui.texts().isEmpty());
    // Compared as an optional, so that a missing answer cannot pass for "not the same batch".
    QCOMPARE(batch::showsBatch(*store.db, set, *request.shown), std::optional<bool>(false));
    QCOMPARE(batch::showsBatch(*store.db, set, {QStringLiteral("2"), QStringLiteral("1,235.50")}),
             std::optional<bool>(true));
}

// The trail is kept on every store, so a single store's sheet, too, names the
// point of the trail it shows the batch at; its signature lines stay blank.
void TestReviewSheet::auditHashOnEveryStore() {
    ScriptedUi ui;
    TestStore store(&ui);
    addTransfer(store, 1, QStringLiteral("6222000000011111111111"),
                QStringLiteral("6222000000000000000001"), QStringLiteral("张三"),
                QStringLiteral("10.00"));
    // One entry is appended so that the trail has a last hash for the sheet to name.
    audit::Entry entry;
    entry.action = QStringLiteral("import");
    entry.dataSet = QStringLiteral("transfers");
    QVERIFY(audit::append(*store.db, entry));
    const QString hash = audit::lastHash(*store.db);
    // The length is checked first because an empty hash would let the search below succeed on the
    // label alone.
    QCOMPARE(hash.size(), 64);
    const QString text = writeSheet(store, DataSetId::Transfers, QStringLiteral("hash.pdf"));
    // Squeezing also joins a hash that was broken over two lines.
    QVERIFY2(squeezed(text).contains(QStringLiteral("审计日志末条哈希：") + hash),
             qPrintable(text));
    QVERIFY(squeezed(text).contains(QStringLiteral("制单：____")));
}

// Supplies main() with an application object and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestReviewSheet)
#include "tst_reviewsheet.moc"
