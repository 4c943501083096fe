#include <QRegularExpression>
#include <QtTest/QTest>

#include "batch/SerialNumbers.h"
#include "common/Identifiers.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// Serial numbers for new batch rows: never one a stored row holds.
class TestSerialNumbers : public QObject {
    Q_OBJECT

private slots:
    void serialNoAvoidsStoredRows_data();
    void serialNoAvoidsStoredRows();
    void serialNoRefusesOtherTables_data();
    void serialNoRefusesOtherTables();
};

namespace {
const QRegularExpression kSerial(QStringLiteral("^[0-9]{16,22}$"));
}

void TestSerialNumbers::serialNoAvoidsStoredRows_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("payment") << "payment";
    QTest::newRow("laborage") << "laborage";
}

// A row written by an earlier run holds the very number the generator draws
// first; the new number must be another.
void TestSerialNumbers::serialNoAvoidsStoredRows() {
    QFETCH(QString, table);
    ScriptedUi ui;
    TestStore store(&ui);
    const QDateTime moment(QDate(2024, 3, 4), QTime(10, 11, 12));

    restartSerialGenerator(20240304);
    const QString stored = newSerialNoAt(moment);
    store.exec(QStringLiteral("insert into %1(serial_no, enter_no) values(?, 1)").arg(table),
               {stored});

    restartSerialGenerator(20240304);
    QCOMPARE(newSerialNoAt(moment), stored);  // the generator does repeat itself

    restartSerialGenerator(20240304);
    const QString fresh = newSerialNoAt(*store.db, table, moment);
    QVERIFY(kSerial.match(fresh).hasMatch());
    QVERIFY(fresh.startsWith(QStringLiteral("20240304101112")));
    QVERIFY2(fresh != stored, qPrintable(fresh));
    QVERIFY(ui.messages.isEmpty());

    // And the clock-driven form works against the store as well.
    QVERIFY(kSerial.match(newSerialNo(*store.db, table)).hasMatch());
}

void TestSerialNumbers::serialNoRefusesOtherTables_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("master data table") << "pay_acc";
    QTest::newRow("statement text") << "payment where 1=1; drop table payment; --";
    QTest::newRow("letter case") << "Payment";
    QTest::newRow("empty") << "";
}

void TestSerialNumbers::serialNoRefusesOtherTables() {
    QFETCH(QString, table);
    ScriptedUi ui;
    TestStore store(&ui);
    QCOMPARE(newSerialNo(*store.db, table), QString());
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(store.count(QStringLiteral("payment")), 0);
}

QTEST_GUILESS_MAIN(TestSerialNumbers)
#include "tst_serialnumbers.moc"
