#include "common/PublicSub.h"

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The leading part both normalisers share: no leading zeros, at least "0", and
// a digit before a leading point.
QString normaliseLeading(QString text) {
    int zeros = 0;
    while (zeros < text.size() && text.at(zeros) == QLatin1Char('0')) ++zeros;
    text.remove(0, zeros);
    if (text.isEmpty()) text = QStringLiteral("0");
    if (text.startsWith(QLatin1Char('.'))) text.prepend(QLatin1Char('0'));
    return text;
}

}  // namespace

bool isNumericText(const QString& text) {
    const int n = text.size();
    int i = 0;
    while (i < n && isBlank(text.at(i))) ++i;

    // Integer part: digit groups joined by single "," (a separator always sits
    // between two digits).
    int intDigits = 0;
    while (i < n) {
        if (isDigit(text.at(i))) {
            ++intDigits;
            ++i;
        } else if (text.at(i) == QLatin1Char(',') && intDigits > 0 && i + 1 < n &&
                   isDigit(text.at(i + 1))) {
            ++i;
        } else {
            break;
        }
    }

    int fracDigits = 0;
    bool point = false;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        point = true;
        ++i;
        while (i < n && isDigit(text.at(i))) {
            ++fracDigits;
            ++i;
        }
    }
    // "12." reads as a number, "." alone does not.
    if (intDigits == 0 && (!point || fracDigits == 0)) return false;

    while (i < n && isBlank(text.at(i))) ++i;
    return i == n;
}

bool isDigitText(const QString& text) {
    return !text.trimmed().isEmpty() && isNumericText(text) && !text.contains(QLatin1Char('.'));
}

bool isAccountNo(const QString& text) {
    if (text.size() == 29) {
        const QString joined = text.left(22) + text.right(6);
        return isNumericText(joined) && !text.contains(QLatin1Char('.')) &&
               text.indexOf(QLatin1Char('-')) == 22;
    }
    return isNumericText(text) && !text.contains(QLatin1Char('.'));
}

bool isDigitsOrDash(const QString& text) {
    for (const QChar c : text) {
        if (!isDigit(c) && c != QLatin1Char('-')) return false;
    }
    return true;
}

bool isAmountText(const QString& text) {
    if (!isNumericText(text)) return false;
    if (text.contains(QLatin1Char('-'))) return false;
    const int point = text.indexOf(QLatin1Char('.'));
    if (point < 0) return true;
    return text.size() - (point + 1) <= 2;
}

bool isLoginPassword(const QString& text) {
    if (text.isEmpty() || text.size() > 8) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!ok) return false;
    }
    return true;
}

namespace {

// Whether an amount is in the store's own form, as fen_to_yuan writes it
// ("1234.50": no leading zero, two decimals).
bool isStoreAmount(QStringView text) {
    const qsizetype size = text.size();
    const qsizetype digits = size - 3;
    if (digits < 1 || text.at(digits) != QLatin1Char('.')) return false;
    if (digits > 1 && text.at(0) == QLatin1Char('0')) return false;
    for (qsizetype i = 0; i < size; ++i)
        if (i != digits && !isDigit(text.at(i))) return false;
    return true;
}

// An amount in the store's own form grouped in one pass; the null text for
// any other form. The largest lists show an amount on every row.
QString groupStoreAmount(const QString& text) {
    if (!isStoreAmount(text)) return {};
    const qsizetype size = text.size();
    const qsizetype digits = size - 3;
    // Written in place: a list reload formats tens of thousands of these.
    const qsizetype commas = (digits - 1) / 3;
    if (commas == 0) return text;
    QString grouped(size + commas, Qt::Uninitialized);
    QChar* out = grouped.data();
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % 3 == 0) *out++ = QLatin1Char(',');
        *out++ = in[i];
    }
    for (qsizetype i = digits; i < size; ++i) *out++ = in[i];
    return grouped;
}

}  // namespace

QString formatAmount(const QString& text) {
    if (QString grouped = groupStoreAmount(text); !grouped.isNull()) return grouped;
    QString t = normaliseLeading(text);
    const int point = t.indexOf(QLatin1Char('.'));
    if (point >= 0)
        t = (t + QStringLiteral("00")).left(point + 3);
    else
        t += QStringLiteral(".00");
    return groupThousands(t);
}

QString formatAmountInput(const QString& text) {
    QString t = normaliseLeading(text);
    const int point = t.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        const int typed = t.size() - (point + 1);
        const QString grouped = groupThousands((t + QStringLiteral("00")).left(point + 3));
        return grouped.left(grouped.indexOf(QLatin1Char('.')) + 1 + typed);
    }
    const QString grouped = groupThousands(t + QStringLiteral(".00"));
    return grouped.left(grouped.size() - 3);
}

QString groupThousands(const QString& text) {
    if (text.size() < 7) return text;
    const QString plain = removeCommas(text);
    // Separators in odd places could leave too little for a head; without a
    // head there is nothing to separate.
    if (plain.size() <= 6) return plain;
    QString head = plain.left(plain.size() - 6);
    QString tail = plain.right(6);
    while (head.size() > 3) {
        tail = head.right(3) + QLatin1Char(',') + tail;
        head.chop(3);
    }
    return head + QLatin1Char(',') + tail;
}

QString fileAmount(const QString& text) {
    // The store's form is already the file's: every record of the largest
    // batch has one.
    return isStoreAmount(text) ? text : removeCommas(formatAmount(text));
}

QString removeCommas(const QString& text) {
    QString out = text;
    out.remove(QLatin1Char(','));
    return out;
}

int charCount(const QString& text) {
    int count = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}
