/*
 * Checks two rules of the shell directly against a test store: emptying a batch table for New, and
 * matching a typed password against the stored rows. Each row prepares its own store, makes one
 * call and compares the result with the tables and with what the scripted UI recorded. Failures
 * are produced by a trigger in the database, so the real statements run and fail.
 */
#include <QtTest/QTest>

#include "common/PasswordHash.h"
#include "shell/LoginPassword.h"
#include "shell/NewBatch.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

Q_DECLARE_METATYPE(BatchKind)
Q_DECLARE_METATYPE(NewBatchOutcome)

// The shell's rules without windows: emptying a batch for New, and which
// stored password rows a typed password matches.
class TestShellRules : public QObject {
    Q_OBJECT
private slots:
    void newBatch_data();
    void newBatch();
    void storedRowsMatch_data();
    void storedRowsMatch();
};

// listShowsRows decides whether a question is due, independently of the table, which holds two
// rows in each case. rowsLeft is therefore 0 after emptying and 2 after Cancel or a failed delete.
void TestShellRules::newBatch_data() {
    QTest::addColumn<BatchKind>("kind");
    QTest::addColumn<bool>("listShowsRows");
    QTest::addColumn<int>("answer");  // -1: no question may come
    QTest::addColumn<bool>("deleteFails");
    QTest::addColumn<NewBatchOutcome>("outcome");
    QTest::addColumn<QString>("message");  // the operation's own message, if any
    QTest::addColumn<int>("rowsLeft");

    const auto T = BatchKind::Transfer;
    const auto P = BatchKind::Payroll;
    // Rows the list does not show (say, a payee kind without description)
    // still go: New empties the table, not the grid.
    QTest::newRow("transfer, list empty: no question")
        << T << false << -1 << false << NewBatchOutcome::Emptied << "" << 0;
    QTest::newRow("transfer, rows shown, Cancel keeps them")
        << T << true << 0 << false << NewBatchOutcome::Cancelled << "" << 2;
    QTest::newRow("transfer, rows shown, OK empties")
        << T << true << 1 << false << NewBatchOutcome::Emptied << "" << 0;
    QTest::newRow("transfer, delete fails") << T << true << 1 << true << NewBatchOutcome::Failed
                                            << "无法新建批量转账数据,数据库发生错误" << 2;
    QTest::newRow("payroll, list empty: no question")
        << P << false << -1 << false << NewBatchOutcome::Emptied << "" << 0;
    QTest::newRow("payroll, rows shown, Cancel keeps them")
        << P << true << 0 << false << NewBatchOutcome::Cancelled << "" << 2;
    QTest::newRow("payroll, rows shown, OK empties")
        << P << true << 1 << false << NewBatchOutcome::Emptied << "" << 0;
    QTest::newRow("payroll, delete fails, no question")
        << P << false << -1 << true << NewBatchOutcome::Failed
        << "无法新建代发工资数据,数据库发生错误" << 2;
}

void TestShellRules::newBatch() {
    QFETCH(BatchKind, kind);
    QFETCH(bool, listShowsRows);
    QFETCH(int, answer);
    QFETCH(bool, deleteFails);
    QFETCH(NewBatchOutcome, outcome);
    QFETCH(QString, message);
    QFETCH(int, rowsLeft);

    ScriptedUi ui;
    TestStore store(&ui);
    // SQL takes no bound parameter for a table name, so the name is joined into the statements and
    // only values are bound.
    const QString table = kind == BatchKind::Transfer ? "payment" : "laborage";
    for (const QString serial : {"S1", "S2"})
        store.exec("insert into " + table + "(serial_no) values(?)", {serial});
    // raise(abort) undoes the whole delete statement, so both rows survive and not just the one
    // that fired the trigger.
    if (deleteFails)
        store.exec("create trigger keep before delete on " + table +
                   " begin select raise(abort, 'kept'); end");
    // The answer has to be in place before the call. With -1 none is prepared, and the list of
    // questions must stay empty.
    if (answer >= 0) ui.answerQuestion(answer == 1);

    // The leading :: is needed: inside this class the plain name would find the test slot
    // newBatch().
    QCOMPARE(::newBatch(*store.db, ui, kind, listShowsRows), outcome);

    QCOMPARE(ui.questions,
             answer >= 0 ? QStringList{"原有数据将被全部清空，请确认是否要继续?"} : QStringList{});
    QVERIFY(ui.scriptDone());
    if (message.isEmpty()) {
        QCOMPARE(ui.messages.size(), 0);
    } else {
        // The store reports the statement first; the operation adds its own box.
        QCOMPARE(ui.messages.size(), 2);
        QCOMPARE(ui.messages[0].caption, QStringLiteral("SQL error"));
        QCOMPARE(ui.messages[1].text, message);
        QCOMPARE(ui.messages[1].caption, kAppCaption);
        QCOMPARE(ui.messages[1].icon, MsgIcon::None);
    }
    QCOMPARE(store.count(table), rowsLeft);
}

void TestShellRules::storedRowsMatch_data() {
    QTest::addColumn<QStringList>("storedPasswords");  // hashed unless prefixed "plain:"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");

    QTest::newRow("the one row") << QStringList{"Abc12345"} << "Abc12345" << true;
    QTest::newRow("letter case counts") << QStringList{"Abc12345"} << "abc12345" << false;
    QTest::newRow("any of several rows")
        << QStringList{"First111", "Second22"} << "Second22" << true;
    QTest::newRow("none of several rows")
        << QStringList{"First111", "Second22"} << "Third333" << false;
    // A row holding the password itself is no valid hash and never lets in.
    QTest::newRow("plain text row") << QStringList{"plain:Abc12345"} << "Abc12345" << false;
    // An empty stored row must not match even an empty typed password.
    QTest::newRow("empty row") << QStringList{"plain:"} << "" << false;
    // The quotes in the first row must come through as plain data and not keep the second row from
    // matching.
    QTest::newRow("quote in a stored row")
        << QStringList{"plain:' or ''='", "Abc12345"} << "Abc12345" << true;
}

void TestShellRules::storedRowsMatch() {
    QFETCH(QStringList, storedPasswords);
    QFETCH(QString, typed);
    QFETCH(bool, matches);

    ScriptedUi ui;
    TestStore store(&ui);
    // Removes whatever the store was set up with, so that only this case's rows can match.
    store.exec("delete from logon_info");
    for (const QString& p : storedPasswords) {
        // "plain:" has six characters, so mid(6) stores the rest as it stands: "plain:Abc12345"
        // gives "Abc12345" and "plain:" gives an empty row.
        const QString row = p.startsWith("plain:") ? p.mid(6) : passwordhash::hash(p, 1000);
        store.exec("insert into logon_info(passwd) values(?)", {row});
    }
    // Compared as an optional, so a lookup without an answer fails the test even where false is
    // expected.
    QCOMPARE(loginPasswordMatches(*store.db, typed), std::optional<bool>(matches));
    QCOMPARE(ui.messages.size(), 0);
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestShellRules)
#include "tst_shellrules.moc"
