#include "uploadfile/GbkBytes.h"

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

// The reference of a character that element content cannot hold as it is.
const char* contentReference(char16_t c) {
    switch (c) {
        case u'&':
            return "&amp;";
        case u'<':
            return "&lt;";
        case u'>':
            return "&gt;";
        case u'\t':
            return "&#x9;";
        case u'\r':
            return "&#xD;";
        case u'\n':
            return "&#xA;";
        default:
            return nullptr;
    }
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

GbkBuffer::GbkBuffer(qsizetype capacity) {
    if (capacity > 0) grow(capacity);
}

void GbkBuffer::grow(qsizetype needed) {
    m_bytes.resize(qMax(needed, m_bytes.size() * 2));
    m_data = m_bytes.data();
}

void GbkBuffer::addBytes(QByteArrayView bytes) {
    reserve(m_used + bytes.size());
    memcpy(m_data + m_used, bytes.data(), static_cast<size_t>(bytes.size()));
    m_used += bytes.size();
}

void GbkBuffer::addText(QStringView text) { add<false>(text); }

void GbkBuffer::addContent(QStringView text) { add<true>(text); }

// One pass for both: element content is most of an upload file, and a second
// pass to find the characters to escape would cost as much as the encoding.
template <bool content>
void GbkBuffer::add(QStringView text) {
    Mapping* table = tableOfThisThread();
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    // Room for two bytes per character left is kept at every step; only a
    // reference can need more, and makes room for itself.
    reserve(m_used + n * 2);
    char* p = m_data + m_used;

    for (qsizetype i = 0; i < n;) {
        const char16_t c = s[i];
        if (c < 0x80) {
            // The characters to escape all sort before '?'.
            const char* reference = content && c < u'?' ? contentReference(c) : nullptr;
            ++i;
            if (!reference) {
                *p++ = static_cast<char>(c);
                continue;
            }
            const qsizetype size = qsizetype(strlen(reference));
            reserve(p - m_data + size + 2 * (n - i), p);
            memcpy(p, reference, static_cast<size_t>(size));
            p += size;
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
        reserve(p - m_data + bytes.size() + 2 * (n - i), p);
        memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        p += bytes.size();
    }
    m_used = p - m_data;
}

QByteArray GbkBuffer::take() {
    m_bytes.resize(m_used);
    m_data = nullptr;
    m_used = 0;
    return std::move(m_bytes);
}

QByteArray gbkBytes(QStringView text) {
    GbkBuffer out(text.size() * 2);
    out.addText(text);
    return out.take();
}
