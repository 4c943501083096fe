// The XML files of payer accounts and payment purposes: what the exports
// write, what the imports store and where they stop.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "common/TextCodec.h"
#include "common/XmlRecordReader.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/UserRemarks.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

using masterdata::FileResult;

// The data tables below have a FileResult column, and QTest keeps column values as meta-types. The
// declaration stands outside the anonymous namespace because the macro specialises a Qt template,
// which must happen at global scope.
Q_DECLARE_METATYPE(FileResult)

namespace {

// A name with every character XML escapes and one GBK cannot hold.
const QString kAwkwardName = QStringLiteral("A&B<C>公司\U00020BB7");

// A file that cannot be opened reads as no bytes at all, the same as an empty one. The layout
// checks in the callers then fail on the content, so no separate check for opening is needed.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The purposes of a written UserRemark file, in file order; nothing unless the
// whole file reads as XML.
QStringList remarkValues(const QString& path) {
    // The reader is told the record element and the child to pick from it. Each next() fills
    // values in the order of the requested names, so index 0 is the Value text.
    XmlRecordReader reader(path, QStringLiteral("Remark"), {QStringLiteral("Value")});
    QStringList all;
    QStringList values;
    while (reader.next(&values)) all << values.value(0);
    // The loop above ends in the same way at the end of the file and at an error, so the status
    // must be read after it. A file cut off after nine purposes gives an empty list here, not nine
    // entries.
    return reader.status() == XmlRecordReader::Status::Complete ? all : QStringList();
}

// QVERIFY and QCOMPARE return from the function they stand in, which is why this helper returns
// void. A failure is recorded against the running test, but the caller still goes on. The QFile
// closes on return, so the bytes are on disk before an import opens the path.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The declaration is the one the exports write, and the bytes are encoded to go with it. The body
// goes in as it is, so a caller that wants a literal ampersand must pass it already escaped.
QByteArray gbkXml(const QString& body) {
    return textcodec::toGbk(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n") + body, true);
}

// "acc=name" for each stored payer account, in account order.
QStringList storedAccounts(TestStore& store) {
    // A query that gives no result set ends the loop at once and looks like an empty table. Tests
    // that expect an empty table therefore count the rows instead of using this list.
    QStringList out;
    auto rs = store.db->query("select acc_no, acc_name from pay_acc order by acc_no");
    for (; rs && !rs->eof(); rs->moveNext())
        out << rs->text("acc_no") + QLatin1Char('=') + rs->text("acc_name");
    return out;
}

// The order is the database's own text order, which need not be that of QStringList::sort. Compare
// the result with another list from this function, or sort both sides as remarkImport does.
QStringList storedRemarks(TestStore& store) {
    QStringList out;
    auto rs = store.db->query("select remark from user_remark order by remark");
    for (; rs && !rs->eof(); rs->moveNext()) out << rs->text("remark");
    return out;
}

// The children follow the order the export uses: number, currency, name. Numbers and names are
// inserted unescaped so that a row can pass references such as &amp; or &#11;. The two-argument
// arg() fills both places in one pass, so a percent sign followed by a digit in the number is not
// taken for a place to fill.
QString accountsXml(const QList<QPair<QString, QString>>& accounts) {
    QString body = QStringLiteral("<AccountSet>\r\n");
    for (const auto& a : accounts)
        body += QStringLiteral(
                    "\t<Account>\r\n\t\t<AccountNO>%1</AccountNO>\r\n"
                    "\t\t<Currency>人民币</Currency>\r\n"
                    "\t\t<AccountName>%2</AccountName>\r\n\t</Account>\r\n")
                    .arg(a.first, a.second);
    return body + QStringLiteral("</AccountSet>\r\n");
}

// Values go in raw, as in accountsXml, so "货&#1;款" reaches the importer as a character reference
// and not as escaped text.
QString remarksXml(const QStringList& values) {
    QString body = QStringLiteral("<UserRemark>\r\n");
    for (const QString& v : values)
        body += QStringLiteral("\t<Remark>\r\n\t\t<Value>%1</Value>\r\n\t</Remark>\r\n").arg(v);
    return body + QStringLiteral("</UserRemark>\r\n");
}

// The three numbers have the plain 22-digit form and differ in their first digit. They sort as
// kAcc1, kAcc2, kAcc3, and kAcc1 also sorts before the numbers of fours and fives used below, so
// the expected lists can be written in the order storedAccounts returns.
const QString kAcc1 = QStringLiteral("1111111111111111111111");
const QString kAcc2 = QStringLiteral("2222222222222222222222");
const QString kAcc3 = QStringLiteral("3333333333333333333333");

// Every line ends in CR LF and no LF stands alone.
bool crlfOnly(const QByteArray& bytes) {
    // Each CR LF holds one LF, so the two counts agree only when no LF lacks its CR. For
    // "a\nb\r\n" the ending is right, but there are two LF against one CR LF and the result is
    // false. Empty input is false too, because it has no line ending.
    return bytes.endsWith("\r\n") && bytes.count('\n') == bytes.count("\r\n");
}

}  // namespace

// Checks the export and import functions against a real store and real files, with a scripted user
// interface that collects the messages. Each test builds its own interface, store and temporary
// folder, so no state passes from one test to the next. A run is judged by what can be seen from
// outside: the returned FileResult, the exact list of messages, the rows left in the store and the
// bytes in the folder. A slot ending in _data fills the table from which the slot of the same name
// is run once per row.
class TestMasterDataFiles : public QObject {
    Q_OBJECT
private slots:
    void payAccExportLayout();
    void payAccRoundTrip();
    void payAccImport_data();
    void payAccImport();
    void unreadableOrForeignFiles_data();
    void unreadableOrForeignFiles();
    void failedImportInsertKeepsStoredRow();
    void exportWithoutRecordsWritesNothing();
    void exportWriteFailure();
    void remarkExportSplitsIntoTens_data();
    void remarkExportSplitsIntoTens();
    void remarkRoundTrip();
    void remarkImport_data();
    void remarkImport();
    void remarkExportFailureKeepsEarlierFiles();
};

void TestMasterDataFiles::payAccExportLayout() {
    // The interface is declared before the store that receives its address. Locals are destroyed
    // in reverse order, so the interface outlives the store; keep this order in each test.
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    // The higher account number is inserted first. The expected file starts with kAcc1, so the
    // test fails if the export follows the order of insertion instead of the account number.
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kAcc2, kAwkwardName});
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kAcc1, "张三"});
    const QString path = dir.filePath("payers.xml");

    QCOMPARE(exportPayAccounts(*store.db, ui, path), FileResult::Done);
    QCOMPARE(ui.texts(), QStringList{"导出付款人账号完毕"});
    QCOMPARE(ui.messages.first().caption, kAppCaption);
    QCOMPARE(ui.messages.first().icon, MsgIcon::None);

    const QByteArray bytes = readAll(path);
    QVERIFY(crlfOnly(bytes));
    // 张三 and 人民币 in code page 936, written by hand so the codec is not
    // checked against itself.
    const QByteArray zhangSan("\xD5\xC5\xC8\xFD");
    const QByteArray renminbi("\xC8\xCB\xC3\xF1\xB1\xD2");
    // The expected text runs on into the second account's number, which fixes the order of the
    // accounts as well as the header, the tabs and the line ends.
    const QByteArray expectedStart =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<AccountSet>\r\n"
        "\t<Account>\r\n\t\t<AccountNO>1111111111111111111111</AccountNO>\r\n"
        "\t\t<Currency>" +
        renminbi +
        "</Currency>\r\n"
        "\t\t<AccountName>" +
        zhangSan +
        "</AccountName>\r\n\t</Account>\r\n"
        "\t<Account>\r\n\t\t<AccountNO>2222222222222222222222</AccountNO>\r\n";
    QVERIFY2(bytes.startsWith(expectedStart), bytes.constData());
    // The name A&B<C>公司 plus U+20BB7 shows three treatments at once: markup characters become
    // named entities, 公司 becomes the two-byte pairs B9AB and CBBE, and the character without a GBK
    // code becomes a numeric reference. In the literal, the ampersand after \xBE also ends the hex
    // escape.
    QVERIFY(bytes.contains("<AccountName>A&amp;B&lt;C&gt;\xB9\xAB\xCB\xBE&#x20BB7;</AccountName>"));
    QVERIFY(bytes.endsWith("\t</Account>\r\n</AccountSet>\r\n"));
    // GB18030 contains GBK, so a complete decode shows that no stray or half character is left
    // anywhere in the file, including the parts not compared above. The flag starts as false so
    // that the decoder has to set it.
    bool ok = false;
    textcodec::fromGb18030(bytes, &ok);
    QVERIFY(ok);
}

void TestMasterDataFiles::payAccRoundTrip() {
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kAcc1, kAwkwardName});
    // The blank inside this name has to survive, as the import trims only the ends of a value.
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kAcc2, "恒川 贸易"});
    // Every form the payer form accepts comes back: a card and a
    // cash-management account too.
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {QString(19, '5'), "持卡人"});
    // 22 digits, a dash and 6 digits make the 29-character form.
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)",
               {QString(22, '4') + "-" + QString(6, '4'), "现金管理"});
    const QStringList before = storedAccounts(store);
    QCOMPARE(before.size(), 4);
    const QString path = dir.filePath("payers.xml");
    QCOMPARE(exportPayAccounts(*store.db, ui, path), FileResult::Done);

    // With the table emptied, whatever is found afterwards was put there by the import. The
    // messages are cleared too, so the export's closing message does not count in the checks
    // below.
    store.exec("delete from pay_acc");
    ui.clear();
    // Minus one means the callback never ran. The callback overwrites it with the number of
    // messages shown so far, so 0 proves both that it ran and that it ran before the closing
    // message.
    int messagesAtReload = -1;
    QCOMPARE(importPayAccounts(*store.db, ui, path, [&] { messagesAtReload = ui.messages.size(); }),
             FileResult::Done);
    QCOMPARE(storedAccounts(store), before);
    QCOMPARE(ui.texts(), QStringList{"导入付款人账号完毕"});
    QCOMPARE(messagesAtReload, 0);  // the list is reloaded before the closing message
    // The file carries the currency as the name 人民币, while the table holds a code. All four rows
    // must have come back with code 01.
    auto currency = store.db->query("select count(*) as n from pay_acc where currency = '01'");
    QCOMPARE(currency->value("n").toInt(), 4);
}

// Each row imports a file into a store that already holds kAcc1 "旧名".
void TestMasterDataFiles::payAccImport_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<FileResult>("result");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("stored");

    // This row is part of the expected content even where an import stops, since a refused account
    // must leave the others alone.
    const QString old = kAcc1 + QStringLiteral("=旧名");
    QTest::newRow("two accounts") << accountsXml({{kAcc2, "乙"}, {kAcc3, "丙"}}) << FileResult::Done
                                  << QStringList{"导入付款人账号完毕"}
                                  << QStringList{old, kAcc2 + "=乙", kAcc3 + "=丙"};
    // An account that is already stored gets the new name in place of the old one. The single
    // expected row shows that no second row is added for the number.
    QTest::newRow("existing name replaced")
        << accountsXml({{kAcc1, "新名"}}) << FileResult::Done << QStringList{"导入付款人账号完毕"}
        << QStringList{kAcc1 + "=新名"};
    QTest::newRow("blanks trimmed")
        << accountsXml({{" " + kAcc2 + " ", "  乙  "}}) << FileResult::Done
        << QStringList{"导入付款人账号完毕"} << QStringList{old, kAcc2 + "=乙"};
    // The blank name of the second account is trimmed to nothing and stops the import. The first
    // account stays stored, so accounts are kept one by one and a stop does not undo those before
    // it.
    QTest::newRow("second name empty")
        << accountsXml({{kAcc2, "乙"}, {kAcc3, " "}}) << FileResult::Stopped
        << QStringList{"付款人账号户名为空[" + kAcc3 + "]，文件导入中止"}
        << QStringList{old, kAcc2 + "=乙"};
    // The import takes what the form takes: 22, 19 and 29 characters.
    const QString cash = QString(22, '4') + "-" + QString(6, '4');
    QTest::newRow("cash management account")
        << accountsXml({{cash, "丁"}}) << FileResult::Done << QStringList{"导入付款人账号完毕"}
        << QStringList{old, cash + "=丁"};
    QTest::newRow("19-digit card")
        << accountsXml({{QString(19, '5'), "戊"}}) << FileResult::Done
        << QStringList{"导入付款人账号完毕"} << QStringList{old, QString(19, '5') + "=戊"};
    // These lengths are the neighbours of each accepted one: 18 and 20 around 19, 21 and 23 around
    // 22, 28 and 30 around 29. All characters are digits, so the length is the sole reason for the
    // refusal.
    for (int length : {21, 23, 18, 20, 28, 30}) {
        const QString digits(length, '5');
        QTest::newRow(qPrintable(QStringLiteral("%1 digits refused").arg(length)))
            << accountsXml({{digits, "戊"}}) << FileResult::Stopped
            << QStringList{"付款人账号长度错误[" + digits + "]，文件导入中止"} << QStringList{old};
    }
    // 21 digits, a dash and 7 digits also make 29 characters, so the length check passes. The dash
    // sits one place too early, which the format check has to notice.
    const QString dashMisplaced = QString(21, '4') + "-" + QString(7, '4');
    QTest::newRow("29 characters with the dash misplaced")
        << accountsXml({{dashMisplaced, "丁"}}) << FileResult::Stopped
        << QStringList{"付款人账号格式错误[" + dashMisplaced + "]，文件导入中止"}
        << QStringList{old};
    // 18 digits and a dash make 19 characters, the length of a card number. It passes the length
    // check and is refused because a dash belongs to the 29-character form alone.
    const QString cardDash = QString(18, '5') + "-";
    QTest::newRow("19 characters with a dash")
        << accountsXml({{cardDash, "戊"}}) << FileResult::Stopped
        << QStringList{"付款人账号格式错误[" + cardDash + "]，文件导入中止"} << QStringList{old};
    // 21 digits and a letter make 22 characters, so this too gets as far as the format check. It
    // comes second in the file to show again that the account before it is kept.
    const QString letter = QString(21, '6') + "A";
    QTest::newRow("letter refused")
        << accountsXml({{kAcc2, "乙"}, {letter, "己"}}) << FileResult::Stopped
        << QStringList{"付款人账号格式错误[" + letter + "]，文件导入中止"}
        << QStringList{old, kAcc2 + "=乙"};
    // 17 digits and 5 commas make exactly 22 characters. A check that parsed the text as a number
    // with group separators could accept it, so the characters themselves must be tested.
    const QString grouped = QStringLiteral("12,345,678,901,234,567");
    QTest::newRow("group separators refused")
        << accountsXml({{grouped, "庚"}}) << FileResult::Stopped
        << QStringList{"付款人账号格式错误[" + grouped + "]，文件导入中止"} << QStringList{old};
    // A missing name element is treated like an empty name and gives the same message, with the
    // account number in it.
    QTest::newRow("name element missing")
        << QStringLiteral("<AccountSet><Account><AccountNO>%1</AccountNO></Account></AccountSet>")
               .arg(kAcc2)
        << FileResult::Stopped << QStringList{"付款人账号户名为空[" + kAcc2 + "]，文件导入中止"}
        << QStringList{old};
    // The name also comes before the number here, so the import has to find both children by
    // element name and not by position.
    QTest::newRow("accounts found at any depth")
        << QStringLiteral(
               "<Root><Group><Account><AccountName>乙</AccountName>"
               "<AccountNO>%1</AccountNO></Account></Group></Root>")
               .arg(kAcc2)
        << FileResult::Done << QStringList{"导入付款人账号完毕"} << QStringList{old, kAcc2 + "=乙"};
    // A well-formed file without a single account is not an error: the import reports that it is
    // finished and leaves the store unchanged.
    QTest::newRow("no account") << QStringLiteral("<AccountSet/>") << FileResult::Done
                                << QStringList{"导入付款人账号完毕"} << QStringList{old};
    QTest::newRow("escaped name") << accountsXml({{kAcc2, "A&amp;B&lt;C&gt;&#x20BB7;"}})
                                  << FileResult::Done << QStringList{"导入付款人账号完毕"}
                                  << QStringList{old, kAcc2 + "=A&B<C>\U00020BB7"};
}

void TestMasterDataFiles::payAccImport() {
    QFETCH(QString, xml);
    QFETCH(FileResult, result);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kAcc1, "旧名"});
    const QString path = dir.filePath("in.xml");
    writeFile(path, gbkXml(xml));
    // The callback may run only after a complete import. In the row "second name empty" an account
    // was stored before the stop, and still no reload is expected.
    bool reloaded = false;
    QCOMPARE(importPayAccounts(*store.db, ui, path, [&] { reloaded = true; }), result);
    QCOMPARE(ui.texts(), messages);
    QCOMPARE(storedAccounts(store), stored);
    QCOMPARE(reloaded, result == FileResult::Done);
}

void TestMasterDataFiles::unreadableOrForeignFiles_data() {
    QTest::addColumn<bool>("purposes");
    QTest::addColumn<QString>("file");  // written when not empty
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileResult>("result");
    QTest::addColumn<QStringList>("messages");

    // An entity defined in a DOCTYPE must never reach the store, neither
    // expanded nor as a billion laughs.
    const QByteArray entity =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE AccountSet [<!ENTITY x SYSTEM \"file:///etc/passwd\">"
        "<!ENTITY y \"2222222222222222222222\">]>\n<AccountSet><Account><AccountNO>&y;</AccountNO>"
        "<AccountName>&x;</AccountName></Account></AccountSet>";
    // Expanded, b would be ten times ten letters, just 100 characters and a perfectly storable
    // purpose. The refusal must therefore come from the DOCTYPE itself and not from a limit on
    // size.
    const QByteArray remarkEntity =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE UserRemark [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
        "<UserRemark><Remark><Value>&b;</Value></Remark></UserRemark>";
    // Both imports go through the same rows, with the kind as a prefix that keeps the row names
    // unique. Their messages differ in the ending alone.
    for (bool purposes : {false, true}) {
        const char* kind = purposes ? "purposes: " : "payers: ";
        const QString failure = purposes ? QStringLiteral("文件读写错误，导入用途失败")
                                         : QStringLiteral("文件读写错误，导入付款人账号失败");
        // A file that was read but is refused for what it holds says why,
        // never "文件读写错误": the person chose it and must see what went wrong.
        auto refused = [purposes](XmlRecordReader::Status status) {
            return QStringList{xmlRefusalReason(status) +
                               (purposes ? QStringLiteral("，导入用途失败")
                                         : QStringLiteral("，导入付款人账号失败"))};
        };
        const QStringList notXml = refused(XmlRecordReader::Status::NotWellFormed);
        // An empty path stands for a chooser that was cancelled: the result is Nothing and there
        // is no message, unlike a path that cannot be read.
        QTest::newRow(qPrintable(kind + QStringLiteral("no file chosen")))
            << purposes << QString() << QByteArray() << FileResult::Nothing << QStringList{};
        QTest::newRow(qPrintable(kind + QStringLiteral("missing file")))
            << purposes << QStringLiteral("missing.xml") << QByteArray() << FileResult::Failed
            << QStringList{failure};
        // The dot resolves to the temporary folder itself, which exists but cannot be read as a
        // file.
        QTest::newRow(qPrintable(kind + QStringLiteral("a folder")))
            << purposes << QStringLiteral(".") << QByteArray() << FileResult::Failed
            << QStringList{failure};
        QTest::newRow(qPrintable(kind + QStringLiteral("not XML")))
            << purposes << QStringLiteral("x.xml") << QByteArray("acc,name\r\n1,2\r\n")
            << FileResult::Failed << notXml;
        // A control character reference would put a character in the store
        // that no XML file can carry back out.
        QTest::newRow(qPrintable(kind + QStringLiteral("control character reference")))
            << purposes << QStringLiteral("x.xml")
            << gbkXml(purposes ? remarksXml({"货&#1;款"})
                               : accountsXml({{kAcc1, QStringLiteral("甲&#11;公司")}}))
            << FileResult::Failed << notXml;
        QTest::newRow(qPrintable(kind + QStringLiteral("DOCTYPE with entities")))
            << purposes << QStringLiteral("x.xml") << (purposes ? remarkEntity : entity)
            << FileResult::Failed << refused(XmlRecordReader::Status::Doctype);
        // Broken after good items, or after a refused one: nothing is stored,
        // as for any file that is not XML.
        const QByteArray truncated =
            purposes ? QByteArray("<UserRemark><Remark><Value>A</Value></Remark><Remark>")
                     : "<AccountSet><Account><AccountNO>" + QByteArray(22, '2') +
                           "</AccountNO><AccountName>B</AccountName></Account><Account>";
        // The first item is complete and valid. That nothing of it may be stored means the import
        // has to know that the whole file reads as XML before it stores the first item.
        QTest::newRow(qPrintable(kind + QStringLiteral("truncated")))
            << purposes << QStringLiteral("x.xml") << truncated << FileResult::Failed << notXml;
        // The refused item alone would end in Stopped with a message about the item. Because the
        // file also breaks off, the result must be Failed: being well-formed is judged before the
        // content.
        const QByteArray refusedThenTruncated =
            purposes ? QByteArray(
                           "<UserRemark><Remark><Value>A</Value></Remark><Remark><Value/>"
                           "</Remark><Remark>")
                     : "<AccountSet><Account><AccountNO>" + QByteArray(22, '2') +
                           "</AccountNO><AccountName>B</AccountName></Account><Account>"
                           "<AccountNO>1</AccountNO></Account><Account>";
        QTest::newRow(qPrintable(kind + QStringLiteral("refused item, then truncated")))
            << purposes << QStringLiteral("x.xml") << refusedThenTruncated << FileResult::Failed
            << notXml;
        // This device never reports an end of file, so an import that first read everything into
        // memory would not return. It has to give up on the zero bytes themselves. The empty bytes
        // column keeps the test from writing to the device.
        QTest::newRow(qPrintable(kind + QStringLiteral("endless zero bytes")))
            << purposes << QStringLiteral("/dev/zero") << QByteArray() << FileResult::Failed
            << notXml;
    }
}

void TestMasterDataFiles::unreadableOrForeignFiles() {
    QFETCH(bool, purposes);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(FileResult, result);
    QFETCH(QStringList, messages);
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    QString path;
    if (!file.isEmpty()) {
        // filePath leaves an absolute name such as /dev/zero as it is and puts the other names
        // under the temporary folder.
        path = QDir(dir.path()).filePath(file);
        // Rows with empty bytes create no file, which is what makes "missing.xml" missing.
        if (!bytes.isEmpty()) writeFile(path, bytes);
    }
    const FileResult got =
        purposes ? importUserRemarks(*store.db, ui, path) : importPayAccounts(*store.db, ui, path);
    QCOMPARE(got, result);
    QCOMPARE(ui.texts(), messages);
    QCOMPARE(store.count("pay_acc"), 0);
    QCOMPARE(store.count("user_remark"), 0);
}

// Replacing a stored row is one unit: when the new row cannot be stored the
// old one must still be there.
void TestMasterDataFiles::failedImportInsertKeepsStoredRow() {
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kAcc1, "旧名"});
    store.exec("insert into user_remark values('货款')");
    // The triggers refuse every insert into their table, so they must be added after the two
    // starting rows.
    store.addFailingTrigger("no_payer", "before insert", "pay_acc");
    store.addFailingTrigger("no_remark", "before insert", "user_remark");

    const QString payers = dir.filePath("p.xml");
    writeFile(payers, gbkXml(accountsXml({{kAcc1, "新名"}})));
    QCOMPARE(importPayAccounts(*store.db, ui, payers), FileResult::Stopped);
    // Only the last message is compared, because the failed statement may have been reported
    // before it.
    QCOMPARE(ui.lastText(), "导入付款人账号发生错误[" + kAcc1 + "]");
    QCOMPARE(storedAccounts(store), QStringList{kAcc1 + "=旧名"});

    ui.clear();
    const QString remarks = dir.filePath("r.xml");
    // The file repeats the purpose that is already stored. The trigger still fires, so the import
    // writes the row anew even then, and the old row must come back when that fails.
    writeFile(remarks, gbkXml(remarksXml({"货款"})));
    QCOMPARE(importUserRemarks(*store.db, ui, remarks), FileResult::Stopped);
    QCOMPARE(ui.lastText(), QStringLiteral("导入用途发生错误[货款]"));
    QCOMPARE(storedRemarks(store), QStringList{"货款"});
    // An open transaction would take in whatever is stored next, so a failed item has to end its
    // own.
    QVERIFY(!store.db->inTransaction());
}

void TestMasterDataFiles::exportWithoutRecordsWritesNothing() {
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    // An account whose currency is unknown is counted but not listed, so
    // there is nothing to export.
    store.exec("insert into pay_acc(acc_no, acc_name, currency) values(?, ?, '99')", {kAcc1, "甲"});
    QCOMPARE(exportPayAccounts(*store.db, ui, dir.filePath("p.xml")), FileResult::Nothing);
    QCOMPARE(exportUserRemarks(*store.db, ui, dir.filePath("r.xml")), FileResult::Nothing);
    QCOMPARE(ui.texts(), (QStringList{"没有记录可以导出", "没有记录可以导出"}));
    // The check for records has to come before the file is opened, or an empty file would be left
    // behind.
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestMasterDataFiles::exportWriteFailure() {
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    store.exec("insert into pay_acc(acc_no, acc_name) values(?, ?)", {kAcc1, "甲"});
    store.exec("insert into user_remark values('货款')");
    // The folder "missing" is never created, so opening the file fails. The export does not create
    // folders on the way.
    const QString noFolder = dir.filePath("missing/out.xml");
    QCOMPARE(exportPayAccounts(*store.db, ui, noFolder), FileResult::Failed);
    QCOMPARE(exportUserRemarks(*store.db, ui, noFolder), FileResult::Failed);
    QCOMPARE(ui.texts(),
             (QStringList{"文件读写错误，导出付款人账号失败", "文件读写错误，导出用途失败"}));
}

void TestMasterDataFiles::remarkExportSplitsIntoTens_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<int>>("perFile");
    QTest::newRow("1") << 1 << QStringList{"a.xml"} << QList<int>{1};
    QTest::newRow("10") << 10 << QStringList{"a.xml"} << QList<int>{10};
    // Up to ten purposes go into the chosen name itself. From eleven on, each file gets a number
    // before the extension, the first one included: 11 gives a-1.xml with 10 and a-2.xml with 1,
    // and there is no a.xml.
    QTest::newRow("11") << 11 << QStringList{"a-1.xml", "a-2.xml"} << QList<int>{10, 1};
    QTest::newRow("25") << 25 << QStringList{"a-1.xml", "a-2.xml", "a-3.xml"}
                        << QList<int>{10, 10, 5};
}

void TestMasterDataFiles::remarkExportSplitsIntoTens() {
    QFETCH(int, count);
    QFETCH(QStringList, files);
    QFETCH(QList<int>, perFile);
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    QStringList all;
    for (int i = 0; i < count; ++i) {
        // The number is padded to two digits so that text order equals number order. Without it
        // 用途10 would sort before 用途2, and the list read back would not match the order of
        // insertion.
        const QString remark = QStringLiteral("用途%1").arg(i, 2, 10, QLatin1Char('0'));
        store.exec("insert into user_remark values(?)", {remark});
        all << remark;
    }
    QCOMPARE(exportUserRemarks(*store.db, ui, dir.filePath("a.xml")), FileResult::Done);
    QCOMPARE(ui.texts(), QStringList{"导出用途完毕"});
    QDir folder(dir.path());
    // Listing the whole folder also catches files that should not be there, such as an a.xml next
    // to the numbered ones.
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name), files);

    QStringList readBack;
    for (int k = 0; k < files.size(); ++k) {
        const QByteArray bytes = readAll(folder.filePath(files[k]));
        QVERIFY(
            bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<UserRemark>\r\n"
                             "\t<Remark>\r\n\t\t<Value>"));
        QVERIFY(bytes.endsWith("\t</Remark>\r\n</UserRemark>\r\n"));
        QVERIFY(crlfOnly(bytes));
        // The file is parsed as well as compared by bytes, so each part has to be a complete XML
        // document of its own.
        const QStringList values = remarkValues(folder.filePath(files[k]));
        QCOMPARE(values.size(), perFile[k]);
        readBack << values;
    }
    QCOMPARE(readBack, all);  // in list order, none lost or repeated
}

void TestMasterDataFiles::remarkRoundTrip() {
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    const QString longRemark = QString(70, QChar(0x6B3E));  // 款 x 70, longer than the field
    const QStringList remarks{kAwkwardName, "工资", longRemark};
    for (const QString& r : remarks) store.exec("insert into user_remark values(?)", {r});
    // Taking the list from the store before the deletion leaves the database's sort order out of
    // the comparison.
    const QStringList before = storedRemarks(store);
    QCOMPARE(exportUserRemarks(*store.db, ui, dir.filePath("r.xml")), FileResult::Done);
    // Purposes use the same numeric reference as account names for a character GBK lacks.
    QVERIFY(readAll(dir.filePath("r.xml")).contains("&#x20BB7;"));
    store.exec("delete from user_remark");
    ui.clear();
    QCOMPARE(importUserRemarks(*store.db, ui, dir.filePath("r.xml")), FileResult::Done);
    QCOMPARE(ui.texts(), QStringList{"导入用途完毕"});
    QCOMPARE(storedRemarks(store), before);
}

void TestMasterDataFiles::remarkImport_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<FileResult>("result");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("stored");  // the store held "货款" before

    QTest::newRow("two new") << remarksXml({"工资", "差旅费"}) << FileResult::Done
                             << QStringList{"导入用途完毕"}
                             << QStringList{"工资", "差旅费", "货款"};
    // After trimming, the value equals the stored 货款, so the table must still hold it once.
    QTest::newRow("existing kept once") << remarksXml({" 货款 "}) << FileResult::Done
                                        << QStringList{"导入用途完毕"} << QStringList{"货款"};
    // As with accounts, the purpose before the blank one stays stored when the import stops.
    QTest::newRow("second empty") << remarksXml({"工资", "  "}) << FileResult::Stopped
                                  << QStringList{"用途文件中有空白的用途，导入文件中止"}
                                  << QStringList{"工资", "货款"};
    QTest::newRow("value missing")
        << QStringLiteral("<UserRemark><Remark/></UserRemark>") << FileResult::Stopped
        << QStringList{"用途文件中有空白的用途，导入文件中止"} << QStringList{"货款"};
    QTest::newRow("no remark") << QStringLiteral("<UserRemark/>") << FileResult::Done
                               << QStringList{"导入用途完毕"} << QStringList{"货款"};
}

void TestMasterDataFiles::remarkImport() {
    QFETCH(QString, xml);
    QFETCH(FileResult, result);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    store.exec("insert into user_remark values('货款')");
    writeFile(dir.filePath("r.xml"), gbkXml(xml));
    QCOMPARE(importUserRemarks(*store.db, ui, dir.filePath("r.xml")), result);
    QCOMPARE(ui.texts(), messages);
    // The expected lists are written in reading order. Both sides are sorted by the same rule, so
    // the database's collation plays no part.
    QStringList expected = stored;
    expected.sort();
    QStringList got = storedRemarks(store);
    got.sort();
    QCOMPARE(got, expected);
}

void TestMasterDataFiles::remarkExportFailureKeepsEarlierFiles() {
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir dir;
    // Twelve purposes need two files, 10 in a-1.xml and 2 in a-2.xml, so the failure comes after
    // one file has been written.
    for (int i = 0; i < 12; ++i)
        store.exec("insert into user_remark values(?)", {QStringLiteral("用途%1").arg(i, 2)});
    // A folder in the place of the second file makes its writing fail.
    QVERIFY(QDir(dir.path()).mkdir("a-2.xml"));
    QCOMPARE(exportUserRemarks(*store.db, ui, dir.filePath("a.xml")), FileResult::Failed);
    QCOMPARE(ui.texts(), QStringList{"文件读写错误，导出用途失败"});
    // remarkValues returns nothing for an incomplete file, so ten values also prove that the first
    // file was finished and closed properly.
    QCOMPARE(remarkValues(dir.filePath("a-1.xml")).size(), 10);
}

// No widget is created in these tests, so an application object without a GUI is enough and they
// run without a display. The .moc file is included below because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestMasterDataFiles)
#include "tst_masterdata_files.moc"
