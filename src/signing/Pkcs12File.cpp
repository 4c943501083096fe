#include "signing/Pkcs12File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/BoundedInput.h"
#include "common/UserInterface.h"

namespace signing {

namespace {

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

// The file at `path`; nothing, after saying why, when it cannot be used. A
// certificate file is read whole: one beyond any certificate (or an endless
// one such as /dev/zero) is refused unread.
Pkcs12 readPkcs12(const QString& path, UserInterface* ui) {
    const QString name = QFileInfo(path).fileName();
    QByteArray bytes;
    const BoundedRead read = readBoundedFile(path, kMaxCertificateFileBytes, &bytes);
    Pkcs12 p12 = bytes.isEmpty() ? nullptr : importPkcs12(bytes);
    if (!p12 && ui) {
        ui->message(read == BoundedRead::TooLarge
                        ? QStringLiteral("证书文件超过%1 MiB，不是可用的证书文件：%2")
                              .arg(kMaxCertificateFileBytes / (1024 * 1024))
                              .arg(name)
                        : QStringLiteral("无法读取证书文件：%1").arg(name));
    }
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

// How often a certificate file's password is asked before the signing stops.
constexpr int kPasswordTries = 3;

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

// Asks the file's password and opens its key and certificate with it. A
// file, unlike a USB key, never locks: a mistyped password is asked again,
// with the reason, up to kPasswordTries times in all. False when cancelled or
// refused (the user has been told why, unless they cancelled before any wrong
// try).
bool openWithPassword(gnutls_pkcs12_t p12, const QString& name, UserInterface& ui, X509Key* key,
                      Crt* crt) {
    QString prompt = QStringLiteral("请输入证书文件的密码");
    for (int tries = 1;; ++tries) {
        std::optional<QString> secret = ui.askSecret(prompt, name);
        if (!secret) {
            // Cancelling a second prompt still leaves the password wrong: say
            // so, or a companion reading its one PIN file would stop silently.
            if (tries > 1) ui.message(QStringLiteral("证书文件%1的密码错误，签名未完成").arg(name));
            return false;
        }
        QByteArray password = secret->toUtf8();
        wipe(*secret);
        QString error;
        const Unlock unlocked = unlockPkcs12(p12, password, key, crt, &error);
        wipe(password);
        if (unlocked == Unlock::Opened) return true;
        if (unlocked != Unlock::WrongPassword) {
            ui.message(QStringLiteral("无法读取证书文件%1：%2").arg(name, error));
            return false;
        }
        if (tries == kPasswordTries) {
            ui.message(QStringLiteral("证书文件%1的密码错误，签名未完成").arg(name));
            return false;
        }
        prompt = QStringLiteral("证书文件的密码错误，请重新输入（还可输入%1次）")
                     .arg(kPasswordTries - tries);
    }
}

}  // namespace

QStringList pkcs12FilesIn(const QStringList& folders) {
    QStringList paths;
    for (const QString& folder : folders) {
        QDir dir(folder);
        dir.setNameFilters({QStringLiteral("*.p12"), QStringLiteral("*.pfx")});
        dir.setFilter(QDir::Files | QDir::Readable);
        dir.setSorting(QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& info : dir.entryInfoList()) paths << info.absoluteFilePath();
    }
    return paths;
}

bool addFileCandidates(const QString& path, bool explicitFile, UserInterface& ui,
                       std::vector<std::unique_ptr<X509Key>>* unlockedKeys, QList<Candidate>* out) {
    const QString name = QFileInfo(path).fileName();
    // A stray file in the folder is passed over; a file named on purpose
    // stops the signing with a word why.
    Pkcs12 p12 = readPkcs12(path, explicitFile ? &ui : nullptr);
    if (!p12) return !explicitFile;
    QList<QByteArray> certs;
    bool locked = false;
    if (!listPkcs12(p12.get(), &certs, &locked)) return true;
    if (!locked) {
        for (const QByteArray& der : certs) {
            Crt crt = importCrt(der);
            Candidate candidate;
            if (!crt || !candidateFromCrt(crt.get(), &candidate)) continue;
            candidate.source = path;
            out->push_back(candidate);
        }
        return true;
    }

    auto key = std::make_unique<X509Key>();
    Crt crt;
    if (!openWithPassword(p12.get(), name, ui, key.get(), &crt)) return false;
    Candidate candidate;
    if (!candidateFromCrt(crt.get(), &candidate)) return true;
    candidate.source = path;
    candidate.unlockedKey = key.get();
    unlockedKeys->push_back(std::move(key));
    out->push_back(candidate);
    return true;
}

bool keyForFile(const Candidate& chosen, UserInterface& ui, PrivKey* key) {
    gnutls_privkey_t raw = nullptr;
    if (gnutls_privkey_init(&raw) < 0) return false;
    key->reset(raw);
    if (chosen.unlockedKey)
        return gnutls_privkey_import_x509(key->get(), chosen.unlockedKey->get(),
                                          GNUTLS_PRIVKEY_IMPORT_COPY) >= 0;

    const QString name = QFileInfo(chosen.source).fileName();
    Pkcs12 p12 = readPkcs12(chosen.source, &ui);
    if (!p12) return false;
    X509Key x509;
    Crt crt;
    if (!openWithPassword(p12.get(), name, ui, &x509, &crt)) return false;
    if (exportCrt(crt.get()) != chosen.certDer) {
        ui.message(QStringLiteral("证书文件%1中的私钥与所选证书不符").arg(name));
        return false;
    }
    return gnutls_privkey_import_x509(key->get(), x509.get(), GNUTLS_PRIVKEY_IMPORT_COPY) >= 0;
}

}  // namespace signing
