#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest/QTest>

#include "common/Amount.h"
#include "store/StoreCopy.h"
#include "support/PgTestServer.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "team/Audit.h"
#include "team/Team.h"

// A whole store copied from one engine to the other and back: every table and
// row as it was, the batches' totals exact, a team store still a team store
// with a trail that holds, and a target that is not empty, or a copy that
// fails, leaving the target as it was.
class TestCopyStore : public QObject {
    Q_OBJECT
private slots:
    void tablesAreEachEnginesTables();
    void roundTripKeepsEveryRow();
    void totalsExactForLargestBatch();
    void teamStoreStaysTeamStore();
    void refusedTargetsUnchanged_data();
    void refusedTargetsUnchanged();
    void failedCopyLeavesTargetEmpty_data();
    void failedCopyLeavesTargetEmpty();
    void restoreServerStore_data();
    void restoreServerStore();
};

namespace {

std::unique_ptr<DBAccess> openStore(const QString& location, UserInterface* ui) {
    auto db = std::make_unique<DBAccess>(location, ui);
    db->setFatalHandler([] {});
    return db;
}

// Every row of every table, in insertion order, its fields as typed texts
// (so that an integer copied as a text would differ), without the engine's own
// insertion column.
QStringList dump(DBAccess& db) {
    QStringList out;
    for (const QString& table : schema::tableNames()) {
        const auto rs = db.query(
            QStringLiteral("select * from %1 order by %2").arg(table, db.insertionOrder()));
        if (!rs) return {QStringLiteral("<query failed: %1>").arg(table)};
        for (const auto& row : rs->rows()) {
            QStringList cells{table};
            for (int c = 0; c < int(row.size()); ++c) {
                if (rs->columns()[c] == QLatin1String("row_no")) continue;
                const QVariant& v = row[size_t(c)];
                cells << (v.isNull()
                              ? QStringLiteral("<null>")
                              : QStringLiteral("%1:%2").arg(
                                    v.typeId() == QMetaType::LongLong ? "i" : "t", v.toString()));
            }
            out << cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

// The public tables of a PostgreSQL database, through libpq itself.
QStringList pgTables(PgTestDatabase& pg) {
    auto c = pg.connect();
    QString error;
    auto r = pgtest::exec(c.get(),
                          "select table_name from information_schema.tables where "
                          "table_schema = 'public' order by table_name",
                          {}, &error);
    QStringList out;
    for (int i = 0; r && i < PQntuples(r.get()); ++i)
        out << QString::fromUtf8(PQgetvalue(r.get(), i, 0));
    return out;
}

// A single store with a batch of every data set, master data, a register
// entry, a chooser folder and the trail.
void fillStore(TestStore& store) {
    store.exec(
        QStringLiteral("insert into pay_acc values('6222000000011111111111', '示例企业', '01')"));
    store.exec(QStringLiteral(
        "insert into payee_acc values('6222021234567890123', '张三', '0', '', '', '')"));
    store.exec(QStringLiteral(
        "insert into payee_acc values('6222021234567890999', '王五', '1', 'B1', '3100', "
        "'102100099996')"));
    store.exec(
        QStringLiteral("insert into person_payee_acc values('6222021234567890124', '李四', '1', "
                       "'110101199001011234')"));
    store.exec(QStringLiteral("insert into user_remark values('货款')"));
    // Serial numbers against their insertion order: the copy keeps the order.
    store.exec(QStringLiteral(
        "insert into payment values('0002', '6222000000011111111111', '示例企业', '0', "
        "'6222021234567890123', '张三', '', '', '', yuan_to_fen('1500.00'), '货款', '', 2, "
        "'恒川银行')"));
    store.exec(QStringLiteral(
        "insert into payment values('0001', '6222000000011111111111', '示例企业', '1', "
        "'6222021234567890999', '王五', 'B1', '3100', '102100099996', yuan_to_fen('0.01'), "
        "null, null, 1, null)"));
    store.exec(QStringLiteral(
        "insert into laborage values('0001', '6222021234567890124', yuan_to_fen('8000.50'), "
        "'一月工资', 1)"));
    store.exec(
        QStringLiteral("insert into billpayment(bill_no, pay_date, end_date, pay_amt) "
                       "values('B0001', '20270101', '20270301', yuan_to_fen('12.34'))"));
    store.exec(
        QStringLiteral("insert into billpayment(bill_no, pay_date, end_date, pay_amt) "
                       "values('B0002', '20270102', '20270302', yuan_to_fen('56.78'))"));
    // A gap in the ids, as a deleted record leaves: the ids are copied as they are.
    store.exec(QStringLiteral("delete from billpayment where bill_no = 'B0001'"));
    store.exec(QStringLiteral(
        "insert into billoutpayment(start_date, end_date, pay_amt, rcv_name, rcv_accno, "
        "rcv_bankname) values('20270101', '20270401', yuan_to_fen('99999.99'), '某公司', "
        "'6222021234567890999', '恒川银行')"));
    store.exec(QStringLiteral(
        "insert into written_file(data_set, file_path, written_at, record_count, total_amt, "
        "file_sha256, digest_text, content_sha256, audit_hash) values('transfers', "
        "'out/a.plz', '2027-01-02T03:04:05', 2, 150001, 'f1', 'd1', 'c1', null)"));
    store.exec(QStringLiteral("insert into chooser_folder values('list', 'lists')"));
    audit::Entry entry;
    entry.action = QStringLiteral("backup");
    entry.key = QStringLiteral("备份.mdb");
    QVERIFY(audit::append(*store.db, entry));
}

}  // namespace

void TestCopyStore::tablesAreEachEnginesTables() {
    // The list the copy walks is every table each engine's schema has: a table
    // made by one engine's statements and missing from the other's, or from
    // the list, would not be copied.
    ScriptedUi ui;
    TestStore store(&ui);
    const auto rs = store.db->query(
        QStringLiteral("select name from sqlite_master where type = 'table' and name not like "
                       "'sqlite%' order by name"));
    QVERIFY(rs);
    QStringList sqlite;
    for (const auto& row : rs->rows()) sqlite << row[0].toString();
    QStringList listed = schema::tableNames();
    listed.sort();
    QCOMPARE(listed, sqlite);

    PgTestDatabase pg;
    QString error;
    QVERIFY2(schema::createStore(pg.uri, schema::kDefaultPassword, &error, 1000),
             qPrintable(error));
    QStringList server = pgTables(pg);
    QVERIFY(server.removeOne(QStringLiteral("store_version")));
    QCOMPARE(server, listed);
}

void TestCopyStore::roundTripKeepsEveryRow() {
    ScriptedUi ui;
    TestStore store(&ui);
    fillStore(store);
    const QStringList before = dump(*store.db);
    store.db->disconnect();

    PgTestDatabase pg;
    StoreCopyReport report;
    QString error;
    QVERIFY2(copyStore(store.path, pg.uri, &report, &error), qPrintable(error));
    QCOMPARE(report.tables, int(schema::tableNames().size()));
    QCOMPARE(report.rows, qint64(before.size()));
    QCOMPARE(copyReportText(store.path, pg.uri, report).section(QStringLiteral("；"), 1),
             QStringLiteral("批量转账2笔，合计1500.01元；代发工资1笔，合计8000.50元；"
                            "票据池托管/质押1笔，合计56.78元；票据池出票1笔，合计99999.99元）"));
    {
        auto server = openStore(pg.uri, &ui);
        QCOMPARE(dump(*server), before);
        // New records get ids after the copied ones, and the trail goes on.
        QVERIFY(server->insert(
            QStringLiteral("insert into billpayment(bill_no, pay_date, end_date, pay_amt) "
                           "values('B0003', '20270103', '20270303', 1)")));
        const auto ids = server->query(QStringLiteral("select id from billpayment order by ") +
                                       server->insertionOrder());
        QVERIFY(ids);
        QCOMPARE(ids->rows().size(), size_t(2));
        QVERIFY(ids->rows()[1][0].toLongLong() > ids->rows()[0][0].toLongLong());
        QVERIFY(server->remove(QStringLiteral("delete from billpayment where bill_no = 'B0003'")));
    }

    const QString back = store.dir.filePath(QStringLiteral("back.mdb"));
    QVERIFY2(copyStore(pg.uri, back, &report, &error), qPrintable(error));
    QCOMPARE(QFile::permissions(back) & 0077, QFileDevice::Permissions());
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(back).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
    auto again = openStore(back, &ui);
    QCOMPARE(dump(*again), before);
    QVERIFY(QDir(store.dir.path()).entryList({QStringLiteral("*.new-*")}).isEmpty());
    QCOMPARE(ui.texts(), QStringList());
}

void TestCopyStore::totalsExactForLargestBatch() {
    // 32,767 records of the largest amount: a total a double would round.
    ScriptedUi ui;
    TestStore store(&ui);
    QVERIFY(store.db->beginTrans());
    for (int i = 0; i < 32767; ++i)
        store.exec(QStringLiteral("insert into payment(serial_no, pay_amt, enter_no) "
                                  "values(?, yuan_to_fen('100000000000.00'), ?)"),
                   {QString::number(i).rightJustified(5, QLatin1Char('0')), i});
    QVERIFY(store.db->commit());
    store.db->disconnect();

    PgTestDatabase pg;
    StoreCopyReport report;
    QString error;
    QVERIFY2(copyStore(store.path, pg.uri, &report, &error), qPrintable(error));
    QCOMPARE(report.batches.at(0).records, qint64(32767));
    QCOMPARE(report.batches.at(0).totalFen, qint64(32767) * kMaxAmountFen);
    QVERIFY(copyReportText(store.path, pg.uri, report)
                .contains(QStringLiteral("批量转账32767笔，合计3276700000000000.00元")));
    auto server = openStore(pg.uri, &ui);
    const auto total =
        server->query(QStringLiteral("select fen_to_yuan(sum(pay_amt)) from payment"));
    QVERIFY(total);
    QCOMPARE(total->rows()[0][0].toString(), QStringLiteral("3276700000000000.00"));
    const auto last = server->query(QStringLiteral("select serial_no from payment order by ") +
                                    server->insertionOrder() + QStringLiteral(" desc limit 1"));
    QVERIFY(last);
    QCOMPARE(last->rows()[0][0].toString(), QStringLiteral("32766"));
}

void TestCopyStore::teamStoreStaysTeamStore() {
    ScriptedUi ui;
    TestStore store(&ui);
    QVERIFY(team::enableTeam(*store.db, ui, QStringLiteral("admin"), QStringLiteral("abc123"), 2));
    QVERIFY(team::addUser(*store.db, ui, QStringLiteral("maker"), {team::Role::Maker},
                          QStringLiteral("abc123"), QStringLiteral("制单员")));
    fillStore(store);
    QCOMPARE(audit::firstBroken(*store.db), std::optional<qint64>());
    const auto trail = audit::entries(*store.db);
    QVERIFY(trail && trail->size() >= 3);
    store.db->disconnect();

    PgTestDatabase pg;
    StoreCopyReport report;
    QString error;
    QVERIFY2(copyStore(store.path, pg.uri, &report, &error), qPrintable(error));
    const QString back = store.dir.filePath(QStringLiteral("back.mdb"));
    {
        auto server = openStore(pg.uri, &ui);
        QVERIFY(team::isTeamStore(*server));
        QCOMPARE(team::approvalsNeeded(*server), 2);
        QCOMPARE(audit::firstBroken(*server), std::optional<qint64>());
        // The trail goes on from the copied entries on the new engine.
        audit::Entry entry;
        entry.user = QStringLiteral("admin");
        entry.action = QStringLiteral("backup");
        QVERIFY(audit::append(*server, entry));
        QCOMPARE(audit::firstBroken(*server), std::optional<qint64>());
        QCOMPARE(audit::entries(*server)->size(), trail->size() + 1);
    }
    QVERIFY2(copyStore(pg.uri, back, &report, &error), qPrintable(error));
    auto again = openStore(back, &ui);
    QVERIFY(team::isTeamStore(*again));
    QCOMPARE(audit::firstBroken(*again), std::optional<qint64>());
    QCOMPARE(audit::entries(*again)->size(), trail->size() + 1);
}

void TestCopyStore::refusedTargetsUnchanged_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("server database with a table") << "pg"
                                                  << "不是空的";
    QTest::newRow("server store") << "pg-store"
                                  << "不是空的";
    QTest::newRow("existing file") << "file"
                                   << "已存在";
    QTest::newRow("the source itself") << "self"
                                       << "不能复制到它自己";
}

void TestCopyStore::refusedTargetsUnchanged() {
    QFETCH(QString, target);
    QFETCH(QString, refusal);
    ScriptedUi ui;
    TestStore store(&ui);
    fillStore(store);
    store.db->disconnect();
    PgTestDatabase pg;
    QString to = pg.uri;
    QString error;
    QByteArray fileBefore;
    if (target == QLatin1String("pg")) {
        auto c = pg.connect();
        QVERIFY(pgtest::exec(c.get(), "create table notes(text text)", {}, &error));
        QVERIFY(pgtest::exec(c.get(), "insert into notes values('keep')", {}, &error));
    } else if (target == QLatin1String("pg-store")) {
        QVERIFY(schema::createStore(pg.uri, schema::kDefaultPassword, &error, 1000));
    } else {
        to = target == QLatin1String("self") ? store.path
                                             : store.dir.filePath(QStringLiteral("other.mdb"));
        if (target == QLatin1String("file")) {
            QFile file(to);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a store") > 0);
        }
        QFile file(to);
        QVERIFY(file.open(QIODevice::ReadOnly));
        fileBefore = file.readAll();
    }
    const QStringList tablesBefore = pgTables(pg);

    StoreCopyReport report;
    QVERIFY(!copyStore(store.path, to, &report, &error));
    QVERIFY2(error.contains(refusal), qPrintable(error));
    QCOMPARE(pgTables(pg), tablesBefore);
    if (!fileBefore.isEmpty()) {
        QFile file(to);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fileBefore);
    }
    if (target == QLatin1String("pg")) {
        auto c = pg.connect();
        auto r = pgtest::exec(c.get(), "select text from notes", {}, &error);
        QVERIFY(r && PQntuples(r.get()) == 1);
    }
    QCOMPARE(ui.texts(), QStringList());
}

void TestCopyStore::failedCopyLeavesTargetEmpty_data() {
    QTest::addColumn<QVariant>("kind");
    // Rows a SQLite store can hold and the server refuses: a null text key
    // (SQLite lets one be), a text with a NUL character (the server's texts
    // cannot hold one; sent as it is, it would arrive cut short).
    QTest::newRow("null key") << QVariant();
    QTest::newRow("NUL character")
        << QVariant(QStringLiteral("bad") + QChar(0) + QStringLiteral("kind"));
}

// A row refused in a later table: the tables and every row copied before it
// go with the rollback.
void TestCopyStore::failedCopyLeavesTargetEmpty() {
    QFETCH(QVariant, kind);
    ScriptedUi ui;
    TestStore store(&ui);
    fillStore(store);
    store.exec(QStringLiteral("insert into chooser_folder values(?, 'x')"), {kind});
    store.db->disconnect();
    PgTestDatabase pg;
    StoreCopyReport report;
    QString error;
    QVERIFY(!copyStore(store.path, pg.uri, &report, &error));
    QVERIFY2(error.contains(QStringLiteral("chooser_folder")), qPrintable(error));
    QCOMPARE(pgTables(pg), QStringList());
    // The database is as empty as before: a copy into it now succeeds.
    TestStore clean(&ui);
    fillStore(clean);
    clean.db->disconnect();
    QVERIFY2(copyStore(clean.path, pg.uri, &report, &error), qPrintable(error));
    QCOMPARE(ui.texts(), QStringList());
}

void TestCopyStore::restoreServerStore_data() {
    QTest::addColumn<bool>("teamServer");
    QTest::addColumn<bool>("refusedRow");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("single store from its backup") << false << false << "";
    QTest::newRow("team store from a single backup") << true << false << "单用户数据库";
    QTest::newRow("a row the server refuses") << false << true << "数据库未改变";
}

// A store on the server replaced by a backup file in one transaction, its
// contents kept first as a dated file in the user's data folder; a team store
// is never replaced by a single store's copy, and a restore that fails leaves
// the store and no kept copy.
void TestCopyStore::restoreServerStore() {
    QFETCH(bool, teamServer);
    QFETCH(bool, refusedRow);
    QFETCH(QString, refusal);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    ScriptedUi ui;
    PgTestDatabase pg;
    QString error;
    QVERIFY(schema::createStore(pg.uri, schema::kDefaultPassword, &error, 1000));
    QStringList before;
    {
        auto server = openStore(pg.uri, &ui);
        QVERIFY(server->insert(QStringLiteral("insert into user_remark values('服务器上的用途')")));
        if (teamServer)
            QVERIFY(team::enableTeam(*server, ui, QStringLiteral("admin"), QStringLiteral("abc123"),
                                     1));
        before = dump(*server);
    }
    ui.clear();
    TestStore backup(&ui);
    fillStore(backup);
    if (refusedRow) backup.exec(QStringLiteral("insert into chooser_folder values(null, 'x')"));
    const QStringList backupRows = dump(*backup.db);
    backup.db->disconnect();

    QString kept;
    int asked = 0;
    const bool restored = restoreStore(
        pg.uri, backup.path, [&] { return ++asked > 0; }, &kept, &error);
    auto server = openStore(pg.uri, &ui);
    const QStringList keptFiles =
        QDir(home.filePath(QStringLiteral("huidantong"))).entryList({QStringLiteral("*.mdb")});
    if (refusal.isEmpty()) {
        QVERIFY2(restored, qPrintable(error));
        QCOMPARE(asked, 1);
        QCOMPARE(dump(*server), backupRows);
        QCOMPARE(QFileInfo(kept).absolutePath(), home.filePath(QStringLiteral("huidantong")));
        QVERIFY2(QFileInfo(kept).fileName().startsWith(QStringLiteral("userdb-")),
                 qPrintable(kept));
        auto keptStore = openStore(kept, &ui);
        QCOMPARE(dump(*keptStore), before);
        QCOMPARE(audit::firstBroken(*server), std::optional<qint64>());
    } else {
        QVERIFY(!restored);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(asked, teamServer ? 0 : 1);
        QCOMPARE(dump(*server), before);
        QVERIFY(kept.isEmpty());
        QCOMPARE(keptFiles, QStringList());
    }
    QCOMPARE(ui.texts(), QStringList());
}

QTEST_GUILESS_MAIN(TestCopyStore)
#include "tst_copystore.moc"
