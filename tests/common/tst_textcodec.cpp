#include <QStringDecoder>
#include <QtTest/QTest>

#include "common/TextCodec.h"

// Code page 936 out, list and file text in.
class TestTextCodec : public QObject {
    Q_OBJECT

private slots:
    void toGbk_data();
    void toGbk();
    void toGbkManyReferences();
    void gbkEncodable_data();
    void gbkEncodable();
    void decodeList_data();
    void decodeList();
    void namesReadBothWays_data();
    void namesReadBothWays();
    void strictGb18030_data();
    void strictGb18030();
};

void TestTextCodec::toGbk_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("withReferences");
    QTest::addColumn<bool>("plainOk");  // without references
    QTest::newRow("ascii") << "BPFile 12.50" << QByteArray("BPFile 12.50") << true;
    QTest::newRow("empty") << "" << QByteArray() << true;
    QTest::newRow("gb2312") << QStringLiteral("中文") << QByteArray::fromHex("d6d0cec4") << true;
    QTest::newRow("gbk beyond gb2312")
        << QStringLiteral("朱镕基") << QByteArray::fromHex("d6ece946bbf9") << true;
    // 0x80 is the code page's euro sign, but no GBK or GB18030 reader takes it.
    QTest::newRow("euro sign") << QStringLiteral("1€2") << QByteArray("1&#x20AC;2") << false;
    QTest::newRow("cr lf and tab") << "\t<A>\r\n" << QByteArray("\t<A>\r\n") << true;
    QTest::newRow("plane 2 ideograph")
        << QStringLiteral("张𠀀") << QByteArray::fromHex("d5c5") + "&#x20000;" << false;
    QTest::newRow("emoji between") << QStringLiteral("a😀b") << QByteArray("a&#x1F600;b") << false;
    QTest::newRow("two in a row") << QStringLiteral("😀😀") << QByteArray("&#x1F600;&#x1F600;")
                                  << false;
    QTest::newRow("broken surrogate pair")
        << QString(QChar(0xD83D)) + QStringLiteral("x") << QByteArray("&#xFFFD;x") << false;
    QTest::newRow("bullet at end") << QStringLiteral("x•") << QByteArray("x&#x2022;") << false;
}

void TestTextCodec::toGbk() {
    QFETCH(QString, text);
    QFETCH(QByteArray, withReferences);
    QFETCH(bool, plainOk);

    bool ok = false;
    QCOMPARE(textcodec::toGbk(text, true, &ok), withReferences);
    QVERIFY(ok);

    const QByteArray plain = textcodec::toGbk(text, false, &ok);
    QCOMPARE(ok, plainOk);
    if (plainOk) {
        QCOMPARE(plain, withReferences);
        // What was written reads back as the same text.
        bool back = false;
        QCOMPARE(textcodec::fromGb18030(plain, &back), text);
        QVERIFY(back);
    } else {
        QVERIFY(plain.isEmpty());
    }
}

// References are longer than the characters they stand for: the output must
// grow past any first guess of its size without losing a byte.
void TestTextCodec::toGbkManyReferences() {
    QString text;
    QByteArray expected;
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral("😀汇");
        expected += "&#x1F600;" + QByteArray::fromHex("bbe3");
    }
    bool ok = false;
    QCOMPARE(textcodec::toGbk(text, true, &ok), expected);
    QVERIFY(ok);
}

void TestTextCodec::gbkEncodable_data() {
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<bool>("encodable");
    QTest::newRow("letter") << uint('A') << true;
    QTest::newRow("han in gb2312") << uint(0x4E2D) << true;
    QTest::newRow("han only in gbk") << uint(0x9555) << true;
    QTest::newRow("euro") << uint(0x20AC) << false;
    QTest::newRow("plane 2") << uint(0x20000) << false;
    QTest::newRow("emoji") << uint(0x1F600) << false;
    QTest::newRow("surrogate") << uint(0xD800) << false;
    QTest::newRow("beyond unicode") << uint(0x110000) << false;
}

void TestTextCodec::gbkEncodable() {
    QFETCH(uint, codePoint);
    QFETCH(bool, encodable);
    QCOMPARE(textcodec::isGbkEncodable(char32_t(codePoint)), encodable);
}

void TestTextCodec::decodeList_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    const QByteArray utf8 = QStringLiteral("张三,100.00\r\n").toUtf8();
    QTest::newRow("utf-8 with bom")
        << QByteArray("\xEF\xBB\xBF") + utf8 << QStringLiteral("张三,100.00\r\n") << true;
    QTest::newRow("utf-8") << utf8 << QStringLiteral("张三,100.00\r\n") << true;
    QTest::newRow("ascii") << QByteArray("a,1\n") << "a,1\n" << true;
    QTest::newRow("bom only") << QByteArray("\xEF\xBB\xBF") << "" << true;
    QTest::newRow("gbk") << QByteArray::fromHex("d5c5c8fd2c31") << QStringLiteral("张三,1") << true;
    QTest::newRow("gbk beyond gb2312")
        << QByteArray::fromHex("d6ece946bbf9") << QStringLiteral("朱镕基") << true;
    QTest::newRow("gb18030 four bytes")
        << QByteArray::fromHex("95328236") << QStringLiteral("𠀀") << true;
    // GBK bytes that also form valid UTF-8 ("ę́") are read as GBK.
    QTest::newRow("gbk that is valid utf-8")
        << QByteArray::fromHex("c3a9cca82c31") << QStringLiteral("茅台,1") << true;
    QTest::newRow("gbk road alone") << QByteArray::fromHex("c2b7") << QStringLiteral("路") << true;
    QTest::newRow("utf-8 minority name")
        << QStringLiteral("阿依·买买提,1").toUtf8() << QStringLiteral("阿依·买买提,1") << true;
    QTest::newRow("utf-8 chinese punctuation") << QStringLiteral("张三，“工资”（一月）…—").toUtf8()
                                               << QStringLiteral("张三，“工资”（一月）…—") << true;
    QTest::newRow("utf-8 with bom, not chinese")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("Müller").toUtf8()
        << QStringLiteral("Müller") << true;
    QTest::newRow("utf-8 the only valid reading")
        << QStringLiteral("€5\r\n").toUtf8() << QStringLiteral("€5\r\n") << true;
    // Code page 936 as Windows writes it: 0x80 alone is the euro sign.
    QTest::newRow("euro byte") << QByteArray(
                                      "\x80"
                                      "5,") +
                                      QByteArray::fromHex("d5c5c8fd")
                               << QStringLiteral("€5,张三") << true;
    QTest::newRow("euro byte alone") << QByteArray("\x80") << QStringLiteral("€") << true;
    QTest::newRow("0x80 as a trail byte stays a pair")
        << QByteArray::fromHex("8180") << QStringLiteral("亐") << true;
    QTest::newRow("cut in a character") << QByteArray::fromHex("d5c5c8") << QString() << false;
    QTest::newRow("stray byte") << QByteArray::fromHex("41ff42") << QString() << false;
}

void TestTextCodec::decodeList() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    bool decoded = !ok;
    const QString result = textcodec::decodeList(bytes, &decoded);
    QCOMPARE(decoded, ok);
    if (ok) {
        QCOMPARE(result, text);
        QCOMPARE(textcodec::decodeList(bytes), text);
    } else {
        // Nothing is silently made up: the damage shows as a replacement.
        QVERIFY(result.contains(QChar::ReplacementCharacter));
    }
}

// Names whose bytes read both ways: each list is read the way it was written.
// Lists in GBK (the code page) whose bytes happen to be valid UTF-8, and UTF-8
// lists with names beyond GB2312 whose bytes are valid GB18030, each in a
// payroll line as the names stand in a list.
void TestTextCodec::namesReadBothWays_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("gbk");  // the list is written in GBK, else UTF-8
    for (const char* name : {"濮峰波", "涓颁福", "郑伟", "谢强", "郑志伟", "谢英霞", "茅台"})
        QTest::newRow(qPrintable(QStringLiteral("gbk ") + QString::fromUtf8(name)))
            << QString::fromUtf8(name) << true;
    for (const char* name : {"王喆", "李堃", "赵喆", "许玥", "陈玥", "周喆", "吴堃"})
        QTest::newRow(qPrintable(QStringLiteral("utf-8 ") + QString::fromUtf8(name)))
            << QString::fromUtf8(name) << false;
}

void TestTextCodec::namesReadBothWays() {
    QFETCH(QString, name);
    QFETCH(bool, gbk);
    const QString line = QStringLiteral("6222020200001234567,") + name +
                         QStringLiteral(",1,110101199001011234,100.00\r\n");
    bool encoded = false;
    const QByteArray bytes = gbk ? textcodec::toGbk(line, false, &encoded) : line.toUtf8();
    QVERIFY(gbk ? encoded : true);
    // The fixture shows the fault only where both readings are valid.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(bytes);
    QVERIFY(!asUtf8.isEmpty());
    bool gb18030 = false;
    textcodec::fromGb18030(bytes, &gb18030);
    QVERIFY(!utf8.hasError() && gb18030);

    QCOMPARE(textcodec::detectListEncoding(bytes),
             gbk ? textcodec::ListEncoding::Gb18030 : textcodec::ListEncoding::Utf8);
    bool decoded = false;
    QCOMPARE(textcodec::decodeList(bytes, &decoded), line);
    QVERIFY(decoded);
    // A byte-order mark decides alone.
    if (!gbk) QCOMPARE(textcodec::decodeList(QByteArray("\xEF\xBB\xBF") + bytes), line);
}

void TestTextCodec::strictGb18030_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::newRow("gbk pair") << QByteArray::fromHex("d6d0") << true;
    QTest::newRow("lone 0x80") << QByteArray::fromHex("80") << false;
    QTest::newRow("lone lead byte") << QByteArray::fromHex("d6") << false;
    QTest::newRow("0xff") << QByteArray::fromHex("ff") << false;
    QTest::newRow("bad trail byte") << QByteArray::fromHex("d67f") << false;
}

void TestTextCodec::strictGb18030() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    bool decoded = !ok;
    const QString text = textcodec::fromGb18030(bytes, &decoded);
    QCOMPARE(decoded, ok);
    if (!ok) QVERIFY(text.isEmpty());
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
