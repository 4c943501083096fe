#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/XmlText.h"

class DBAccess;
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
};

// The lines of a list's text. A line ends at CR LF or at a lone CR; a lone LF
// stays inside its line. A line end after the last line starts no further line.
QList<ListLine> splitListLines(const QString& text);

// The record lines of a list's text: every line after the heading that is
// not empty, with its line number (empty lines count in the numbering).
QList<ListLine> listRecordLines(const QString& text);

// The list file as text (UTF-8 with a byte-order mark or valid UTF-8, otherwise
// GB18030). Nothing when the file cannot be read or its bytes fit neither.
std::optional<QString> readListFile(const QString& path);

// A field as the lists clean it: every double quote becomes a blank, leading and
// trailing blanks go, then every TAB, LF and CR inside is deleted, and every
// other character XML 1.0 cannot carry (C0 controls, U+FFFE, U+FFFF).
QString cleanField(const QString& field);

// Splits a line at every "," (there is no quoting) and cleans each field.
QStringList splitFields(const QString& line);

// --- upload files -------------------------------------------------------------

// An upload file read back: the parsed document and its `Record` elements in
// document order.
struct RecordFile {
    XmlDocument document;
    QList<_xmlNode*> records;
};

// Parses the file in the encoding it declares; nothing when it cannot be read
// or has no document element (a DOCTYPE is refused like a broken file).
std::optional<RecordFile> loadRecordFile(const QString& path,
                                         const QString& recordElement = QStringLiteral("Record"));

// The trimmed text of the first descendant element of each name, or the empty
// text where the record has none.
QStringList recordFields(_xmlNode* record, const QStringList& names);

// --- replacing a data set -----------------------------------------------------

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

// "第" + n + text: the numbered message of a refused record.
QString recordMessage(int n, const QString& text);
// "添加第" + n + "条记录中时发生错误，文件导入被中止": a record's insert failed.
QString insertFailedMessage(int n);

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

struct ReplacePlan {
    QString clearStatement;  // fixed, e.g. "delete from payment"
    QString readFailure;     // e.g. "文件读写错误，导入批量付款文件失败"
    QString progressLabel;   // shown while many records are stored
};

enum class ReplaceOutcome {
    Committed,  // every record stored and committed; afterCommit has run
    Stopped,    // a record was refused or the data set could not be cleared
    Failed,     // the read-failure message has been shown
};

// Begins a transaction, runs the clear statement ("清除原有数据时发生错误，文件
// 导入被中止" and a rollback when it fails), hands every record index from 0 to
// `recordCount` - 1 to `storeRecord` in order, and commits. The first record
// that is not stored rolls everything back before its messages are shown, so
// the previous data set comes back unchanged. `afterCommit` runs after a
// successful commit, before the caller's closing message. Large runs report
// their progress through the port.
ReplaceOutcome replaceDataSet(DBAccess& db, UserInterface& ui, const ReplacePlan& plan,
                              int recordCount,
                              const std::function<RecordVerdict(int index)>& storeRecord,
                              const std::function<void()>& afterCommit = {});

}  // namespace batchimport
