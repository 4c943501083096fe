/*
 * Maps the bill commands of the line onto the billpool operations for one of two batches, received
 * or issued bills. The part of the command name after its first hyphen picks the batch and the
 * part before it the action; a name that fits neither gives nothing and is left to the caller.
 * Import and write both go through reloadBills, so the status panels in the context follow the
 * stored batch.
 */
#include "BillCommands.h"

#include "TerminalUi.h"
#include "billpool/BillImport.h"
#include "billpool/BillWriter.h"
#include "common/AppContext.h"

namespace cli {

using billpool::BillKind;

namespace {

int runImportBills(AppContext& ctx, TerminalUi& ui, const Args& args, BillKind kind) {
    if (args.positional.size() != 2) return kUsage;
    const QString path = args.positional[1];
    billpool::BillImportSteps steps;
    steps.listShowsData = billpool::listShowsBills(billpool::billList(ctx.db, kind));
    steps.chooseFile = [path] { return path; };
    // Runs after the import has committed, so the panels are read from the new batch and not from
    // the one it replaced.
    steps.afterCommit = [&ctx, kind] { reloadBills(ctx, kind); };
    switch (billpool::importBillList(ctx, kind, steps)) {
        case billpool::BillImportResult::Imported:
            return kOk;
        case billpool::BillImportResult::Cancelled:
            // A cancelled import counts as declined when the terminal turned a question down, and
            // as failed otherwise.
            return ui.declined() ? kDeclined : kFailed;
        default:
            return kFailed;
    }
}

int runWriteBills(AppContext& ctx, TerminalUi& ui, const Args& args, BillKind kind) {
    if (args.positional.size() != 2) return kUsage;
    // Has to come before writeUploadFile, which takes the count and the total from `ctx.panels`.
    const ListData list = reloadBills(ctx, kind);
    return writeUploadFile(
        ctx, ui, args, list, QStringLiteral("pjz"), QStringLiteral("无指令需要生成批量票据文件"),
        [kind](AppContext& c, const WriterInput& in, const SigningComponentFactory& factory) {
            return billpool::writeBillFile(c, kind, in, factory);
        });
}

}  // namespace

std::optional<int> runBillCommand(AppContext& ctx, TerminalUi& ui, const Args& args) {
    const QString name = args.positional.value(0);
    // "import-bills-received" gives "bills-received". A name without a hyphen gives an empty
    // string, which matches no batch.
    const std::optional<BillKind> kind = billListKind(name.section(QLatin1Char('-'), 1));
    if (!kind) return std::nullopt;
    if (name.startsWith(QLatin1String("import-"))) return runImportBills(ctx, ui, args, *kind);
    if (name.startsWith(QLatin1String("write-"))) return runWriteBills(ctx, ui, args, *kind);
    return std::nullopt;
}

std::optional<BillKind> billListKind(const QString& what) {
    if (what == QLatin1String("bills-received")) return BillKind::Received;
    if (what == QLatin1String("bills-issued")) return BillKind::Issued;
    return std::nullopt;
}

ListData reloadBills(AppContext& ctx, BillKind kind) {
    ListData list = billpool::billList(ctx.db, kind);
    // When the list carries no valid panels, the context keeps the ones it had.
    if (list.panelsValid) ctx.panels = list.panels;
    return list;
}

}  // namespace cli
