/*
 * Builds the SignedData with GnuTLS's PKCS#7 functions in three steps: create the structure, sign
 * the content into it, export it as DER. The first step that fails ends the work, and its error
 * code goes back to the caller.
 */
#include "signing/CmsSignature.h"

namespace signing {

int makeSignedData(gnutls_x509_crt_t signer, gnutls_privkey_t key, const QByteArray& content,
                   QByteArray* der) {
    gnutls_pkcs7_t raw = nullptr;
    if (const int ret = gnutls_pkcs7_init(&raw); ret < 0) return ret;
    Pkcs7 pkcs7(raw);
    const gnutls_datum_t data = datumOf(content);
    // Without EMBED_DATA the content would be left out (a detached signature).
    const int ret = gnutls_pkcs7_sign(
        pkcs7.get(), signer, key, &data, nullptr, nullptr, GNUTLS_DIG_SHA256,
        GNUTLS_PKCS7_EMBED_DATA | GNUTLS_PKCS7_INCLUDE_TIME | GNUTLS_PKCS7_INCLUDE_CERT);
    if (ret < 0) return ret;
    gnutls_datum_t out{};
    // `der` is written only once the export has succeeded, so a failure leaves the caller's value
    // as it was.
    if (const int exported = gnutls_pkcs7_export2(pkcs7.get(), GNUTLS_X509_FMT_DER, &out);
        exported < 0)
        return exported;
    *der = takeDatum(out);
    return 0;
}

}  // namespace signing
