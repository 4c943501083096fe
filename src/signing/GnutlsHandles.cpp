/*
 * Small helpers that carry bytes between Qt types and GnuTLS datums, clear secrets, and turn
 * certificates into DER and back. importCrt borrows its input through datumOf, while exportCrt
 * hands the GnuTLS allocation to takeDatum, which copies and frees it.
 */
#include "signing/GnutlsHandles.h"

#include <gnutls/crypto.h>

namespace signing {

gnutls_datum_t datumOf(const QByteArray& bytes) {
    return gnutls_datum_t{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())),
                          static_cast<unsigned>(bytes.size())};
}

// The copy comes before the free, and the datum is then emptied so that it no longer points at
// released memory.
QByteArray takeDatum(gnutls_datum_t& datum) {
    QByteArray bytes(reinterpret_cast<const char*>(datum.data), static_cast<qsizetype>(datum.size));
    gnutls_free(datum.data);
    datum.data = nullptr;
    datum.size = 0;
    return bytes;
}

// gnutls_memset is used because a plain memset before the clear could be optimised away. data()
// detaches a shared array, so only an unshared one is overwritten in place.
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
    // Owned before the import, so that a failed import still releases it.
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

}  // namespace signing
