#pragma once

#include <optional>

#include "CliSupport.h"

class DBAccess;
class TerminalUi;

// The companion's master-data commands: one per action of the master-data
// tabs' forms that a script needs, over the same operations, checks and
// messages, and the payer accounts and payment purposes written to and read
// from their XML files.
namespace cli {

// Runs add-payer, delete-payer, add-payee, delete-payee, add-employee,
// delete-employee, add-purpose, delete-purpose, export-payers, import-payers,
// export-purposes or import-purposes; nothing when `args` names another
// command.
std::optional<int> runMasterDataCommand(DBAccess& db, TerminalUi& ui, const Args& args);

}  // namespace cli
