/*
 * Tests two ways of reading XML and the escaping that writing it needs. XmlDocument parses bytes
 * or a file into a tree, which elementsByName and getNodeText then search; XmlRecordReader walks
 * through a document and hands out one record at a time through next(). Both refuse a document
 * type declaration, and both must keep libxml2 silent, which stderrOf checks by redirecting stderr
 * around the call. A tree is checked with isValid() before use, a stream with status() after the
 * last record. The helpers for the streaming half stand in a second unnamed namespace further
 * down.
 */
#include <libxml/tree.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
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
    // Slots ending in _data are not tests themselves: Qt Test calls them to fill the table for the
    // slot without the suffix.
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

    void streamRecords_data();
    void streamRecords();
    void streamAcrossChunks();
    void streamDocumentFieldsAndBytes();
    void streamKeepsLittle();
};

namespace {

// Shared by the lookup tests, which rely on its details: blanks around the first name, an empty
// element, a Remark only in the second record, and no white space inside Summary.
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
    // Removed with its contents on return, which is why the captured text is read into memory
    // first.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("stderr")));
    // Keeps earlier output out of the capture by sending it on before the descriptor changes.
    fflush(stderr);
    // Holds on to the old target, since dup2 below closes what descriptor 2 referred to.
    const int saved = dup(STDERR_FILENO);
    FILE* sink = fopen(path.constData(), "w");
    dup2(fileno(sink), STDERR_FILENO);
    work();
    // Must come before stderr is restored, so that whatever `work` left in the buffer still lands
    // in the file.
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    fclose(sink);
    // Opened anew by name, so reading starts at the first byte, independent of the sink's write
    // position.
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
    // No attempt is made to recognise a reference: the "&" is escaped like any other, and a reader
    // gets the five characters "&amp;" back.
    QTest::newRow("existing reference") << "&amp;"
                                        << "&amp;amp;";
    // Quotes need no escaping between tags. The result is therefore meant for element content, not
    // for an attribute value.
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
    // The pieces are separate because "\x01a" would be read as one escape for 0x1A. Of the C0
    // controls XML 1.0 allows only tab, line feed and carriage return.
    QTest::newRow("C0 controls") << QStringLiteral(
                                        "\x01"
                                        "a\v"
                                        "b\x1F")
                                 << QStringLiteral("ab");
    QTest::newRow("NUL") << QString(QChar(0)) + QStringLiteral("x") << QStringLiteral("x");
    // XML 1.0 allows these controls, unlike those below 0x20, so the filter must leave them alone.
    QTest::newRow("DEL and C1 stay")
        << QStringLiteral("\x7F\u0085") << QStringLiteral("\x7F\u0085");
    QTest::newRow("U+FFFE and U+FFFF")
        << QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) << QStringLiteral("a");
    // The last character allowed before the two forbidden ones of the row above, which pins the
    // upper edge of the range.
    QTest::newRow("U+FFFD stays") << QStringLiteral("\uFFFD") << QStringLiteral("\uFFFD");
    QTest::newRow("surrogate pair stays")
        << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    // None of the three has its partner next to it in high-low order: 0xD800 is followed by "b",
    // and 0xDC00 stands before 0xDBFF instead of after it.
    QTest::newRow("lone surrogates")
        << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) + QChar(0xDBFF)
        << QStringLiteral("ab");
    QTest::newRow("empty") << QString() << QString();
}

void TestXmlText::xmlCharacters() {
    QFETCH(QString, text);
    QFETCH(QString, carried);
    // Ties the two functions together: a text passes the check exactly when filtering would leave
    // it unchanged.
    QCOMPARE(isXmlText(text), text == carried);
    QCOMPARE(removeNonXmlChars(text), carried);
    // What the filter returns must pass the check without a second run.
    QVERIFY(isXmlText(removeNonXmlChars(text)));
}

void TestXmlText::nodeText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("text");
    // The text is that of both children, "2" and "1,234.50", joined with nothing between them.
    QTest::newRow("one level down") << "Summary"
                                    << "?"
                                    << "21,234.50";
    QTest::newRow("two levels down") << "Count"
                                     << "?"
                                     << "2";
    // Two elements have this name; the first one wins. The reference is decoded, but the blanks at
    // both ends stay, unlike in the streaming reader.
    QTest::newRow("first in document order, not trimmed") << "PayAccName"
                                                          << "?" << QStringLiteral(" 张三 & Co. ");
    QTest::newRow("descendants' text joined") << "Remark"
                                              << "?"
                                              << "abc";
    // An element that exists but is empty gives an empty string; the fallback is kept for elements
    // that are not found.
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
    // The search starts below the given node, so asking the root for its own name gives the
    // fallback.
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
    // A null node counts as "not found", so the result of a failed lookup can be passed on without
    // a check.
    QCOMPARE(getNodeText(nullptr, name, fallback), fallback);
}

void TestXmlText::elementsInDocumentOrder() {
    const XmlDocument doc = XmlDocument::parse(kRecords);
    QVERIFY(doc.isValid());
    // These are plain pointers into the tree, so the document must stay alive as long as they are
    // used.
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
        // xmlGetProp returns a copy that belongs to the caller, hence the xmlFree after the
        // conversion.
        xmlChar* id = xmlGetProp(node, reinterpret_cast<const xmlChar*>("id"));
        ids << QString::fromUtf8(reinterpret_cast<const char*>(id));
        xmlFree(id);
    }
    // 2 is a child of 1 and comes before 3 and 4; a search level by level would give 1, 4, 2, 3
    // instead.
    QCOMPARE(ids, QStringList({"1", "2", "3", "4"}));

    QVERIFY(elementsByName(nested.root(), QStringLiteral("missing")).isEmpty());
    // No match and no node both give an empty list, so callers can loop over the result directly.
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
    // The name of the encoding is matched without regard to case, and the declaration may use
    // either kind of quote.
    QTest::newRow("gbk declared, single quotes, lower case")
        << "<?xml version='1.0' encoding='gbk'?><A><N>" + gbkName + "</N></A>"
        << QStringLiteral("朱镕基");
    // The reference names a code point directly and does not pass through the declared encoding,
    // so plane 2 is reachable from a GB2312 file.
    QTest::newRow("gb2312 declared, reference beyond gbk")
        << QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?><A><N>&#x20000;</N></A>")
        << QStringLiteral("𠀀");
    QTest::newRow("utf-8 declared") << QStringLiteral(
                                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A><N>"
                                           "朱镕基</N></A>")
                                           .toUtf8()
                                    << QStringLiteral("朱镕基");
    // UTF-8 is what XML assumes when neither a declaration nor a byte-order mark says otherwise.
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
    // Only the value is escaped. Escaping the finished document would turn its own tags into text.
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<R>\r\n\t<V>") +
        xmlEscape(value) + QStringLiteral("</V>\r\n</R>\r\n");
    bool ok = false;
    // With references switched on, characters outside GBK, such as the emoji and the euro sign,
    // become numeric references and `ok` stays true.
    const QByteArray bytes = textcodec::toGbk(xml, true, &ok);
    QVERIFY(ok);
    const XmlDocument doc = XmlDocument::parse(bytes);
    QVERIFY2(doc.isValid(), qPrintable(doc.error()));
    // Compared without trimming, since getNodeText returns the blanks at both ends as they stand.
    QCOMPARE(getNodeText(doc.root(), QStringLiteral("V"), {}), value);
}

void TestXmlText::refused_data() {
    // Only bytes are needed, because all rows have the same outcome: no tree, an error text and
    // nothing printed.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("name,amount\r\n");
    QTest::newRow("unclosed element") << QByteArray("<a><b></a>");
    // XML predefines only amp, lt, gt, apos and quot; nbsp comes from HTML and is unknown without
    // a DTD.
    QTest::newRow("undefined entity") << QByteArray("<a>&nbsp;</a>");
    // 0xFF occurs nowhere in UTF-8, so the text contradicts its own declaration.
    QTest::newRow("bad byte for the declared encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xff</a>");
    // Well formed and harmless, yet refused: the rule is about the declaration, not about what it
    // contains.
    QTest::newRow("plain doctype") << QByteArray("<!DOCTYPE a><a/>");
    QTest::newRow("external entity") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<a>&x;</a>");
    QTest::newRow("external dtd") << QByteArray(
        "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a/>");
    // A parameter entity takes effect inside the DTD itself, without any reference in the content,
    // so refusal cannot wait until a reference is met.
    QTest::newRow("parameter entity")
        << QByteArray("<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><a/>");
    // Ten references per level over nine levels make 10^9 copies of "lol", about 3 GB of text from
    // less than a kilobyte. The parse must therefore stop before anything is expanded.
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
    // Declared outside the lambda so that the result can be examined after stderr has been
    // restored.
    XmlDocument doc;
    // libxml2 must not print its complaints on the terminal.
    const QByteArray printed = stderrOf([&] { doc = XmlDocument::parse(bytes); });
    QVERIFY(!doc.isValid());
    // A failed parse leaves no partial tree behind, so root() is null and the lookups above fall
    // back to their defaults.
    QVERIFY(doc.root() == nullptr);
    QVERIFY(!doc.error().isEmpty());
    QCOMPARE(printed, QByteArray());
}

void TestXmlText::loadFromFile() {
    QTemporaryDir dir;
    // The file name is not ASCII, so the test also covers how the path is passed on to the file
    // system.
    const QString path = dir.filePath(QStringLiteral("汇单.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<AccountSet><Acc><AccNo>6222");
    // The two GBK bytes of 镕, written raw; the digits before them show that the field mixes
    // one-byte and two-byte characters.
    file.write(QByteArray::fromHex("e946"));
    file.write("</AccNo></Acc></AccountSet>\r\n");
    file.close();

    const XmlDocument doc = XmlDocument::load(path);
    QVERIFY2(doc.isValid(), qPrintable(doc.error()));
    QCOMPARE(getNodeText(doc.root(), QStringLiteral("AccNo"), {}), QStringLiteral("6222镕"));

    // A file that cannot be opened is reported like a failed parse, through isValid() and error().
    const XmlDocument missing = XmlDocument::load(dir.filePath(QStringLiteral("none.xml")));
    QVERIFY(!missing.isValid());
    QVERIFY(!missing.error().isEmpty());

    // A XInclude element is only an element: nothing is fetched.
    const XmlDocument include = XmlDocument::parse(
        "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include "
        "href=\"file:///etc/hostname\" parse=\"text\"/></a>");
    // The document has no DOCTYPE and is accepted; the lookup below finds the element by its local
    // name, without the prefix. The empty result, not "-", shows that it is present and holds no
    // text.
    QVERIFY(include.isValid());
    QCOMPARE(getNodeText(include.root(), QStringLiteral("include"), QStringLiteral("-")),
             QString());
}

// --- the streaming reader ---------------------------------------------------------

namespace {

using Status = XmlRecordReader::Status;

// Every record the reader hands out, its values joined by "|".
QStringList streamedRecords(XmlRecordReader& reader) {
    // Gathers records up to the first false from next(). Since that can mean the end or a fault,
    // the test compares status() as well.
    QStringList out;
    QStringList values;
    while (reader.next(&values)) out << values.join(QLatin1Char('|'));
    return out;
}

// Expands to 1000 times "lol" through three levels. It also contains a record, so an empty record
// list shows that reading stopped at the declaration.
const QByteArray kBomb =
    "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
    "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
    "]><lolz><Record><a>&lol3;</a></Record></lolz>";

}  // namespace

void TestXmlText::streamRecords_data() {
    // `records` lists what must have been delivered by the time reading stops, also when the
    // status is a fault.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("records");  // values of "a" and "b", joined by "|"
    QTest::addColumn<int>("status");

    const int complete = int(Status::Complete);
    // Values are trimmed at the ends and joined across child elements. A wanted field that is
    // missing still takes its place, so the second record reads "|2".
    QTest::newRow("records in a list, text trimmed, descendants joined")
        << QByteArray(
               "<F><L><Record><a> 1 </a><b>x<i>y</i>z</b></Record>"
               "<Record><b>2</b></Record></L></F>")
        << QStringList{"1|xyz", "|2"} << complete;
    // Records need no common parent or depth; one directly below the root and one three levels
    // further down both count.
    QTest::newRow("records at other depths")
        << QByteArray(
               "<F><Record><a>1</a></Record><x><y><z><Record><a>2</a></Record></z></y>"
               "</x></F>")
        << QStringList{"1|", "2|"} << complete;
    // Document order decides, not depth: 1 inside p is met before the direct child with 2.
    QTest::newRow("first element of a name, at any depth")
        << QByteArray("<F><Record><p><a>1</a></p><a>2</a><b/></Record></F>") << QStringList{"1|"}
        << complete;
    // The outer record takes fields from the inner one as well. The inner a with 2 is met before
    // the outer record's own 1, so both records give "2|i".
    QTest::newRow("a record inside a record comes after it")
        << QByteArray("<F><Record><Record><a>2</a><b>i</b></Record><a>1</a></Record></F>")
        << QStringList{"2|i", "2|i"} << complete;
    // The root is not compared with the record name, so its a belongs to no record.
    QTest::newRow("the document element is no record")
        << QByteArray("<Record><a>1</a></Record>") << QStringList{} << complete;
    QTest::newRow("letter case counts")
        << QByteArray("<F><record><a>1</a></record><Record><A>1</A></Record></F>")
        << QStringList{"|"} << complete;
    // The pieces arrive as references and a CDATA section and must be joined to one value: "&",
    // "<", "A", then "<&>".
    QTest::newRow("references and CDATA are text")
        << QByteArray("<F><Record><a>&amp;&lt;&#x41;<![CDATA[<&>]]></a></Record></F>")
        << QStringList{"&<A<&>|"} << complete;
    // Bytes e9 46 lie outside GB2312 proper, so the declared name must select a decoder for the
    // wider set.
    QTest::newRow("gb2312 declared, gbk character")
        << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<F><Record><a>" +
               QByteArray::fromHex("d6ece946bbf9") + "</a></Record></F>"
        << QStringList{QStringLiteral("朱镕基|")} << complete;
    QTest::newRow("utf-8 declared")
        << QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><F><Record><a>李四</a>"
               "</Record></F>")
               .toUtf8()
        << QStringList{QStringLiteral("李四|")} << complete;

    const int broken = int(Status::NotWellFormed);
    QTest::newRow("empty") << QByteArray() << QStringList{} << broken;
    QTest::newRow("not xml") << QByteArray("name,amount\r\n") << QStringList{} << broken;
    // Exercises input that is long but has no markup at all; it must end as NotWellFormed,
    // silently.
    QTest::newRow("zero bytes") << QByteArray(100000, '\0') << QStringList{} << broken;
    QTest::newRow("undefined entity")
        << QByteArray("<F><Record><a>&nbsp;</a></Record></F>") << QStringList{} << broken;
    // 0x20 is not a possible second byte after 0x81. The record is never finished, so none is
    // delivered.
    QTest::newRow("bad bytes for gb2312")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"GB2312\"?><F><Record><a>\x81\x20"
               "</a></Record></F>")
        << QStringList{} << broken;
    QTest::newRow("bad bytes for utf-8")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><F><Record><a>\xff</a>"
               "</Record></F>")
        << QStringList{} << broken;
    // Records before the break are handed out; the caller learns of the break
    // at the end and keeps nothing.
    QTest::newRow("truncated") << QByteArray("<F><Record><a>1</a></Record><Record><a>2</a>")
                               << QStringList{"1|"} << broken;

    const int doctype = int(Status::Doctype);
    // The declaration comes before the root element, so refusal happens before a record can be
    // delivered.
    QTest::newRow("plain doctype")
        << QByteArray("<!DOCTYPE F><F><Record/></F>") << QStringList{} << doctype;
    QTest::newRow("external entity")
        << QByteArray(
               "<?xml version=\"1.0\"?><!DOCTYPE F [<!ENTITY x SYSTEM "
               "\"file:///etc/passwd\">]><F><Record><a>&x;</a></Record></F>")
        << QStringList{} << doctype;
    QTest::newRow("parameter entity")
        << QByteArray("<!DOCTYPE F [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><F/>")
        << QStringList{} << doctype;
    QTest::newRow("entity expansion") << kBomb << QStringList{} << doctype;

    // Nested records would cost time with the square of their depth; a
    // document deeper than any record file is refused.
    const int tooDeep = int(Status::TooDeep);
    const auto nested = [](int levels) {
        // Gives a depth of levels + 1, since F counts as a level too.
        return "<F>" + QByteArray("<Record>").repeated(levels) +
               QByteArray("</Record>").repeated(levels) + "</F>";
    };
    // F and kMaxDepth - 1 records make kMaxDepth levels, the deepest accepted document. All
    // records close, and each is empty, hence that many "|".
    QTest::newRow("records at the deepest level allowed")
        << nested(XmlRecordReader::kMaxDepth - 1)
        << QStringList(XmlRecordReader::kMaxDepth - 1, QStringLiteral("|")) << complete;
    // The records already open are lost with the refusal: the outermost has not closed, and the
    // ones inside it come after it.
    QTest::newRow("one level deeper")
        << nested(XmlRecordReader::kMaxDepth) << QStringList{} << tooDeep;
    QTest::newRow("100000 nested records") << nested(100000) << QStringList{} << tooDeep;
    // Shows that the limit applies to elements that are not records. The input also ends without
    // closing tags, so TooDeep must be raised before the missing ends are noticed.
    QTest::newRow("deep elements that are no records")
        << "<F>" + QByteArray("<x>").repeated(1000) << QStringList{} << tooDeep;
}

void TestXmlText::streamRecords() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, records);
    QFETCH(int, status);
    // The buffer works on `bytes` without copying it, so the array must stay in place until
    // reading is over.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    XmlRecordReader reader(&buffer, QStringLiteral("Record"), {"a", "b"});
    QStringList got;
    // libxml2 must not print its complaints on the terminal.
    const QByteArray printed = stderrOf([&] { got = streamedRecords(reader); });
    // Checked outside the lambda, after stderr is back, so that only the reader's own output is
    // captured.
    QCOMPARE(got, records);
    QCOMPARE(int(reader.status()), status);
    // Ties the two together: an error text exists exactly when the status is not Complete.
    QCOMPARE(reader.error().isEmpty(), status == int(Status::Complete));
    QCOMPARE(printed, QByteArray());
}

// A batch of upload-file size: records cross the reader's chunks, GB18030
// characters too, and every record arrives in order.
void TestXmlText::streamAcrossChunks() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<BPFile>\r\n\t<RecordList>\r\n");
    // Record numbers of one to five digits, each written twice, vary the length of a record
    // between 62 and 70 bytes, so chunk borders fall at different points within records.
    const int count = 20000;
    for (int i = 1; i <= count; ++i) {
        // The "&" is already escaped in the template, and %1 is filled in at both places; only the
        // conversion to GBK is left to do.
        file.write(textcodec::toGbk(
            QStringLiteral("\t\t<Record>\r\n\t\t\t<a>%1</a>\r\n\t\t\t<b>朱镕基&amp;%1</b>\r\n"
                           "\t\t</Record>\r\n")
                .arg(i),
            true));
    }
    file.write("\t</RecordList>\r\n</BPFile>\r\n");
    // The tail may still be in QFile's buffer; without closing, the reader could see a truncated
    // document.
    file.close();

    XmlRecordReader reader(path, QStringLiteral("Record"), {"a", "b"});
    QStringList values;
    int n = 0;
    while (reader.next(&values)) {
        ++n;
        // n is both the count and the expected content, so the first record out of order ends the
        // test with its number and values.
        if (values != QStringList{QString::number(n), QStringLiteral("朱镕基&%1").arg(n)})
            QFAIL(qPrintable(QStringLiteral("record %1: ").arg(n) + values.join('|')));
    }
    QCOMPARE(reader.status(), Status::Complete);
    QCOMPARE(n, count);
    QCOMPARE(reader.rootName(), QStringLiteral("BPFile"));
    // At the end of the document the bytes consumed equal the file size, and so does the size
    // reported by the reader.
    QCOMPARE(reader.bytesRead(), QFileInfo(path).size());
    QCOMPARE(reader.size(), QFileInfo(path).size());

    // Construction does not report the missing file; the first next() returns false and status()
    // gives the cause.
    XmlRecordReader missing(dir.filePath(QStringLiteral("none.xml")), QStringLiteral("Record"), {});
    QVERIFY(!missing.next(&values));
    QCOMPARE(missing.status(), Status::CannotRead);
}

void TestXmlText::streamDocumentFieldsAndBytes() {
    QByteArray bytes =
        "<F><S><Sum> 3 </Sum></S><Record><Sum>9</Sum><a>1</a></Record><Sig>abc</Sig></F>";
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The last list asks for fields outside the records: one before them, one after them and one
    // that does not exist.
    XmlRecordReader reader(&buffer, QStringLiteral("Record"), {"a"}, {"Sum", "Sig", "None"});
    QByteArray seen;
    // Installed before reading begins; the pieces are appended in the order they come and must add
    // up to the input, without gaps or repeats.
    reader.setByteObserver([&](const char* data, qsizetype size) { seen.append(data, size); });
    QStringList values;
    QVERIFY(reader.next(&values));
    QCOMPARE(values, QStringList{"1"});
    // Stopping at a record, the rest is still read for its fields and checked.
    QVERIFY(reader.readToEnd());
    // Results keep the order of the names asked for, and the missing one holds its place as an
    // empty string. Sum gives 3 and not the 9 from the record.
    QCOMPARE(reader.documentFields(), (QStringList{"3", "abc", ""}));
    QCOMPARE(seen, bytes);

    // Both records are sound and only Sig is left open, so the first next() succeeds and the fault
    // appears in readToEnd().
    QByteArray broken = "<F><Record><a>1</a></Record><Record><a>2</a></Record><Sig>";
    QBuffer brokenBuffer(&broken);
    QVERIFY(brokenBuffer.open(QIODevice::ReadOnly));
    XmlRecordReader stops(&brokenBuffer, QStringLiteral("Record"), {"a"});
    QVERIFY(stops.next(&values));
    QVERIFY(!stops.readToEnd());
    QCOMPARE(stops.status(), Status::NotWellFormed);
}

// A field far beyond any record is refused instead of being held; text the
// caller does not ask for is never kept.
void TestXmlText::streamKeepsLittle() {
    // Sized as a quarter of the limit, so the tests below follow when kMaxKeptBytes changes.
    const QByteArray huge(XmlRecordReader::kMaxKeptBytes / 4, 'x');
    // Five quarters of the limit in n, which was not asked for. Were that text kept, this record
    // would be refused before its a is reached.
    QByteArray bytes = "<F><Record><n>" + huge + "</n><n>" + huge + "</n><n>" + huge + "</n><n>" +
                       huge + "</n><n>" + huge + "</n><a>1</a></Record>";
    // Five records of a quarter each also pass the limit in total; they succeed only if the text
    // of a delivered record no longer counts.
    for (int i = 0; i < 5; ++i) bytes += "<Record><a>" + huge + "</a></Record>";
    bytes += "</F>";
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    XmlRecordReader reader(&buffer, QStringLiteral("Record"), {"a"});
    QStringList values;
    QVERIFY(reader.next(&values));
    QCOMPARE(values, QStringList{"1"});
    for (int i = 0; i < 5; ++i) QVERIFY(reader.next(&values));
    QVERIFY(!reader.next(&values));
    QCOMPARE(reader.status(), Status::Complete);

    // Four quarters plus one "x" in a single wanted field: just over the limit when that is a
    // multiple of 4, and the record is refused instead of cut short.
    QByteArray tooMuch = "<F><Record><a>" + huge + huge + huge + huge + "x</a></Record></F>";
    QBuffer tooMuchBuffer(&tooMuch);
    QVERIFY(tooMuchBuffer.open(QIODevice::ReadOnly));
    XmlRecordReader refuses(&tooMuchBuffer, QStringLiteral("Record"), {"a"});
    QVERIFY(!refuses.next(&values));
    QCOMPARE(refuses.status(), Status::TooLarge);
}

// Provides main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestXmlText)
#include "tst_xmltext.moc"
