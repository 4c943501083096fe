#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

// SHA-256 over bytes given in pieces of any size. GnuTLS hashes with the
// processor's SHA instructions where it has them, several times faster than
// QCryptographicHash over the tens of megabytes of an upload file; pieces of a
// few bytes are gathered first, since each call into the library costs more
// than hashing them.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView bytes);
    // The 32 bytes of the digest of everything added. Asked once, after the
    // last piece.
    QByteArray result();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
