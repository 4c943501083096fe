#pragma once

#include <optional>

#include "CliSupport.h"

struct AppContext;
class TerminalUi;

// The companion's list commands, common to every batch: a batch back out as
// the list its import reads.
namespace cli {

// Runs export-list; nothing when `args` names another command.
std::optional<int> runListCommand(AppContext& ctx, TerminalUi& ui, const Args& args);

}  // namespace cli
