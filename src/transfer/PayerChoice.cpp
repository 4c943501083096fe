/*
 * Settles the saving of a batch's payer account and tells the dialog, through PayerSave, whether
 * to close and reload. The choice passes the refusals first; then, if the batch has instructions,
 * the payment rows are rewritten, and only after that does the AppContext take the new payer. That
 * order keeps the context on the old account whenever a refusal or a failed update ends the save.
 */
#include "transfer/PayerChoice.h"

#include "batch/BatchChange.h"
#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace transfer {

QString payerSavedMessage(const QString& accNo) {
    // LF before CR, as the message has always been written.
    return QStringLiteral("批量付款人账号保存成功\n\r本次批量付款的付款人账号为：") + accNo;
}

QString personalPayerRefusal(const QString& accNo, bool otherBankPayees) {
    // Both conditions must hold: a 19-character number with other-bank payees is refused, an
    // 18-character one passes.
    if (!otherBankPayees || charCount(accNo.trimmed()) != 19) return QString();
    return QStringLiteral("收款账号有他行账号，不能选择个人账号为付款账号");
}

PayerSave savePayerChoice(AppContext& ctx, const QString& accNo, const QString& accName,
                          int payCount) {
    const QString number = accNo.trimmed();
    const QString name = accName.trimmed();
    PayerSave result;

    if (number.isEmpty()) {
        if (payCount > 0) {
            ctx.ui.message(QStringLiteral("批量付款记录已存在，付款人账号不可为空"));
            result.close = false;
            return result;
        }
        // With no instructions an empty choice is allowed and clears the payer.
        ctx.batchPayerAccNo.clear();
        ctx.batchPayerAccName.clear();
        return result;
    }
    // Choosing the current account again closes the dialog without a check, a write or a message.
    if (number == ctx.batchPayerAccNo) return result;

    if (charCount(number) == 19) {
        // A failed look-up finds no other-bank instruction.
        auto rs = ctx.db.query(QStringLiteral(
            "select rec_acc_type from payment where trim(rec_acc_type)='1' limit 1"));
        if (const QString refusal = personalPayerRefusal(number, rs && !rs->eof());
            !refusal.isEmpty()) {
            ctx.ui.message(refusal);
            // Closing would leave an imported batch with the placeholder payer.
            result.close = ctx.importInProgress == 0;
            return result;
        }
    }

    if (payCount > 0) {
        const QString transfers = QStringLiteral("transfers");
        // The guard shows its own reason, so no message is added here.
        if (!team::mayChangeBatch(ctx.db, ctx.ui, transfers)) {
            result.close = false;
            return result;
        }
        // The update has no where clause on purpose: all rows of payment move to the new payer,
        // inside changeBatch, which is told the data set, the action and the new number.
        if (!batch::changeBatch(ctx.db, transfers, QStringLiteral("edit"), number, [&] {
                return ctx.db.update(
                    QStringLiteral("update payment set pay_acc_no=?,pay_acc_name=?"),
                    {number, name});
            })) {
            ctx.ui.message(QStringLiteral("批量转账付款人账号保存失败"));
            result.close = false;
            return result;
        }
        ctx.batchPayerAccNo = number;
        ctx.batchPayerAccName = name;
        ctx.ui.message(payerSavedMessage(number) +
                       QStringLiteral("\n\r请点击 '新建指令' 按钮添加付款记录"));
        result.reloadList = true;
        return result;
    }

    // Without instructions there are no rows to move, so the choice lives in the context alone and
    // the list needs no reload.
    ctx.batchPayerAccNo = number;
    ctx.batchPayerAccName = name;
    return result;
}

}  // namespace transfer
