#include <libxml/tree.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cstdio>

#include "common/TextCodec.h"
#include "common/XmlText.h"

// Reading XML files: the declared encoding, element lookup, and the documents
// that must never be read.
class TestXmlText : public QObject {
    Q_OBJECT

private slots:
    void escape_data();
    void escape();
    void xmlCharacters_data();
    void xmlCharacters();
    void nodeText_data();
    void nodeText();
    void elementsInDocumentOrder();
    void declaredEncoding_data();
    void declaredEncoding();
    void writtenTextReadsBack();
    void refused_data();
    void refused();
    void loadFromFile();
};

namespace {

const QByteArray kRecords =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BPFile>\n"
    "\t<Summary><Count>2</Count><Total>1,234.50</Total></Summary>\n"
    "\t<Records>\n"
    "\t\t<Record><Payee><PayAccName> 张三 &amp; Co. </PayAccName></Payee>"
    "<Amount>1,000.00</Amount><Empty/></Record>\n"
    "\t\t<Record><Payee><PayAccName>李四</PayAccName></Payee><Amount>234.50</Amount>"
    "<Remark>a<b>b</b>c</Remark></Record>\n"
    "\t</Records>\n"
    "</BPFile>\n";

// Runs `work` with stderr sent to a file and returns what was written there.
template <typename Work>
QByteArray stderrOf(Work work) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("stderr")));
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* sink = fopen(path.constData(), "w");
    dup2(fileno(sink), STDERR_FILENO);
    work();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    fclose(sink);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

void TestXmlText::escape_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "abc 123"
                           << "abc 123";
    QTest::newRow("ampersand") << "A&B"
                               << "A&amp;B";
    QTest::newRow("angle brackets") << "<x>"
                                    << "&lt;x&gt;";
    QTest::newRow("existing reference") << "&amp;"
                                        << "&amp;amp;";
    QTest::newRow("quotes untouched") << "\"a\" 'b'"
                                      << "\"a\" 'b'";
    QTest::newRow("chinese") << QStringLiteral("工资&奖金") << QStringLiteral("工资&amp;奖金");
    QTest::newRow("empty") << ""
                           << "";
}

void TestXmlText::escape() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(xmlEscape(text), escaped);
}

void TestXmlText::xmlCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("carried");  // what XML 1.0 can carry of it
    QTest::newRow("plain") << QStringLiteral("张三 A&B") << QStringLiteral("张三 A&B");
    QTest::newRow("tab and line breaks stay")
        << QStringLiteral("a\tb\r\nc") << QStringLiteral("a\tb\r\nc");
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
    QTest::newRow("lone surrogates")
        << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) + QChar(0xDBFF)
        << QStringLiteral("ab");
    QTest::newRow("empty") << QString() << QString();
}

void TestXmlText::xmlCharacters() {
    QFETCH(QString, text);
    QFETCH(QString, carried);
    QCOMPARE(isXmlText(text), text == carried);
    QCOMPARE(removeNonXmlChars(text), carried);
    QVERIFY(isXmlText(removeNonXmlChars(text)));
}

void TestXmlText::nodeText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("text");
    QTest::newRow("one level down") << "Summary"
                                    << "?"
                                    << "21,234.50";
    QTest::newRow("two levels down") << "Count"
                                     << "?"
                                     << "2";
    QTest::newRow("first in document order, not trimmed") << "PayAccName"
                                                          << "?" << QStringLiteral(" 张三 & Co. ");
    QTest::newRow("descendants' text joined") << "Remark"
                                              << "?"
                                              << "abc";
    QTest::newRow("empty element") << "Empty"
                                   << "?"
                                   << "";
    QTest::newRow("missing") << "Missing"
                             << "none"
                             << "none";
    QTest::newRow("missing, empty default") << "Missing"
                                            << ""
                                            << "";
    QTest::newRow("letter case counts") << "count"
                                        << "x"
                                        << "x";
    QTest::newRow("the node itself is not below itself") << "BPFile"
                                                         << "self"
                                                         << "self";
}

void TestXmlText::nodeText() {
    QFETCH(QString, name);
    QFETCH(QString, fallback);
    QFETCH(QString, text);
    const XmlDocument doc = XmlDocument::parse(kRecords);
    QVERIFY2(doc.isValid(), qPrintable(doc.error()));
    QCOMPARE(getNodeText(doc.root(), name, fallback), text);
    QCOMPARE(getNodeText(nullptr, name, fallback), fallback);
}

void TestXmlText::elementsInDocumentOrder() {
    const XmlDocument doc = XmlDocument::parse(kRecords);
    QVERIFY(doc.isValid());
    const QList<_xmlNode*> records = elementsByName(doc.root(), QStringLiteral("Record"));
    QCOMPARE(records.size(), 2);
    QCOMPARE(getNodeText(records[0], QStringLiteral("Amount"), {}), QStringLiteral("1,000.00"));
    QCOMPARE(getNodeText(records[1], QStringLiteral("PayAccName"), {}), QStringLiteral("李四"));
    // Lookups below a record stay inside it.
    QCOMPARE(getNodeText(records[0], QStringLiteral("Remark"), QStringLiteral("-")),
             QStringLiteral("-"));

    // Nested matches come in document order, parents before children.
    const XmlDocument nested =
        XmlDocument::parse("<r><a id='1'><a id='2'/></a><b><a id='3'/></b><a id='4'/></r>");
    QVERIFY(nested.isValid());
    QStringList ids;
    for (_xmlNode* node : elementsByName(nested.root(), QStringLiteral("a"))) {
        xmlChar* id = xmlGetProp(node, reinterpret_cast<const xmlChar*>("id"));
        ids << QString::fromUtf8(reinterpret_cast<const char*>(id));
        xmlFree(id);
    }
    QCOMPARE(ids, QStringList({"1", "2", "3", "4"}));

    QVERIFY(elementsByName(nested.root(), QStringLiteral("missing")).isEmpty());
    QVERIFY(elementsByName(nullptr, QStringLiteral("a")).isEmpty());
}

void TestXmlText::declaredEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    // 镕 is in GBK but not in GB2312: files declared GB2312 still carry it.
    const QByteArray gbkName = QByteArray::fromHex("d6ece946bbf9");
    QTest::newRow("gb2312 declared, gbk character")
        << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<A><N>" + gbkName + "</N></A>"
        << QStringLiteral("朱镕基");
    QTest::newRow("gbk declared, single quotes, lower case")
        << "<?xml version='1.0' encoding='gbk'?><A><N>" + gbkName + "</N></A>"
        << QStringLiteral("朱镕基");
    QTest::newRow("gb2312 declared, reference beyond gbk")
        << QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?><A><N>&#x20000;</N></A>")
        << QStringLiteral("𠀀");
    QTest::newRow("utf-8 declared") << QStringLiteral(
                                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A><N>"
                                           "朱镕基</N></A>")
                                           .toUtf8()
                                    << QStringLiteral("朱镕基");
    QTest::newRow("no declaration")
        << QStringLiteral("<A><N>李四</N></A>").toUtf8() << QStringLiteral("李四");
}

void TestXmlText::declaredEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    const XmlDocument doc = XmlDocument::parse(bytes);
    QVERIFY2(doc.isValid(), qPrintable(doc.error()));
    QCOMPARE(getNodeText(doc.root(), QStringLiteral("N"), {}), name);
}

// What our writers produce (escaped, code page 936, references for the rest)
// reads back as the very same text, blanks and line ends included.
void TestXmlText::writtenTextReadsBack() {
    const QString value = QStringLiteral("  A&B <C> 镕𠀀😀€ \t\"'  ");
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<R>\r\n\t<V>") +
        xmlEscape(value) + QStringLiteral("</V>\r\n</R>\r\n");
    bool ok = false;
    const QByteArray bytes = textcodec::toGbk(xml, true, &ok);
    QVERIFY(ok);
    const XmlDocument doc = XmlDocument::parse(bytes);
    QVERIFY2(doc.isValid(), qPrintable(doc.error()));
    QCOMPARE(getNodeText(doc.root(), QStringLiteral("V"), {}), value);
}

void TestXmlText::refused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("name,amount\r\n");
    QTest::newRow("unclosed element") << QByteArray("<a><b></a>");
    QTest::newRow("undefined entity") << QByteArray("<a>&nbsp;</a>");
    QTest::newRow("bad byte for the declared encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xff</a>");
    QTest::newRow("plain doctype") << QByteArray("<!DOCTYPE a><a/>");
    QTest::newRow("external entity") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<a>&x;</a>");
    QTest::newRow("external dtd") << QByteArray(
        "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a/>");
    QTest::newRow("parameter entity")
        << QByteArray("<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><a/>");
    QTest::newRow("entity expansion") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
        "]><lolz>&lol9;</lolz>");
    QTest::newRow("xinclude stays an element, but doctype refused") << QByteArray(
        "<!DOCTYPE a><a xmlns:xi=\"http://www.w3.org/2001/XInclude\">"
        "<xi:include href=\"file:///etc/passwd\" parse=\"text\"/></a>");
}

void TestXmlText::refused() {
    QFETCH(QByteArray, bytes);
    XmlDocument doc;
    // libxml2 must not print its complaints on the terminal.
    const QByteArray printed = stderrOf([&] { doc = XmlDocument::parse(bytes); });
    QVERIFY(!doc.isValid());
    QVERIFY(doc.root() == nullptr);
    QVERIFY(!doc.error().isEmpty());
    QCOMPARE(printed, QByteArray());
}

void TestXmlText::loadFromFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("汇单.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<AccountSet><Acc><AccNo>6222");
    file.write(QByteArray::fromHex("e946"));
    file.write("</AccNo></Acc></AccountSet>\r\n");
    file.close();

    const XmlDocument doc = XmlDocument::load(path);
    QVERIFY2(doc.isValid(), qPrintable(doc.error()));
    QCOMPARE(getNodeText(doc.root(), QStringLiteral("AccNo"), {}), QStringLiteral("6222镕"));

    const XmlDocument missing = XmlDocument::load(dir.filePath(QStringLiteral("none.xml")));
    QVERIFY(!missing.isValid());
    QVERIFY(!missing.error().isEmpty());

    // A XInclude element is only an element: nothing is fetched.
    const XmlDocument include = XmlDocument::parse(
        "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include "
        "href=\"file:///etc/hostname\" parse=\"text\"/></a>");
    QVERIFY(include.isValid());
    QCOMPARE(getNodeText(include.root(), QStringLiteral("include"), QStringLiteral("-")),
             QString());
}

QTEST_GUILESS_MAIN(TestXmlText)
#include "tst_xmltext.moc"
