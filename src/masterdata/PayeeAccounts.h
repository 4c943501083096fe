#pragma once

#include <QString>
#include <optional>

#include "common/ListData.h"
#include "masterdata/MasterData.h"

class DBAccess;
class UserInterface;

// The payees of batch transfers (table payee_acc), of two kinds: accounts at
// the bank itself and accounts at other banks. A payee is the pair (account
// number, kind); a rename is carried into the batch-transfer rows of the same
// payee.

enum class PayeeKind { InBank, OtherBank };

// acc_type / rec_acc_type of the kind: "0" or "1".
QString payeeKindCode(PayeeKind kind);

// The branch id every in-bank payee carries.
inline const QString kInBankBranchId = QStringLiteral("000000000");

// The input fields as typed. The branch id is not an input: it follows the
// kind.
struct PayeeForm {
    QString accNo;
    QString accName;
    QString areaNo;
    QString netNo;
};

// The list of one kind: in-bank payees with account and name, other-bank
// payees also with area number and clearing number.
ListData payeeAccList(DBAccess& db, PayeeKind kind);

// The form check of the kind; nothing when the form is valid.
masterdata::CheckResult PayeeAccList_checkForm(PayeeKind kind, const PayeeForm& form);

// The stored payee of the kind as a click on its grid row copies it into the
// form; nothing when there is none (or the query failed).
std::optional<PayeeForm> storedPayee(DBAccess& db, PayeeKind kind, const QString& accNo);

// Add, change and delete of one payee of `kind`. `selectedAccNo` is the account
// of the selected grid row, or nothing when no row is selected.
masterdata::EditResult addPayee(DBAccess& db, UserInterface& ui, PayeeKind kind,
                                const PayeeForm& form);
masterdata::EditResult updatePayee(DBAccess& db, UserInterface& ui, PayeeKind kind,
                                   const PayeeForm& form,
                                   const std::optional<QString>& selectedAccNo);
masterdata::EditResult deletePayee(DBAccess& db, UserInterface& ui, PayeeKind kind,
                                   const PayeeForm& form,
                                   const std::optional<QString>& selectedAccNo);
