#pragma once

#include <QString>

#include "common/ListData.h"

class DBAccess;
class UserInterface;

// The payroll batch (table laborage) as its tab shows it.
namespace payroll {

// The grid's columns: 0 running number, 1 serial number (hidden), 2 account,
// 3 name, 4 certificate type, 5 certificate number, 6 amount, 7 purpose: from
// column 1 on, those of the data set's list query (batch::DataSet::listQuery).
enum ListColumn {
    ColSerialNo = 1,
    ColAccNo = 2,
    ColAccName = 3,
    ColCertType = 4,
    ColCertCode = 5,
    ColAmount = 6,
    ColRemark = 7,
};

// The rows in entry order with the count, the total and the total in capitals
// for the status bar. The totals count every row; the list leaves out rows
// whose employee or certificate type is missing from the register. A failed
// totals query leaves `panelsValid` false; a failed list query lists nothing.
ListData laborageList(DBAccess& db);
// The same with the first row only, for the companion where no grid is filled.
ListData laborageListHead(DBAccess& db);
// The same without rows or panels: headers, widths and alignments only.
ListData laborageListLayout();

// Whether the batch holds any row the list would show; what the command-line
// companion uses where the desktop looks at its grid.
bool laborageListHasData(DBAccess& db);

// Asks "是否确认要删除代发工资指令?" and deletes the row with this serial number,
// showing "删除指令成功" or "删除指令失败".
// Refused: the team store keeps the batch as it is (its state, the role); said why.
enum class DeleteOutcome { Deleted, Cancelled, Failed, Refused };
DeleteOutcome deleteLaborage(DBAccess& db, UserInterface& ui, const QString& serialNo);

}  // namespace payroll
