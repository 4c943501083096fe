#pragma once

#include <QList>
#include <QString>
#include <optional>

class DBAccess;
class UserInterface;

// The rules of the payroll instruction editor: the employees it offers, its
// input check, and how it adds, changes and deletes one payroll row.
namespace payroll {

// An employee as the editor's two parallel lists offer it, values trimmed.
struct EmployeeChoice {
    QString accNo;
    QString accName;
};

// Every employee of the register, ordered by account number. A failed query
// offers none.
QList<EmployeeChoice> employeeChoices(DBAccess& db);

// The editor's fields when a command runs.
struct LaborageFields {
    QString accNo;   // the selected account entry; empty when none is selected
    QString amount;  // as shown, with separators
    QString remark;  // as typed, blanks included
};

// The field that gets the focus (its text selected) after a failed check.
enum class LaborageField { None, Amount, Remark };

struct LaborageCheck {
    QString message;
    LaborageField field = LaborageField::None;
    bool emptyAmount = false;  // the amount field is emptied first
};

// The input check of "新增", "修改" and "删除", in its order; the first that fails
// decides.
std::optional<LaborageCheck> checkLaborage(const LaborageFields& fields);

// What a command did. Every message has been shown through the port.
struct LaborageOutcome {
    enum Status { Done, Refused, Cancelled, Failed };
    Status status = Refused;
    std::optional<LaborageCheck> check;  // set when the input check failed
    bool done() const { return status == Done; }
};

// The largest entry number a new row may take.
constexpr qint64 kMaxEnterNo = 1000;

// "新增": checks; refuses an entry number beyond 1000; asks before a second row
// for the same account; inserts with the next entry number and shows
// "新建指令成功" or "新建指令失败".
LaborageOutcome addLaborage(DBAccess& db, UserInterface& ui, const LaborageFields& fields);

// "修改": checks, then changes amount and purpose of the row with this serial
// number (never its account); "修改指令成功" or "修改指令失败".
LaborageOutcome changeLaborage(DBAccess& db, UserInterface& ui, const LaborageFields& fields,
                               const QString& serialNo);

// "删除" of the editor: checks (deleting needs valid inputs), asks, deletes;
// "删除指令成功" or "删除指令失败".
LaborageOutcome removeLaborage(DBAccess& db, UserInterface& ui, const LaborageFields& fields,
                               const QString& serialNo);

}  // namespace payroll
