/*
 * Checks a batch list in two ways and compares them: once with the check that only reports, once
 * with the real import of the same file. Data rows give the list kind, the file content or name,
 * and the expected results; check() and import() map the kind to the matching functions, so both
 * see the same file. The check must run first, on a seeded store whose content is compared before
 * and after it, because the import then changes that store. Expected problems travel as
 * "n|line|message" strings, whose message part must also be what the import shows.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "billpool/BillImport.h"
#include "common/AppContext.h"
#include "payroll/LaborageImport.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "transfer/TransferImport.h"

// The whole-list check: every record the import would refuse, with the
// import's own message, and the store only read.

using batchimport::ListCheckReport;

namespace {

// The data tables carry these values as int, and the tests cast them back with List(list). A new
// kind needs a case in both check() and import().
enum List { Transfers, Payroll, BillsReceived, BillsIssued };

// Seeded into pay_acc by the tests that import, and handed to the transfer import as its payer
// account; the two must stay the same number.
const QString kPayer = QStringLiteral("6222000000011111111111");

// A file that cannot be opened gives an empty array, not a hash.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// What the store holds: its file's bytes on SQLite; on PostgreSQL the rows of
// every table a list or its check could reach.
QByteArray storeContent(TestStore& store) {
    if (!testbackend::onPostgres()) return fileHash(store.path);
    QStringList rows;
    // The rows are sorted because PostgreSQL promises no order without one, and equal content
    // could then compare unequal.
    for (const char* table : {"payment", "laborage", "billpayment", "billoutpayment", "pay_acc",
                              "payee_acc", "person_payee_acc", "user_remark", "chooser_folder",
                              "written_file", "batch_state", "audit_log"})
        rows << store.rows(QStringLiteral("select * from ") + QLatin1String(table) +
                           QStringLiteral(" order by 1"));
    return rows.join(QLatin1Char('\n')).toUtf8();
}

// "n|line|message" for every problem.
QStringList shown(const ListCheckReport& report) {
    QStringList out;
    for (const auto& p : report.problems)
        out << QStringLiteral("%1|%2|%3").arg(p.n).arg(p.lineNo).arg(p.message);
    return out;
}

// Only transfers and payroll are handed the store; the bill checks work from the file alone.
ListCheckReport check(DBAccess& db, List list, const QString& path) {
    switch (list) {
        case Transfers:
            return transfer::checkTransferList(db, path);
        case Payroll:
            return payroll::checkLaborageList(db, path);
        case BillsReceived:
            return billpool::checkBillList(billpool::BillKind::Received, path);
        case BillsIssued:
            return billpool::checkBillList(billpool::BillKind::Issued, path);
    }
    // Reached only by a value outside the enum.
    return {};
}

// The import of the same list, answering its question and chooser; what it
// shows.
QStringList import(AppContext& ctx, ScriptedUi& ui, List list, const QString& path) {
    // Drops what earlier steps showed, so the texts returned belong to this import alone.
    ui.clear();
    switch (list) {
        case Transfers: {
            transfer::ImportSteps steps;
            // Stands in for the file dialog. The path is captured by value, so the function does
            // not depend on the caller's reference.
            steps.chooseFile = [path] { return path; };
            steps.payerAccNo = kPayer;
            transfer::importTransferList(ctx, steps);
            break;
        }
        case Payroll: {
            payroll::ImportSteps steps;
            steps.chooseFile = [path] { return path; };
            payroll::importLaborageList(ctx, steps);
            break;
        }
        case BillsReceived:
        case BillsIssued: {
            billpool::BillImportSteps steps;
            steps.chooseFile = [path] { return path; };
            billpool::importBillList(
                ctx,
                list == BillsReceived ? billpool::BillKind::Received : billpool::BillKind::Issued,
                steps);
            break;
        }
    }
    // Messages captioned "SQL error" are left out, so the result holds the import's own words and
    // can be compared as a whole list.
    QStringList texts;
    for (const auto& m : ui.messages)
        if (m.caption != QLatin1String("SQL error")) texts << m.text;
    return texts;
}

}  // namespace

// Qt Test runs each private slot as a test, and runs X once for every row that X_data adds. Stores
// are made inside the tests, so rows share nothing but the directory.
class TestListCheck : public QObject {
    Q_OBJECT
private slots:
    void reportsEveryBadRecord_data();
    void reportsEveryBadRecord();
    void endsWhereTheImportsLimitDoes();
    void unreadableList();
    void producedLists_data();
    void producedLists();

private:
    // One directory for the whole run, removed with the object; a file written by one row is still
    // there for the next.
    QTemporaryDir m_dir;
};

void TestListCheck::reportsEveryBadRecord_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<QStringList>("lines");  // after the heading
    QTest::addColumn<int>("records");
    QTest::addColumn<QStringList>("problems");

    // A good record, placed between bad ones to show that the check goes on after a refusal and
    // keeps counting.
    const QString t = QStringLiteral("0,6222000000000000000222,张三,,,100,货款");
    // The last record has one comma too few, so its message names the line and the number of
    // fields instead of the record.
    QTest::newRow("transfers: start, middle and end")
        << int(Transfers)
        << QStringList{"2,6222000000000000000222,张三,,,100,货款",
                       t,
                       "0,62220000000000000002,李四,,,100,货款",
                       "",
                       t,
                       "0,6222000000000000000222,张三,,,abc,货款",
                       "0,6222000000000000000222,张三,,100,货款"}
        << 6
        << QStringList{"1|2|第1条记录中的收款人账户类别不可识别，文件导入被中止",
                       "3|4|第3条记录中的收款人账号长度错误，文件导入被中止",
                       "5|7|第5条记录中的金额格式错误，文件导入被中止",
                       "6|8|导入文件格式错误：第8行有6个字段，应为7个"};
    QTest::newRow("transfers: all good")
        << int(Transfers) << QStringList{t, t} << 2 << QStringList{};

    // The register holds 6222000000000000000001 as 王五.
    QTest::newRow("payroll: start, middle and end, against the register")
        << int(Payroll)
        << QStringList{"6222000000000000000001,王六,2,P1,100",
                       "6222000000000000000003,赵七,2,P3,100",
                       "",
                       "6222000000000000000003,赵八,2,P3,100",
                       "6222000000000000000004,钱九,1,123,100",
                       "6222000000000000000005,孙十,2,P5,1.005"}
        << 5
        << QStringList{"1|2|第1条记录中的收款人户名与已保存的记录不符，文件导入被中止",
                       // Compared with the employee the second record would add.
                       "4|5|第4条记录中的收款人户名与已保存的记录不符，文件导入被中止",
                       "5|6|第5条记录中的证件号码格式错误，文件导入被中止",
                       "6|7|第6条记录中的金额格式错误（“1.005”多于两位小数，请在电子表格中用"
                       "ROUND(…,2)将金额舍入到分后重新保存），文件导入被中止"};

    // The third record repeats the number of the second, which was accepted, so only the later one
    // is reported. A seventh digit of 7 is refused where 5 passes.
    QTest::newRow("bills received: repeated number, kind, amounts")
        << int(BillsReceived)
        << QStringList{"1234567000000001,20240101,20240701,1",
                       "1234565000000001,20240101,20240701,1",
                       "1234565000000001,20240101,20240701,2",
                       "1234565000000002,20240101,20240701,x",
                       "1234565000000003,20240101,20240701,1.005"}
        << 5
        << QStringList{"1|2|第1条记录中的票据号格式错，文件导入被中止",
                       "3|4|添加第3条记录时票据号重复，文件导入被中止",
                       "4|5|第4条记录中的金额格式错，文件导入被中止",
                       "5|6|第5条记录中的金额格式错（“1.005”多于两位小数，请在电子表格中用"
                       "ROUND(…,2)将金额舍入到分后重新保存），文件导入被中止"};
    // ACC-1 occurs twice without complaint: a payee account may repeat, unlike a received bill's
    // number.
    QTest::newRow("bills issued: payee account and dates")
        << int(BillsIssued)
        << QStringList{"20240101,20240701,1,甲,ACC.1,某行", "20240101,20240701,1,甲,ACC-1,某行",
                       "2024.01.01,20240701,1,甲,ACC-1,某行"}
        << 3
        << QStringList{"1|2|第1条记录中的收款账号格式错，文件导入被中止",
                       "3|4|第3条记录中的出票日期格式错，文件导入被中止"};
}

// Every refusal is reported; the first one is what the import itself says;
// the store is the same file afterwards.
void TestListCheck::reportsEveryBadRecord() {
    QFETCH(int, list);
    QFETCH(QStringList, lines);
    QFETCH(int, records);
    QFETCH(QStringList, problems);

    ScriptedUi ui;
    TestStore store(&ui);
    AppContext ctx(*store.db, ui, QString());
    store.exec(QStringLiteral("insert into pay_acc(acc_no,acc_name) values(?,'甲公司')"), {kPayer});
    // The saved name that the first payroll record, 王六 for the same account, is refused against.
    store.exec(
        QStringLiteral("insert into person_payee_acc values('6222000000000000000001','王五',"
                       "'2','P1')"));
    // This number is in none of the lists, so the duplicate reported for received bills can only
    // come from the list itself.
    store.exec(
        QStringLiteral("insert into billpayment(bill_no,pay_date,end_date,pay_amt) "
                       "values('1234565000000009','20240101','20240701',100)"));

    // Eight characters of the row's name make the file name. Both transfer rows give transfer.csv;
    // opening with WriteOnly empties the earlier content.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).left(8) +
                                        QStringLiteral(".csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An empty string in the row becomes an empty line. The closing line break must not count as a
    // further record: two good transfers are expected as 2.
    file.write((QStringLiteral("heading\r\n") + lines.join(QStringLiteral("\r\n")) +
                QStringLiteral("\r\n"))
                   .toUtf8());
    file.close();

    // Taken after the seeding and just before the check, so a difference can only come from the
    // check.
    const QByteArray before = storeContent(store);
    const ListCheckReport report = check(*store.db, List(list), path);
    QVERIFY(report.read);
    QCOMPARE(report.records, records);
    QCOMPARE(shown(report), problems);
    QCOMPARE(report.passed(), problems.isEmpty());
    // The check returns its findings in the report and must show nothing itself.
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(storeContent(store), before);

    // The import of the same list stops at the first of them, with its message.
    const QStringList imported = import(ctx, ui, List(list), path);
    // A good list ends in one message, whose wording differs by kind and is compared in
    // producedLists. For a bad one, section() cuts off the two numbers and keeps the rest whole:
    // "1|2|第1条…" gives "第1条…".
    if (problems.isEmpty()) {
        QCOMPARE(imported.size(), 1);
    } else {
        QCOMPARE(imported, QStringList{problems.first().section(QLatin1Char('|'), 2)});
    }
}

void TestListCheck::endsWhereTheImportsLimitDoes() {
    ScriptedUi ui;
    TestStore store(&ui);
    QByteArray bytes = "heading\r\n";
    // Two records beyond the limit of 200, so that stopping at the first can be told from
    // reporting both. Each %1 takes the same number: record 5 has amount 5 and account ACC-5.
    for (int i = 1; i <= 202; ++i)
        bytes += QStringLiteral("20240101,20240701,%1,甲,ACC-%1,某行\r\n").arg(i).toUtf8();
    const QString path = m_dir.filePath(QStringLiteral("limit.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const ListCheckReport report = billpool::checkBillList(billpool::BillKind::Issued, path);
    QCOMPARE(report.records, 201);
    QCOMPARE(shown(report), QStringList{"201|202|导入文件记录条数超过最大处理数，文件导入被中止"});
}

void TestListCheck::unreadableList() {
    ScriptedUi ui;
    TestStore store(&ui);
    const ListCheckReport report =
        transfer::checkTransferList(*store.db, m_dir.filePath(QStringLiteral("none.csv")));
    // No file of this name was written. The reason comes in failure, and a list that was not read
    // must not count as passed.
    QVERIFY(!report.read);
    QVERIFY(!report.passed());
    QCOMPARE(report.failure, QStringLiteral("文件读写错误，导入批量付款文件失败"));
}

// Lists as LibreOffice Calc and Gnumeric save them (tests/data/lists/
// make-produced.sh made them): what the import shows and stores, and what the
// check says of the same file.
void TestListCheck::producedLists_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");     // the import's only message
    QTest::addColumn<QString>("summary");     // the check's closing line; empty: refused alike
    QTest::addColumn<QStringList>("stored");  // empty: the old batch kept

    const QString done = QStringLiteral("导入批量付款文件完毕");
    const QString passed = QStringLiteral("共2条记录，全部通过检查");
    // The empty row between them is line 3.
    const QStringList transfers{"6222021234567890123|1500.00|1", "31001234-5678|25000.50|3"};
    QTest::newRow("LibreOffice xlsx")
        << int(Transfers) << "transfers-libreoffice.xlsx" << done + "（读取工作表“清单”）"
        << "读取工作表“清单”；" + passed << transfers;
    QTest::newRow("LibreOffice CSV, UTF-8, with an empty row")
        << int(Transfers) << "transfers-libreoffice-utf8.csv" << done << passed << transfers;
    // The same rows in another encoding must be stored with the same result as from UTF-8.
    QTest::newRow("LibreOffice CSV, GBK, with an empty row")
        << int(Transfers) << "transfers-libreoffice-gbk.csv" << done << passed << transfers;
    QTest::newRow("Gnumeric xlsx")
        << int(Transfers) << "transfers-gnumeric.xlsx" << done + "（读取工作表“清单”）"
        << "读取工作表“清单”；" + passed << transfers;
    QTest::newRow("Gnumeric CSV, GBK, with an empty row")
        << int(Transfers) << "transfers-gnumeric-gbk.csv" << done << passed << transfers;

    // Refused before any record is looked at, so there is no summary, and the check's failure must
    // equal the import's message.
    const QString notesFirst = QStringLiteral(
        "工作簿的第一个工作表“说明”中没有记录，而工作表“名单”中有记录；导入只读取第一个工作表，"
        "请将清单移到第一个工作表后重新导入，文件导入被中止");
    QTest::newRow("LibreOffice, notes on the first sheet")
        << int(Transfers) << "notes-first-libreoffice.xlsx" << notesFirst << QString()
        << QStringList{};
    QTest::newRow("Gnumeric, notes on the first sheet")
        << int(Transfers) << "notes-first-gnumeric.xlsx" << notesFirst << QString()
        << QStringList{};
    QTest::newRow("LibreOffice ods")
        << int(Transfers) << "transfers-libreoffice.ods"
        << "文件是OpenDocument电子表格（.ods），请在电子表格程序中另存为.xlsx或CSV文件后重新导入，"
           "文件导入被中止"
        << QString() << QStringList{};
    // Here the file can be read and one record is bad: the check gives a summary, while the import
    // shows that record's message and stores nothing.
    QTest::newRow("LibreOffice xlsx, an amount of =100/3")
        << int(Transfers) << "transfers-third-libreoffice.xlsx"
        << "第1条记录中的金额格式错误（“33.3333333333333”多于两位小数，请在电子表格中用"
           "ROUND(…,2)将金额舍入到分后重新保存），文件导入被中止"
        << "读取工作表“清单”；共检查1条记录，其中1条有错误" << QStringList{};
    QTest::newRow("LibreOffice CSV, an account typed as a number")
        << int(Transfers) << "transfers-number-libreoffice.csv"
        << "第1条记录中的收款人账号为数字格式，请将该列设为文本后重新保存，文件导入被中止"
        << "共检查1条记录，其中1条有错误" << QStringList{};
    // Stored bills are compared by number, both dates as eight digits, and amount.
    QTest::newRow("LibreOffice CSV, bills with date cells")
        << int(BillsReceived) << "bills-dates-libreoffice.csv"
        << "导入批量票据文件完毕" << passed
        << QStringList{"1234565000000001|20240105|20240705|1000.00",
                       "1234566000000002|20240315|20240915|2000.50"};
}

void TestListCheck::producedLists() {
    QFETCH(int, list);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(QString, summary);
    QFETCH(QStringList, stored);
    const QString path = QStringLiteral(HDT_TEST_DATA "/lists/produced/") + file;
    // Fails here if the data file is absent, rather than later as a wrong message from the check.
    QVERIFY(QFile::exists(path));

    ScriptedUi ui;
    TestStore store(&ui);
    AppContext ctx(*store.db, ui, QString());
    store.exec(QStringLiteral("insert into pay_acc(acc_no,acc_name) values(?,'甲公司')"), {kPayer});
    // Amounts are stored in fen and compared in yuan, so 1500.00 stands for 150000 stored.
    const QString rows = list == Transfers
                             ? QStringLiteral(
                                   "select rec_acc_no,fen_to_yuan(pay_amt),enter_no "
                                   "from payment order by enter_no")
                             : QStringLiteral(
                                   "select bill_no,pay_date,end_date,"
                                   "fen_to_yuan(pay_amt) from billpayment order by id");
    // An old record shows whether the batch was replaced. Either statement must have exactly one
    // placeholder, as both get the same bound value; in the bill it merely fills pay_date.
    store.exec(list == Transfers
                   ? QStringLiteral("insert into payment(serial_no,pay_acc_no,pay_acc_name,"
                                    "rec_acc_type,rec_acc_no,rec_acc_name,pay_amt,remark,"
                                    "enter_no) values('OLD',?,'甲公司','0','OLD','旧',1,'旧',1)")
                   : QStringLiteral("insert into billpayment(bill_no,pay_date,end_date,pay_amt) "
                                    "values('OLD',?,'20240701',1)"),
               {kPayer});
    const QStringList old = store.rows(rows);

    const ListCheckReport report = check(*store.db, List(list), path);
    // An empty summary marks a file refused as a whole; otherwise the check must have read it,
    // even if it found bad records.
    if (summary.isEmpty()) {
        QVERIFY(!report.read);
        QCOMPARE(report.failure, message);
    } else {
        QVERIFY(report.read);
        QCOMPARE(batchimport::checkSummary(report), summary);
    }
    QCOMPARE(import(ctx, ui, List(list), path), QStringList{message});
    // After a success the rows must be exactly those listed, so OLD must be gone; after a refusal
    // they must be exactly the old ones.
    QCOMPARE(store.rows(rows), stored.isEmpty() ? old : stored);
}

// The class with Q_OBJECT is defined in this source file, so the moc file has to be included below
// it.
QTEST_MAIN(TestListCheck)
#include "tst_listcheck.moc"
