/*
 * Exercises CertificateSigner with PKCS#12 files generated once at the start, and has the openssl
 * command line judge the signatures instead of the signer's own code. Table rows name fixture
 * files, opened by path or copied into a fresh application folder, together with the answers a
 * ScriptedUi gives in the user's place. Two of the tests run the whole upload writer with the
 * signer plugged in; the others call prepare(), selectCertificate(), sign() and the getters
 * directly. Key, certificates and environment variables are shared, so initTestCase() must succeed
 * first, and a test that fills the shared user certificate folder must empty it again.
 */
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "SigningFixtures.h"
#include "common/TextCodec.h"
#include "signing/CertificateSigner.h"
#include "signing/DemoCertificate.h"
#include "support/ScriptedUi.h"
#include "uploadfile/UploadFileCheck.h"

// Real signatures from PKCS#12 files made at test time, checked by openssl.

namespace {

// Recipe from which initTestCase() builds one PKCS#12 file. All files are made with the same
// private key, so they differ only in certificate, password and whether the certificate can be
// listed.
struct P12 {
    QString cert;  // file name of the certificate (PEM) in the fixture folder
    QString password;
    // True leaves the certificate bag unencrypted, so subject and validity can be read before any
    // password is asked. False means the password is needed even to find out whether the
    // certificate matches.
    bool openCertificates;
};

// The fixture files: name -> certificate, password, listing without password.
const QList<QPair<QString, P12>> kFiles = {
    {"kwn.p12", {"kwn.pem", QStringLiteral("证书密码-1"), true}},
    {"kwn2.p12", {"kwn2.pem", "kwn2-pass", true}},
    {"other.p12", {"other.pem", "other-pass", true}},
    {"expired.p12", {"expired.pem", "x", true}},
    {"future.p12", {"future.pem", "x", true}},
    {"locked.p12", {"locked.pem", "locked-pass", false}},
};

// Script steps: "choose:N", "secret:TEXT", "cancel".
void script(ScriptedUi& ui, const QStringList& steps) {
    // Answers are queued in step order. The text after the first colon is taken whole, so
    // "secret:" queues an empty password, which is a wrong try and not a cancel; cancelling is
    // std::nullopt for a password and -1 for the chooser.
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("choose:")))
            ui.answerCertificate(step.section(QLatin1Char(':'), 1).toInt());
        else if (step.startsWith(QLatin1String("secret:")))
            ui.answerSecret(step.section(QLatin1Char(':'), 1));
        else if (step == QLatin1String("cancel-choice"))
            ui.answerCertificate(-1);
        else
            ui.answerSecret(std::nullopt);
    }
}

// A retry of a certificate file's password says why, and how many tries are
// left of three.
void checkRetryPrompts(const QStringList& prompts) {
    // Starts at 1 because the first prompt is not a retry: prompt 1 must announce 3 - 1 = 2 tries
    // left, prompt 2 one. A failing QCOMPARE leaves only this helper; the failure is recorded, but
    // the calling test goes on.
    for (int i = 1; i < prompts.size(); ++i)
        QCOMPARE(prompts.at(i),
                 QStringLiteral("证书文件的密码错误，请重新输入（还可输入%1次）").arg(3 - i));
}

// Number of password prompts a script should cause. A "cancel" counts, since the prompt was shown
// before it was dismissed; "cancel-choice" belongs to the chooser and does not. For {"choose:1",
// "secret:kwn2-pass"} the result is 1.
int secretSteps(const QStringList& steps) {
    int n = 0;
    for (const QString& s : steps)
        if (s.startsWith(QLatin1String("secret:")) || s == QLatin1String("cancel")) ++n;
    return n;
}

}  // namespace

// Qt Test runs the private slots in the order declared, with initTestCase() before the others, and
// takes the rows of a test x() from x_data(). Each test creates its own ScriptedUi, so queued
// answers and recorded prompts do not carry over.
class TestCertificateSigner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void digest_data();
    void digest();
    void digestOfLargeDocument_data();
    void digestOfLargeDocument();
    void signsThroughTheWriter_data();
    void signsThroughTheWriter();
    void refusesToSign_data();
    void refusesToSign();
    void restrictsBySubjectAttribute_data();
    void restrictsBySubjectAttribute();
    void chooserShowsCertificates();
    void looksInUserCertsFolder();
    void gettersNeedASignature();
    void demoCertificateSigns();

private:
    // Only joins the path and does not look for the file, which lets a row name "missing.p12" on
    // purpose.
    QString fixture(const QString& name) const { return m_dir.filePath(name); }
    // An application folder whose certs/ holds copies of `files`.
    QString appDirWith(const QStringList& files);
    // Lies under the XDG_DATA_HOME that initTestCase() sets, so the two "data-home" names must
    // stay the same. The path also appears in an expected message.
    QString userCertsDir() const { return fixture(QStringLiteral("data-home/huidantong/certs")); }
    SigningConfig configFor(const QString& mode, const QStringList& files);

    // Holds everything the tests generate apart from the TestStore folders; QTemporaryDir removes
    // it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Number of application folders made so far; it keeps the certs/ of one row from being seen by
    // another.
    int m_appDirs = 0;
};

// Works in order of dependency: environment, private key, self-signed certificates, then the
// PKCS#12 files, which openssl builds from the key and PEM files already written.
void TestCertificateSigner::initTestCase() {
    // QSKIP inside initTestCase() skips all the tests of the class, so a machine without these
    // tools reports a skip and not a row of failures.
    if (!fixtures::haveTool(QStringLiteral("certtool")) ||
        !fixtures::haveTool(QStringLiteral("openssl")))
        QSKIP("certtool and openssl are needed to make and check certificates");
    QVERIFY(m_dir.isValid());
    // Tokens of the machine stay out of these tests: the token module of the
    // registry, if any, looks into an empty folder.
    const QString tokens = fixture(QStringLiteral("no-tokens"));
    QVERIFY(QDir().mkpath(tokens));
    QVERIFY(fixtures::writeFile(fixture(QStringLiteral("softhsm2.conf")),
                                QStringLiteral("directories.tokendir = %1\nobjectstore.backend = "
                                               "file\nlog.level = ERROR\n")
                                    .arg(tokens)
                                    .toUtf8()));
    // Set before the first CertificateSigner exists, because whatever reads these variables
    // earlier would still see the machine's own tokens and data folder.
    qputenv("SOFTHSM2_CONF", fixture(QStringLiteral("softhsm2.conf")).toLocal8Bit());
    // The user's own certificate folder is one of these tests' too: the
    // application folders below hold no store, so it is the one named first.
    qputenv("XDG_DATA_HOME", fixture(QStringLiteral("data-home")).toLocal8Bit());

    const QString key = fixture(QStringLiteral("key.pem"));
    QVERIFY(fixtures::makeKey(key));
    // The serial of kwn.pem starts with 00 because the top bit of 0x81 is set and would otherwise
    // make the DER integer negative; openssl prints it as 812345678901. Empty dates mean valid
    // from now for 365 days, so only expired.pem (2019 to 2020) and future.pem (2090 to 2091) are
    // outside their validity. Only other.pem has a unit other than KWN.
    const QList<QPair<QString, fixtures::CertFields>> certs = {
        {"kwn.pem", {QStringLiteral("签名测试 甲"), "KWN", "00812345678901", "", ""}},
        {"kwn2.pem", {QStringLiteral("签名测试 乙"), "KWN", "0102", "", ""}},
        {"other.pem", {QStringLiteral("其他部门"), "XYZ", "0103", "", ""}},
        {"expired.pem",
         {QStringLiteral("过期证书"), "KWN", "0104", "2019-01-01 00:00:00", "2020-01-01 00:00:00"}},
        {"future.pem",
         {QStringLiteral("未生效证书"), "KWN", "0105", "2090-01-01 00:00:00",
          "2091-01-01 00:00:00"}},
        {"locked.pem", {QStringLiteral("签名测试 丙"), "KWN", "0106", "", ""}},
    };
    for (const auto& [name, fields] : certs)
        QVERIFY2(fixtures::makeSelfSigned(m_dir.path(), key, fields, fixture(name)),
                 qPrintable(name));
    for (const auto& [name, p12] : kFiles)
        QVERIFY2(fixtures::makePkcs12(key, fixture(p12.cert), p12.password, p12.openCertificates,
                                      fixture(name)),
                 qPrintable(name));
}

// Returns an empty string if the folder or the store cannot be created. Each call makes a new
// folder, app1, app2 and so on, so calling it twice with the same files gives two separate
// applications.
QString TestCertificateSigner::appDirWith(const QStringList& files) {
    const QString app = fixture(QStringLiteral("app%1").arg(++m_appDirs));
    const QString certs = QDir(app).filePath(QStringLiteral("certs"));
    if (!QDir().mkpath(certs)) return {};
    for (const QString& f : files) QFile::copy(fixture(f), QDir(certs).filePath(f));
    // Its certs/ is searched where the program runs from its own folder, with
    // its store beside it; without files it stands for an installed program.
    QFile store(QDir(app).filePath(QStringLiteral("userdb.mdb")));
    // Opening for writing is enough to create the empty store. With no files the && stops before
    // open(), so no store appears; the row "empty certs folder" depends on this to have the user's
    // folder named in the message.
    if (!files.isEmpty() && !store.open(QIODevice::WriteOnly)) return {};
    return app;
}

// Mode "file" points straight at the first name in the fixture folder and ignores the rest; any
// other mode copies all the names into a new application folder and lets the signer search there.
SigningConfig TestCertificateSigner::configFor(const QString& mode, const QStringList& files) {
    if (mode == QLatin1String("file")) return SigningConfig::pkcs12File(fixture(files.value(0)));
    return SigningConfig::installed(appDirWith(files));
}

void TestCertificateSigner::digest_data() {
    QTest::addColumn<QByteArray>("document");
    // Base64 of the 32 hash bytes, so 44 characters ending in one "=".
    QTest::addColumn<QString>("expected");
    // SHA-256 of the bytes as given, worked out with openssl.
    QTest::newRow("empty") << QByteArray() << "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
    QTest::newRow("ASCII") << QByteArray("abc") << "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
    // "汇单通" in code page 936: hashed as they are, never re-encoded.
    QTest::newRow("code page 936")
        << QByteArray("\xBB\xE3\xB5\xA5\xCD\xA8") << "f3qEmSFKobQtiiLs2z2mKb9x1qGE+/fcm4YQNC7OM/c=";
    // The nine characters of the reference are hashed as they are written, not the one character
    // they stand for.
    QTest::newRow("reference") << QByteArray("&#x20000;")
                               << "sMnUUDUFHrDGSJWDpCcSkMToNrmD2vJpljhtZVo2GTo=";
    // A zero byte is data like any other.
    QTest::newRow("zero byte") << QByteArray("a\0b", 3)
                               << "WbJxrhu8sdMdQZKYF/Sxb7Q5608xUgta0dXOmJIKcTg=";
}

void TestCertificateSigner::digest() {
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    ScriptedUi ui;
    // No password is queued, because digesting must not need the certificate or its key.
    CertificateSigner signer(SigningConfig::pkcs12File(fixture("kwn.p12")), ui);
    QVERIFY(signer.prepare());
    QString digest;
    QVERIFY(signer.digest(document, &digest));
    QCOMPARE(digest, expected);
    // The same bytes a byte at a time, as the writer hands them over.
    for (char byte : document) signer.digestAdd(QByteArrayView(&byte, 1));
    QString inPieces;
    // Runs on the signer that has just done digest(), so the one-call form must leave no bytes
    // behind for the piecewise form. In the row "empty" digestAdd() is never called, and the hash
    // of nothing is still expected.
    QVERIFY(signer.digestFinish(&inPieces));
    QCOMPARE(inPieces, expected);
}

void TestCertificateSigner::digestOfLargeDocument_data() {
    QTest::addColumn<QString>("document");
    const QString pair = QString::fromUcs4(U"\U00020000");
    // The letters fill indexes 0 to 65534, so the two UTF-16 halves of the last character but one
    // fall at 65535 and 65536, on either side of the 64 Ki mark. Cutting the text there would
    // split the character.
    QTest::newRow("past 64 KiB") << QString(65535, QLatin1Char('a')) + pair + "z";
    QString mixed;
    // Each round adds 3 + 3 + 5 + 2 + 4 = 17 UTF-16 units, 680,000 in all, mixing ASCII, Chinese
    // text, an entity and a surrogate pair.
    for (int i = 0; i < 40000; ++i) mixed += QStringLiteral("<v>汇单通&amp;") + pair + "</v>";
    QTest::newRow("megabytes of mixed text") << mixed;
}

// The digest of a large document is that of all its bytes, as Qt's own
// SHA-256 says.
void TestCertificateSigner::digestOfLargeDocument() {
    QFETCH(QString, document);
    const QByteArray bytes = textcodec::toGbk(document, true);
    ScriptedUi ui;
    // prepare() is left out here, so the digest calls must work without it. The text was converted
    // beforehand because the signer hashes bytes and knows nothing of their encoding.
    CertificateSigner signer(SigningConfig::pkcs12File(fixture("kwn.p12")), ui);
    QString digest;
    QVERIFY(signer.digest(bytes, &digest));
    const QByteArray expected =
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toBase64();
    QCOMPARE(digest, QString::fromLatin1(expected));
    // In pieces small and large, some gathered before hashing, some longer
    // than what is gathered, each run of pieces digested on its own.
    for (const qsizetype piece :
         {qsizetype(3), qsizetype(4093), qsizetype(65536), qsizetype(65537), qsizetype(1 << 20)}) {
        // The last piece is cut to what remains, as sliced() must not reach past the end: 70,000
        // bytes in pieces of 65,536 give one full piece and one of 4,464.
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            signer.digestAdd(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        QString inPieces;
        // digestFinish() must also reset the running hash, since the next piece size starts on the
        // same signer with nothing in between.
        QVERIFY(signer.digestFinish(&inPieces));
        QCOMPARE(inPieces, QString::fromLatin1(expected));
    }
}

void TestCertificateSigner::signsThroughTheWriter_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("steps");
    // PEM file of the certificate expected to sign; it serves both as trust anchor and as the
    // source of the expected serial number.
    QTest::addColumn<QString>("signer");

    QTest::newRow("file by path, password not ASCII")
        << "file" << QStringList{"kwn.p12"} << QStringList{QStringLiteral("secret:证书密码-1")}
        << "kwn.pem";
    // Only kwn.p12 has the right unit and is valid today. No "choose" step is scripted, so a
    // single remaining match must be taken without showing the chooser.
    QTest::newRow("certs folder: other OU, expired and future passed over")
        << "folder" << QStringList{"other.p12", "expired.p12", "kwn.p12", "future.p12"}
        << QStringList{QStringLiteral("secret:证书密码-1")} << "kwn.pem";
    // The choice counts from 0, so 1 means kwn2.p12 only as long as the chooser lists kwn.p12
    // first. The password asked for afterwards is that of the chosen file alone.
    QTest::newRow("two valid certificates, the second chosen")
        << "folder" << QStringList{"kwn.p12", "kwn2.p12"}
        << QStringList{"choose:1", "secret:kwn2-pass"} << "kwn2.pem";
    // The password opens the certificate bag and is needed again for the key. With a single answer
    // queued, the signer must not ask a second time.
    QTest::newRow("encrypted certificate bag: password asked once")
        << "folder" << QStringList{"locked.p12"} << QStringList{"secret:locked-pass"}
        << "locked.pem";
    // A file never locks: a mistyped password is asked again.
    QTest::newRow("wrong password, right at the third try")
        << "file" << QStringList{"kwn.p12"}
        << QStringList{"secret:kwn-pass", "secret:", QStringLiteral("secret:证书密码-1")}
        << "kwn.pem";
    QTest::newRow("encrypted certificate bag, right at the second try")
        << "folder" << QStringList{"locked.p12"}
        << QStringList{"secret:locked", "secret:locked-pass"} << "locked.pem";
}

void TestCertificateSigner::signsThroughTheWriter() {
    QFETCH(QString, mode);
    QFETCH(QStringList, files);
    QFETCH(QStringList, steps);
    QFETCH(QString, signer);

    ScriptedUi ui;
    TestStore store(&ui);
    fixtures::addPayments(store);
    // The answers have to be queued before the run, because runWriter() does not return until the
    // whole dialogue is over.
    script(ui, steps);
    const QString path = store.dir.filePath(QStringLiteral("signed.plz"));

    const WriterOutcome outcome =
        runWriter(*store.db, ui, fixtures::profile(), fixtures::input(path),
                  signingComponentFactory(configFor(mode, files), ui));

    // Exactly these two texts: skipped certificates and mistyped passwords add no message of their
    // own, as retries are explained in the password prompt.
    QCOMPARE(ui.texts(), (QStringList{fixtures::kPrompt, fixtures::kDone}));
    QCOMPARE(outcome, WriterOutcome::Written);
    QVERIFY(ui.scriptDone());
    // One prompt for each scripted password or cancel, so a question too many or too few shows up
    // here.
    QCOMPARE(ui.secretPrompts.size(), secretSteps(steps));
    checkRetryPrompts(ui.secretPrompts);

    const QByteArray file = fixtures::readFile(path);
    const UploadFileCheck check = checkUploadFile(path);
    QVERIFY2(check.ok, qPrintable(check.failure));

    const QByteArray der =
        QByteArray::fromBase64(fixtures::elementOf(file, QStringLiteral("SignedData")).toLatin1());
    QByteArray content;
    // The fixture certificates are self-signed, so the expected signer is its own trust anchor; a
    // signature made with another fixture certificate would not verify against it.
    QVERIFY(fixtures::opensslVerifies(der, fixture(signer), &content));
    // What is signed is a short XML text holding the document's digest, not the document.
    // Recomputing it from the written file ties file, digest and signature together. The total in
    // that text matches the batch: 123450 + 1 fen is 1,234.51 yuan, in 2 payments.
    QCOMPARE(content, fixtures::expectedDigestText(rebuildUploadDocument(file)));
    QCOMPARE(fixtures::elementOf(file, QStringLiteral("CertCode")),
             fixtures::opensslSerial(fixture(signer)));

    // signingTime is a signed attribute, and the certificates section shows that the signer's
    // certificate travels inside the signature, where openssl looks for it when verifying.
    const QByteArray printed = fixtures::opensslPrint(der);
    QVERIFY(printed.contains("signingTime"));
    QVERIFY(printed.contains("sha256"));
    QVERIFY(printed.contains("certificates:"));

    // The signature holds for this digest text only.
    QByteArray changed = der;
    const QByteArray marker = "digestedData:</k><v>";
    const int at = changed.indexOf(marker) + marker.size();
    // If the marker is missing, indexOf() gives -1 and the sum is 19, one less than the marker's
    // 20 characters. A real match cannot be at offset 0, since DER headers come before the
    // content, so the strict comparison accepts it.
    QVERIFY(at > marker.size());
    // Replacing one Base64 letter by another keeps all lengths, so the DER still parses and the
    // check can fail only because the content no longer matches its signature.
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    QVERIFY(!fixtures::opensslVerifies(changed, fixture(signer), nullptr));
}

void TestCertificateSigner::refusesToSign_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("steps");
    // True puts an older file at the chosen path and has the user agree to replace it.
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QStringList>("why");  // the component's own messages

    // No steps here: unit and validity can be read without a password, so an unsuitable
    // certificate must be refused before the user is asked for one. The same holds for the rows on
    // expired certificates.
    QTest::newRow("only another OU")
        << "file" << QStringList{"other.p12"} << QStringList{} << false
        << QStringList{QStringLiteral("证书文件other.p12中没有主题中含有OU=KWN的证书")};
    QTest::newRow("only an expired certificate, file there")
        << "file" << QStringList{"expired.p12"} << QStringList{} << true
        << QStringList{QStringLiteral(
               "主题中含有OU=KWN的证书都不在有效期内（已过期或尚未生效），不能用于签名")};
    QTest::newRow("expired and not yet valid")
        << "folder" << QStringList{"expired.p12", "future.p12"} << QStringList{} << false
        << QStringList{QStringLiteral(
               "主题中含有OU=KWN的证书都不在有效期内（已过期或尚未生效），不能用于签名")};
    QTest::newRow("empty certs folder")
        << "folder" << QStringList{} << QStringList{} << false
        << QStringList{QStringLiteral("没有找到主题中含有OU=KWN的证书。请插入USBKEY，或把证书文件"
                                      "（.p12、.pfx）放入文件夹“%1”")
                           .arg(userCertsDir())};
    // The message names the file only, without its folder.
    QTest::newRow("file missing") << "file" << QStringList{"missing.p12"} << QStringList{} << false
                                  << QStringList{QStringLiteral("无法读取证书文件：missing.p12")};
    QTest::newRow("choice cancelled, file there")
        << "folder" << QStringList{"kwn.p12", "kwn2.p12"} << QStringList{"cancel-choice"} << true
        << QStringList{};
    QTest::newRow("password cancelled")
        << "file" << QStringList{"kwn.p12"} << QStringList{"cancel"} << false << QStringList{};
    // The third wrong password ends the attempt, and the empty one counts like the others. A
    // fourth prompt would find no answer in the script.
    QTest::newRow("wrong password three times")
        << "file" << QStringList{"kwn.p12"}
        << QStringList{"secret:kwn-pass", "secret:kwn", "secret:"} << true
        << QStringList{QStringLiteral("证书文件kwn.p12的密码错误，签名未完成")};
    // Cancel after a wrong try: the password was still wrong (a PIN file
    // answers once and then cancels).
    QTest::newRow("wrong password, then cancelled")
        << "file" << QStringList{"kwn.p12"} << QStringList{"secret:kwn-pass", "cancel"} << true
        << QStringList{QStringLiteral("证书文件kwn.p12的密码错误，签名未完成")};
    QTest::newRow("wrong password of an encrypted certificate bag")
        << "folder" << QStringList{"locked.p12"} << QStringList{"secret:", "secret:", "secret:"}
        << false << QStringList{QStringLiteral("证书文件locked.p12的密码错误，签名未完成")};
    // Cancelling the password of locked.p12 ends the whole run. The signer must not go on to
    // kwn.p12, although that one matches and could be listed without a password.
    QTest::newRow("encrypted certificate bag, cancelled")
        << "folder" << QStringList{"locked.p12", "kwn.p12"} << QStringList{"cancel"} << false
        << QStringList{};
}

// No signature: the component says why (unless the user cancelled), then the
// writer's two messages, and nothing is left at the chosen path.
void TestCertificateSigner::refusesToSign() {
    QFETCH(QString, mode);
    QFETCH(QStringList, files);
    QFETCH(QStringList, steps);
    QFETCH(bool, existing);
    QFETCH(QStringList, why);

    ScriptedUi ui;
    TestStore store(&ui);
    fixtures::addPayments(store);
    const QString path = store.dir.filePath(QStringLiteral("signed.plz"));
    if (existing) {
        QVERIFY(fixtures::writeFile(path, "older file"));
        // Two answers are needed when the file exists: the path, then yes to replacing it.
        ui.answerSaveFile(path);
        ui.answerQuestion(true);
    } else {
        ui.answerSaveFile(path);
    }
    script(ui, steps);
    WriterInput in = fixtures::input(path);
    // input() presets the path, which would bypass the save dialogue; clearing it makes the writer
    // ask, so that the queued answer and the question about replacing are used.
    in.presetPath.reset();

    const WriterOutcome outcome = runWriter(*store.db, ui, fixtures::profile(), in,
                                            signingComponentFactory(configFor(mode, files), ui));

    const QStringList expected = QStringList{fixtures::kPrompt} + why +
                                 QStringList{fixtures::kSignFailed, fixtures::kFailure};
    QCOMPARE(ui.texts(), expected);
    QCOMPARE(outcome, WriterOutcome::Failed);
    QVERIFY(ui.scriptDone());
    QCOMPARE(ui.secretPrompts.size(), secretSteps(steps));
    checkRetryPrompts(ui.secretPrompts);
    // Nothing at the chosen path, not even an older file the user agreed to
    // replace: it would be taken for the new one.
    QVERIFY(!QFile::exists(path));
}

void TestCertificateSigner::restrictsBySubjectAttribute_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("steps");
    // 0 stands for no chooser at all, either because one certificate matched and was taken
    // directly or because none did.
    QTest::addColumn<int>("offered");     // certificates in the chooser
    QTest::addColumn<QString>("signer");  // empty: not signed

    // Three files are installed and two have this unit. The choice is cancelled because only the
    // number offered matters here.
    QTest::newRow("OU=KWN offers both") << "OU"
                                        << "KWN" << QStringList{"cancel-choice"} << 2 << "";
    QTest::newRow("by dotted OID") << "2.5.4.11"
                                   << "KWN" << QStringList{"cancel-choice"} << 2 << "";
    QTest::newRow("CN names one") << "CN" << QStringLiteral("签名测试 乙")
                                  << QStringList{"secret:kwn2-pass"} << 0 << "kwn2.pem";
    QTest::newRow("another unit") << "OU"
                                  << "XYZ" << QStringList{"secret:other-pass"} << 0 << "other.pem";
    // The unit in the certificates is "KWN"; a comparison that ignored case would offer two
    // certificates here.
    QTest::newRow("value compared exactly") << "OU"
                                            << "kwn" << QStringList{} << 0 << "";
    QTest::newRow("unknown attribute") << "XX"
                                       << "KWN" << QStringList{} << 0 << "";
}

void TestCertificateSigner::restrictsBySubjectAttribute() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, steps);
    QFETCH(int, offered);
    QFETCH(QString, signer);

    ScriptedUi ui;
    script(ui, steps);
    CertificateSigner component(
        SigningConfig::installed(appDirWith({"kwn.p12", "kwn2.p12", "other.p12"})), ui);
    QVERIFY(component.prepare());
    // True even for the attribute "XX": a restriction that nothing meets is not an error at this
    // point and shows only in the result of sign().
    QVERIFY(component.selectCertificate(field, value));
    int result = -1;
    // The return value says that the call was carried out, and result says whether there is a
    // signature: 0 for signed, anything else for refused or cancelled. It starts at -1 so that a 0
    // can only come from sign().
    QVERIFY(component.sign(QStringLiteral("digest text"), 0, &result));

    QVERIFY(ui.scriptDone());
    // value(0) gives an empty list if the chooser never appeared, which is why such rows expect 0.
    QCOMPARE(ui.certificateChoices.value(0).size(), offered);
    QCOMPARE(result == 0, !signer.isEmpty());
    QString certCode;
    QCOMPARE(component.getCertCode(&certCode), !signer.isEmpty());
    if (!signer.isEmpty()) QCOMPARE(certCode, fixtures::opensslSerial(fixture(signer)));
    if (steps.isEmpty()) QCOMPARE(ui.messages.size(), 1);  // none found, and why
}

void TestCertificateSigner::chooserShowsCertificates() {
    ScriptedUi ui;
    // The chooser's contents are recorded before the answer is given, so cancelling is enough to
    // inspect them and no password is needed.
    ui.answerCertificate(-1);
    CertificateSigner component(SigningConfig::installed(appDirWith({"kwn.p12", "kwn2.p12"})), ui);
    QVERIFY(component.prepare());
    QVERIFY(component.selectCertificate(QStringLiteral("OU"), QStringLiteral("KWN")));
    // Starts at 0, the value for success, so the check below fails unless sign() reports the
    // cancelled choice itself.
    int result = 0;
    QVERIFY(component.sign(QStringLiteral("x"), 0, &result));
    QVERIFY(result != 0);

    QCOMPARE(ui.certificateChoices.size(), 1);
    const QList<CertificateInfo> offered = ui.certificateChoices.first();
    QCOMPARE(offered.size(), 2);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Compared by position, so this list must follow the order in which the chooser shows the
    // files.
    const QStringList pems{"kwn.pem", "kwn2.pem"};
    for (int i = 0; i < offered.size(); ++i) {
        const CertificateInfo& c = offered[i];
        QVERIFY2(c.subject.contains(QStringLiteral("OU=KWN")), qPrintable(c.subject));
        QVERIFY(c.subject.contains(QStringLiteral("O=测试企业")));
        QCOMPARE(c.issuer, c.subject);  // self-signed
        QCOMPARE(c.serialHex, fixtures::opensslSerial(fixture(pems[i])));
        QVERIFY(c.notBefore <= now && now <= c.notAfter);
    }
    QVERIFY(offered[0].subject.contains(QStringLiteral("CN=签名测试 甲")));
    QCOMPARE(offered[0].serialHex, QStringLiteral("812345678901"));  // no sign byte
    QVERIFY(ui.messages.isEmpty());  // cancelling needs no explanation
}

// Certificate files in the user's data folder are offered with those beside
// the program: an installed program's own folder is not the user's to fill.
void TestCertificateSigner::looksInUserCertsFolder() {
    QVERIFY(QDir().mkpath(userCertsDir()));
    QVERIFY(QFile::copy(fixture("kwn2.p12"), QDir(userCertsDir()).filePath("kwn2.p12")));
    const QString app = appDirWith({"kwn.p12"});

    ScriptedUi ui;
    ui.answerCertificate(-1);
    CertificateSigner component(SigningConfig::installed(app), ui);
    QVERIFY(component.prepare());
    QVERIFY(component.selectCertificate(QStringLiteral("OU"), QStringLiteral("KWN")));
    int result = 0;
    QVERIFY(component.sign(QStringLiteral("x"), 0, &result));
    // Removed before the choices are compared, because a failing check returns at once and a
    // leftover kwn2.p12 would then turn up in demoCertificateSigns(), which searches installed
    // certificates too.
    QVERIFY(QDir(fixture(QStringLiteral("data-home"))).removeRecursively());

    QCOMPARE(ui.certificateChoices.size(), 1);
    QStringList serials;
    for (const CertificateInfo& c : ui.certificateChoices.first()) serials << c.serialHex;
    // Both lists are sorted because the test does not lay down which of the two folders comes
    // first.
    serials.sort();
    QStringList expected{fixtures::opensslSerial(fixture("kwn.pem")),
                         fixtures::opensslSerial(fixture("kwn2.pem"))};
    expected.sort();
    QCOMPARE(serials, expected);
}

void TestCertificateSigner::gettersNeedASignature() {
    ScriptedUi ui;
    CertificateSigner component(SigningConfig::pkcs12File(fixture("kwn.p12")), ui);
    QVERIFY(component.isReady());
    QVERIFY(component.prepare());
    QString text;
    QVERIFY(!component.getSignedData(&text));
    QVERIFY(!component.getCertCode(&text));

    // A cancelled attempt must leave the getters as they were before any signing, returning false.
    ui.answerSecret(std::nullopt);
    int result = 0;
    QVERIFY(component.sign(QStringLiteral("x"), 0, &result));
    QVERIFY(result != 0);
    QVERIFY(!component.getSignedData(&text));
    QVERIFY(!component.getCertCode(&text));

    ui.answerSecret(QStringLiteral("证书密码-1"));
    // The same component can sign after a cancelled attempt, with no new prepare() in between.
    QVERIFY(component.sign(QStringLiteral("x"), 0, &result));
    QCOMPARE(result, 0);
    QVERIFY(component.getSignedData(&text));
    QVERIFY(!text.contains(QLatin1Char('\n')));  // one line
    QVERIFY(component.getCertCode(&text));
    QCOMPARE(text, QStringLiteral("812345678901"));

    // A new run starts from nothing.
    QVERIFY(component.prepare());
    QVERIFY(!component.getSignedData(&text));
}

// The demo certificate signs, and is never made over or beside a certificate
// that is there.
void TestCertificateSigner::demoCertificateSigns() {
    // Without files this gives an empty certs/ and no store, so the store has to be added by hand
    // below for that folder to be searched.
    const QString app = appDirWith({});
    // Run from its own folder, as ./run.sh does, with its store beside it.
    QFile store(QDir(app).filePath(QStringLiteral("userdb.mdb")));
    QVERIFY(store.open(QIODevice::WriteOnly));
    const QString certs = QDir(app).filePath(QStringLiteral("certs"));
    const democert::Outcome made = democert::make(certs);
    QCOMPARE(made.status, democert::Outcome::Made);
    const QString demo = QDir(certs).filePath(QStringLiteral("demo-kwn.p12"));
    QCOMPARE(made.path, demo);
    // Masking with the two read bits must leave nothing: the file holds a private key, so group
    // and others may not read it.
    QCOMPARE(QFileInfo(demo).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    const QByteArray bytes = fixtures::readFile(demo);
    QVERIFY(!bytes.isEmpty());
    const democert::Outcome again = democert::make(certs);
    QCOMPARE(again.status, democert::Outcome::Present);
    QCOMPARE(again.path, demo);
    // Equal bytes show that the second call left the file alone and did not make a new one under
    // the same name.
    QCOMPARE(fixtures::readFile(demo), bytes);

    // A certificate of another name also counts as present, so no demo file may appear next to it.
    const QString other = QDir(appDirWith({"kwn.p12"})).filePath("certs");
    QCOMPARE(democert::make(other).status, democert::Outcome::Present);
    QCOMPARE(QDir(other).entryList(QDir::Files), QStringList{"kwn.p12"});

    ScriptedUi ui;
    ui.answerSecret(QStringLiteral("demo1234"));
    CertificateSigner component(SigningConfig::installed(app), ui);
    QVERIFY(component.prepare());
    QVERIFY(component.selectCertificate(QStringLiteral("OU"), QStringLiteral("KWN")));
    int result = -1;
    QVERIFY(component.sign(QStringLiteral("demo"), 0, &result));
    QCOMPARE(result, 0);
    // A single prompt shows that the demo file was the only match and that its password was right
    // the first time.
    QCOMPARE(ui.secretPrompts.size(), 1);
    QString signedData;
    QVERIFY(component.getSignedData(&signedData));
    const QString subject = fixtures::opensslPrint(QByteArray::fromBase64(signedData.toLatin1()));
    // The search covers the whole printed structure, including the certificate carried in the
    // signature, so the label can be seen by whoever examines a signature made with the demo file.
    QVERIFY(subject.contains(QStringLiteral("DEMO ONLY")));
}

// Starts a QCoreApplication, so the tests run without a display. The .moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCertificateSigner)
#include "tst_certificatesigner.moc"
