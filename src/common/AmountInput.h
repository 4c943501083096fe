#pragma once

#include <QString>

class UserInterface;

// The rules of an editor's amount field, the same in every instruction editor:
// live thousands separators while typing, two decimals on leaving, the
// capitals alongside, and the messages of a wrong entry.

// What the field and the capitals label are to show after a change. `changed`
// false: leave both as they are.
struct AmountEdit {
    bool changed = false;  // the field is to show `text`
    QString text;
    QString capitals;           // for the capitals label
    bool rememberText = false;  // `text` is the new last-written text
    bool selectField = false;   // give the field the focus and select its text
};

// Typing: `lastWritten` is the text the editor last put into the field, so its
// own write does not run the rules again. A wrong entry shows "金额格式错误", an
// amount above the limit "金额超过系统最大单笔限制"; zero is allowed while typing.
AmountEdit amountTyped(const QString& fieldText, const QString& lastWritten, UserInterface& ui);

// Leaving the field (or Enter): two decimals; an amount above the limit or not
// above zero is refused with its message.
AmountEdit amountLeft(const QString& fieldText, UserInterface& ui);
