#pragma once

#include <QString>

#include "common/ListData.h"

class DBAccess;
class UserInterface;

// The batch-transfer list (table payment) as the tab shows it.
namespace transfer {

// The grid's columns: 0 running number, 1 serial number (hidden), 2 payer
// account, 3 payer name, 4 payee kind, 5 payee account, 6 payee name, 7 payee
// bank, 8 clearing number, 9 amount, 10 purpose: from column 1 on, those of
// the data set's list query (batch::DataSet::listQuery).
enum ListColumn {
    ColSerialNo = 1,
    ColPayAccNo = 2,
    ColPayAccName = 3,
    ColKind = 4,
    ColRecAccNo = 5,
    ColRecAccName = 6,
    ColRecBankName = 7,
    ColNetNo = 8,
    ColAmount = 9,
    ColRemark = 10,
};

// The instructions of the batch in entry order with the count, the total and
// the total in capitals for the status bar. An instruction whose payee kind is
// unknown to tran_acc_type counts in the totals but is not listed. A failed
// totals query leaves `panelsValid` false; a failed list query lists nothing.
ListData transferList(DBAccess& db);
// The same with the first row only: what the writer run reads of the tab
// (panels, row 1 and the batch payer) where no grid has been filled.
ListData transferListHead(DBAccess& db);
// The same without rows or panels: headers, widths and alignments only.
ListData transferListLayout();

// The bank of every in-bank payee: what its instructions show as 收款行行名
// where nothing else names it (an upload file carries no bank name).
inline const QString kInBankBankName = QStringLiteral("恒川银行");

// The placeholder payer of instructions imported from a list, until the batch
// payer is chosen.
inline const QString kPlaceholderPayAccNo = QStringLiteral("0000000000000000000000");
inline const QString kPlaceholderPayAccName = QStringLiteral("恒川银行");

// Asks "是否确认要删除批量付款指令?" and deletes the instruction with this serial
// number, showing "删除指令成功" or "删除指令失败". True when it was deleted.
// Refused: the team store keeps the batch as it is (its state, the role); said why.
enum class DeleteOutcome { Deleted, Cancelled, Failed, Refused };
DeleteOutcome deleteInstruction(DBAccess& db, UserInterface& ui, const QString& serialNo);

// Whether the batch holds any instruction the list would show; what the
// command-line companion uses where the desktop looks at its grid.
bool transferListHasData(DBAccess& db);

}  // namespace transfer
