#pragma once

#include <optional>

#include "CliSupport.h"

struct AppContext;
class TerminalUi;

// The companion's transfer commands, over the transfer operations of the
// desktop program.
namespace cli {

// Runs import-transfers, load-transfers or write-transfers; nothing when
// `args` names another command.
std::optional<int> runTransferCommand(AppContext& ctx, TerminalUi& ui, const Args& args);

// The batch as the transfer tab's reload leaves it: panels and batch payer in
// `ctx`; with `firstRowOnly` the list holds only row 1, all a writer reads of
// it.
ListData reloadTransfers(AppContext& ctx, bool firstRowOnly = false);

}  // namespace cli
