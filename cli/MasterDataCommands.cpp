#include "MasterDataCommands.h"

#include "TerminalUi.h"
#include "common/AppContext.h"
#include "common/UserInterface.h"
#include "masterdata/Employees.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/PayeeAccounts.h"
#include "masterdata/UserRemarks.h"

namespace cli {

namespace {

using masterdata::EditResult;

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
    if (args.kind.isEmpty() || args.kind == QLatin1String("0")) return PayeeKind::InBank;
    if (args.kind == QLatin1String("1")) return PayeeKind::OtherBank;
    return std::nullopt;
}

int runAddPayer(AppContext& ctx, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 3) return kUsage;
    return editExit(addPayAcc(ctx.db, ui, PayAccForm{a[1], a[2]}), ui);
}

int runDeletePayer(AppContext& ctx, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 2) return kUsage;
    const auto stored = storedPayAcc(ctx.db, a[1]);
    if (!stored) return notStored(ui, QStringLiteral("该付款人账号不存在"));
    return editExit(deletePayAcc(ctx.db, ui, *stored, stored->accNo), ui);
}

int runAddPayee(AppContext& ctx, TerminalUi& ui, const Args& args) {
    const auto kind = payeeKind(args);
    // The in-bank form has no area or clearing number to fill in.
    if (args.positional.size() != 3 || !kind ||
        (*kind == PayeeKind::InBank && !(args.areaNo.isEmpty() && args.netNo.isEmpty())))
        return kUsage;
    const PayeeForm form{args.positional[1], args.positional[2], args.areaNo, args.netNo};
    return editExit(addPayee(ctx.db, ui, *kind, form), ui);
}

int runDeletePayee(AppContext& ctx, TerminalUi& ui, const Args& args) {
    const auto kind = payeeKind(args);
    if (args.positional.size() != 2 || !kind || !args.areaNo.isEmpty() || !args.netNo.isEmpty())
        return kUsage;
    const auto stored = storedPayee(ctx.db, *kind, args.positional[1]);
    if (!stored) return notStored(ui, QStringLiteral("该收款人账号不存在"));
    return editExit(deletePayee(ctx.db, ui, *kind, *stored, stored->accNo), ui);
}

int runAddEmployee(AppContext& ctx, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 5) return kUsage;
    const QStringList types = employeeCertTypes(ctx.db);
    const int type = certTypeIndexOf(types, a[3]);
    if (type < 0) {
        // The form offers only the listed types; name them.
        QStringList offered;
        for (int i = 0; i < types.size(); ++i)
            offered << certTypeCode(i) + QLatin1Char(' ') + types[i];
        return notStored(ui, QStringLiteral("证件类型错误，请输入证件类型代码或名称：") +
                                 offered.join(QStringLiteral("、")));
    }
    return editExit(addEmployee(ctx.db, ui, EmployeeForm{a[1], a[2], type, a[4]}), ui);
}

int runDeleteEmployee(AppContext& ctx, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 2) return kUsage;
    const auto stored = storedEmployee(ctx.db, a[1]);
    if (!stored) return notStored(ui, QStringLiteral("该个人账号不存在"));
    return editExit(deleteEmployee(ctx.db, ui, *stored, stored->accNo), ui);
}

int runAddPurpose(AppContext& ctx, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 2) return kUsage;
    return editExit(addUserRemark(ctx.db, ui, a[1]), ui);
}

int runDeletePurpose(AppContext& ctx, TerminalUi& ui, const QStringList& a) {
    if (a.size() != 2) return kUsage;
    if (!hasUserRemark(ctx.db, a[1])) return notStored(ui, QStringLiteral("该用途不存在"));
    return editExit(deleteUserRemark(ctx.db, ui, a[1], a[1].trimmed()), ui);
}

}  // namespace

std::optional<int> runMasterDataCommand(AppContext& ctx, TerminalUi& ui, const Args& args) {
    const QString name = args.positional.value(0);
    const QStringList& a = args.positional;
    const bool payee = name == QLatin1String("add-payee") || name == QLatin1String("delete-payee");
    if (payee)
        return name.startsWith(QLatin1String("add")) ? runAddPayee(ctx, ui, args)
                                                     : runDeletePayee(ctx, ui, args);
    using Run = int (*)(AppContext&, TerminalUi&, const QStringList&);
    static const std::pair<const char*, Run> commands[] = {
        {"add-payer", runAddPayer},       {"delete-payer", runDeletePayer},
        {"add-employee", runAddEmployee}, {"delete-employee", runDeleteEmployee},
        {"add-purpose", runAddPurpose},   {"delete-purpose", runDeletePurpose},
    };
    for (const auto& [command, run] : commands) {
        if (name != QLatin1String(command)) continue;
        // The payee options belong to the payee commands.
        if (!args.kind.isEmpty() || !args.areaNo.isEmpty() || !args.netNo.isEmpty()) return kUsage;
        return run(ctx, ui, a);
    }
    return std::nullopt;
}

}  // namespace cli
