/*
 * Feeds small and very large XML texts to XmlRecordReader and checks the records, the final status
 * and what is printed. Most cases are table rows: bytes go into a QBuffer, next() is called until
 * it returns false, and status() then tells a complete document from a refused one. The remaining
 * tests cover text from the project's own encoder, a file of 20000 records, fields outside the
 * records together with the byte observer, and the limit on kept text. The status has meaning for
 * the whole document only once next() has returned false or readToEnd() has run.
 */
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cstdio>

#include "common/TextCodec.h"
#include "common/XmlEscape.h"
#include "common/XmlRecordReader.h"

// Reading XML files as a stream of records: the declared encoding, which
// elements make a record and its fields, and the documents that must never be
// read.
class TestXmlRecordReader : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this function first and then calls streamRecords() once for each row it added;
    // the pairing rests on the "_data" suffix alone.
    void streamRecords_data();
    void streamRecords();
    void writtenTextReadsBack();
    void streamAcrossChunks();
    void streamDocumentFieldsAndBytes();
    void streamKeepsLittle();
};

namespace {

// Runs `work` with stderr sent to a file and returns what was written there.
template <typename Work>
QByteArray stderrOf(Work work) {
    // The directory and the file in it are deleted when this object goes out of scope, so the text
    // has to be read before the return completes.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("stderr")));
    // Text still buffered from earlier output has to leave now, or it would land in the file and
    // count as printed by `work`.
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* sink = fopen(path.constData(), "w");
    // The redirection is made on the file descriptor, so it also catches C code that writes to
    // stderr without passing through Qt.
    dup2(fileno(sink), STDERR_FILENO);
    work();
    // The buffer is emptied while the descriptor still points at the file. After the next line the
    // same text would go to the real stderr and be missing from the result.
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    fclose(sink);
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

using Status = XmlRecordReader::Status;

// Every record the reader hands out, its values joined by "|".
QStringList streamedRecords(XmlRecordReader& reader) {
    QStringList out;
    QStringList values;
    while (reader.next(&values)) out << values.join(QLatin1Char('|'));
    // The loop ends both at the end of the document and at a failure, because next() returns false
    // for either. Callers have to look at status() to tell which it was.
    return out;
}

// Each level repeats the one below ten times, so lol3 stands for 10 * 10 * 10 = 1000 copies of
// "lol", 3000 characters. The text is otherwise well formed, and the row that uses it expects the
// refusal to come from the DOCTYPE.
const QByteArray kBomb =
    "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
    "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
    "]><lolz><Record><a>&lol3;</a></Record></lolz>";

}  // namespace

void TestXmlRecordReader::streamRecords_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("records");  // values of "a" and "b", joined by "|"
    QTest::addColumn<int>("status");

    const int complete = int(Status::Complete);
    // " 1 " becomes "1", and the text of b is collected through its child i as x + y + z. The
    // second record has no a, so its first value is empty and the joined form starts with "|".
    QTest::newRow("records in a list, text trimmed, descendants joined")
        << QByteArray(
               "<F><L><Record><a> 1 </a><b>x<i>y</i>z</b></Record>"
               "<Record><b>2</b></Record></L></F>")
        << QStringList{"1|xyz", "|2"} << complete;
    QTest::newRow("records at other depths")
        << QByteArray(
               "<F><Record><a>1</a></Record><x><y><z><Record><a>2</a></Record></z></y>"
               "</x></F>")
        << QStringList{"1|", "2|"} << complete;
    // Document order decides, not closeness to the record: the a inside p comes first and gives 1,
    // so the direct child with 2 is ignored.
    QTest::newRow("first element of a name, at any depth")
        << QByteArray("<F><Record><p><a>1</a></p><a>2</a><b/></Record></F>") << QStringList{"1|"}
        << complete;
    // The outer record takes its fields from the inner one too. The inner a is the first in
    // document order, so both records give 2 and the outer record's own a with 1 comes too late.
    QTest::newRow("a record inside a record comes after it")
        << QByteArray("<F><Record><Record><a>2</a><b>i</b></Record><a>1</a></Record></F>")
        << QStringList{"2|i", "2|i"} << complete;
    // Complete records wait in the reader until they are handed out; an
    // element then belongs only to the records still open around it.
    QTest::newRow("closed records before and after a nested one")
        << QByteArray(
               "<F><Record><a>1</a></Record><Record><Record><b>3</b></Record><a>2</a></Record>"
               "<Record><b>4</b></Record><a>5</a></F>")
        << QStringList{"1|", "2|3", "|3", "|4"} << complete;
    // Values come out in the order the caller asked for, not in document order. In the third
    // record b is 3 then 6 and a is 4 then 5, which gives "4|3".
    QTest::newRow("fields in any order, the first of a name kept")
        << QByteArray(
               "<F><Record><b>y</b><a>x</a></Record><Record><a>1</a><b>2</b></Record>"
               "<Record><b>3</b><b>6</b><a>4</a><a>5</a></Record></F>")
        << QStringList{"x|y", "1|2", "4|3"} << complete;
    // The root is left out even when it bears the record name, so this document is complete with
    // no records.
    QTest::newRow("the document element is no record")
        << QByteArray("<Record><a>1</a></Record>") << QStringList{} << complete;
    // The lower-case element is no record at all. The second is one, but A is not a, so it is
    // still handed out with both values empty.
    QTest::newRow("letter case counts")
        << QByteArray("<F><record><a>1</a></record><Record><A>1</A></Record></F>")
        << QStringList{"|"} << complete;
    // The references give &, < and A, and the CDATA section adds <&> unchanged. The pieces are
    // joined into one value, "&<A<&>".
    QTest::newRow("references and CDATA are text")
        << QByteArray("<F><Record><a>&amp;&lt;&#x41;<![CDATA[<&>]]></a></Record></F>")
        << QStringList{"&<A<&>|"} << complete;
    // The middle character is E9 46. Its second byte lies below A1, outside GB2312 but inside GBK,
    // so a decoder that took the declaration literally would fail on it.
    QTest::newRow("gb2312 declared, gbk character")
        << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<F><Record><a>" +
               QByteArray::fromHex("d6ece946bbf9") + "</a></Record></F>"
        << QStringList{QStringLiteral("朱镕基|")} << complete;
    QTest::newRow("gbk declared, single quotes, lower case")
        << "<?xml version='1.0' encoding='gbk'?><F><Record><a>" +
               QByteArray::fromHex("d6ece946bbf9") + "</a></Record></F>"
        << QStringList{QStringLiteral("朱镕基|")} << complete;
    // The reference names a character that the declared encoding cannot hold. References are
    // resolved to Unicode apart from the byte encoding, so the character still arrives whole.
    QTest::newRow("gb2312 declared, reference beyond gbk")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"GB2312\"?><F><Record><a>&#x20000;</a>"
               "</Record></F>")
        << QStringList{QStringLiteral("𠀀|")} << complete;
    QTest::newRow("no declaration")
        << QStringLiteral("<F><Record><b>李四</b></Record></F>").toUtf8()
        << QStringList{QStringLiteral("|李四")} << complete;
    // An XInclude element is only an element: nothing is fetched.
    QTest::newRow("xinclude stays an element")
        << QByteArray(
               "<F xmlns:xi=\"http://www.w3.org/2001/XInclude\"><Record><a><xi:include "
               "href=\"file:///etc/hostname\" parse=\"text\"/></a><b>1</b></Record></F>")
        << QStringList{"|1"} << complete;
    QTest::newRow("utf-8 declared")
        << QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><F><Record><a>李四</a>"
               "</Record></F>")
               .toUtf8()
        << QStringList{QStringLiteral("李四|")} << complete;

    const int broken = int(Status::NotWellFormed);
    QTest::newRow("empty") << QByteArray() << QStringList{} << broken;
    QTest::newRow("not xml") << QByteArray("name,amount\r\n") << QStringList{} << broken;
    QTest::newRow("zero bytes") << QByteArray(100000, '\0') << QStringList{} << broken;
    // XML itself knows only amp, lt, gt, quot and apos. Without a DTD nbsp is undefined, and the
    // record around it is not handed out.
    QTest::newRow("undefined entity")
        << QByteArray("<F><Record><a>&nbsp;</a></Record></F>") << QStringList{} << broken;
    // 81 opens a two-byte character, but 20 is no valid second byte. The reader has to fail here
    // rather than put in a replacement character.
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
    // The DOCTYPE alone is enough for refusal, even with no entity in it. No record comes out,
    // although the document is well formed and holds one.
    QTest::newRow("plain doctype")
        << QByteArray("<!DOCTYPE F><F><Record/></F>") << QStringList{} << doctype;
    QTest::newRow("external entity")
        << QByteArray(
               "<?xml version=\"1.0\"?><!DOCTYPE F [<!ENTITY x SYSTEM "
               "\"file:///etc/passwd\">]><F><Record><a>&x;</a></Record></F>")
        << QStringList{} << doctype;
    QTest::newRow("external dtd")
        << QByteArray("<!DOCTYPE F SYSTEM \"http://example.invalid/a.dtd\"><F><Record/></F>")
        << QStringList{} << doctype;
    QTest::newRow("parameter entity")
        << QByteArray("<!DOCTYPE F [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><F/>")
        << QStringList{} << doctype;
    QTest::newRow("entity expansion") << kBomb << QStringList{} << doctype;

    // Nested records would cost time with the square of their depth; a
    // document deeper than any record file is refused.
    const int tooDeep = int(Status::TooDeep);
    // nested(2) gives F around two records, one inside the other, so the deepest element is at
    // level 3: always one more than `levels`.
    const auto nested = [](int levels) {
        return "<F>" + QByteArray("<Record>").repeated(levels) +
               QByteArray("</Record>").repeated(levels) + "</F>";
    };
    // With F counted as the first level, kMaxDepth - 1 records reach exactly kMaxDepth. Each of
    // them is handed out with empty fields; one more record crosses the limit before the first has
    // closed, so the next row expects none.
    QTest::newRow("records at the deepest level allowed")
        << nested(XmlRecordReader::kMaxDepth - 1)
        << QStringList(XmlRecordReader::kMaxDepth - 1, QStringLiteral("|")) << complete;
    QTest::newRow("one level deeper")
        << nested(XmlRecordReader::kMaxDepth) << QStringList{} << tooDeep;
    QTest::newRow("100000 nested records") << nested(100000) << QStringList{} << tooDeep;
    // The limit counts elements of other names as well. These are never closed, yet the status is
    // TooDeep and not NotWellFormed, so the depth has to stop the reading before the end of input
    // is reached.
    QTest::newRow("deep elements that are no records")
        << "<F>" + QByteArray("<x>").repeated(1000) << QStringList{} << tooDeep;
}

void TestXmlRecordReader::streamRecords() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, records);
    QFETCH(int, status);
    // QBuffer works on `bytes` without owning it, so the array has to live as long as the reader
    // does.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    XmlRecordReader reader(&buffer, QStringLiteral("Record"), {"a", "b"});
    QStringList got;
    // libxml2 must not print its complaints on the terminal.
    const QByteArray printed = stderrOf([&] { got = streamedRecords(reader); });
    QCOMPARE(got, records);
    QCOMPARE(int(reader.status()), status);
    // An error text and a status other than Complete go together: neither may appear without the
    // other.
    QCOMPARE(reader.error().isEmpty(), status == int(Status::Complete));
    QCOMPARE(printed, QByteArray());
}

// What our writers produce (escaped, code page 936, references for the rest)
// reads back as the very same text, the blanks at its ends aside: the reader
// trims, as every loader wants.
void TestXmlRecordReader::writtenTextReadsBack() {
    // The value mixes markup characters, a GBK character, two characters beyond the basic plane,
    // and a tab and quotes inside the text, where trimming must leave them alone.
    const QString value = QStringLiteral("  A&B <C> 镕𠀀😀€ \t\"'  ");
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<F>\r\n<R>\r\n\t<V>") +
        xmlEscape(value) + QStringLiteral("</V>\r\n</R>\r\n</F>\r\n");
    bool ok = false;
    QByteArray bytes = textcodec::toGbk(xml, true, &ok);
    // Encoding must report success in spite of the characters that code page 936 lacks, since
    // these are written as references.
    QVERIFY(ok);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    XmlRecordReader reader(&buffer, QStringLiteral("R"), {QStringLiteral("V")});
    QStringList values;
    QVERIFY(reader.next(&values));
    // One record was taken; reading on to the end checks that the closing part is well formed too.
    QVERIFY2(reader.readToEnd(), qPrintable(reader.error()));
    QCOMPARE(values, QStringList{value.trimmed()});
}

// A batch of upload-file size: records cross the reader's chunks, GB18030
// characters too, and every record arrives in order.
void TestXmlRecordReader::streamAcrossChunks() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<BPFile>\r\n\t<RecordList>\r\n");
    const int count = 20000;
    for (int i = 1; i <= count; ++i) {
        file.write(textcodec::toGbk(
            QStringLiteral("\t\t<Record>\r\n\t\t\t<a>%1</a>\r\n\t\t\t<b>朱镕基&amp;%1</b>\r\n"
                           "\t\t</Record>\r\n")
                .arg(i),
            true));
    }
    file.write("\t</RecordList>\r\n</BPFile>\r\n");
    // Closing writes out what QFile still buffers, before the reader opens the same path.
    file.close();

    XmlRecordReader reader(path, QStringLiteral("Record"), {"a", "b"});
    QStringList values;
    int n = 0;
    while (reader.next(&values)) {
        ++n;
        // Both fields carry the running number, so a lost, repeated or swapped record shows at the
        // first place it happens.
        if (values != QStringList{QString::number(n), QStringLiteral("朱镕基&%1").arg(n)})
            QFAIL(qPrintable(QStringLiteral("record %1: ").arg(n) + values.join('|')));
    }
    QCOMPARE(reader.status(), Status::Complete);
    QCOMPARE(n, count);
    QCOMPARE(reader.rootName(), QStringLiteral("BPFile"));
    // Once the document is complete, the count of bytes read has to equal the file size, including
    // the line end after the root element.
    QCOMPARE(reader.bytesRead(), QFileInfo(path).size());
    QCOMPARE(reader.size(), QFileInfo(path).size());

    // A file that cannot be opened is reported by the first next() and its status, not by the
    // constructor.
    XmlRecordReader missing(dir.filePath(QStringLiteral("none.xml")), QStringLiteral("Record"), {});
    QVERIFY(!missing.next(&values));
    QCOMPARE(missing.status(), Status::CannotRead);
}

void TestXmlRecordReader::streamDocumentFieldsAndBytes() {
    QByteArray bytes =
        "<F><S><Sum> 3 </Sum></S><Record><Sum>9</Sum><a>1</a></Record><Sig>abc</Sig></F>";
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    XmlRecordReader reader(&buffer, QStringLiteral("Record"), {"a"}, {"Sum", "Sig", "None"});
    QByteArray seen;
    // The observer is set before the first next(), since bytes read earlier could not reach it.
    reader.setByteObserver([&](const char* data, qsizetype size) { seen.append(data, size); });
    QStringList values;
    QVERIFY(reader.next(&values));
    QCOMPARE(values, QStringList{"1"});
    // Stopping at a record, the rest is still read for its fields and checked.
    QVERIFY(reader.readToEnd());
    // Sum is the trimmed 3 from outside the record; the 9 inside the record does not replace it.
    // None does not occur and keeps its place as an empty string.
    QCOMPARE(reader.documentFields(), (QStringList{"3", "abc", ""}));
    // The observer sees the raw input, each byte once and in order, including the part read by
    // readToEnd().
    QCOMPARE(seen, bytes);

    QByteArray broken = "<F><Record><a>1</a></Record><Record><a>2</a></Record><Sig>";
    QBuffer brokenBuffer(&broken);
    QVERIFY(brokenBuffer.open(QIODevice::ReadOnly));
    XmlRecordReader stops(&brokenBuffer, QStringLiteral("Record"), {"a"});
    QVERIFY(stops.next(&values));
    // Both records are complete, but Sig and F are never closed. A caller that stopped after the
    // first record would not learn of this without readToEnd().
    QVERIFY(!stops.readToEnd());
    QCOMPARE(stops.status(), Status::NotWellFormed);
}

// A field far beyond any record is refused instead of being held; text the
// caller does not ask for is never kept.
void TestXmlRecordReader::streamKeepsLittle() {
    // A quarter of the limit, so that five of them exceed it and four reach it.
    const QByteArray huge(XmlRecordReader::kMaxKeptBytes / 4, 'x');
    QByteArray bytes = "<F><Record><n>" + huge + "</n><n>" + huge + "</n><n>" + huge + "</n><n>" +
                       huge + "</n><n>" + huge + "</n><a>1</a></Record>";
    for (int i = 0; i < 5; ++i) bytes += "<Record><a>" + huge + "</a></Record>";
    bytes += "</F>";
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    XmlRecordReader reader(&buffer, QStringLiteral("Record"), {"a"});
    QStringList values;
    QVERIFY(reader.next(&values));
    QCOMPARE(values, QStringList{"1"});
    // These records also hold five quarters in all, this time in the requested field. They pass
    // because the limit concerns what is held at one time, and each record is taken before the
    // next call.
    for (int i = 0; i < 5; ++i) QVERIFY(reader.next(&values));
    QVERIFY(!reader.next(&values));
    QCOMPARE(reader.status(), Status::Complete);

    // Four quarters and one more character in a single requested field: with a limit divisible by
    // four, exactly one byte too many.
    QByteArray tooMuch = "<F><Record><a>" + huge + huge + huge + huge + "x</a></Record></F>";
    QBuffer tooMuchBuffer(&tooMuch);
    QVERIFY(tooMuchBuffer.open(QIODevice::ReadOnly));
    XmlRecordReader refuses(&tooMuchBuffer, QStringLiteral("Record"), {"a"});
    QVERIFY(!refuses.next(&values));
    QCOMPARE(refuses.status(), Status::TooLarge);
}

// No widgets are used, so the test runs on QCoreApplication and needs no display. The .moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestXmlRecordReader)
#include "tst_xmlrecordreader.moc"
