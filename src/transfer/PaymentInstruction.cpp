/*
 * Reads the pick lists of the payment editor, validates its fields and writes single rows of the
 * payment table. Adding and changing first ask team::mayChangeBatch, then run checkPayment, and
 * last hand their statement to batch::changeBatch as a callback; deleting has no fields to check
 * and asks the user instead. checkPayment alters the caller's fields, and instructionValues reads
 * them afterwards, so the values must be built after the check. Results go out twice: as a message
 * on the user interface and as an EditOutcome.
 */
#include "transfer/PaymentInstruction.h"

#include "batch/BatchChange.h"
#include "batch/SerialNumbers.h"
#include "common/Amount.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace transfer {

// Trimming matters to checkPayment, which compares these values with == against trimmed input: a
// stored "123 " would otherwise never match "123". With an empty list its comparison with
// maintained payees finds nothing to refuse.
QList<KnownPayee> knownPayees(DBAccess& db, bool otherBank) {
    const QString sql = otherBank ? QStringLiteral(
                                        "select acc_no,acc_name,acc_type,branch_id,area_no,net_no "
                                        "from payee_acc where acc_type='1' order by acc_no")
                                  : QStringLiteral(
                                        "select acc_no,acc_name,acc_type,branch_id,area_no,net_no "
                                        "from payee_acc where acc_type='0' order by acc_no");
    QList<KnownPayee> payees;
    auto rs = db.query(sql);
    if (!rs) return payees;
    for (; !rs->eof(); rs->moveNext()) {
        payees.append({rs->text(QStringLiteral("acc_no")).trimmed(),
                       rs->text(QStringLiteral("acc_name")).trimmed(),
                       rs->text(QStringLiteral("acc_type")).trimmed(),
                       rs->text(QStringLiteral("branch_id")).trimmed(),
                       rs->text(QStringLiteral("area_no")).trimmed(),
                       rs->text(QStringLiteral("net_no")).trimmed()});
    }
    return payees;
}

QList<PayerAccount> payerAccounts(DBAccess& db) {
    QList<PayerAccount> accounts;
    auto rs = db.query(QStringLiteral("select acc_no,acc_name from pay_acc"));
    if (!rs) return accounts;
    for (; !rs->eof(); rs->moveNext())
        accounts.append({rs->text(QStringLiteral("acc_no")).trimmed(),
                         rs->text(QStringLiteral("acc_name")).trimmed()});
    return accounts;
}

QStringList purposeTexts(DBAccess& db) {
    QStringList texts;
    auto rs = db.query(QStringLiteral("select remark from user_remark order by remark"));
    if (!rs) return texts;
    for (; !rs->eof(); rs->moveNext()) texts << rs->text(QStringLiteral("remark")).trimmed();
    return texts;
}

// Returns nothing when all checks pass. The fields are altered before the verdict is known: even a
// refused payment comes back with its branch number replaced, and an in-bank one may already have
// lost its area and clearing numbers.
std::optional<PaymentCheck> checkPayment(PaymentFields& f, const QString& batchPayerAccNo,
                                         const QList<KnownPayee>& listed) {
    using F = PaymentField;
    // The messages are narrow literals decoded as UTF-8, so they must be compiled as UTF-8 bytes.
    auto fail = [](const char* message, F field) {
        return std::optional<PaymentCheck>(PaymentCheck{QString::fromUtf8(message), field});
    };

    // Preset for an in-bank payee and cleared again below for another bank. Whatever branch the
    // caller passed is lost, so the later comparison sees either nine zeros or an empty text.
    f.branchId = kInBankBranchId;
    if (f.payAccNo.trimmed().isEmpty()) return fail("请选择付款人账号", F::None);

    const QString accNo = f.recAccNo.trimmed();
    if (accNo.isEmpty()) return fail("请输入收款人账号", F::RecAccNo);
    if (!f.otherBank) {
        // An in-bank payee has neither number. Leftovers from an earlier other-bank entry would
        // otherwise fail the comparison with the maintained payee and end up in the row.
        f.areaNo.clear();
        f.netNo.clear();
        const int length = charCount(accNo);
        if (length != 22 && length != 19) return fail("行内转账收款人账号格式错误", F::RecAccNo);
        if (!isAccountNo(accNo)) return fail("收款人账号格式错误", F::RecAccNo);
    } else {
        f.branchId.clear();
        // Other banks' numbers have no fixed length: 1 to 30 characters, digits or dashes.
        if (charCount(accNo) > 30 || !isDigitsOrDash(accNo))
            return fail("收款人账号格式错误", F::RecAccNo);
    }
    // Compared with the payer of the batch, not with f.payAccNo. An empty batch payer cannot
    // match, because accNo is known to be filled here.
    if (accNo == batchPayerAccNo.trimmed()) return fail("收付款人账号不可相同", F::RecAccNo);

    const QString name = f.recAccName.trimmed();
    if (name.isEmpty()) return fail("请输入收款人户名", F::RecAccName);
    if (charCount(name) > 100) return fail("收款人户名超长", F::RecAccName);

    if (f.otherBank) {
        // The area is optional: empty passes, "0123" passes, "123" is refused for its length. The
        // clearing number below is required.
        const QString area = f.areaNo.trimmed();
        // The area field is hidden: the message names it, the focus stays put.
        if (!area.isEmpty() && (!isDigitText(area) || charCount(area) != 4))
            return fail("收款人地区号格式错误", F::None);
        const QString net = f.netNo.trimmed();
        if (net.isEmpty()) return fail("请输入收款人现代化支付行号", F::NetNo);
        if (charCount(net) != 12 || !isDigitText(net))
            return fail("收款人现代化支付行号格式错误", F::NetNo);
    }

    const QString kind = f.otherBank ? QStringLiteral("1") : QStringLiteral("0");
    // A payee that is not in the list passes. The loop does not end at the first match, so if an
    // account is listed twice, both entries must agree with the fields.
    for (const KnownPayee& payee : listed) {
        if (payee.accNo != accNo) continue;
        if (payee.accName != name) return fail("收款人账户的户名与已维护的收款记录不符", F::None);
        if (payee.accType != kind)
            return fail("收款人账户的类型与已维护的收款人账户记录不符", F::None);
        if (payee.branchId != f.branchId.trimmed())
            return fail("收款人账户的开户网点号与已维护的收款人账户记录不符", F::None);
        if (payee.areaNo != f.areaNo.trimmed())
            return fail("收款人账户的地区号与已维护的收款人账户记录不符", F::None);
        if (payee.netNo != f.netNo.trimmed())
            return fail("收款人账户的现代化支付行号与已维护的收款人账户记录不符", F::NetNo);
    }

    const QString amount = f.amount.trimmed();
    if (amount.isEmpty()) return fail("请输入金额", F::Amount);
    // The text is tested with its commas, which are then removed for the conversion: "1,234.50"
    // becomes "1234.50" and 123450 fen. A refused amount is wiped from the field, except when it
    // was empty anyway.
    if (!isAmountText(amount)) {
        f.amount.clear();
        return fail("金额格式错误", F::Amount);
    }
    const auto fen = amountTextToFen(removeCommas(amount));
    // An amount that cannot be converted shares the message of one above the limit; exactly
    // kMaxAmountFen passes.
    if (!fen || *fen > kMaxAmountFen) {
        f.amount.clear();
        return fail("金额范围超过系统限制", F::Amount);
    }
    if (*fen <= 0) {
        f.amount.clear();
        return fail("金额必须大于零元", F::Amount);
    }

    const QString remark = f.remark.trimmed();
    if (remark.isEmpty()) return fail("请输入用途", F::Remark);
    if (charCount(remark) > 60) return fail("用途长度超过最长60位的长度", F::Remark);

    // Reached after the last check, so a refusal over the purpose leaves the amount as typed. The
    // fen value is dropped: the row gets the text, which the store converts with yuan_to_fen.
    f.amount = formatAmountInput(amount);
    return std::nullopt;
}

namespace {

// The column values "新增" and "修改" both write, in the order of the statements.
QVariantList instructionValues(const PaymentFields& f) {
    // Ten values whose order must follow the column lists of both statements. They are trimmed
    // here because checkPayment trims copies and leaves the fields untrimmed. The amount loses its
    // commas again, as yuan_to_fen gets plain yuan text.
    return {f.payAccNo.trimmed(),
            f.payAccName.trimmed(),
            f.otherBank ? QStringLiteral("1") : QStringLiteral("0"),
            f.recAccNo.trimmed(),
            f.recAccName.trimmed(),
            f.branchId.trimmed(),
            f.areaNo.trimmed(),
            f.netNo.trimmed(),
            removeCommas(f.amount.trimmed()),
            f.remark.trimmed()};
}

const QString kDataSet = QStringLiteral("transfers");

// Keeps the check in the outcome so that the caller can move the focus to the field it names.
EditOutcome refused(UserInterface& ui, const PaymentCheck& check) {
    ui.message(check.message);
    EditOutcome outcome;
    outcome.status = EditOutcome::Refused;
    outcome.check = check;
    return outcome;
}

// For results without a failed check; unlike refused() it shows no message.
EditOutcome outcome(EditOutcome::Status status) {
    EditOutcome result;
    result.status = status;
    return result;
}

}  // namespace

EditOutcome addInstruction(DBAccess& db, UserInterface& ui, PaymentFields& fields,
                           const QString& batchPayerAccNo, const QList<KnownPayee>& listed) {
    if (!team::mayChangeBatch(db, ui, kDataSet)) return outcome(EditOutcome::Refused);
    if (auto check = checkPayment(fields, batchPayerAccNo, listed)) return refused(ui, *check);

    qint64 enterNo = 1;
    // max() over an empty table still yields one row, holding null, so eof() alone would not
    // detect it and the first instruction keeps number 1. If the highest number is 7, the new one
    // gets 8; gaps left by deleted rows are not filled.
    if (auto rs = db.query(QStringLiteral("select max(enter_no) as last from payment"));
        rs && !rs->eof() && !rs->isNull(QStringLiteral("last")))
        enterNo = rs->value(QStringLiteral("last")).toLongLong() + 1;

    const QString kind = fields.otherBank ? QStringLiteral("1") : QStringLiteral("0");
    // Kind and number must both match: the same digits kept once as an in-bank and once as an
    // other-bank payee raise no question.
    auto same = db.query(
        QStringLiteral("select serial_no from payment where rec_acc_type=? and rec_acc_no=?"),
        {kind, fields.recAccNo.trimmed()});
    if (same && !same->eof() &&
        !ui.question(QStringLiteral("该收款人账号的支付记录已存在，请确认是否要继续保存?")))
        return outcome(EditOutcome::Cancelled);

    const QString serialNo = newSerialNo(db, QStringLiteral("payment"));
    QVariantList values{serialNo};
    // Completes the thirteen placeholders: serial number, the ten shared values, an empty
    // user_remark and the entry number.
    values << instructionValues(fields) << QString() << enterNo;
    // The lambda captures locals by reference, so it has to run before this function returns. Its
    // result tells changeBatch whether the row was written.
    const bool inserted = batch::changeBatch(db, kDataSet, QStringLiteral("edit"), serialNo, [&] {
        return db.insert(
            QStringLiteral("insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,"
                           "rec_acc_no,rec_acc_name,rec_bank_id,rec_area_no,rec_net_no,pay_amt,"
                           "remark,user_remark,enter_no) "
                           "values(?,?,?,?,?,?,?,?,?,yuan_to_fen(?),?,?,?)"),
            values);
    });
    ui.message(inserted ? QStringLiteral("新建指令成功") : QStringLiteral("新建指令失败"));
    return outcome(inserted ? EditOutcome::Done : EditOutcome::Failed);
}

// Does not ask about a second instruction to the same payee. The update leaves enter_no and
// user_remark alone, so a changed instruction keeps its entry number.
EditOutcome changeInstruction(DBAccess& db, UserInterface& ui, PaymentFields& fields,
                              const QString& batchPayerAccNo, const QList<KnownPayee>& listed,
                              const QString& serialNo) {
    if (!team::mayChangeBatch(db, ui, kDataSet)) return outcome(EditOutcome::Refused);
    if (auto check = checkPayment(fields, batchPayerAccNo, listed)) return refused(ui, *check);
    // Tested after the fields, so a field error is reported before a missing selection.
    if (serialNo.trimmed().isEmpty()) {
        ui.message(QStringLiteral("请选择记录进行修改"));
        return outcome(EditOutcome::Refused);
    }
    QVariantList values = instructionValues(fields);
    // Goes last because the where clause holds the eleventh and last placeholder.
    values << serialNo.trimmed();
    const bool updated =
        batch::changeBatch(db, kDataSet, QStringLiteral("edit"), serialNo.trimmed(), [&] {
            return db.update(
                QStringLiteral("update payment set pay_acc_no=?,pay_acc_name=?,rec_acc_type=?,"
                               "rec_acc_no=?,rec_acc_name=?,rec_bank_id=?,rec_area_no=?,"
                               "rec_net_no=?,pay_amt=yuan_to_fen(?),remark=? where serial_no=?"),
                values);
        });
    ui.message(updated ? QStringLiteral("修改指令成功") : QStringLiteral("修改指令失败"));
    return outcome(updated ? EditOutcome::Done : EditOutcome::Failed);
}

EditOutcome removeInstruction(DBAccess& db, UserInterface& ui, const QString& serialNo) {
    if (!team::mayChangeBatch(db, ui, kDataSet)) return outcome(EditOutcome::Refused);
    // The key is tested before the question, so the user is not asked to confirm a deletion that
    // has no target.
    if (serialNo.trimmed().isEmpty()) {
        ui.message(QStringLiteral("请选择记录进行删除"));
        return outcome(EditOutcome::Refused);
    }
    if (!ui.question(QStringLiteral("是否确认要删除批量付款指令?")))
        return outcome(EditOutcome::Cancelled);
    if (batch::changeBatch(db, kDataSet, QStringLiteral("delete"), serialNo.trimmed(), [&] {
            return db.remove(QStringLiteral("delete from payment where serial_no=?"),
                             {serialNo.trimmed()});
        })) {
        ui.message(QStringLiteral("删除指令成功"));
        return outcome(EditOutcome::Done);
    }
    ui.message(QStringLiteral("删除指令失败"));
    return outcome(EditOutcome::Failed);
}

}  // namespace transfer
