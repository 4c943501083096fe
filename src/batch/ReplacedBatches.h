#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "batch/DataSets.h"

class DBAccess;
class UserInterface;

// The batches an import, a file load, 新建 or a restore replaced, kept in the
// store so that a clerk who answered the question by mistake gets the batch
// back: every stored column of every record as it was, in its order, with
// count, total, when, why and by whom. The last kKeptPerDataSet of each data
// set are kept; an older one goes in the transaction that keeps a newer one.
namespace batch {

constexpr int kKeptPerDataSet = 10;

// Asked before a batch that holds records is replaced by another: an
// import's, a file load's and a restore's question.
inline const QString kReplaceBatchQuestion = QStringLiteral(
    "文件导入时原有数据将被全部清空，请先用“生成上传文件”功能保存，请确认是否要继续?");

// Why a batch was replaced, as the replace's action word says it.
inline const QString kReplacedByImport = QStringLiteral("import");
inline const QString kReplacedByLoad = QStringLiteral("load");
inline const QString kReplacedByNew = QStringLiteral("new");
inline const QString kReplacedByRestore = QStringLiteral("restore-batch");

// Keeps the records `set` holds now, inside the caller's transaction (the
// replace's), before they are cleared: `reason` one of the words above,
// `fileName` the file that replaces them or empty. An empty batch is not
// kept. False when the store failed; the caller then rolls back, so that a
// batch is never replaced without being kept.
bool keepReplacedBatch(DBAccess& db, const DataSet& set, const QString& reason,
                       const QString& fileName);

struct KeptBatch {
    qint64 id = 0;
    QString replacedAt;  // as stored: local ISO 8601 with the offset
    QString reason;      // the action word
    QString fileName;
    QString userName;  // the team store's user; empty on a single store
    int count = 0;
    qint64 totalFen = 0;
};

// The kept batches of `set`, newest first; nothing when the store could not
// be read.
std::optional<QList<KeptBatch>> keptBatches(DBAccess& db, const DataSet& set);

// "2027-01-02 10:15:00"
QString keptTimeText(const KeptBatch& kept);
// "导入清单（工资.xlsx）", "上传文件导入（…）", "新建", "恢复以前的批次"
QString keptReasonText(const KeptBatch& kept);

enum class RestoreOutcome {
    Restored,   // the kept batch is the data set now; the one it replaced is kept
    Cancelled,  // the question was answered with Cancel; nothing changed
    Refused,    // the team store does not let the actor change the batch; said why
    Missing,    // no such kept batch (kept no more); said so
    Failed,     // the store failed; said so; nothing changed
};

// Brings the kept batch `id` of `set` back in place of the batch the data set
// holds: asks the import's question first when the data set holds records,
// then, in one transaction, keeps the current batch (why: restore), puts the
// kept records back in their order and notes the change as any change of the
// batch (on a team store it is 制单中 again, made by the actor). The restored
// batch leaves the kept ones: it is the data set's batch again.
RestoreOutcome restoreBatch(DBAccess& db, UserInterface& ui, const DataSet& set, qint64 id);

}  // namespace batch
