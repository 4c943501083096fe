#pragma once

#include <QList>
#include <QString>

#include "common/ListData.h"

class DBAccess;

// Fills a batch list from its fixed totals query (aliases totalNum and
// totalAmt) and its list query: every column trimmed, a null as the empty
// text, the grid columns in `amountColumns` shown with separators (a missing
// amount stays empty rather than reading as zero). The first
// `skipColumns` columns of the list query only give the order and are not
// shown. A failed totals query leaves `panelsValid` false; a failed list query
// lists nothing (the store has reported both).
void fillBatchList(DBAccess& db, const QString& totalsSql, const QString& listSql,
                   const QList<int>& amountColumns, ListData& list, int skipColumns = 0);
