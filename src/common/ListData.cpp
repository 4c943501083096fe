/*
 * Builds the caption and value pairs of a batch's status panels, with the capitals derived from
 * the same text as the shown total.
 */
#include "common/ListData.h"

#include "common/Amount.h"
#include "common/PublicSub.h"

StatusPanels batchPanels(const QString& count, const QString& total) {
    const QString shownTotal =
        count == QLatin1String("0") ? QStringLiteral("0.00") : formatAmount(total);
    return {QStringLiteral("总笔数"),   count,
            QStringLiteral("总金额"),   shownTotal,
            QStringLiteral("大写金额"), toChineseAmount(removeCommas(shownTotal))};
}
