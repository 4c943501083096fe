/*
 * Deletes all rows of one data set, payment or laborage, after a confirmation where one is due,
 * and reports a failed delete itself.
 */
#include "shell/NewBatch.h"

#include <QString>

#include "common/UserInterface.h"
#include "store/DBAccess.h"

NewBatchOutcome newBatch(DBAccess& db, UserInterface& ui, BatchKind kind, bool listShowsRows) {
    // With no rows showing the question is skipped, but the delete still runs.
    if (listShowsRows && !ui.question(QStringLiteral("原有数据将被全部清空，请确认是否要继续?")))
        return NewBatchOutcome::Cancelled;
    const bool transfer = kind == BatchKind::Transfer;
    if (!db.remove(transfer ? QStringLiteral("delete from payment")
                            : QStringLiteral("delete from laborage"))) {
        ui.message(transfer ? QStringLiteral("无法新建批量转账数据,数据库发生错误")
                            : QStringLiteral("无法新建代发工资数据,数据库发生错误"));
        return NewBatchOutcome::Failed;
    }
    return NewBatchOutcome::Emptied;
}
