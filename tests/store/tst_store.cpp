#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <chrono>
#include <thread>

#include "common/PasswordHash.h"
#include "store/ChooserFolders.h"
#include "support/ForeignStores.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

class TestStoreAccess : public QObject {
    Q_OBJECT
private slots:
    void freshStoreHasReferenceRows();
    void freshStoreFileIsPrivate();
    void freshStoreNeverOverwrites();
    void openedStoreIsMadePrivate_data();
    void openedStoreIsMadePrivate();
    void passwordRowIsHashNotPassword();
    void missingStoreIsDatabaseError();
    void fileWithoutOurTablesIsDatabaseError_data();
    void fileWithoutOurTablesIsDatabaseError();
    void onlyTheProgramsSchemaOpens_data();
    void onlyTheProgramsSchemaOpens();
    void laterVersionIsRefused();
    void connectionIsDefensive();
    void waitsForAnotherProgramsLock();
    void failedStatementIsSqlError();
    void emptyStatementShowsNothing();
    void changeMatchingNoRowSucceeds();
    void boundQuoteIsPlainData();
    void rollbackUndoesTransaction();
    void countOnEmptyTableGivesNullSum();
    void fieldsByAliasAndNullKeptApart();
    void rowsStreamedOneAtATime();
    void fieldsAsTexts_data();
    void fieldsAsTexts();
    void fieldsAsTextsFailLikeAnyStatement();
    void rowLookup();
    void keptResultFollowsChanges_data();
    void keptResultFollowsChanges();
    void amountsRoundTripExactly_data();
    void amountsRoundTripExactly();
    void badAmountFailsInsert_data();
    void badAmountFailsInsert();
    void largeTotalsAreExact();
    void connectIsIdempotent();
    void chooserFoldersKeptPerKind();
    void rawFieldsReadAsQueryReadsThem_data();
    void rawFieldsReadAsQueryReadsThem();
    void savepointKeepsOnlyWholeSteps_data();
    void savepointKeepsOnlyWholeSteps();
    void equalKeysKeepInsertionOrder();
};

void TestStoreAccess::freshStoreHasReferenceRows() {
    ScriptedUi ui;
    TestStore store(&ui);
    QCOMPARE(store.count("logon_info"), 1);
    QVERIFY(store.count("acc_currency") > 0);
    auto def = store.db->query("select count(*) as n from acc_currency where currency_id = '01'");
    QCOMPARE(def->value("n").toInt(), 1);
    // The default currency of a payer account names an existing currency.
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {"1", "a"});
    auto joined = store.db->query(
        "select count(*) as n from pay_acc p, acc_currency c where p.currency = c.currency_id");
    QCOMPARE(joined->value("n").toInt(), 1);
    auto certs = store.db->query("select cert_type from cert_type order by cert_type");
    int expected = 1;
    for (; !certs->eof(); certs->moveNext(), ++expected)
        QCOMPARE(certs->text("cert_type"), QString::number(expected));
    QVERIFY(expected > 2);
    auto kinds =
        store.db->query("select tran_type, tran_desc from tran_acc_type order by tran_type");
    QCOMPARE(kinds->recordCount(), 2);
    QVERIFY(kinds->text("tran_desc").contains(QStringLiteral("行内")));
    kinds->moveNext();
    QVERIFY(!kinds->text("tran_desc").contains(QStringLiteral("行内")));
}

void TestStoreAccess::freshStoreFileIsPrivate() {
    HDT_SQLITE_FILE_ONLY();
    ScriptedUi ui;
    TestStore store(&ui);
    struct stat st {};
    QCOMPARE(stat(store.path.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
}

// A notice is expected exactly where group or others hold some right, as in 0644 & 077 = 044. Mode
// 0400 has no such bits, so it counts as private although it is not 0600.
void TestStoreAccess::openedStoreIsMadePrivate_data() {
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("notice");
    QTest::newRow("private") << 0600u << false;
    QTest::newRow("owner only, read-only") << 0400u << false;
    QTest::newRow("readable by all") << 0644u << true;
    QTest::newRow("writable by the group") << 0660u << true;
    QTest::newRow("open to all") << 0666u << true;
}

// A store copied with wider rights is narrowed on open, saying so once: the
// next open finds it private and says nothing.
void TestStoreAccess::openedStoreIsMadePrivate() {
    HDT_SQLITE_FILE_ONLY();
    QFETCH(uint, mode);
    QFETCH(bool, notice);
    ScriptedUi ui;
    TestStore store(&ui);
    store.db->disconnect();
    const QByteArray path = QFile::encodeName(store.path);
    QCOMPARE(::chmod(path.constData(), mode), 0);

    for (int open = 1; open <= 2; ++open) {
        DBAccess db(store.path, &ui);
        db.setFatalHandler([] {});
        QVERIFY(db.connect());
    }

    struct stat st {};
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, notice ? 0600u : mode);
    QCOMPARE(ui.texts().size(), notice ? 1 : 0);
    if (notice) QVERIFY(ui.texts().first().contains(QStringLiteral("0600")));
}

// The inserted row marks the existing file. Creating a store on the same path must fail, and the
// row must still be there; a file made anew would count 0.
void TestStoreAccess::freshStoreNeverOverwrites() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec("insert into user_remark values('kept')");
    QString error;
    QVERIFY(!schema::createStore(store.path, "x", &error, 1000));
    QCOMPARE(store.count("user_remark"), 1);
}

// Reads the stored column directly, then checks it with the verify function. The password must
// match exactly: a change of case or an empty password is refused.
void TestStoreAccess::passwordRowIsHashNotPassword() {
    ScriptedUi ui;
    TestStore store(&ui, "Secret12");
    auto rs = store.db->query("select passwd from logon_info");
    const QString stored = rs->text("passwd");
    QVERIFY(!stored.contains("Secret12"));
    QVERIFY(passwordhash::verify("Secret12", stored));
    QVERIFY(!passwordhash::verify("secret12", stored));
    QVERIFY(!passwordhash::verify("", stored));
    // Two hashes of one password differ (salted).
    QVERIFY(passwordhash::hash("abc", 1000) != passwordhash::hash("abc", 1000));
    // A stored value that is not a hash matches nothing, not even a password equal to it.
    QVERIFY(!passwordhash::verify("abc", "abc"));
}

// The second column is a table name that the message must contain. It is looked for as a
// substring, so the message may name other tables too.
void TestStoreAccess::fileWithoutOurTablesIsDatabaseError_data() {
    QTest::addColumn<QString>("sql");  // run on a fresh SQLite file; "-": leave it at zero bytes
    QTest::addColumn<QString>("missing");
    QTest::newRow("zero bytes") << "-"
                                << "pay_acc";
    QTest::newRow("another program's database") << "create table notes(x text)"
                                                << "payment";
    QTest::newRow("one table gone") << "drop table logon_info"
                                    << "logon_info";
}

// A file named like the store but without its tables is a store that cannot
// be opened: every login would otherwise end in "no such table".
void TestStoreAccess::fileWithoutOurTablesIsDatabaseError() {
    HDT_SQLITE_FILE_ONLY();
    QFETCH(QString, sql);
    QFETCH(QString, missing);
    ScriptedUi ui;
    QTemporaryDir dir;
    const QString path = dir.path() + "/userdb.mdb";
    if (sql == "-") {
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    } else if (sql.startsWith("drop")) {
        QString error;
        QVERIFY(schema::createStore(path, schema::kDefaultPassword, &error, 1000));
    }
    if (sql != "-") {
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        QCOMPARE(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
    }();

    DBAccess db(path, &ui);
    bool ended = false;
    db.setFatalHandler([&] { ended = true; });
    QVERIFY(!db.connect());
    QVERIFY(ended);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("Database error"));
    QCOMPARE(ui.messages[0].icon, MsgIcon::Error);
    QVERIFY2(ui.messages[0].text.contains(missing), qPrintable(ui.messages[0].text));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);  // the file is left as it was
}

void TestStoreAccess::onlyTheProgramsSchemaOpens_data() {
    QTest::addColumn<QString>("kind");     // see foreignstore::make
    QTest::addColumn<QString>("message");  // empty: the store opens
    QTest::newRow("the program's store") << "store"
                                         << "";
    QTest::newRow("a store of version 1") << "version 1"
                                          << "";
    QTest::newRow("a store of version 2") << "version 2"
                                          << "";
    QTest::newRow("a store of version 3") << "version 3"
                                          << "";
    QTest::newRow("a store of version 4") << "version 4"
                                          << "";
    QTest::newRow("a trigger on payment") << "trigger"
                                          << "含有本程序没有的触发器redirect";
    QTest::newRow("a trigger on a store of version 1") << "version 1 trigger"
                                                       << "含有本程序没有的触发器redirect";
    QTest::newRow("a view") << "view"
                            << "含有本程序没有的视图all_payments";
    QTest::newRow("other columns under the names") << "other columns"
                                                   << "表payment的列与本程序的不同：";
    QTest::newRow("a check left out") << "other check"
                                      << "表laborage的定义与本程序的不同";
    QTest::newRow("an extra table") << "extra table"
                                    << "含有本程序没有的表notes";
    QTest::newRow("an extra index") << "extra index"
                                    << "含有本程序没有的索引payment_remark";
    QTest::newRow("an index missing") << "missing index"
                                      << "缺少索引payment_rec";
}

// A store file from someone else must not decide what is imported and
// signed: one whose schema is not the program's is refused before anything
// in it runs, and is left as it was. Stores the program made, also of the
// earlier version, open (and are brought up to this one).
void TestStoreAccess::onlyTheProgramsSchemaOpens() {
    HDT_SQLITE_FILE_ONLY();
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("userdb.mdb");
    const QString made = foreignstore::make(path, kind);
    QVERIFY2(made.isEmpty(), qPrintable(made));
    const auto bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
    };
    const QByteArray before = bytes();

    ScriptedUi ui;
    DBAccess db(path, &ui);
    bool ended = false;
    db.setFatalHandler([&] { ended = true; });
    const bool connected = db.connect();
    if (message.isEmpty()) {
        QVERIFY(connected);
        QVERIFY(ui.messages.isEmpty());
        QCOMPARE(db.query("pragma user_version")->rows()[0][0].toInt(), schema::kVersion);
        QVERIFY(db.query("select count(*) from written_file"));
        QVERIFY(db.query("select count(*) from chooser_folder"));
        QVERIFY(db.query("select count(audit_hash) from written_file"));
        QVERIFY(db.query("select count(*) from audit_log"));
        QVERIFY(db.query("select count(*) from replaced_batch, replaced_record"));
        QVERIFY(db.insert("insert into payment(serial_no, rec_acc_no) values('1', '62220201')"));
        QCOMPARE(db.query("select rec_acc_no from payment")->text("rec_acc_no"),
                 QString("62220201"));
        db.disconnect();
        QVERIFY(db.connect());  // and again, as it is now
        QVERIFY(ui.messages.isEmpty());
        return;
    }
    QVERIFY(!connected);
    QVERIFY(ended);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("Database error"));
    QCOMPARE(ui.messages[0].icon, MsgIcon::Error);
    const QString text = ui.messages[0].text;
    QVERIFY2(text.contains(QStringLiteral("文件%1不是汇单通的数据库：").arg(path)),
             qPrintable(text));
    QVERIFY2(text.contains(message), qPrintable(text));
    // Named against the version it is nearest to: not the register it lacks.
    QVERIFY2(!text.contains("written_file"), qPrintable(text));
    QCOMPARE(bytes(), before);
}

// A store a later build made may mean more by the same tables (a rule this
// build would skip): it is refused by its number, untouched, and the message
// says to use the later build.
void TestStoreAccess::laterVersionIsRefused() {
    HDT_SQLITE_FILE_ONLY();
    QTemporaryDir dir;
    const QString path = dir.filePath("userdb.mdb");
    const QString made = foreignstore::make(path, QStringLiteral("version 6"));
    QVERIFY2(made.isEmpty(), qPrintable(made));
    ScriptedUi ui;
    DBAccess db(path, &ui);
    db.setFatalHandler([] {});
    QVERIFY(!db.connect());
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY2(ui.messages[0].text.contains(
                 QStringLiteral("无法打开数据库%1：数据库由较新版本的汇单通创建（数据库版本6，"
                                "本程序只认识到版本%2）")
                     .arg(path)
                     .arg(schema::kVersion)),
             qPrintable(ui.messages[0].text));
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    QCOMPARE(sqlite3_prepare_v2(raw, "pragma user_version", -1, &stmt, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(stmt, 0), 6);
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

// Nothing in the schema is written past the engine, and functions from the
// schema do not run.
void TestStoreAccess::connectionIsDefensive() {
    HDT_SQLITE_FILE_ONLY();
    ScriptedUi ui;
    TestStore store(&ui);
    QCOMPARE(store.db->query("pragma trusted_schema")->rows()[0][0].toInt(), 0);
    store.db->update("pragma writable_schema=on");
    QVERIFY(!store.db->update("update sqlite_master set sql=sql where name='payment'"));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("SQL error"));
}

// The companion beside the desktop program: a lock held for a moment is
// waited for, both when opening and when writing.
void TestStoreAccess::waitsForAnotherProgramsLock() {
    HDT_SQLITE_FILE_ONLY();
    ScriptedUi ui;
    TestStore store(&ui);
    store.db->disconnect();
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(store.path.toUtf8().constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    });
    DBAccess db(store.path, &ui);
    bool ended = false;
    db.setFatalHandler([&] { ended = true; });
    const bool connected = db.connect();
    release.join();
    QVERIFY(connected);
    QVERIFY(!ended);

    QCOMPARE(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread releaseAgain([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    });
    const bool began = db.beginTrans();
    const bool inserted = began && db.insert("insert into user_remark values('货款')");
    const bool committed = inserted && db.commit();
    releaseAgain.join();
    sqlite3_close(other);
    QVERIFY(began);
    QVERIFY(inserted);
    QVERIFY(committed);
    QVERIFY(ui.messages.isEmpty());
}

void TestStoreAccess::missingStoreIsDatabaseError() {
    HDT_SQLITE_FILE_ONLY();
    ScriptedUi ui;
    DBAccess db("/nonexistent/userdb.mdb", &ui);
    bool ended = false;
    db.setFatalHandler([&] { ended = true; });
    QVERIFY(!db.query("select 1 as x"));
    QVERIFY(ended);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("Database error"));
    QCOMPARE(ui.messages[0].icon, MsgIcon::Error);
    QVERIFY(!ui.messages[0].text.isEmpty());

    // Not a database at all.
    QTemporaryDir dir;
    QFile junk(dir.path() + "/userdb.mdb");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    DBAccess db2(junk.fileName(), &ui);
    ended = false;
    db2.setFatalHandler([&] { ended = true; });
    QVERIFY(!db2.connect());
    QVERIFY(ended);
}

void TestStoreAccess::failedStatementIsSqlError() {
    ScriptedUi ui;
    TestStore store(&ui);
    QVERIFY(!store.db->query("select nosuchcolumn from payment"));
    QVERIFY(!store.db->insert("insert into nosuchtable values(1)"));
    QCOMPARE(ui.messages.size(), 2);
    for (const auto& m : ui.messages) {
        QCOMPARE(m.caption, QString("SQL error"));
        QCOMPARE(m.icon, MsgIcon::Error);
        // The engine's own words for a name it does not know.
        QVERIFY(m.text.contains(testbackend::onPostgres() ? "does not exist" : "no such"));
    }
    // The connection stays usable.
    QVERIFY(store.db->query("select count(*) as n from payment"));
}

// Empty and blank statements give a false result without a message, so a caller cannot take every
// false result as already shown to the user.
void TestStoreAccess::emptyStatementShowsNothing() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.db->disconnect();
    QVERIFY(!store.db->query(""));
    QVERIFY(!store.db->update("  "));
    QVERIFY(store.db->isConnected());  // reconnected even for an empty statement
    QVERIFY(ui.messages.isEmpty());
}

// Success means that the statement ran, not that it found a row. A caller that needs to know has
// to ask changes(), which is 0 here.
void TestStoreAccess::changeMatchingNoRowSucceeds() {
    ScriptedUi ui;
    TestStore store(&ui);
    QVERIFY(store.db->remove("delete from payment where serial_no = ?", {"none"}));
    QVERIFY(store.db->update("update pay_acc set acc_name = ? where acc_no = ?", {"a", "b"}));
    QCOMPARE(store.db->changes(), 0);
}

void TestStoreAccess::boundQuoteIsPlainData() {
    ScriptedUi ui;
    TestStore store(&ui);
    // Pasted into the SQL text, this would close the literal and go on to delete the logon row.
    // Bound to a placeholder, it is stored and found again character for character.
    const QString nasty = "x'); delete from logon_info; --\"";
    QVERIFY(store.db->insert("insert into user_remark(remark) values(?)", {nasty}));
    auto rs = store.db->query("select remark from user_remark where remark = ?", {nasty});
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->text("remark"), nasty);
    QCOMPARE(store.count("logon_info"), 1);
}

void TestStoreAccess::rollbackUndoesTransaction() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec("insert into user_remark values('old')");
    QVERIFY(store.db->beginTrans());
    QVERIFY(store.db->inTransaction());
    // The delete and the insert give the rollback two things to undo: 'old' has to come back and
    // 'new' has to go.
    QVERIFY(store.db->remove("delete from user_remark"));
    QVERIFY(store.db->insert("insert into user_remark values(?)", {"new"}));
    QVERIFY(!store.db->insert("insert into user_remark values(?)", {"new"}));  // unique
    QVERIFY(store.db->inTransaction());  // still open for the caller to roll back
    QVERIFY(store.db->rollback());
    auto rs = store.db->query("select remark from user_remark");
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->text("remark"), QString("old"));
    // Commit and rollback on a disconnected object do nothing.
    store.db->disconnect();
    QVERIFY(!store.db->commit());
    QVERIFY(!store.db->rollback());
}

// An aggregate without group by returns one row even from an empty table. The count is 0, but the
// sum is null and fen_to_yuan passes the null on, so a reader must test for it and not expect
// "0.00".
void TestStoreAccess::countOnEmptyTableGivesNullSum() {
    ScriptedUi ui;
    TestStore store(&ui);
    auto rs = store.db->query(
        "select count(id) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from billpayment");
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->value("totalNum").toInt(), 0);
    QVERIFY(rs->isNull("totalAmt"));
}

void TestStoreAccess::fieldsByAliasAndNullKeptApart() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec(
        "insert into payment(serial_no, rec_acc_name, rec_bank_name, enter_no) "
        "values('1', '', null, 1)");
    auto rs = store.db->query(
        "select rec_acc_name as 收款人户名, rec_bank_name as 收款行行名 from payment");
    QCOMPARE(rs->recordCount(), 1);
    QVERIFY(!rs->isNull("收款人户名"));
    QCOMPARE(rs->text("收款人户名"), QString(""));
    QVERIFY(rs->isNull("收款行行名"));
    QVERIFY(rs->isNull("no_such_alias"));
    QCOMPARE(rs->columnIndex("REC_ACC_NAME"), -1);
    QCOMPARE(rs->columnIndex("收款行行名"), 1);
}

// The writers' rows come one at a time, in the statement's order, each in a
// record set of its own; a visitor may stop them, and a failing statement is
// reported like any other.
void TestStoreAccess::rowsStreamedOneAtATime() {
    ScriptedUi ui;
    TestStore store(&ui);
    // The value 4 - n turns the order round: serials 1, 2, 3 get enter_no 3, 2, 1. Rows in order
    // of insertion would therefore fail the comparison below. Serial 2 has a null name, shown as
    // "-".
    for (int n = 1; n <= 3; ++n)
        store.exec("insert into payment(serial_no, rec_acc_name, enter_no) values(?, ?, ?)",
                   {QString::number(n), n == 2 ? QVariant() : QVariant("同名"), 4 - n});
    const QString sql = "select serial_no, rec_acc_name from payment order by enter_no";
    QStringList seen;
    QVERIFY(store.db->queryRows(sql, [&](const RecordSet& row) {
        // A wrongly shaped row stops the run, which makes queryRows return false and so fails the
        // check around it.
        if (row.recordCount() != 1 || row.eof()) return false;
        seen << row.text("serial_no") +
                    (row.isNull("rec_acc_name") ? "-" : row.text("rec_acc_name"));
        return true;
    }));
    QCOMPARE(seen, QStringList({"3同名", "2-", "1同名"}));

    int visited = 0;
    // The first row gives 1 < 2 and goes on, the second gives 2 < 2 and stops, so the third is not
    // visited.
    QVERIFY(!store.db->queryRows(sql, [&](const RecordSet&) { return ++visited < 2; }));
    QCOMPARE(visited, 2);
    // A stopped statement leaves nothing behind: it runs again from the start.
    seen.clear();
    QVERIFY(store.db->queryRows(sql, [&](const RecordSet& row) {
        seen << row.text("serial_no");
        return true;
    }));
    QCOMPARE(seen, QStringList({"3", "2", "1"}));
    // A stop by the visitor returns false just as an error does; the absence of a message is what
    // tells them apart.
    QVERIFY(ui.messages.isEmpty());

    QVERIFY(!store.db->queryRows("select nosuchcolumn from payment",
                                 [](const RecordSet&) { return true; }));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("SQL error"));
}

// Two rows of one column as the lists read them: every kind of value as its
// text, and a text equal to the one above shared with it rather than made
// again.
void TestStoreAccess::fieldsAsTexts_data() {
    QTest::addColumn<QVariant>("above");
    QTest::addColumn<QVariant>("below");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("shared");
    const QVariant null;
    QTest::newRow("nulls") << null << null << QStringList{"", ""} << false;
    QTest::newRow("text then null") << QVariant("x") << null << QStringList{"x", ""} << false;
    // Equal, yet not expected to be shared: sharing is asked for where the equal texts have
    // characters in them.
    QTest::newRow("empty texts") << QVariant("") << QVariant("") << QStringList{"", ""} << false;
    QTest::newRow("integers") << QVariant(42) << QVariant(-7) << QStringList{"42", "-7"} << false;
    QTest::newRow("reals") << QVariant(1.5) << QVariant(0.1) << QStringList{"1.5", "0.1"} << false;
    QTest::newRow("same account") << QVariant("6222000000000000000001")
                                  << QVariant("6222000000000000000001")
                                  << QStringList{"6222000000000000000001", "6222000000000000000001"}
                                  << true;
    QTest::newRow("same name") << QVariant("恒川贸易有限公司") << QVariant("恒川贸易有限公司")
                               << QStringList{"恒川贸易有限公司", "恒川贸易有限公司"} << true;
    // Equal length and equal up to the final digit, so a comparison that ends early would wrongly
    // reuse the text above.
    QTest::newRow("last digit differs") << QVariant("20240305101011") << QVariant("20240305101012")
                                        << QStringList{"20240305101011", "20240305101012"} << false;
    QTest::newRow("first letter differs")
        << QVariant("a1") << QVariant("b1") << QStringList{"a1", "b1"} << false;
    QTest::newRow("same ending ideograph")
        << QVariant("甲公司") << QVariant("乙公司") << QStringList{"甲公司", "乙公司"} << false;
    QTest::newRow("shorter below")
        << QVariant("12345") << QVariant("1234") << QStringList{"12345", "1234"} << false;
    // The text above is the beginning of the one below; comparing just the length of the shorter
    // would take them for equal.
    QTest::newRow("longer below") << QVariant("1234") << QVariant("12345")
                                  << QStringList{"1234", "12345"} << false;
    // Both have two characters, but in UTF-8 the first takes six bytes and the second two, so
    // lengths must be compared in the same unit.
    QTest::newRow("ideographs then as many letters")
        << QVariant("汇单") << QVariant("ab") << QStringList{"汇单", "ab"} << false;
}

void TestStoreAccess::fieldsAsTexts() {
    QFETCH(QVariant, above);
    QFETCH(QVariant, below);
    QFETCH(QStringList, texts);
    QFETCH(bool, shared);
    ScriptedUi ui;
    TestStore store(&ui);
    const auto rows =
        store.db->queryTexts("select column1 as v from (values (?), (?)) as t", {above, below});
    QVERIFY(rows);
    QCOMPARE(rows->size(), size_t(2));
    QCOMPARE((QStringList{rows->at(0).value(0), rows->at(1).value(0)}), texts);
    QCOMPARE(rows->at(1).at(0).isSharedWith(rows->at(0).at(0)), shared);
    QVERIFY(ui.messages.isEmpty());
}

void TestStoreAccess::fieldsAsTextsFailLikeAnyStatement() {
    ScriptedUi ui;
    TestStore store(&ui);
    QVERIFY(!store.db->queryTexts("select nosuchcolumn from payment"));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("SQL error"));
    // One placeholder and no value for it: this is reported as an error and does not run with a
    // null.
    QVERIFY(!store.db->queryTexts("select ? as v", {}));
    QCOMPARE(ui.messages.size(), 2);
    // A blank statement fails silently here too, so the number of messages stays at 2.
    QVERIFY(!store.db->queryTexts("  "));
    QCOMPARE(ui.messages.size(), 2);
    // No rows is an empty list, not a failure.
    const auto none = store.db->queryTexts("select serial_no from payment");
    QVERIFY(none);
    QVERIFY(none->empty());
}

// A lookup that stops at its first row leaves the statement ready for the
// next lookup, and a failing one is reported once, as any statement is.
void TestStoreAccess::rowLookup() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec("insert into payment(serial_no, enter_no) values('A', 1), ('B', 2)");
    const QString sql = QStringLiteral("select 1 from payment where serial_no=?");
    // The same SQL runs as hit, miss, hit, miss, so each kind of ending is followed by another
    // lookup with a different value.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(store.db->hasRow(sql, {"A"}), std::optional<bool>(true));
        QCOMPARE(store.db->hasRow(sql, {"C"}), std::optional<bool>(false));
    }
    QCOMPARE(store.db->hasRow("select 1 from payment"), std::optional<bool>(true));
    QVERIFY(ui.messages.isEmpty());
    // The third answer: nullopt means that the lookup failed, which a caller must not read as "no
    // such row".
    QCOMPARE(store.db->hasRow("select nosuchcolumn from payment"), std::nullopt);
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("SQL error"));
}

// The first column is a key that the test turns into an action; a key without a branch there, such
// as the empty one, changes nothing.
void TestStoreAccess::keptResultFollowsChanges_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("count");  // of payments after the change
    QTest::newRow("none") << "" << 1;
    QTest::newRow("a row added here") << "insert" << 2;
    QTest::newRow("a row changed to the same value") << "same" << 1;
    QTest::newRow("a row added by another program") << "other" << 2;
    QTest::newRow("a row added, read, rolled back") << "rollback" << 1;
    QTest::newRow("the same, rolled back by a statement") << "rollback statement" << 1;
}

// A kept result is never older than the store: whatever changed it, here or
// in another program, the next reading tells.
void TestStoreAccess::keptResultFollowsChanges() {
    QFETCH(QString, change);
    QFETCH(int, count);
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec("insert into payment(serial_no, enter_no, pay_amt) values('A', 1, 100)");
    const QString sql = QStringLiteral("select count(*) as n, sum(pay_amt) as s from payment");
    const auto countNow = [&] {
        const auto rs = store.db->queryWhileUnchanged(sql);
        return rs && !rs->eof() ? rs->value("n").toInt() : -1;
    };
    QCOMPARE(countNow(), 1);
    if (change == "insert") {
        store.exec("insert into payment(serial_no, enter_no, pay_amt) values('B', 2, 1)");
    } else if (change == "same") {
        // Counts as a change, although nothing differs: read again.
        store.exec("update payment set pay_amt=100 where serial_no='A'");
    } else if (change == "other") {
        DBAccess other(store.path, &ui);
        QVERIFY(
            other.insert("insert into payment(serial_no, enter_no, pay_amt) values('B', 2, 1)"));
    } else if (change.startsWith("rollback")) {
        QVERIFY(store.db->beginTrans());
        store.exec("insert into payment(serial_no, enter_no, pay_amt) values('B', 2, 1)");
        QCOMPARE(countNow(), 2);
        if (change == "rollback")
            QVERIFY(store.db->rollback());
        else
            store.exec("rollback");
    }
    QCOMPARE(countNow(), count);
    QCOMPARE(countNow(), count);
    QVERIFY(ui.messages.isEmpty());
}

void TestStoreAccess::amountsRoundTripExactly_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("integer") << "1234"
                             << "1234.00";
    QTest::newRow("one decimal") << "1234.5"
                                 << "1234.50";
    QTest::newRow("two decimals") << "0.07"
                                  << "0.07";
    QTest::newRow("leading point") << ".5"
                                   << "0.50";
    QTest::newRow("trailing point") << "12."
                                    << "12.00";
    QTest::newRow("zero") << "0"
                          << "0.00";
    QTest::newRow("maximum") << "100000000000"
                             << "100000000000.00";
    QTest::newRow("maximum with fen") << "100000000000.00"
                                      << "100000000000.00";
    QTest::newRow("many leading zeros") << "0000000000000012.5"
                                        << "12.50";
}

void TestStoreAccess::amountsRoundTripExactly() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    ScriptedUi ui;
    TestStore store(&ui);
    QVERIFY(store.db->insert("insert into payment(serial_no, pay_amt) values('1', yuan_to_fen(?))",
                             {in}));
    auto rs = store.db->query("select fen_to_yuan(pay_amt) as amt from payment");
    QCOMPARE(rs->text("amt"), out);
    QVERIFY(ui.messages.isEmpty());
}

// Bad input is refused and never adjusted: "1.005" is not rounded, "1,234.00" is not stripped of
// its comma, and an empty text is not taken as zero. The row over the maximum exceeds it by a
// single fen.
void TestStoreAccess::badAmountFailsInsert_data() {
    QTest::addColumn<QString>("in");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    QTest::newRow("negative") << "-5";
    QTest::newRow("three decimals") << "1.005";
    QTest::newRow("separator") << "1,234.00";
    QTest::newRow("over maximum") << "100000000000.01";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("lone point") << ".";
    QTest::newRow("exponent") << "1e5";
}

void TestStoreAccess::badAmountFailsInsert() {
    QFETCH(QString, in);
    ScriptedUi ui;
    TestStore store(&ui);
    QVERIFY(!store.db->insert("insert into payment(serial_no, pay_amt) values('1', yuan_to_fen(?))",
                              {in}));
    QCOMPARE(ui.messages.size(), 1);
    QCOMPARE(ui.messages[0].caption, QString("SQL error"));
    // In the user's language, naming the amount.
    QCOMPARE(ui.messages[0].text,
             QStringLiteral("金额“%1”无法保存：金额须为0至100000000000之间、至多两位小数的数字")
                 .arg(in));
    QCOMPARE(store.count("payment"), 0);
}

void TestStoreAccess::largeTotalsAreExact() {
    ScriptedUi ui;
    TestStore store(&ui);
    QVERIFY(store.db->beginTrans());
    for (int i = 0; i < 32767; ++i)
        QVERIFY(store.db->insert(
            "insert into payment(serial_no, pay_amt, enter_no) values(?, yuan_to_fen(?), ?)",
            {QString::number(i), i % 2 ? "100000000000.00" : "0.01", i + 1}));
    QVERIFY(store.db->commit());
    auto rs = store.db->query(
        "select count(serial_no) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from payment");
    QCOMPARE(rs->value("totalNum").toInt(), 32767);
    // 16383 maxima and 16384 single fen.
    QCOMPARE(rs->text("totalAmt"), QString("1638300000000163.84"));
    // A stray float never gets into an amount column, bound or written in.
    QVERIFY(!store.db->insert("insert into payment(serial_no, pay_amt) values('x', ?)", {1.5}));
    // PostgreSQL's bigint column takes a literal through its own rounding
    // cast: what it keeps is whole fen, never a float.
    if (!testbackend::onPostgres())
        QVERIFY(!store.db->insert("insert into payment(serial_no, pay_amt) values('x', 1.5)"));
    QCOMPARE(store.count("payment where pay_amt <> round(pay_amt)"), 0);
}

// Repeated connects succeed and repeated disconnects do no harm, so callers need not track the
// state. The last query shows that a disconnected object opens the store again by itself.
void TestStoreAccess::connectIsIdempotent() {
    ScriptedUi ui;
    TestStore store(&ui);
    QVERIFY(store.db->connect());
    QVERIFY(store.db->connect());
    store.db->disconnect();
    store.db->disconnect();
    QVERIFY(!store.db->isConnected());
    QVERIFY(store.db->query("select 1 as one"));
}

// The choosers' folders are the store's: kept per kind across runs, and a
// store that cannot take one (read-only) is left alone without a box.
void TestStoreAccess::chooserFoldersKeptPerKind() {
    ScriptedUi ui;
    TestStore store(&ui);
    {
        StoreChooserFolders folders(*store.db);
        QCOMPARE(folders.folder(FileKind::List), QString());
        folders.remember(FileKind::List, QStringLiteral("/home/会计/清单"));
        folders.remember(FileKind::UploadFile, QStringLiteral("/home/会计/上传"));
        folders.remember(FileKind::List, QStringLiteral("/home/会计/清单2"));
        folders.remember(FileKind::Backup, QStringLiteral("/home/会计/备份"));
    }
    store.db->disconnect();
    DBAccess again(store.path, &ui);
    again.setFatalHandler([] {});
    StoreChooserFolders folders(again);
    QCOMPARE(folders.folder(FileKind::List), QStringLiteral("/home/会计/清单2"));
    QCOMPARE(folders.folder(FileKind::UploadFile), QStringLiteral("/home/会计/上传"));
    QCOMPARE(folders.folder(FileKind::ReviewSheet), QString());
    // Copies of the store are kept apart from the exports.
    QCOMPARE(folders.folder(FileKind::Backup), QStringLiteral("/home/会计/备份"));
    QCOMPARE(folders.folder(FileKind::Export), QString());
    QCOMPARE(store.count("chooser_folder"), 3);

    // A store that takes no change (here: the connection made read-only)
    // keeps nothing, and shows no "SQL error" for a folder.
    QVERIFY(again.update(testbackend::onPostgres()
                             ? QStringLiteral("set default_transaction_read_only=on")
                             : QStringLiteral("pragma query_only=1")));
    folders.remember(FileKind::Export, QStringLiteral("/home/会计/导出"));
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(again.userInterface(), &ui);
    QCOMPARE(folders.folder(FileKind::Export), QString());
}

// A raw reader sees each field's kind and stored bytes, and its value as
// query() gives it, whatever the kind.
void TestStoreAccess::rawFieldsReadAsQueryReadsThem_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    using Raw = DBAccess::RawRow;
    QTest::newRow("null") << "null" << int(Raw::Null) << QByteArray();
    QTest::newRow("integer") << "42" << int(Raw::Integer) << QByteArray("42");
    QTest::newRow("smallest integer")
        << "-9223372036854775807 - 1" << int(Raw::Integer) << QByteArray("-9223372036854775808");
    QTest::newRow("empty text") << "''" << int(Raw::Text) << QByteArray("");
    QTest::newRow("text") << "'收款人 a'" << int(Raw::Text) << QByteArray("收款人 a");
    QTest::newRow("amount") << "fen_to_yuan(123450)" << int(Raw::Text) << QByteArray("1234.50");
    QTest::newRow("real") << "0.1" << int(Raw::Other) << QByteArray();
    QTest::newRow("bytes") << (testbackend::onPostgres() ? "'\\x00ff41'::bytea" : "x'00ff41'")
                           << int(Raw::Other)
                           << QByteArray(
                                  "\0\xff"
                                  "A",
                                  3);
}

void TestStoreAccess::rawFieldsReadAsQueryReadsThem() {
    QFETCH(QString, expression);
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    ScriptedUi ui;
    TestStore store(&ui);
    const QString sql = "select " + expression + " as f, 'after' as g";
    const QVariant expected = store.db->query(sql)->value("f");
    int rows = 0;
    QVERIFY(store.db->queryRawRows(sql, [&](const DBAccess::RawRow& row) {
        ++rows;
        [&] {
            QCOMPARE(row.columnCount(), 2);
            QCOMPARE(row.columnIndex("F"), 0);
            QCOMPARE(int(row.kind(0)), kind);
            QCOMPARE(row.isNull(0), kind == DBAccess::RawRow::Null);
            if (kind != DBAccess::RawRow::Other || !bytes.isEmpty())
                QCOMPARE(row.bytes(0).toByteArray(), bytes);
            QCOMPARE(row.value(0), expected);
            QCOMPARE(row.value(0).typeId(), expected.typeId());
            QCOMPARE(row.bytes(1).toByteArray(), QByteArray("after"));
        }();
        return true;
    }));
    QCOMPARE(rows, 1);
}

// A step in a savepoint stays whole or not at all, and inside a transaction
// a failed step leaves what came before it.
void TestStoreAccess::savepointKeepsOnlyWholeSteps_data() {
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<bool>("stepSucceeds");
    QTest::addColumn<QStringList>("remarks");
    QTest::newRow("alone, done") << false << true << QStringList{"乙"};
    QTest::newRow("alone, failed") << false << false << QStringList{"甲"};
    QTest::newRow("in a transaction, done") << true << true << QStringList{"乙", "丙"};
    QTest::newRow("in a transaction, failed") << true << false << QStringList{"甲", "丙"};
}

void TestStoreAccess::savepointKeepsOnlyWholeSteps() {
    QFETCH(bool, inTransaction);
    QFETCH(bool, stepSucceeds);
    QFETCH(QStringList, remarks);
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec("insert into user_remark(remark) values('甲')");
    if (inTransaction) {
        QVERIFY(store.db->beginTrans());
        store.exec("insert into user_remark(remark) values('丙')");
    }
    // The step removes a row and puts another in: the failed one ends on a
    // row of the same key, which the store refuses.
    const bool done = store.db->inSavepoint([&] {
        store.exec("delete from user_remark where remark='甲'");
        store.exec("insert into user_remark(remark) values('乙')");
        return stepSucceeds || store.db->insert("insert into user_remark(remark) values('乙')");
    });
    QCOMPARE(done, stepSucceeds);
    QCOMPARE(ui.messages.size(), stepSucceeds ? 0 : 1);
    QCOMPARE(store.db->inTransaction(), inTransaction);
    if (inTransaction) QVERIFY(store.db->commit());
    QCOMPARE(store.rows("select remark from user_remark order by remark desc"), remarks);
}

// Rows of equal sort keys come in the order they went in, not in the order
// of their keys' text.
void TestStoreAccess::equalKeysKeepInsertionOrder() {
    ScriptedUi ui;
    TestStore store(&ui);
    for (const QString serial : {"S3", "S1", "S2"})
        store.exec("insert into payment(serial_no, enter_no) values(?, 1)", {serial});
    store.exec("delete from payment where serial_no='S1'");
    store.exec("insert into payment(serial_no, enter_no) values('S0', 1)");
    QCOMPARE(
        store.rows("select serial_no from payment order by enter_no," + store.db->insertionOrder()),
        QStringList({"S3", "S2", "S0"}));
}

// The generated main creates a QCoreApplication, so the tests run without a display and must not
// create widgets. The moc file is included because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestStoreAccess)
#include "tst_store.moc"
