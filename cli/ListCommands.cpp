/*
 * Runs `export-list`, which writes a stored batch out as a csv or xlsx list. The batch name
 * selects the export operation of the transfer, payroll or bill code, and the file name selects
 * the format. The save path is passed on as a callback, so the overwrite question is put only when
 * the export asks for a path. Any other command name gives nothing.
 */
#include "ListCommands.h"

#include <QFileInfo>

#include "BillCommands.h"
#include "TerminalUi.h"
#include "batch/ListExport.h"
#include "billpool/BillImport.h"
#include "common/AppContext.h"
#include "payroll/LaborageImport.h"
#include "transfer/TransferImport.h"

namespace cli {

namespace {

using batchimport::ExportResult;
using batchimport::ListFormat;

// export-list transfers|payroll|bills-received|bills-issued OUT.csv|OUT.xlsx
int runExportList(AppContext& ctx, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 3) return kUsage;
    const QString what = args.positional[1];
    // Serves both as the check for a bill batch and as its kind. The last branch below can
    // dereference it because the two other names have been ruled out by then.
    const auto bills = billListKind(what);
    if (what != QLatin1String("transfers") && what != QLatin1String("payroll") && !bills)
        return kUsage;
    const QString out = args.positional[2];
    // For an unknown format only dots in the file name itself count: `v1.2/batch` still passes as
    // a name without an extension, while `batch.txt` is refused.
    const ListFormat format = batchimport::listFormat(out);
    // A name without an extension becomes a workbook, as in the save chooser;
    // any other extension names no list.
    if (format == ListFormat::Unknown && QFileInfo(out).fileName().contains(QLatin1Char('.'))) {
        err() << "huidantong-cli: " << out << " must end in .csv or .xlsx" << Qt::endl;
        return kUsage;
    }
    // The save chooser's rules, asked once the batch holds records.
    auto choosePath = [&] {
        return chosenSavePath(
            ui, out, format == ListFormat::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    };
    ExportResult result;
    if (what == QLatin1String("transfers"))
        result = transfer::exportTransferList(ctx.db, ui, choosePath);
    else if (what == QLatin1String("payroll"))
        result = payroll::exportPayrollList(ctx.db, ui, choosePath);
    else
        result = billpool::exportBillList(ctx.db, ui, *bills, choosePath);
    if (result == ExportResult::Exported) return kOk;
    // Tells a question turned down at the terminal from an export that ended for another reason.
    return ui.declined() ? kDeclined : kFailed;
}

}  // namespace

std::optional<int> runListCommand(AppContext& ctx, TerminalUi& ui, const Args& args) {
    if (args.positional.value(0) == QLatin1String("export-list"))
        return runExportList(ctx, ui, args);
    return std::nullopt;
}

}  // namespace cli
