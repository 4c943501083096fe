#include <sqlite3.h>

#include <QtTest/QTest>
#include <memory>

#include "batch/BatchImport.h"
#include "batch/DataSets.h"
#include "batch/ReplacedBatches.h"
#include "shell/NewBatch.h"
#include "support/ForeignStores.h"
#include "support/PgTestServer.h"
#include "support/ScriptedUi.h"
#include "support/TeamTestStore.h"
#include "support/TestBackend.h"
#include "team/Team.h"

// A batch that an import, a file load, 新建 or a restore replaced comes back
// as it was, on both engines.
namespace {

using batch::DataSet;
using batch::DataSetId;

// A fresh store on the engine the row names.
struct AnyStore {
    // `oldKind` "version 4": a store as that version made it; `foreign` a
    // statement another program ran on it afterwards.
    AnyStore(const QString& backend, UserInterface* ui, const QString& oldKind = {},
             const char* foreign = nullptr)
        : m_ui(ui) {
        QString error;
        if (backend == QLatin1String("postgresql")) {
            pg = std::make_unique<PgTestDatabase>();
            location = pg->uri;
            if (!schema::createStore(location, schema::kDefaultPassword, &error, 1000))
                QTest::qFail(qPrintable(error), __FILE__, __LINE__);
            // Version 4 as its statements made it: without the kept batches.
            if (!oldKind.isEmpty()) {
                auto c = pg->connect();
                for (const char* sql : {"drop table replaced_record", "drop table replaced_batch",
                                        "update store_version set version = 4", foreign})
                    if (sql && (!c || !pgtest::exec(c.get(), sql, {}, &error)))
                        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
            }
        } else {
            location = dir.path() + QStringLiteral("/userdb.mdb");
            error =
                foreignstore::make(location, oldKind.isEmpty() ? QStringLiteral("store") : oldKind);
            if (error.isEmpty() && foreign)
                error = foreignstore::exec(location, QString::fromUtf8(foreign));
            if (!error.isEmpty()) QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        }
        db = std::make_unique<DBAccess>(location, m_ui);
        db->setFatalHandler([] {});
        db->connect();
    }

    QTemporaryDir dir;
    std::unique_ptr<PgTestDatabase> pg;
    QString location;
    std::unique_ptr<DBAccess> db;

private:
    UserInterface* m_ui;
};

// Texts a store must give back byte for byte: spaces at either end, the
// empty text, a null, a character beyond the BMP, quotes.
const QList<QVariant> kTexts{QStringLiteral("  前后空格  "), QStringLiteral(""), QVariant(),
                             QStringLiteral("😀 表情"), QStringLiteral("O'Brien \"引号\"")};
// The largest amount the store takes, a fen, none, nothing.
const QList<QVariant> kAmounts{qint64(10000000000000), qint64(1), QVariant(), qint64(0),
                               qint64(123456)};
// Two records share a running number: their order is the order they were
// stored in. An integer beyond a double's 53 bits stays exact.
const QList<qint64> kEnterNos{3, 1, 1, 2, 4611686018427387905};

// The fields of record `i` of a fixture batch, in the data set's stored
// columns.
QVariantList fixtureRecord(const DataSet& set, int i) {
    QVariantList values;
    for (int c = 0; c < set.storedColumns.size(); ++c) {
        const QString& column = set.storedColumns[c];
        if (column == QLatin1String("serial_no"))
            values << QStringLiteral("S%1").arg(i);
        else if (column == set.storedAmount)
            values << kAmounts[i % kAmounts.size()];
        else if (column == QLatin1String("enter_no"))
            values << kEnterNos[i % kEnterNos.size()];
        else
            values << kTexts[(i + c) % kTexts.size()];
    }
    return values;
}

QString insertOf(const DataSet& set) {
    QStringList marks;
    for (int i = 0; i < set.storedColumns.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("insert into %1(%2) values(%3)")
        .arg(set.table, set.storedColumns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

void addRecords(DBAccess& db, const DataSet& set, int from, int count) {
    for (int i = from; i < from + count; ++i)
        if (!db.insert(insertOf(set), fixtureRecord(set, i)))
            QTest::qFail("fixture insert failed", __FILE__, __LINE__);
}

// Every stored field of the batch in its order, with its kind: a text "12"
// and an integer 12 differ, so do a null and the empty text.
QStringList typedRows(DBAccess& db, const DataSet& set) {
    auto rs = db.query(batch::storedRecordsQuery(db, set));
    if (!rs) return {QStringLiteral("<query failed>")};
    QStringList out;
    for (const auto& row : rs->rows()) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (!v.isValid() ? QStringLiteral("null")
                                   : QString::fromLatin1(v.metaType().name()) + QLatin1Char(':') +
                                         v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList rowsOf(DBAccess& db, const QString& sql) {
    auto rs = db.query(sql);
    if (!rs) return {QStringLiteral("<query failed>")};
    QStringList out;
    for (const auto& row : rs->rows()) {
        QStringList cells;
        for (const QVariant& v : row) cells << v.toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

qint64 fixtureTotal(int from, int count) {
    qint64 total = 0;
    for (int i = from; i < from + count; ++i) total += kAmounts[i % kAmounts.size()].toLongLong();
    return total;
}

// Replaces the batch of `set` through the one replace every import and load
// uses, with `count` fixture records from `from`; the record at `stopAt` is
// refused.
batchimport::ReplaceOutcome replaceWith(DBAccess& db, UserInterface& ui, const DataSet& set,
                                        int from, int count, const QString& fileName = {},
                                        int stopAt = -1) {
    batchimport::ReplacePlan plan{QStringLiteral("delete from ") + set.table,
                                  QStringLiteral("读写错误"),
                                  QStringLiteral("导入"),
                                  QString(),
                                  set.key,
                                  QStringLiteral("import"),
                                  fileName};
    return batchimport::replaceDataSet(db, ui, plan, count, [&](int index) {
        if (index == stopAt) return batchimport::RecordVerdict::stop(QStringLiteral("拒绝"));
        return db.insert(insertOf(set), fixtureRecord(set, from + index))
                   ? batchimport::RecordVerdict::stored()
                   : batchimport::RecordVerdict::unexpected();
    });
}

QList<batch::KeptBatch> kept(DBAccess& db, const DataSet& set) {
    return batch::keptBatches(db, set).value_or(QList<batch::KeptBatch>{{-1}});
}

using testbackend::bothBackends;

}  // namespace

class TestReplacedBatches : public QObject {
    Q_OBJECT
private slots:
    void storedColumnsAreTheTables_data() { bothBackends(); }
    void storedColumnsAreTheTables();
    void replacedBatchComesBackExactly_data();
    void replacedBatchComesBackExactly();
    void newBatchKeepsWhatItEmpties_data();
    void newBatchKeepsWhatItEmpties();
    void failedOrEmptyReplaceKeepsNothing_data() { bothBackends(); }
    void failedOrEmptyReplaceKeepsNothing();
    void lastTenAreKept_data() { bothBackends(); }
    void lastTenAreKept();
    void restoreAsksFirst_data() { bothBackends(); }
    void restoreAsksFirst();
    void teamStoreRestoreIsAChange();
    void storeOfVersion4KeepsFromNowOn_data() { bothBackends(); }
    void storeOfVersion4KeepsFromNowOn();
    void foreignStoreOfVersion4IsLeftAlone_data() { bothBackends(); }
    void foreignStoreOfVersion4IsLeftAlone();
};

// What is kept is every column of a record: a column added to a table and
// not to its declaration would be lost by a restore.
void TestReplacedBatches::storedColumnsAreTheTables() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    for (DataSetId id : batch::dataSetIds()) {
        const DataSet& data = batch::dataSet(id);
        addRecords(*store.db, data, 0, 1);
        auto rs = store.db->query(QStringLiteral("select * from ") + data.table);
        QVERIFY(rs);
        QStringList columns = rs->columns();
        // Keys and the insertion order the store generates.
        columns.removeAll(QStringLiteral("id"));
        columns.removeAll(QStringLiteral("row_no"));
        QCOMPARE(columns, data.storedColumns);
        QVERIFY(data.storedColumns.contains(data.storedAmount));
    }
}

void TestReplacedBatches::replacedBatchComesBackExactly_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("set");
    for (const char* backend : {"sqlite", "postgresql"})
        for (DataSetId id : batch::dataSetIds())
            QTest::addRow("%s %s", backend, qPrintable(batch::dataSet(id).key))
                << backend << int(id);
}

// Each data set: the batch an import replaced is kept with its count, total,
// reason and file, and comes back with every field as it was, in its order;
// the batch it replaces is kept in its turn.
void TestReplacedBatches::replacedBatchComesBackExactly() {
    QFETCH(QString, backend);
    QFETCH(int, set);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    DBAccess& db = *store.db;
    const DataSet& data = batch::dataSet(DataSetId(set));
    addRecords(db, data, 0, 5);
    const QStringList before = typedRows(db, data);
    QCOMPARE(before.size(), 5);

    QCOMPARE(replaceWith(db, ui, data, 100, 2, QStringLiteral("清单 一月.xlsx")),
             batchimport::ReplaceOutcome::Committed);
    QCOMPARE(typedRows(db, data).size(), 2);
    QList<batch::KeptBatch> batches = kept(db, data);
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches[0].count, 5);
    QCOMPARE(batches[0].totalFen, fixtureTotal(0, 5));
    QCOMPARE(batches[0].userName, QString());
    QCOMPARE(batch::keptReasonText(batches[0]), QStringLiteral("导入清单（清单 一月.xlsx）"));
    QVERIFY(QDateTime::fromString(batches[0].replacedAt, Qt::ISODate).isValid());

    ui.answerQuestion(true);
    QCOMPARE(batch::restoreBatch(db, ui, data, batches[0].id), batch::RestoreOutcome::Restored);
    QVERIFY(ui.scriptDone());
    QCOMPARE(ui.questions, QStringList{batch::kReplaceBatchQuestion});
    QCOMPARE(typedRows(db, data), before);
    QCOMPARE(ui.lastText(), QStringLiteral("已恢复以前的批次：5笔，金额合计100,000,001,234.57元"));
    batches = kept(db, data);
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches[0].count, 2);
    QCOMPARE(batches[0].totalFen, fixtureTotal(100, 2));
    QCOMPARE(batch::keptReasonText(batches[0]), QStringLiteral("恢复以前的批次"));
}

void TestReplacedBatches::newBatchKeepsWhatItEmpties_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("kind");
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s transfers", backend) << backend << int(BatchKind::Transfer);
        QTest::addRow("%s payroll", backend) << backend << int(BatchKind::Payroll);
    }
}

// 新建 keeps the batch it empties in the same transaction; a Cancel keeps
// nothing, and an empty batch emptied again adds nothing.
void TestReplacedBatches::newBatchKeepsWhatItEmpties() {
    QFETCH(QString, backend);
    QFETCH(int, kind);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    DBAccess& db = *store.db;
    const DataSet& data = batch::dataSet(kind == int(BatchKind::Transfer) ? DataSetId::Transfers
                                                                          : DataSetId::Payroll);
    addRecords(db, data, 0, 3);
    const QStringList before = typedRows(db, data);

    ui.answerQuestion(false);
    QCOMPARE(newBatch(db, ui, BatchKind(kind), true), NewBatchOutcome::Cancelled);
    QVERIFY(kept(db, data).isEmpty());

    ui.answerQuestion(true);
    QCOMPARE(newBatch(db, ui, BatchKind(kind), true), NewBatchOutcome::Emptied);
    QVERIFY(typedRows(db, data).isEmpty());
    QList<batch::KeptBatch> batches = kept(db, data);
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batch::keptReasonText(batches[0]), QStringLiteral("新建"));
    QCOMPARE(batches[0].count, 3);

    QCOMPARE(newBatch(db, ui, BatchKind(kind), false), NewBatchOutcome::Emptied);
    QCOMPARE(kept(db, data).size(), 1);

    // An empty batch is replaced without a question, and is not kept.
    QCOMPARE(batch::restoreBatch(db, ui, data, batches[0].id), batch::RestoreOutcome::Restored);
    QVERIFY(ui.scriptDone());
    QCOMPARE(typedRows(db, data), before);
    QVERIFY(kept(db, data).isEmpty());
}

// A replace that is rolled back keeps nothing; nor does the replace of an
// empty batch.
void TestReplacedBatches::failedOrEmptyReplaceKeepsNothing() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    DBAccess& db = *store.db;
    const DataSet& data = batch::dataSet(DataSetId::Payroll);
    QCOMPARE(replaceWith(db, ui, data, 0, 3), batchimport::ReplaceOutcome::Committed);
    QVERIFY(kept(db, data).isEmpty());
    const QStringList before = typedRows(db, data);

    QCOMPARE(replaceWith(db, ui, data, 10, 3, QStringLiteral("坏.csv"), 2),
             batchimport::ReplaceOutcome::Stopped);
    QCOMPARE(ui.lastText(), QStringLiteral("拒绝"));
    QCOMPARE(typedRows(db, data), before);
    QVERIFY(kept(db, data).isEmpty());
    auto records = db.query(QStringLiteral("select count(*) as n from replaced_record"));
    QVERIFY(records);
    QCOMPARE(records->value(QStringLiteral("n")).toInt(), 0);
}

// Twelve replaces keep the last ten batches, newest first, and the records of
// the older ones go with them. The oldest kept can still come back though
// keeping the batch it replaces drops the oldest.
void TestReplacedBatches::lastTenAreKept() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    DBAccess& db = *store.db;
    const DataSet& data = batch::dataSet(DataSetId::Transfers);
    addRecords(db, data, 0, 1);
    for (int size = 2; size <= 13; ++size)
        QCOMPARE(replaceWith(db, ui, data, size * 100, size),
                 batchimport::ReplaceOutcome::Committed);
    QList<batch::KeptBatch> batches = kept(db, data);
    QCOMPARE(batches.size(), batch::kKeptPerDataSet);
    for (int i = 0; i < batches.size(); ++i) QCOMPARE(batches[i].count, 12 - i);
    auto records = db.query(QStringLiteral("select count(*) as n from replaced_record"));
    QVERIFY(records);
    QCOMPARE(records->value(QStringLiteral("n")).toInt(), 75);  // 3 + 4 + ... + 12

    const QStringList current = typedRows(db, data);
    ui.answerQuestion(true);
    QCOMPARE(batch::restoreBatch(db, ui, data, batches.last().id), batch::RestoreOutcome::Restored);
    QCOMPARE(typedRows(db, data).size(), 3);
    batches = kept(db, data);
    QCOMPARE(batches.size(), batch::kKeptPerDataSet);
    QCOMPARE(batches[0].count, 13);
    QCOMPARE(batches.last().count, 4);

    // The batch replaced by the restore comes back as well.
    ui.answerQuestion(true);
    QCOMPARE(batch::restoreBatch(db, ui, data, batches[0].id), batch::RestoreOutcome::Restored);
    QCOMPARE(typedRows(db, data), current);
    // A batch kept no more is said to be so, and nothing changes.
    ui.answerQuestion(true);
    QCOMPARE(batch::restoreBatch(db, ui, data, batches[0].id), batch::RestoreOutcome::Missing);
    QCOMPARE(ui.lastText(), QStringLiteral("该批次已不在以前的批次中，无法恢复"));
    QCOMPARE(typedRows(db, data), current);
}

// Cancel leaves the batch and the kept ones as they are; the kept batches of
// one data set are not another's.
void TestReplacedBatches::restoreAsksFirst() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    DBAccess& db = *store.db;
    const DataSet& bills = batch::dataSet(DataSetId::BillsIssued);
    addRecords(db, bills, 0, 2);
    QCOMPARE(replaceWith(db, ui, bills, 10, 1), batchimport::ReplaceOutcome::Committed);
    const QStringList current = typedRows(db, bills);
    const QList<batch::KeptBatch> batches = kept(db, bills);
    QCOMPARE(batches.size(), 1);
    QVERIFY(kept(db, batch::dataSet(DataSetId::BillsReceived)).isEmpty());

    ui.answerQuestion(false);
    QCOMPARE(batch::restoreBatch(db, ui, bills, batches[0].id), batch::RestoreOutcome::Cancelled);
    QVERIFY(ui.scriptDone());
    QCOMPARE(typedRows(db, bills), current);
    QCOMPARE(kept(db, bills).size(), 1);
    // A record without an amount is a record the question is about.
    const DataSet& payroll = batch::dataSet(DataSetId::Payroll);
    addRecords(db, payroll, 0, 1);
    QCOMPARE(replaceWith(db, ui, payroll, 10, 1), batchimport::ReplaceOutcome::Committed);
    QVERIFY(db.update(QStringLiteral("update laborage set pay_amount=null")));
    ui.answerQuestion(false);
    QCOMPARE(batch::restoreBatch(db, ui, payroll, kept(db, payroll).value(0).id),
             batch::RestoreOutcome::Cancelled);
    QVERIFY(ui.scriptDone());
    QCOMPARE(batch::restoreBatch(db, ui, batch::dataSet(DataSetId::BillsReceived), batches[0].id),
             batch::RestoreOutcome::Missing);
}

// On a team store only a maker restores, while the batch is 制单中; the
// restored batch is 制单中, its only changer the one who restored it, and
// the audit trail says so. Who replaced a batch is kept with it.
void TestReplacedBatches::teamStoreRestoreIsAChange() {
    ScriptedUi ui;
    TeamTestStore store(&ui);
    DBAccess& db = *store.db;
    const DataSet& data = batch::dataSet(DataSetId::Payroll);
    store.logInAs(QStringLiteral("zhang"));
    QCOMPARE(replaceWith(db, ui, data, 0, 2), batchimport::ReplaceOutcome::Committed);
    QCOMPARE(replaceWith(db, ui, data, 10, 1), batchimport::ReplaceOutcome::Committed);
    const QList<batch::KeptBatch> batches = kept(db, data);
    QCOMPARE(batches.size(), 1);
    QCOMPARE(batches[0].userName, QStringLiteral("zhang"));
    const QStringList current = typedRows(db, data);
    ui.clear();

    store.logInAs(QStringLiteral("li"));
    QCOMPARE(batch::restoreBatch(db, ui, data, batches[0].id), batch::RestoreOutcome::Refused);
    QCOMPARE(ui.messages.size(), 1);
    store.logInAs(QStringLiteral("zhang"));
    QVERIFY(team::submit(db, ui, data.key));
    ui.clear();
    QCOMPARE(batch::restoreBatch(db, ui, data, batches[0].id), batch::RestoreOutcome::Refused);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(typedRows(db, data), current);
    store.logInAs(QStringLiteral("li"));
    QVERIFY(team::reject(db, ui, data.key, QStringLiteral("金额不对")));

    store.logInAs(QStringLiteral("wang"));
    ui.answerQuestion(true);
    QCOMPARE(batch::restoreBatch(db, ui, data, batches[0].id), batch::RestoreOutcome::Restored);
    QCOMPARE(typedRows(db, data).size(), 2);
    const auto status = team::batchStatus(db, data.key);
    QVERIFY(status);
    QCOMPARE(status->state, team::BatchState::Making);
    QCOMPARE(rowsOf(db, QStringLiteral("select user_name from batch_changer "
                                       "where data_set='payroll'")),
             QStringList{QStringLiteral("wang")});
    QCOMPARE(rowsOf(db, QStringLiteral("select action, user_name, record_key from "
                                       "audit_log order by id desc limit 1")),
             QStringList{QStringLiteral("restore-batch|wang|2条记录")});
    const QList<batch::KeptBatch> after = kept(db, data);
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0].userName, QStringLiteral("wang"));
    QCOMPARE(after[0].count, 1);
}

// A store of version 4 (made by that version's statements, with a batch in
// it) opens as this version and keeps from the next replace on.
void TestReplacedBatches::storeOfVersion4KeepsFromNowOn() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui, QStringLiteral("version 4"));
    DBAccess& db = *store.db;
    QVERIFY2(db.isConnected(), qPrintable(ui.texts().join('\n')));
    QVERIFY(ui.messages.isEmpty());
    const DataSet& data = batch::dataSet(DataSetId::Transfers);
    addRecords(db, data, 0, 2);
    const QStringList before = typedRows(db, data);
    QCOMPARE(replaceWith(db, ui, data, 10, 1), batchimport::ReplaceOutcome::Committed);
    const QList<batch::KeptBatch> batches = kept(db, data);
    QCOMPARE(batches.size(), 1);
    ui.answerQuestion(true);
    QCOMPARE(batch::restoreBatch(db, ui, data, batches[0].id), batch::RestoreOutcome::Restored);
    QCOMPARE(typedRows(db, data), before);
    // And it opens again as it is now.
    db.disconnect();
    QVERIFY(db.connect());
    QVERIFY(ui.scriptDone());
}

// A store of version 4 that another program changed is refused, and is not
// upgraded on the way.
void TestReplacedBatches::foreignStoreOfVersion4IsLeftAlone() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui, QStringLiteral("version 4"), "create table notes(x text)");
    QVERIFY(!store.db->isConnected());
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY2(ui.messages[0].text.contains(QStringLiteral("含有本程序没有的")),
             qPrintable(ui.messages[0].text));
    if (store.pg) {
        auto c = store.pg->connect();
        QString error;
        auto r = pgtest::exec(c.get(),
                              "select (select max(version) from store_version),"
                              " to_regclass('replaced_batch') is null",
                              {}, &error);
        QVERIFY2(r, qPrintable(error));
        QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 0)), QByteArray("4"));
        QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 1)), QByteArray("t"));
    } else {
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(store.location.toUtf8().constData(), &raw), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(raw,
                                    "select (select user_version from pragma_user_version),"
                                    " (select count(*) from sqlite_master"
                                    " where name='replaced_batch')",
                                    -1, &stmt, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(stmt, 0), 4);
        QCOMPARE(sqlite3_column_int(stmt, 1), 0);
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
    }
}

QTEST_GUILESS_MAIN(TestReplacedBatches)
#include "tst_replacedbatches.moc"
