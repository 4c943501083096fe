#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class DBAccess;
class UserInterface;

// The rules of the payment instruction editor: what it offers, how it checks
// an instruction, and how it adds, changes and deletes one.
namespace transfer {

// A maintained payee as the editor offers it (table payee_acc), values trimmed.
struct KnownPayee {
    QString accNo;
    QString accName;
    QString accType;  // "0" in-bank, "1" other bank
    QString branchId;
    QString areaNo;
    QString netNo;
};

struct PayerAccount {
    QString accNo;
    QString accName;
};

// The branch number every in-bank instruction carries.
inline const QString kInBankBranchId = QStringLiteral("000000000");

// The maintained payees of one kind, ordered by account number. A failed query
// offers none.
QList<KnownPayee> knownPayees(DBAccess& db, bool otherBank);
// Every payer account in the store's order, values trimmed.
QList<PayerAccount> payerAccounts(DBAccess& db);
// The maintained purposes in text order, trimmed.
QStringList purposeTexts(DBAccess& db);

// The editor's fields when a command runs. The checks trim what they test and
// change some fields as they go (branch, area and clearing numbers, amount).
struct PaymentFields {
    QString payAccNo;  // selected payer; empty when none is selected
    QString payAccName;
    bool otherBank = false;
    QString recAccNo;
    QString recAccName;
    QString branchId;
    QString areaNo;
    QString netNo;
    QString amount;
    QString remark;
};

// The visible field that gets the focus after a failed check.
enum class PaymentField { None, RecAccNo, RecAccName, NetNo, Amount, Remark };

struct PaymentCheck {
    QString message;
    PaymentField field = PaymentField::None;
};

// The editor's checks in their order; the first that fails decides. `listed`
// are the payees the editor offers for the selected kind. On success the amount
// field holds the amount as typed, formatted.
std::optional<PaymentCheck> checkPayment(PaymentFields& fields, const QString& batchPayerAccNo,
                                         const QList<KnownPayee>& listed);

// What "新增", "修改" or "删除" did. Every message has been shown through the port.
struct EditOutcome {
    enum Status { Done, Refused, Cancelled, Failed };
    Status status = Refused;
    std::optional<PaymentCheck> check;  // set when a check failed
    bool done() const { return status == Done; }
};

// "新增": checks, asks before a second instruction to the same payee, inserts
// with the next entry number and shows "新建指令成功" or "新建指令失败".
EditOutcome addInstruction(DBAccess& db, UserInterface& ui, PaymentFields& fields,
                           const QString& batchPayerAccNo, const QList<KnownPayee>& listed);

// "修改": checks, then rewrites the instruction with this serial number and shows
// "修改指令成功" or "修改指令失败".
EditOutcome changeInstruction(DBAccess& db, UserInterface& ui, PaymentFields& fields,
                              const QString& batchPayerAccNo, const QList<KnownPayee>& listed,
                              const QString& serialNo);

// "删除" of the editor: asks, deletes, "删除指令成功" or "删除指令失败".
EditOutcome removeInstruction(DBAccess& db, UserInterface& ui, const QString& serialNo);

}  // namespace transfer
