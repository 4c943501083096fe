/*
 * Supports the find box of a list: ListFind names the searched columns and words the hint, and
 * RowFinder prepares the typed text once, then tests rows against it. Text columns are tried
 * before amount columns, and the first hit decides.
 */
#include "common/ListFind.h"

#include <algorithm>

namespace {

constexpr QChar kSeparator = QLatin1Char(',');

// Whether `text` holds `needle` when the separators of both are left out.
// Amounts are short, so the plain search costs less than copying them.
bool containsIgnoringSeparators(QStringView text, QStringView needle) {
    if (needle.isEmpty()) return true;
    for (qsizetype start = 0; start < text.size(); ++start) {
        // A match starting at a separator would equal the one starting just after it.
        if (text[start] == kSeparator) continue;
        qsizetype t = start;
        qsizetype n = 0;
        // For "234.5" in "1,234.50", start 0 fails on "1", start 1 is a comma, and start 2 matches
        // through the "5". Commas are skipped in the text alone, so the needle must come without
        // them.
        while (t < text.size() && n < needle.size()) {
            if (text[t] == kSeparator) {
                ++t;
                continue;
            }
            if (text[t] != needle[n]) break;
            ++t;
            ++n;
        }
        if (n == needle.size()) return true;
    }
    return false;
}

}  // namespace

QString ListFind::hint(const QStringList& headers) const {
    QList<int> columns = texts + amounts;
    std::sort(columns.begin(), columns.end());
    QStringList captions;
    for (int c : std::as_const(columns))
        if (c > 0 && c < headers.size()) captions << headers[c];
    // Headers include column 0, so c indexes them directly; rows lack it, hence c - 1 in
    // matches().
    return QStringLiteral("查找：") + captions.join(QStringLiteral("、"));
}

RowFinder::RowFinder(const ListFind& find, const QString& typed)
    : m_texts(find.texts), m_amounts(find.amounts), m_needle(typed.trimmed()) {
    m_amountNeedle = m_needle;
    m_amountNeedle.remove(kSeparator);
}

bool RowFinder::matches(const QStringList& row) const {
    if (m_needle.isEmpty()) return true;
    for (int c : m_texts)
        if (c >= 1 && c <= row.size() &&
            QStringView(row[c - 1]).contains(m_needle, Qt::CaseInsensitive))
            return true;
    for (int c : m_amounts)
        if (c >= 1 && c <= row.size() && containsIgnoringSeparators(row[c - 1], m_amountNeedle))
            return true;
    return false;
}
