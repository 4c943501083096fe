/*
 * Turns a password into text that carries all that is needed to check it: method, iteration count,
 * salt and derived key, joined by "$". hash draws a new random salt each time, so equal passwords
 * give different texts. verify reads salt and count back and repeats the derivation, so texts made
 * with different counts stay checkable.
 */
#include "common/PasswordHash.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <QByteArray>
#include <QStringList>

namespace passwordhash {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// PBKDF2 with HMAC-SHA256. An empty result means failure, and both callers test for it.
QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations) {
    QByteArray out(kHashBytes, '\0');
    gnutls_datum_t key{reinterpret_cast<unsigned char*>(const_cast<char*>(password.constData())),
                       static_cast<unsigned>(password.size())};
    gnutls_datum_t saltDatum{reinterpret_cast<unsigned char*>(const_cast<char*>(salt.constData())),
                             static_cast<unsigned>(salt.size())};
    if (gnutls_pbkdf2(GNUTLS_MAC_SHA256, &key, &saltDatum, iterations, out.data(), out.size()) < 0)
        return {};
    return out;
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Gathers the differences of all bytes instead of stopping at the first, so the time taken
    // does not show where they differ.
    for (int i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

QString hash(const QString& password, int iterations) {
    QByteArray salt(kSaltBytes, '\0');
    if (gnutls_rnd(GNUTLS_RND_KEY, salt.data(), salt.size()) < 0) return {};
    QByteArray utf8 = password.toUtf8();
    const QByteArray derived = derive(utf8, salt, iterations);
    utf8.fill('\0');
    if (derived.isEmpty()) return {};
    // Base64 never contains "$", so verify can rely on getting exactly four parts.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derived.toBase64()));
}

bool verify(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Checked before deriving, as the count sets the cost: the upper bound limits how long a
    // stored text can keep verify busy.
    if (!ok || iterations < 1 || iterations > 10000000) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != kHashBytes) return false;
    QByteArray utf8 = password.toUtf8();
    const QByteArray derived = derive(utf8, salt, iterations);
    utf8.fill('\0');
    return !derived.isEmpty() && constantTimeEqual(derived, expected);
}

}  // namespace passwordhash
