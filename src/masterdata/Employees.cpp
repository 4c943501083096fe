/*
 * Keeps the register of employees' accounts in person_payee_acc: it lists, looks up, checks, adds,
 * changes and deletes them. Each edit runs in the same order: the team's permission, the form
 * check, the look-ups that can refuse it, and last the writing steps, handed to runNoted together
 * with a note of the text before and after. Certificate types are stored as codes but chosen by
 * position in a list, and certTypeCode and storedEmployee convert between the two. EmployeeIndex
 * answers the same question as findEmployee from memory, for many look-ups in a row; it holds what
 * load and add gave it and does not see later changes to the table.
 */
#include "masterdata/Employees.h"

#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Team.h"

using namespace masterdata;

// The order matters: callers use a position in this list as the type's index, and certTypeCode
// turns that into the stored code. A failed query gives an empty list, the same as an empty table.
QStringList employeeCertTypes(DBAccess& db) {
    QStringList descriptions;
    auto rs = db.query(QStringLiteral("select cert_desc from cert_type order by cert_type"));
    if (!rs) return descriptions;
    for (; !rs->eof(); rs->moveNext()) descriptions << rs->text(QStringLiteral("cert_desc"));
    return descriptions;
}

// Index 0 gives "1", index 3 gives "4". This holds only while the codes run from 1 without a gap
// in the order of the type list.
QString certTypeCode(int certTypeIndex) { return QString::number(certTypeIndex + 1); }

namespace {

// A certificate as the look-ups compare it: type and number, the number's
// letters in one case, as the store's upper() folds them (ASCII only on SQLite;
// a certificate number has no other letters).
QString certificateKey(const QString& certType, const QString& certCode) {
    // The separator keeps type and number apart: without it type "1" with number "23" and type
    // "12" with number "3" would share the key "123".
    QString key = certType + QChar(0x1f) + certCode;
    for (QChar& c : key)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return key;
}

}  // namespace

// The old entries go before the query runs, so a load that fails does not leave the former
// register in place. Check the result before relying on find.
bool EmployeeIndex::load(DBAccess& db) {
    m_byAccount.clear();
    m_accountByCertificate.clear();
    // Streamed: the register is held once, in the index, not also as rows.
    return db.queryRows(
        QStringLiteral(
            "select acc_no,acc_name,cert_type,cert_code from person_payee_acc order by acc_no"),
        [this](const RecordSet& rs) {
            // Columns are read by position, so the order of the select list must stay that of the
            // RegisteredEmployee fields.
            const auto& row = rs.currentRow();
            auto text = [&row](size_t column) {
                return row[column].isNull() ? QString() : row[column].toString();
            };
            // Rows come in acc_no order, so where accounts share a certificate, the first in that
            // order is the one the certificate leads to.
            add({text(0), text(1), text(2), text(3)});
            return true;
        });
}

void EmployeeIndex::add(const RegisteredEmployee& employee) {
    // Keys as the store compares them; the values trimmed, as they are compared.
    const RegisteredEmployee trimmed{employee.accNo.trimmed(), employee.accName.trimmed(),
                                     employee.certType.trimmed(), employee.certCode.trimmed()};
    // Adding an account again replaces its record.
    m_byAccount.insert(employee.accNo, trimmed);
    const QString key = certificateKey(employee.certType, employee.certCode);
    // The first account to bring a certificate keeps it; a later one with the same certificate is
    // found by its account only.
    if (!m_accountByCertificate.contains(key)) m_accountByCertificate.insert(key, employee.accNo);
}

// The account decides first, even if its certificate differs from the one asked for; the
// certificate is tried only when no one holds the account. This is the order findEmployee uses, so
// both name the same kind of match.
std::optional<RegisteredEmployee> EmployeeIndex::find(const QString& accNo, const QString& certType,
                                                      const QString& certCode) const {
    if (auto holder = m_byAccount.constFind(accNo); holder != m_byAccount.constEnd())
        return *holder;
    const auto other = m_accountByCertificate.constFind(certificateKey(certType, certCode));
    if (other == m_accountByCertificate.constEnd()) return std::nullopt;
    return m_byAccount.value(*other);
}

ListData employeeList(DBAccess& db) {
    ListData list;
    list.headers =
        QStringList{QStringLiteral("序号"), QStringLiteral("个人账号"), QStringLiteral("户名"),
                    QStringLiteral("证件类型"), QStringLiteral("证件号码")};
    list.widthsTwips = {420, 2200, 2500, 1200, 1900};
    list.find = {{1, 2}, {}};
    fillCountPanels(db, QStringLiteral("select count(acc_no) as totalNum from person_payee_acc"),
                    list);
    // The join replaces the type's code by its description, and so an employee shows up only if
    // the code exists in cert_type.
    fillRows(db,
             QStringLiteral("select acc_no as 个人账号,acc_name as 户名,cert_desc as 证件类型,"
                            "cert_code as 证件号码 from person_payee_acc p,cert_type c "
                            "where p.cert_type = c.cert_type order by acc_no"),
             list);
    return list;
}

// Sorted like employeeCertTypes, so that the same position in both lists means the same type.
QStringList certTypeCodes(DBAccess& db) {
    QStringList codes;
    auto rs = db.query(QStringLiteral("select cert_type from cert_type order by cert_type"));
    if (!rs) return codes;
    for (; !rs->eof(); rs->moveNext()) codes << rs->text(QStringLiteral("cert_type")).trimmed();
    return codes;
}

// The length picks the rule: 15 characters must all be digits; 18 must be 17 digits followed by a
// digit, x or X. Other lengths fail, as does an empty text.
bool isIdentityCardNo(const QString& code) {
    if (code.size() == 15) return isDigitText(code) && isPlainDigits(code);
    if (code.size() != 18) return false;
    const QString head = code.left(17);
    const QChar last = code.at(17);
    return isDigitText(head) && isPlainDigits(head) &&
           (isPlainDigits(QString(last)) || last == QLatin1Char('x') || last == QLatin1Char('X'));
}

// The holder of the account comes before another employee holding the
// certificate, so that a record is compared with its own account first.
bool findEmployee(DBAccess& db, const QString& accNo, const QString& certType,
                  const QString& certCode, std::optional<RegisteredEmployee>* found) {
    // Emptied first, so that a caller can tell the outcomes apart: false means a query failed,
    // true with nothing found means that neither the account nor the certificate is registered.
    found->reset();
    // The account first, by its key; only then the certificate. One query
    // with "or" reads the whole register for every look-up, which makes a
    // file load of many records quadratic.
    auto rs = db.query(QStringLiteral("select acc_no,acc_name,cert_type,cert_code from "
                                      "person_payee_acc where acc_no=?"),
                       {accNo});
    if (!rs) return false;
    if (rs->eof()) {
        rs = db.query(QStringLiteral("select acc_no,acc_name,cert_type,cert_code from "
                                     "person_payee_acc where cert_type=? and "
                                     "upper(cert_code)=upper(?) limit 1"),
                      {certType, certCode});
        if (!rs) return false;
    }
    // The row is the account's or, failing that, the certificate's; at the end of the records
    // here, both look-ups came back empty.
    if (!rs->eof())
        *found = RegisteredEmployee{rs->text(QStringLiteral("acc_no")).trimmed(),
                                    rs->text(QStringLiteral("acc_name")).trimmed(),
                                    rs->text(QStringLiteral("cert_type")).trimmed(),
                                    rs->text(QStringLiteral("cert_code")).trimmed()};
    return true;
}

// Reports the first rule broken, so the order of the tests decides which message the user sees.
// Texts are trimmed for the test only; the form is not changed, and callers trim again before they
// store.
CheckResult EmployeeList_checkForm(const EmployeeForm& form) {
    const QString accNo = form.accNo.trimmed();
    if (accNo.size() != 19 && accNo.size() != 22)
        return FieldError{QStringLiteral("请输入完整的个人账号"), Field::AccNo, false};
    if (!isPlainAccountNo(accNo))
        return FieldError{QStringLiteral("账号必须全部为数字，请重新输入"), Field::AccNo, true};
    if (form.accName.trimmed().isEmpty())
        return FieldError{QStringLiteral("请输入账户户名"), Field::AccName, false};
    const QString certCode = form.certCode.trimmed();
    if (certCode.isEmpty())
        return FieldError{QStringLiteral("请输入证件号码"), Field::CertCode, false};
    // Only the 22-digit form carries this mark: its twelfth digit must be 1. The length test
    // beside it keeps at(11) in range, and a 19-digit number skips the rule.
    if (accNo.size() == 22 && accNo.at(11) != QLatin1Char('1'))
        return FieldError{QStringLiteral("工资名册只能为个人账户"), Field::AccNo, false};
    // Only the first type in the list has a known format; for the others, a number that is not
    // blank is enough.
    if (form.certTypeIndex == 0 && !isIdentityCardNo(certCode))
        return FieldError{QStringLiteral("证件格式错误"), Field::CertCode, false};
    return std::nullopt;
}

// Gives no value both when the query fails and when the account is not registered.
std::optional<EmployeeForm> storedEmployee(DBAccess& db, const QString& accNo) {
    auto rs = db.query(QStringLiteral("select acc_no,acc_name,cert_type,cert_code from "
                                      "person_payee_acc where acc_no=?"),
                       {accNo.trimmed()});
    if (!rs || rs->eof()) return std::nullopt;
    // The codes are the 1-based positions in the type list.
    bool numeric = false;
    // Code "3" becomes index 2; a code that is not a number becomes -1, no type chosen.
    const int code = rs->text(QStringLiteral("cert_type")).trimmed().toInt(&numeric);
    return EmployeeForm{rs->text(QStringLiteral("acc_no")).trimmed(),
                        rs->text(QStringLiteral("acc_name")).trimmed(), numeric ? code - 1 : -1,
                        rs->text(QStringLiteral("cert_code")).trimmed()};
}

// Accepts either spelling of a type: with a first type described as X, both "1" and "X" give 0. An
// unknown text gives -1.
int certTypeIndexOf(const QStringList& types, const QString& codeOrDescription) {
    const QString wanted = codeOrDescription.trimmed();
    for (int i = 0; i < types.size(); ++i)
        if (wanted == certTypeCode(i) || wanted == types[i].trimmed()) return i;
    return -1;
}

namespace {

// Same fields in the same order as the text the edits build for the new state, so that before and
// after can be compared. No record gives an empty text.
QString employeeText(const std::optional<EmployeeForm>& form) {
    if (!form) return QString();
    return fieldsText({form->accName, certTypeCode(form->certTypeIndex), form->certCode});
}

}  // namespace

EditResult addEmployee(DBAccess& db, UserInterface& ui, const EmployeeForm& form) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (auto stop = refuseForm(ui, EmployeeList_checkForm(form))) return *stop;
    const QString accNo = form.accNo.trimmed();
    const QString certType = certTypeCode(form.certTypeIndex);
    const QString certCode = form.certCode.trimmed();
    std::optional<RegisteredEmployee> existing;
    // A failed look-up must stop the insert: it looks like "not found" in existing, and a
    // duplicate could then be written.
    if (!findEmployee(db, accNo, certType, certCode, &existing))
        return fail(ui, QStringLiteral("新增个人账户失败"));
    if (existing) return refuse(ui, QStringLiteral("该付款人账号或证件已存在"));
    // runNoted answers with the index of the step that failed, so 0 or more is a failure and a
    // negative number is success. The text before is empty, as there was no record.
    if (runNoted(db,
                 {QStringLiteral("add"), QStringLiteral("person_payee_acc"), accNo, QString(),
                  fieldsText({form.accName.trimmed(), certType, certCode})},
                 {[&] {
                     return db.insert(
                         QStringLiteral("insert into person_payee_acc(acc_no,acc_name,cert_type,"
                                        "cert_code) values(?,?,?,?)"),
                         {accNo, form.accName.trimmed(), certType, certCode});
                 }}) >= 0)
        return fail(ui, QStringLiteral("新增个人账户失败"));
    return succeed(ui, QStringLiteral("新增个人账户成功"));
}

EditResult updateEmployee(DBAccess& db, UserInterface& ui, const EmployeeForm& form,
                          const std::optional<QString>& selectedAccNo) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (!selectedAccNo) return refuse(ui, QStringLiteral("请先选择要修改的账户"));
    if (auto stop = refuseForm(ui, EmployeeList_checkForm(form))) return *stop;
    const QString accNo = selectedAccNo->trimmed();
    // The account is the key the update below selects by, so it has to stay the same.
    if (form.accNo.trimmed() != accNo)
        return refuse(ui, QStringLiteral("个人账号不可修改，请删除后再添加"));
    const QString certType = certTypeCode(form.certTypeIndex);
    const QString certCode = form.certCode.trimmed();
    // The record's own row is left out, so that saving an unchanged certificate is not taken for a
    // duplicate.
    auto other = db.query(QStringLiteral("select acc_no from person_payee_acc where acc_no<>? "
                                         "and cert_type=? and upper(cert_code)=upper(?)"),
                          {accNo, certType, certCode});
    if (!other) return fail(ui, QStringLiteral("修改个人账户失败"));
    if (!other->eof()) return refuse(ui, QStringLiteral("证件类型与证件号码已存在，不可重复添加"));
    // Read before the update runs; afterwards the old values would be gone.
    const QString before = employeeText(storedEmployee(db, accNo));
    if (runNoted(db,
                 {QStringLiteral("edit"), QStringLiteral("person_payee_acc"), accNo, before,
                  fieldsText({form.accName.trimmed(), certType, certCode})},
                 {[&] {
                     // An update that matches no row is no error to the database. The count of
                     // changes turns it into a failure, for instance when the account was deleted
                     // in the meantime.
                     return db.update(
                                QStringLiteral("update person_payee_acc set acc_name=?,cert_type=?,"
                                               "cert_code=? where acc_no=?"),
                                {form.accName.trimmed(), certType, certCode, accNo}) &&
                            db.changes() > 0;
                 }}) >= 0)
        return fail(ui, QStringLiteral("修改个人账户失败"));
    return succeed(ui, QStringLiteral("修改个人账户成功"));
}

EditResult deleteEmployee(DBAccess& db, UserInterface& ui, const EmployeeForm& form,
                          const std::optional<QString>& selectedAccNo) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (!selectedAccNo) return refuse(ui, QStringLiteral("请先选择要删除的账户"));
    if (auto stop = refuseForm(ui, EmployeeList_checkForm(form))) return *stop;
    const QString accNo = selectedAccNo->trimmed();
    const QString payroll = QStringLiteral("payroll");
    // Deleting the employee also deletes payroll rows, so the batch must allow it. This is asked
    // before the user is, so that no one confirms a delete that is then refused.
    if (!mayTouchBatch(db, ui, payroll,
                       QStringLiteral("select 1 from laborage where acc_no=? limit 1"), {accNo}))
        return refusedByTeam();
    if (!ui.question(QStringLiteral("是否确认要删除个人账号?")))
        return EditResult{EditResult::Cancelled, {}, Field::None, {}};
    const QString before = employeeText(storedEmployee(db, accNo));
    // The payroll rows and the employee go together or not at all: a failed
    // delete must not leave the employee without its payroll rows.
    const int failedStep = runNoted(
        db,
        {QStringLiteral("delete"), QStringLiteral("person_payee_acc"), accNo, before, QString()},
        {[&] {
             // No count of changes is asked for here: an employee without payroll rows is normal
             // and must still be deletable.
             return db.remove(QStringLiteral("delete from laborage where acc_no=?"), {accNo}) &&
                    noteBatchTouched(db, payroll, accNo);
         },
         [&] {
             // Here a row must really go, otherwise the step counts as failed.
             return db.remove(QStringLiteral("delete from person_payee_acc where acc_no=?"),
                              {accNo}) &&
                    db.changes() > 0;
         }});
    // Step 0 is the payroll rows and step 1 the employee, each with its own message; changing the
    // order of the steps means changing these tests too.
    if (failedStep == 0) return fail(ui, QStringLiteral("删除个人账号失败"));
    if (failedStep > 0) return fail(ui, QStringLiteral("删除个人账户失败"));
    return succeed(ui, QStringLiteral("删除个人账户成功"));
}
