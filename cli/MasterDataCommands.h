#pragma once

#include <optional>

#include "CliSupport.h"

class DBAccess;
class TerminalUi;

// The companion's master-data file commands: the payer accounts and the
// payment purposes written to and read from their XML files.
namespace cli {

// Runs export-payers, import-payers, export-purposes or import-purposes;
// nothing when `args` names another command.
std::optional<int> runMasterDataCommand(DBAccess& db, TerminalUi& ui, const Args& args);

}  // namespace cli
