#include <QRegularExpression>
#include <QSet>
#include <QtTest/QTest>

#include "common/Identifiers.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// Serial numbers and GUID texts.
class TestIdentifiers : public QObject {
    Q_OBJECT

private slots:
    void serialNoForm_data();
    void serialNoForm();
    void serialNosOfOneSecondDiffer();
    void serialNoAvoidsStoredRows_data();
    void serialNoAvoidsStoredRows();
    void serialNoRefusesOtherTables_data();
    void serialNoRefusesOtherTables();
    void guidForm();
};

namespace {
const QRegularExpression kSerial(QStringLiteral("^[0-9]{16,22}$"));
}

void TestIdentifiers::serialNoForm_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("morning") << QDateTime(QDate(2024, 1, 2), QTime(9, 5, 3)) << "20240102090503";
    QTest::newRow("last second of a year")
        << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)) << "20231231235959";
    QTest::newRow("midnight") << QDateTime(QDate(2025, 6, 7), QTime(0, 0, 0)) << "20250607000000";
}

void TestIdentifiers::serialNoForm() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, prefix);
    for (int i = 0; i < 50; ++i) {
        const QString serial = newSerialNoAt(moment);
        QVERIFY2(serial.startsWith(prefix), qPrintable(serial));
        QVERIFY2(kSerial.match(serial).hasMatch(), qPrintable(serial));
    }
    QVERIFY(kSerial.match(newSerialNo()).hasMatch());
}

// Enough serial numbers in one second that plain drawing would repeat one:
// the drawn numbers are not uniform, and "1"+"23" reads like "12"+"3".
void TestIdentifiers::serialNosOfOneSecondDiffer() {
    const QDateTime moment(QDate(2024, 1, 2), QTime(9, 5, 3));
    QSet<QString> seen;
    for (int i = 0; i < 30000; ++i) {
        const QString serial = newSerialNoAt(moment);
        QVERIFY2(!seen.contains(serial), qPrintable(QStringLiteral("repeated ") + serial));
        seen.insert(serial);
    }
    // One after the other from the clock, too.
    QVERIFY(newSerialNo() != newSerialNo());
}

void TestIdentifiers::serialNoAvoidsStoredRows_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("payment") << "payment";
    QTest::newRow("laborage") << "laborage";
}

// A row written by an earlier run holds the very number the generator draws
// first; the new number must be another.
void TestIdentifiers::serialNoAvoidsStoredRows() {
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

void TestIdentifiers::serialNoRefusesOtherTables_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("master data table") << "pay_acc";
    QTest::newRow("statement text") << "payment where 1=1; drop table payment; --";
    QTest::newRow("letter case") << "Payment";
    QTest::newRow("empty") << "";
}

void TestIdentifiers::serialNoRefusesOtherTables() {
    QFETCH(QString, table);
    ScriptedUi ui;
    TestStore store(&ui);
    QCOMPARE(newSerialNo(*store.db, table), QString());
    QVERIFY(ui.messages.isEmpty());
    QCOMPARE(store.count(QStringLiteral("payment")), 0);
}

void TestIdentifiers::guidForm() {
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString guid = createGuid();
        QVERIFY2(form.match(guid).hasMatch(), qPrintable(guid));
        // Random GUIDs carry version 4 in the high digit of the third field;
        // finding it at position 12 shows the fields are in their usual order
        // and the first two keep their leading zeros.
        QCOMPARE(guid.at(12), QLatin1Char('4'));
        QVERIFY(!seen.contains(guid));
        seen.insert(guid);
    }
}

QTEST_GUILESS_MAIN(TestIdentifiers)
#include "tst_identifiers.moc"
