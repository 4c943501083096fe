#include "signing/CertificateSigner.h"

#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs11.h>
#include <gnutls/pkcs12.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <ctime>
#include <type_traits>

#include "common/UserInterface.h"
#include "signing/GnutlsHandles.h"
#include "store/StoreLocation.h"

namespace {

using namespace gnutlsx;

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty()) gnutls_memset(bytes.data(), 0, static_cast<size_t>(bytes.size()));
    bytes.clear();
}

void wipe(QString& text) {
    if (!text.isEmpty())
        gnutls_memset(text.data(), 0, static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

QString errorText(int code) { return QString::fromUtf8(gnutls_strerror(code)); }

Crt importCrt(const QByteArray& der) {
    gnutls_x509_crt_t raw = nullptr;
    if (gnutls_x509_crt_init(&raw) < 0) return nullptr;
    Crt crt(raw);
    const gnutls_datum_t datum = datumOf(der);
    if (gnutls_x509_crt_import(crt.get(), &datum, GNUTLS_X509_FMT_DER) < 0) return nullptr;
    return crt;
}

QByteArray exportCrt(gnutls_x509_crt_t crt) {
    gnutls_datum_t out{};
    if (gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &out) < 0) return {};
    return takeDatum(out);
}

QString dnText(gnutls_x509_crt_t crt, bool issuer) {
    gnutls_datum_t dn{};
    const int ret =
        issuer ? gnutls_x509_crt_get_issuer_dn3(crt, &dn, 0) : gnutls_x509_crt_get_dn3(crt, &dn, 0);
    if (ret < 0) return {};
    return QString::fromUtf8(takeDatum(dn));
}

QString serialHex(gnutls_x509_crt_t crt) {
    unsigned char serial[128];
    size_t size = sizeof serial;
    if (gnutls_x509_crt_get_serial(crt, serial, &size) < 0 || size == 0) return {};
    // The DER integer may carry a leading zero byte to stay positive; the
    // number is the same without it.
    size_t from = 0;
    while (from + 1 < size && serial[from] == 0) ++from;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(serial + from),
                                          static_cast<qsizetype>(size - from))
                                   .toHex()
                                   .toUpper());
}

QDateTime utcTime(time_t t) { return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC); }

// The OID of a subject attribute given by its short name, or the dotted OID
// itself.
QByteArray attributeOid(const QString& field) {
    static const QList<QPair<QString, const char*>> names = {
        {QStringLiteral("CN"), GNUTLS_OID_X520_COMMON_NAME},
        {QStringLiteral("OU"), GNUTLS_OID_X520_ORGANIZATIONAL_UNIT_NAME},
        {QStringLiteral("O"), GNUTLS_OID_X520_ORGANIZATION_NAME},
        {QStringLiteral("C"), GNUTLS_OID_X520_COUNTRY_NAME},
        {QStringLiteral("L"), GNUTLS_OID_X520_LOCALITY_NAME},
        {QStringLiteral("ST"), GNUTLS_OID_X520_STATE_OR_PROVINCE_NAME},
        {QStringLiteral("SERIALNUMBER"), "2.5.4.5"},
        {QStringLiteral("E"), GNUTLS_OID_PKCS9_EMAIL},
        {QStringLiteral("EMAIL"), GNUTLS_OID_PKCS9_EMAIL},
    };
    const QString key = field.trimmed().toUpper();
    for (const auto& [name, oid] : names)
        if (name == key) return QByteArray(oid);
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)+$"));
    if (dotted.match(key).hasMatch()) return key.toLatin1();
    return {};
}

bool subjectHas(gnutls_x509_crt_t crt, const QByteArray& oid, const QString& value) {
    if (oid.isEmpty()) return false;
    for (unsigned index = 0;; ++index) {
        char buffer[1024];
        size_t size = sizeof buffer;
        const int ret =
            gnutls_x509_crt_get_dn_by_oid(crt, oid.constData(), index, 0, buffer, &size);
        if (ret == GNUTLS_E_REQUESTED_DATA_NOT_AVAILABLE) return false;
        if (ret < 0) continue;
        if (QString::fromUtf8(buffer, static_cast<qsizetype>(size)) == value) return true;
    }
}

// --- PKCS#12 files ------------------------------------------------------------

Pkcs12 importPkcs12(const QByteArray& bytes) {
    gnutls_pkcs12_t raw = nullptr;
    if (gnutls_pkcs12_init(&raw) < 0) return nullptr;
    Pkcs12 p12(raw);
    const gnutls_datum_t datum = datumOf(bytes);
    if (gnutls_pkcs12_import(p12.get(), &datum, GNUTLS_X509_FMT_DER, 0) < 0 &&
        gnutls_pkcs12_import(p12.get(), &datum, GNUTLS_X509_FMT_PEM, 0) < 0)
        return nullptr;
    return p12;
}

bool decryptWithoutPassword(gnutls_pkcs12_bag_t bag) {
    // An "empty" password has two encodings in the wild; try both.
    return gnutls_pkcs12_bag_decrypt(bag, "") >= 0 || gnutls_pkcs12_bag_decrypt(bag, nullptr) >= 0;
}

// The certificates of a file that can be read without its password. `locked`
// is set when a certificate bag is encrypted with a real password.
bool listPkcs12(gnutls_pkcs12_t p12, QList<QByteArray>* certs, bool* locked) {
    *locked = false;
    for (int index = 0;; ++index) {
        gnutls_pkcs12_bag_t raw = nullptr;
        if (gnutls_pkcs12_bag_init(&raw) < 0) return false;
        Pkcs12Bag bag(raw);
        const int ret = gnutls_pkcs12_get_bag(p12, index, bag.get());
        if (ret == GNUTLS_E_REQUESTED_DATA_NOT_AVAILABLE) return true;
        if (ret < 0) return false;
        if (gnutls_pkcs12_bag_get_type(bag.get(), 0) == GNUTLS_BAG_ENCRYPTED &&
            !decryptWithoutPassword(bag.get())) {
            *locked = true;
            continue;
        }
        const int count = gnutls_pkcs12_bag_get_count(bag.get());
        for (int i = 0; i < count; ++i) {
            if (gnutls_pkcs12_bag_get_type(bag.get(), i) != GNUTLS_BAG_CERTIFICATE) continue;
            gnutls_datum_t data{};
            if (gnutls_pkcs12_bag_get_data(bag.get(), i, &data) < 0) continue;
            *certs << QByteArray(reinterpret_cast<const char*>(data.data),
                                 static_cast<qsizetype>(data.size));
        }
    }
}

enum class Unlock { Opened, WrongPassword, Failed };

// The private key of the file and the certificate that belongs to it.
Unlock unlockPkcs12(gnutls_pkcs12_t p12, const QByteArray& password, X509Key* key, Crt* crt,
                    QString* error) {
    const char* pass = password.constData();
    const int mac = gnutls_pkcs12_verify_mac(p12, pass);
    if (mac == GNUTLS_E_MAC_VERIFY_FAILED) return Unlock::WrongPassword;
    gnutls_x509_privkey_t rawKey = nullptr;
    gnutls_x509_crt_t* chain = nullptr;
    unsigned chainLength = 0;
    const int ret =
        gnutls_pkcs12_simple_parse(p12, pass, &rawKey, &chain, &chainLength, nullptr, nullptr,
                                   nullptr, GNUTLS_PKCS12_SP_INCLUDE_SELF_SIGNED);
    key->reset(rawKey);
    for (unsigned i = 0; i < chainLength; ++i) {
        if (i == 0)
            crt->reset(chain[0]);
        else
            gnutls_x509_crt_deinit(chain[i]);
    }
    gnutls_free(chain);
    if (ret >= 0 && *key && *crt) return Unlock::Opened;
    // Without a MAC to tell, a key that cannot be decrypted means the password.
    if (mac < 0 && ret < 0) return Unlock::WrongPassword;
    *error = ret < 0 ? errorText(ret) : QStringLiteral("证书文件中没有私钥");
    return Unlock::Failed;
}

// --- PKCS#11 tokens -----------------------------------------------------------

QByteArray objectInfo(gnutls_pkcs11_obj_t obj, gnutls_pkcs11_obj_info_t what) {
    char buffer[512];
    size_t size = sizeof buffer;
    if (gnutls_pkcs11_obj_get_info(obj, what, buffer, &size) < 0) return {};
    if (what == GNUTLS_PKCS11_OBJ_ID) return QByteArray(buffer, static_cast<qsizetype>(size));
    return QByteArray(buffer, static_cast<qsizetype>(qstrnlen(buffer, size)));
}

QByteArray uriPart(const char* name, const QByteArray& value) {
    return QByteArray(name) + '=' + value.toPercentEncoding();
}

// The PIN prompt of one signing: asked at most once. A second call means the
// token refused the PIN; trying again would count towards locking it.
struct PinPrompt {
    UserInterface* ui = nullptr;
    QString tokenLabel;
    int calls = 0;
    bool cancelled = false;

    bool refused() const { return calls > 1; }

    static int callback(void* userdata, int /*attempt*/, const char* /*tokenUrl*/,
                        const char* /*label*/, unsigned /*flags*/, char* pin, size_t pinMax) {
        auto* self = static_cast<PinPrompt*>(userdata);
        if (++self->calls > 1) return GNUTLS_E_PKCS11_PIN_ERROR;
        std::optional<QString> secret =
            self->ui->askSecret(QStringLiteral("请输入USBKEY的PIN码"), self->tokenLabel);
        if (!secret) {
            self->cancelled = true;
            return GNUTLS_E_PKCS11_PIN_ERROR;
        }
        QByteArray bytes = secret->toUtf8();
        wipe(*secret);
        if (static_cast<size_t>(bytes.size()) + 1 > pinMax) {
            wipe(bytes);
            return GNUTLS_E_PKCS11_PIN_ERROR;
        }
        memcpy(pin, bytes.constData(), static_cast<size_t>(bytes.size()));
        pin[bytes.size()] = '\0';
        wipe(bytes);
        return 0;
    }
};

// One certificate that may be offered.
struct Candidate {
    QByteArray certDer;
    CertificateInfo info;
    bool onToken = false;
    QString source;                  // token label or file path
    QByteArray keyUrl;               // token: the private key's PKCS#11 URI
    X509Key* unlockedKey = nullptr;  // file opened while listing: its key (the signer owns it)
};

}  // namespace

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
    bool globalInit = false;
    bool pkcs11Init = false;
    bool ready = false;
    QString setupError;

    bool selected = false;
    QString field;
    QString value;

    // Keys of files opened while listing, kept until the signing is over.
    std::vector<std::unique_ptr<X509Key>> unlockedKeys;

    QByteArray signedData;
    QString certCode;

    Private(SigningConfig c, UserInterface& u) : config(std::move(c)), ui(u) {}

    bool usesTokens() const { return config.source != SigningConfig::Source::Pkcs12File; }
    bool usesFiles() const { return config.source != SigningConfig::Source::Token; }

    void message(const QString& text) { ui.message(text); }

    QStringList pkcs12Files() const;
    bool addFileCandidates(const QString& path, QList<Candidate>* out, bool explicitFile);
    void addTokenCandidates(QList<Candidate>* out);
    bool candidateFromCrt(gnutls_x509_crt_t crt, Candidate* out) const;

    bool keyForFile(const Candidate& chosen, PrivKey* key);
    QString noCertificateText() const;
};

QStringList CertificateSigner::Private::pkcs12Files() const {
    if (config.source == SigningConfig::Source::Pkcs12File) return {config.pkcs12Path};
    if (config.source != SigningConfig::Source::Installed) return {};
    QStringList paths;
    for (const QString& folder : config.certsDirs) {
        QDir dir(folder);
        dir.setNameFilters({QStringLiteral("*.p12"), QStringLiteral("*.pfx")});
        dir.setFilter(QDir::Files | QDir::Readable);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& info : dir.entryInfoList()) paths << info.absoluteFilePath();
    }
    return paths;
}

bool CertificateSigner::Private::candidateFromCrt(gnutls_x509_crt_t crt, Candidate* out) const {
    out->certDer = exportCrt(crt);
    out->info.subject = dnText(crt, false);
    out->info.issuer = dnText(crt, true);
    out->info.serialHex = serialHex(crt);
    const time_t notBefore = gnutls_x509_crt_get_activation_time(crt);
    const time_t notAfter = gnutls_x509_crt_get_expiration_time(crt);
    if (notBefore == time_t(-1) || notAfter == time_t(-1)) return false;
    out->info.notBefore = utcTime(notBefore);
    out->info.notAfter = utcTime(notAfter);
    return !out->certDer.isEmpty();
}

// Lists the file's certificates. A file whose certificates are encrypted is
// opened with its password now, once, and its key kept for the signing.
// False when the signing must stop (cancelled, wrong password, a named file unreadable).
bool CertificateSigner::Private::addFileCandidates(const QString& path, QList<Candidate>* out,
                                                   bool explicitFile) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    Pkcs12 p12 = bytes.isEmpty() ? nullptr : importPkcs12(bytes);
    if (!p12) {
        // A stray file in the folder is passed over; a file named on purpose
        // stops the signing with a word why.
        if (!explicitFile) return true;
        message(QStringLiteral("无法读取证书文件：%1").arg(name));
        return false;
    }
    QList<QByteArray> certs;
    bool locked = false;
    if (!listPkcs12(p12.get(), &certs, &locked)) return true;
    if (!locked) {
        for (const QByteArray& der : certs) {
            Crt crt = importCrt(der);
            Candidate candidate;
            if (!crt || !candidateFromCrt(crt.get(), &candidate)) continue;
            candidate.source = path;
            candidate.unlockedKey = nullptr;
            out->push_back(candidate);
        }
        return true;
    }

    std::optional<QString> secret = ui.askSecret(QStringLiteral("请输入证书文件的密码"), name);
    if (!secret) return false;
    QByteArray password = secret->toUtf8();
    wipe(*secret);
    auto key = std::make_unique<X509Key>();
    Crt crt;
    QString error;
    const Unlock unlocked = unlockPkcs12(p12.get(), password, key.get(), &crt, &error);
    wipe(password);
    if (unlocked == Unlock::WrongPassword) {
        message(QStringLiteral("证书文件%1的密码错误，签名未完成").arg(name));
        return false;
    }
    if (unlocked != Unlock::Opened) {
        message(QStringLiteral("无法读取证书文件%1：%2").arg(name, error));
        return false;
    }
    Candidate candidate;
    if (!candidateFromCrt(crt.get(), &candidate)) return true;
    candidate.source = path;
    candidate.unlockedKey = key.get();
    unlockedKeys.push_back(std::move(key));
    out->push_back(candidate);
    return true;
}

void CertificateSigner::Private::addTokenCandidates(QList<Candidate>* out) {
    QByteArray url = "pkcs11:";
    if (config.source == SigningConfig::Source::Token)
        url += uriPart("token", config.tokenLabel.toUtf8());
    gnutls_pkcs11_obj_t* list = nullptr;
    unsigned count = 0;
    if (gnutls_pkcs11_obj_list_import_url4(&list, &count, url.constData(),
                                           GNUTLS_PKCS11_OBJ_FLAG_CRT) < 0)
        return;
    for (unsigned i = 0; i < count; ++i) {
        gnutls_pkcs11_obj_t obj = list[i];
        gnutls_datum_t der{};
        if (gnutls_pkcs11_obj_get_type(obj) == GNUTLS_PKCS11_OBJ_X509_CRT &&
            gnutls_pkcs11_obj_export2(obj, &der) >= 0) {
            const QByteArray certDer = takeDatum(der);
            Crt crt = importCrt(certDer);
            Candidate candidate;
            const QByteArray id = objectInfo(obj, GNUTLS_PKCS11_OBJ_ID);
            if (crt && !id.isEmpty() && candidateFromCrt(crt.get(), &candidate)) {
                const QByteArray label = objectInfo(obj, GNUTLS_PKCS11_OBJ_TOKEN_LABEL);
                candidate.onToken = true;
                candidate.source = QString::fromUtf8(label);
                candidate.unlockedKey = nullptr;
                candidate.keyUrl =
                    "pkcs11:" + uriPart("model", objectInfo(obj, GNUTLS_PKCS11_OBJ_TOKEN_MODEL)) +
                    ';' +
                    uriPart("manufacturer", objectInfo(obj, GNUTLS_PKCS11_OBJ_TOKEN_MANUFACTURER)) +
                    ';' + uriPart("serial", objectInfo(obj, GNUTLS_PKCS11_OBJ_TOKEN_SERIAL)) + ';' +
                    uriPart("token", label) + ';' + uriPart("id", id) + ";type=private";
                out->push_back(candidate);
            }
        }
        gnutls_pkcs11_obj_deinit(obj);
    }
    gnutls_free(list);
}

bool CertificateSigner::Private::keyForFile(const Candidate& chosen, PrivKey* key) {
    gnutls_privkey_t raw = nullptr;
    if (gnutls_privkey_init(&raw) < 0) return false;
    key->reset(raw);
    if (chosen.unlockedKey)
        return gnutls_privkey_import_x509(key->get(), chosen.unlockedKey->get(),
                                          GNUTLS_PRIVKEY_IMPORT_COPY) >= 0;

    const QString name = QFileInfo(chosen.source).fileName();
    QFile file(chosen.source);
    Pkcs12 p12 = file.open(QIODevice::ReadOnly) ? importPkcs12(file.readAll()) : nullptr;
    if (!p12) {
        message(QStringLiteral("无法读取证书文件：%1").arg(name));
        return false;
    }
    std::optional<QString> secret = ui.askSecret(QStringLiteral("请输入证书文件的密码"), name);
    if (!secret) return false;
    QByteArray password = secret->toUtf8();
    wipe(*secret);
    X509Key x509;
    Crt crt;
    QString error;
    const Unlock unlocked = unlockPkcs12(p12.get(), password, &x509, &crt, &error);
    wipe(password);
    if (unlocked == Unlock::WrongPassword) {
        message(QStringLiteral("证书文件%1的密码错误，签名未完成").arg(name));
        return false;
    }
    if (unlocked != Unlock::Opened) {
        message(QStringLiteral("无法读取证书文件%1：%2").arg(name, error));
        return false;
    }
    if (exportCrt(crt.get()) != chosen.certDer) {
        message(QStringLiteral("证书文件%1中的私钥与所选证书不符").arg(name));
        return false;
    }
    return gnutls_privkey_import_x509(key->get(), x509.get(), GNUTLS_PRIVKEY_IMPORT_COPY) >= 0;
}

QString CertificateSigner::Private::noCertificateText() const {
    const QString wanted =
        selected ? QStringLiteral("主题中含有%1=%2的").arg(field, value) : QString();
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
        const bool manual =
            d->config.source == SigningConfig::Source::Token && !d->config.modulePath.isEmpty();
        // The count of this initialisation is the library's: balanced in the
        // destructor whatever the result, so that the modules are finalised
        // (and the tokens logged out) when the run ends.
        const int ret = gnutls_pkcs11_init(
            manual ? GNUTLS_PKCS11_FLAG_MANUAL : GNUTLS_PKCS11_FLAG_AUTO, nullptr);
        d->pkcs11Init = true;
        if (manual) {
            const int added = gnutls_pkcs11_add_provider(
                QFile::encodeName(d->config.modulePath).constData(), nullptr);
            if (added < 0) {
                d->setupError = QStringLiteral("PKCS#11 module %1: %2")
                                    .arg(d->config.modulePath, errorText(added));
                return;
            }
        } else if (ret < 0 && d->config.source == SigningConfig::Source::Token) {
            d->setupError = QStringLiteral("PKCS#11: %1").arg(errorText(ret));
            return;
        }
    }
    d->ready = true;
}

CertificateSigner::~CertificateSigner() {
    d->unlockedKeys.clear();
    if (d->pkcs11Init) gnutls_pkcs11_deinit();
    if (d->globalInit) gnutls_global_deinit();
}

bool CertificateSigner::isReady() const { return d->ready; }
QString CertificateSigner::setupError() const { return d->setupError; }

bool CertificateSigner::prepare() {
    d->selected = false;
    d->field.clear();
    d->value.clear();
    d->signedData.clear();
    d->certCode.clear();
    d->unlockedKeys.clear();
    return d->ready;
}

bool CertificateSigner::digest(const QByteArray& uploadDocument, QString* digestText) {
    QByteArray value(32, Qt::Uninitialized);
    if (gnutls_hash_fast(GNUTLS_DIG_SHA256, uploadDocument.constData(),
                         static_cast<size_t>(uploadDocument.size()), value.data()) < 0)
        return false;
    *digestText = QString::fromLatin1(value.toBase64());
    return true;
}

bool CertificateSigner::selectCertificate(const QString& field, const QString& value) {
    d->selected = true;
    d->field = field;
    d->value = value;
    return true;
}

bool CertificateSigner::sign(const QString& digestText, int flags, int* result) {
    *result = 1;
    d->signedData.clear();
    d->certCode.clear();
    d->unlockedKeys.clear();
    // Keys of files opened for the listing live only as long as this call.
    struct KeysGone {
        std::vector<std::unique_ptr<X509Key>>& keys;
        ~KeysGone() { keys.clear(); }
    } keysGone{d->unlockedKeys};

    QList<Candidate> all;
    if (d->usesTokens()) d->addTokenCandidates(&all);
    if (d->usesFiles()) {
        const bool explicitFile = d->config.source == SigningConfig::Source::Pkcs12File;
        for (const QString& path : d->pkcs12Files())
            if (!d->addFileCandidates(path, &all, explicitFile)) return true;
    }

    const QByteArray oid = attributeOid(d->field);
    QList<Candidate> matching;
    for (const Candidate& c : all) {
        if (!d->selected) {
            matching << c;
            continue;
        }
        Crt crt = importCrt(c.certDer);
        if (crt && subjectHas(crt.get(), oid, d->value)) matching << c;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Candidate> valid;
    for (const Candidate& c : matching)
        if (c.info.notBefore <= now && now <= c.info.notAfter) valid << c;
    if (matching.isEmpty()) {
        d->message(d->noCertificateText());
        return true;
    }
    if (valid.isEmpty()) {
        d->message(QStringLiteral("%1证书都不在有效期内（已过期或尚未生效），不能用于签名")
                       .arg(d->selected
                                ? QStringLiteral("主题中含有%1=%2的").arg(d->field, d->value)
                                : QString()));
        return true;
    }

    int chosenIndex = 0;
    if (valid.size() > 1) {
        QList<CertificateInfo> infos;
        for (const Candidate& c : valid) infos << c.info;
        chosenIndex = d->ui.chooseCertificate(infos);
        if (chosenIndex < 0 || chosenIndex >= valid.size()) return true;
    }
    const Candidate& chosen = valid.at(chosenIndex);

    Crt signer = importCrt(chosen.certDer);
    if (!signer) return true;
    PrivKey key;
    PinPrompt pin;
    pin.ui = &d->ui;
    pin.tokenLabel = chosen.source;
    if (chosen.onToken) {
        gnutls_privkey_t raw = nullptr;
        if (gnutls_privkey_init(&raw) < 0) return true;
        key.reset(raw);
        gnutls_privkey_set_pin_function(key.get(), &PinPrompt::callback, &pin);
        const int imported = gnutls_privkey_import_url(key.get(), chosen.keyUrl.constData(), 0);
        if (imported < 0) {
            if (pin.refused())
                d->message(
                    QStringLiteral("PIN码错误，签名未完成。为防止USBKEY被锁定，不会自动重试"));
            else if (!pin.cancelled)
                d->message(QStringLiteral("无法使用USBKEY中的私钥：%1").arg(errorText(imported)));
            return true;
        }
    } else if (!d->keyForFile(chosen, &key)) {
        return true;
    }

    QByteArray content = digestText.toUtf8();
    const gnutls_datum_t data = datumOf(content);
    gnutls_pkcs7_t rawPkcs7 = nullptr;
    if (gnutls_pkcs7_init(&rawPkcs7) < 0) return true;
    Pkcs7 pkcs7(rawPkcs7);
    // Without EMBED_DATA the content would be left out (a detached signature).
    const int signedRet = gnutls_pkcs7_sign(
        pkcs7.get(), signer.get(), key.get(), &data, nullptr, nullptr, GNUTLS_DIG_SHA256,
        GNUTLS_PKCS7_EMBED_DATA | GNUTLS_PKCS7_INCLUDE_TIME | GNUTLS_PKCS7_INCLUDE_CERT);
    if (signedRet < 0) {
        if (pin.refused())
            d->message(QStringLiteral("PIN码错误，签名未完成。为防止USBKEY被锁定，不会自动重试"));
        else if (!pin.cancelled)
            d->message(QStringLiteral("签名出错：%1").arg(errorText(signedRet)));
        return true;
    }
    gnutls_datum_t der{};
    if (gnutls_pkcs7_export2(pkcs7.get(), GNUTLS_X509_FMT_DER, &der) < 0) return true;
    d->signedData = takeDatum(der);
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
    return [config, &ui]() -> std::unique_ptr<SigningComponent> {
        auto signer = std::make_unique<CertificateSigner>(config, ui);
        if (!signer->isReady()) return nullptr;
        return signer;
    };
}

bool subjectHasAttribute(gnutls_x509_crt_int* crt, const QString& field, const QString& value) {
    return subjectHas(crt, attributeOid(field), value);
}
