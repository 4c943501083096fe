#include "batch/BatchList.h"

#include "batch/DataSets.h"
#include "common/Amount.h"
#include "common/PublicSub.h"
#include "store/DBAccess.h"

const QString kListChangedMessage = QStringLiteral(
    "批量清单在显示后已被修改（例如被其他程序导入），已重新读取清单，请重新检查后再生成上传文件，"
    "本次未生成文件");

QStringList batchListHeaders(const batch::DataSet& set, const QString& keyCaption) {
    QStringList headers{QStringLiteral("序号")};
    if (!keyCaption.isEmpty()) headers << keyCaption;
    for (const batch::DataSetColumn& column : set.columns) headers << column.caption;
    return headers;
}

QString outOfRangePanel(int recordNo) {
    return QStringLiteral("第%1条记录的金额超出范围，合计无效").arg(recordNo);
}

void fillBatchList(DBAccess& db, const QString& totalsSql, const QString& listSql,
                   const QList<int>& amountColumns, ListData& list, int skipColumns) {
    if (auto totals = db.queryWhileUnchanged(totalsSql); totals && !totals->eof()) {
        list.panels = batchPanels(totals->text(QStringLiteral("totalNum")).trimmed(),
                                  totals->text(QStringLiteral("totalAmt")).trimmed());
        list.panelsValid = true;
    }
    // Read as texts, without a QVariant per field: the largest lists are read
    // again at every tab switch.
    auto rows = db.queryTexts(listSql);
    if (!rows) return;
    int outOfRange = 0;  // the first record with an amount no import takes
    int number = 0;
    for (QStringList& cells : *rows) {
        if (skipColumns > 0) cells.remove(0, std::min<qsizetype>(skipColumns, cells.size()));
        for (QString& text : cells) {
            // Looked at through a const view: many texts are shared with the
            // row above, and a writable look would copy them.
            const QString& shown = text;
            if (!shown.isEmpty() && (shown.front().isSpace() || shown.back().isSpace()))
                text = shown.trimmed();
        }
        ++number;
        for (int column : amountColumns) {
            const qsizetype at = column - 1;
            // A missing amount stays an empty cell rather than reading as zero.
            if (at >= cells.size() || cells[at].isEmpty()) continue;
            if (outOfRange == 0 && !yuanTextToFen(cells[at])) outOfRange = number;
            cells[at] = formatAmount(cells[at]);
        }
    }
    list.rows = std::move(*rows);
    // A store edited from outside can hold amounts no import takes: their
    // total is no amount to be read out in capitals.
    if (outOfRange > 0 && list.panelsValid) list.panels[5] = outOfRangePanel(outOfRange);
}
