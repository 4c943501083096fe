#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A list is a source of records, whatever file holds it: the lines of a
// comma-separated text or the rows of a workbook's first worksheet both give
// the same cleaned fields with their line (or row) number. The checks of the
// data sets and the one-transaction replace see only these records.
namespace batchimport {

// What a column of a list holds: how a workbook cell is read for it and how
// an export writes it.
enum class ColumnKind {
    Text,        // names, banks, purposes, codes
    Identifier,  // account, identity and bill numbers: text only, since a
                 // spreadsheet has already rounded one kept as a number
    Date,        // a cell formatted as a date reads as yyyymmdd
    Amount,      // yuan; exported as a number with two decimals
};

struct ListColumn {
    QString caption;  // the heading of an exported list; names the column in messages
    ColumnKind kind = ColumnKind::Text;
    // The text after "第" + n when a cell cannot stand for this column's
    // field (a truth value, an error value, a formula without its result).
    QString formatProblem;
};

// A data set's list: its columns in file order, and the last line on which a
// record may stand, the heading and empty lines counted.
struct ListLayout {
    QList<ListColumn> columns;
    int lastRecordLine = 0;
};

// One record of a list, as its file gave it.
struct ListRecord {
    int lineNo = 0;      // line of the text, row of the worksheet; 1 is the heading
    QStringList fields;  // cleaned; as many as the line or row holds
    // Not readable as fields at all (a line longer than any record, or in
    // bytes that do not read).
    bool malformed = false;
    // The first cell that cannot stand for its column's field, and whether
    // that is because it holds a number in an identifier column; -1 for none.
    int badColumn = -1;
    bool numberInIdentifier = false;
};

// The records of the list at `path` up to and including the first record
// beyond the layout's last line, which the import refuses. A workbook is
// told by its content (a zip), whatever the file is called; the old binary
// spreadsheet format is refused. On a refusal `records` is empty and
// `refusal` is the message to show, or the empty text for the import's own
// read-failure message.
struct ListReading {
    bool read = false;
    QList<ListRecord> records;
    QString refusal;
};
ListReading readList(const QString& path, const ListLayout& layout);

// Why the record's fields cannot be checked at all: "导入文件格式错误" for a
// record that is not made of the layout's fields (see isRecordOfFields), the
// numbered message of a
// cell that cannot stand for its column; the empty text when its fields can
// be checked. `n` is the record's number as its data set counts records.
QString recordRefusal(const ListRecord& record, const ListLayout& layout, int n);

}  // namespace batchimport
