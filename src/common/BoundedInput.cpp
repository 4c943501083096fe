#include "common/BoundedInput.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace {

// Read on EINTR; -1 on an error.
ssize_t readSome(int fd, char* into, size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

BoundedRead readBoundedFile(const QString& path, qint64 maxBytes, QByteArray* bytes) {
    bytes->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return BoundedRead::CannotRead;
    // One byte more than allowed tells a file at the limit from a longer one.
    QByteArray read = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) return BoundedRead::CannotRead;
    if (read.size() > maxBytes) return BoundedRead::TooLarge;
    *bytes = std::move(read);
    return BoundedRead::Ok;
}

BoundedRead readSecretLine(const QString& path, qint64 maxBytes, QByteArray* line) {
    wipeSecret(*line);
    const bool fromStdin = path == QLatin1String("-");
    const int fd = fromStdin ? STDIN_FILENO
                             : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return BoundedRead::CannotRead;
    // Byte by byte, so that nothing past the line is taken from standard input
    // and no buffer keeps the secret. The line end may follow the last byte.
    QByteArray bytes(maxBytes + 2, '\0');
    qint64 size = 0;
    BoundedRead result = BoundedRead::Ok;
    for (;;) {
        char c = 0;
        const ssize_t got = readSome(fd, &c, 1);
        if (got < 0) {
            result = BoundedRead::CannotRead;
            break;
        }
        if (got == 0 || c == '\n') break;
        if (size == maxBytes + 1) {
            result = BoundedRead::TooLarge;
            break;
        }
        bytes[size++] = c;
    }
    if (!fromStdin) ::close(fd);
    if (result == BoundedRead::Ok && size > 0 && bytes[size - 1] == '\r') --size;
    if (result == BoundedRead::Ok && size > maxBytes) result = BoundedRead::TooLarge;
    if (result == BoundedRead::Ok) *line = QByteArray(bytes.constData(), size);
    wipeSecret(bytes);
    return result;
}

void wipeSecret(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        volatile char* p = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i) p[i] = 0;
    }
    bytes.clear();
}

void wipeSecret(QString& text) {
    if (!text.isEmpty()) {
        volatile char16_t* p = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i) p[i] = 0;
    }
    text.clear();
}

void keepSecretsFromDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }
