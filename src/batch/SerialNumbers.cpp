#include "batch/SerialNumbers.h"

#include "common/Identifiers.h"
#include "store/DBAccess.h"

namespace {

template <typename Draw>
QString unusedSerialNo(DBAccess& db, const QString& table, Draw draw) {
    // The table name cannot be bound; only the two fixed names ever reach the
    // statement text.
    QString sql;
    if (table == QLatin1String("payment"))
        sql = QStringLiteral("select 1 from payment where serial_no=?");
    else if (table == QLatin1String("laborage"))
        sql = QStringLiteral("select 1 from laborage where serial_no=?");
    else
        return QString();

    for (;;) {
        // The generator holds no lock during the lookup: a failing store shows
        // a message, and nothing may wait on us meanwhile.
        const QString candidate = draw();
        const auto taken = db.hasRow(sql, {candidate});
        // A failed lookup has been reported by the store; the insert that
        // follows meets the same store, so do not ask it again and again.
        if (!taken || !*taken) return candidate;
    }
}

}  // namespace

QString newSerialNoAt(DBAccess& db, const QString& table, const QDateTime& now) {
    return unusedSerialNo(db, table, [&] { return newSerialNoAt(now); });
}

QString newSerialNo(DBAccess& db, const QString& table) {
    return unusedSerialNo(db, table, [] { return newSerialNo(); });
}
