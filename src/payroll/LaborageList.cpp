/*
 * Builds the payroll grid's data and deletes single payroll rows. The queries come from the shared
 * payroll data set, and each list starts from the same layout before fillBatchList adds rows and
 * totals.
 */
#include "payroll/LaborageList.h"

#include "batch/BatchChange.h"
#include "batch/BatchList.h"
#include "batch/DataSets.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace payroll {

namespace {

const batch::DataSet& payrollSet() { return batch::dataSet(batch::DataSetId::Payroll); }

}  // namespace

ListData laborageListLayout() {
    ListData list;
    list.headers = batchListHeaders(payrollSet(), QStringLiteral("流水号"));
    // One width per column, 0 to 7 in the order of ListColumn; the 0 hides the serial number.
    list.widthsTwips = {420, 0, 2200, 1800, 1000, 2200, 1450, 2200};
    list.rightAligned = {ColAmount};
    list.find = {{ColAccNo, ColAccName, ColRemark}, {ColAmount}};
    return list;
}

ListData laborageList(DBAccess& db) {
    ListData list = laborageListLayout();
    fillBatchList(db, payrollSet().totalsQuery, payrollSet().listQuery, {ColAmount}, list);
    return list;
}

ListData laborageListHead(DBAccess& db) {
    ListData list = laborageListLayout();
    // The limit is appended as text, so listQuery must end where such a clause may follow. The
    // totals query stays unlimited and covers the whole batch.
    fillBatchList(db, payrollSet().totalsQuery, payrollSet().listQuery + QStringLiteral(" limit 1"),
                  {ColAmount}, list);
    return list;
}

bool laborageListHasData(DBAccess& db) {
    auto rs = db.query(payrollSet().listCountQuery);
    // A failed query counts as no data.
    return rs && !rs->eof() && rs->value(QStringLiteral("n")).toLongLong() > 0;
}

DeleteOutcome deleteLaborage(DBAccess& db, UserInterface& ui, const QString& serialNo) {
    if (!team::mayChangeBatch(db, ui, payrollSet().key)) return DeleteOutcome::Refused;
    if (!ui.question(QStringLiteral("是否确认要删除代发工资指令?")))
        return DeleteOutcome::Cancelled;
    if (batch::changeBatch(db, payrollSet().key, QStringLiteral("delete"), serialNo.trimmed(), [&] {
            return db.remove(QStringLiteral("delete from laborage where serial_no=?"),
                             {serialNo.trimmed()}) &&
                   db.changes() > 0;
        })) {
        ui.message(QStringLiteral("删除指令成功"));
        return DeleteOutcome::Deleted;
    }
    ui.message(QStringLiteral("删除指令失败"));
    return DeleteOutcome::Failed;
}

}  // namespace payroll
