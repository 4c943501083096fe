#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "common/UserInterface.h"
#include "signing/GnutlsHandles.h"

// Which certificate a signing uses: every certificate found on the tokens and
// in the certificate files is a candidate; the subject rule of
// selectCertificate and the validity period narrow them down, and the user
// chooses among those left.
namespace signing {

// One certificate that may be offered.
struct Candidate {
    QByteArray certDer;
    CertificateInfo info;
    bool onToken = false;
    QString source;                  // token label or file path
    QByteArray keyUrl;               // token: the private key's PKCS#11 URI
    X509Key* unlockedKey = nullptr;  // file opened while listing: its key (the signer owns it)
};

// Fills the certificate and what the user is shown of it; false when the
// certificate lacks a part of that.
bool candidateFromCrt(gnutls_x509_crt_t crt, Candidate* out);

// The serial number in upper-case hexadecimal, without the leading zero byte
// DER may add: the certificate code of the upload files.
QString serialHex(gnutls_x509_crt_t crt);

// What selectCertificate asked for; nothing selected keeps every certificate.
struct CertificateFilter {
    bool selected = false;
    QString field;
    QString value;

    // "主题中含有OU=KWN的" when selected, for the messages; else empty.
    QString wantedText() const;
};

// The certificate to sign with: of `all`, those `filter` keeps that are valid
// now; the user chooses when several are left. Nothing when none matches
// (the user is shown `noneText`), none is valid (the user is told), or the
// user cancelled the choice.
std::optional<Candidate> chooseCandidate(const QList<Candidate>& all,
                                         const CertificateFilter& filter, const QString& noneText,
                                         UserInterface& ui);

}  // namespace signing

// Whether the certificate's subject has the attribute ("OU", "CN", "O", ... or
// a dotted OID) with exactly that value: the rule of selectCertificate.
bool subjectHasAttribute(gnutls_x509_crt_t crt, const QString& field, const QString& value);
