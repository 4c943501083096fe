#pragma once

#include <optional>

#include "CliSupport.h"

class DBAccess;
struct StoreLocation;
class TerminalUi;

// The companion on a team store: the login every command needs there, and
// the commands of users, of a batch's way and of the audit trail.
namespace cli {

// On a team store logs in with --user and the password of
// --user-password-file (or the terminal); nothing when the command may go on
// (also on a single store), else its exit code after saying why: 2 without
// --user, 1 for a refused login.
std::optional<int> logInIfTeam(DBAccess& db, TerminalUi& ui, const Args& args);
// The same before backup and restore, which run without the store's
// connection: a store that does not open is left to them as before. Restoring
// a team store takes an administrator.
std::optional<int> logInForStoreCommand(const StoreLocation& where, TerminalUi& ui,
                                        const Args& args);

// enable-team, add-user, disable-user, enable-user, set-password, list-users,
// submit, approve, reject, status, audit; nothing for another command.
std::optional<int> runTeamCommand(DBAccess& db, TerminalUi& ui, const Args& args);

}  // namespace cli
