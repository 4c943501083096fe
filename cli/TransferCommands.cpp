#include "TransferCommands.h"

#include "TerminalUi.h"
#include "common/AppContext.h"
#include "store/DBAccess.h"
#include "transfer/TransferImport.h"
#include "transfer/TransferList.h"
#include "transfer/TransferWriter.h"

namespace cli {

namespace {

int importResultExit(transfer::ImportResult r, const TerminalUi& ui) {
    switch (r) {
        case transfer::ImportResult::Imported:
            return kOk;
        // Exit code 3 is kept for a refused question; a cancellation for another reason counts as
        // failure.
        case transfer::ImportResult::Cancelled:
            return ui.declined() ? kDeclined : kFailed;
        default:
            return kFailed;
    }
}

int runImportTransfers(AppContext& ctx, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    // Without a payer the batch would keep the import's placeholder, which the
    // desktop replaces in its payer dialog right away.
    if (args.payer.trimmed().isEmpty()) {
        err() << "huidantong-cli: import-transfers needs --payer ACCOUNT" << Qt::endl;
        return kUsage;
    }
    const QString path = args.positional[1];
    transfer::ImportSteps steps;
    // Read before the import starts, while the database still holds the batch about to be
    // replaced.
    steps.listShowsData = transfer::transferListHasData(ctx.db);
    // Stands in for the file dialog; the path is captured by value.
    steps.chooseFile = [path] { return path; };
    steps.payerAccNo = args.payer;
    steps.afterCommit = [&] { reloadTransfers(ctx); };
    return importResultExit(transfer::importTransferList(ctx, steps), ui);
}

int runLoadTransfers(AppContext& ctx, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    const QString path = args.positional[1];
    transfer::ImportSteps steps;
    steps.listShowsData = transfer::transferListHasData(ctx.db);
    steps.chooseFile = [path] { return path; };
    // The load empties and refills the table in one transaction: with the
    // store's small default cache its changed pages would spill to the file
    // (a journal sync each time) and be read back long before the commit.
    // 16 MiB holds a full batch of 32,767 records and its indexes, as the
    // desktop's cache does.
    ctx.db.setPageCache(16 * 1024 * 1024);
    // Nothing follows the load in this process: the list and its panels are
    // not read again.
    return importResultExit(transfer::loadTransferFile(ctx, steps), ui);
}

int runWriteTransfers(AppContext& ctx, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    // The reload must come first: this run has a fresh context, whose batch payer is set here from
    // the stored batch.
    const ListData list = reloadTransfers(ctx, true);
    return writeUploadFile(
        ctx, ui, args, list, QStringLiteral("plz"), QStringLiteral("无指令需要生成批量转账文件"),
        [](AppContext& c, const WriterInput& in, const SigningComponentFactory& factory) {
            return transfer::writeTransferFile(c, in, factory);
        });
}

}  // namespace

std::optional<int> runTransferCommand(AppContext& ctx, TerminalUi& ui, const Args& args) {
    const QString name = args.positional.value(0);
    if (name == QLatin1String("import-transfers")) return runImportTransfers(ctx, ui, args);
    if (name == QLatin1String("load-transfers")) return runLoadTransfers(ctx, ui, args);
    if (name == QLatin1String("write-transfers")) return runWriteTransfers(ctx, ui, args);
    return std::nullopt;
}

ListData reloadTransfers(AppContext& ctx, bool firstRowOnly) {
    ListData list =
        firstRowOnly ? transfer::transferListHead(ctx.db) : transfer::transferList(ctx.db);
    // A list without valid panels leaves the earlier ones in place.
    if (list.panelsValid) ctx.panels = list.panels;
    const QStringList first = list.rows.empty() ? QStringList() : list.rows.front();
    // The column constants are one above the row index, so a constant of 5 reads index 4. value()
    // gives an empty string past the end, so an empty batch clears the payer and does not fail.
    ctx.batchPayerAccNo = first.value(transfer::ColPayAccNo - 1);
    ctx.batchPayerAccName = first.value(transfer::ColPayAccName - 1);
    return list;
}

}  // namespace cli
