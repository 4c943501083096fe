#pragma once

#include <QDateTime>
#include <QString>

// A serial number: the local date and time as 14 digits (yyyyMMddhhmmss)
// followed by two drawn numbers of 1 to 4 digits each, 16 to 22 digits in all.
// No two serial numbers handed out by one run are equal, even within a second.
QString newSerialNo();
// The same at a given moment.
QString newSerialNoAt(const QDateTime& now);

// Restarts the drawn numbers from `seed` and forgets what was handed out, so a
// test can make the generator repeat itself. The program never calls it.
void restartSerialGenerator(quint32 seed);

// 32 upper-case hexadecimal digits in the GUID field layout, or the empty text
// when no randomness could be had.
QString createGuid();
