#pragma once

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs12.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>

#include <QByteArray>
#include <memory>
#include <type_traits>

// GnuTLS objects held in handles that release them on every way out, and the
// conversions between GnuTLS data and QByteArray, for the signing code.
namespace gnutlsx {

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

inline gnutls_datum_t datumOf(const QByteArray& bytes) {
    return gnutls_datum_t{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())),
                          static_cast<unsigned>(bytes.size())};
}

// Takes over a datum that GnuTLS allocated.
inline QByteArray takeDatum(gnutls_datum_t& datum) {
    QByteArray bytes(reinterpret_cast<const char*>(datum.data), static_cast<qsizetype>(datum.size));
    gnutls_free(datum.data);
    datum.data = nullptr;
    datum.size = 0;
    return bytes;
}

}  // namespace gnutlsx
