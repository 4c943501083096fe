#include <QRegularExpression>
#include <QSet>
#include <QtTest/QTest>

#include "common/Identifiers.h"

// Serial numbers and GUID texts.
class TestIdentifiers : public QObject {
    Q_OBJECT

private slots:
    void serialNoForm_data();
    void serialNoForm();
    void serialNosOfOneSecondDiffer();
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
    // One after the other from the clock, too, each with the local time at
    // which it was drawn.
    const auto clock = [] {
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    };
    for (int i = 0; i < 3; ++i) {
        const QString before = clock();
        const QString first = newSerialNo();
        const QString second = newSerialNo();
        const QString after = clock();
        QVERIFY(first != second);
        for (const QString& serial : {first, second})
            QVERIFY2(serial.left(14) >= before && serial.left(14) <= after, qPrintable(serial));
        QTest::qWait(400);
    }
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
