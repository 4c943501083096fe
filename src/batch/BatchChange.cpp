#include "batch/BatchChange.h"

#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace batch {

bool changeBatch(DBAccess& db, const QString& dataSet, const QString& action, const QString& key,
                 const std::function<bool()>& change) {
    const DBAccess::Written written = db.writeTransaction(
        [&] { return change() && team::batchChanged(db, dataSet, action, key); });
    // The caller says that its change failed; that it met another desk's
    // change of the same rows is said here.
    const bool waitedTooLong = written == DBAccess::Written::NotBegun && db.busy();
    if (written == DBAccess::Written::Busy || waitedTooLong)
        if (UserInterface* ui = db.userInterface())
            ui->message(waitedTooLong ? kStoreInUseMessage : kBusyMessage, kAppCaption,
                        MsgIcon::Warning);
    return written == DBAccess::Written::Done;
}

}  // namespace batch
