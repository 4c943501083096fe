#pragma once

#include <optional>

#include "CliSupport.h"

struct StoreLocation;
class TerminalUi;

// The companion's commands on the store and the certificate folder as a whole:
// backup, restore, demo-cert and store-info. They run before the store is
// opened, so that a store that cannot be opened any more can still be restored.
namespace cli {

// Runs backup, restore, demo-cert or store-info; nothing when `args` names
// another command.
std::optional<int> runStoreCommand(const StoreLocation& where, TerminalUi& ui, const Args& args);

// copy-store FROM TO: the whole store into a new one, on either engine. Run
// without the store of --db; a team store FROM is logged in to first.
int runCopyStore(TerminalUi& ui, const Args& args);

}  // namespace cli
