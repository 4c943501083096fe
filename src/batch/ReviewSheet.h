#pragma once

#include <QDateTime>
#include <QString>

#include "batch/DataSets.h"

class DBAccess;
class QPagedPaintDevice;

// The review sheet (审核单) of a batch: what is approved on paper before the
// batch is signed. Laid out once and painted on any paged device, so the print
// preview, the printer and the PDF file show the same pages: A4 across, the
// data set's title, its payer where it has one, the time printed, the count,
// the total in figures and in Chinese capitals, every record in the list's
// order with its running number and the mark "重复" where it looks like a
// duplicate, a subtotal at the foot of each page, "第 n 页 共 m 页", the total
// at the end and the signature lines 制单, 复核, 审批 with dates.
//
// The records are read from the store a chunk at a time, twice (once to break
// the pages, once to paint them), so memory stays bounded whatever the batch
// holds. Needs a QGuiApplication (fonts).
namespace batch {

inline const QString kDuplicateMark = QStringLiteral("重复");

// Paints the sheet on `device`, setting its page size, orientation and
// margins first. False, with a reason in `error`, when the store could not be
// read or the device could not be painted on.
bool paintReviewSheet(DBAccess& db, const DataSet& set, QPagedPaintDevice& device,
                      const QDateTime& printedAt, QString* error = nullptr);

// Writes the sheet as a PDF file with its fonts embedded.
bool writeReviewPdf(DBAccess& db, const DataSet& set, const QString& path,
                    const QDateTime& printedAt, QString* error = nullptr);

}  // namespace batch
