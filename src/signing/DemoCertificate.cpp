/*
 * Puts a self-signed demo certificate and its key into a certificate folder as a PKCS#12 file,
 * unless the folder already holds a certificate file. make creates the folder if needed, looks for
 * a present file with certificateIn, has makePkcs12 build the new one in memory and then moves it
 * into place without overwriting anything. The Outcome says whether a file was made or already
 * present, or else carries an error text.
 */
#include "signing/DemoCertificate.h"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "signing/GnutlsHandles.h"

namespace democert {

namespace {

using namespace signing;

// 730 days times 86400 is 63072000 seconds, which still fits the int arithmetic used for the
// expiry below.
constexpr int kValidDays = 730;

// The first certificate file of the folder, the demo one first.
QString certificateIn(const QDir& dir) {
    if (dir.exists(kFileName)) return dir.filePath(kFileName);
    // Sorted by name without regard to case: of B.pfx and a.p12, a.p12 is taken. Hidden files
    // count as well.
    const QStringList files =
        dir.entryList({QStringLiteral("*.p12"), QStringLiteral("*.pfx")},
                      QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    return files.isEmpty() ? QString() : dir.filePath(files.first());
}

// The PKCS#12 file's bytes: the certificate readable without the password
// (the program lists certificates before asking for one), the key encrypted
// with it.
QByteArray makePkcs12(QString* error) {
    int rc = 0;
    // Each failure goes through here: the error text is stored and the empty array tells make that
    // there is no file to write.
    auto failed = [&](int code) {
        *error = errorText(code);
        return QByteArray();
    };
    gnutls_x509_privkey_t rawKey = nullptr;
    if ((rc = gnutls_x509_privkey_init(&rawKey)) < 0) return failed(rc);
    // Each raw handle is given to its owner right after its creation, so that the early returns
    // below release it.
    X509Key key(rawKey);
    if ((rc = gnutls_x509_privkey_generate(key.get(), GNUTLS_PK_RSA, 2048, 0)) < 0)
        return failed(rc);

    gnutls_x509_crt_t rawCrt = nullptr;
    if ((rc = gnutls_x509_crt_init(&rawCrt)) < 0) return failed(rc);
    Crt crt(rawCrt);
    unsigned char serial[16];
    if ((rc = gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial)) < 0) return failed(rc);
    // For example, 0xE5 becomes 0x75 and 0x00 becomes 0x10. With the first byte never zero,
    // serialHex shows all 32 digits.
    serial[0] = (serial[0] & 0x7f) | 0x10;  // positive, and always 16 bytes long
    const time_t now = std::time(nullptr);
    const QByteArray organisation = QByteArrayLiteral("Demo Enterprise");
    // With this unit the certificate passes a subject rule of OU=KWN.
    const QByteArray unit = QByteArrayLiteral("KWN");
    const QByteArray common = kLabel.toUtf8();
    struct {
        const char* oid;
        // A reference, so the three byte arrays above must live as long as the table.
        const QByteArray& value;
    } const names[] = {{GNUTLS_OID_X520_ORGANIZATION_NAME, organisation},
                       {GNUTLS_OID_X520_ORGANIZATIONAL_UNIT_NAME, unit},
                       {GNUTLS_OID_X520_COMMON_NAME, common}};
    unsigned char keyId[64];
    size_t keyIdSize = sizeof keyId;
    // Version 3 is needed for the extensions set below. The validity starts a minute back, so that
    // the certificate is already valid when it is first used, even if a clock is slightly behind.
    if ((rc = gnutls_x509_crt_set_version(crt.get(), 3)) < 0 ||
        (rc = gnutls_x509_crt_set_serial(crt.get(), serial, sizeof serial)) < 0 ||
        (rc = gnutls_x509_crt_set_activation_time(crt.get(), now - 60)) < 0 ||
        (rc = gnutls_x509_crt_set_expiration_time(crt.get(), now + kValidDays * 86400)) < 0)
        return failed(rc);
    for (const auto& name : names)
        if ((rc = gnutls_x509_crt_set_dn_by_oid(crt.get(), name.oid, 0, name.value.constData(),
                                                unsigned(name.value.size()))) < 0)
            return failed(rc);
    // The order counts: the key identifier is computed from the public key, so the key is set
    // first, and the signature comes last because it covers everything before it. Passing the
    // certificate as its own issuer makes it self-signed. The constraints say that it is no CA and
    // has no path length.
    if ((rc = gnutls_x509_crt_set_key(crt.get(), key.get())) < 0 ||
        (rc = gnutls_x509_crt_set_basic_constraints(crt.get(), 0, -1)) < 0 ||
        (rc = gnutls_x509_crt_set_key_usage(
             crt.get(), GNUTLS_KEY_DIGITAL_SIGNATURE | GNUTLS_KEY_NON_REPUDIATION)) < 0 ||
        (rc = gnutls_x509_crt_get_key_id(crt.get(), 0, keyId, &keyIdSize)) < 0 ||
        (rc = gnutls_x509_crt_set_subject_key_id(crt.get(), keyId, keyIdSize)) < 0 ||
        (rc = gnutls_x509_crt_sign2(crt.get(), crt.get(), key.get(), GNUTLS_DIG_SHA256, 0)) < 0)
        return failed(rc);

    const QByteArray password = kPassword.toUtf8();
    const QByteArray label = kLabel.toUtf8();
    // Both bags get this same identifier, by which a reader of the file pairs the certificate with
    // its key. It points into keyId, which must stay in place until both are set.
    const gnutls_datum_t id{keyId, unsigned(keyIdSize)};
    gnutls_pkcs12_bag_t rawBag = nullptr;
    if ((rc = gnutls_pkcs12_bag_init(&rawBag)) < 0) return failed(rc);
    Pkcs12Bag certBag(rawBag);
    if ((rc = gnutls_pkcs12_bag_init(&rawBag)) < 0) return failed(rc);
    Pkcs12Bag keyBag(rawBag);
    // On success the two bag calls return the item's index in its bag, which the attribute calls
    // below need; a negative value is an error.
    int certIndex = gnutls_pkcs12_bag_set_crt(certBag.get(), crt.get());
    if (certIndex < 0) return failed(certIndex);
    int keyIndex = gnutls_pkcs12_bag_set_privkey(keyBag.get(), key.get(), password.constData(),
                                                 GNUTLS_PKCS_PBES2_AES_256);
    if (keyIndex < 0) return failed(keyIndex);
    gnutls_pkcs12_t rawP12 = nullptr;
    if ((rc = gnutls_pkcs12_init(&rawP12)) < 0) return failed(rc);
    Pkcs12 p12(rawP12);
    // The MAC is made last, since it covers the bags already put into the file and is keyed with
    // the password.
    if ((rc = gnutls_pkcs12_bag_set_key_id(certBag.get(), unsigned(certIndex), &id)) < 0 ||
        (rc = gnutls_pkcs12_bag_set_friendly_name(certBag.get(), unsigned(certIndex),
                                                  label.constData())) < 0 ||
        (rc = gnutls_pkcs12_bag_set_key_id(keyBag.get(), unsigned(keyIndex), &id)) < 0 ||
        (rc = gnutls_pkcs12_bag_set_friendly_name(keyBag.get(), unsigned(keyIndex),
                                                  label.constData())) < 0 ||
        (rc = gnutls_pkcs12_set_bag(p12.get(), certBag.get())) < 0 ||
        (rc = gnutls_pkcs12_set_bag(p12.get(), keyBag.get())) < 0 ||
        (rc = gnutls_pkcs12_generate_mac2(p12.get(), GNUTLS_MAC_SHA256, password.constData())) < 0)
        return failed(rc);
    gnutls_datum_t der{};
    if ((rc = gnutls_pkcs12_export2(p12.get(), GNUTLS_X509_FMT_DER, &der)) < 0) return failed(rc);
    return takeDatum(der);
}

}  // namespace

Outcome make(const QString& certsDir) {
    Outcome outcome;
    const QDir dir(certsDir);
    const QByteArray dirName = QFile::encodeName(certsDir);
    // Only a folder created here is restricted to its owner; one that exists keeps its
    // permissions.
    if (!dir.exists() &&
        (!QDir().mkpath(dir.absolutePath()) || ::chmod(dirName.constData(), 0700) != 0)) {
        outcome.error = QStringLiteral("无法建立文件夹%1").arg(QDir::toNativeSeparators(certsDir));
        return outcome;
    }
    if (const QString present = certificateIn(dir); !present.isEmpty()) {
        outcome.status = Outcome::Present;
        outcome.path = present;
        return outcome;
    }
    const QByteArray bytes = makePkcs12(&outcome.error);
    if (bytes.isEmpty()) return outcome;

    // Written aside and then linked into place, which never replaces a file
    // that appeared meanwhile.
    const QString path = dir.filePath(kFileName);
    // The process id keeps two running programs from writing the same temporary file. A leftover
    // with this name is removed first, as O_EXCL would otherwise refuse to create it.
    const QString fresh = path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    const QByteArray freshName = QFile::encodeName(fresh);
    QFile::remove(fresh);
    // Created readable by its owner alone, so the key is at no moment open to other users.
    const int fd = ::open(freshName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A partial write counts as a failure, so a truncated file is not linked into place.
    bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close stands before `ok` so that it runs even after a failed write; its own failure also
    // spoils the result.
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    const int linked = ok ? ::link(freshName.constData(), QFile::encodeName(path).constData()) : -1;
    // Saved at once, because removing the temporary file may change errno.
    const int why = errno;
    // After a successful link the contents live on under the final name; otherwise this clears
    // away what was written.
    QFile::remove(fresh);
    if (linked == 0) {
        outcome.status = Outcome::Made;
        outcome.path = path;
    } else if (ok && why == EEXIST) {
        // A file of this name appeared after certificateIn had looked, perhaps from a second run;
        // it is kept and the new one is dropped.
        outcome.status = Outcome::Present;
        outcome.path = path;
    } else {
        outcome.error =
            QStringLiteral("无法写入文件%1：%2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(why)));
    }
    return outcome;
}

}  // namespace democert
