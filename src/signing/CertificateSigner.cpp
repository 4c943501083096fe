/*
 * Digests a document, gathers candidate certificates from tokens and PKCS#12 files, lets
 * chooseCandidate settle on one and signs the digest text with its key. The SigningConfig decides
 * which sources take part. Private carries the state between calls: prepare clears it,
 * selectCertificate sets the filter that sign applies, and sign leaves the results that the two
 * getters hand out. The constructor and destructor bracket the use of the GnuTLS and PKCS#11
 * libraries.
 */
#include "signing/CertificateSigner.h"

#include <gnutls/crypto.h>
#include <gnutls/pkcs11.h>

#include <QDir>
#include <QFileInfo>
#include <vector>

#include "common/Sha256.h"
#include "common/UserInterface.h"
#include "signing/CertificateChoice.h"
#include "signing/CmsSignature.h"
#include "signing/GnutlsHandles.h"
#include "signing/Pkcs11Token.h"
#include "signing/Pkcs12File.h"
#include "store/StoreLocation.h"

using namespace signing;

// --- configuration ------------------------------------------------------------

SigningConfig SigningConfig::installed(const QString& applicationDir) {
    SigningConfig config;
    config.source = Source::Installed;
    config.certsDirs = storeLocation(applicationDir).certsDirs;
    return config;
}

SigningConfig SigningConfig::pkcs12File(const QString& path) {
    SigningConfig config;
    config.source = Source::Pkcs12File;
    config.pkcs12Path = path;
    return config;
}

SigningConfig SigningConfig::token(const QString& label, const QString& modulePath) {
    SigningConfig config;
    config.source = Source::Token;
    config.tokenLabel = label;
    config.modulePath = modulePath;
    return config;
}

// --- the component ------------------------------------------------------------

struct CertificateSigner::Private {
    SigningConfig config;
    UserInterface& ui;
    // These two record which libraries were initialised here, so that the destructor undoes
    // exactly those steps.
    bool globalInit = false;
    bool pkcs11Init = false;
    bool ready = false;
    QString setupError;

    // Holds from selectCertificate until the next prepare, so it applies to each sign in between.
    CertificateFilter filter;

    // Keys of files opened while listing, kept until the signing is over.
    std::vector<std::unique_ptr<X509Key>> unlockedKeys;

    // Both are set at the end of a successful sign and cleared at the start of each one; the
    // getters read empty as nothing to hand out.
    QByteArray signedData;
    QString certCode;
    // The document digested so far, when it comes in pieces.
    std::unique_ptr<Sha256> documentHash;

    Private(SigningConfig c, UserInterface& u) : config(std::move(c)), ui(u) {}

    // Installed passes both tests and so takes tokens and files alike; the other two sources pass
    // one each.
    bool usesTokens() const { return config.source != SigningConfig::Source::Pkcs12File; }
    bool usesFiles() const { return config.source != SigningConfig::Source::Token; }

    QStringList pkcs12Files() const;
    QString noCertificateText() const;
};

QStringList CertificateSigner::Private::pkcs12Files() const {
    if (config.source == SigningConfig::Source::Pkcs12File) return {config.pkcs12Path};
    if (config.source != SigningConfig::Source::Installed) return {};
    return pkcs12FilesIn(config.certsDirs);
}

// The wanted text is placed right before "证书", so the sentence reads well with or without a
// filter: for a.p12 and OU=KWN it is "证书文件a.p12中没有主题中含有OU=KWN的证书", without a filter
// "证书文件a.p12中没有证书".
QString CertificateSigner::Private::noCertificateText() const {
    const QString wanted = filter.wantedText();
    switch (config.source) {
        case SigningConfig::Source::Pkcs12File:
            return QStringLiteral("证书文件%1中没有%2证书")
                .arg(QFileInfo(config.pkcs12Path).fileName(), wanted);
        case SigningConfig::Source::Token:
            return QStringLiteral("USBKEY“%1”中没有%2证书，请确认USBKEY已插入电脑")
                .arg(config.tokenLabel, wanted);
        case SigningConfig::Source::Installed:
            break;
    }
    // Name the folder that belongs with the store in use: an installed program's
    // own folder is not the user's to write.
    return QStringLiteral(
               "没有找到%1证书。请插入USBKEY，或把证书文件（.p12、.pfx）"
               "放入文件夹“%2”")
        .arg(wanted, QDir::toNativeSeparators(config.certsDirs.value(0)));
}

CertificateSigner::CertificateSigner(SigningConfig config, UserInterface& ui)
    : d(std::make_unique<Private>(std::move(config), ui)) {
    d->globalInit = gnutls_global_init() >= 0;
    if (!d->globalInit) {
        d->setupError = QStringLiteral("GnuTLS cannot be initialised");
        return;
    }
    if (d->usesTokens()) {
        const bool onlyToken = d->config.source == SigningConfig::Source::Token;
        d->setupError = initTokenModules(onlyToken ? d->config.modulePath : QString(), onlyToken);
        // Balanced in the destructor whatever the result, so that the modules
        // are finalised (and the tokens logged out) when the run ends.
        d->pkcs11Init = true;
        if (!d->setupError.isEmpty()) return;
    }
    d->ready = true;
}

// The order matters: the keys are GnuTLS objects and must be freed while the library is still up.
// Left to the destruction of `d`, which follows this body, they would go after
// gnutls_global_deinit.
CertificateSigner::~CertificateSigner() {
    d->unlockedKeys.clear();
    if (d->pkcs11Init) gnutls_pkcs11_deinit();
    if (d->globalInit) gnutls_global_deinit();
}

bool CertificateSigner::isReady() const { return d->ready; }
QString CertificateSigner::setupError() const { return d->setupError; }

// Drops all that an earlier run left, a half-fed digest included, so that neither its filter nor
// its signature can show up in the next run.
bool CertificateSigner::prepare() {
    d->filter = CertificateFilter();
    d->signedData.clear();
    d->certCode.clear();
    d->unlockedKeys.clear();
    d->documentHash.reset();
    return d->ready;
}

bool CertificateSigner::digest(const QByteArray& uploadDocument, QString* digestText) {
    // A SHA-256 value has 32 bytes, which make 44 base64 characters. On failure digestText stays
    // untouched.
    QByteArray value(32, Qt::Uninitialized);
    if (gnutls_hash_fast(GNUTLS_DIG_SHA256, uploadDocument.constData(),
                         static_cast<size_t>(uploadDocument.size()), value.data()) < 0)
        return false;
    *digestText = QString::fromLatin1(value.toBase64());
    return true;
}

void CertificateSigner::digestAdd(QByteArrayView piece) {
    // Created with the first piece, so a null hash tells digestFinish that no piece came.
    if (!d->documentHash) d->documentHash = std::make_unique<Sha256>();
    d->documentHash->addData(piece);
}

bool CertificateSigner::digestFinish(QString* digestText) {
    // Without a piece the document is empty, and its digest is that of zero bytes.
    if (!d->documentHash) return digest(QByteArray(), digestText);
    *digestText = QString::fromLatin1(d->documentHash->result().toBase64());
    // The next digestAdd then starts a new document.
    d->documentHash.reset();
    return true;
}

bool CertificateSigner::selectCertificate(const QString& field, const QString& value) {
    // Only recorded here: a field name that attributeOid does not know shows up later, in sign, as
    // no matching certificate.
    d->filter = CertificateFilter{true, field, value};
    return true;
}

// The outcome is in `result`, not in the return value, which is true on every path: 1 stands until
// the SignedData is stored, then it becomes 0. A cancelled choice, a missing certificate and a
// failed signature all leave 1 and empty results.
bool CertificateSigner::sign(const QString& digestText, int flags, int* result) {
    *result = 1;
    d->signedData.clear();
    d->certCode.clear();
    d->unlockedKeys.clear();
    // Keys of files opened for the listing live only as long as this call.
    struct KeysGone {
        std::vector<std::unique_ptr<X509Key>>& keys;
        // Runs on every return below. keysGone is declared before the candidates and the private
        // key handle, so it is destroyed after them and no unlockedKey pointer outlives its key.
        ~KeysGone() { keys.clear(); }
    } keysGone{d->unlockedKeys};

    QList<Candidate> all;
    if (d->usesTokens())
        addTokenCandidates(
            d->config.source == SigningConfig::Source::Token ? d->config.tokenLabel : QString(),
            &all);
    if (d->usesFiles()) {
        // Tells addFileCandidates whether the file was named in the configuration or merely found
        // in a folder. When it returns false the whole signing ends, without trying the remaining
        // files.
        const bool explicitFile = d->config.source == SigningConfig::Source::Pkcs12File;
        for (const QString& path : d->pkcs12Files())
            if (!addFileCandidates(path, explicitFile, d->ui, &d->unlockedKeys, &all)) return true;
    }

    const std::optional<Candidate> chosen =
        chooseCandidate(all, d->filter, d->noCertificateText(), d->ui);
    if (!chosen) return true;

    Crt signer = importCrt(chosen->certDer);
    if (!signer) return true;
    PrivKey key;
    // Kept in scope past the opening of the key, because the failure text below is also worked out
    // from it.
    PinPrompt pin(d->ui, chosen->source);
    if (chosen->onToken ? !keyOnToken(*chosen, pin, d->ui, &key)
                        : !keyForFile(*chosen, d->ui, &key))
        return true;

    QByteArray der;
    // The text itself is signed, not the bytes it encodes: for a value from digest() that is the
    // 44 base64 characters, not the 32 hash bytes.
    if (const int ret = makeSignedData(signer.get(), key.get(), digestText.toUtf8(), &der);
        ret < 0) {
        const QString text =
            tokenFailureText(pin, QStringLiteral("签名出错：%1").arg(errorText(ret)));
        // An empty text means that there is nothing to tell the user; the signing has failed all
        // the same.
        if (!text.isEmpty()) d->ui.message(text);
        return true;
    }
    d->signedData = der;
    d->certCode = serialHex(signer.get());
    *result = 0;
    return true;
}

bool CertificateSigner::getSignedData(QString* signedData) {
    if (d->signedData.isEmpty()) return false;
    *signedData = QString::fromLatin1(d->signedData.toBase64());
    return true;
}

bool CertificateSigner::getCertCode(QString* certCode) {
    if (d->certCode.isEmpty()) return false;
    *certCode = d->certCode;
    return true;
}

SigningComponentFactory signingComponentFactory(const SigningConfig& config, UserInterface& ui) {
    // The configuration is copied into the function while `ui` is only referred to. A component
    // that is not ready is dropped together with its setupError, so the caller sees just a null
    // pointer.
    return [config, &ui]() -> std::unique_ptr<SigningComponent> {
        auto signer = std::make_unique<CertificateSigner>(config, ui);
        if (!signer->isReady()) return nullptr;
        return signer;
    };
}
