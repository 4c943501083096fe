/*
 * Builds the display lists of the two bill batches and the SQL for their totals. Each list
 * function sets headers, widths and alignment, then passes its totals statement and an id-ordered
 * query to fillBatchList; billList picks between them by kind, and listShowsBills reads a list
 * already filled.
 */
#include "billpool/BillLists.h"

#include "batch/BatchList.h"

// Column 0 of both grids is a running number; the stored id only gives the
// order, so the list queries' first column is not shown.

namespace billpool {

QString billTotalsSql(BillKind kind) {
    // The amounts are summed as stored and converted once, after the sum. Over an empty table
    // count gives 0 but sum gives null, so fen_to_yuan then receives a null.
    return QStringLiteral("select count(id) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt "
                          "from ") +
           (kind == BillKind::Received ? QStringLiteral("billpayment")
                                       : QStringLiteral("billoutpayment"));
}

}  // namespace billpool

ListData billReceivedList(DBAccess& db) {
    ListData list;
    list.headers = {QStringLiteral("序号"), QStringLiteral("票据号码"), QStringLiteral("出票日期"),
                    QStringLiteral("汇票到期日"), QStringLiteral("出票金额（元）")};
    list.widthsTwips = {420, 1800, 1000, 1000, 1500};
    list.rightAligned = {4};
    // The query's columns must keep the order of the headers: id stands in the place of 序号, which
    // puts the amount at 4 in both.
    fillBatchList(
        db,
        billpool::billTotalsSql(billpool::BillKind::Received),
        QStringLiteral("select p.id as 序号,p.bill_no as 票据号码,p.pay_date as 出票日期,"
                       "p.end_date as 汇票到期日,fen_to_yuan(p.pay_amt) as 出票金额 "
                       "from billpayment p order by p.id"),
        {4}, list, 1);
    return list;
}

ListData billIssuedList(DBAccess& db) {
    ListData list;
    list.headers = {QStringLiteral("序号"),          QStringLiteral("出票日期"),
                    QStringLiteral("汇票到期日"),    QStringLiteral("出票金额（元）"),
                    QStringLiteral("收款人全称"),    QStringLiteral("收款人账号"),
                    QStringLiteral("收款人开户银行")};
    list.widthsTwips = {420, 1500, 1500, 2000, 1500, 2000, 3500};
    list.rightAligned = {2, 3};
    // Here the amount is the fourth column of the query, index 3; moving a column means changing
    // headers, widths and indexes together.
    fillBatchList(
        db,
        billpool::billTotalsSql(billpool::BillKind::Issued),
        QStringLiteral("select p.id as 序号,p.start_date as 出票日期,p.end_date as 汇票到期日,"
                       "fen_to_yuan(p.pay_amt) as 出票金额,p.rcv_name as 收款人全称,"
                       "p.rcv_accno as 收款人账号,p.rcv_bankname as 收款人开户银行 "
                       "from billoutpayment p order by p.id"),
        {3}, list, 1);
    return list;
}

namespace billpool {

ListData billList(DBAccess& db, BillKind kind) {
    return kind == BillKind::Received ? billReceivedList(db) : billIssuedList(db);
}

bool listShowsBills(const ListData& list) {
    // The test for no rows must come first, as front() needs a row. A first row whose first value
    // is blank counts as no bills.
    return !list.rows.empty() && !list.rows.front().value(0).trimmed().isEmpty();
}

}  // namespace billpool
