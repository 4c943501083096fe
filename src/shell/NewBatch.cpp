/*
 * Empties the transfer or payroll data set for the New command, after a permission check and, if
 * rows are shown, a confirmation, and keeps the old batch as a replaced one.
 */
#include "shell/NewBatch.h"

#include <QString>

#include "batch/BatchChange.h"
#include "batch/ReplacedBatches.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Team.h"

NewBatchOutcome newBatch(DBAccess& db, UserInterface& ui, BatchKind kind, bool listShowsRows) {
    const bool transfer = kind == BatchKind::Transfer;
    const QString dataSet = transfer ? QStringLiteral("transfers") : QStringLiteral("payroll");
    // Asked before the question below, so that nobody confirms a clearing that the store would
    // then refuse.
    if (!team::mayChangeBatch(db, ui, dataSet)) return NewBatchOutcome::Refused;
    if (listShowsRows && !ui.question(QStringLiteral("原有数据将被全部清空，请确认是否要继续?")))
        return NewBatchOutcome::Cancelled;
    // The emptying, the batch it empties kept and its audit entry stay
    // together or not at all.
    const batch::DataSet& set =
        batch::dataSet(transfer ? batch::DataSetId::Transfers : batch::DataSetId::Payroll);
    const bool emptied = batch::changeBatch(db, dataSet, QStringLiteral("new"), QString(), [&] {
        // The rows are kept first, as the delete leaves nothing to copy. If keeping them fails, &&
        // skips the delete and the whole change reports failure.
        return batch::keepReplacedBatch(db, set, batch::kReplacedByNew, QString()) &&
               db.remove(QStringLiteral("delete from ") + set.table);
    });
    if (!emptied) {
        // Another desk holding the store has been said already.
        if (!db.busy() && !db.conflicted())
            ui.message(transfer ? QStringLiteral("无法新建批量转账数据,数据库发生错误")
                                : QStringLiteral("无法新建代发工资数据,数据库发生错误"));
        return NewBatchOutcome::Failed;
    }
    return NewBatchOutcome::Emptied;
}
