/*
 * Drives the batch checks and the upload-file writers against stores made for each test, with
 * scripted answers in place of dialogs. The writer tests fill a store through addRecords, queue
 * the answers, call Writer::write and compare its outcome with the questions asked, the register's
 * entries and the file on disk. Answers must be queued before write is called, and ui.clear()
 * separates two runs on one store. Changes from outside the program go through execElsewhere on a
 * second connection, either before the run or while the save chooser or a message is up.
 */
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "batch/BatchList.h"
#include "batch/DataSets.h"
#include "batch/WrittenFiles.h"
#include "billpool/BillLists.h"
#include "billpool/BillWriter.h"
#include "common/AppContext.h"
#include "common/ListData.h"
#include "payroll/LaborageList.h"
#include "payroll/LaborageWriter.h"
#include "support/BatchTestSupport.h"
#include "support/ForeignStores.h"
#include "transfer/TransferList.h"
#include "transfer/TransferWriter.h"

// What is checked before a batch is written: records that look like one
// payment twice, and the register of files already written.

using batch::DataSetId;

namespace {

// The payer of each transfer that addRecords inserts, and the one Writer::write puts into the
// context. writerProfile builds the transfer query for the same account, so its digest covers the
// rows that are signed.
const QString kPayer = QStringLiteral("6222000000011111111111");

// Adds records to a data set from "account,amount" (bills received:
// "bill number,amount").
void addRecords(TestStore& store, DataSetId id, const QStringList& records) {
    // Counts from 1, so record 2 has enter_no 2 and serial S2 or L2, and tests can address it that
    // way. Bills get no number here: tests reach them by the table's own id, which follows the
    // order of insertion.
    int n = 0;
    for (const QString& record : records) {
        ++n;
        const QString key = record.section(QLatin1Char(','), 0, 0);
        // Stays text and is turned into fen by yuan_to_fen within the statement, so 100 and 100.00
        // are both stored as 10000, and 0.5 as 50.
        const QString amount = record.section(QLatin1Char(','), 1, 1);
        switch (id) {
            case DataSetId::Transfers:
                store.exec(QStringLiteral(
                               "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,"
                               "rec_acc_no,rec_acc_name,rec_bank_id,pay_amt,remark,enter_no) "
                               "values(?,?,'甲公司','0',?,'收款人','000000000',yuan_to_fen(?),"
                               "'货款',?)"),
                           {QStringLiteral("S%1").arg(n), kPayer, key, amount, n});
                break;
            case DataSetId::Payroll:
                // The wage row holds only the account, and the name comes from this employee row.
                // An account paid twice keeps its one employee row: without the conflict clause
                // the second insert would fail.
                store.exec(
                    QStringLiteral("insert into person_payee_acc(acc_no,acc_name,cert_type,"
                                   "cert_code) values(?,'员工','2',?) on conflict do nothing"),
                    {key, key});
                store.exec(QStringLiteral("insert into laborage(serial_no,acc_no,pay_amount,"
                                          "remark,enter_no) values(?,?,yuan_to_fen(?),'代发',?)"),
                           {QStringLiteral("L%1").arg(n), key, amount, n});
                break;
            case DataSetId::BillsReceived:
                store.exec(
                    QStringLiteral("insert into billpayment(bill_no,pay_date,end_date,"
                                   "pay_amt) values(?,'20240101','20240701',yuan_to_fen(?))"),
                    {key, amount});
                break;
            case DataSetId::BillsIssued:
                // The amount is bound before the account here, the reverse of the other cases,
                // because the placeholders stand in that order in the statement.
                store.exec(QStringLiteral(
                               "insert into billoutpayment(start_date,end_date,pay_amt,rcv_name,"
                               "rcv_accno,rcv_bankname) values('20240101','20240701',"
                               "yuan_to_fen(?),'收款公司',?,'某银行')"),
                           {amount, key});
                break;
        }
    }
}

// Runs `whileChoosing` as the save chooser is open: another program's
// change that the checks before the chooser cannot have seen.
class ChooserUi : public ScriptedUi {
public:
    // Empty unless a test sets it, in which case the chooser only gives the scripted answer.
    std::function<void()> whileChoosing;
    QString chooseSaveFile(const QString& description, const QString& pattern) override {
        // Calling an empty std::function throws, hence the test. The hook runs before the path is
        // returned, so its change is in the store by the time the writer goes on.
        if (whileChoosing) whileChoosing();
        return ScriptedUi::chooseSaveFile(description, pattern);
    }
};

// Runs statements on a connection of its own, as another program would.
void execElsewhere(const QString& storePath, const QString& sql) {
    // A check that fails in this helper returns from the helper alone: the failure is recorded,
    // but the calling test runs on.
    if (testbackend::onPostgres()) {
        QString why;
        const pgtest::Connection other = pgtest::connect(storePath, &why);
        QVERIFY2(other, qPrintable(why));
        // PGRES_COMMAND_OK is the status of a statement that returns no rows, so what is passed
        // here has to be an update or a schema change, not a select.
        const pgtest::Result r(PQexec(other.get(), sql.toUtf8().constData()));
        QVERIFY2(PQresultStatus(r.get()) == PGRES_COMMAND_OK, PQerrorMessage(other.get()));
        return;
    }
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(storePath.toUtf8().constData(), &other), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it, and the connection is closed before
    // the result is checked, since a failing QVERIFY2 returns at once and would leave it open.
    const QString why = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(other);
    QVERIFY2(rc == SQLITE_OK, qPrintable(why));
}

// One store with its scripted user and the context the writers take. The members are initialised
// in the order declared: the store takes the address of ui, and ctx refers to both, so ui has to
// stay first and ctx after the store.
struct Writer {
    ChooserUi ui;
    TestStore store{&ui};
    AppContext ctx{*store.db, ui, QString()};
    // Filled by the signers through the pointer that write hands them. An entry "sign" tells that
    // a run got as far as signing.
    QStringList signerCalls;
    int reloads = 0;  // of the list, by the run

    // Plays the part of the list for a writer: count and total are read from the store at the
    // call, as a list just loaded would show them. A change made later in the run, such as one
    // from whileChoosing, therefore meets panels from before it. The default date is fixed;
    // repeatedWriteAsks passes another one.
    WriterOutcome write(DataSetId id, const QDate& date = QDate(2024, 3, 5)) {
        const auto totals = batch::batchTotals(*store.db, batch::dataSet(id));
        WriterInput input;
        // One more than the number of records but at least 2: three records give 4, while an empty
        // batch, or totals that could not be read, give 2.
        input.gridRows = 1 + std::max(1, totals ? totals->count : 0);
        input.firstCell = QStringLiteral("x");
        // The panels as the list's reload leaves them: the writer signs
        // those and refuses a batch that no longer gives them.
        const StatusPanels panels =
            totals ? batchPanels(QString::number(totals->count), totals->total) : StatusPanels();
        // Slots 1 and 3 of the panels hold the count and the total. Without totals both keep what
        // a default StatusPanels has in them.
        input.panelCount = panels[1];
        input.panelTotal = panels[3];
        input.date = date;
        input.guid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        input.listChanged = [this] { ++reloads; };
        // A signer is built only when the writer calls the factory, and each one built logs into
        // the same list, so a run that never signs leaves no "sign" there.
        const SigningComponentFactory factory = [this] {
            return std::unique_ptr<SigningComponent>(new batchtest::FixedSigner(&signerCalls));
        };
        switch (id) {
            case DataSetId::Transfers:
                // Only the transfer writer is given a payer, and it has to be the account the
                // records were added with.
                ctx.batchPayerAccNo = kPayer;
                return transfer::writeTransferFile(ctx, input, factory);
            case DataSetId::Payroll:
                return payroll::writeLaborageFile(ctx, input, factory);
            case DataSetId::BillsReceived:
                return billpool::writeBillFile(ctx, billpool::BillKind::Received, input, factory);
            case DataSetId::BillsIssued:
                return billpool::writeBillFile(ctx, billpool::BillKind::Issued, input, factory);
        }
        // Not reached for the four data sets, each of which returns from the switch.
        return WriterOutcome::Failed;
    }
    // The entries, newest first. A register that cannot be read gives an empty list, just as one
    // without entries does. The name ends in an underscore because register is a reserved word.
    QList<writtenfiles::WrittenFile> register_() {
        return writtenfiles::history(*store.db).value_or(QList<writtenfiles::WrittenFile>());
    }
};

// Gives the tests a writer's own query and message texts. The query matters for digests: it also
// reads fields that are signed but not listed, such as the payee branch of a transfer, so a scan
// with the list's rows would give another digest than the register holds.
WriterProfile writerProfile(DataSetId id) {
    switch (id) {
        case DataSetId::Transfers:
            return transfer::transferWriterProfile(kPayer);
        case DataSetId::Payroll:
            return payroll::laborageWriterProfile();
        case DataSetId::BillsReceived:
            return billpool::billWriterProfile(billpool::BillKind::Received);
        case DataSetId::BillsIssued:
            return billpool::billWriterProfile(billpool::BillKind::Issued);
    }
    return {};
}

// Lower-case hex, the form in which the register keeps its digests. A file that cannot be opened
// gives a null string, which equals no digest, while an empty file still has one.
QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test named before that suffix. A test that needs a store builds its own, so tests do not
// see each other's records; only m_dir is shared between them.
class TestBatchCheck : public QObject {
    Q_OBJECT
private slots:
    void declaredQueriesAgree_data();
    void declaredQueriesAgree();
    void duplicatePairs_data();
    void duplicatePairs();
    void duplicateQuestionBeforeChooser_data();
    void duplicateQuestionBeforeChooser();
    void duplicateQuestionNamesFirstPairs();
    void zeroAmountQuestionBeforeChooser_data();
    void zeroAmountQuestionBeforeChooser();
    void contentDigestOfStoredValues_data();
    void contentDigestOfStoredValues();
    void registerEntryAfterWrite_data();
    void registerEntryAfterWrite();
    void repeatedWriteAsks();
    void failedWriteIsNotRegistered();
    void changedAfterChecksIsNotSigned_data();
    void changedAfterChecksIsNotSigned();
    void outOfRangeAmountIsNotSigned_data();
    void outOfRangeAmountIsNotSigned();
    void unrecordedFileIsSaid();
    void registerTellsWhatBecameOfFiles_data();
    void registerTellsWhatBecameOfFiles();
    void olderStoreGainsRegister();

private:
    // Lives as long as the test object and is deleted with its contents. As rows and tests share
    // it, the paths below are told apart by data tag, id or a name of their own.
    QTemporaryDir m_dir;
};

// Here and in the other tables the data set travels as an int, which the test turns back with
// DataSetId(id).
void TestBatchCheck::declaredQueriesAgree_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("key");  // the grid's key column
    QTest::newRow("transfers") << int(DataSetId::Transfers) << "serial_no";
    QTest::newRow("payroll") << int(DataSetId::Payroll) << "serial_no";
    QTest::newRow("bills received") << int(DataSetId::BillsReceived) << "id";
    QTest::newRow("bills issued") << int(DataSetId::BillsIssued) << "id";
}

// The grid takes its headings from the declared captions and the review sheet
// its columns from the declared aliases: both queries must give exactly those
// columns, in their order, and the count must be that of the listed rows.
void TestBatchCheck::declaredQueriesAgree() {
    QFETCH(int, id);
    QFETCH(QString, key);
    ScriptedUi ui;
    TestStore store(&ui);
    // The same two records serve all four data sets: for bills received the account simply becomes
    // the bill number.
    addRecords(store, DataSetId(id),
               {QStringLiteral("6222000000000000000001,10"),
                QStringLiteral("6222000000000000000002,0.5")});
    const batch::DataSet& set = batch::dataSet(DataSetId(id));
    QStringList fields;
    for (const batch::DataSetColumn& column : set.columns) fields << column.field;

    const auto rows = store.db->query(set.rowsQuery);
    QVERIFY(rows);
    QCOMPARE(rows->columns(), fields);
    const auto listed = store.db->query(set.listQuery);
    QVERIFY(listed);
    // The list's query puts the grid's key column in front and then has to give the same columns
    // as rowsQuery. The key is not among the declared columns, so it is added to the expectation
    // here.
    QCOMPARE(listed->columns(), QStringList{key} + fields);
    QCOMPARE(listed->recordCount(), 2);
    const auto count = store.db->query(set.listCountQuery);
    QVERIFY(count && !count->eof());
    QCOMPARE(count->value(QStringLiteral("n")).toInt(), 2);
    // The checks before writing read the writer's own rows by these aliases.
    const auto written = store.db->query(writerProfile(DataSetId(id)).query);
    QVERIFY(written);
    // Only the presence of a column counts here, in whatever order or letter case, whereas the
    // columns of the review sheet and the list are compared exactly.
    for (const QString& field : set.duplicateFields + QStringList{set.amountField()})
        QVERIFY2(written->columns().contains(field, Qt::CaseInsensitive), qPrintable(field));
}

// Pairs are numbered from 1 and come in the order of their later record: in a, b, b, a the pair
// 2-3 is complete at record 3 and 1-4 only at record 4. A repeat pairs with the first of its kind,
// so three alike give two pairs and not three.
void TestBatchCheck::duplicatePairs_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("pairs");
    QTest::newRow("none") << QStringList{"a", "b", "c"} << "";
    QTest::newRow("adjacent") << QStringList{"a", "a"} << "1-2";
    QTest::newRow("three alike pair with the first")
        << QStringList{"a", "b", "a", "c", "a"} << "1-3 1-5";
    QTest::newRow("two groups in record order") << QStringList{"a", "b", "b", "a"} << "2-3 1-4";
    QTest::newRow("empty keys never match") << QStringList{"", "", "a"} << "";
}

void TestBatchCheck::duplicatePairs() {
    QFETCH(QStringList, keys);
    QFETCH(QString, pairs);
    QStringList got;
    // The callback is asked for record numbers, which start at 1, while the list is indexed from
    // 0.
    for (const auto& [a, b] :
         batch::duplicatePairsOf<QString>(int(keys.size()), [&](int i) { return keys[i - 1]; }))
        got << QStringLiteral("%1-%2").arg(a).arg(b);
    QCOMPARE(got.join(QLatin1Char(' ')), pairs);
}

// An empty question means that the run goes to the chooser without asking. Amounts match by value:
// 100 and 100.00 are both 10000 fen, while 100.01 is 10001 and no duplicate. Bills received match
// on the number alone, so amounts of 10 and 20 still make a pair.
void TestBatchCheck::duplicateQuestionBeforeChooser_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("question");
    const QString acc1 = QStringLiteral("6222000000000000000001");
    const QString acc2 = QStringLiteral("6222000000000000000002");
    QTest::newRow("transfers: same account and amount")
        << int(DataSetId::Transfers) << QStringList{acc1 + ",100", acc2 + ",100", acc1 + ",100.00"}
        << "第1条与第3条记录的收款账号和金额相同，是否继续生成上传文件？";
    QTest::newRow("transfers: same account, other amount")
        << int(DataSetId::Transfers) << QStringList{acc1 + ",100", acc1 + ",100.01"} << "";
    QTest::newRow("payroll: same employee and amount")
        << int(DataSetId::Payroll) << QStringList{acc1 + ",5000", acc2 + ",5000", acc2 + ",5000"}
        << "第2条与第3条记录的收款账号和金额相同，是否继续生成上传文件？";
    QTest::newRow("bills received: same bill number")
        << int(DataSetId::BillsReceived)
        << QStringList{"1234565000000001,10", "1234565000000002,10", "1234565000000001,20"}
        << "第1条与第3条记录的票据号码相同，是否继续生成上传文件？";
    QTest::newRow("bills issued: same payee account and amount")
        << int(DataSetId::BillsIssued) << QStringList{"ACC-1,10", "ACC-1,10"}
        << "第1条与第2条记录的收款账号和金额相同，是否继续生成上传文件？";
    QTest::newRow("bills issued: other payee")
        << int(DataSetId::BillsIssued) << QStringList{"ACC-1,10", "ACC-2,10"} << "";
}

// Cancel ends the run before the chooser: no file, nothing registered. OK
// goes on to the chooser and writes.
void TestBatchCheck::duplicateQuestionBeforeChooser() {
    QFETCH(int, id);
    QFETCH(QStringList, records);
    QFETCH(QString, question);
    const auto set = DataSetId(id);

    Writer w;
    addRecords(w.store, set, records);
    // The data tag with all but the letters a to z taken out, as a colon is not allowed in file
    // names on Windows: "transfers: same account, other amount" becomes
    // transferssameaccountotheramount.
    const QString out =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())
                           .replace(QRegularExpression(QStringLiteral("[^a-z]")), QString()));
    // The cancelled run goes first on the same store. Had it registered anything, the second run
    // would also ask about a batch written before, and the comparison of its questions would fail.
    if (!question.isEmpty()) {
        w.ui.answerQuestion(false);
        QCOMPARE(w.write(set), WriterOutcome::Cancelled);
        QCOMPARE(w.ui.questions, QStringList{question});
        // No filter noted means that no save chooser was opened.
        QVERIFY(w.ui.filters.isEmpty());
        QVERIFY(w.register_().isEmpty());
        w.ui.clear();
        w.ui.answerQuestion(true);
    }
    w.ui.answerSaveFile(out);
    QCOMPARE(w.write(set), WriterOutcome::Written);
    QCOMPARE(w.ui.questions, question.isEmpty() ? QStringList() : QStringList{question});
    // No answer is left over, so the path queued for the chooser was really asked for.
    QVERIFY(w.ui.scriptDone());
    QCOMPARE(w.register_().size(), 1);
}

// The question about duplicates comes before the one about zeros, and several zero records share
// one question. What counts is the stored amount: 0.00 is zero, 0.01 is 1 fen and is not.
void TestBatchCheck::zeroAmountQuestionBeforeChooser_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("questions");  // in the order asked
    const QString acc1 = QStringLiteral("6222000000000000000001");
    const QString acc2 = QStringLiteral("6222000000000000000002");
    const QString acc3 = QStringLiteral("6222000000000000000003");
    const QString ask = QStringLiteral("记录的金额为0.00元，是否继续生成上传文件？");
    QTest::newRow("transfers: one zero")
        << int(DataSetId::Transfers) << QStringList{acc1 + ",100", acc2 + ",0", acc3 + ",0.01"}
        << QStringList{QStringLiteral("第2条") + ask};
    QTest::newRow("transfers: zero written 0.00, and a duplicate")
        << int(DataSetId::Transfers) << QStringList{acc1 + ",0.00", acc2 + ",5", acc2 + ",5"}
        << QStringList{
               QStringLiteral("第2条与第3条记录的收款账号和金额相同，是否继续生成上传文件？"),
               QStringLiteral("第1条") + ask};
    QTest::newRow("payroll") << int(DataSetId::Payroll)
                             << QStringList{acc1 + ",0", acc2 + ",3000", acc3 + ",0"}
                             << QStringList{QStringLiteral("第1、3条") + ask};
    QTest::newRow("bills received")
        << int(DataSetId::BillsReceived) << QStringList{"1234565000000001,0", "1234565000000002,10"}
        << QStringList{QStringLiteral("第1条") + ask};
    QTest::newRow("bills issued") << int(DataSetId::BillsIssued)
                                  << QStringList{"ACC-1,10", "ACC-2,0"}
                                  << QStringList{QStringLiteral("第2条") + ask};
    // The twelve accounts differ, ending in 01 to 12. With one account throughout, the equal
    // amounts would make the records duplicates and bring up a second question.
    QStringList many;
    for (int i = 1; i <= 12; ++i)
        many << QStringLiteral("62220000000000000000%1,0").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("twelve zeros: the first ten named")
        << int(DataSetId::Transfers) << many
        << QStringList{QStringLiteral("第1、2、3、4、5、6、7、8、9、10条等共12条") + ask};
    QTest::newRow("a fen is no zero")
        << int(DataSetId::Transfers) << QStringList{acc1 + ",0.01", acc2 + ",10"} << QStringList{};
}

// The lists let a zero amount in (the editors do not): before the chooser the
// writer names those records and asks. Cancel ends the run with nothing
// written; OK writes.
void TestBatchCheck::zeroAmountQuestionBeforeChooser() {
    QFETCH(int, id);
    QFETCH(QStringList, records);
    QFETCH(QStringList, questions);
    const auto set = DataSetId(id);

    Writer w;
    addRecords(w.store, set, records);
    if (!questions.isEmpty()) {
        // Passes every question but the last and cancels there. With two questions the run accepts
        // the duplicates and stops at the zeros; with one the loop adds nothing and the first
        // question is cancelled.
        for (int i = 0; i + 1 < questions.size(); ++i) w.ui.answerQuestion(true);
        w.ui.answerQuestion(false);
        QCOMPARE(w.write(set), WriterOutcome::Cancelled);
        QCOMPARE(w.ui.questions, questions);
        QVERIFY(w.ui.filters.isEmpty());
        QVERIFY(w.register_().isEmpty());
        w.ui.clear();
        // This time every question is accepted. They all come up again, because a cancelled run
        // leaves no trace of the answers given.
        for (int i = 0; i < questions.size(); ++i) w.ui.answerQuestion(true);
    }
    // The pattern is applied to the whole name, so it has to spare the dot and the hyphen as well:
    // the first row gives zero-transfersonezero.dat.
    w.ui.answerSaveFile(
        m_dir.filePath(QStringLiteral("zero-%1.dat")
                           .arg(QTest::currentDataTag())
                           .replace(QRegularExpression(QStringLiteral("[^a-z.-]")), QString())));
    QCOMPARE(w.write(set), WriterOutcome::Written);
    QCOMPARE(w.ui.questions, questions);
    QVERIFY(w.ui.scriptDone());
    QCOMPARE(w.register_().size(), 1);
}

// Eight equal records each pair with the first, from 1-2 to 1-8, which makes seven pairs. The
// question spells out five of them and sums up the other two, so its length stays bounded however
// many there are.
void TestBatchCheck::duplicateQuestionNamesFirstPairs() {
    Writer w;
    QStringList records;
    for (int i = 0; i < 8; ++i) records << QStringLiteral("6222000000000000000001,1");
    addRecords(w.store, DataSetId::Transfers, records);
    const auto scan = batch::scanBatch(*w.store.db, batch::dataSet(DataSetId::Transfers));
    QVERIFY(scan);
    QCOMPARE(scan->duplicates.size(), 7);
    QCOMPARE(batch::duplicateQuestion(batch::dataSet(DataSetId::Transfers), scan->duplicates),
             QStringLiteral("第1条与第2条记录的收款账号和金额相同；\n"
                            "第1条与第3条记录的收款账号和金额相同；\n"
                            "第1条与第4条记录的收款账号和金额相同；\n"
                            "第1条与第5条记录的收款账号和金额相同；\n"
                            "第1条与第6条记录的收款账号和金额相同；\n"
                            "另有2对记录的收款账号和金额相同，是否继续生成上传文件？"));
}

// Each row is the set clause of an update on record 2, so it can hold SQL expressions as well as
// plain values.
void TestBatchCheck::contentDigestOfStoredValues_data() {
    QTest::addColumn<QString>("assignment");  // what record 2 holds instead
    QTest::addColumn<int>("duplicates");      // pairs found with record 1
    QTest::newRow("plain") << "remark='货款'" << 0;
    // Record 1 has this account and 1 yuan, which is 100 fen. The spaces around the account must
    // not hide that record 2 now pays the same again.
    QTest::newRow("spaces around an account")
        << "rec_acc_no=' 6222000000000000000001 ', pay_amt=100" << 1;
    // The rows from here to the byte-order mark try the ends of a text. QString::trimmed, which
    // the test applies to the list's texts, takes off tabs, no-break spaces and ideographic spaces
    // too, but leaves a byte-order mark in place, so the scan has to draw the line at the same
    // characters.
    QTest::newRow("ideographic space at the end") << "remark='货款　'" << 0;
    QTest::newRow("ideographic space first") << "remark='　货款'" << 0;
    QTest::newRow("space after Chinese text") << "remark='货款 '" << 0;
    using testbackend::characterSql;
    QTest::newRow("Chinese text after a tab") << "remark=" + characterSql(9) + "||'货款'" << 0;
    QTest::newRow("no-break space first") << "remark=" + characterSql(160) + "||'b'" << 0;
    QTest::newRow("byte-order mark first") << "rec_acc_name=" + characterSql(65279) + "||'x'" << 0;
    QTest::newRow("only spaces") << "rec_acc_no='   '" << 0;
    QTest::newRow("empty and null") << "remark='', rec_acc_name=null" << 0;
    QTest::newRow("an integer") << "remark=-12" << 0;
    QTest::newRow("a real number") << "remark=1.5" << 0;
    // PostgreSQL keeps no text that is not UTF-8: SQLite's file may.
    if (!testbackend::onPostgres())
        QTest::newRow("bytes that are no UTF-8") << "remark=cast(x'41ff42' as text)" << 0;
}

// The content digest is that of the texts the list shows, whatever form the
// store keeps them in: a digest that changed with the reading would no longer
// find the batches written before.
void TestBatchCheck::contentDigestOfStoredValues() {
    QFETCH(QString, assignment);
    QFETCH(int, duplicates);
    Writer w;
    addRecords(w.store, DataSetId::Transfers,
               {"6222000000000000000001,1", "6222000000000000000002,2"});
    // The assignment is joined into the statement and not bound, as a bound value could be neither
    // a cast nor a concatenation.
    QVERIFY(w.store.db->update(QStringLiteral("update payment set ") + assignment +
                               QStringLiteral(" where enter_no=2")));
    const batch::DataSet& set = batch::dataSet(DataSetId::Transfers);
    const auto scan = batch::scanBatch(*w.store.db, set);
    QVERIFY(scan);
    QCOMPARE(scan->duplicates.size(), duplicates);

    // Builds the expected digest by hand: the set's key, the count and the total, then the fields
    // of each record in order, each text followed by a zero byte. That byte keeps neighbours
    // apart: without it the fields ab and c would hash like a and bc. Its length is given as 1,
    // since a view made from the literal alone would end before the zero.
    QCryptographicHash expected(QCryptographicHash::Sha256);
    const auto add = [&expected](const QString& text) {
        expected.addData(text.toUtf8());
        expected.addData(QByteArrayView("\0", 1));
    };
    const auto totals = batch::batchTotals(*w.store.db, set);
    QVERIFY(totals);
    add(set.key);
    add(QString::number(totals->count));
    add(totals->total);
    // The review sheet's records carry the texts of the list's own reading.
    const auto listed = w.store.db->queryTexts(set.rowsQuery);
    QVERIFY(listed);
    std::vector<QStringList> read;
    // A chunk size of 1 brings one record per call, which is why chunk.first() is enough, and
    // makes the reading resume after every record.
    QVERIFY(batch::forEachChunk(*w.store.db, set, 1, [&](const QList<batch::BatchRecord>& chunk) {
        read.push_back(chunk.first().fields);
        for (const QString& field : chunk.first().fields) add(field);
        return true;
    }));
    QCOMPARE(read.size(), listed->size());
    for (size_t row = 0; row < read.size(); ++row) {
        QStringList trimmed;
        // The chunks are to give the list's texts without outer spaces, so those are trimmed
        // before the two are compared.
        for (const QString& field : listed->at(row)) trimmed << field.trimmed();
        QCOMPARE(read[row], trimmed);
    }
    QCOMPARE(scan->contentSha256, QString::fromLatin1(expected.result().toHex()));

    // The review sheet's scan finds the same records without the digest.
    const auto undigested = batch::scanBatch(*w.store.db, set, {}, batch::ScanDigest::Skipped);
    QVERIFY(undigested);
    QCOMPARE(undigested->duplicates, scan->duplicates);
    QCOMPARE(undigested->zeroAmounts, scan->zeroAmounts);
    QVERIFY(undigested->contentSha256.isEmpty());
}

// Totals are in fen: 1234.5 and 0.51 yuan make 123450 + 51 = 123501. The single bill of
// 100000000000 yuan makes 10000000000000 fen, which no 32-bit integer holds, hence qint64.
void TestBatchCheck::registerEntryAfterWrite_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<qint64>("totalFen");
    QTest::newRow("transfers") << int(DataSetId::Transfers)
                               << QStringList{"6222000000000000000001,1234.5",
                                              "6222000000000000000002,0.51"}
                               << qint64(123501);
    QTest::newRow("payroll") << int(DataSetId::Payroll)
                             << QStringList{"6222000000000000000001,5000"} << qint64(500000);
    QTest::newRow("bills received")
        << int(DataSetId::BillsReceived) << QStringList{"1234565000000001,100000000000"}
        << qint64(10000000000000);
    QTest::newRow("bills issued") << int(DataSetId::BillsIssued)
                                  << QStringList{"A1,1", "A2,2", "A3,3"} << qint64(600);
}

void TestBatchCheck::registerEntryAfterWrite() {
    QFETCH(int, id);
    QFETCH(QStringList, records);
    QFETCH(qint64, totalFen);
    const auto set = DataSetId(id);
    Writer w;
    addRecords(w.store, set, records);
    const QString out = m_dir.filePath(QStringLiteral("register-%1.dat").arg(id));
    w.ui.answerSaveFile(out);
    // A second of slack, so that a time kept in whole seconds passes too: a write at 10:00:05.700
    // noted as 10:00:05 is still after 10:00:04.600.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QCOMPARE(w.write(set), WriterOutcome::Written);

    const auto entries = w.register_();
    QCOMPARE(entries.size(), 1);
    const writtenfiles::WrittenFile& e = entries.first();
    QCOMPARE(e.dataSet, batch::dataSet(set).key);
    QCOMPARE(e.path, out);
    QVERIFY(e.writtenAt >= before && e.writtenAt <= QDateTime::currentDateTime());
    QCOMPARE(e.recordCount, int(records.size()));
    QCOMPARE(e.totalFen, std::optional<qint64>(totalFen));
    // Taken from the bytes on disk after the run, so the register's digest has to be that of the
    // finished file.
    QCOMPARE(e.fileSha256, sha256Of(out));
    QVERIFY2(e.digestText.contains(QStringLiteral("<k>digestedData:</k><v>ZGlnZXN0</v>")),
             qPrintable(e.digestText));
    // The digest of the fields signed, as checked before the chooser.
    QCOMPARE(e.contentSha256,
             batch::scanBatch(*w.store.db, batch::dataSet(set), writerProfile(set).query)
                 ->contentSha256);
}

// The same batch written again, on another day too, asks first; a changed
// batch does not.
void TestBatchCheck::repeatedWriteAsks() {
    Writer w;
    addRecords(w.store, DataSetId::Payroll, {"6222000000000000000001,5000"});
    const QString first = m_dir.filePath(QStringLiteral("first.dfz"));
    w.ui.answerSaveFile(first);
    QCOMPARE(w.write(DataSetId::Payroll), WriterOutcome::Written);
    // Taken from the register, as the question quotes the recorded time to the minute; the clock
    // could have moved on to the next one by now.
    const auto written = w.register_().first();
    const QString question = QStringLiteral("该批次已于 ") +
                             written.writtenAt.toString(QStringLiteral("yyyy-MM-dd hh:mm")) +
                             QStringLiteral(" 生成过上传文件 ") + QDir::toNativeSeparators(first) +
                             QStringLiteral("，是否再次生成？");

    w.ui.clear();
    w.ui.answerQuestion(false);
    // The date is not among the texts of the content digest, so the batch is recognised on the
    // next day as well.
    QCOMPARE(w.write(DataSetId::Payroll, QDate(2024, 3, 6)), WriterOutcome::Cancelled);
    QCOMPARE(w.ui.questions, QStringList{question});
    QVERIFY(w.ui.filters.isEmpty());
    QCOMPARE(w.register_().size(), 1);

    // Accepting the question writes the batch once more and adds an entry to the register; the
    // older one stays, with the same content digest.
    w.ui.clear();
    const QString second = m_dir.filePath(QStringLiteral("second.dfz"));
    w.ui.answerQuestion(true);
    w.ui.answerSaveFile(second);
    QCOMPARE(w.write(DataSetId::Payroll), WriterOutcome::Written);
    const auto entries = w.register_();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.first().path, second);  // newest first
    QCOMPARE(entries.first().contentSha256, entries.last().contentSha256);

    w.ui.clear();
    // One fen more, 500001 instead of 500000, changes both the field and the total in the digest,
    // so neither of the two earlier entries matches and no question comes.
    w.store.exec(QStringLiteral("update laborage set pay_amount=pay_amount+1"));
    w.ui.answerSaveFile(m_dir.filePath(QStringLiteral("third.dfz")));
    QCOMPARE(w.write(DataSetId::Payroll), WriterOutcome::Written);
    QVERIFY(w.ui.questions.isEmpty());
    QCOMPARE(w.register_().size(), 3);
}

// The folder chosen does not exist, so the file cannot be created. An entry made ahead of the file
// would be left behind here.
void TestBatchCheck::failedWriteIsNotRegistered() {
    Writer w;
    addRecords(w.store, DataSetId::BillsIssued, {"A1,1"});
    w.ui.answerSaveFile(m_dir.filePath(QStringLiteral("no-such-folder/bills.pjz")));
    QCOMPARE(w.write(DataSetId::BillsIssued), WriterOutcome::Failed);
    QVERIFY(w.register_().isEmpty());
}

// None of these changes alters the count or the total, so the status panels cannot give them away:
// only a comparison of the fields themselves can.
void TestBatchCheck::changedAfterChecksIsNotSigned_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("change");  // made while the chooser is open; "" for none
    const int transfers = int(DataSetId::Transfers);
    QTest::newRow("nothing changed") << transfers << "";
    QTest::newRow("payee account") << transfers
                                   << "update payment set rec_acc_no='6222029999999999999' "
                                      "where enter_no=1";
    // The records hold 100 and 200 fen and come out as 200 and 100, so the total stays at 300.
    QTest::newRow("amounts swapped") << transfers
                                     << "update payment set pay_amt=case enter_no when 1 then "
                                        "200 when 2 then 100 end";
    // Signed, though the list does not show it.
    QTest::newRow("payee branch") << transfers
                                  << "update payment set rec_bank_id='999999999' where enter_no=2";
    QTest::newRow("payroll purpose")
        << int(DataSetId::Payroll) << "update laborage set remark='奖金' where enter_no=2";
    // The name is kept in the employee table and the wage rows stay as they are, yet it is signed
    // with them and has to count as a change of the batch.
    QTest::newRow("payroll employee name")
        << int(DataSetId::Payroll) << "update person_payee_acc set acc_name='他人'";
    QTest::newRow("bill number") << int(DataSetId::BillsReceived)
                                 << "update billpayment set bill_no='9999999999999999' where id=1";
    QTest::newRow("bill payee account")
        << int(DataSetId::BillsIssued) << "update billoutpayment set rcv_accno='B9' where id=2";
}

// The records signed are those checked before the chooser: a change that
// keeps the count and the total still reloads the list and writes nothing.
void TestBatchCheck::changedAfterChecksIsNotSigned() {
    QFETCH(int, id);
    QFETCH(QString, change);
    const auto set = DataSetId(id);
    Writer w;
    addRecords(w.store, set,
               set == DataSetId::Transfers || set == DataSetId::Payroll
                   ? QStringList{"6222000000000000000001,1", "6222000000000000000002,2"}
               : set == DataSetId::BillsReceived
                   ? QStringList{"1234565000000001,1", "1234565000000002,2"}
                   : QStringList{"A1,1", "A2,2"});
    // A folder of this run's own, so that the listing at the end can demand that it is empty, with
    // no temporary or hidden file left either. m_dir holds files of other tests.
    QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("changed.dat"));
    w.ui.answerSaveFile(out);
    // Falls between the checks and the signing. It also needs the writer to hold no write
    // transaction while the chooser is open: on SQLite the second connection could not make its
    // change then.
    w.ui.whileChoosing = [&] {
        if (!change.isEmpty()) execElsewhere(w.store.path, change);
    };

    const WriterOutcome outcome = w.write(set);

    QVERIFY(w.ui.scriptDone());
    const auto entries = w.register_();
    // The counterpart to the changes: a comparison that refused every batch would pass all the
    // other rows and fail in this one.
    if (change.isEmpty()) {
        QCOMPARE(outcome, WriterOutcome::Written);
        QCOMPARE(w.reloads, 0);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().contentSha256,
                 batch::scanBatch(*w.store.db, batch::dataSet(set), writerProfile(set).query)
                     ->contentSha256);
        return;
    }
    QCOMPARE(outcome, WriterOutcome::ListChanged);
    QCOMPARE(w.reloads, 1);
    QCOMPARE(w.ui.texts(), QStringList{kListChangedMessage});
    // The change has to be noticed before the signer is asked to sign, not afterwards with the
    // signature thrown away.
    QVERIFY(!w.signerCalls.contains(QStringLiteral("sign")));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
    QVERIFY(entries.isEmpty());
    // A transaction left open on this way out would keep the store locked for other programs while
    // the user looks at the list again.
    QVERIFY(!w.store.db->inTransaction());
}

// Amounts are in fen, as they go into the column directly and not through yuan_to_fen. The limit
// of 10000000000000 fen is 100000000000.00 yuan and is itself allowed; one fen more is shown as
// 100000000000.01. A negative amount keeps its sign, so -500 is shown as -5.00.
void TestBatchCheck::outOfRangeAmountIsNotSigned_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("fen");    // stored in record 2 from outside
    QTest::addColumn<QString>("shown");  // as the message names it; "" when writable
    const int transfers = int(DataSetId::Transfers);
    QTest::newRow("at the limit") << transfers << "10000000000000"
                                  << "";
    // Asked about, not refused (zeroAmountQuestionBeforeChooser).
    QTest::newRow("zero") << transfers << "0"
                          << "";
    QTest::newRow("a fen above") << transfers << "10000000000001"
                                 << "100000000000.01";
    QTest::newRow("far above") << transfers << "99999999999999"
                               << "999999999999.99";
    QTest::newRow("negative") << transfers << "-1"
                              << "-0.01";
    QTest::newRow("payroll") << int(DataSetId::Payroll) << "99999999999999"
                             << "999999999999.99";
    QTest::newRow("bills received") << int(DataSetId::BillsReceived) << "99999999999999"
                                    << "999999999999.99";
    QTest::newRow("bills issued") << int(DataSetId::BillsIssued) << "-500"
                                  << "-5.00";
}

// A store edited from outside: an amount no import takes is not signed, the
// run names its record, and the list does not read the total out as valid.
void TestBatchCheck::outOfRangeAmountIsNotSigned() {
    QFETCH(int, id);
    QFETCH(QString, fen);
    QFETCH(QString, shown);
    const auto set = DataSetId(id);
    Writer w;
    addRecords(w.store, set,
               set == DataSetId::Transfers || set == DataSetId::Payroll
                   ? QStringList{"6222000000000000000001,1", "6222000000000000000002,2",
                                 "6222000000000000000003,3"}
               : set == DataSetId::BillsReceived
                   ? QStringList{"1234565000000001,1", "1234565000000002,2", "1234565000000003,3"}
                   : QStringList{"A1,1", "A2,2", "A3,3"});
    const QString table = set == DataSetId::Transfers       ? QStringLiteral("payment")
                          : set == DataSetId::Payroll       ? QStringLiteral("laborage")
                          : set == DataSetId::BillsReceived ? QStringLiteral("billpayment")
                                                            : QStringLiteral("billoutpayment");
    // The payroll table names its amount column differently from the other three.
    const QString amount =
        set == DataSetId::Payroll ? QStringLiteral("pay_amount") : QStringLiteral("pay_amt");
    // addRecords numbers transfers and wages by enter_no, while bills have only the id given by
    // the table.
    const QString second = set == DataSetId::Transfers || set == DataSetId::Payroll
                               ? QStringLiteral("enter_no=2")
                               : QStringLiteral("id=2");
    execElsewhere(w.store.path,
                  QStringLiteral("update %1 set %2=%3 where %4").arg(table, amount, fen, second));
    // Loaded after the change from outside, so its panels describe the edited store.
    const ListData list = set == DataSetId::Transfers ? transfer::transferList(*w.store.db)
                          : set == DataSetId::Payroll
                              ? payroll::laborageList(*w.store.db)
                              : billpool::billList(*w.store.db, set == DataSetId::BillsReceived
                                                                    ? billpool::BillKind::Received
                                                                    : billpool::BillKind::Issued);
    // Holds for every row: an amount out of range does not make the panels invalid but shows in
    // panel 5 alone.
    QVERIFY(list.panelsValid);
    const QString out = m_dir.filePath(QStringLiteral("range-%1.dat").arg(QTest::currentDataTag()));
    // A zero brings up its question before the chooser, so the run with fen 0 needs one answer
    // more than the others.
    if (fen == QLatin1String("0")) w.ui.answerQuestion(true);
    w.ui.answerSaveFile(out);

    const WriterOutcome outcome = w.write(set);

    if (shown.isEmpty()) {
        QCOMPARE(outcome, WriterOutcome::Written);
        // At the limit, records 1 and 3 bring the total to 100000000004 yuan, more than one record
        // may hold, and the batch is still written and its total read out: the range applies to
        // each amount and not to the sum.
        QVERIFY(list.panels[5] != outOfRangePanel(2));
        QVERIFY(list.panels[5].endsWith(QChar(u'元')) || list.panels[5].endsWith(QChar(u'整')));
        return;
    }
    QCOMPARE(list.panels[5], outOfRangePanel(2));
    QCOMPARE(outcome, WriterOutcome::Failed);
    // First the reason with record and amount, then the writer's general failure text. The
    // parentheses around the list keep the commas within its braces from splitting the macro's
    // arguments.
    QCOMPARE(w.ui.texts(),
             (QStringList{QStringLiteral("第2条记录的金额") + shown +
                              QStringLiteral("超出范围（0至100000000000元，最多两位小数），"
                                             "请修改该记录后重新生成"),
                          writerProfile(set).failure}));
    QVERIFY(!w.signerCalls.contains(QStringLiteral("sign")));
    QVERIFY(!QFile::exists(out));
    QVERIFY(w.register_().isEmpty());
}

// A file the register cannot take is said to be written but not recorded,
// in place of the completion and without the store's own message first.
void TestBatchCheck::unrecordedFileIsSaid() {
    Writer w;
    addRecords(w.store, DataSetId::BillsIssued, {"A1,1"});
    const QString out = m_dir.filePath(QStringLiteral("unrecorded.pjz"));
    w.ui.answerSaveFile(out);
    // The moment matters: when the prompt appears, the checks that read the register are over, so
    // dropping the table then lets the file be written and only its entry fail. Dropped before the
    // run, the table would already be missing for the check on repeated batches.
    const QString prompt = writerProfile(DataSetId::BillsIssued).signingPrompt;
    w.ui.onMessage = [&](const QString& text) {
        if (text == prompt) execElsewhere(w.store.path, QStringLiteral("drop table written_file"));
    };

    QCOMPARE(w.write(DataSetId::BillsIssued), WriterOutcome::WrittenUnrecorded);

    // Just two texts, so neither a completion nor a separate store message may appear. The reason
    // after kUnrecordedMessage is the database's own wording, which differs between the two
    // backends.
    QCOMPARE(
        w.ui.texts(),
        (QStringList{prompt, kUnrecordedMessage +
                                 (testbackend::onPostgres()
                                      ? QStringLiteral("relation \"written_file\" does not exist")
                                      : QStringLiteral("no such table: written_file"))}));
    QCOMPARE(w.ui.messages.last().icon, MsgIcon::Warning);
    // The file stays, since it is complete and signed and only its entry is missing.
    QVERIFY(QFile::exists(out));
}

// An emptied file counts as changed, not as gone. A folder under the file's name counts as gone,
// for the name existing is not enough: there has to be a file.
void TestBatchCheck::registerTellsWhatBecameOfFiles_data() {
    QTest::addColumn<QString>("after");  // what becomes of the file
    QTest::addColumn<QString>("state");
    QTest::newRow("kept") << ""
                          << "存在";
    QTest::newRow("changed") << "append"
                             << "已改变";
    QTest::newRow("emptied") << "empty"
                             << "已改变";
    QTest::newRow("removed") << "remove"
                             << "已不存在";
    QTest::newRow("a folder in its place") << "folder"
                                           << "已不存在";
}

// Written to a name relative to the current folder, the file is registered
// under its absolute path, and the register says whether it is still there
// as written.
void TestBatchCheck::registerTellsWhatBecameOfFiles() {
    QFETCH(QString, after);
    QFETCH(QString, state);
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    Writer w;
    addRecords(w.store, DataSetId::BillsIssued, {"A1,1"});
    w.ui.answerSaveFile(QStringLiteral("relative.pjz"));
    const WriterOutcome outcome = w.write(DataSetId::BillsIssued);
    // The current folder belongs to the whole process. It is put back before the outcome is
    // compared, because a failing QCOMPARE returns at once and would leave later tests in a folder
    // that is deleted with this one.
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(outcome, WriterOutcome::Written);
    const QString written = folder.filePath(QStringLiteral("relative.pjz"));
    auto entries = w.register_();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().path, QFileInfo(written).absoluteFilePath());

    QFile file(written);
    if (after == QLatin1String("append")) {
        QVERIFY(file.open(QIODevice::Append));
        file.write(" ");
        file.close();
    } else if (after == QLatin1String("empty")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.close();
    } else if (after == QLatin1String("remove")) {
        QVERIFY(file.remove());
    } else if (after == QLatin1String("folder")) {
        // The file has to go first, as mkdir fails on a name already in use.
        QVERIFY(file.remove());
        QVERIFY(QDir().mkdir(written));
    }
    // The entry was read before the file was touched, so the state can only come from looking at
    // the disk now.
    QCOMPARE(writtenfiles::fileStateText(writtenfiles::fileState(entries.first())), state);
}

// A store made before the register existed opens as it was and gains the
// table; its version is recorded.
void TestBatchCheck::olderStoreGainsRegister() {
    HDT_SQLITE_FILE_ONLY();
    ScriptedUi ui;
    QString path;
    QTemporaryDir dir;
    {
        TestStore store(&ui);
        addRecords(store, DataSetId::Transfers, {"6222000000000000000001,1"});
        // Closed before the copy, so that the one file holds everything and nothing is left in a
        // journal beside it.
        store.db->disconnect();
        QVERIFY(QFile::copy(store.path, dir.filePath(QStringLiteral("old.mdb"))));
    }
    path = dir.filePath(QStringLiteral("old.mdb"));
    {
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        // Takes the copy back to an older form. The version goes down together with the tables:
        // with the current number the store could pass for up to date and the missing tables would
        // not be added.
        QCOMPARE(
            sqlite3_exec(
                raw,
                (foreignstore::kDropTeamTables +
                 QStringLiteral(
                     "drop table written_file; drop table chooser_folder; pragma user_version=1"))
                    .toUtf8()
                    .constData(),
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(raw);
    }
    DBAccess db(path, &ui);
    // Does nothing on a fatal error, which leaves it to the checks that follow to fail the test.
    db.setFatalHandler([] {});
    QVERIFY(db.connect());
    // The upgrade runs without a word to the user.
    QVERIFY(ui.messages.isEmpty());
    auto version = db.query(QStringLiteral("pragma user_version"));
    QVERIFY(version);
    // Raised from the 1 set above to the current number by connect() alone, and the one transfer
    // added before the copy has to be there still.
    QCOMPARE(version->rows()[0][0].toInt(), schema::kVersion);
    QCOMPARE(db.query(QStringLiteral("select count(*) from payment"))->rows()[0][0].toInt(), 1);
    // Asks only whether the register can be read; the entry written next shows that the new table
    // takes one and gives it back.
    QVERIFY(writtenfiles::history(db));
    QVERIFY(writtenfiles::record(
        db, {QStringLiteral("transfers"), QStringLiteral("/x.plz"), QDateTime::currentDateTime(), 1,
             100, QStringLiteral("ab"), QStringLiteral("d"), QStringLiteral("c")}));
    QCOMPARE(writtenfiles::history(db)->size(), 1);
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestBatchCheck)
#include "tst_batchcheck.moc"
