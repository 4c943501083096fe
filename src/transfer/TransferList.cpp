#include "transfer/TransferList.h"

#include "batch/BatchList.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"

namespace transfer {

const QString kTotalsSql = QStringLiteral(
    "select count(serial_no) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from payment");

const QString kListSql = QStringLiteral(
    "select p.serial_no as 流水号,p.pay_acc_no as 付款人账号,p.pay_acc_name as 付款人户名,"
    "t.tran_desc as 收款人行别,p.rec_acc_no as 收款人账号,p.rec_acc_name as 收款人户名,"
    "p.rec_bank_name as 收款行行名,p.rec_net_no as 收款人现代化支付行号,"
    "fen_to_yuan(p.pay_amt) as 付款金额,p.remark as 用途 "
    "from payment p,tran_acc_type t where p.rec_acc_type=t.tran_type order by p.enter_no");

ListData transferListLayout() {
    ListData list;
    list.headers = {QStringLiteral("序号"),
                    QStringLiteral("流水号"),
                    QStringLiteral("付款人账号"),
                    QStringLiteral("付款人户名"),
                    QStringLiteral("收款人行别"),
                    QStringLiteral("收款人账号"),
                    QStringLiteral("收款人户名"),
                    QStringLiteral("收款行行名"),
                    QStringLiteral("收款人现代化支付行号"),
                    QStringLiteral("付款金额"),
                    QStringLiteral("用途")};
    list.widthsTwips = {420, 0, 2200, 2000, 1000, 2000, 2000, 1000, 1500, 2000, 2000};
    list.rightAligned = {ColAmount};
    // At the window's opening size the names and the bank's full name would
    // push the amount out of sight.
    list.yielding = {ColPayAccName, ColRecAccName, ColRecBankName, ColRemark};
    return list;
}

namespace {

ListData transferRows(DBAccess& db, const QString& listSql) {
    ListData list = transferListLayout();
    fillBatchList(db, kTotalsSql, listSql, {ColAmount}, list);
    return list;
}

}  // namespace

ListData transferList(DBAccess& db) { return transferRows(db, kListSql); }

ListData transferListHead(DBAccess& db) {
    return transferRows(db, kListSql + QStringLiteral(" limit 1"));
}

DeleteOutcome deleteInstruction(DBAccess& db, UserInterface& ui, const QString& serialNo) {
    if (!ui.question(QStringLiteral("是否确认要删除批量付款指令?")))
        return DeleteOutcome::Cancelled;
    if (db.remove(QStringLiteral("delete from payment where serial_no=?"), {serialNo})) {
        ui.message(QStringLiteral("删除指令成功"));
        return DeleteOutcome::Deleted;
    }
    ui.message(QStringLiteral("删除指令失败"));
    return DeleteOutcome::Failed;
}

bool transferListHasData(DBAccess& db) {
    auto rs = db.query(QStringLiteral(
        "select count(*) as n from payment p,tran_acc_type t where p.rec_acc_type=t.tran_type"));
    return rs && !rs->eof() && rs->value(QStringLiteral("n")).toLongLong() > 0;
}

}  // namespace transfer
