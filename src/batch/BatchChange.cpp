#include "batch/BatchChange.h"

#include "store/DBAccess.h"
#include "team/Team.h"

namespace batch {

bool changeBatch(DBAccess& db, const QString& dataSet, const QString& action, const QString& key,
                 const std::function<bool()>& change) {
    if (!db.beginTrans()) return false;
    if (change() && team::batchChanged(db, dataSet, action, key) && db.commit()) return true;
    db.rollback();
    return false;
}

}  // namespace batch
