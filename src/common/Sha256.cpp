#include "common/Sha256.h"

#include <gnutls/crypto.h>

#include <QCryptographicHash>
#include <cstring>
#include <optional>

namespace {
constexpr qsizetype kGathered = 64 * 1024;
}

struct Sha256::Private {
    gnutls_hash_hd_t handle = nullptr;
    // Where the library offers no SHA-256 (a restricted crypto policy), Qt's
    // own code gives the same digest, only slower.
    std::optional<QCryptographicHash> fallback;
    // A plain buffer: most pieces are a field of a few bytes, and copying
    // them should cost no more than that.
    std::unique_ptr<char[]> gathered = std::make_unique<char[]>(kGathered);
    qsizetype used = 0;

    void flush() {
        if (used == 0) return;
        if (handle)
            gnutls_hash(handle, gathered.get(), size_t(used));
        else
            fallback->addData(QByteArrayView(gathered.get(), used));
        used = 0;
    }
};

Sha256::Sha256() : d(std::make_unique<Private>()) {
    if (gnutls_hash_init(&d->handle, GNUTLS_DIG_SHA256) < 0) {
        d->handle = nullptr;
        d->fallback.emplace(QCryptographicHash::Sha256);
    }
}

Sha256::~Sha256() {
    if (d->handle) gnutls_hash_deinit(d->handle, nullptr);
}

void Sha256::addData(QByteArrayView bytes) {
    if (bytes.size() >= kGathered) {
        d->flush();
        if (d->handle)
            gnutls_hash(d->handle, bytes.data(), size_t(bytes.size()));
        else
            d->fallback->addData(bytes);
        return;
    }
    if (d->used + bytes.size() > kGathered) d->flush();
    if (!bytes.isEmpty())
        std::memcpy(d->gathered.get() + d->used, bytes.data(), size_t(bytes.size()));
    d->used += bytes.size();
}

QByteArray Sha256::result() {
    d->flush();
    if (!d->handle) return d->fallback->result();
    QByteArray value(32, Qt::Uninitialized);
    gnutls_hash_output(d->handle, value.data());
    return value;
}
