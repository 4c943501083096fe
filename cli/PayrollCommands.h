#pragma once

#include "CliSupport.h"

struct AppContext;
class TerminalUi;

// The payroll commands of the companion, over the payroll operations of the
// desktop program.
namespace cli {

int runImportPayroll(AppContext& ctx, TerminalUi& ui, const Args& args);  // import-payroll
int runLoadPayroll(AppContext& ctx, TerminalUi& ui, const Args& args);    // load-payroll
int runWritePayroll(AppContext& ctx, TerminalUi& ui, const Args& args);   // write-payroll
// The batch as the payroll tab's reload leaves it (panels in `ctx`); with
// `firstRowOnly` the list holds only row 1, all a writer reads of it.
ListData reloadPayroll(AppContext& ctx, bool firstRowOnly = false);

}  // namespace cli
