#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

#include "batch/ListSource.h"
#include "common/XmlRecordReader.h"

class DBAccess;
class QIODevice;
class UserInterface;

// What every batch import and file load shares, whatever its data set: reading
// a comma-separated list, reading the records of an upload file, and replacing
// a data set inside one transaction that is rolled back at the first bad record.
// Nothing here knows about transfers; payroll and bill pool use the same pieces.
namespace batchimport {

// --- comma-separated lists ----------------------------------------------------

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

// --- reading records while they are stored ------------------------------------

// Where the records of a replacement come from, read while they are stored.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    // Moves to the next record; false when there is none or reading stopped.
    virtual bool next() = 0;
    // Whether the whole input is readable, reading what is left of it. Asked
    // at the end and after a refused record: an unreadable file is reported
    // as such, whatever its records held, and nothing of it is kept.
    virtual bool readable() = 0;
    // How far the reading is, for the progress display: done and total in one
    // unit (records, KiB); a total of 0 shows no progress.
    virtual qint64 done() const = 0;
    virtual qint64 total() const = 0;
};

// --- upload files -------------------------------------------------------------

// The records of an upload file, read as a stream (XmlRecordReader): every
// `Record` element at any depth in document order, with the trimmed text of
// the first element of each field name inside it, or the empty text.
class RecordFileStream final : public RecordSource {
public:
    RecordFileStream(const QString& path, const QStringList& fields,
                     const QString& recordElement = QStringLiteral("Record"));

    bool next() override;
    bool readable() override;
    qint64 done() const override { return m_reader.bytesRead() / 1024; }
    qint64 total() const override { return m_reader.size() / 1024; }

    // The current record's field values, in the order of `fields`.
    const QStringList& values() const { return m_values; }
    XmlRecordReader& reader() { return m_reader; }

private:
    XmlRecordReader m_reader;
    QStringList m_values;
};

// What the handler of one record decided.
struct RecordVerdict {
    enum Kind { Stored, Stop, Unexpected };
    Kind kind = Stored;
    QStringList messages;  // shown in order after the rollback (Stop)

    static RecordVerdict stored() { return {Stored, {}}; }
    static RecordVerdict stop(const QString& message) { return {Stop, {message}}; }
    static RecordVerdict stop(const QStringList& messages) { return {Stop, messages}; }
    // A failure the import does not expect (a query without result, too many
    // records): the read-failure message of the import.
    static RecordVerdict unexpected() { return {Unexpected, {}}; }
};

// --- where the records go -----------------------------------------------------

// Where an import's rows go: into the store, inside the import's transaction,
// or nowhere, for the whole-list check, which only asks whether the store
// would take them and changes nothing. The per-record code of an import is
// written once against this and serves both.
class RecordTarget {
public:
    virtual ~RecordTarget() = default;
    // Adds a row with a fixed statement; false when the store refuses it (the
    // store has said why) or would refuse it.
    virtual bool insert(const QString& sql, const QVariantList& params) = 0;
    // Whether rows are only checked, not stored: master data that an import
    // adds on the way is then left alone.
    virtual bool checkOnly() const = 0;
};

// The store itself.
class StoreTarget final : public RecordTarget {
public:
    explicit StoreTarget(DBAccess& db) : m_db(db) {}
    bool insert(const QString& sql, const QVariantList& params) override;
    bool checkOnly() const override { return false; }

private:
    DBAccess& m_db;
};

// Nothing is stored. A row is taken when every value the statement converts
// with yuan_to_fen is an amount the store accepts (yuanTextToFen), the one
// thing of a row that the store itself refuses.
class CheckTarget final : public RecordTarget {
public:
    bool insert(const QString& sql, const QVariantList& params) override;
    bool checkOnly() const override { return true; }
};

// --- checking a whole list ----------------------------------------------------

struct ListProblem {
    int n = 0;        // the record's number, as the import's messages give it
    int lineNo = 0;   // the line of the file
    QString message;  // what the import would show (several joined by a line end)
};

struct ListCheckReport {
    bool read = false;  // false: the file could not be read, see `failure`
    QString failure;
    int records = 0;      // records looked at
    int fileRecords = 0;  // records the file holds, also beyond the limit
    int maxRecords = 0;   // records a list may hold when it has no empty line
    QString sheet;        // the worksheet read; empty for a text list
    QList<ListProblem> problems;
    bool passed() const { return read && problems.isEmpty(); }
};

// The closing line of a check: how many records were checked and how many
// were refused, the records of a list beyond its limit and the worksheet
// read. The desktop and the companion show the same words.
QString checkSummary(const ListCheckReport& report);

// How a data set numbers its records in its messages.
enum class RecordNumbering { ByRecord, ByLine };

// Reads the whole list and hands every record to `checkRecord` (the import's
// handler of one record, against a CheckTarget), collecting every refusal
// instead of stopping at the first. A record the import would not expect (an
// amount that is no number at all) is reported with `readFailure`. The list is
// read as the import reads it, so the check ends where the import's limit of
// lines does, with the same message.
ListCheckReport checkList(
    const QString& path, const ListLayout& layout, const QString& readFailure,
    RecordNumbering numbering,
    const std::function<RecordVerdict(const ListRecord&, int n)>& checkRecord);

// --- replacing a data set -----------------------------------------------------

// The refusal of a list line that cannot be a record (see recordFields).
inline const QString kListFormatError = QStringLiteral("导入文件格式错误");
// The refusal of a record beyond what a list or file may hold.
inline const QString kTooManyRecords =
    QStringLiteral("导入文件记录条数超过最大处理数，文件导入被中止");

// Asked before an import or a load replaces a list that shows data.
inline const QString kReplaceQuestion = QStringLiteral(
    "文件导入时原有数据将被全部清空，请先用“生成上传文件”功能保存，请确认是否要继续?");

// The steps a person takes part in, in the order they come. The desktop asks
// its chooser and reloads its grid here; the command-line companion passes a
// fixed path and prints.
struct ImportSteps {
    // The list shows data: ask before it is replaced.
    bool listShowsData = false;
    // After the question: the file to read; the empty text when none was chosen.
    std::function<QString()> chooseFile;
    // After the commit, before the closing message: reload the list.
    std::function<void()> afterCommit;
};

// The first steps of every import and load: the question when the list shows
// data, then the chooser. Nothing when the question was answered with Cancel;
// otherwise the chosen path (blank when none was chosen).
std::optional<QString> confirmAndChooseFile(UserInterface& ui, const ImportSteps& steps);

// The opening steps every list import shares: the question when the list
// shows data, the chooser ("未选择导入文件" when nothing was chosen) and the
// bounded reading of the records, from a text or a workbook (`readFailure`
// shown when the file cannot be read, the workbook's own refusal when it is
// not one the import can take). `records` holds the records when `status` is
// Read.
struct OpenedList {
    enum Status { Read, Cancelled, NoFile, Failed };
    Status status = Read;
    QList<ListRecord> records;
    QString sheet;  // the worksheet read; empty for a text list

    // The status in a data set's own result type, whose enumerators carry
    // the same names.
    template <class Result>
    Result as() const {
        switch (status) {
            case Cancelled:
                return Result::Cancelled;
            case NoFile:
                return Result::NoFile;
            default:
                return Result::Failed;
        }
    }
};
OpenedList openList(UserInterface& ui, const ImportSteps& steps, const ListLayout& layout,
                    const QString& readFailure);

// An import's closing message, with the worksheet it read for a workbook.
QString withSheetRead(const QString& message, const QString& sheet);

// The words that follow an amount message when the amount is a number with
// more than two decimals (a spreadsheet's formula result): the value and the
// advice to round it to fen in the spreadsheet. Empty for any other text.
QString roundToFenAdvice(const QString& amount);

// "第" + n + text: the numbered message of a refused record.
QString recordMessage(int n, const QString& text);
// "添加第" + n + "条记录中时发生错误，文件导入被中止": a record's insert failed.
QString insertFailedMessage(int n);

struct ReplacePlan {
    QString clearStatement;  // fixed, e.g. "delete from payment"
    QString readFailure;     // e.g. "文件读写错误，导入批量付款文件失败"
    QString progressLabel;   // shown while many records are stored
    // Shown when the source turns out unreadable (e.g. "文本错误"); the empty
    // text shows nothing.
    QString unreadable;
};

enum class ReplaceOutcome {
    Committed,   // every record stored and committed; afterCommit has run
    Stopped,     // a record was refused or the data set could not be cleared
    Failed,      // the read-failure message has been shown
    Unreadable,  // the source could not be read; plan.unreadable has been shown
};

// Begins a transaction, runs the clear statement ("清除原有数据时发生错误，文件
// 导入被中止" and a rollback when it fails), hands every record of `source` to
// `storeRecord` as it is read, with its index from 0, and commits. The first
// record that is not stored rolls everything back before its messages are
// shown, so the previous data set comes back unchanged; so does a source that
// turns out unreadable, at its end or after a refused record. `afterCommit`
// runs after a successful commit, before the caller's closing message. Large
// runs report their progress through the port.
ReplaceOutcome replaceDataSet(DBAccess& db, UserInterface& ui, const ReplacePlan& plan,
                              RecordSource& source,
                              const std::function<RecordVerdict(int index)>& storeRecord,
                              const std::function<void()>& afterCommit = {});

// The same for records already in memory: indexes 0 to `recordCount` - 1.
ReplaceOutcome replaceDataSet(DBAccess& db, UserInterface& ui, const ReplacePlan& plan,
                              int recordCount,
                              const std::function<RecordVerdict(int index)>& storeRecord,
                              const std::function<void()>& afterCommit = {});

}  // namespace batchimport
