#pragma once

#include <QDateTime>
#include <QString>

class DBAccess;

// A serial number (see newSerialNo) that no row of `table` (column serial_no)
// holds yet. `table` is one of the fixed names "payment" or "laborage"; any
// other name gives the empty text.
QString newSerialNo(DBAccess& db, const QString& table);
QString newSerialNoAt(DBAccess& db, const QString& table, const QDateTime& now);
