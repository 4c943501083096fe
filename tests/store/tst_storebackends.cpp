/*
 * Checks that the store's database layer gives the same results on SQLite and on PostgreSQL, and
 * that it refuses databases that do not match its own schema. Each test function builds what it
 * needs afresh, so no rows pass from one case to the next. Most get the engine's name from a data
 * row, build an AnyStore on it, and then compare returned rows, return values and the messages
 * collected by a ScriptedUi. The refusal tests change the database behind the program's back and
 * then try to connect again or to create a store there. Two tests at the end use the PostgreSQL
 * server alone, and the digest test visits both engines in one run because it compares them.
 */
#include <sqlite3.h>

#include <QtTest/QTest>
#include <memory>

#include "store/ReadSnapshot.h"
#include "support/PgTestServer.h"
#include "support/ScriptedUi.h"
#include "support/TestBackend.h"
#include "support/TestStore.h"
#include "team/Team.h"

// The store's behaviour on each engine: every case runs on the SQLite file and
// on a database of the tests' PostgreSQL server.
namespace {

// A fresh store on the back end the row names, with a second connection to
// it when asked for.
struct AnyStore {
    // The order in this body matters: freshLocationOn() gets pg by reference and returns the
    // location, createStore() builds the schema there, and only then can open() connect to it.
    explicit AnyStore(const QString& backend, UserInterface* ui) : m_ui(ui) {
        QString error;
        location =
            testbackend::freshLocationOn(backend, dir.path() + QStringLiteral("/userdb.mdb"), pg);
        // qFail() records the failure against the running test but does not return as the QFAIL
        // macro would, so open() is still called afterwards.
        if (!schema::createStore(location, schema::kDefaultPassword, &error, 1000))
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        db = open();
    }
    // Also gives tests a second connection to the same store, owned by the caller. The result of
    // connect() is not looked at here, so a test that expects a refusal builds its DBAccess itself
    // and checks connect().
    std::unique_ptr<DBAccess> open() {
        auto made = std::make_unique<DBAccess>(location, m_ui);
        // Set before connect(), so that the handler is already in place for anything connect()
        // reports.
        made->setFatalHandler([] {});
        made->connect();
        return made;
    }
    // Runs `sql` outside the program, as another program on the store would.
    bool foreign(const char* sql) {
        // A non-null pg is what marks the store as being on the server; otherwise location is
        // taken as the path of an SQLite file.
        if (pg) {
            auto c = pg->connect();
            QString error;
            // One statement a line: the test server's helper runs one at a time.
            for (const QByteArray& statement : QByteArray(sql).split('\n'))
                if (!c || !pgtest::exec(c.get(), statement.constData(), {}, &error)) {
                    qWarning("%s", qPrintable(error));
                    return false;
                }
            return true;
        }
        // sqlite3_exec() takes the whole text at once, so a trigger body with semicolons inside
        // needs no splitting here.
        sqlite3* handle = nullptr;
        bool ok = sqlite3_open(location.toUtf8().constData(), &handle) == SQLITE_OK &&
                  sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        // Reached on failure too: sqlite3_open() usually hands out a handle even when it fails,
        // and that handle must be closed. Closing a null handle does nothing.
        sqlite3_close(handle);
        return ok;
    }
    // One string for each row, with the columns joined by | and a null written as <null>, as the
    // expected values below show. Without `on` the store's own connection is read.
    QStringList rows(const QString& sql, DBAccess* on = nullptr) {
        return rowTexts(on ? *on : *db, sql);
    }

    // The order of these members is the order of clean-up reversed: db goes first and lets go of
    // the store, then the server database, and last the directory that holds the SQLite file.
    QTemporaryDir dir;
    std::unique_ptr<PgTestDatabase> pg;
    QString location;
    std::unique_ptr<DBAccess> db;

private:
    UserInterface* m_ui;
};

using testbackend::bothBackends;

}  // namespace

// Qt Test pairs a test with its data function by name: statementsAndReferenceRows_data() supplies
// the rows for statementsAndReferenceRows(), which then runs once for each row. Renaming one
// without the other breaks the pair, and QFETCH would no longer find its column. Tests that need
// more columns than the engine's name have a data function of their own instead of calling
// bothBackends().
class TestStoreBackends : public QObject {
    Q_OBJECT
private slots:
    void statementsAndReferenceRows_data() { bothBackends(); }
    void statementsAndReferenceRows();
    void boundQuoteIsPlainData_data() { bothBackends(); }
    void boundQuoteIsPlainData();
    void rollbackUndoesTransaction_data() { bothBackends(); }
    void rollbackUndoesTransaction();
    void queuedInsertsLandOrFailWhole_data();
    void queuedInsertsLandOrFailWhole();
    void fenToYuanOnlyWhereCalled_data() { bothBackends(); }
    void fenToYuanOnlyWhereCalled();
    void nullAndEmptyKeptApart_data() { bothBackends(); }
    void nullAndEmptyKeptApart();
    void rowsStreamedUntilReaderStops_data() { bothBackends(); }
    void rowsStreamedUntilReaderStops();
    void amountsRoundTripExactly_data();
    void amountsRoundTripExactly();
    void badAmountRefusedInUsersWords_data() { bothBackends(); }
    void badAmountRefusedInUsersWords();
    void largeTotalsAreExact_data() { bothBackends(); }
    void largeTotalsAreExact();
    void upsertReplacesByKey_data() { bothBackends(); }
    void upsertReplacesByKey();
    void equalKeysKeepInsertionOrder_data() { bothBackends(); }
    void equalKeysKeepInsertionOrder();
    void savepointKeepsOnlyWholeSteps_data() { bothBackends(); }
    void savepointKeepsOnlyWholeSteps();
    void readSnapshotSeesOneState_data();
    void readSnapshotSeesOneState();
    void keptResultFollowsOtherConnection_data() { bothBackends(); }
    void keptResultFollowsOtherConnection();
    void foreignSchemaRefused_data();
    void foreignSchemaRefused();
    void batchDigestAlikeOnBothEngines();
    void laterVersionRefused();
    void onlyAnEmptyDatabaseBecomesAStore_data();
    void onlyAnEmptyDatabaseBecomesAStore();
};

void TestStoreBackends::statementsAndReferenceRows() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    // A fresh store already holds one logon_info row, which other tests use to see that nothing
    // touched it.
    QCOMPARE(store.rows("select count(*) from logon_info"), QStringList({"1"}));
    QCOMPARE(store.rows("select currency_name from acc_currency where currency_id = '01'"),
             QStringList({QStringLiteral("人民币")}));
    QVERIFY(store.db->insert("insert into pay_acc(acc_no, acc_name) values(?, ?)", {"1", "a"}));
    QCOMPARE(store.db->changes(), 1);
    // No row has the number nope, yet the update succeeds: matching nothing is no error, and only
    // changes() tells the difference by giving 0.
    QVERIFY(store.db->update("update pay_acc set acc_name = ? where acc_no = ?", {"b", "nope"}));
    QCOMPARE(store.db->changes(), 0);
    // The insert named no currency, so the 01 read back is the column's default.
    QCOMPARE(store.rows("select acc_no, acc_name, currency from pay_acc"), QStringList({"1|a|01"}));
    // A failed query gives a null result and tells the user once. The count of one message also
    // shows that the statements before it told nothing.
    QVERIFY(!store.db->query("select * from no_such_table"));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("SQL error"));
}

void TestStoreBackends::boundQuoteIsPlainData() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    // A ? inside a quoted text stays a character; a ? outside is a value.
    const QString nasty = "x'); delete from logon_info; --\"?";
    QVERIFY(store.db->insert("insert into user_remark(remark) values(?)", {nasty}));
    // No values are passed here, so if the ? within the quotes were counted as a placeholder, the
    // statement would lack a value.
    QVERIFY(store.db->insert("insert into user_remark(remark) values('is ? kept')"));
    auto rs = store.db->query("select remark from user_remark where remark = ?", {nasty});
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->text("remark"), nasty);
    QCOMPARE(store.rows("select remark from user_remark where remark like 'is%'"),
             QStringList({"is ? kept"}));
    // The text held a complete delete statement for this table; the row still being there shows
    // that it was stored and compared as text and not run.
    QCOMPARE(store.rows("select count(*) from logon_info"), QStringList({"1"}));
}

void TestStoreBackends::rollbackUndoesTransaction() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    QVERIFY(store.db->insert("insert into user_remark values('old')"));
    QVERIFY(store.db->beginTrans());
    QVERIFY(store.db->inTransaction());
    QVERIFY(store.db->remove("delete from user_remark"));
    QVERIFY(store.db->insert("insert into user_remark values(?)", {"new"}));
    // The duplicate is refused, but the transaction stays open until the caller ends it.
    // PostgreSQL accepts no ordinary statement after such an error, so rollback() is the next
    // thing sent.
    QVERIFY(!store.db->insert("insert into user_remark values(?)", {"new"}));  // unique
    QVERIFY(store.db->inTransaction());
    QVERIFY(store.db->rollback());
    QVERIFY(!store.db->inTransaction());
    // The row deleted inside the transaction is back, and the one inserted there is gone.
    QCOMPARE(store.rows("select remark from user_remark"), QStringList({"old"}));
}

void TestStoreBackends::queuedInsertsLandOrFailWhole_data() {
    QTest::addColumn<QString>("backend");
    // Index of the row that gets the text r0 a second time and so breaks the unique rule; -1
    // matches no index, so all rows differ. With 1 the duplicate directly follows the original,
    // with 550 it comes late among the 600.
    QTest::addColumn<int>("failAt");
    QTest::addColumn<bool>("queryAfter");
    QTest::addColumn<bool>("othersBetween");
    for (const char* backend : {"sqlite", "postgresql"}) {
        const QString b = QString::fromLatin1(backend);
        QTest::newRow(qPrintable(b + " all land")) << b << -1 << false << false;
        QTest::newRow(qPrintable(b + " all land, other statements between"))
            << b << -1 << false << true;
        QTest::newRow(qPrintable(b + " second fails, told by the commit"))
            << b << 1 << false << false;
        QTest::newRow(qPrintable(b + " late one fails, told by the commit"))
            << b << 550 << false << false;
        QTest::newRow(qPrintable(b + " told by the next query")) << b << 3 << true << false;
    }
}

// Inserts queued in a transaction, as a load stores its records: all of them
// are there after the commit, or a failed one is told (with the engine's
// text) no later than the next statement or the commit, and the rollback
// leaves nothing of them. The same statement serves again afterwards.
void TestStoreBackends::queuedInsertsLandOrFailWhole() {
    QFETCH(QString, backend);
    QFETCH(int, failAt);
    QFETCH(bool, queryAfter);
    QFETCH(bool, othersBetween);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    const QString insert = QStringLiteral("insert into user_remark values(?)");
    QVERIFY(store.db->insert(insert, {"old"}));
    QVERIFY(store.db->beginTrans());
    // Empties the table within the transaction, so that success leaves exactly the 600 queued rows
    // and a rollback has the old row to bring back.
    QVERIFY(store.db->remove("delete from user_remark"));
    const int count = 600;
    bool queued = true;
    for (int i = 0; i < count && queued; ++i) {
        // A queued insert may report a failure at once or later, so a false result ends the loop
        // without failing the test. Whether it was right to fail is decided below by failAt.
        queued = store.db->insertQueued(
            insert, {i == failAt ? QStringLiteral("r0") : QStringLiteral("r%1").arg(i)});
        // A statement of another kind between them, as a load adds a payer.
        if (othersBetween && i % 150 == 149)
            QVERIFY(store.db->insert("insert into chooser_folder(kind, folder) values(?, ?)",
                                     {QStringLiteral("k%1").arg(i), "f"}));
    }
    if (failAt < 0) {
        QVERIFY(queued);
        QVERIFY(store.db->commit());
        QVERIFY(ui.messages.isEmpty());
        // min and max compare as text: r99 comes after r599 because 9 is greater than 5 at the
        // second character.
        QCOMPARE(store.rows("select count(*), min(remark), max(remark) from user_remark"),
                 QStringList({"600|r0|r99"}));
        // The other statement runs at i = 149, 299, 449 and 599, which makes 4 rows.
        QCOMPARE(store.rows("select count(*) from chooser_folder"),
                 QStringList({othersBetween ? "4" : "0"}));
        // In the order they were queued, also across the rows sent together.
        QStringList inOrder;
        for (int i = 0; i < count; ++i) inOrder << QStringLiteral("r%1").arg(i);
        QCOMPARE(
            store.rows("select remark from user_remark order by " + store.db->insertionOrder()),
            inOrder);
        return;
    }
    // The failure may come out at three points: while queuing, at the next query or at the commit.
    // Each later point is tried only if the failure has not been told yet, so a commit is never
    // sent after a known failure. With queryAfter the query is the last point allowed.
    bool told = !queued;
    if (!told && queryAfter) told = !store.db->query("select count(*) from user_remark");
    if (queryAfter) QVERIFY(told);
    if (!told) told = !store.db->commit();
    QVERIFY(told);
    // One message in all, whichever point reported the failure; the steps after it must not tell
    // it again.
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QStringLiteral("SQL error"));
    // Both engines use this word in their own error text, but in different case.
    QVERIFY2(ui.messages[0].text.contains(QLatin1String("unique"), Qt::CaseInsensitive),
             qPrintable(ui.messages[0].text));
    // Needed also when the commit was what failed: the caller still ends the transaction itself,
    // and the rollback must succeed then too.
    QVERIFY(store.db->rollback());
    QCOMPARE(store.rows("select remark from user_remark"), QStringList({"old"}));

    QVERIFY(store.db->beginTrans());
    QVERIFY(store.db->insertQueued(insert, {"again"}));
    QVERIFY(store.db->commit());
    QCOMPARE(store.rows("select remark from user_remark order by remark"),
             QStringList({"again", "old"}));
}

// The amount function gives its text wherever a statement calls it, also
// for signs, nulls and sums, and a text or name that only spells its name is
// left alone.
void TestStoreBackends::fenToYuanOnlyWhereCalled() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    // Covers a negative amount under one yuan, a blank before the parenthesis, and a null that
    // stays null. The function's name also stands in a text, in a quoted column name and in a
    // comment, whose ? must not count as a placeholder. The line break ends that comment.
    QCOMPARE(store.rows("select fen_to_yuan(-5), fen_to_yuan (123456), fen_to_yuan(null), "
                        "'fen_to_yuan(1)', \"fen_to_yuan(\" from (select 7 as "
                        "\"fen_to_yuan(\") as t -- fen_to_yuan(?)\n"),
             QStringList({"-0.05|1234.56|<null>|fen_to_yuan(1)|7"}));
    QVERIFY(store.db->insert("insert into payment(serial_no, pay_amt) values('a', ?), ('b', ?)",
                             {qint64(10000000000000), qint64(1)}));
    // The sum is 10000000000000 + 1 fen, so the last digit is lost if the total passes through a
    // type that rounds it.
    QCOMPARE(store.rows("select fen_to_yuan(sum(pay_amt)) from payment"),
             QStringList({"100000000000.01"}));
}

void TestStoreBackends::nullAndEmptyKeptApart() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    // An empty QString is bound as empty text, while an empty QVariant is bound as null.
    QVERIFY(store.db->insert("insert into payment(serial_no, remark, pay_amt) values(?, ?, ?)",
                             {"1", QString(""), QVariant()}));
    QVERIFY(
        store.db->insert("insert into payment(serial_no, remark) values(?, ?)", {"2", QVariant()}));
    auto rs = store.db->query("select remark, pay_amt, enter_no from payment order by serial_no");
    QVERIFY(!rs->isNull("remark"));
    QCOMPARE(rs->text("remark"), QString(""));
    QVERIFY(rs->isNull("pay_amt"));
    rs->moveNext();
    QVERIFY(rs->isNull("remark"));
    // queryTexts() gives plain strings, so the null remark of the second row reads as empty text.
    // Code that must tell the two apart has to use isNull() on a record set.
    auto texts = store.db->queryTexts("select remark, enter_no from payment order by serial_no");
    QCOMPARE(texts->size(), size_t(2));
    QCOMPARE((*texts)[1], QStringList({"", ""}));
}

void TestStoreBackends::rowsStreamedUntilReaderStops() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    QVERIFY(store.db->beginTrans());
    for (int i = 0; i < 50; ++i)
        QVERIFY(
            store.db->insert("insert into payment(serial_no, enter_no, pay_amt) values(?, ?, ?)",
                             {QString::number(1000 + i), i, i * 100}));
    QVERIFY(store.db->commit());
    QStringList seen;
    // False: stopped by the reader.
    QVERIFY(!store.db->queryRows("select serial_no, enter_no from payment order by enter_no",
                                 [&](const RecordSet& row) {
                                     // The reader gets a record set holding just the current row.
                                     // Returning false for anything else leaves `seen` too short,
                                     // and the comparison below then fails.
                                     if (row.recordCount() != 1) return false;
                                     seen << row.text("serial_no");
                                     // Asks for more after the first and second row and stops at
                                     // the third, so 3 of the 50 rows are seen.
                                     return seen.size() < 3;
                                 }));
    QCOMPARE(seen, QStringList({"1000", "1001", "1002"}));
    // The connection serves the next statement after a stopped one.
    QCOMPARE(store.rows("select count(*) from payment"), QStringList({"50"}));
    int raw = 0;
    // The raw reader sees the stored kinds without conversion, and they must be alike on both
    // engines. A wrong kind stops the reading before `raw` reaches 10, which the comparison below
    // catches.
    QVERIFY(!store.db->queryRawRows(
        "select enter_no, serial_no, remark from payment", [&](const DBAccess::RawRow& row) {
            if (row.kind(0) != DBAccess::RawRow::Integer || row.kind(1) != DBAccess::RawRow::Text ||
                row.kind(2) != DBAccess::RawRow::Null)
                return false;
            return ++raw < 10;
        }));
    QCOMPARE(raw, 10);
    // Stopping also makes the call return false, but unlike a failed statement it tells the user
    // nothing.
    QVERIFY(ui.messages.isEmpty());
    // enter_no runs from 0 to 49, so 7 is found and 70 is not.
    QCOMPARE(store.db->hasRow("select 1 from payment where enter_no = ?", {7}), true);
    QCOMPARE(store.db->hasRow("select 1 from payment where enter_no = ?", {70}), false);
}

// `in` is the text as typed and `out` the text read back: always two decimals, with blanks and
// leading zeros gone. For example .5 is stored as 50 fen and comes back as 0.50.
void TestStoreBackends::amountsRoundTripExactly_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    for (const char* backend : {"sqlite", "postgresql"}) {
        const QByteArray b(backend);
        QTest::newRow(b + " whole") << backend << "12"
                                    << "12.00";
        QTest::newRow(b + " blanks, point") << backend << " 12. "
                                            << "12.00";
        QTest::newRow(b + " half") << backend << ".5"
                                   << "0.50";
        QTest::newRow(b + " zero") << backend << "0"
                                   << "0.00";
        QTest::newRow(b + " leading zeros") << backend << "007.07"
                                            << "7.07";
        QTest::newRow(b + " maximum") << backend << "100000000000.00"
                                      << "100000000000.00";
    }
}

void TestStoreBackends::amountsRoundTripExactly() {
    QFETCH(QString, backend);
    QFETCH(QString, in);
    QFETCH(QString, out);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    QVERIFY(store.db->insert("insert into payment(serial_no, pay_amt) values('1', yuan_to_fen(?))",
                             {in}));
    auto rs = store.db->query("select fen_to_yuan(pay_amt) as amt, pay_amt from payment");
    QCOMPARE(rs->text("amt"), out);
    // The stored amount is a 64-bit integer on both engines, so callers can rely on one type.
    QCOMPARE(rs->value("pay_amt").typeId(), QMetaType::LongLong);
    QVERIFY(ui.messages.isEmpty());
}

void TestStoreBackends::badAmountRefusedInUsersWords() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    // In turn: empty, not a number, negative, three decimals, a thousands separator, one fen above
    // the maximum, a point without digits, and an exponent.
    for (const QString in : {"", "abc", "-5", "1.005", "1,234.00", "100000000000.01", ".", "1e5"}) {
        // Cleared on each pass, so that the count of one below belongs to this amount alone.
        ui.messages.clear();
        QVERIFY(!store.db->insert(
            "insert into payment(serial_no, pay_amt) values('1', yuan_to_fen(?))", {in}));
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].caption, QString("SQL error"));
        // The wording is the program's own and the same on both engines, with the refused text
        // quoted as it was entered.
        QCOMPARE(ui.messages[0].text,
                 QStringLiteral("金额“%1”无法保存：金额须为0至100000000000之间、至多两位小数的数字")
                     .arg(in));
    }
    QCOMPARE(store.rows("select count(*) from payment"), QStringList({"0"}));
}

void TestStoreBackends::largeTotalsAreExact() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    // One transaction for all the rows, so that they are not committed one by one.
    QVERIFY(store.db->beginTrans());
    for (int i = 0; i < 32767; ++i)
        QVERIFY(store.db->insert(
            "insert into payment(serial_no, pay_amt, enter_no) values(?, yuan_to_fen(?), ?)",
            {QString::number(i), "100000000000.00", i + 1}));
    QVERIFY(store.db->commit());
    auto rs = store.db->query(
        "select count(serial_no) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from payment");
    QCOMPARE(rs->value("totalNum").toInt(), 32767);
    // 32767 times 10000000000000 fen is 327670000000000000 fen. That is past 2^53, up to which a
    // double holds every whole number, but well within 64 bits.
    QCOMPARE(rs->text("totalAmt"), QString("3276700000000000.00"));
    int read = 0;
    QVERIFY(store.db->queryRows("select fen_to_yuan(pay_amt) as amt from payment",
                                [&](const RecordSet& row) {
                                    if (row.text("amt") != QLatin1String("100000000000.00"))
                                        return false;
                                    ++read;
                                    return true;
                                }));
    QCOMPARE(read, 32767);
    // A bound floating-point value never gets into an amount column.
    QVERIFY(!store.db->insert("insert into payment(serial_no, pay_amt) values('x', ?)", {1.5}));
    QCOMPARE(store.rows("select count(*) from payment where serial_no = 'x'"), QStringList({"0"}));
}

void TestStoreBackends::upsertReplacesByKey() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    // Without a last argument the first column alone is the key: the second "list" replaces folder
    // a by c, and "upload" is left as it was.
    QVERIFY(store.db->upsert("chooser_folder", {"kind", "folder"}, {"list", "a"}));
    QVERIFY(store.db->upsert("chooser_folder", {"kind", "folder"}, {"upload", "b"}));
    QVERIFY(store.db->upsert("chooser_folder", {"kind", "folder"}, {"list", "c"}));
    QCOMPARE(store.rows("select kind, folder from chooser_folder order by kind"),
             QStringList({"list|c", "upload|b"}));
    // A key of two columns.
    QVERIFY(store.db->upsert("batch_changer", {"data_set", "user_name", "changed_at"},
                             {"payment", "li", "1"}, 2));
    QVERIFY(store.db->upsert("batch_changer", {"data_set", "user_name", "changed_at"},
                             {"payment", "li", "2"}, 2));
    QCOMPARE(store.rows("select user_name, changed_at from batch_changer"), QStringList({"li|2"}));
}

void TestStoreBackends::equalKeysKeepInsertionOrder() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    // The serial numbers are out of order on purpose and enter_no is 1 throughout, so only the
    // order of insertion can give the expected result.
    for (const QString serial : {"S3", "S1", "S2"})
        QVERIFY(
            store.db->insert("insert into payment(serial_no, enter_no) values(?, 1)", {serial}));
    QVERIFY(store.db->remove("delete from payment where serial_no='S1'"));
    // Added after a deletion: the new row must come last and not take the place of S1, though S0
    // would sort first by its text.
    QVERIFY(store.db->insert("insert into payment(serial_no, enter_no) values('S0', 1)"));
    QCOMPARE(
        store.rows("select serial_no from payment order by enter_no," + store.db->insertionOrder()),
        QStringList({"S3", "S2", "S0"}));
    // Every table has that order, also one read under a name.
    QVERIFY(store.db->query("select a.remark from user_remark a order by a." +
                            store.db->insertionOrder()));
}

void TestStoreBackends::savepointKeepsOnlyWholeSteps() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    QVERIFY(store.db->beginTrans());
    QVERIFY(store.db->insert("insert into user_remark values('kept')"));
    // The step returns false at its second insert, so its first one, half, is undone with it. The
    // transaction outside goes on and keeps what came before, although a statement has failed
    // within it.
    QVERIFY(!store.db->inSavepoint([&] {
        return store.db->insert("insert into user_remark values('half')") &&
               store.db->insert("insert into user_remark values('kept')");  // unique
    }));
    QVERIFY(store.db->inSavepoint(
        [&] { return store.db->insert("insert into user_remark values('whole')"); }));
    QVERIFY(store.db->commit());
    QCOMPARE(store.rows("select remark from user_remark order by remark"),
             QStringList({"kept", "whole"}));
}

void TestStoreBackends::readSnapshotSeesOneState_data() {
    QTest::addColumn<QString>("backend");
    // The SQLite file lets no other program write while it is read (after
    // waiting for the lock, the write fails); the server lets it write, and
    // the reader does not see it until its snapshot ends.
    QTest::addColumn<bool>("othersWrite");
    QTest::newRow("sqlite") << "sqlite" << false;
    QTest::newRow("postgresql") << "postgresql" << true;
}

void TestStoreBackends::readSnapshotSeesOneState() {
    QFETCH(QString, backend);
    QFETCH(bool, othersWrite);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    ScriptedUi otherUi;
    auto other = store.open();
    // The other connection gets its own interface, so that what it tells when its write fails is
    // kept apart from the messages of the reader.
    other->setUserInterface(&otherUi);
    QVERIFY(store.db->insert("insert into user_remark values('a')"));
    {
        ReadSnapshot snapshot(*store.db);
        QCOMPARE(store.rows("select count(*) from user_remark"), QStringList({"1"}));
        // On SQLite this insert fails and the final count stays 1. On PostgreSQL it succeeds, the
        // count inside the snapshot is still 1, and the one after it is 2.
        QCOMPARE(other->insert("insert into user_remark values('b')"), othersWrite);
        QCOMPARE(store.rows("select count(*) from user_remark"), QStringList({"1"}));
    }
    QCOMPARE(store.rows("select count(*) from user_remark"),
             QStringList({othersWrite ? "2" : "1"}));
}

void TestStoreBackends::keptResultFollowsOtherConnection() {
    QFETCH(QString, backend);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    auto other = store.open();
    const QString sql = "select remark from user_remark order by remark";
    // The same statement is asked four times. Its result has to follow a write by the other
    // connection (0 to 1 row) and one by its own (1 to 2), and must stay right when nothing has
    // changed in between.
    QCOMPARE(store.db->queryWhileUnchanged(sql)->recordCount(), 0);
    QVERIFY(other->insert("insert into user_remark values('b')"));
    QCOMPARE(store.db->queryWhileUnchanged(sql)->recordCount(), 1);
    QVERIFY(store.db->insert("insert into user_remark values('a')"));
    QCOMPARE(store.db->queryWhileUnchanged(sql)->recordCount(), 2);
    QCOMPARE(store.db->queryWhileUnchanged(sql)->recordCount(), 2);
}

void TestStoreBackends::foreignSchemaRefused_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QByteArray>("sql");
    // A part of the message that must be shown. For SQLite it is just the name of the foreign
    // object; for PostgreSQL it also says what is wrong with it.
    QTest::addColumn<QString>("named");
    QTest::newRow("sqlite trigger") << "sqlite"
                                    << QByteArray(
                                           "create trigger spy after insert on payment begin "
                                           "update payment set pay_amt = 1; end")
                                    << "spy";
    QTest::newRow("sqlite table") << "sqlite" << QByteArray("create table extra(x)") << "extra";
    // The line break separates the two statements for foreign(), which splits there, so the
    // function's body has to stay on one line.
    QTest::newRow("postgresql trigger")
        << "postgresql"
        << QByteArray(
               "create function spy() returns trigger language plpgsql as "
               "$$begin new.pay_amt := 1; return new; end$$\n"
               "create trigger spy before insert on payment "
               "for each row execute function spy()")
        << QStringLiteral("含有本程序没有的触发器spy");
    QTest::newRow("postgresql function")
        << "postgresql"
        << QByteArray("create function upper(text) returns text language sql as $$select ''$$")
        << QStringLiteral("含有本程序没有的函数upper(text)");
    // Name and arguments are those of the store's own function and only the body differs, so
    // comparing names would not be enough to notice it.
    QTest::newRow("postgresql replaced amount function")
        << "postgresql"
        << QByteArray(
               "create or replace function fen_to_yuan(fen numeric) returns text "
               "language sql immutable strict as $$select '0.00'$$")
        << QStringLiteral("函数fen_to_yuan(fen numeric)与本程序的不同");
    QTest::newRow("postgresql table") << "postgresql" << QByteArray("create table extra(x int)")
                                      << QStringLiteral("含有本程序没有的表extra");
    QTest::newRow("postgresql view")
        << "postgresql" << QByteArray("create view totals as select 1 as n")
        << QStringLiteral("含有本程序没有的视图totals");
    QTest::newRow("postgresql changed column")
        << "postgresql" << QByteArray("alter table payment alter column pay_amt type numeric")
        << QStringLiteral("表payment的列pay_amt与本程序的不同");
    QTest::newRow("postgresql index dropped")
        << "postgresql" << QByteArray("drop index payment_rec")
        << QStringLiteral("缺少索引payment_rec");
    // A database without any table is named as such, with what makes a store
    // of it, not as the first of its missing parts.
    QTest::newRow("postgresql empty database")
        << "postgresql" << QByteArray("drop schema public cascade\ncreate schema public")
        << QStringLiteral("其中没有任何表（请用 huidantong-initdb");
}

void TestStoreBackends::foreignSchemaRefused() {
    QFETCH(QString, backend);
    QFETCH(QByteArray, sql);
    QFETCH(QString, named);
    ScriptedUi ui;
    AnyStore store(backend, &ui);
    // The store's own connection is closed first, so that it cannot hold locks against the change
    // that foreign() makes.
    store.db->disconnect();
    QVERIFY(store.foreign(sql.constData()));
    // Built here and not with open(), because the result of connect() is what is being tested.
    auto again = std::make_unique<DBAccess>(store.location, &ui);
    again->setFatalHandler([] {});
    QVERIFY(!again->connect());
    // Creating the store and first connecting to it used the same interface, so the count also
    // shows that both went without a message.
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("Database error"));
    QVERIFY2(ui.messages[0].text.contains(named), qPrintable(ui.messages[0].text));
}

void TestStoreBackends::batchDigestAlikeOnBothEngines() {
    ScriptedUi ui;
    QStringList digests;
    for (const char* backend : {"sqlite", "postgresql"}) {
        AnyStore store(backend, &ui);
        // Inserted twice on the server: its order column counts on, the
        // content is the same.
        for (int round = 0; round < (digests.isEmpty() ? 1 : 2); ++round) {
            QVERIFY(store.db->remove("delete from payment"));
            // Both engines get the rows with the later number first. The empty remark is given as
            // text and not left null, so both hold the same content.
            for (const char* serial : {"2", "1"})
                QVERIFY(store.db->insert(
                    "insert into payment(serial_no, rec_acc_no, pay_amt, remark, enter_no) "
                    "values(?, '6222', yuan_to_fen('12.30'), '', ?)",
                    {serial, serial}));
        }
        const auto digest = team::batchDigest(*store.db, "transfers");
        QVERIFY(digest);
        digests << *digest;
    }
    QCOMPARE(digests[1], digests[0]);
}

void TestStoreBackends::laterVersionRefused() {
    ScriptedUi ui;
    AnyStore store("postgresql", &ui);
    store.db->disconnect();
    // Raised from whatever version the store has, so the test still holds when the program's own
    // version goes up.
    QVERIFY(store.foreign("update store_version set version = version + 1"));
    auto again = std::make_unique<DBAccess>(store.location, &ui);
    again->setFatalHandler([] {});
    QVERIFY(!again->connect());
    QCOMPARE(ui.messages.size(), 1);
    // The message has to say that the store comes from a newer version, not merely that it does
    // not fit.
    QVERIFY2(ui.messages[0].text.contains(QStringLiteral("较新版本")),
             qPrintable(ui.messages[0].text));
}

// What the database holds before a store is created in it. An empty sql stands for a store made by
// createStore() itself, so the second creation has to be refused.
void TestStoreBackends::onlyAnEmptyDatabaseBecomesAStore_data() {
    QTest::addColumn<QByteArray>("sql");
    QTest::newRow("a table") << QByteArray("create table theirs(x int)");
    // Tables outside the default schema count as well.
    QTest::newRow("a table of another schema")
        << QByteArray("create schema other\ncreate table other.theirs(x int)");
    // The name is one the store uses for its own function; without any table the database still
    // does not count as empty.
    QTest::newRow("a function") << QByteArray(
        "create function yuan_to_fen(t text) returns bigint language sql as $$select 0::bigint$$");
    QTest::newRow("already a store") << QByteArray();
}

void TestStoreBackends::onlyAnEmptyDatabaseBecomesAStore() {
    QFETCH(QByteArray, sql);
    PgTestDatabase database;
    if (!sql.isEmpty()) {
        // This connection is local to the block, so it is gone before createStore() is tried.
        auto c = database.connect();
        QString error;
        for (const QByteArray& statement : sql.split('\n'))
            QVERIFY2(pgtest::exec(c.get(), statement.constData(), {}, &error), qPrintable(error));
    } else {
        QString error;
        QVERIFY2(schema::createStore(database.uri, schema::kDefaultPassword, &error, 1000),
                 qPrintable(error));
    }
    QString error;
    // Refused in all four cases, and the error must say that the database is not empty.
    QVERIFY(!schema::createStore(database.uri, schema::kDefaultPassword, &error, 1000));
    QVERIFY2(error.contains(QStringLiteral("不是空的")), qPrintable(error));
    // Nothing of the store was made in it.
    auto c = database.connect();
    auto tables = pgtest::exec(
        c.get(), "select count(*) from pg_class where relname in ('payment', 'store_version')", {},
        &error);
    QVERIFY(tables);
    // In a refused database neither table may exist, so the count is 0. Where a store was made
    // first, both are still there and it is 2. libpq gives the count as text, hence the comparison
    // with strings.
    QCOMPARE(QByteArray(PQgetvalue(tables.get(), 0, 0)), QByteArray(sql.isEmpty() ? "2" : "0"));
}

// Makes a main() without a graphical interface, so the tests run without a display. The .moc file
// has to be included after it because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestStoreBackends)
#include "tst_storebackends.moc"
