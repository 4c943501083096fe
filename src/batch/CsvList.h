#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;

// Reading a comma-separated list: its lines, bounded whatever the file holds,
// and the cleaned fields of each. The list source (ListSource) turns these
// into records; nothing else reads a list's text.
namespace batchimport {

// One line of a list with its number; line 1 is the heading.
struct ListLine {
    int lineNo = 0;
    QString text;
    // The line is longer than any record may be: it was not read, and the
    // reading ended there.
    bool tooLong = false;
    // The line's bytes do not read in the list's encoding; `text` is empty.
    bool undecodable = false;
};

// The longest line a list may hold, far beyond any valid record. A longer line
// is refused with "导入文件格式错误" instead of being held.
constexpr qsizetype kMaxListLineBytes = 64 * 1024;
// How far a list file is read at most. Only a device without end comes so far;
// the reading then ends as in a line too long.
constexpr qint64 kMaxListBytes = 256 * 1024 * 1024;

// The lines of a list's text. A line ends at CR LF or at a lone CR; a lone LF
// stays inside its line. A line end after the last line starts no further line.
QList<ListLine> splitListLines(const QString& text);

// The record lines of a list file, read line by line: every line after the
// heading that holds more than empty fields, up to and including the first
// one beyond `lastRecordLine` (the import refuses that one), or up to a line
// longer than kMaxListLineBytes, which ends the list as a `tooLong` line. The
// heading is passed over whatever it holds, and empty lines, and lines of
// nothing but commas, quotes and blanks (a spreadsheet's empty row), are
// counted, never held, so memory stays bounded whatever the file holds. With
// `recordsInFile`, the file is read on to its end and the records it holds,
// also those after the first one beyond the limit (counted, never held), are
// stored there.
// Lines end at CR LF or a lone CR, a lone LF staying inside its line; a file
// without any CR has LF line ends. The record lines are read in one encoding
// (UTF-8 or code page 936, as detectListEncoding decides from all of them); a
// line whose bytes do not read so is `undecodable`. Nothing when the file
// cannot be opened or read.
std::optional<QList<ListLine>> readListRecords(const QString& path, int lastRecordLine,
                                               int* recordsInFile = nullptr);
// The same from an open device.
std::optional<QList<ListLine>> readListRecords(QIODevice& device, int lastRecordLine,
                                               int* recordsInFile = nullptr);

// A field as the lists clean it: every double quote becomes a blank, leading and
// trailing blanks go, then every TAB, LF and CR inside is deleted. Other
// control characters stay, for recordFields to refuse.
QString cleanField(const QString& field);

// Splits a line at every "," (there is no quoting) and cleans each field.
QStringList splitFields(const QString& line);

// The cleaned fields of a record line that holds exactly `fieldCount` fields.
// Nothing when the line cannot be such a record, which the imports refuse with
// "导入文件格式错误": a line too long or in bytes that do not read, another
// count of fields, or a field holding a character that no upload file can
// carry (a NUL or another control character but TAB, LF and CR). Such a
// character is never deleted: what is left of an account or a name could
// pass the checks as another one.
std::optional<QStringList> recordFields(const ListLine& line, int fieldCount);
// Whether cleaned fields, however read, can be such a record: exactly
// `fieldCount` of them, none holding such a character.
bool isRecordOfFields(const QStringList& fields, int fieldCount);

}  // namespace batchimport
