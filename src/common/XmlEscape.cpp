#include "common/XmlEscape.h"

QString xmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

namespace {

// The length of the run of characters at `i` that XML 1.0 can carry: 1, or 2
// for a surrogate pair; 0 when the character at `i` is one it cannot carry.
int xmlCharLength(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\r' ? 1 : 0;
    if (c < 0xD800) return 1;
    if (c <= 0xDBFF)
        return i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()) ? 2 : 0;
    if (c <= 0xDFFF) return 0;
    return c == 0xFFFE || c == 0xFFFF ? 0 : 1;
}

}  // namespace

bool isXmlText(QStringView text) {
    for (qsizetype i = 0; i < text.size();) {
        const int length = xmlCharLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

QString removeNonXmlChars(const QString& text) {
    if (isXmlText(text)) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const int length = xmlCharLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        out += QStringView(text).mid(i, length);
        i += length;
    }
    return out;
}
