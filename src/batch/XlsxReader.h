#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Reading a worksheet of an Office Open XML workbook (.xlsx) as a
// stream: the zip members are inflated piece by piece (libzip) into libxml2's
// push parser, so neither the workbook nor a worksheet is ever held whole.
// What a list needs of a workbook and nothing more: cell values, their kind,
// whether a number is formatted as a date, and the workbook's date system.
namespace xlsx {

enum class Failure {
    None,
    CannotRead,   // the file cannot be opened or read
    NotWorkbook,  // a zip, but no workbook with a worksheet inside
    Encrypted,    // protected with a password
    Corrupt,      // the zip or the XML inside is broken
    TooLarge,     // a member unpacks beyond kMaxPartBytes (a zip bomb), or too much text
};

// The most any member of the workbook may unpack to. Far beyond the parts of
// any list (a 500-row worksheet is about 100 KB), and bounds the time and
// memory a hostile zip can take.
constexpr qint64 kMaxPartBytes = 64 * 1024 * 1024;
// The most characters the shared-string table may hold; it is the one part
// kept in memory while the worksheet is read.
constexpr qint64 kMaxSharedStringChars = 8 * 1024 * 1024;

struct Cell {
    enum class Kind {
        Text,     // a shared or inline string, or a formula's cached text
        Number,   // `number`, also a formula's cached number
        IsoDate,  // a date cell written as ISO 8601 text (`text`)
        Boolean,
        Error,    // "#N/A", "#DIV/0!" ...
        NoValue,  // a formula saved without its result
    };
    int column = 0;  // from 0 (column A)
    Kind kind = Kind::Text;
    QString text;
    double number = 0;
    bool dateFormat = false;  // a number whose format shows a date
};

struct Row {
    int rowNo = 0;      // from 1, as the spreadsheet numbers it
    QList<Cell> cells;  // in column order; only cells that hold something
};

// Reads the rows of the first worksheet in the workbook's order, handing each
// row that holds a cell to `row` in order; rows without cells are not handed
// (the gap shows in rowNo). Reading stops when `row` returns false.
// `date1904` is set to the workbook's date system before the first row.
Failure readFirstWorksheet(const QString& path, bool* date1904,
                           const std::function<bool(const Row&)>& row);
// The same for the worksheet `index` (from 0) in the order of the sheet tabs,
// chart sheets not counted. `names`, when given, receives the names of all
// worksheets in that order, as soon as the workbook part has been read.
Failure readWorksheet(const QString& path, int index, bool* date1904, QStringList* names,
                      const std::function<bool(const Row&)>& row);

// A number as a spreadsheet's General format shows it: at most 15
// significant digits, so the noise of binary fractions disappears
// (0.30000000000000004 reads "0.3"), an exponent only for very large or small
// values ("1E+21").
QString generalNumberText(double value);

// The day a date serial stands for, in the 1900 date system (day 1 is
// 1900-01-01, with the spreadsheet's fictitious 1900-02-29 as day 60) or the
// 1904 one (day 0 is 1904-01-01). The time of day is dropped. Nothing for
// serials that name no day.
std::optional<QDate> serialDate(double serial, bool date1904);

// Whether a number format shows a date or time: the built-in date formats by
// id, or a format code with date or time letters outside quotes and brackets.
bool isDateFormat(int numFmtId, const QString& formatCode);

}  // namespace xlsx
