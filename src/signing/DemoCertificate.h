#pragma once

#include <QString>

// The demo certificate, for trying the program without the enterprise's real
// one: a PKCS#12 file "demo-kwn.p12" with a fresh self-signed key and
// certificate (nothing of it is kept anywhere else), clearly labelled as a
// demo in its subject, which carries OU=KWN so that the writers offer it. The
// bank accepts only the enterprise's real certificate.
namespace democert {

inline const QString kFileName = QStringLiteral("demo-kwn.p12");
inline const QString kPassword = QStringLiteral("demo1234");
inline const QString kLabel = QStringLiteral("汇单通演示证书 DEMO ONLY");

struct Outcome {
    enum Status {
        Made,     // `path` is the new file
        Present,  // the folder holds a certificate already (`path`): none made
        Failed,   // `error` says why
    };
    Status status = Failed;
    QString path;
    QString error;
};

// Makes the demo certificate in `certsDir` (made, mode 0700, when missing)
// unless the folder holds a certificate file (*.p12, *.pfx) already: a
// certificate that is there is never replaced, nor joined by the demo one.
Outcome make(const QString& certsDir);

}  // namespace democert
