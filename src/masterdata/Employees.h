#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/ListData.h"
#include "masterdata/MasterData.h"

class DBAccess;
class UserInterface;

// The employee register (table person_payee_acc): the personal accounts to
// which payroll is paid. Deleting an employee also deletes the employee's
// payroll rows.

// The input fields as typed. `certTypeIndex` is the 0-based position of the
// chosen certificate type in the list of employeeCertTypes (-1: none); the code
// stored is that position plus one.
struct EmployeeForm {
    QString accNo;
    QString accName;
    int certTypeIndex = -1;
    QString certCode;
};

// The certificate-type descriptions, ordered by code.
QStringList employeeCertTypes(DBAccess& db);

// The certificate-type code of a 0-based list position: "1" for the first.
QString certTypeCode(int certTypeIndex);

// The certificate-type codes the register knows ("1" to n).
QStringList certTypeCodes(DBAccess& db);

// A resident identity-card number (certificate type "1"): 15 digits, or 17
// digits followed by a digit, "x" or "X".
bool isIdentityCardNo(const QString& code);

// An employee of the register, values trimmed.
struct RegisteredEmployee {
    QString accNo;
    QString accName;
    QString certType;
    QString certCode;
};

// The first employee who holds the account, or the certificate of this type
// and number (compared without letter case: "x" and "X" closing an
// identity-card number name the same person). `found` is left empty when there
// is none. False when the query failed (the store has reported it).
bool findEmployee(DBAccess& db, const QString& accNo, const QString& certType,
                  const QString& certCode, std::optional<RegisteredEmployee>* found);

// The register in memory, for a run that looks up one employee per record (an
// import of thousands of records would otherwise search the register for
// every one of them). Look-ups follow findEmployee's rules.
class EmployeeIndex {
public:
    // Reads the whole register; false when the query failed.
    bool load(DBAccess& db);
    std::optional<RegisteredEmployee> find(const QString& accNo, const QString& certType,
                                           const QString& certCode) const;
    // An employee the run has just added to the register.
    void add(const RegisteredEmployee& employee);

private:
    QHash<QString, RegisteredEmployee> m_byAccount;
    QHash<QString, QString> m_accountByCertificate;
};

// The register: account, name, certificate type and number.
ListData employeeList(DBAccess& db);

// The form check; nothing when the form is valid.
masterdata::CheckResult EmployeeList_checkForm(const EmployeeForm& form);

// The stored employee as a click on its grid row copies it into the form;
// nothing when the account is not registered (or the query failed).
std::optional<EmployeeForm> storedEmployee(DBAccess& db, const QString& accNo);

// The 0-based position of a certificate type given as its code ("1" to n) or
// as its description; -1 when `types` (employeeCertTypes) has no such entry.
int certTypeIndexOf(const QStringList& types, const QString& codeOrDescription);

// Add, change and delete. `selectedAccNo` is the account of the selected grid
// row, or nothing when no row is selected; change and delete act on it.
masterdata::EditResult addEmployee(DBAccess& db, UserInterface& ui, const EmployeeForm& form);
masterdata::EditResult updateEmployee(DBAccess& db, UserInterface& ui, const EmployeeForm& form,
                                      const std::optional<QString>& selectedAccNo);
masterdata::EditResult deleteEmployee(DBAccess& db, UserInterface& ui, const EmployeeForm& form,
                                      const std::optional<QString>& selectedAccNo);
