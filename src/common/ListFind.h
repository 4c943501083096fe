#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// What the find box above a list searches: the columns of accounts, names and
// purposes by their texts, case-insensitive, and the amounts as shown with
// their separators ignored, so that "1234.5" finds "1,234.50". Columns count
// as the list's do: 0 is the running number, data from 1.
struct ListFind {
    QList<int> texts;
    QList<int> amounts;

    bool isEmpty() const { return texts.isEmpty() && amounts.isEmpty(); }
    // The captions of the searched columns, in column order, for the box's
    // hint ("查找：收款人账号、收款人户名、……").
    QString hint(const QStringList& headers) const;
};

// Whether a row holds what was typed in one of the searched columns. Built
// once per keystroke and asked per row: nothing is copied per row.
class RowFinder {
public:
    RowFinder(const ListFind& find, const QString& typed);

    // True when nothing is sought (an empty or blank text): every row matches.
    bool seeksNothing() const { return m_needle.isEmpty(); }
    const QString& needle() const { return m_needle; }
    // `row` holds columns 1..n, as ListData::rows does.
    bool matches(const QStringList& row) const;

private:
    QList<int> m_texts;
    QList<int> m_amounts;
    QString m_needle;        // trimmed
    QString m_amountNeedle;  // without separators
};
