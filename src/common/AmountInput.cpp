#include "common/AmountInput.h"

#include "common/Amount.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"

namespace {

// Compares in whole fen. Text that cannot be converted counts as above the limit, while an amount
// equal to kMaxAmountFen passes.
bool aboveLimit(const QString& fieldText) {
    const auto fen = amountTextToFen(removeCommas(fieldText));
    return !fen || *fen > kMaxAmountFen;
}

// The normalising both modes share.
AmountEdit normalise(const QString& fieldText, bool typing, UserInterface& ui) {
    AmountEdit edit;
    // Set before the early returns, so an empty or malformed entry also clears the field and the
    // capitals.
    edit.changed = true;
    const QString plain = removeCommas(fieldText.trimmed());
    if (plain.isEmpty()) return edit;
    if (!isAmountText(plain)) {
        ui.message(QStringLiteral("金额格式错误"));
        return edit;
    }
    edit.text = typing ? formatAmountInput(plain) : formatAmount(plain);
    edit.capitals = toChineseAmount(plain);
    edit.rememberText = true;
    return edit;
}

// Shows `message` and empties the field, which then takes the focus.
void refuse(AmountEdit& edit, const char* message, UserInterface& ui) {
    ui.message(QString::fromUtf8(message));
    edit.text.clear();
    edit.capitals.clear();
    edit.rememberText = false;
    edit.selectField = true;
}

}  // namespace

AmountEdit amountTyped(const QString& fieldText, const QString& lastWritten, UserInterface& ui) {
    if (fieldText.trimmed() == lastWritten) return {};
    AmountEdit edit = normalise(fieldText, true, ui);
    if (!edit.text.isEmpty() && aboveLimit(edit.text)) refuse(edit, "金额超过系统最大单笔限制", ui);
    return edit;
}

AmountEdit amountLeft(const QString& fieldText, UserInterface& ui) {
    AmountEdit edit = normalise(fieldText, false, ui);
    if (edit.text.isEmpty()) return edit;
    if (aboveLimit(edit.text))
        refuse(edit, "金额超过系统最大单笔限制", ui);
    else if (amountTextToFen(removeCommas(edit.text)).value_or(0) == 0)
        refuse(edit, "金额必须大于零元", ui);
    return edit;
}
