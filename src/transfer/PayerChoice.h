#pragma once

#include <QString>

struct AppContext;

// The choice of the batch payer account: the one account every instruction of
// the batch is paid from.
namespace transfer {

// What the "保存" of the payer choice decided.
struct PayerSave {
    bool close = true;        // the dialog closes
    bool reloadList = false;  // the instructions moved: the list is to be reloaded
};

// "收款账号有他行账号，不能选择个人账号为付款账号" when `accNo` is a personal
// account (19 characters) and the batch has other-bank payees; else empty.
QString personalPayerRefusal(const QString& accNo, bool otherBankPayees);

// Saves the chosen account (`accNo` empty when nothing is chosen) as the batch
// payer of a batch of `payCount` instructions: refuses an empty choice for a
// batch with instructions, refuses a personal account (19 characters) for a
// batch with other-bank payees, and moves every instruction to a new payer.
// While a list import waits for its payer (ctx.importInProgress) every refusal
// keeps the dialog open: the batch must not keep the placeholder payer.
// Every message is shown through ctx.ui.
PayerSave savePayerChoice(AppContext& ctx, const QString& accNo, const QString& accName,
                          int payCount);

// "批量付款人账号保存成功" LF CR "本次批量付款的付款人账号为：" + the account: what the
// new-instruction command shows after the payer was chosen.
QString payerSavedMessage(const QString& accNo);

}  // namespace transfer
