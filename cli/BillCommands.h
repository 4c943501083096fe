#pragma once

#include <QString>
#include <optional>

#include "CliSupport.h"
#include "billpool/BillLists.h"

struct AppContext;
class TerminalUi;

// The companion's bill-pool commands: the two list imports, the two upload
// files and the two lists, with the rules and messages of the bill tabs.
namespace cli {

// Runs import-bills-received/-issued or write-bills-received/-issued; nothing
// when `args` names another command.
std::optional<int> runBillCommand(AppContext& ctx, TerminalUi& ui, const Args& args);

// The batch that "list bills-received" or "list bills-issued" names; nothing
// for any other list.
std::optional<billpool::BillKind> billListKind(const QString& what);

// The batch as its tab's reload leaves it, the status-bar panels included.
ListData reloadBills(AppContext& ctx, billpool::BillKind kind);

}  // namespace cli
