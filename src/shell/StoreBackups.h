#pragma once

#include <QString>
#include <functional>

class DBAccess;
class UserInterface;

// 文件 → 备份数据库… and 恢复数据库… of the desktop program: the same copies
// as the companion's backup and restore (store/StoreCopy.h), with the save
// rules of every other writer, entered in the audit trail.

// Asks where to (the chooser of store copies, the overwrite question), writes
// a consistent copy readable by its owner only, and says where it went. Never
// over the store itself. False when cancelled or failed (after saying why).
bool backUpStoreFromDesktop(DBAccess& db, UserInterface& ui);

// What the desktop and the companion both say and record of a copy.
QString restoreQuestionText(const QString& source, const QString& store);
QString backedUpText(const QString& store, const QString& target);
QString restoredText(const QString& store, const QString& source, const QString& kept);
// Enters a backup or a restore in the store's audit trail once it is done:
// the copy does not hold its own backup's entry, and a restored store's trail
// goes on from the copy's with the restore. Under `user` on a team store when
// given (the companion's --user), else under who is logged in. False after
// the store's message when it cannot be entered.
bool enterStoreCopyInTrail(DBAccess& db, const QString& action, const QString& file,
                           const QString& after = QString(), const QString& user = QString());

enum class RestoreOutcome {
    NotDone,     // cancelled, refused or failed (after saying why)
    Restored,    // what was shown came from the old contents: read it again
    LogInAgain,  // a team store: its users and roles are the copy's now
};

// Asks for the copy (on a team store an administrator only), checks it,
// asks once more, keeps the store as it was as a dated copy beside it (named
// to the user), and replaces the store's contents with the copy's.
// `restored` runs once it is done, before that is said, so that the message
// stands over the restored contents and not over the old ones.
RestoreOutcome restoreStoreFromDesktop(DBAccess& db, UserInterface& ui,
                                       const std::function<void(RestoreOutcome)>& restored);
