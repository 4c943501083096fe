#include "common/TextCodec.h"

#include <iconv.h>

#include <QList>
#include <QStringDecoder>
#include <cerrno>
#include <optional>

namespace textcodec {
namespace {

// One iconv conversion descriptor, closed on every way out.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (isOpen()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool isOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
int utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

char32_t decodeUtf8At(const char* p, int length) {
    const auto b = [p](int i) { return static_cast<unsigned char>(p[i]); };
    switch (length) {
        case 4:
            return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
                   (b(3) & 0x3Fu);
        case 3:
            return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        case 2:
            return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        default:
            return b(0);
    }
}

enum class OnBad {
    Fail,       // the conversion fails
    Reference,  // "&#xHEX;" for a character the target cannot hold
    Replace,    // U+FFFD (as UTF-8) for a malformed byte
};

// Converts `input` with `cd` in one pass; only the places where iconv stops
// are handled one at a time.
bool convert(iconv_t cd, const QByteArray& input, OnBad onBad, QByteArray* out) {
    out->clear();
    out->resize(input.size() + input.size() / 4 + 16);
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    size_t used = 0;

    const auto append = [&](const QByteArray& bytes) {
        if (static_cast<size_t>(out->size()) - used < static_cast<size_t>(bytes.size()))
            out->resize(out->size() * 2 + bytes.size());
        memcpy(out->data() + used, bytes.constData(), bytes.size());
        used += bytes.size();
    };

    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    for (;;) {
        char* dst = out->data() + used;
        size_t dstLeft = static_cast<size_t>(out->size()) - used;
        const size_t rc = iconv(cd, inLeft ? &in : nullptr, &inLeft, &dst, &dstLeft);
        used = static_cast<size_t>(dst - out->data());
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        const int error = errno;
        if (error == E2BIG) {
            out->resize(out->size() * 2 + 16);
            continue;
        }
        if (error == EILSEQ && onBad == OnBad::Reference && inLeft > 0) {
            const int length =
                qMin(utf8Length(static_cast<unsigned char>(*in)), static_cast<int>(inLeft));
            append("&#x" + QByteArray::number(quint32(decodeUtf8At(in, length)), 16).toUpper() +
                   ';');
            in += length;
            inLeft -= length;
            continue;
        }
        if ((error == EILSEQ || error == EINVAL) && onBad == OnBad::Replace && inLeft > 0) {
            append(QByteArray("\xEF\xBF\xBD"));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        out->clear();
        return false;
    }
    out->resize(static_cast<qsizetype>(used));
    return true;
}

}  // namespace

bool isGbkEncodable(char32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return false;
    const QString text = QString::fromUcs4(&codePoint, 1);
    bool ok = false;
    toGbk(text, false, &ok);
    return ok;
}

QByteArray toGbk(const QString& text, bool xmlReferences, bool* ok) {
    if (ok) *ok = false;
    // Writers call this line by line; keep one descriptor per thread.
    thread_local Converter cd("GBK", "UTF-8");
    if (!cd.isOpen()) return {};
    const OnBad onBad = xmlReferences ? OnBad::Reference : OnBad::Fail;

    // Characters outside the basic plane are never in GBK, and glibc writes
    // the euro sign as the single byte 0x80, a code page 936 extension that
    // GBK and GB18030 readers (ours included) refuse. These are handled here;
    // iconv stopping at each of them would cost far more than a scan.
    QByteArray out;
    QByteArray part;
    const auto flush = [&](qsizetype from, qsizetype to) {
        if (from == to) return true;
        if (!convert(cd.get(), QStringView(text).mid(from, to - from).toUtf8(), onBad, &part))
            return false;
        out += part;
        return true;
    };
    const qsizetype n = text.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate() && c.unicode() != 0x20AC) continue;
        if (!flush(from, i) || !xmlReferences) return {};
        char32_t codePoint = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        } else if (c.isSurrogate()) {
            codePoint = QChar::ReplacementCharacter;  // a broken pair has no character
        }
        out += "&#x" + QByteArray::number(quint32(codePoint), 16).toUpper() + ';';
        from = i + 1;
    }
    if (!flush(from, n)) return {};
    if (ok) *ok = true;
    return out;
}

QString fromGb18030(const QByteArray& bytes, bool* ok) {
    if (ok) *ok = false;
    Converter cd("UTF-8", "GB18030");
    if (!cd.isOpen()) return {};
    QByteArray utf8;
    if (!convert(cd.get(), bytes, OnBad::Fail, &utf8)) return {};
    if (ok) *ok = true;
    return QString::fromUtf8(utf8);
}

namespace {

const char kUtf8Mark[] = "\xEF\xBB\xBF";

bool isIdeograph(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Punctuation and symbols that Chinese text carries besides its ideographs.
bool isChinesePunctuation(char32_t c) {
    return (c >= 0x2010 && c <= 0x2027) ||  // dashes, quotation marks, ellipsis
           c == 0x2030 ||                   // per mille
           (c >= 0x3000 && c <= 0x303F) ||  // CJK symbols and punctuation
           (c >= 0x3200 && c <= 0x33FF) ||  // enclosed and compatibility CJK
           (c >= 0xFE30 && c <= 0xFE4F) ||  // CJK compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF);    // full-width and half-width forms
}

// Whether every non-ASCII character of `text` belongs to Chinese text. The
// middle dot of minority names ("·", U+00B7) counts only beside an ideograph:
// alone it is what the GBK bytes of "路" read as in UTF-8.
bool isChineseText(const QString& text) {
    bool ideograph = false;
    bool middleDot = false;
    for (char32_t c : QStringView(text).toUcs4()) {
        if (c < 0x80) continue;
        if (isIdeograph(c)) {
            ideograph = true;
        } else if (c == 0x00B7) {
            middleDot = true;
        } else if (!isChinesePunctuation(c)) {
            return false;
        }
    }
    return ideograph || !middleDot;
}

std::optional<QString> strictUtf8(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

bool isValidGb18030(const QByteArray& bytes) {
    bool ok = false;
    fromGb18030(bytes, &ok);
    return ok;
}

}  // namespace

ListEncoding detectListEncoding(const QByteArray& bytes) {
    if (bytes.startsWith(kUtf8Mark)) return ListEncoding::Utf8WithMark;
    const std::optional<QString> utf8 = strictUtf8(bytes);
    if (!utf8) return ListEncoding::Gb18030;
    if (isChineseText(*utf8)) return ListEncoding::Utf8;
    // Valid UTF-8 that is not Chinese text: most likely GBK bytes that happen
    // to form UTF-8. Only when they are not valid GB18030 either is UTF-8 the
    // better reading.
    return isValidGb18030(bytes) ? ListEncoding::Gb18030 : ListEncoding::Utf8;
}

QString decodeListAs(const QByteArray& bytes, ListEncoding encoding, bool* ok) {
    if (ok) *ok = true;
    if (encoding != ListEncoding::Gb18030) {
        QByteArrayView view(bytes);
        if (encoding == ListEncoding::Utf8WithMark && bytes.startsWith(kUtf8Mark))
            view = view.sliced(3);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(view);
        if (ok) *ok = !utf8.hasError();
        return text;
    }
    bool gbOk = false;
    const QString gb = fromGb18030(bytes, &gbOk);
    if (gbOk) return gb;
    if (ok) *ok = false;
    // Malformed bytes: give the reading with replacement characters, and let
    // the caller know through `ok`.
    Converter cd("UTF-8", "GB18030");
    QByteArray replaced;
    if (cd.isOpen() && convert(cd.get(), bytes, OnBad::Replace, &replaced))
        return QString::fromUtf8(replaced);
    return QString(bytes.size(), QChar::ReplacementCharacter);
}

QString decodeList(const QByteArray& bytes, bool* ok) {
    return decodeListAs(bytes, detectListEncoding(bytes), ok);
}

}  // namespace textcodec
