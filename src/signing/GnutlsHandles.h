#pragma once

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs12.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <type_traits>

// The GnuTLS objects of a signing, released on every way out, and the helpers
// for the data GnuTLS takes and hands over.
namespace signing {

template <typename T, void (*Deinit)(T)>
struct Deleter {
    void operator()(T p) const { Deinit(p); }
};
template <typename T, void (*Deinit)(T)>
using Handle = std::unique_ptr<std::remove_pointer_t<T>, Deleter<T, Deinit>>;

using Crt = Handle<gnutls_x509_crt_t, gnutls_x509_crt_deinit>;
using X509Key = Handle<gnutls_x509_privkey_t, gnutls_x509_privkey_deinit>;
using PrivKey = Handle<gnutls_privkey_t, gnutls_privkey_deinit>;
using Pkcs12 = Handle<gnutls_pkcs12_t, gnutls_pkcs12_deinit>;
using Pkcs12Bag = Handle<gnutls_pkcs12_bag_t, gnutls_pkcs12_bag_deinit>;
using Pkcs7 = Handle<gnutls_pkcs7_t, gnutls_pkcs7_deinit>;

// A datum over `bytes`, which must outlive it.
gnutls_datum_t datumOf(const QByteArray& bytes);
// Takes over a datum that GnuTLS allocated.
QByteArray takeDatum(gnutls_datum_t& datum);

// Overwrites a PIN or password before it is let go.
void wipe(QByteArray& bytes);
void wipe(QString& text);

QString errorText(int code);

// A certificate from its DER bytes; null when they are none.
Crt importCrt(const QByteArray& der);
// The certificate's DER bytes; empty on failure.
QByteArray exportCrt(gnutls_x509_crt_t crt);

}  // namespace signing
