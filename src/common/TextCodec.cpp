#include "common/TextCodec.h"

#include <iconv.h>

#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <vector>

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

const char kUtf8Euro[] = "\xE2\x82\xAC";
const char kUtf8Replacement[] = "\xEF\xBF\xBD";

// Converts `input` with `cd` in one pass; only the places where iconv stops
// are handled one at a time. With `euroByte`, a byte 0x80 where a character
// starts is code page 936's euro sign (GB18030 readers refuse it). `errors`
// counts the malformed bytes replaced.
bool convert(iconv_t cd, const QByteArray& input, OnBad onBad, QByteArray* out,
             bool euroByte = false, int* errors = nullptr) {
    if (errors) *errors = 0;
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
        if (error == EILSEQ && euroByte && inLeft > 0 && static_cast<unsigned char>(*in) == 0x80) {
            append(QByteArray(kUtf8Euro));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        if ((error == EILSEQ || error == EINVAL) && onBad == OnBad::Replace && inLeft > 0) {
            append(QByteArray(kUtf8Replacement));
            if (errors) ++*errors;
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

// How common a character is in the names and texts of a Chinese list, as a
// weight of its likelihood (a logarithm, higher is likelier). The set of
// GB2312, and its first level of 3,755 characters above all, holds nearly all
// text that is written; characters beyond it, symbols and letters of other
// scripts are what a wrong reading yields.
enum CharClass : quint8 {
    NotGb2312,
    Gb2312Level1,       // the common ideographs
    Gb2312Level2,       // the rarer ideographs
    Gb2312Punctuation,  // the punctuation row and the full-width ASCII row
    Gb2312Symbol,       // kana, Greek, Cyrillic, pinyin, box drawing ...
};

int weightOf(char32_t c, CharClass gbClass) {
    if (c < 0x80) return -4;
    if (c == QChar::ReplacementCharacter) return -40;  // malformed bytes
    switch (gbClass) {
        case Gb2312Level1:
            return -8;
        case Gb2312Level2:
            return -14;
        case Gb2312Punctuation:
            return -10;
        case Gb2312Symbol:
            return -22;
        case NotGb2312:
            break;
    }
    const bool ideograph = (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
                           (c >= 0x20000 && c <= 0x3FFFF);
    return ideograph ? -24 : -35;
}

// The GB2312 class of every character of the basic plane, made once from
// the code page itself.
class Gb2312Classes {
public:
    Gb2312Classes() : m_classes(0x10000, NotGb2312) {
        Converter cd("UTF-16LE", "GB2312");
        if (!cd.isOpen()) return;
        for (int row = 0xA1; row <= 0xF7; ++row) {
            for (int cell = 0xA1; cell <= 0xFE; ++cell) {
                char in[2] = {char(row), char(cell)};
                char out[4];
                char* inPtr = in;
                char* outPtr = out;
                size_t inLeft = 2;
                size_t outLeft = sizeof out;
                iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) ||
                    outLeft != 2)
                    continue;
                const char16_t unit = char16_t(quint8(out[0]) | (quint8(out[1]) << 8));
                m_classes[unit] = row >= 0xD8                  ? Gb2312Level2
                                  : row >= 0xB0                ? Gb2312Level1
                                  : row == 0xA1 || row == 0xA3 ? Gb2312Punctuation
                                                               : Gb2312Symbol;
            }
        }
    }
    CharClass of(char32_t c) const { return c < 0x10000 ? CharClass(m_classes[c]) : NotGb2312; }

private:
    std::vector<quint8> m_classes;
};

// How likely `text` is as what a list holds: the sum of its characters'
// weights. Two readings of the same bytes compare by it.
qint64 likelihood(const QString& text) {
    static const Gb2312Classes classes;
    qint64 sum = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            // Two statements: the order in which arguments are evaluated is
            // the compiler's choice, and GCC may read the low half twice.
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        sum += weightOf(c, classes.of(c));
    }
    return sum;
}

// `bytes` as UTF-8, malformed bytes as U+FFFD; `errors` counts them.
QString readUtf8(QByteArrayView bytes, int* errors) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    *errors = utf8.hasError() ? int(text.count(QChar::ReplacementCharacter)) : 0;
    return text;
}

// `bytes` in code page 936 as Windows writes it: GB18030 and the euro sign
// 0x80, malformed bytes as U+FFFD; `errors` counts them.
QString readCp936(const QByteArray& bytes, int* errors) {
    thread_local Converter cd("UTF-8", "GB18030");
    QByteArray utf8;
    if (!cd.isOpen() || !convert(cd.get(), bytes, OnBad::Replace, &utf8, true, errors)) {
        *errors = int(bytes.size());
        return QString(bytes.size(), QChar::ReplacementCharacter);
    }
    return QString::fromUtf8(utf8);
}

}  // namespace

ListEncoding detectListEncoding(const QByteArray& bytes) {
    if (bytes.startsWith(kUtf8Mark)) return ListEncoding::Utf8WithMark;
    int utf8Errors = 0;
    int gbErrors = 0;
    const QString utf8 = readUtf8(bytes, &utf8Errors);
    if (utf8Errors == 0 &&
        !std::any_of(bytes.begin(), bytes.end(), [](char b) { return b & 0x80; }))
        return ListEncoding::Utf8;  // ASCII reads the same either way
    const QString gb = readCp936(bytes, &gbErrors);
    if ((utf8Errors == 0) != (gbErrors == 0))
        return utf8Errors == 0 ? ListEncoding::Utf8 : ListEncoding::Gb18030;
    // Valid both ways (GBK names such as 濮峰波 are valid UTF-8, UTF-8 names
    // such as 王喆 valid GB18030), or neither: the reading whose characters
    // are the likelier text wins, UTF-8 on a tie.
    return likelihood(gb) > likelihood(utf8) ? ListEncoding::Gb18030 : ListEncoding::Utf8;
}

QString decodeListAs(const QByteArray& bytes, ListEncoding encoding, bool* ok) {
    int errors = 0;
    QString text;
    if (encoding == ListEncoding::Gb18030) {
        text = readCp936(bytes, &errors);
    } else {
        QByteArrayView view(bytes);
        if (encoding == ListEncoding::Utf8WithMark && bytes.startsWith(kUtf8Mark))
            view = view.sliced(3);
        text = readUtf8(view, &errors);
    }
    if (ok) *ok = errors == 0;
    return text;
}

QString decodeList(const QByteArray& bytes, bool* ok) {
    return decodeListAs(bytes, detectListEncoding(bytes), ok);
}

}  // namespace textcodec
