#include "signing/GbkBytes.h"

#include <QString>
#include <cstring>
#include <vector>

#include "common/TextCodec.h"

namespace {

// What code page 936 makes of one character of the Basic Multilingual Plane,
// asked of textcodec the first time the character is met.
struct Mapping {
    quint8 length = 0;  // 0 not asked yet, 1 or 2 bytes, 3 none (a reference)
    char bytes[2] = {0, 0};
};

// One table per thread: nothing is shared, nothing locked.
Mapping* tableOfThisThread() {
    thread_local std::vector<Mapping> table(0x10000);
    return table.data();
}

void lookUp(char16_t c, Mapping& m) {
    bool ok = false;
    const QByteArray bytes = textcodec::toGbk(QString(QChar(c)), false, &ok);
    if (ok && (bytes.size() == 1 || bytes.size() == 2)) {
        m.length = static_cast<quint8>(bytes.size());
        memcpy(m.bytes, bytes.constData(), static_cast<size_t>(bytes.size()));
    } else {
        m.length = 3;
    }
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void appendGbkBytes(QStringView text, QByteArray& out) {
    Mapping* table = tableOfThisThread();
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    // Room for two bytes per character left is kept at every step; only a
    // reference can need more, and makes room for itself.
    const qsizetype start = out.size();
    out.resize(start + n * 2 + 16);
    char* p = out.data() + start;

    for (qsizetype i = 0; i < n;) {
        const char16_t c = s[i];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
            ++i;
            continue;
        }
        qsizetype length = 1;
        if (isHigh(c) || isLow(c)) {
            length = isHigh(c) && i + 1 < n && isLow(s[i + 1]) ? 2 : 1;
        } else {
            Mapping& m = table[c];
            if (m.length == 0) lookUp(c, m);
            if (m.length <= 2) {
                *p++ = m.bytes[0];
                if (m.length == 2) *p++ = m.bytes[1];
                ++i;
                continue;
            }
        }
        // Beyond the table: the reference textcodec writes for it.
        const QByteArray bytes =
            textcodec::toGbk(QString(reinterpret_cast<const QChar*>(s + i), length), true);
        i += length;
        const qsizetype used = p - out.data();
        const qsizetype needed = used + bytes.size() + 2 * (n - i) + 16;
        if (needed > out.size()) {
            out.resize(qMax(needed, out.size() * 2));
            p = out.data() + used;
        }
        memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        p += bytes.size();
    }
    out.resize(p - out.data());
}

QByteArray gbkBytes(QStringView text) {
    QByteArray out;
    appendGbkBytes(text, out);
    return out;
}
