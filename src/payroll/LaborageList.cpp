/*
 * Reads the payroll batch for its tab and deletes single rows from it. laborageListLayout supplies
 * the empty grid, and the two list functions fill it through fillBatchList from a totals query and
 * a row query. laborageListHasData repeats the row query's joins, so its answer agrees with what
 * would be listed.
 */
#include "payroll/LaborageList.h"

#include "batch/BatchList.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"

namespace payroll {

// The writer's profile uses this statement too, so a change here also reaches the upload file's
// totals.
const QString kTotalsSql = QStringLiteral(
    "select count(pay_amount) as totalNum,fen_to_yuan(sum(pay_amount)) as totalAmt "
    "from laborage");

namespace {

// Selects seven columns for eight headers, since the running number is not in the query. The order
// by must stay at the end, because laborageListHead appends " limit 1" to this text.
const QString kListSql = QStringLiteral(
    "select a.serial_no as 流水号,a.acc_no as 账号,b.acc_name as 户名,"
    "c.cert_desc as 证件类型,b.cert_code as 证件号码,fen_to_yuan(a.pay_amount) as 金额,"
    "a.remark as 用途 from laborage a,person_payee_acc b,cert_type c "
    "where a.acc_no=b.acc_no and b.cert_type=c.cert_type order by a.enter_no");

}  // namespace

ListData laborageListLayout() {
    ListData list;
    list.headers = {QStringLiteral("序号"), QStringLiteral("流水号"),   QStringLiteral("账号"),
                    QStringLiteral("户名"), QStringLiteral("证件类型"), QStringLiteral("证件号码"),
                    QStringLiteral("金额"), QStringLiteral("用途")};
    // One width for each header, in the same order; the 0 keeps the serial number out of sight.
    list.widthsTwips = {420, 0, 2200, 1800, 1000, 2200, 1450, 2200};
    list.rightAligned = {ColAmount};
    return list;
}

ListData laborageList(DBAccess& db) {
    ListData list = laborageListLayout();
    fillBatchList(db, kTotalsSql, kListSql, {ColAmount}, list);
    return list;
}

ListData laborageListHead(DBAccess& db) {
    ListData list = laborageListLayout();
    fillBatchList(db, kTotalsSql, kListSql + QStringLiteral(" limit 1"), {ColAmount}, list);
    return list;
}

bool laborageListHasData(DBAccess& db) {
    auto rs = db.query(
        QStringLiteral("select count(*) as n from laborage a,person_payee_acc b,cert_type c "
                       "where a.acc_no=b.acc_no and b.cert_type=c.cert_type"));
    return rs && !rs->eof() && rs->value(QStringLiteral("n")).toLongLong() > 0;
}

DeleteOutcome deleteLaborage(DBAccess& db, UserInterface& ui, const QString& serialNo) {
    if (!ui.question(QStringLiteral("是否确认要删除代发工资指令?")))
        return DeleteOutcome::Cancelled;
    // The change count is read only after the statement has succeeded. A serial number that
    // matches no row ends in the failure message.
    if (db.remove(QStringLiteral("delete from laborage where serial_no=?"), {serialNo.trimmed()}) &&
        db.changes() > 0) {
        ui.message(QStringLiteral("删除指令成功"));
        return DeleteOutcome::Deleted;
    }
    ui.message(QStringLiteral("删除指令失败"));
    return DeleteOutcome::Failed;
}

}  // namespace payroll
