/*
 * Builds the batch-transfer list, deletes one instruction and tells whether the batch holds
 * anything. The full list and its one-row form pass through the same layout and filler and differ
 * only in the SQL, so their columns stay alike. The reading queries come from the transfers data
 * set; only the delete statement is written here.
 */
#include "transfer/TransferList.h"

#include "batch/BatchChange.h"
#include "batch/BatchList.h"
#include "batch/DataSets.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace transfer {

namespace {

const batch::DataSet& transfers() { return batch::dataSet(batch::DataSetId::Transfers); }

}  // namespace

ListData transferListLayout() {
    ListData list;
    list.headers = batchListHeaders(transfers(), QStringLiteral("流水号"));
    // One width for each of the columns 0 to 10. The 0 in second place hides the serial number,
    // which the row still carries.
    list.widthsTwips = {420, 0, 2200, 2000, 1000, 2000, 2000, 1000, 1500, 2000, 2000};
    list.rightAligned = {ColAmount};
    // At the window's opening size the names and the bank's full name would
    // push the amount out of sight.
    list.yielding = {ColPayAccName, ColRecAccName, ColRecBankName, ColRemark};
    list.find = {{ColRecAccNo, ColRecAccName, ColRemark}, {ColAmount}};
    return list;
}

namespace {

ListData transferRows(DBAccess& db, const QString& listSql) {
    ListData list = transferListLayout();
    fillBatchList(db, transfers().totalsQuery, listSql, {ColAmount}, list);
    return list;
}

}  // namespace

ListData transferList(DBAccess& db) { return transferRows(db, transfers().listQuery); }

ListData transferListHead(DBAccess& db) {
    // The limit is appended as text, so the list query must not end in a semicolon or a limit of
    // its own.
    return transferRows(db, transfers().listQuery + QStringLiteral(" limit 1"));
}

DeleteOutcome deleteInstruction(DBAccess& db, UserInterface& ui, const QString& serialNo) {
    // Asked before the question, so a refused user has nothing to confirm.
    if (!team::mayChangeBatch(db, ui, transfers().key)) return DeleteOutcome::Refused;
    if (!ui.question(QStringLiteral("是否确认要删除批量付款指令?")))
        return DeleteOutcome::Cancelled;
    if (batch::changeBatch(db, transfers().key, QStringLiteral("delete"), serialNo, [&] {
            return db.remove(QStringLiteral("delete from payment where serial_no=?"), {serialNo});
        })) {
        ui.message(QStringLiteral("删除指令成功"));
        return DeleteOutcome::Deleted;
    }
    ui.message(QStringLiteral("删除指令失败"));
    return DeleteOutcome::Failed;
}

bool transferListHasData(DBAccess& db) {
    auto rs = db.query(transfers().listCountQuery);
    // A failed query gives the same answer as an empty batch.
    return rs && !rs->eof() && rs->value(QStringLiteral("n")).toLongLong() > 0;
}

}  // namespace transfer
