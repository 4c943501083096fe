#include "masterdata/PayeeAccounts.h"

#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Team.h"

using namespace masterdata;

// Bound as a parameter wherever a single payee is addressed. The list and count queries below
// spell the same '0' and '1' out as literals, so a changed code has to be changed there too.
QString payeeKindCode(PayeeKind kind) {
    return kind == PayeeKind::InBank ? QStringLiteral("0") : QStringLiteral("1");
}

ListData payeeAccList(DBAccess& db, PayeeKind kind) {
    ListData list;
    list.headers =
        QStringList{QStringLiteral("序号"), QStringLiteral("收款人账号"), QStringLiteral("户名")};
    list.widthsTwips = {420, 2400, 3000};
    list.find = {{1, 2}, {}};
    if (kind == PayeeKind::InBank) {
        fillCountPanels(
            db,
            QStringLiteral("select count(acc_no) as totalNum from payee_acc where acc_type='0'"),
            list);
        fillRows(db,
                 QStringLiteral("select acc_no as 收款人账号,acc_name as 户名 from payee_acc "
                                "where acc_type='0' order by acc_no"),
                 list);
    } else {
        list.headers << QStringLiteral("地区号") << QStringLiteral("现代化支付行号");
        list.widthsTwips << 1000 << 1500;
        fillCountPanels(
            db,
            QStringLiteral("select count(acc_no) as totalNum from payee_acc where acc_type='1'"),
            list);
        fillRows(db,
                 QStringLiteral("select acc_no as 收款人账号,acc_name as 户名,area_no as 地区号,"
                                "net_no as 现代化支付行号 from payee_acc where acc_type='1' "
                                "order by acc_no"),
                 list);
    }
    return list;
}

// Stops at the first rule that fails, so a form with several mistakes reports them one at a time,
// from the account number downwards. Every value is trimmed before it is judged, as it is before
// it is stored, so surrounding blanks neither fail the check nor reach the table.
CheckResult PayeeAccList_checkForm(PayeeKind kind, const PayeeForm& form) {
    const QString accNo = form.accNo.trimmed();
    if (kind == PayeeKind::InBank) {
        // An in-bank number has 19 or 22 characters. A text of 20 characters gets the incomplete
        // message even if it also contains letters, because the length is tested before the
        // characters.
        if (accNo.size() != 22 && accNo.size() != 19)
            return FieldError{QStringLiteral("请输入完整的收款人账号"), Field::AccNo, false};
        if (!isPlainAccountNo(accNo))
            return FieldError{QStringLiteral("账号必须全部为数字，请重新输入"), Field::AccNo, true};
    } else {
        if (accNo.isEmpty())
            return FieldError{QStringLiteral("请输入收款人账号"), Field::AccNo, false};
        if (!isDigitsOrDash(accNo))
            return FieldError{QStringLiteral("账号格式错误，请重新输入"), Field::AccNo, true};
    }
    if (form.accName.trimmed().isEmpty())
        return FieldError{QStringLiteral("请输入收款人户名"), Field::AccName, false};
    if (kind == PayeeKind::InBank) return std::nullopt;

    const QString areaNo = form.areaNo.trimmed();
    // The area number is optional, but once typed it must be complete: a blank passes, "12" fails
    // on length, and "12a4" passes the length and fails on its characters. The clearing number
    // below has no such exception and must have 12 characters.
    if (!areaNo.isEmpty()) {
        if (areaNo.size() != 4)
            return FieldError{QStringLiteral("请输入完整的收款人地区号"), Field::AreaNo, false};
        if (!isDigitText(areaNo) || !isPlainDigits(areaNo))
            return FieldError{QStringLiteral("收款人地区号格式错误"), Field::AreaNo, false};
    }
    const QString netNo = form.netNo.trimmed();
    if (netNo.size() != 12)
        return FieldError{QStringLiteral("请输入完整的收款人现代化支付行号"), Field::NetNo, false};
    if (!isDigitText(netNo) || !isPlainDigits(netNo))
        return FieldError{QStringLiteral("收款人现代化支付行号格式错误"), Field::NetNo, false};
    return std::nullopt;
}

// A failed query and a missing payee give the same empty result, so a caller cannot tell them
// apart from the return value.
std::optional<PayeeForm> storedPayee(DBAccess& db, PayeeKind kind, const QString& accNo) {
    auto rs = db.query(QStringLiteral("select acc_no,acc_name,area_no,net_no from payee_acc "
                                      "where acc_no=? and acc_type=?"),
                       {accNo.trimmed(), payeeKindCode(kind)});
    if (!rs || rs->eof()) return std::nullopt;
    PayeeForm form{rs->text(QStringLiteral("acc_no")).trimmed(),
                   rs->text(QStringLiteral("acc_name")).trimmed(), QString(), QString()};
    // The in-bank tab shows no area or clearing number.
    if (kind == PayeeKind::OtherBank) {
        form.areaNo = rs->text(QStringLiteral("area_no")).trimmed();
        form.netNo = rs->text(QStringLiteral("net_no")).trimmed();
    }
    return form;
}

namespace {

// The stored columns of a payee of `kind` from the form: branch id, area
// number, clearing number. In-bank payees carry the fixed branch id and no
// area or clearing number; other-bank payees no branch id.
struct PayeeColumns {
    QString branchId;
    QString areaNo;
    QString netNo;
};

QString payeeText(const std::optional<PayeeForm>& form) {
    if (!form) return QString();
    return fieldsText({form->accName, form->areaNo, form->netNo});
}

// For an in-bank payee, whatever the form holds as area or clearing number is dropped here, which
// is why the form check can return before looking at those two fields.
PayeeColumns payeeColumns(PayeeKind kind, const PayeeForm& form) {
    if (kind == PayeeKind::InBank) return PayeeColumns{kInBankBranchId, QString(), QString()};
    return PayeeColumns{QString(), form.areaNo.trimmed(), form.netNo.trimmed()};
}

}  // namespace

EditResult addPayee(DBAccess& db, UserInterface& ui, PayeeKind kind, const PayeeForm& form) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (auto stop = refuseForm(ui, PayeeAccList_checkForm(kind, form))) return *stop;
    const QString accNo = form.accNo.trimmed();
    const QString code = payeeKindCode(kind);
    auto existing =
        db.query(QStringLiteral("select acc_no from payee_acc where acc_no=? and acc_type=?"),
                 {accNo, code});
    if (!existing) return fail(ui, QStringLiteral("新增收款人账户失败"));
    if (!existing->eof()) return refuse(ui, QStringLiteral("该收款人账号已存在"));
    const PayeeColumns c = payeeColumns(kind, form);
    if (runNoted(
            db,
            {QStringLiteral("add"), QStringLiteral("payee_acc"), code + QLatin1Char(':') + accNo,
             QString(), fieldsText({form.accName.trimmed(), c.areaNo, c.netNo})},
            {[&] {
                return db.insert(
                    QStringLiteral("insert into payee_acc(acc_no,acc_name,acc_type,branch_id,"
                                   "area_no,net_no) values(?,?,?,?,?,?)"),
                    {accNo, form.accName.trimmed(), code, c.branchId, c.areaNo, c.netNo});
            }}) >= 0)
        return fail(ui, QStringLiteral("新增收款人账户失败"));
    return succeed(ui, QStringLiteral("新增收款人账户成功"));
}

EditResult updatePayee(DBAccess& db, UserInterface& ui, PayeeKind kind, const PayeeForm& form,
                       const std::optional<QString>& selectedAccNo) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (!selectedAccNo) return refuse(ui, QStringLiteral("请先选择要修改的账户"));
    if (auto stop = refuseForm(ui, PayeeAccList_checkForm(kind, form))) return *stop;
    const QString accNo = form.accNo.trimmed();
    const QString selected = selectedAccNo->trimmed();
    if (accNo != selected) {
        EditResult result = refuse(ui, QStringLiteral("账号不可修改，请删除后重新添加"));
        result.restoreField = Field::AccNo;
        result.restoreText = selected;
        return result;
    }
    const QString code = payeeKindCode(kind);
    const QString name = form.accName.trimmed();
    const PayeeColumns c = payeeColumns(kind, form);
    const QString transfers = QStringLiteral("transfers");
    const QString key = code + QLatin1Char(':') + accNo;
    if (!mayTouchBatch(db, ui, transfers,
                       QStringLiteral("select 1 from payment where rec_acc_no=? and "
                                      "rec_acc_type=? limit 1"),
                       {accNo, code}))
        return refusedByTeam();
    const QString before = payeeText(storedPayee(db, kind, accNo));
    // The batch-transfer rows of this payee (same number, same kind) follow
    // the rename, and only when the payee itself was changed.
    const int failedStep = runNoted(
        db,
        {QStringLiteral("edit"), QStringLiteral("payee_acc"), key, before,
         fieldsText({name, c.areaNo, c.netNo})},
        {[&] {
             return db.insert(QStringLiteral("update payee_acc set acc_name=?,branch_id=?,"
                                             "area_no=?,net_no=? where acc_no=? and acc_type=?"),
                              {name, c.branchId, c.areaNo, c.netNo, accNo, code}) &&
                    db.changes() > 0;
         },
         [&] {
             return db.update(QStringLiteral("update payment set rec_acc_name=?,rec_bank_id=? "
                                             "where rec_acc_no=? and rec_acc_type=?"),
                              {name, c.branchId, accNo, code}) &&
                    noteBatchTouched(db, transfers, key);
         }});
    if (failedStep == 1) return fail(ui, QStringLiteral("更新收款人账户失败"));
    if (failedStep >= 0) return fail(ui, QStringLiteral("修改收款人账户失败"));
    return succeed(ui, QStringLiteral("修改收款人账户成功"));
}

EditResult deletePayee(DBAccess& db, UserInterface& ui, PayeeKind kind, const PayeeForm& form,
                       const std::optional<QString>& selectedAccNo) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (!selectedAccNo) return refuse(ui, QStringLiteral("请先选择要删除的账户"));
    if (auto stop = refuseForm(ui, PayeeAccList_checkForm(kind, form))) return *stop;
    if (!ui.question(QStringLiteral("是否确认要删除收款人账号?")))
        return EditResult{EditResult::Cancelled, {}, Field::None, {}};
    // Only the selected payee goes; a payee of the other kind with the same
    // number is another payee.
    const QString accNo = selectedAccNo->trimmed();
    const QString code = payeeKindCode(kind);
    if (runNoted(
            db,
            {QStringLiteral("delete"), QStringLiteral("payee_acc"), code + QLatin1Char(':') + accNo,
             payeeText(storedPayee(db, kind, accNo)), QString()},
            {[&] {
                return db.remove(
                           QStringLiteral("delete from payee_acc where acc_no=? and acc_type=?"),
                           {accNo, code}) &&
                       db.changes() > 0;
            }}) >= 0)
        return fail(ui, QStringLiteral("删除收款人账户失败"));
    return succeed(ui, QStringLiteral("删除收款人账户成功"));
}
