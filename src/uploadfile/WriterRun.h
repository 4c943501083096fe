#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "batch/BatchList.h"  // kListChangedMessage, for WriterOutcome::ListChanged
#include "signing/SigningComponent.h"
#include "store/DBAccess.h"

class UserInterface;

// One upload-file writer: what the transfer, payroll and bill writers add to
// the common run.
struct WriterProfile {
    QString rootElement;  // "BPFile", "GZFile"
    QString extension;    // "plz", "dfz", "pjz"
    bool blankFirstRowStops = true;
    QString nothingToWrite;  // "无指令需要生成批量转账文件"
    QString completion;      // "批量转账文件生成完毕"
    QString failure;         // "文件读写错误，批量转账文件生成失败"
    QString signingPrompt;
    QString query;  // the fixed query; records are written in its order
    // The data set written ("transfers", "payroll", "bills-received",
    // "bills-issued"). For a declared data set the run asks about records that
    // look like duplicates and about a batch already written before the save
    // chooser. Every completed file is entered in the register of written
    // files under this name.
    QString dataSet;
    // The fixed statement of the list's totals as its reload reads them
    // (aliases totalNum and totalAmt). Read with the records in one read
    // transaction: when they no longer give the panels the list shows, the
    // batch changed since it was shown and nothing is written. Its count is
    // the number of records the file says it carries: a query that gives
    // another number of rows fails the run.
    QString totalsQuery;
    // The alias of the amount in `query` (yuan text, as fen_to_yuan gives
    // it), when the records carry one: every record's amount must pass the
    // checks of the imports (0 to 100000000000 yuan, at most two decimals)
    // before anything is signed. Sums of such amounts over the largest file
    // fit the total exactly.
    QString amountField;
    // Optional: why the data set cannot be written as it stands (the empty
    // text when it can). Asked first, before the signing component is made
    // and before the save chooser, so that a refused run asks nothing and
    // creates no file; the message is shown and the run fails.
    std::function<QString(DBAccess& db)> refusal;
    // The element lines of the record at `row`: names and unescaped values,
    // in order. Nothing ends the run through the failure path (e.g. a missing
    // amount). The rows are streamed: `row` is the statement's current row,
    // valid only during the call, read from the engine once for the content
    // digest and the elements both. A profile may look its columns up once
    // (columnIndex) and read the fields by index, much quicker than by name
    // in large runs.
    std::function<std::optional<QList<QPair<QString, QString>>>(
        const DBAccess::RawRow& row, int orderNo, const QString& dateText)>
        recordElements;
};

// The fields of a writer query's rows by column, for a profile's
// recordElements. The columns are looked up by name on the first record of a
// run and read by index after that: by name, every field of 32,767 records
// would be a search through the column names. As RecordSet reads them, a
// missing column reads as a null and a null as the empty text. A text equal
// to the one above it in its column is given as that same string, not decoded
// again: a batch's payer and purpose are mostly the same on every row.
class RecordColumns {
public:
    explicit RecordColumns(QList<const char*> names) : m_names(std::move(names)) {}
    // Moves to `row`, the record of `orderNo` (1 for the first, when the
    // columns are looked up).
    void moveTo(const DBAccess::RawRow& row, int orderNo);
    bool isNull(int column) const;
    QString text(int column);

private:
    QList<const char*> m_names;
    QList<int> m_indexes;
    std::vector<QString> m_above;
    const DBAccess::RawRow* m_row = nullptr;
};

// What the run reads of the screen: the data set's grid and the status bar as
// the last reload left them.
struct WriterInput {
    int gridRows = 0;    // header row included
    QString firstCell;   // row 1, column 1
    QString panelCount;  // status-bar panel 2
    QString panelTotal;  // status-bar panel 4
    // Set by the command-line companion: the output path, instead of the save
    // chooser (it has already decided about overwriting).
    std::optional<QString> presetPath;
    // Reloads the list, when the store no longer holds the batch it shows.
    std::function<void()> listChanged;
    // For tests: a fixed date and GUID.
    std::optional<QDate> date;
    std::optional<QString> guid;
};

// WrittenUnrecorded: the file is complete and in place, but the register of
// written files could not take it (the user was told why).
enum class WriterOutcome {
    Written,
    NothingToWrite,
    Cancelled,
    Failed,
    ListChanged,
    WrittenUnrecorded,
    // The team store writes only a batch approved as it stands; the state
    // has been shown. Nothing was written.
    Refused,
};

// Shown, with the store's reason, when a file was written but could not be
// entered in the register of written files.
extern const QString kUnrecordedMessage;
// Shown before the failure message when a batch has more records than an
// upload file can number.
extern const QString kTooManyRecordsMessage;

// The writer run: envelope, upload document, digest text, the signing calls in
// their order, the closing blocks, and the failure path that closes and
// deletes the chosen file. Every message goes through `ui`. A failure after a
// path was chosen leaves no file there, not even an older one the user agreed
// to replace: it could be uploaded as if it were the new one.
WriterOutcome runWriter(DBAccess& db, UserInterface& ui, const WriterProfile& profile,
                        const WriterInput& input, const SigningComponentFactory& factory,
                        QString* writtenPath = nullptr);
