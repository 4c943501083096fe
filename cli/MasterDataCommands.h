#pragma once

#include <optional>

#include "CliSupport.h"

struct AppContext;
class TerminalUi;

// The companion's master-data commands: one per action of the master-data
// tabs' forms that a script needs, over the same operations, checks and
// messages.
namespace cli {

// Runs add-payer, delete-payer, add-payee, delete-payee, add-employee,
// delete-employee, add-purpose or delete-purpose; nothing when `args` names
// another command.
std::optional<int> runMasterDataCommand(AppContext& ctx, TerminalUi& ui, const Args& args);

}  // namespace cli
