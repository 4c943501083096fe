#pragma once

#include <QList>
#include <QString>

#include "common/ListData.h"

class DBAccess;

// Shown when the batch changed after its list was shown (by the writer run, or
// its records changed after they were checked; by the review sheet): nothing
// was written.
extern const QString kListChangedMessage;

namespace batch {
struct DataSet;
}

// The headings of a batch's grid: "序号", then `keyCaption` for the key
// column of the list query when the grid keeps it (hidden), then the captions
// of the declared columns.
QStringList batchListHeaders(const batch::DataSet& set, const QString& keyCaption = {});

// The capitals panel of a list whose record `recordNo` (from 1) holds an amount
// no import takes: "第N条记录的金额超出范围，合计无效".
QString outOfRangePanel(int recordNo);

// Fills a batch list from its fixed totals query (aliases totalNum and
// totalAmt) and its list query: every column trimmed, a null as the empty
// text, the grid columns in `amountColumns` shown with separators (a missing
// amount stays empty rather than reading as zero). The first
// `skipColumns` columns of the list query only give the order and are not
// shown. A failed totals query leaves `panelsValid` false; a failed list query
// lists nothing (the store has reported both). When a listed amount is one no
// import takes (beyond 0 to 100000000000, or more than two decimals), the
// capitals panel says so instead of reading out the total.
void fillBatchList(DBAccess& db, const QString& totalsSql, const QString& listSql,
                   const QList<int>& amountColumns, ListData& list, int skipColumns = 0);
