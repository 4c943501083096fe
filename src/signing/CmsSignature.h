#pragma once

#include <QByteArray>

#include "signing/GnutlsHandles.h"

namespace signing {

// A CMS SignedData over `content`, as DER: SHA-256, the content attached, the
// signer's certificate and the signing time included. 0 on success, else the
// GnuTLS error (the key's token may have refused it).
int makeSignedData(gnutls_x509_crt_t signer, gnutls_privkey_t key, const QByteArray& content,
                   QByteArray* der);

}  // namespace signing
