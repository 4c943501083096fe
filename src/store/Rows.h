#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUtf8StringView>
#include <QVariant>
#include <functional>
#include <vector>

class DBAccess;

// The rows a statement gives, as the data-access object hands them out and a
// back end fills them: apart from both, so that neither includes the other.

// Whether a field's text equals the text above it, for a back end or a reader
// of raw rows that shares repeated texts down a column instead of decoding
// each. Most unequal texts (serial numbers, accounts) differ in their last
// character, so that is looked at first; a UTF-16 text longer than the UTF-8
// bytes cannot be the same text.
bool sameTextAsAbove(const QString& above, QUtf8StringView utf8);

// A client-side record set: every row is fetched when the statement runs, so
// the count is exact before the first row is read. Fields are found by column
// name or alias (letter case ignored); a null stays a null QVariant, apart from
// the empty text.
class RecordSet {
public:
    RecordSet() = default;
    RecordSet(QStringList columns, std::vector<std::vector<QVariant>> rows);

    bool eof() const { return m_pos >= m_rows.size(); }
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    void moveNext() { ++m_pos; }
    void moveFirst() { m_pos = 0; }
    void close();

    // Field of the current row; an unknown name gives a null value.
    QVariant value(const QString& name) const;
    // The field as text; null gives the empty text.
    QString text(const QString& name) const;
    bool isNull(const QString& name) const;

    // Bulk access for grids and writers.
    const QStringList& columns() const { return m_columns; }
    int columnIndex(const QString& name) const;
    const std::vector<std::vector<QVariant>>& rows() const { return m_rows; }
    // The fields of the current row; at the end an empty row.
    const std::vector<QVariant>& currentRow() const;

    // For a back end: makes `row` the only row, and the current one, and
    // gives the row held before back in `row`: a statement streamed row by
    // row hands out one record set, refilled in place.
    void holdOnly(std::vector<QVariant>& row);

private:
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    size_t m_pos = 0;
};

// A reading statement's rows handed one at a time (DBAccess::queryRows).
using StoreRowVisitor = std::function<bool(const RecordSet& row)>;

// The current row of a statement stepped by queryRawRows, valid only inside
// the visitor's call. The back end lays out the row's fields once per row;
// reading one is then a look into that row.
class StoreRawRow {
public:
    enum Kind { Null, Integer, Text, Other };
    // A field as the back end read it. `bytes`: UTF-8 for a text, the
    // engine's decimal form for a number, the bytes of a binary value.
    struct Field {
        Kind kind = Null;
        bool binary = false;  // an Other that is bytes, not a real number
        double real = 0;      // an Other that is a real number
        QByteArrayView bytes;
    };
    StoreRawRow(const QStringList& names, const std::vector<Field>& fields)
        : m_names(names), m_fields(fields) {}
    // The column of that name (letter case ignored), or -1.
    int columnIndex(const QString& name) const;
    int columnCount() const { return int(m_names.size()); }
    bool isNull(int column) const { return kind(column) == Null; }
    Kind kind(int column) const { return m_fields[size_t(column)].kind; }
    bool isText(int column) const { return kind(column) == Text; }
    bool isInteger(int column) const { return kind(column) == Integer; }
    QByteArrayView bytes(int column) const { return m_fields[size_t(column)].bytes; }
    // The column as query() gives it.
    QVariant value(int column) const;
    // The column as text, as query()'s value of it gives it (a null gives the
    // empty text).
    QString text(int column) const;
    // By name, as RecordSet reads fields: a missing column reads as a null.
    bool isNull(const QString& name) const;
    QString text(const QString& name) const;

private:
    const QStringList& m_names;
    const std::vector<Field>& m_fields;
};

using StoreRawRowVisitor = std::function<bool(const StoreRawRow& row)>;
