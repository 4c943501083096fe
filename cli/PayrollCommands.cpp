#include "PayrollCommands.h"

#include "TerminalUi.h"
#include "common/AppContext.h"
#include "payroll/LaborageImport.h"
#include "payroll/LaborageList.h"
#include "payroll/LaborageWriter.h"

namespace cli {

namespace {

// The steps of a command that replaces the batch from the file on the line.
payroll::ImportSteps replaceSteps(AppContext& ctx, const QString& path) {
    payroll::ImportSteps steps;
    steps.listShowsData = payroll::laborageListHasData(ctx.db);
    steps.chooseFile = [path] { return path; };
    // Only the panels follow the batch here: nothing is printed.
    steps.afterCommit = [&ctx] {
        if (ListData head = payroll::laborageListHead(ctx.db); head.panelsValid)
            ctx.panels = head.panels;
    };
    return steps;
}

int importExit(payroll::ImportResult result, const TerminalUi& ui) {
    switch (result) {
        case payroll::ImportResult::Imported:
            return kOk;
        case payroll::ImportResult::Cancelled:
            return ui.declined() ? kDeclined : kFailed;
        default:
            return kFailed;
    }
}

}  // namespace

ListData reloadPayroll(AppContext& ctx, bool firstRowOnly) {
    ListData list =
        firstRowOnly ? payroll::laborageListHead(ctx.db) : payroll::laborageList(ctx.db);
    if (list.panelsValid) ctx.panels = list.panels;
    return list;
}

int runImportPayroll(AppContext& ctx, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    return importExit(payroll::importLaborageList(ctx, replaceSteps(ctx, args.positional[1])), ui);
}

int runLoadPayroll(AppContext& ctx, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    return importExit(payroll::loadLaborageFile(ctx, replaceSteps(ctx, args.positional[1])), ui);
}

int runWritePayroll(AppContext& ctx, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    // The totals come from the list's aggregate query; of the rows the writer
    // reads only the first.
    const ListData list = reloadPayroll(ctx, true);
    return writeUploadFile(
        ctx, ui, args, list, QStringLiteral("dfz"), QStringLiteral("无指令需要生成代发工资文件"),
        [](AppContext& c, const WriterInput& in, const SigningComponentFactory& factory) {
            return payroll::writeLaborageFile(c, in, factory);
        });
}

}  // namespace cli
