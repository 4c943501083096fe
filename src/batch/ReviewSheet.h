#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "batch/DataSets.h"

class DBAccess;
class QPagedPaintDevice;
class UserInterface;

// The review sheet (审核单) of a batch: what is approved on paper before the
// batch is signed. Laid out once and painted on any paged device, so the print
// preview, the printer and the PDF file show the same pages: A4 across, the
// data set's title, its payer where it has one, the time printed, the count,
// the total in figures and in Chinese capitals, every record in the list's
// order with its running number and the mark "重复" where it looks like a
// duplicate or of a zero amount, a subtotal at the foot of each page, "第 n 页 共 m 页", the total
// at the end and the signature lines 制单, 复核, 审批 with dates.
//
// The records are read from the store a chunk at a time, twice (once to break
// the pages, once to paint them), so memory stays bounded whatever the batch
// holds. Needs a QGuiApplication (fonts).
namespace batch {

inline const QString kDuplicateMark = QStringLiteral("重复");
// A record whose amount is zero, which the writer asks about.
inline const QString kZeroAmountMark = QStringLiteral("零金额");

// The count and total the list on screen shows (its status-bar panels 2 and
// 4, as the list's reload wrote them).
struct ShownTotals {
    QString count;
    QString total;
};

// What is asked of one sheet.
struct ReviewRequest {
    QDateTime printedAt;
    // Given by the desktop: a batch whose count or total no longer is the
    // list's gives no sheet (ReviewOutcome::ListChanged).
    std::optional<ShownTotals> shown;
    // For tests: called once the totals are read, before anything else is.
    std::function<void()> afterTotals;
};

enum class ReviewOutcome { Made, ListChanged, Failed };

// Whether the batch in the store has the count and total the list shows;
// nothing when the store could not be read.
std::optional<bool> showsBatch(DBAccess& db, const DataSet& set, const ShownTotals& shown);

// Paints the sheet on `device`, setting its page size, orientation and
// margins first. The totals, the payer, the duplicate marks, the page breaks
// and the rows are read in one read transaction: the sheet agrees with itself
// whatever another program changes meanwhile. Failed, with a reason in
// `error`, when the store could not be read or the device could not be
// painted on.
ReviewOutcome paintReviewSheet(DBAccess& db, const DataSet& set, QPagedPaintDevice& device,
                               const ReviewRequest& request, QString* error = nullptr);

// Writes the sheet as a PDF file with its fonts embedded, as every other file
// is saved: never over the store (also through a link), written aside with
// mode 0600 and renamed into place when complete, so that a failure leaves no
// new file and an older one as it was. `path` is the name as the save rules
// completed it (extension, overwrite question). Failures are shown through
// `ui`; a changed list is the caller's to report.
ReviewOutcome writeReviewPdf(DBAccess& db, UserInterface& ui, const DataSet& set,
                             const QString& path, const ReviewRequest& request);

}  // namespace batch
