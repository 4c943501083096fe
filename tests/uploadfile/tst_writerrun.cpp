/*
 * Drives the writer run from end to end with scripted dialogues, a temporary store and a fake
 * signing component, and checks the outcome, the messages, the component calls and what is left on
 * disk. A typical test fills the payment table, scripts the answers the run will ask for, calls
 * runWriter and then reads the log and the folder. The answers have to be queued before the run,
 * and the log has to outlive it, because the fake signer writes into it by reference. Two smaller
 * tests check the byte encoding that the written file rests on.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <csignal>

#include "common/TextCodec.h"
#include "common/XmlRecordReader.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "uploadfile/GbkBytes.h"
#include "uploadfile/UploadFileCheck.h"
#include "uploadfile/WriterRun.h"

// The writer run against a component that returns fixed texts and records
// what it was given, so that the files can be compared byte for byte.

namespace {

// This text and the next three go into testProfile, so a test can tell from the messages shown
// which path the run took.
const QString kNothing = QStringLiteral("无指令需要生成批量转账文件");
const QString kDone = QStringLiteral("批量转账文件生成完毕");
const QString kFailure = QStringLiteral("文件读写错误，批量转账文件生成失败");
const QString kPrompt = QStringLiteral(
    "请使用企业记账员证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入电脑");
// Not part of testProfile: the run brings this text itself, so the constant has to match it
// character for character.
const QString kSignFailed = QStringLiteral("数据签名失败");
const QString kGuid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Lives in the test and not in the signer, because the run owns the signer through a unique_ptr
// and the test reads the calls after runWriter has returned.
struct FakeLog {
    QStringList calls;
    QByteArray document;
    QString digestText;
};

// Every call goes through step(), which logs it and fails it if it is the one named by failAt. The
// output arguments are filled in even when the call fails, so a run that ignored the return value
// would carry on with plausible data and be caught by the call count.
class FakeSigner : public SigningComponent {
public:
    FakeSigner(FakeLog& log, QString failAt, int signResult)
        : m_log(log), m_failAt(std::move(failAt)), m_signResult(signResult) {}

    bool prepare() override { return step(QStringLiteral("prepare")); }
    // Keeps the exact bytes handed over, so that tests can compare them with the document rebuilt
    // from the finished file.
    bool digest(const QByteArray& document, QString* digestText) override {
        m_log.document = document;
        *digestText = QStringLiteral("q1w2e3r4t5y6u7i8o9p0ASDFGHJKLZXCVBNM+/=");
        return step(QStringLiteral("digest"));
    }
    bool selectCertificate(const QString& field, const QString& value) override {
        return step(QStringLiteral("selectCertificate"), field + QLatin1Char(',') + value);
    }
    // There are two ways to fail here: returning false stands for a call that raised, while
    // returning true with a nonzero result stands for a refused signature. The run answers them
    // with different messages. The digest text is logged here, so it is the one that reached
    // signing.
    bool sign(const QString& digestText, int flags, int* result) override {
        m_log.digestText = digestText;
        *result = m_signResult;
        return step(QStringLiteral("sign"), QString::number(flags));
    }
    bool getSignedData(QString* signedData) override {
        *signedData = QStringLiteral("MIIBfakeSignedData+/==");
        return step(QStringLiteral("getSignedData"));
    }
    bool getCertCode(QString* certCode) override {
        *certCode = QStringLiteral("8123456789AB");
        return step(QStringLiteral("getCertCode"));
    }

private:
    // Logs before it compares, so the failing call is counted too: failAt "digest" leaves two
    // entries, prepare and digest. An empty failAt matches no step, which makes every call
    // succeed. Arguments are added in brackets, as in "sign(0)".
    bool step(const QString& name, const QString& args = QString()) {
        m_log.calls << (args.isEmpty() ? name : name + QLatin1Char('(') + args + QLatin1Char(')'));
        return name != m_failAt;
    }
    FakeLog& m_log;
    QString m_failAt;
    int m_signResult;
};

// The log is captured by reference and must stay alive until the run is over; failAt and
// signResult are copied into the factory.
SigningComponentFactory fakeFactory(FakeLog& log, const QString& failAt = QString(),
                                    int signResult = 0) {
    return [&log, failAt, signResult]() -> std::unique_ptr<SigningComponent> {
        return std::make_unique<FakeSigner>(log, failAt, signResult);
    };
}

// Modelled on the transfer writer: a missing amount ends the run.
WriterProfile testProfile() {
    // No totalsQuery is set here, so the shown count and total are not held against the store:
    // olderFileReplacedOnlyWhenComplete writes one record under a shown count of 2 and still
    // succeeds. Tests about the totals set the query themselves.
    WriterProfile p;
    p.rootElement = QStringLiteral("BPFile");
    p.extension = QStringLiteral("plz");
    p.blankFirstRowStops = true;
    p.nothingToWrite = kNothing;
    p.completion = kDone;
    p.failure = kFailure;
    p.signingPrompt = kPrompt;
    p.query = QStringLiteral(
        "select pay_acc_no, pay_acc_name, rec_acc_no, rec_acc_name, fen_to_yuan(pay_amt) as "
        "pay_amt, remark from payment order by enter_no");
    // The order of this list is the order of the elements in the file, which the golden file fixes
    // byte for byte.
    p.recordElements = [](const DBAccess::RawRow& r, int orderNo,
                          const QString& date) -> std::optional<QList<QPair<QString, QString>>> {
        // An empty optional makes the whole run fail; it does not skip the row. The other columns
        // may be null, as the second golden record shows with its missing payee name.
        if (r.isNull(QStringLiteral("pay_amt"))) return std::nullopt;
        return QList<QPair<QString, QString>>{
            {QStringLiteral("CurrencyType"), QStringLiteral("01")},
            {QStringLiteral("Date"), date},
            {QStringLiteral("OrderNo"), QString::number(orderNo)},
            {QStringLiteral("PayAccOpenBranch"), QString()},
            {QStringLiteral("PayAcc"), r.text(QStringLiteral("pay_acc_no"))},
            {QStringLiteral("PayAccName"), r.text(QStringLiteral("pay_acc_name"))},
            {QStringLiteral("RecAcc"), r.text(QStringLiteral("rec_acc_no"))},
            {QStringLiteral("RecAccName"), r.text(QStringLiteral("rec_acc_name"))},
            {QStringLiteral("Money"), r.text(QStringLiteral("pay_amt"))},
            {QStringLiteral("Usage"), r.text(QStringLiteral("remark"))},
        };
    };
    return p;
}

// gridRows counts the heading, so 3 means two data rows. The default total fits the golden test:
// 1234.5 + 0.01 = 1,234.51. Date and guid are fixed to keep the file's bytes repeatable, and
// presetPath stays unset, so the run asks for a path.
WriterInput testInput(const QString& count = QStringLiteral("2"),
                      const QString& total = QStringLiteral("1,234.51")) {
    WriterInput in;
    in.gridRows = 3;
    in.firstCell = QStringLiteral("20240305101010123");
    in.panelCount = count;
    in.panelTotal = total;
    in.date = QDate(2024, 3, 5);
    in.guid = kGuid;
    return in;
}

// The amount is given in yuan and stored in fen, so "1234.5" becomes 123450. A null QVariant is
// stored as null. enterNo also decides the record's place, because the profile's query sorts by
// it.
void addPayment(TestStore& store, int enterNo, const QVariant& payName, const QVariant& recName,
                const QVariant& amount, const QVariant& remark) {
    store.exec(QStringLiteral("insert into payment(serial_no, pay_acc_no, pay_acc_name, "
                              "rec_acc_no, rec_acc_name, pay_amt, remark, enter_no) "
                              "values(?, '1234567890123456789012', ?, '6222020000000000001', ?, "
                              "yuan_to_fen(?), ?, ?)"),
               {QStringLiteral("S%1").arg(enterNo), payName, recName, amount, remark, enterNo});
}

// n records "1.00" each, made by the store itself.
void addManyPayments(TestStore& store, int n) {
    // Amounts are stored directly in fen here, so 100 is "1.00". One statement fills the table,
    // which keeps the 32768-record case quick. The first row of the recursion has no condition, so
    // n must be at least 1.
    store.exec(QStringLiteral(
                   "with recursive c(n) as (select 1 union all select n + 1 from c where n < ?) "
                   "insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_no, "
                   "rec_acc_name, pay_amt, remark, enter_no) "
                   "select 'S' || n, '1234567890123456789012', '付款单位', '6222020000000000001', "
                   "'收款人' || n, 100, '货款', n from c"),
               {n});
}

// An unreadable file gives the same empty result as an empty one, so tests for absence use
// QFile::exists or folderEntries instead.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// HDT_TEST_DATA must expand to a string literal, since it is joined to "/signing/" at compile
// time.
QByteArray golden(const QString& name) {
    return readAll(QStringLiteral(HDT_TEST_DATA "/signing/") + name);
}

// A failing check in here returns only from this helper: the test is marked as failed, but the
// caller carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// What the test's folder holds besides the store.
QStringList folderEntries(const TestStore& store) {
    // Hidden and system entries are included, so that a temporary file left behind by the run
    // shows up whatever it is called. The store's own file and its journal are taken out below.
    QStringList names =
        QDir(store.dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    names.removeAll(QStringLiteral("userdb.mdb"));
    names.removeAll(QStringLiteral("userdb.mdb-journal"));
    return names;
}

QList<MsgIcon> iconsOf(const ScriptedUi& ui) {
    QList<MsgIcon> icons;
    for (const auto& m : ui.messages) icons << m.icon;
    return icons;
}

// Records the progress display as well.
class ProgressUi : public ScriptedUi {
public:
    QList<int> starts;
    int steps = 0;
    int lastStep = 0;
    int ends = 0;
    // Keeps every maximum and not just a count, so recordLimit can check both the value announced
    // and that starts and ends pair up.
    void progressStart(const QString&, int maximum) override { starts << maximum; }
    void progressStep(int position) override {
        ++steps;
        lastStep = position;
    }
    void progressEnd() override { ++ends; }
};

// Notes what the chosen path holds when the signing prompt is shown: by then
// every record has been written.
class PromptUi : public ScriptedUi {
public:
    QString path;
    QByteArray atPrompt;
    // Reads the file before passing the message on, so the snapshot shows the disk at the moment
    // the prompt appears. Without the call to the base class the message would be missing from
    // texts().
    void message(const QString& text, const QString& caption, MsgIcon icon) override {
        if (text == kPrompt) atPrompt = readAll(path);
        ScriptedUi::message(text, caption, icon);
    }
};

// Kills its own process half-way through the records, as kill -9 or a power
// cut would.
class KillingUi : public ProgressUi {
public:
    // SIGKILL cannot be caught, so no destructor, flush or clean-up of the run gets a chance. The
    // comparison is >= because progress need not be reported for each single record; an exact 1000
    // might never come.
    void progressStep(int position) override {
        if (position >= 1000) raise(SIGKILL);
    }
};

}  // namespace

// Qt Test calls each slot by itself, and a slot with a matching _data slot once per row. Every
// slot that runs the writer makes its own user interface, store and log, so no test depends on
// what another one left.
class TestWriterRun : public QObject {
    Q_OBJECT
private slots:
    void gbkBytesAreTheCodecs_data();
    void gbkBytesAreTheCodecs();
    void contentBytes_data();
    void contentBytes();
    void writesGoldenFile();
    void fileLinesHoldTheDigestedDocument_data();
    void fileLinesHoldTheDigestedDocument();
    void defaultsToTodayAndNewGuid();
    void endsBeforeWriting_data();
    void endsBeforeWriting();
    void componentFailures_data();
    void componentFailures();
    void missingAmountEndsThroughFailurePath();
    void recordLimit_data();
    void recordLimit();
    void writeErrorIsFailure();
    void unopenableFileIsFailure();
    void olderFileReplacedOnlyWhenComplete();
    void killedRunKeepsOlderFile();
    void unwritableCharacterNamesTheRecord_data();
    void unwritableCharacterNamesTheRecord();
    void changedBatchIsNotSigned_data();
    void changedBatchIsNotSigned();
    void recordsTheTotalsDoNotCountAreNotSigned();
};

void TestWriterRun::gbkBytesAreTheCodecs_data() {
    QTest::addColumn<QString>("text");
    QString everyBmpCharacter;
    // The counter is wider than the 16-bit characters it covers: a char16_t would wrap from 0xFFFF
    // to 0 and the loop would never end. Surrogates are left out because they are not characters
    // by themselves; they have a row of their own below.
    for (char32_t c = 0; c <= 0xFFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF) everyBmpCharacter += QChar(char16_t(c));
    QTest::newRow("every character of the BMP") << everyBmpCharacter;
    QTest::newRow("outside the BMP") << QString::fromUcs4(U"a\U00020000b\U0001F600\U0010FFFF");
    // Ten bytes and more for every character: far beyond the room first made.
    QString references;
    for (int i = 0; i < 5000; ++i) references += QString::fromUcs4(U"\U0010FFFF\U00020000");
    QTest::newRow("references only") << references;
    // Three broken cases in one text: a high surrogate followed by an ordinary letter, a low one
    // with no high one before it, and a high one at the very end, where looking ahead would leave
    // the string.
    QTest::newRow("lone surrogates") << QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") +
                                            QChar(0xDC00) + QChar(0xDBFF);
    // The text already holds markup and an escaped ampersand. Encoding alone must leave both as
    // they are; escaping is the work of addContent.
    QTest::newRow("upload text") << QStringLiteral("<PayAccName>恒川&amp;商贸€</PayAccName>\r\n");
    QTest::newRow("empty") << QString();
}

// The writer's fast encoding gives exactly the codec's bytes.
void TestWriterRun::gbkBytesAreTheCodecs() {
    QFETCH(QString, text);
    // The general codec serves as the reference, so the two can only change together. Files and
    // digests depend on them agreeing for every input.
    QCOMPARE(gbkBytes(text), textcodec::toGbk(text, true));
}

void TestWriterRun::contentBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    // Content is taken as plain data, so an "&amp;" that is already in the value is escaped once
    // more and reads back as the same five characters.
    QTest::newRow("markup") << QStringLiteral("a&b<c>d&amp;")
                            << QByteArray("a&amp;b&lt;c&gt;d&amp;amp;");
    // Tab, CR and LF become character references, while the blank stays. Raw line breaks would
    // split an element over several lines, and an XML parser would turn CR LF into a single LF.
    QTest::newRow("tabs and line breaks")
        << QStringLiteral("\t x\r\ny\n") << QByteArray("&#x9; x&#xD;&#xA;y&#xA;");
    // The first character takes two bytes in code page 936; the one beyond it becomes a
    // hexadecimal reference. Escaping and encoding must not disturb each other where they meet.
    QTest::newRow("with Chinese and beyond code page 936")
        << QString::fromUcs4(U"恒<\U00020000>") << QByteArray("\xBA\xE3&lt;&#x20000;&gt;");
    // Quotes need escaping only inside attribute values, and this is element content.
    QTest::newRow("quotes stay") << QStringLiteral("\"'") << QByteArray("\"'");
    // Five bytes for every character: far beyond the room first made.
    QTest::newRow("references only")
        << QString(5000, QLatin1Char('&')) << QByteArray("&amp;").repeated(5000);
}

// Element content in one pass: escaped and encoded, each element on one line.
void TestWriterRun::contentBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    // The starting room of 4 is less than the 7 bytes of the two tags alone, so even the shortest
    // row makes the buffer grow.
    GbkBuffer buffer(4);
    buffer.addBytes("<v>");
    buffer.addContent(text);
    buffer.addBytes("</v>");
    QCOMPARE(buffer.take(), "<v>" + expected + "</v>");
}

// The broadest test of a successful run: two records with markup, a null name and a character the
// code page lacks, compared with stored files down to the byte.
void TestWriterRun::writesGoldenFile() {
    ScriptedUi ui;
    TestStore store(&ui);
    addPayment(store, 1, QStringLiteral("恒川&<商贸>有限公司"), QStringLiteral("张三"),
               QStringLiteral("1234.5"), QStringLiteral("货款"));
    // An empty value (null in the store) and a character outside code page 936.
    addPayment(store, 2, QStringLiteral("恒川商贸"), QVariant(), QStringLiteral("0.01"),
               QString::fromUcs4(U"\U00020000测试"));
    // Given without an extension on purpose: the run has to append ".plz" and report the completed
    // path through its last argument.
    const QString path = store.dir.filePath(QStringLiteral("batch"));
    ui.answerSaveFile(path);
    FakeLog log;
    QString written;

    const WriterOutcome outcome =
        runWriter(*store.db, ui, testProfile(), testInput(), fakeFactory(log), &written);

    QCOMPARE(outcome, WriterOutcome::Written);
    QCOMPARE(written, path + QStringLiteral(".plz"));
    QCOMPARE(ui.filters, QStringList{QStringLiteral("PLZ (*.PLZ)|*.plz")});
    QCOMPARE(ui.texts(), (QStringList{kPrompt, kDone}));
    QCOMPARE(iconsOf(ui), (QList<MsgIcon>{MsgIcon::None, MsgIcon::None}));
    QCOMPARE(ui.messages.first().caption, kAppCaption);
    // The order matters as much as the set of calls: the certificate is selected before signing,
    // and the signed data is fetched only after it.
    QCOMPARE(log.calls, (QStringList{"prepare", "digest", "selectCertificate(OU,KWN)", "sign(0)",
                                     "getSignedData", "getCertCode"}));

    const QByteArray file = readAll(written);
    QCOMPARE(file, golden(QStringLiteral("golden.plz")));
    // The golden document is kept as readable text; the digest got its code
    // page 936 bytes.
    QCOMPARE(
        log.document,
        textcodec::toGbk(QString::fromUtf8(golden(QStringLiteral("golden-document.txt"))), true));
    // Recorded when sign was called, so this checks the text that was actually signed.
    QCOMPARE(log.digestText.toUtf8(), golden(QStringLiteral("golden-digest-text.txt")));

    // CR LF after every line, the last one included, and no other line end.
    QVERIFY(file.endsWith("</BPFile>\r\n"));
    // Equal counts mean that no LF stands without a CR before it; the next line shows the same for
    // CR. Together they rule out mixed line ends.
    QCOMPARE(file.count("\n"), file.count("\r\n"));
    QCOMPARE(file.count("\r"), file.count("\r\n"));
    // The same elements as the file, without whitespace.
    QCOMPARE(rebuildUploadDocument(file), log.document);
}

// Each name tries something that could break the one-element-per-line layout or the way back
// through an XML reader.
void TestWriterRun::fileLinesHoldTheDigestedDocument_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("escaped") << QStringLiteral("A&B <C> D&amp;");
    QTest::newRow("outside GBK") << QString::fromUcs4(U"\U00020000\U0001F600公司");
    QTest::newRow("euro sign") << QStringLiteral("€100");
    QTest::newRow("line break") << QStringLiteral("第一行\r\n第二行\n");
    QTest::newRow("tab") << QStringLiteral("\t前\t后");
    QTest::newRow("blanks kept") << QStringLiteral("  两端空格  ");
}

// Whatever a value holds, each element stays on its own line, the document
// rebuilt from the file's lines is the one that was digested, and an XML
// reader gets the stored value back (but for the blanks at its ends).
void TestWriterRun::fileLinesHoldTheDigestedDocument() {
    QFETCH(QString, name);
    ScriptedUi ui;
    TestStore store(&ui);
    addPayment(store, 1, name, QStringLiteral("李四"), QStringLiteral("5"), QStringLiteral("x"));
    WriterInput in = testInput(QStringLiteral("1"), QStringLiteral("5.00"));
    // A preset path skips the chooser, so no answer is scripted.
    in.presetPath = store.dir.filePath(QStringLiteral("one.plz"));
    FakeLog log;

    QCOMPARE(runWriter(*store.db, ui, testProfile(), in, fakeFactory(log)), WriterOutcome::Written);

    const QByteArray file = readAll(*in.presetPath);
    // One record gives 26 lines whatever the name holds. In the "line break" row the name contains
    // two line feeds, which would raise the count if they reached the file unescaped.
    QCOMPARE(file.count("\r\n"), 26);
    QCOMPARE(file.count("\n"), 26);
    QCOMPARE(rebuildUploadDocument(file), log.document);
    // The digested document closes directly after the record list, whereas the file still has its
    // ID line before </BPFile>. Rebuilding therefore has to drop what was added after the digest,
    // not just the whitespace.
    QVERIFY(log.document.endsWith("</Usage></Record></RecordList></BPFile>"));
    // QBuffer wants a pointer to a changeable array, hence the copy. It must outlive the buffer,
    // which does not own it.
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    XmlRecordReader reader(&buffer, QStringLiteral("Record"), {QStringLiteral("PayAccName")});
    QStringList values;
    QVERIFY(reader.next(&values));
    // A false result means either the end or an error, so the status is checked next to tell a
    // complete file from a broken one.
    QVERIFY(!reader.next(&values));
    QVERIFY2(reader.status() == XmlRecordReader::Status::Complete, qPrintable(reader.error()));
    // The reader trims what it hands out, as every loader wants it.
    QCOMPARE(values, QStringList{name.trimmed()});
}

void TestWriterRun::defaultsToTodayAndNewGuid() {
    ScriptedUi ui;
    TestStore store(&ui);
    addPayment(store, 1, QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("1"),
               QStringLiteral("x"));
    WriterInput in = testInput();
    in.date.reset();
    in.guid.reset();
    in.presetPath = store.dir.filePath(QStringLiteral("today.plz"));
    FakeLog log;
    // Taken before the run and compared along with the date after it, so the test also passes when
    // midnight falls in between.
    const QDate before = QDate::currentDate();

    QCOMPARE(runWriter(*store.db, ui, testProfile(), in, fakeFactory(log)), WriterOutcome::Written);

    QVERIFY(ui.filters.isEmpty());  // a preset path asks nothing
    // Latin-1 maps each byte to one character and cannot fail. That is enough here, since only
    // ASCII elements are searched.
    const QString file = QString::fromLatin1(readAll(*in.presetPath));
    const QString date =
        QRegularExpression(QStringLiteral("<Date>(\\d{8})</Date>")).match(file).captured(1);
    QVERIFY(date == before.toString(QStringLiteral("yyyyMMdd")) ||
            date == QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // The store holds one record, so two matches mean that the date also stands once outside the
    // records, and that both places use the same day.
    QCOMPARE(file.count(QStringLiteral("<Date>") + date + QStringLiteral("</Date>")), 2);
    // The new ID has to be 32 upper-case hexadecimal digits without dashes or braces, and it is
    // the last element of the file.
    QVERIFY(QRegularExpression(QStringLiteral("\t<ID>[0-9A-F]{32}</ID>\r\n</BPFile>\r\n$"))
                .match(file)
                .hasMatch());
}

// Covers the ways a run ends without writing: some before the chooser, some because of the user's
// answer, and some only once the store turns out to be empty.
void TestWriterRun::endsBeforeWriting_data() {
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<QString>("firstCell");
    QTest::addColumn<bool>("blankStops");
    QTest::addColumn<bool>("withRecords");
    QTest::addColumn<bool>("chooserShown");
    QTest::addColumn<QString>("chooserAnswer");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<WriterOutcome>("outcome");

    // A single row is the heading alone, so the run stops before the chooser although the store
    // does hold a record.
    QTest::newRow("grid without data row")
        << 1 << "x" << true << true << false << "" << false << QStringList{kNothing}
        << WriterOutcome::NothingToWrite;
    // Blanks count as an empty cell. This case ends without a message, unlike a grid that has no
    // data row.
    QTest::newRow("blank first row") << 2 << "  " << true << true << false << "" << false
                                     << QStringList{} << WriterOutcome::NothingToWrite;
    // With blankFirstRowStops off, an empty first cell is no reason to stop: the chooser appears,
    // and only the empty store ends the run.
    QTest::newRow("blank first row of a bill list")
        << 2 << "" << false << false << true << "bills.pjz" << false << QStringList{kNothing}
        << WriterOutcome::NothingToWrite;
    QTest::newRow("chooser cancelled") << 3 << "x" << true << true << true << "" << false
                                       << QStringList{} << WriterOutcome::Cancelled;
    QTest::newRow("overwriting declined") << 3 << "x" << true << true << true << "old.plz" << true
                                          << QStringList{} << WriterOutcome::Cancelled;
    QTest::newRow("no records in the store")
        << 3 << "x" << true << false << true << "out.plz" << false << QStringList{kNothing}
        << WriterOutcome::NothingToWrite;
}

void TestWriterRun::endsBeforeWriting() {
    QFETCH(int, gridRows);
    QFETCH(QString, firstCell);
    QFETCH(bool, blankStops);
    QFETCH(bool, withRecords);
    QFETCH(bool, chooserShown);
    QFETCH(QString, chooserAnswer);
    QFETCH(bool, existing);
    QFETCH(QStringList, messages);
    QFETCH(WriterOutcome, outcome);

    ScriptedUi ui;
    TestStore store(&ui);
    if (withRecords)
        addPayment(store, 1, QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("1"),
                   QStringLiteral("x"));
    // An empty answer stands for a cancelled chooser, so it must not be joined to the folder,
    // which would give a real path.
    const QString path = chooserAnswer.isEmpty() ? QString() : store.dir.filePath(chooserAnswer);
    if (existing) writeFile(path, "older file");
    if (chooserShown) ui.answerSaveFile(path);
    if (existing) ui.answerQuestion(false);
    WriterProfile profile = testProfile();
    profile.blankFirstRowStops = blankStops;
    WriterInput in = testInput();
    in.gridRows = gridRows;
    in.firstCell = firstCell;
    FakeLog log;

    QCOMPARE(runWriter(*store.db, ui, profile, in, fakeFactory(log)), outcome);

    QCOMPARE(ui.texts(), messages);
    QCOMPARE(ui.filters.size(), chooserShown ? 1 : 0);
    // Fails if a scripted answer was never asked for, so a missing overwrite question is noticed
    // as well.
    QVERIFY(ui.scriptDone());
    // The component is prepared before the grid is looked at: the call is there even in the rows
    // where nothing is shown.
    QCOMPARE(log.calls, QStringList{"prepare"});
    if (existing)
        QCOMPARE(readAll(path), QByteArray("older file"));
    else if (!path.isEmpty())
        QVERIFY(!QFile::exists(path));
}

// callCount is the number of calls logged up to and including the failing one. It also tells how
// far the run came: 0 means there was no component, 1 that prepare failed, and anything above that
// that a path had been chosen.
void TestWriterRun::componentFailures_data() {
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<int>("signResult");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("callCount");

    const QStringList general{kPrompt, kFailure};
    // A refused signature adds a message of its own before the general one; a call that raises
    // gives only the general one. The prompt comes first in both lists because it is shown before
    // the digest step fails.
    const QStringList signing{kPrompt, kSignFailed, kFailure};
    // A component that is missing or fails at once touches no file and shows
    // no chooser.
    QTest::newRow("not installed") << false << "" << 0 << false << QStringList{kFailure} << 0;
    QTest::newRow("not installed, file there")
        << false << "" << 0 << true << QStringList{kFailure} << 0;
    QTest::newRow("prepare raises, file there")
        << true << "prepare" << 0 << true << QStringList{kFailure} << 1;
    QTest::newRow("digest raises") << true << "digest" << 0 << false << general << 2;
    QTest::newRow("select raises, file there")
        << true << "selectCertificate" << 0 << true << general << 3;
    QTest::newRow("sign raises") << true << "sign" << 0 << false << general << 4;
    // The call itself succeeds here and only its result is 1. The -7 row further down makes sure
    // that any nonzero result counts as a refusal, not just a positive one.
    QTest::newRow("sign refused") << true << "" << 1 << false << signing << 4;
    QTest::newRow("sign refused, file there") << true << "" << 1 << true << signing << 4;
    QTest::newRow("sign negative") << true << "" << -7 << false << signing << 4;
    QTest::newRow("signed data raises, file there")
        << true << "getSignedData" << 0 << true << general << 5;
    QTest::newRow("cert code raises") << true << "getCertCode" << 0 << false << general << 6;
}

// Every failure shows its messages (OK only, no icon) and leaves no file at the
// chosen path: an older file the user agreed to overwrite is gone too, or it
// would be uploaded as if it were the new one. A failure before the chooser
// touches nothing.
void TestWriterRun::componentFailures() {
    QFETCH(bool, created);
    QFETCH(QString, failAt);
    QFETCH(int, signResult);
    QFETCH(bool, existing);
    QFETCH(QStringList, messages);
    QFETCH(int, callCount);

    ScriptedUi ui;
    TestStore store(&ui);
    addPayment(store, 1, QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("1"),
               QStringLiteral("x"));
    const QString path = store.dir.filePath(QStringLiteral("out.plz"));
    if (existing) writeFile(path, "older file");
    // Answers are scripted only when the chooser is going to be reached; otherwise they would be
    // left over and scriptDone would fail.
    if (callCount > 1) {
        ui.answerSaveFile(path);
        if (existing) ui.answerQuestion(true);
    }
    FakeLog log;
    // Both branches must have the same type, hence the explicit wrapping of the lambda. The null
    // pointer it returns stands for a component that is not installed.
    const SigningComponentFactory factory =
        created ? fakeFactory(log, failAt, signResult)
                : SigningComponentFactory([] { return std::unique_ptr<SigningComponent>(); });

    QCOMPARE(runWriter(*store.db, ui, testProfile(), testInput(), factory), WriterOutcome::Failed);

    QCOMPARE(ui.texts(), messages);
    QCOMPARE(iconsOf(ui), QList<MsgIcon>(messages.size(), MsgIcon::None));
    QVERIFY(ui.scriptDone());
    QCOMPARE(log.calls.size(), callCount);
    const bool pathChosen = callCount > 1;
    // An older file survives only if the failure came before a path was chosen. In all other rows
    // the folder must be empty, which also rules out leftover temporary files.
    if (existing && !pathChosen) {
        QCOMPARE(readAll(path), QByteArray("older file"));
        QCOMPARE(folderEntries(store), QStringList{"out.plz"});
    } else {
        QCOMPARE(folderEntries(store), QStringList{});
    }
}

void TestWriterRun::missingAmountEndsThroughFailurePath() {
    ScriptedUi ui;
    TestStore store(&ui);
    addPayment(store, 1, QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("1"),
               QStringLiteral("x"));
    // The first record is fine and only the second lacks its amount, so the run fails after it has
    // begun with the records.
    addPayment(store, 2, QStringLiteral("甲"), QStringLiteral("丙"), QVariant(),
               QStringLiteral("y"));
    const QString path = store.dir.filePath(QStringLiteral("out.plz"));
    writeFile(path, "older file");
    ui.answerSaveFile(path);
    ui.answerQuestion(true);
    FakeLog log;

    QCOMPARE(runWriter(*store.db, ui, testProfile(), testInput(), fakeFactory(log)),
             WriterOutcome::Failed);

    QCOMPARE(ui.texts(), QStringList{kFailure});
    // Neither the prompt nor the digest step was reached: the component got no incomplete
    // document.
    QCOMPARE(log.calls, QStringList{"prepare"});
    QCOMPARE(folderEntries(store), QStringList{});
}

void TestWriterRun::recordLimit_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("written");
    // 32767 is the largest signed 16-bit number, so the last record still gets a valid order
    // number and the next one would not.
    QTest::newRow("16-bit order numbers suffice") << 32767 << true;
    QTest::newRow("one record too many") << 32768 << false;
}

void TestWriterRun::recordLimit() {
    QFETCH(int, records);
    QFETCH(bool, written);
    ProgressUi ui;
    TestStore store(&ui);
    addManyPayments(store, records);
    const QString path = store.dir.filePath(QStringLiteral("many.plz"));
    ui.answerSaveFile(path);
    FakeLog log;

    // The shown count follows the number of records, while the total stays at its default; without
    // a totals query nobody compares it.
    const WriterOutcome outcome = runWriter(*store.db, ui, testProfile(),
                                            testInput(QString::number(records)), fakeFactory(log));

    if (written) {
        QCOMPARE(outcome, WriterOutcome::Written);
        QCOMPARE(ui.texts(), (QStringList{kPrompt, kDone}));
        const QByteArray file = readAll(path);
        QCOMPARE(file.count("\t\t<Record>\r\n"), records);
        QVERIFY(file.contains("\t\t\t<OrderNo>32767</OrderNo>\r\n"));
        QVERIFY(!file.contains("<OrderNo>32768<"));
        QCOMPARE(rebuildUploadDocument(file), log.document);
        // One start for the whole run, with the number of records as its maximum. How often steps
        // are reported is left open; they just must not pass that maximum.
        QCOMPARE(ui.starts, QList<int>{records});
        QVERIFY(ui.steps > 0 && ui.lastStep <= records);
    } else {
        QCOMPARE(outcome, WriterOutcome::Failed);
        QCOMPARE(ui.texts(), (QStringList{kTooManyRecordsMessage, kFailure}));
        QVERIFY(kTooManyRecordsMessage.contains(QStringLiteral("超过32767条")));
        QCOMPARE(log.calls, QStringList{"prepare"});
        QVERIFY(!QFile::exists(path));
    }
    // Holds for the failing row too: a progress display that was opened must be closed on every
    // way out.
    QCOMPARE(ui.ends, ui.starts.size());
}

// A full disk must not be reported as a written file: the process may write
// only a few kilobytes, so the writes fail part-way.
void TestWriterRun::writeErrorIsFailure() {
    ScriptedUi ui;
    TestStore store(&ui);
    // The records are stored before the limit is lowered, because the limit applies to every file
    // the process writes, the store's included.
    addManyPayments(store, 3000);
    const QString path = store.dir.filePath(QStringLiteral("full.plz"));
    ui.answerSaveFile(path);
    FakeLog log;

    struct rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Ignored, it makes the write beyond the limit fail
    // with an error the run can see. It has to be set before the limit takes effect.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so an ordinary user may raise it again
    // afterwards.
    small.rlim_cur = 16 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept and checked only after limit and handler are restored: a failing check
    // returns at once, and the small limit would then spoil the tests that follow.
    const WriterOutcome outcome = runWriter(*store.db, ui, testProfile(),
                                            testInput(QStringLiteral("3000")), fakeFactory(log));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(outcome, WriterOutcome::Failed);
    QCOMPARE(ui.texts(), QStringList{kFailure});
    QVERIFY(!ui.texts().contains(kDone));
    QVERIFY(!QFile::exists(path));
}

void TestWriterRun::unopenableFileIsFailure() {
    ScriptedUi ui;
    TestStore store(&ui);
    addPayment(store, 1, QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("1"),
               QStringLiteral("x"));
    WriterInput in = testInput();
    // The parent folder does not exist, so the file cannot be created. The run must fail before
    // the prompt and must not make the folder's file appear.
    in.presetPath = store.dir.filePath(QStringLiteral("no-such-folder/out.plz"));
    FakeLog log;

    QCOMPARE(runWriter(*store.db, ui, testProfile(), in, fakeFactory(log)), WriterOutcome::Failed);

    QCOMPARE(ui.texts(), QStringList{kFailure});
    QCOMPARE(log.calls, QStringList{"prepare"});
    QVERIFY(!QFile::exists(*in.presetPath));
}

void TestWriterRun::olderFileReplacedOnlyWhenComplete() {
    PromptUi ui;
    TestStore store(&ui);
    addPayment(store, 1, QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("1"),
               QStringLiteral("x"));
    ui.path = store.dir.filePath(QStringLiteral("out.plz"));
    writeFile(ui.path, "older file");
    ui.answerSaveFile(ui.path);
    ui.answerQuestion(true);
    FakeLog log;

    QCOMPARE(runWriter(*store.db, ui, testProfile(), testInput(), fakeFactory(log)),
             WriterOutcome::Written);

    // All records have been produced by now, yet the chosen path still holds the old content: the
    // new file takes its place only at the end.
    QCOMPARE(ui.atPrompt, QByteArray("older file"));
    const QByteArray file = readAll(ui.path);
    QVERIFY(file.startsWith("<?xml"));
    QVERIFY(file.endsWith("</BPFile>\r\n"));
    QCOMPARE(rebuildUploadDocument(file), log.document);
    // Only the finished file may remain, with no temporary one beside it.
    QCOMPARE(folderEntries(store), QStringList{"out.plz"});
}

// The run happens in a child process so that it can be killed for real while the parent looks at
// the files afterwards.
void TestWriterRun::killedRunKeepsOlderFile() {
    ScriptedUi ui;
    TestStore store(&ui);
    addManyPayments(store, 3000);
    const QString path = store.dir.filePath(QStringLiteral("out.plz"));
    writeFile(path, "older file");

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A connection of its own: the parent's is not to be used across fork.
        KillingUi killing;
        DBAccess db(store.path, &killing);
        // The child must leave through _exit on every path. Returning would run the parent's
        // remaining tests a second time and its destructors, which would remove the folder both
        // processes share.
        db.setFatalHandler([] { _exit(3); });
        WriterInput in = testInput(QStringLiteral("3000"));
        in.presetPath = path;
        FakeLog log;
        runWriter(db, killing, testProfile(), in, fakeFactory(log));
        _exit(4);  // not reached: the run is killed first
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Tells a kill from an ordinary exit: codes 3 and 4 above mean a database error or a run that
    // was never killed, and both fail here.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
    // Only the chosen path is checked. The folder may hold a partial temporary file, since a
    // killed process cannot tidy up.
    QCOMPARE(readAll(path), QByteArray("older file"));
}

// XML 1.0 allows none of these characters, not even as references, unlike the tab and line breaks
// that contentBytes escapes. They are tried in the middle, at the end and at the start of the
// name.
void TestWriterRun::unwritableCharacterNamesTheRecord_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("records");
    // The position counts from 1, as in the message shown to the user.
    QTest::addColumn<int>("bad");  // the record holding the name
    QTest::newRow("vertical tab") << QStringLiteral("张\v三") << 2 << 2;
    QTest::newRow("U+0001") << QStringLiteral("张三") + QChar(0x0001) << 2 << 2;
    QTest::newRow("U+001F") << QChar(0x001F) + QStringLiteral("张三") << 2 << 2;
    QTest::newRow("U+FFFE") << QStringLiteral("张") + QChar(0xFFFE) + QStringLiteral("三") << 2
                            << 2;
    QTest::newRow("U+FFFF") << QStringLiteral("张三") + QChar(0xFFFF) << 2 << 2;
    // Megabytes of the file are written and digested by then.
    QTest::newRow("late in a large batch") << QStringLiteral("张\v三") << 6000 << 5999;
}

// A stored value that XML cannot carry would give a signed file no reader
// accepts: the run fails naming the record, and writes nothing.
void TestWriterRun::unwritableCharacterNamesTheRecord() {
    QFETCH(QString, name);
    QFETCH(int, records);
    QFETCH(int, bad);
    ScriptedUi ui;
    TestStore store(&ui);
    QString count = QString::number(records);
    QString total = QStringLiteral("3.00");
    if (records == 2) {
        addPayment(store, 1, QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("1"),
                   QStringLiteral("x"));
        addPayment(store, 2, QStringLiteral("甲"), name, QStringLiteral("2"), QStringLiteral("y"));
    } else {
        addManyPayments(store, records);
        // Spoils one payee name after filling the table, so 5998 good records come before the bad
        // one and the failure hits a run well under way.
        store.exec(QStringLiteral("update payment set rec_acc_name=? where enter_no=?"),
                   {name, bad});
        total = QStringLiteral("6,000.00");
    }
    const QString path = store.dir.filePath(QStringLiteral("out.plz"));
    writeFile(path, "older file");
    ui.answerSaveFile(path);
    ui.answerQuestion(true);
    FakeLog log;

    QCOMPARE(runWriter(*store.db, ui, testProfile(), testInput(count, total), fakeFactory(log)),
             WriterOutcome::Failed);

    QCOMPARE(ui.texts(), (QStringList{QStringLiteral("第%1条记录含有不能写入上传文件的控制字符，"
                                                     "请修改该记录后重新生成")
                                          .arg(bad),
                                      kFailure}));
    QCOMPARE(log.calls, QStringList{"prepare"});
    // The older file is gone as well, because the user had agreed to overwrite it, just as with
    // the other failures after the chooser.
    QCOMPARE(folderEntries(store), QStringList{});
}

void TestWriterRun::changedBatchIsNotSigned_data() {
    QTest::addColumn<QStringList>("amounts");  // what the store holds at the run
    QTest::addColumn<QString>("count");        // what the status bar shows
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("changed");

    // 1 + 1233.51 = 1234.51, shown as "1,234.51": the comparison must not trip over the thousands
    // separator.
    QTest::newRow("store holds what is shown") << QStringList{"1", "1233.51"} << "2"
                                               << "1,234.51" << false;
    // Blanks around the shown figures do not count as a change.
    QTest::newRow("shown with blanks around") << QStringList{"1", "1233.51"} << " 2 "
                                              << " 1,234.51" << false;
    // Three records against a shown count of 2. The row after it keeps the count and differs by a
    // single fen, so both figures have to be compared.
    QTest::newRow("batch replaced by a larger one") << QStringList{"1", "1233.51", "5"} << "2"
                                                    << "1,234.51" << true;
    QTest::newRow("same count, another amount") << QStringList{"1", "1233.52"} << "2"
                                                << "1,234.51" << true;
    // An emptied store counts as a changed list here and does not end as "nothing to write", since
    // two records had been shown.
    QTest::newRow("batch emptied meanwhile") << QStringList{} << "2"
                                             << "1,234.51" << true;
    // A shown count of 32767 is still allowed by itself, so the run has to get as far as the
    // comparison with the store's 2 records.
    QTest::newRow("count shown at the record limit") << QStringList{"1", "1233.51"} << "32767"
                                                     << "1,234.51" << true;
}

// The totals are signed beside the records: when another program changed the
// batch after the list was shown, the run reloads the list, says so and
// writes nothing, leaving an older file as it was.
void TestWriterRun::changedBatchIsNotSigned() {
    QFETCH(QStringList, amounts);
    QFETCH(QString, count);
    QFETCH(QString, total);
    QFETCH(bool, changed);
    ScriptedUi ui;
    TestStore store(&ui);
    for (int i = 0; i < amounts.size(); ++i)
        addPayment(store, i + 1, QStringLiteral("甲"), QStringLiteral("乙"), amounts[i],
                   QStringLiteral("x"));
    const QString path = store.dir.filePath(QStringLiteral("out.plz"));
    writeFile(path, "older file");
    ui.answerSaveFile(path);
    // The user agrees to overwrite the file, so its survival below is due to the run and not to
    // the answer.
    ui.answerQuestion(true);
    WriterProfile profile = testProfile();
    profile.totalsQuery = QStringLiteral(
        "select count(serial_no) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from payment");
    WriterInput in = testInput(count, total);
    int reloads = 0;
    // Counts the requests to reload: exactly one after a change, none after a normal run.
    in.listChanged = [&reloads] { ++reloads; };
    FakeLog log;

    const WriterOutcome outcome = runWriter(*store.db, ui, profile, in, fakeFactory(log));

    QVERIFY(ui.scriptDone());
    if (changed) {
        QCOMPARE(outcome, WriterOutcome::ListChanged);
        QCOMPARE(reloads, 1);
        QCOMPARE(ui.texts(), QStringList{kListChangedMessage});
        QCOMPARE(log.calls, QStringList{"prepare"});
        // Differs from the failures above: the older file stays although overwriting was agreed,
        // because this outcome is not treated as a failed write.
        QCOMPARE(readAll(path), QByteArray("older file"));
        QCOMPARE(folderEntries(store), QStringList{"out.plz"});
    } else {
        QCOMPARE(outcome, WriterOutcome::Written);
        QCOMPARE(reloads, 0);
        QCOMPARE(ui.texts(), (QStringList{kPrompt, kDone}));
        QVERIFY(readAll(path).contains("<SumRecords>"));
    }
    // Checked on both paths: a transaction left open would get in the way of later work on the
    // same connection.
    QVERIFY(!store.db->inTransaction());
}

// The file says how many records it carries, as the status bar does: a row
// the totals do not count (here one without a remark) would make the
// file disagree with itself.
void TestWriterRun::recordsTheTotalsDoNotCountAreNotSigned() {
    ScriptedUi ui;
    TestStore store(&ui);
    addPayment(store, 1, QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("1"),
               QStringLiteral("x"));
    addPayment(store, 2, QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("2"),
               QStringLiteral("y"));
    store.exec(QStringLiteral("update payment set remark=null where enter_no=2"), {});
    const QString path = store.dir.filePath(QStringLiteral("out.plz"));
    ui.answerSaveFile(path);
    WriterProfile profile = testProfile();
    // count(remark) skips the null, so the totals say 1 record and 1 + 2 = 3.00, exactly what the
    // input shows. The comparison with the shown figures therefore passes, and only the two
    // records actually produced reveal the mismatch.
    profile.totalsQuery = QStringLiteral(
        "select count(remark) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from payment");
    FakeLog log;

    const WriterOutcome outcome =
        runWriter(*store.db, ui, profile, testInput(QStringLiteral("1"), QStringLiteral("3.00")),
                  fakeFactory(log));

    // Ends as a failure and not as ListChanged, since the list shown and the store's totals do
    // agree.
    QCOMPARE(outcome, WriterOutcome::Failed);
    QCOMPARE(ui.texts(), QStringList{kFailure});
    QCOMPARE(log.calls, QStringList{"prepare"});
    QCOMPARE(folderEntries(store), QStringList{});
}

// Needs no display: this main creates only a core application, and ScriptedUi takes the place of
// the dialogues. The include after it brings in the meta-object code that a Q_OBJECT class defined
// in a source file requires.
QTEST_GUILESS_MAIN(TestWriterRun)
#include "tst_writerrun.moc"
