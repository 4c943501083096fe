#include "payroll/LaborageList.h"

ListData laborageList(DBAccess& db) {
    ListData list;
    list.headers = {QStringLiteral("序号"),     QStringLiteral("流水号"), QStringLiteral("账号"),
                    QStringLiteral("户名"),     QStringLiteral("证件类型"),
                    QStringLiteral("证件号码"), QStringLiteral("金额"),   QStringLiteral("用途")};
    list.widthsTwips = {420, 0, 2200, 1800, 1000, 2200, 1450, 2200};
    list.rightAligned = {6};
    fillBatchList(
        db,
        QStringLiteral("select count(pay_amount) as totalNum,fen_to_yuan(sum(pay_amount)) as "
                       "totalAmt from laborage"),
        QStringLiteral(
            "select a.serial_no as 流水号,a.acc_no as 账号,b.acc_name as 户名,"
            "c.cert_desc as 证件类型,b.cert_code as 证件号码,fen_to_yuan(a.pay_amount) as 金额,"
            "a.remark as 用途 from laborage a,person_payee_acc b,cert_type c "
            "where a.acc_no=b.acc_no and b.cert_type=c.cert_type order by a.enter_no"),
        {6}, list);
    return list;
}
