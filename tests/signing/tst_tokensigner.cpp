/*
 * Makes PKCS#11 tokens in a temporary folder, signs upload files with the keys in them and has
 * openssl check the results. initTestCase() must succeed first: it builds the CA and two tokens
 * and sets the SoftHSM configuration that this process and the child tools share. The signing
 * tests queue answers in a ScriptedUi, call runWriter() with a component made from a
 * SigningConfig, then compare the messages shown, the outcome and the file at the path. The last
 * test calls the PIN callback directly, because the software token cannot report every state of
 * its PIN counter.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "SigningFixtures.h"
#include "signing/CertificateSigner.h"
#include "signing/Pkcs11Token.h"
#include "support/ScriptedUi.h"
#include "uploadfile/UploadFileCheck.h"

// Real signatures with keys that never leave a token: SoftHSM2 tokens made at
// test time in a folder of their own, checked by openssl.

namespace {

// Used in two ways: passed to pkcs11-tool as --module and given to SigningConfig::token() when the
// registry is to be bypassed. If no file is there, the whole test is skipped.
const QString kModule = QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");
const QString kPin = QStringLiteral("1234");
// Labels select the tokens everywhere, in the tools as in the signing configuration, so the two
// must differ. kToken is made first, which is why its serial is m_serials.first().
const QString kToken = QStringLiteral("hdt-token");
const QString kOtherToken = QStringLiteral("hdt-other");

// Looks for the file softhsm2.module in the two folders and does not load anything. The signing
// rows that name no module path depend on this entry and are skipped without it.
bool registryKnowsSoftHsm() {
    for (const QString& dir :
         {QStringLiteral("/usr/share/p11-kit/modules"), QStringLiteral("/etc/pkcs11/modules")}) {
        if (QFile::exists(dir + QStringLiteral("/softhsm2.module"))) return true;
    }
    return false;
}

}  // namespace

class TestTokenSigner : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signsWithToken_data();
    void signsWithToken();
    void refusesToSign_data();
    void refusesToSign();
    void componentThatCannotBeCreated();
    void pinPromptSaysTriesLeft_data();
    void pinPromptSaysTriesLeft();

private:
    // Builds a path inside the temporary folder; whether a file exists there is not checked.
    QString fixture(const QString& name) const { return m_dir.filePath(name); }
    bool makeToken(const QString& label, const QString& serialHex, const QString& cn);
    // Runs a program with m_env, so that it finds this test's tokens. Until initTestCase() has
    // filled m_env, SOFTHSM2_CONF is not set for the child.
    bool tool(const QString& program, const QStringList& args) {
        return fixtures::run(program, args, nullptr, m_env);
    }

    // Holds the CA, the tokens and the certificates; QTemporaryDir removes it all when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    // One serial for each token made, in the order of the makeToken() calls.
    QStringList m_serials;
};

// Generates the key pair inside a new token and reads out just the public key. The CA issues a
// certificate for that key, which is then written back to the token. Needs ca.pem and ca.key, so
// the CA has to be made before the first call. Returns false at the first step that fails, and
// then adds no serial.
bool TestTokenSigner::makeToken(const QString& label, const QString& serialHex, const QString& cn) {
    const QString pub = fixture(label + QStringLiteral("-pub.der"));
    const QString pubPem = fixture(label + QStringLiteral("-pub.pem"));
    const QString cert = fixture(label + QStringLiteral(".pem"));
    const QString certDer = fixture(label + QStringLiteral(".der"));
    const QStringList onToken{"--module", kModule, "--token-label", label};
    // The || chain stops at the first failure, and each step uses the output of an earlier one.
    // --free takes an unused slot, so the second token does not overwrite the first. The
    // certificate gets the same id, 01, as the key pair: that id is what ties it to the private
    // key it belongs to.
    if (!tool("softhsm2-util",
              {"--init-token", "--free", "--label", label, "--so-pin", "5678", "--pin", kPin}) ||
        !tool("pkcs11-tool",
              onToken + QStringList{"--login", "--pin", kPin, "--keypairgen", "--key-type",
                                    "rsa:2048", "--id", "01", "--label", "signer"}) ||
        !tool("pkcs11-tool", onToken + QStringList{"--read-object", "--type", "pubkey", "--id",
                                                   "01", "--output-file", pub}) ||
        !tool("openssl", {"pkey", "-pubin", "-inform", "DER", "-in", pub, "-out", pubPem}) ||
        !fixtures::makeIssued(m_dir.path(), pubPem, fixture("ca.pem"), fixture("ca.key"),
                              {cn, "KWN", serialHex, "", ""}, cert) ||
        !tool("openssl", {"x509", "-in", cert, "-outform", "DER", "-out", certDer}) ||
        !tool("pkcs11-tool",
              onToken + QStringList{"--login", "--pin", kPin, "--write-object", certDer, "--type",
                                    "cert", "--id", "01", "--label", "signer"}))
        return false;
    // Read back from the finished certificate instead of reusing serialHex, so that comparisons
    // use openssl's form of the number whatever padding the input had, as in 00A1B2C3D4.
    m_serials << fixtures::opensslSerial(cert);
    return true;
}

void TestTokenSigner::initTestCase() {
    // A QSKIP in initTestCase() skips all the test functions, including pinPromptSaysTriesLeft(),
    // which itself uses no token.
    if (!QFile::exists(kModule) || !fixtures::haveTool(QStringLiteral("softhsm2-util")) ||
        !fixtures::haveTool(QStringLiteral("pkcs11-tool")))
        QSKIP("SoftHSM2 is not installed");
    if (!fixtures::haveTool(QStringLiteral("certtool")) ||
        !fixtures::haveTool(QStringLiteral("openssl")))
        QSKIP("certtool and openssl are needed to make and check certificates");
    QVERIFY(m_dir.isValid());

    // This process and the tools see only the tokens of this test.
    const QString tokens = fixture(QStringLiteral("tokens"));
    // The folder named in directories.tokendir has to exist before softhsm2-util creates a token
    // in it.
    QVERIFY(QDir().mkpath(tokens));
    const QString conf = fixture(QStringLiteral("softhsm2.conf"));
    QVERIFY(fixtures::writeFile(conf, QStringLiteral("directories.tokendir = %1\n"
                                                     "objectstore.backend = file\n"
                                                     "log.level = ERROR\n")
                                          .arg(tokens)
                                          .toUtf8()));
    // SoftHSM reads this variable when its module is initialised, so it must be set before
    // anything in this process loads the module. m_env passes the same path to the child tools.
    qputenv("SOFTHSM2_CONF", conf.toLocal8Bit());
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("SOFTHSM2_CONF"), conf);

    QVERIFY(fixtures::makeKey(fixture("ca.key")));
    // The lines "ca" and "cert_signing_key" make this a certificate that may sign others; without
    // them the chain from the token certificates to ca.pem would not verify.
    QVERIFY(fixtures::writeFile(fixture("ca.tmpl"),
                                "cn = \"Test CA\"\nca\ncert_signing_key\n"
                                "serial = 0x01\nexpiration_days = 365\n"));
    QVERIFY(tool("certtool", {"--generate-self-signed", "--load-privkey", fixture("ca.key"),
                              "--template", fixture("ca.tmpl"), "--outfile", fixture("ca.pem")}));
    // The order matters: signsWithToken() expects the serial of kToken to be the first in
    // m_serials.
    QVERIFY(makeToken(kToken, "00A1B2C3D4", QStringLiteral("USBKEY 签名测试")));
    QVERIFY(makeToken(kOtherToken, "0B0C", QStringLiteral("另一个USBKEY")));
}

void TestTokenSigner::signsWithToken_data() {
    QTest::addColumn<int>("source");   // 0 module and label, 1 label only, 2 everything installed
    QTest::addColumn<int>("offered");  // certificates in the chooser
    QTest::newRow("token by label, through its module") << 0 << 0;
    QTest::newRow("token by label, through the registry") << 1 << 0;
    // Two are offered because each of the two tokens holds one certificate.
    QTest::newRow("every token of the registry") << 2 << 2;
}

// Signs a file by each way of finding the token, then checks it from three sides: the messages and
// prompts, the certificate number in the file, and the signature as openssl sees it.
void TestTokenSigner::signsWithToken() {
    QFETCH(int, source);
    QFETCH(int, offered);
    // Row 0 loads the module by its path, so it runs even where the registry has no entry for it.
    if (source > 0 && !registryKnowsSoftHsm()) QSKIP("the p11-kit registry does not list SoftHSM2");

    ScriptedUi ui;
    TestStore store(&ui);
    fixtures::addPayments(store);
    // Picks index 1, the second certificate in the chooser. The rows that name a token expect no
    // chooser, so they script no answer for one.
    if (offered) ui.answerCertificate(1);
    ui.answerSecret(kPin);
    const QString path = store.dir.filePath(QStringLiteral("token.plz"));
    const QString app = fixture(QStringLiteral("app"));
    // The certs folder is left empty, so the certificates offered for the installed source can
    // come from the tokens alone.
    QVERIFY(QDir().mkpath(app + QStringLiteral("/certs")));
    const SigningConfig config = source == 0   ? SigningConfig::token(kToken, kModule)
                                 : source == 1 ? SigningConfig::token(kToken)
                                               : SigningConfig::installed(app);

    const WriterOutcome outcome =
        runWriter(*store.db, ui, fixtures::profile(), fixtures::input(path),
                  signingComponentFactory(config, ui));

    // Compared before the outcome, so that a failed run reports the messages the user would have
    // seen and not just an enum value.
    QCOMPARE(ui.texts(), (QStringList{fixtures::kPrompt, fixtures::kDone}));
    QCOMPARE(outcome, WriterOutcome::Written);
    QVERIFY(ui.scriptDone());
    QCOMPARE(ui.secretPrompts.size(), 1);
    // value(0) gives an empty list if no chooser was shown, so the expected size 0 holds without
    // an index out of range.
    QCOMPARE(ui.certificateChoices.value(0).size(), offered);

    const QByteArray file = fixtures::readFile(path);
    const UploadFileCheck check = checkUploadFile(path);
    QVERIFY2(check.ok, qPrintable(check.failure));
    // With a chooser the expected serial comes from the entry at index 1 of the list actually
    // offered, so the test does not depend on the order in which the tokens are found.
    const QString certCode = fixtures::elementOf(file, QStringLiteral("CertCode"));
    if (offered)
        QCOMPARE(certCode, ui.certificateChoices.first().at(1).serialHex);
    else
        QCOMPARE(certCode, m_serials.first());

    const QByteArray der =
        QByteArray::fromBase64(fixtures::elementOf(file, QStringLiteral("SignedData")).toLatin1());
    QByteArray content;
    // The signature must chain to the test CA, and the signed content is returned for the
    // comparison with the digest text of the document rebuilt from the file.
    QVERIFY(fixtures::opensslVerifies(der, fixture("ca.pem"), &content));
    QCOMPARE(content, fixtures::expectedDigestText(rebuildUploadDocument(file)));
    QByteArray changed = der;
    // Finds the last character before the closing tags in the signed content and swaps it for
    // another of the same length: 'A' becomes 'B', anything else becomes 'A'. If the tags are
    // missing, indexOf() gives -1 and at is -2, which the next check catches. The DER structure
    // stays intact, so verification has to fail on the content.
    const int at = changed.indexOf("</v></M></E></T>") - 1;
    QVERIFY(at > 0);
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    QVERIFY(!fixtures::opensslVerifies(changed, fixture("ca.pem"), nullptr));
}

void TestTokenSigner::refusesToSign_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("secrets");  // "cancel" stands for Cancel
    // The messages expected between the opening prompt and the signing failure; an empty list
    // means that nothing more is said.
    QTest::addColumn<QStringList>("why");

    // Tokens lock after a few wrong PINs: the prompt is shown once only.
    // SoftHSM, like many keys, counts a wrong PIN against locking and says so.
    QTest::newRow("wrong PIN") << kToken << QStringList{"0000"}
                               << QStringList{QStringLiteral(
                                      "PIN码错误，签名未完成。为防止USBKEY被锁定，不会自动重试。"
                                      "USBKEY的PIN码已多次输错，剩余的尝试次数不多")};
    // Cancelling is not an error to explain, so no reason is expected, though the run still ends
    // as failed.
    QTest::newRow("PIN cancelled") << kToken << QStringList{"cancel"} << QStringList{};
    // No secret is scripted: the missing certificate has to be noticed before a PIN is asked for.
    QTest::newRow("token not there")
        << "no-such-token" << QStringList{}
        << QStringList{QStringLiteral(
               "USBKEY“no-such-token”中没有主题中含有OU=KWN的证书，请确认USBKEY已插入电脑")};
}

// Runs the writer over an existing file with a token that cannot sign, and checks the messages,
// the number of PIN prompts and that no file remains. The last check applies to all the rows, not
// just to the wrong PIN.
void TestTokenSigner::refusesToSign() {
    QFETCH(QString, label);
    QFETCH(QStringList, secrets);
    QFETCH(QStringList, why);

    ScriptedUi ui;
    TestStore store(&ui);
    fixtures::addPayments(store);
    const QString path = store.dir.filePath(QStringLiteral("token.plz"));
    QVERIFY(fixtures::writeFile(path, "older file"));
    // presetPath is reset below, so the path comes from the save dialog, and the question about
    // replacing the older file is answered with yes.
    ui.answerSaveFile(path);
    ui.answerQuestion(true);
    for (const QString& s : secrets)
        ui.answerSecret(s == QLatin1String("cancel") ? std::nullopt : std::optional<QString>(s));
    WriterInput in = fixtures::input(path);
    in.presetPath.reset();

    const WriterOutcome outcome =
        runWriter(*store.db, ui, fixtures::profile(), in,
                  signingComponentFactory(SigningConfig::token(label, kModule), ui));

    // For the wrong PIN this makes four texts: the prompt, the reason, the signing failure and the
    // general failure. For a cancelled PIN it makes three.
    const QStringList expected = QStringList{fixtures::kPrompt} + why +
                                 QStringList{fixtures::kSignFailed, fixtures::kFailure};
    QCOMPARE(ui.texts(), expected);
    QCOMPARE(outcome, WriterOutcome::Failed);
    QVERIFY(ui.scriptDone());
    // One prompt for each scripted secret: 1, 1 and 0 for the three rows. A second prompt after a
    // wrong PIN would use up another of the token's tries.
    QCOMPARE(ui.secretPrompts.size(), secrets.size());
    // A wrong PIN leaves no file at the chosen path, not even the older one the
    // user agreed to replace: it would be uploaded as if it were the new one.
    QVERIFY(!QFile::exists(path));
}

// A module that cannot be loaded: the failure message at once, before any
// chooser, and the file at the path is not touched.
void TestTokenSigner::componentThatCannotBeCreated() {
    // The label is a real one; just the module path leads nowhere, so the failure can come from
    // nothing but the loading.
    const SigningConfig config =
        SigningConfig::token(kToken, fixture(QStringLiteral("no-such-module.so")));
    ScriptedUi ui;
    {
        // Creates the signer on its own first: the constructor reports a bad module through
        // isReady() and setupError(). The block destroys it before runWriter() makes its own
        // through the factory.
        CertificateSigner signer(config, ui);
        QVERIFY(!signer.isReady());
        QVERIFY(!signer.setupError().isEmpty());
    }
    TestStore store(&ui);
    fixtures::addPayments(store);
    const QString path = store.dir.filePath(QStringLiteral("token.plz"));
    QVERIFY(fixtures::writeFile(path, "older file"));
    WriterInput in = fixtures::input(path);
    // Without a preset path the writer would need the save dialog, for which no answer is
    // scripted. The empty ui.filters below shows that it stopped before that.
    in.presetPath.reset();

    QCOMPARE(runWriter(*store.db, ui, fixtures::profile(), in, signingComponentFactory(config, ui)),
             WriterOutcome::Failed);

    QCOMPARE(ui.texts(), QStringList{fixtures::kFailure});
    QVERIFY(ui.filters.isEmpty());
    QCOMPARE(fixtures::readFile(path), QByteArray("older file"));
}

// What a USB key reports of its tries is handed to the PIN callback as GnuTLS
// hands it: on the first call before the PIN is typed, on the second after the
// token refused it. SoftHSM reports only "count low", so every state is
// given here.
void TestTokenSigner::pinPromptSaysTriesLeft_data() {
    QTest::addColumn<unsigned>("before");  // flags of the first call
    QTest::addColumn<unsigned>("after");   // flags of the call after a wrong PIN
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("failure");

    const QString plain = QStringLiteral("请输入USBKEY的PIN码");
    const QString refused =
        QStringLiteral("PIN码错误，签名未完成。为防止USBKEY被锁定，不会自动重试");
    const QString low = QStringLiteral("USBKEY的PIN码已多次输错，剩余的尝试次数不多");
    const QString last = QStringLiteral("USBKEY只剩最后一次输入PIN码的机会，再输错一次将被锁定");
    QTest::newRow("token says nothing") << 0u << unsigned(GNUTLS_PIN_WRONG) << plain << refused;
    // The warning follows the refusal after a full stop; in the prompt, as in the next rows, it
    // stands in full-width brackets.
    QTest::newRow("few tries left after the wrong PIN")
        << 0u << unsigned(GNUTLS_PIN_WRONG | GNUTLS_PIN_COUNT_LOW) << plain
        << refused + QStringLiteral("。") + low;
    QTest::newRow("final try, said before typing and after")
        << unsigned(GNUTLS_PIN_FINAL_TRY) << unsigned(GNUTLS_PIN_WRONG | GNUTLS_PIN_FINAL_TRY)
        << plain + QStringLiteral("（") + last + QStringLiteral("）")
        << refused + QStringLiteral("。") + last;
    // The second call carries no count flag, so the failure text has no warning although the
    // prompt had one: each text follows the flags of its own call.
    QTest::newRow("count low before typing")
        << unsigned(GNUTLS_PIN_COUNT_LOW) << unsigned(GNUTLS_PIN_WRONG)
        << plain + QStringLiteral("（") + low + QStringLiteral("）") << refused;
}

// Plays the two calls GnuTLS makes for a wrong PIN, with the flags of the row, and then asks for
// the failure text, which is built from what the PinPrompt object kept of them.
void TestTokenSigner::pinPromptSaysTriesLeft() {
    QFETCH(unsigned, before);
    QFETCH(unsigned, after);
    QFETCH(QString, prompt);
    QFETCH(QString, failure);

    ScriptedUi ui;
    ui.answerSecret(QStringLiteral("0000"));
    signing::PinPrompt pin(ui, kToken);
    char buffer[64];
    // The object travels as the callback's user data, and 0 tells GnuTLS that the buffer now holds
    // a PIN. The next argument after the object is the attempt: 1 here, 2 for the call after the
    // refusal.
    QCOMPARE(signing::PinPrompt::callback(&pin, 1, "", "", before, buffer, sizeof buffer), 0);
    QCOMPARE(ui.secretPrompts, QStringList{prompt});
    // The second call is refused without asking: a token locks.
    QVERIFY(signing::PinPrompt::callback(&pin, 2, "", "", after, buffer, sizeof buffer) < 0);
    // Still the one prompt of the first call, so the negative result came without asking the user
    // again.
    QCOMPARE(ui.secretPrompts.size(), 1);
    QCOMPARE(signing::tokenFailureText(pin, QString()), failure);
}

// No GUI application is created; ScriptedUi stands in for the dialogs.
QTEST_GUILESS_MAIN(TestTokenSigner)
#include "tst_tokensigner.moc"
