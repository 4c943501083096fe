#include "batch/BatchList.h"

#include "common/PublicSub.h"
#include "store/DBAccess.h"

void fillBatchList(DBAccess& db, const QString& totalsSql, const QString& listSql,
                   const QList<int>& amountColumns, ListData& list, int skipColumns) {
    if (auto totals = db.queryWhileUnchanged(totalsSql); totals && !totals->eof()) {
        list.panels = batchPanels(totals->text(QStringLiteral("totalNum")).trimmed(),
                                  totals->text(QStringLiteral("totalAmt")).trimmed());
        list.panelsValid = true;
    }
    auto rs = db.query(listSql);
    if (!rs) return;
    list.rows.reserve(rs->recordCount());
    for (const auto& row : rs->rows()) {
        QStringList cells;
        for (size_t c = skipColumns; c < row.size(); ++c) {
            QString text = row[c].isNull() ? QString() : row[c].toString().trimmed();
            const int gridColumn = int(c) - skipColumns + 1;
            if (amountColumns.contains(gridColumn)) text = formatAmount(text);
            cells << text;
        }
        list.rows.push_back(std::move(cells));
    }
}
