/*
 * Keeps the payer accounts in table pay_acc: lists them, adds, renames and deletes single ones,
 * and writes them to or reads them from an XML file. Each edit passes the team guard, then the
 * form check, then any look-up or question, and only then writes through runNoted, so a refusal
 * leaves the table untouched. A rename also carries the new name into the payment rows of the
 * account within the same transaction. Export takes its rows from payAccList, while import applies
 * the form's length and digit rules to each record and replaces stored accounts one by one.
 */
#include "masterdata/PayAccounts.h"

#include "common/PublicSub.h"
#include "common/SaveTarget.h"
#include "common/UserInterface.h"
#include "common/XmlEscape.h"
#include "store/DBAccess.h"
#include "team/Team.h"

using namespace masterdata;

// The first header, 序号, has no cell in the rows: a row holds account, name and currency at 0, 1
// and 2, and exportPayAccounts relies on that order.
ListData payAccList(DBAccess& db) {
    ListData list;
    list.headers = QStringList{QStringLiteral("序号"), QStringLiteral("付款人账号"),
                               QStringLiteral("户名"), QStringLiteral("币种")};
    list.widthsTwips = {420, 2200, 4600, 1000};
    list.find = {{1, 2}, {}};
    // The count reads pay_acc alone, whereas the rows below come from a join and show only
    // accounts whose currency is found in acc_currency.
    fillCountPanels(db, QStringLiteral("select count(acc_no) as totalNum from pay_acc"), list);
    fillRows(db,
             QStringLiteral("select acc.acc_no as 付款人账号,acc.acc_name as 户名,"
                            "curr.currency_name as 币种 from pay_acc acc,acc_currency curr "
                            "where acc.currency=curr.currency_id order by acc.acc_no"),
             list);
    return list;
}

QStringList payAccCurrencies(DBAccess& db) {
    QStringList names;
    auto rs = db.query(
        QStringLiteral("select currency_id,currency_name from acc_currency order by currency_id"));
    // A failed query and an empty table look the same to the caller: an empty list.
    if (!rs) return names;
    for (; !rs->eof(); rs->moveNext()) names << rs->text(QStringLiteral("currency_name"));
    return names;
}

namespace {

// The lengths of a payer account: 22 for an account, 19 for a card, 29 for a
// cash-management account. The form and the file import take the same ones,
// so that an exported file can always be read back.
bool hasPayAccLength(const QString& accNo) {
    const int length = accNo.size();
    return length == 22 || length == 19 || length == 29;
}

}  // namespace

// The checks run from length to digits to name, and the first failure is the one reported.
// Surrounding blanks do not count, so 19 digits typed with a trailing space pass as a card number.
CheckResult PayAccList_checkForm(const PayAccForm& form) {
    const QString accNo = form.accNo.trimmed();
    if (!hasPayAccLength(accNo)) {
        return FieldError{QStringLiteral("请输入完整") + QString::number(22) +
                              QStringLiteral("位的付款人账号") + QStringLiteral("或者") +
                              QString::number(19) + QStringLiteral("位的付款人卡号") +
                              QStringLiteral("或者") + QString::number(29) +
                              QStringLiteral("位的现金管理付款人账号"),
                          Field::AccNo, false};
    }
    // The length is already right here, so a letter among 22 characters ends up at this message.
    // Unlike the other two failures, this one has the field emptied.
    if (!isPlainAccountNo(accNo))
        return FieldError{QStringLiteral("账号必须全部为数字，请重新输入"), Field::AccNo, true};
    if (form.accName.trimmed().isEmpty())
        return FieldError{QStringLiteral("请输入付款人户名"), Field::AccName, false};
    return std::nullopt;
}

std::optional<PayAccForm> storedPayAcc(DBAccess& db, const QString& accNo) {
    auto rs = db.query(QStringLiteral("select acc_no,acc_name from pay_acc where acc_no=?"),
                       {accNo.trimmed()});
    // A missing account and a failed query both give nothing; update and delete then enter an
    // empty name as the state before.
    if (!rs || rs->eof()) return std::nullopt;
    return PayAccForm{rs->text(QStringLiteral("acc_no")).trimmed(),
                      rs->text(QStringLiteral("acc_name")).trimmed()};
}

// Looks the account up before inserting, so that a duplicate gets its own message instead of the
// general failure.
EditResult addPayAcc(DBAccess& db, UserInterface& ui, const PayAccForm& form) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (auto stop = refuseForm(ui, PayAccList_checkForm(form))) return *stop;
    const QString accNo = form.accNo.trimmed();
    auto existing = db.query(QStringLiteral("select acc_no from pay_acc where acc_no=?"), {accNo});
    // A failed look-up must stop here: it says nothing about whether the account exists.
    if (!existing) return fail(ui, QStringLiteral("新增付款人账户失败"));
    if (!existing->eof()) return refuse(ui, QStringLiteral("该付款人账号已存在"));
    const QString name = form.accName.trimmed();
    if (runNoted(
            db, {QStringLiteral("add"), QStringLiteral("pay_acc"), accNo, QString(), name}, {[&] {
                return db.insert(QStringLiteral("insert into pay_acc(acc_no,acc_name) values(?,?)"),
                                 {accNo, name});
            }}) >= 0)
        return fail(ui, QStringLiteral("新增付款人账户失败"));
    return succeed(ui, QStringLiteral("新增付款人账户成功"));
}

namespace {

// The account number is the key of the selected row: a field that shows
// another account must not change or delete anything.
std::optional<EditResult> refuseOtherAccNo(UserInterface& ui, const QString& accNo,
                                           const QString& selectedAccNo) {
    // Only the selected number is trimmed here; callers pass accNo already trimmed. Once this
    // returns nothing, both are equal and accNo can serve as the row's key.
    const QString selected = selectedAccNo.trimmed();
    if (selected == accNo) return std::nullopt;
    EditResult result = refuse(ui, QStringLiteral("账号不可修改，请删除后重新添加"));
    // The screen puts the selected number back into the field, so the form matches its grid row
    // again.
    result.restoreField = Field::AccNo;
    result.restoreText = selected;
    return result;
}

}  // namespace

// Renames the selected account and, as a second step, its payment rows. Both steps and the audit
// entry stand or fall together.
EditResult updatePayAcc(DBAccess& db, UserInterface& ui, const PayAccForm& form,
                        const std::optional<QString>& selectedAccNo) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (!selectedAccNo) return refuse(ui, QStringLiteral("请先选择要修改的账户"));
    if (auto stop = refuseForm(ui, PayAccList_checkForm(form))) return *stop;
    const QString accNo = form.accNo.trimmed();
    if (auto stop = refuseOtherAccNo(ui, accNo, *selectedAccNo)) return *stop;
    const QString name = form.accName.trimmed();
    const QString transfers = QStringLiteral("transfers");
    // Asked before the transaction begins: if the account has payment rows, the transfers batch
    // must be open to this user, otherwise not even the account's own name is changed.
    if (!mayTouchBatch(db, ui, transfers,
                       QStringLiteral("select 1 from payment where pay_acc_no=? limit 1"), {accNo}))
        return refusedByTeam();
    // Has to be read before the update, or the audit entry would show the new name on both sides.
    const auto before = storedPayAcc(db, accNo);
    // The account's batch-transfer rows follow its name, and only together
    // with it: a change that failed must leave them as they were.
    const int failedStep = runNoted(
        db,
        {QStringLiteral("edit"), QStringLiteral("pay_acc"), accNo,
         before ? before->accName : QString(), name},
        {[&] {
             // An update that matches no account, for example one deleted in the meantime, makes
             // the step fail, so the payment rows are not reached.
             return db.update(QStringLiteral("update pay_acc set acc_name=? where acc_no=?"),
                              {name, accNo}) &&
                    db.changes() > 0;
         },
         [&] {
             // An account without payment rows is no failure: noteBatchTouched accepts zero
             // changes. It must follow the update directly because it reads that statement's
             // change count.
             return db.update(
                        QStringLiteral("update payment set pay_acc_name=? where pay_acc_no=?"),
                        {name, accNo}) &&
                    noteBatchTouched(db, transfers, accNo);
         }});
    // Index 1 is the payment step. Index 0 is a failed begin or account update, and 2 a failed
    // audit entry or commit; these share the next message.
    if (failedStep == 1) return fail(ui, QStringLiteral("更新付款人账户失败"));
    if (failedStep >= 0) return fail(ui, QStringLiteral("修改付款人账户失败"));
    return succeed(ui, QStringLiteral("修改付款人账户成功"));
}

EditResult deletePayAcc(DBAccess& db, UserInterface& ui, const PayAccForm& form,
                        const std::optional<QString>& selectedAccNo) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (!selectedAccNo) return refuse(ui, QStringLiteral("请先选择要删除的账户"));
    // Delete checks the whole form too, so an emptied name field stops it even though only the
    // account number is used.
    if (auto stop = refuseForm(ui, PayAccList_checkForm(form))) return *stop;
    const QString accNo = form.accNo.trimmed();
    if (auto stop = refuseOtherAccNo(ui, accNo, *selectedAccNo)) return *stop;
    // The question comes after all refusals, so the user is asked only about a delete that may go
    // ahead. Cancel returns before anything is written.
    if (!ui.question(QStringLiteral("是否确认要删除付款人账号?")))
        return EditResult{EditResult::Cancelled, {}, Field::None, {}};
    const auto before = storedPayAcc(db, accNo);
    // A delete that matched no account removed nothing: not a success.
    if (runNoted(db,
                 {QStringLiteral("delete"), QStringLiteral("pay_acc"), accNo,
                  before ? before->accName : QString(), QString()},
                 {[&] {
                     // Only the pay_acc row is addressed; unlike the rename, no statement here
                     // goes to payment.
                     return db.remove(QStringLiteral("delete from pay_acc where acc_no=?"),
                                      {accNo}) &&
                            db.changes() > 0;
                 }}) >= 0)
        return fail(ui, QStringLiteral("删除付款人账户失败"));
    return succeed(ui, QStringLiteral("删除付款人账户成功"));
}

FileResult exportPayAccounts(DBAccess& db, UserInterface& ui, const QString& path) {
    const ListData list = payAccList(db);
    // The list is judged before the path, so an empty register is reported even when no file was
    // chosen. A failed list query also ends up here.
    if (list.rows.empty()) {
        ui.message(QStringLiteral("没有记录可以导出"));
        return FileResult::Nothing;
    }
    if (path.isEmpty()) return FileResult::Nothing;
    if (!checkSaveTargets(ui, db.databasePath(), {path})) return FileResult::Failed;
    // The declaration names GB2312 while writeXmlLines encodes as GBK, which extends that
    // character set.
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>"),
                      QStringLiteral("<AccountSet>")};
    // The elements follow the file's order, not the grid's: currency (cell 2) is written before
    // the name (cell 1). Texts are escaped, so a name such as "A&B" keeps the XML well formed.
    for (const QStringList& row : list.rows) {
        lines << QStringLiteral("\t<Account>")
              << QStringLiteral("\t\t<AccountNO>%1</AccountNO>").arg(xmlEscape(row.value(0)))
              << QStringLiteral("\t\t<Currency>%1</Currency>").arg(xmlEscape(row.value(2)))
              << QStringLiteral("\t\t<AccountName>%1</AccountName>").arg(xmlEscape(row.value(1)))
              << QStringLiteral("\t</Account>");
    }
    lines << QStringLiteral("</AccountSet>");
    if (!writeXmlLines(path, lines)) {
        ui.message(QStringLiteral("文件读写错误，导出付款人账号失败"));
        return FileResult::Failed;
    }
    ui.message(QStringLiteral("导出付款人账号完毕"));
    return FileResult::Done;
}

FileResult importPayAccounts(DBAccess& db, UserInterface& ui, const QString& path,
                             const std::function<void()>& reloaded) {
    // The two fields set the positions storeAccount reads: values[0] is the number and values[1]
    // the name. The exported Currency element is not read back.
    const ItemFile file{QStringLiteral("Account"),
                        {QStringLiteral("AccountNO"), QStringLiteral("AccountName")},
                        QStringLiteral("文件读写错误，导入付款人账号失败"),
                        QStringLiteral("导入付款人账号完毕"),
                        QStringLiteral("导入付款人账号失败"),
                        QStringLiteral("pay_acc")};
    // Returns nothing once the account is stored, or the message that ends the import. The account
    // number stands in brackets in each message, so the user can find the record in the file.
    auto storeAccount = [&](const QStringList& values) -> std::optional<QString> {
        const QString& accNo = values[0];
        const QString& name = values[1];
        const QString stop = QStringLiteral("]，文件导入中止");
        if (!hasPayAccLength(accNo)) return QStringLiteral("付款人账号长度错误[") + accNo + stop;
        if (!isPlainAccountNo(accNo)) return QStringLiteral("付款人账号格式错误[") + accNo + stop;
        if (name.isEmpty()) return QStringLiteral("付款人账号户名为空[") + accNo + stop;
        // The stored account is replaced as a unit, so a failed insert keeps
        // the old one instead of losing it.
        if (!replaceRow(db, QStringLiteral("delete from pay_acc where acc_no=?"), {accNo},
                        QStringLiteral("insert into pay_acc(acc_no,acc_name) values(?,?)"),
                        {accNo, name}))
            return QStringLiteral("导入付款人账号发生错误[") + accNo + QStringLiteral("]");
        // An account that occurs twice in the file is replaced by its later record, and both count
        // as stored.
        return std::nullopt;
    };
    // The team guard, the transaction and the closing messages are left to importItemFile; each
    // replaceRow is a savepoint inside that transaction, so a failed record does not undo the
    // earlier ones.
    return importItemFile(db, ui, path, file, storeAccount, reloaded);
}
