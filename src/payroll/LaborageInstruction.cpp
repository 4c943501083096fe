/*
 * Checks the input of the payroll instruction editor and adds, changes or deletes one payroll row.
 * Each command first asks whether the batch may be changed, then runs the shared input check, and
 * only then touches the row. Adding and changing run their statement inside batch::changeBatch,
 * while deleting is left to deleteLaborage. The text fields are checked and converted in separate
 * steps, so both must clean the amount in the same way.
 */
#include "payroll/LaborageInstruction.h"

#include "batch/BatchChange.h"
#include "batch/SerialNumbers.h"
#include "common/Amount.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "payroll/LaborageList.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace payroll {

QList<EmployeeChoice> employeeChoices(DBAccess& db) {
    QList<EmployeeChoice> employees;
    auto rs =
        db.query(QStringLiteral("select acc_no,acc_name from person_payee_acc order by acc_no"));
    if (!rs) return employees;
    for (; !rs->eof(); rs->moveNext())
        employees.append({rs->text(QStringLiteral("acc_no")).trimmed(),
                          rs->text(QStringLiteral("acc_name")).trimmed()});
    return employees;
}

// Returns nothing when the fields pass. The account comes first because without it no field gets
// the focus.
std::optional<LaborageCheck> checkLaborage(const LaborageFields& f) {
    using F = LaborageField;
    auto fail = [](const char* message, F field, bool emptyAmount = false) {
        return std::optional<LaborageCheck>(
            LaborageCheck{QString::fromUtf8(message), field, emptyAmount});
    };
    if (f.accNo.trimmed().isEmpty()) return fail("请选择个人账户", F::None);
    const QString amount = removeCommas(f.amount.trimmed());
    // The flag for emptying the field is left off here, as there is nothing to empty; the amount
    // refusals below set it.
    if (amount.isEmpty()) return fail("请输入金额", F::Amount);
    // "1,000.00" has lost its comma by now and gives 100000 fen. The limit itself is allowed, and
    // a value of 0 fen is refused below.
    const auto fen = isAmountText(amount) ? amountTextToFen(amount) : std::nullopt;
    if (!fen) return fail("金额格式错误", F::Amount, true);
    if (*fen > kMaxAmountFen) return fail("金额超过系统最大单笔限制", F::Amount, true);
    if (*fen <= 0) return fail("金额必须大于零元", F::Amount, true);
    // Trimmed for the checks only, so a purpose of blanks counts as empty; the commands store the
    // text as typed.
    const QString remark = f.remark.trimmed();
    if (remark.isEmpty()) return fail("请输入用途信息", F::Remark);
    if (charCount(remark) > 60) return fail("用途过长", F::Remark);
    return std::nullopt;
}

namespace {

const QString kDataSet = QStringLiteral("payroll");

LaborageOutcome outcome(LaborageOutcome::Status status) {
    LaborageOutcome result;
    result.status = status;
    return result;
}

// Runs the input check; shows its message and returns the refusal when it fails.
std::optional<LaborageOutcome> refused(UserInterface& ui, const LaborageFields& fields) {
    auto check = checkLaborage(fields);
    if (!check) return std::nullopt;
    ui.message(check->message);
    LaborageOutcome result = outcome(LaborageOutcome::Refused);
    result.check = check;
    return result;
}

// The amount of checked fields, in fen.
qint64 amountFen(const LaborageFields& fields) {
    // Cleans the text exactly as checkLaborage does, so fields that passed it always convert. The
    // 0 is reached only with unchecked fields, so call this after refused() has returned nothing.
    return amountTextToFen(removeCommas(fields.amount.trimmed())).value_or(0);
}

}  // namespace

LaborageOutcome addLaborage(DBAccess& db, UserInterface& ui, const LaborageFields& fields) {
    if (!team::mayChangeBatch(db, ui, kDataSet)) return outcome(LaborageOutcome::Refused);
    if (auto stop = refused(ui, fields)) return *stop;

    // On an empty table max() still returns one row, holding null; that case keeps the starting
    // value 1.
    auto last = db.query(QStringLiteral("select max(enter_no) as last from laborage"));
    if (!last) {
        ui.message(QStringLiteral("新建指令失败"));
        return outcome(LaborageOutcome::Failed);
    }
    qint64 enterNo = 1;
    if (!last->eof() && !last->isNull(QStringLiteral("last")))
        enterNo = last->value(QStringLiteral("last")).toLongLong() + 1;
    // The limit applies to the number, not to the count of rows: if the highest is 1000, the next
    // would be 1001 and is refused, even when earlier rows were deleted.
    if (enterNo > kMaxEnterNo) {
        ui.message(QStringLiteral("代发工资记录条数超过最大处理数，无法新增"));
        return outcome(LaborageOutcome::Refused);
    }

    const QString accNo = fields.accNo.trimmed();
    // One hit is enough to ask, hence the limit. A second row for the account is allowed once the
    // user agrees.
    auto same =
        db.query(QStringLiteral("select serial_no from laborage where acc_no=? limit 1"), {accNo});
    if (same && !same->eof() &&
        !ui.question(QStringLiteral("该账号的代发记录已存在，请确认是否要继续保存?")))
        return outcome(LaborageOutcome::Cancelled);

    // Made before the change starts, because both changeBatch and the new row need it.
    const QString serialNo = newSerialNo(db, QStringLiteral("laborage"));
    const bool inserted = batch::changeBatch(db, kDataSet, QStringLiteral("edit"), serialNo, [&] {
        return db.insert(
            QStringLiteral("insert into laborage(serial_no,acc_no,pay_amount,remark,enter_no) "
                           "values(?,?,?,?,?)"),
            {serialNo, accNo, amountFen(fields), fields.remark, enterNo});
    });
    ui.message(inserted ? QStringLiteral("新建指令成功") : QStringLiteral("新建指令失败"));
    return outcome(inserted ? LaborageOutcome::Done : LaborageOutcome::Failed);
}

LaborageOutcome changeLaborage(DBAccess& db, UserInterface& ui, const LaborageFields& fields,
                               const QString& serialNo) {
    if (!team::mayChangeBatch(db, ui, kDataSet)) return outcome(LaborageOutcome::Refused);
    if (auto stop = refused(ui, fields)) return *stop;
    const bool updated =
        batch::changeBatch(db, kDataSet, QStringLiteral("edit"), serialNo.trimmed(), [&] {
            // An update that matches no row is no error in SQL, so the count of changed rows is
            // needed to report a missing serial number as a failure. It must be read directly
            // after the update.
            return db.update(QStringLiteral(
                                 "update laborage set pay_amount=?,remark=? where serial_no=?"),
                             {amountFen(fields), fields.remark, serialNo.trimmed()}) &&
                   db.changes() > 0;
        });
    ui.message(updated ? QStringLiteral("修改指令成功") : QStringLiteral("修改指令失败"));
    return outcome(updated ? LaborageOutcome::Done : LaborageOutcome::Failed);
}

LaborageOutcome removeLaborage(DBAccess& db, UserInterface& ui, const LaborageFields& fields,
                               const QString& serialNo) {
    // deleteLaborage asks this again; asking here as well puts the refusal ahead of messages about
    // the input.
    if (!team::mayChangeBatch(db, ui, kDataSet)) return outcome(LaborageOutcome::Refused);
    // The fields are only checked; the serial number alone decides which row is deleted.
    if (auto stop = refused(ui, fields)) return *stop;
    switch (deleteLaborage(db, ui, serialNo)) {
        case DeleteOutcome::Deleted:
            return outcome(LaborageOutcome::Done);
        case DeleteOutcome::Cancelled:
            return outcome(LaborageOutcome::Cancelled);
        case DeleteOutcome::Refused:
            return outcome(LaborageOutcome::Refused);
        case DeleteOutcome::Failed:
            break;
    }
    return outcome(LaborageOutcome::Failed);
}

}  // namespace payroll
