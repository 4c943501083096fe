#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

#include "batch/ListSource.h"
#include "batch/ReplacedBatches.h"
#include "common/XmlRecordReader.h"

class DBAccess;
class UserInterface;

// What every batch import and file load shares, whatever its data set: where
// the records come from (a list, an upload file), where they go (the store,
// or nowhere for the whole-list check in ListCheck.h), and replacing a data
// set inside one transaction that is rolled back at the first bad record.
// Nothing here knows about transfers; payroll and bill pool use the same pieces.
namespace batchimport {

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

// --- replacing a data set -----------------------------------------------------

// The refusal of a record beyond what a list or file may hold.
inline const QString kTooManyRecords =
    QStringLiteral("导入文件记录条数超过最大处理数，文件导入被中止");

// Asked before an import or a load replaces a list that shows data.
inline const QString kReplaceQuestion = batch::kReplaceBatchQuestion;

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
    QString path;   // the list chosen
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

// "添加第" + n + "条记录中时发生错误，文件导入被中止": a record's insert failed.
QString insertFailedMessage(int n);

// The name of the file at `path`, without its folder, as a replaced batch
// keeps it.
QString fileNameOf(const QString& path);

struct ReplacePlan {
    QString clearStatement;  // fixed, e.g. "delete from payment"
    QString readFailure;     // e.g. "文件读写错误，导入批量付款文件失败"
    QString progressLabel;   // shown while many records are stored
    // Shown when the source turns out unreadable (e.g. "文本错误"); the empty
    // text shows nothing.
    QString unreadable;
    // The data set replaced ("transfers") and how ("import", "load"): the
    // team store's guard and the audit trail's entry, both inside the
    // transaction, so that a batch submitted meanwhile from another desk is
    // not replaced and a rolled-back replace leaves no entry.
    QString dataSet;
    QString action;
    // The file that replaces the batch (its name, without the folder), kept
    // with the batch replaced (ReplacedBatches.h).
    QString fileName;
};

enum class ReplaceOutcome {
    Committed,   // every record stored and committed; afterCommit has run
    Stopped,     // a record was refused or the data set could not be cleared
    Failed,      // the read-failure message has been shown
    Unreadable,  // the source could not be read; plan.unreadable has been shown
    Refused,     // the team store does not let the actor change the data set; said why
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

// Whether the actor may replace `dataSet` now (team::mayChangeBatch): asked
// first, before any question or chooser, so that a refused import asks
// nothing. A single store always passes.
bool mayReplace(DBAccess& db, UserInterface& ui, const QString& dataSet);

// The same for records already in memory: indexes 0 to `recordCount` - 1.
ReplaceOutcome replaceDataSet(DBAccess& db, UserInterface& ui, const ReplacePlan& plan,
                              int recordCount,
                              const std::function<RecordVerdict(int index)>& storeRecord,
                              const std::function<void()>& afterCommit = {});

}  // namespace batchimport
