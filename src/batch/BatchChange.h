#pragma once

#include <QString>
#include <functional>

class DBAccess;

namespace batch {

// Runs `change`, the statements of one edit of a data set ("transfers"), and
// the team store's note of it (team::batchChanged: the changer, approvals
// voided, the audit entry) in one transaction: both stay or neither does.
// `change` returns whether it changed what it meant to, judged before the
// note's statements run. False when it did not, or when the note or the
// commit failed; the store is then as before. Met by another desk's change
// of the same rows at the same moment, all of it runs again (`change`
// included); when that keeps happening, kBusyMessage is shown through the
// store's UI port. Shows nothing else: the messages are the editor's.
bool changeBatch(DBAccess& db, const QString& dataSet, const QString& action, const QString& key,
                 const std::function<bool()>& change);

}  // namespace batch
