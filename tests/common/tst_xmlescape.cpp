/*
 * Table-driven Qt tests for the functions that make text fit for XML element content. One table
 * pins down what xmlEscape rewrites; the other pins down what removeNonXmlChars drops and, from
 * the same rows, when isXmlText accepts a text. Qt Test runs a slot once per row added by the slot
 * of the same name ending in _data, so column names and types must match the QFETCH lines.
 */
#include <QtTest/QTest>

#include "common/XmlEscape.h"

// Text put into XML element content: what is escaped, and what XML cannot
// carry at all.
class TestXmlEscape : public QObject {
    Q_OBJECT

private slots:
    void escape_data();
    void escape();
    void xmlCharacters_data();
    void xmlCharacters();
};

void TestXmlEscape::escape_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "abc 123"
                           << "abc 123";
    QTest::newRow("ampersand") << "A&B"
                               << "A&amp;B";
    QTest::newRow("angle brackets") << "<x>"
                                    << "&lt;x&gt;";
    // The input counts as plain text even when it looks escaped, so escaping twice changes it
    // again; callers must escape exactly once.
    QTest::newRow("existing reference") << "&amp;"
                                        << "&amp;amp;";
    QTest::newRow("quotes untouched") << "\"a\" 'b'"
                                      << "\"a\" 'b'";
    QTest::newRow("chinese") << QStringLiteral("工资&奖金") << QStringLiteral("工资&amp;奖金");
    QTest::newRow("empty") << ""
                           << "";
}

void TestXmlEscape::escape() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(xmlEscape(text), escaped);
}

void TestXmlEscape::xmlCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("carried");  // what XML 1.0 can carry of it
    QTest::newRow("plain") << QStringLiteral("张三 A&B") << QStringLiteral("张三 A&B");
    QTest::newRow("tab and line breaks stay")
        << QStringLiteral("a\tb\r\nc") << QStringLiteral("a\tb\r\nc");
    // The literal is split because a hex escape takes in all hex digits after it: "\x01a" would be
    // the single character 0x1A.
    QTest::newRow("C0 controls") << QStringLiteral(
                                        "\x01"
                                        "a\v"
                                        "b\x1F")
                                 << QStringLiteral("ab");
    QTest::newRow("NUL") << QString(QChar(0)) + QStringLiteral("x") << QStringLiteral("x");
    QTest::newRow("DEL and C1 stay")
        << QStringLiteral("\x7F\u0085") << QStringLiteral("\x7F\u0085");
    QTest::newRow("U+FFFE and U+FFFF")
        << QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) << QStringLiteral("a");
    QTest::newRow("U+FFFD stays") << QStringLiteral("\uFFFD") << QStringLiteral("\uFFFD");
    QTest::newRow("surrogate pair stays")
        << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    // 0xDC00 followed by 0xDBFF is low before high, so the two form no pair and both are dropped.
    QTest::newRow("lone surrogates")
        << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) + QChar(0xDBFF)
        << QStringLiteral("ab");
    QTest::newRow("empty") << QString() << QString();
}

void TestXmlEscape::xmlCharacters() {
    QFETCH(QString, text);
    QFETCH(QString, carried);
    // The check must say yes exactly when the filter has nothing to remove.
    QCOMPARE(isXmlText(text), text == carried);
    QCOMPARE(removeNonXmlChars(text), carried);
    QVERIFY(isXmlText(removeNonXmlChars(text)));
}

QTEST_GUILESS_MAIN(TestXmlEscape)
#include "tst_xmlescape.moc"
