#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/ListData.h"
#include "masterdata/MasterData.h"

class DBAccess;
class UserInterface;

// The enterprise's own accounts from which batch transfers are paid (table
// pay_acc). A name change is carried into the batch-transfer rows of the
// account.

// The two input fields as typed.
struct PayAccForm {
    QString accNo;
    QString accName;
};

// The list of the tab: count panels and the accounts with their currency.
ListData payAccList(DBAccess& db);

// The currency names offered by the tab, in code order.
QStringList payAccCurrencies(DBAccess& db);

// The form check of the tab; nothing when both fields are valid.
masterdata::CheckResult PayAccList_checkForm(const PayAccForm& form);

// The stored account as a click on its grid row copies it into the form;
// nothing when the account is not stored (or the query failed).
std::optional<PayAccForm> storedPayAcc(DBAccess& db, const QString& accNo);

// Add, change and delete. `selectedAccNo` is the account of the selected grid
// row, or nothing when no row is selected; the change and the delete act on
// that account only, and refuse when the field shows another one. Every
// message is shown through `ui`.
masterdata::EditResult addPayAcc(DBAccess& db, UserInterface& ui, const PayAccForm& form);
masterdata::EditResult updatePayAcc(DBAccess& db, UserInterface& ui, const PayAccForm& form,
                                    const std::optional<QString>& selectedAccNo);
masterdata::EditResult deletePayAcc(DBAccess& db, UserInterface& ui, const PayAccForm& form,
                                    const std::optional<QString>& selectedAccNo);

// Writes every listed account to `path` as an AccountSet file.
masterdata::FileResult exportPayAccounts(DBAccess& db, UserInterface& ui, const QString& path);

// Reads an AccountSet file and stores its accounts one by one, replacing the
// names of accounts already stored; the first bad account stops the import
// (the accounts before it stay). `reloaded` runs after the last account was
// stored, before the closing message. An empty path does nothing.
masterdata::FileResult importPayAccounts(DBAccess& db, UserInterface& ui, const QString& path,
                                         const std::function<void()>& reloaded = {});
