#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "signing/SigningComponent.h"

class UserInterface;

// Where the signing certificates come from.
struct SigningConfig {
    enum class Source {
        // USB keys (any PKCS#11 token in the p11-kit module registry) and the
        // PKCS#12 files (*.p12, *.pfx) in the folders `certsDirs`.
        Installed,
        // Only the PKCS#12 file at `pkcs12Path`.
        Pkcs12File,
        // Only the token labelled `tokenLabel`, reached through the module at
        // `modulePath` or, when that is empty, through the registry.
        Token,
    };
    Source source = Source::Installed;
    QStringList certsDirs;  // the first is the one named to the user
    QString pkcs12Path;
    QString tokenLabel;
    QString modulePath;

    // The desktop program's sources: tokens, and the certificate folders of
    // StoreLocation (certs/ beside the program and in the user's data folder).
    static SigningConfig installed(const QString& applicationDir);
    static SigningConfig pkcs12File(const QString& path);
    static SigningConfig token(const QString& label, const QString& modulePath = QString());
};

// The signing component of the upload files, over GnuTLS and p11-kit.
//
// digest: SHA-256 of the document's bytes as written (code page 936, numeric
// character references for what it cannot hold), in base64. The bytes are
// hashed as given: the writer encodes the document once, for the file and the
// digest alike.
// selectCertificate: keeps only certificates whose subject has the attribute
// ("OU", "CN", "O", ... or a dotted OID) with exactly that value.
// sign: offers the valid matching certificates (the user chooses when there
// are several), asks the PIN or password once, and makes a CMS SignedData over
// the UTF-8 bytes of the text: SHA-256, content attached, signer certificate
// and signing time included. A wrong PIN is never tried again: tokens lock.
// getSignedData: that SignedData as DER in base64 on one line.
// getCertCode: the signer certificate's serial number, upper-case hexadecimal.
//
// PINs and passwords are held only while they are used, then wiped.
class CertificateSigner final : public SigningComponent {
public:
    CertificateSigner(SigningConfig config, UserInterface& ui);
    ~CertificateSigner() override;
    CertificateSigner(const CertificateSigner&) = delete;
    CertificateSigner& operator=(const CertificateSigner&) = delete;

    // False when the sources could not be set up (a module that cannot be
    // loaded); setupError() says why.
    bool isReady() const;
    QString setupError() const;

    bool prepare() override;
    bool digest(const QByteArray& uploadDocument, QString* digestText) override;
    void digestAdd(QByteArrayView piece) override;
    bool digestFinish(QString* digestText) override;
    bool selectCertificate(const QString& field, const QString& value) override;
    bool sign(const QString& digestText, int flags, int* result) override;
    bool getSignedData(QString* signedData) override;
    bool getCertCode(QString* certCode) override;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// The factory for the writer runs: one new component per run, nothing when
// it cannot be set up. `ui` must outlive the factory.
SigningComponentFactory signingComponentFactory(const SigningConfig& config, UserInterface& ui);
