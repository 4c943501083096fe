#include "common/Amount.h"

#include <limits>

std::optional<qint64> amountTextToFen(const QString& input) {
    const QString text = input.trimmed();
    int i = 0;
    // Leading zeros carry no value; skipping them keeps long zero runs exact.
    while (i < text.size() && text.at(i) == QLatin1Char('0')) ++i;
    qint64 yuan = 0;
    bool huge = false;
    bool digits = i > 0;
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i) {
        digits = true;
        if (yuan > 1000000000000000LL)
            huge = true;
        else
            yuan = yuan * 10 + (text.at(i).unicode() - '0');
    }
    qint64 cents = 0;
    int decimals = 0;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        for (++i; i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9';
             ++i) {
            if (++decimals > 2) return std::nullopt;
            cents = cents * 10 + (text.at(i).unicode() - '0');
        }
        if (decimals == 1) cents *= 10;
        digits = digits || decimals > 0;
    }
    if (i != text.size() || !digits) return std::nullopt;
    if (huge) return std::numeric_limits<qint64>::max();
    return yuan * 100 + cents;
}

std::optional<qint64> yuanTextToFen(const QString& input) {
    const auto fen = amountTextToFen(input);
    if (!fen || *fen > kMaxAmountFen) return std::nullopt;
    return fen;
}

char* writeYuanText(qint64 fen, char* end) {
    const bool negative = fen < 0;
    quint64 magnitude = negative ? quint64(-(fen + 1)) + 1 : quint64(fen);
    char* p = end;
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
    *--p = '.';
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) *--p = '-';
    return p;
}

QString fenToYuanText(qint64 fen) {
    char buffer[kYuanTextChars];
    char* const end = buffer + sizeof buffer;
    const char* text = writeYuanText(fen, end);
    return QString::fromLatin1(text, end - text);
}

// --- capitals -----------------------------------------------------------------

namespace amount_convert_detail {
namespace {

const QString kDigits = QStringLiteral("壹贰叁肆伍陆柒捌玖零");
const QString kPlaceUnits = QStringLiteral("仟佰拾个");
const QString kGroupUnits = QStringLiteral("千万亿兆");
const QChar kZero = QChar(u'零');

// 0 to 9; anything that is not a digit counts as 0.
int digitValue(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - u'0' : 0;
}

QChar digitChar(int d) { return kDigits.at(d - 1); }

}  // namespace

QString fractionDigits(const QString& text) {
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? QString() : text.mid(point + 1);
}

QString integerDigits(const QString& text) {
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? text : text.left(point);
}

QString groupInWords(const QString& group) {
    const int m = group.size();
    QString out;
    for (int k = 1; k <= m; ++k) {
        const int d = digitValue(group.at(k - 1));
        if (d != 0) {
            out += digitChar(d);
            if (k != m) out += kPlaceUnits.at(4 + k - m - 1);
        } else if (k != m) {
            out += kZero;
        }
    }
    return out;
}

QString digitGroup(const QString& digits, int group) {
    const int end = digits.size() - 4 * (group - 1);
    if (end <= 0) return QString();
    const int start = qMax(0, end - 4);
    return digits.mid(start, end - start);
}

QString collapseZeros(const QString& text) {
    if (text.isEmpty()) return text;
    QString out(text.at(0));
    for (int i = 1; i < text.size(); ++i) {
        if (text.at(i) == kZero && text.at(i - 1) == kZero) continue;
        out += text.at(i);
    }
    if (out.endsWith(kZero)) out.chop(1);
    return out;
}

QString integerInWords(const QString& digits) {
    const int groups = (digits.size() + 3) / 4;
    QString out;
    for (int g = groups; g >= 1; --g) {
        const QString part = digitGroup(digits, g);
        out = collapseZeros(out + groupInWords(part));
        if (g > 1 && g <= 4 && part != QLatin1String("0000")) out += kGroupUnits.at(g - 1);
    }
    return out;
}

QString fractionInWords(const QString& digits) {
    if (digits.size() == 2 && digits != QLatin1String("00")) {
        const int a = digitValue(digits.at(0));
        const int b = digitValue(digits.at(1));
        QString out;
        if (a != 0)
            out = QString(digitChar(a)) + QChar(u'角');
        else
            out = kZero;
        if (b > 0) out += QString(digitChar(b)) + QChar(u'分');
        return out;
    }
    if (digits.size() == 1) {
        const int d = digitValue(digits.at(0));
        if (d > 0) return QString(digitChar(d)) + QChar(u'角');
    }
    return QString();
}

QString dropLeadingZeros(const QString& text) {
    int i = 0;
    while (i < text.size() && text.at(i) == kZero) ++i;
    if (i >= text.size() - 1) return QString();
    return text.mid(i);
}

}  // namespace amount_convert_detail

QString toChineseAmount(const QString& amountText) {
    using namespace amount_convert_detail;
    const QString words = integerInWords(integerDigits(amountText));
    const QString fraction = fractionInWords(fractionDigits(amountText));
    if (!words.isEmpty()) return words + QChar(u'元') + fraction;
    return dropLeadingZeros(fraction);
}
