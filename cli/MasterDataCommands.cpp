/*
 * Runs the commands that add, delete, export and import payers, payees, employees and payment
 * purposes. runMasterDataCommand tries the file commands first, then the payee commands, then a
 * table of the rest, and gives nothing when no name matches. Each command checks its word count,
 * calls the matching masterdata operation and turns the result into an exit code. Deletes look the
 * named entry up first and stop with a message when it is not stored.
 */
#include "MasterDataCommands.h"

#include "TerminalUi.h"
#include "common/UserInterface.h"
#include "masterdata/Employees.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/PayeeAccounts.h"
#include "masterdata/UserRemarks.h"

namespace cli {

namespace {

// Needs no look at ui.declined() for an export: a refused overwrite has already ended the command
// at the empty path.
int fileResultExit(masterdata::FileResult r) {
    return r == masterdata::FileResult::Done ? kOk : kFailed;
}

// export-payers, import-payers, export-purposes, import-purposes.
std::optional<int> runFileCommand(DBAccess& db, TerminalUi& ui, const Args& args) {
    const QString name = args.positional.value(0);
    const bool exportPayers = name == QLatin1String("export-payers");
    const bool importPayers = name == QLatin1String("import-payers");
    const bool exportPurposes = name == QLatin1String("export-purposes");
    const bool importPurposes = name == QLatin1String("import-purposes");
    // Nothing means the name belongs to another command. Once a name matches, a wrong word count
    // is a usage error and the search ends.
    if (!exportPayers && !importPayers && !exportPurposes && !importPurposes) return std::nullopt;
    if (args.positional.size() != 2) return kUsage;

    const QString path = args.positional[1];
    if (exportPayers) {
        const QString chosen = chosenSavePath(ui, path, QStringLiteral("xml"));
        return chosen.isEmpty() ? kDeclined : fileResultExit(exportPayAccounts(db, ui, chosen));
    }
    // The imports say themselves why a file is refused.
    if (importPayers) return fileResultExit(importPayAccounts(db, ui, path));
    if (exportPurposes) {
        // The export of purposes hands over a function that gives the files belonging to a chosen
        // path, so the overwrite question can cover those files and not just the path as typed.
        const QString chosen =
            chosenSavePath(ui, path, QStringLiteral("xml"),
                           [&db](const QString& p) { return userRemarkExportFiles(db, p); });
        return chosen.isEmpty() ? kDeclined : fileResultExit(exportUserRemarks(db, ui, chosen));
    }
    return fileResultExit(importUserRemarks(db, ui, path));
}

using masterdata::EditResult;

// A cancelled edit splits in two: declined when the terminal turned a question down, failed
// otherwise.
int editExit(const EditResult& result, const TerminalUi& ui) {
    switch (result.status) {
        case EditResult::Done:
            return kOk;
        case EditResult::Cancelled:
            return ui.declined() ? kDeclined : kFailed;
        default:
            return kFailed;
    }
}

// A delete acts on the selected grid row; here the row the command names
// takes its place, and a name that is not stored selects nothing.
int notStored(TerminalUi& ui, const QString& text) {
    ui.message(text, kAppCaption, MsgIcon::None);
    return kFailed;
}

// The kind of payee the tab strip would show: in-bank unless --kind 1.
std::optional<PayeeKind> payeeKind(const Args& args) {
    // No --kind and `--kind 0` mean the same. Any other value than 0 or 1 gives nothing, which the
    // callers turn into a usage error.
    if (args.kind.isEmpty() || args.kind == QLatin1String("0")) return PayeeKind::InBank;
    if (args.kind == QLatin1String("1")) return PayeeKind::OtherBank;
    return std::nullopt;
}

// `a[0]` is the command name, so two operands make a size of 3; the other commands count the same
// way.
int runAddPayer(DBAccess& db, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 3) return kUsage;
    return editExit(addPayAcc(db, ui, PayAccForm{a[1], a[2]}), ui);
}

int runDeletePayer(DBAccess& db, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 2) return kUsage;
    const auto stored = storedPayAcc(db, a[1]);
    if (!stored) return notStored(ui, QStringLiteral("该付款人账号不存在"));
    // The operation gets the stored record and its account number, not the text typed on the line.
    return editExit(deletePayAcc(db, ui, *stored, stored->accNo), ui);
}

int runAddPayee(DBAccess& db, TerminalUi& ui, const Args& args) {
    // The kind is tested before it is dereferenced in the condition below, so the order of the
    // tests matters. `--area-no 0571` without `--kind 1` ends as a usage error.
    const auto kind = payeeKind(args);
    // The in-bank form has no area or clearing number to fill in.
    if (args.positional.size() != 3 || !kind ||
        (*kind == PayeeKind::InBank && !(args.areaNo.isEmpty() && args.netNo.isEmpty())))
        return kUsage;
    const PayeeForm form{args.positional[1], args.positional[2], args.areaNo, args.netNo};
    return editExit(addPayee(db, ui, *kind, form), ui);
}

int runDeletePayee(DBAccess& db, TerminalUi& ui, const Args& args) {
    // The kind is part of the lookup, so an other-bank payee needs `--kind 1` here too. Area and
    // clearing numbers are refused for both kinds, as the account number alone names the payee.
    const auto kind = payeeKind(args);
    if (args.positional.size() != 2 || !kind || !args.areaNo.isEmpty() || !args.netNo.isEmpty())
        return kUsage;
    const auto stored = storedPayee(db, *kind, args.positional[1]);
    if (!stored) return notStored(ui, QStringLiteral("该收款人账号不存在"));
    return editExit(deletePayee(db, ui, *kind, *stored, stored->accNo), ui);
}

int runAddEmployee(DBAccess& db, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 5) return kUsage;
    const QStringList types = employeeCertTypes(db);
    // The position in `types` is what the form stores as the type, and the codes offered below are
    // derived from the same position, so the order of the list must not be changed in between. A
    // negative index means no match.
    const int type = certTypeIndexOf(types, a[3]);
    if (type < 0) {
        // The form offers only the listed types; name them.
        QStringList offered;
        for (int i = 0; i < types.size(); ++i)
            offered << certTypeCode(i) + QLatin1Char(' ') + types[i];
        return notStored(ui, QStringLiteral("证件类型错误，请输入证件类型代码或名称：") +
                                 offered.join(QStringLiteral("、")));
    }
    return editExit(addEmployee(db, ui, EmployeeForm{a[1], a[2], type, a[4]}), ui);
}

int runDeleteEmployee(DBAccess& db, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 2) return kUsage;
    const auto stored = storedEmployee(db, a[1]);
    if (!stored) return notStored(ui, QStringLiteral("该个人账号不存在"));
    return editExit(deleteEmployee(db, ui, *stored, stored->accNo), ui);
}

int runAddPurpose(DBAccess& db, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 2) return kUsage;
    return editExit(addUserRemark(db, ui, a[1]), ui);
}

int runDeletePurpose(DBAccess& db, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 2) return kUsage;
    if (!hasUserRemark(db, a[1])) return notStored(ui, QStringLiteral("该用途不存在"));
    // There is no stored record to pass on as in the other deletes; the typed text takes its
    // place, with its trimmed form as the last argument.
    return editExit(deleteUserRemark(db, ui, a[1], a[1].trimmed()), ui);
}

}  // namespace

std::optional<int> runMasterDataCommand(DBAccess& db, TerminalUi& ui, const Args& args) {
    // Tests the optional and not the number in it, so an exit code of 0 also counts as handled.
    if (const auto file = runFileCommand(db, ui, args)) return file;
    const QString name = args.positional.value(0);
    const QStringList& a = args.positional;
    // The payee commands stay out of the table below because they need the options in `args`,
    // while the table's functions receive only the positional words.
    const bool payee = name == QLatin1String("add-payee") || name == QLatin1String("delete-payee");
    if (payee)
        return name.startsWith(QLatin1String("add")) ? runAddPayee(db, ui, args)
                                                     : runDeletePayee(db, ui, args);
    using Run = int (*)(DBAccess&, TerminalUi&, const QStringList&);
    // The functions share one signature so that they fit one table; a new command that needs
    // nothing but positional words takes one more entry.
    static const std::pair<const char*, Run> commands[] = {
        {"add-payer", runAddPayer},       {"delete-payer", runDeletePayer},
        {"add-employee", runAddEmployee}, {"delete-employee", runDeleteEmployee},
        {"add-purpose", runAddPurpose},   {"delete-purpose", runDeletePurpose},
    };
    for (const auto& [command, run] : commands) {
        if (name != QLatin1String(command)) continue;
        // The payee options belong to the payee commands.
        if (!args.kind.isEmpty() || !args.areaNo.isEmpty() || !args.netNo.isEmpty()) return kUsage;
        return run(db, ui, a);
    }
    return std::nullopt;
}

}  // namespace cli
