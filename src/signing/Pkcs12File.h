#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "signing/CertificateChoice.h"
#include "signing/GnutlsHandles.h"

class UserInterface;

// Certificate files (PKCS#12, *.p12 and *.pfx): the certificates they offer
// and the private key that signs, unlocked with the file's password, which is
// asked once and never tried again.
namespace signing {

// The certificate files in `folders`, by name, folder after folder.
QStringList pkcs12FilesIn(const QStringList& folders);

// Adds the file's certificates to `out`. A file whose certificates are
// encrypted is opened with its password now, once, and its key kept in
// `unlockedKeys` for the signing. A file that cannot be read is passed over,
// unless it was named on purpose (`explicitFile`). False when the signing must
// stop: cancelled, a wrong password, a named file unreadable (the user has
// been told).
bool addFileCandidates(const QString& path, bool explicitFile, UserInterface& ui,
                       std::vector<std::unique_ptr<X509Key>>* unlockedKeys, QList<Candidate>* out);

// The private key of a chosen file certificate: the key kept from the listing,
// or the file opened now with its password. False when there is none (the user
// has been told, unless they cancelled).
bool keyForFile(const Candidate& chosen, UserInterface& ui, PrivKey* key);

}  // namespace signing
