#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A list is a source of records, whatever file holds it: the lines of a
// comma-separated text or the rows of a workbook's first worksheet both give
// the same cleaned fields with their line (or row) number. The checks of the
// data sets and the one-transaction replace see only these records.
namespace batchimport {

// The refusal of a list line that cannot be a record (see isRecordOfFields).
inline const QString kListFormatError = QStringLiteral("导入文件格式错误");

// "第" + n + text: the numbered message of a refused record.
QString recordMessage(int n, const QString& text);

// What a column of a list holds: how a workbook cell is read for it and how
// an export writes it.
enum class ListColumnKind {
    Text,        // names, banks, purposes, codes
    Identifier,  // account, identity and bill numbers: text only, since a
                 // spreadsheet has already rounded one kept as a number
    Date,        // a cell formatted as a date reads as yyyymmdd
    Amount,      // yuan; exported as a number with two decimals
};

struct ListColumn {
    QString caption;  // the heading of an exported list; names the column in messages
    ListColumnKind kind = ListColumnKind::Text;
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
    // A text list's line as read, for the hints of a refusal; empty for a
    // worksheet row.
    QString text;
    // Not readable as fields at all (a line longer than any record, or in
    // bytes that do not read, which `undecodable` tells).
    bool malformed = false;
    bool undecodable = false;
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
// The worksheet read is the first one; when it holds no record while a later
// one does, the workbook is refused, naming both.
// With `countAll`, the file is read on to its end and `fileRecords` counts
// every record it holds, also those beyond the first one past the limit.
struct ListReading {
    bool read = false;
    QList<ListRecord> records;
    QString refusal;
    QString sheet;        // the name of the worksheet read; empty for a text list
    int fileRecords = 0;  // with countAll
};
ListReading readList(const QString& path, const ListLayout& layout, bool countAll = false);

// A date as a spreadsheet writes it into a list ("2024-01-05",
// "2024/1/5 0:00", "2024年03月15日") as yyyymmdd; any other text, also one
// naming no day ("2024-02-30"), unchanged.
QString listDateText(const QString& text);

// Why the record's fields cannot be checked at all: "导入文件格式错误" for a
// record that is not made of the layout's fields (see isRecordOfFields),
// followed by its line and what is wrong with it (the count of fields found
// and wanted, with a hint for a quoted amount with thousands separators or a
// line separated by semicolons); the numbered message of a cell that cannot
// stand for its column (also a number written into an identifier column of a
// text, "6.22202123456789E+018"); the empty text when its fields can be
// checked. `n` is the record's number as its data set counts records.
QString recordRefusal(const ListRecord& record, const ListLayout& layout, int n);

}  // namespace batchimport
