/*
 * Turns the rows of a query into a list file and saves it. exportList copies the result into rows
 * of exactly one string per layout column, settles the path and format, and has csvBytes or
 * xlsxBytes build the whole content in memory. ReplacingFile is opened only after that, so a
 * refused record or a failed workbook ends the export before anything is written to the chosen
 * name.
 */
#include "batch/ListExport.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "common/SaveTarget.h"
#include "common/TextCodec.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"

namespace batchimport {

namespace {

const QString kExported = QStringLiteral("导出清单完毕");
const QString kFailed = QStringLiteral("文件读写错误，导出清单失败");

using Rows = QList<QStringList>;

// The text of a CSV list, or the refusal of the first record it cannot carry.
QByteArray csvBytes(const ListLayout& layout, const Rows& rows, QString* refusal) {
    // Every row must have at least as many fields as the layout has columns, since they are
    // indexed without a check; exportList ensures this by padding.
    QStringList captions;
    for (const ListColumn& column : layout.columns) captions << column.caption;
    QString text = captions.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < layout.columns.size(); ++c) {
            const QString& field = rows[r][c];
            // The list has no quoting: these would split the record or be
            // cleaned away when it is read again.
            for (const QChar ch : {u',', u'"', u'\r', u'\n'}) {
                if (!field.contains(ch)) continue;
                *refusal =
                    recordMessage(r + 1, QStringLiteral("条记录中的") + layout.columns[c].caption +
                                             QStringLiteral("含有逗号、引号或换行，不能导出为"
                                                            "CSV清单，请导出为.xlsx文件"));
                return QByteArray();
            }
            // Tested field by field, so the message can name both the record and the column; a
            // test of the joined text could only tell that something failed.
            bool encodable = true;
            textcodec::toGbk(field, false, &encodable);
            if (!encodable) {
                *refusal = recordMessage(
                    r + 1, QStringLiteral("条记录中的") + layout.columns[c].caption +
                               QStringLiteral("含有GBK编码以外的字符，不能导出为CSV清单，请导出为"
                                              ".xlsx文件"));
                return QByteArray();
            }
        }
        text += rows[r].join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return textcodec::toGbk(text, false);
}

// The bytes of a workbook holding the list. libxlsxwriter writes to a file
// name only: it writes into a private folder, from which the bytes go through
// the same aside-and-rename as every other save.
std::optional<QByteArray> xlsxBytes(const ListLayout& layout, const Rows& rows) {
    // The folder and its contents are deleted when this goes out of scope, so the finished
    // workbook has to be read back before the function returns.
    QTemporaryDir folder;
    if (!folder.isValid()) return std::nullopt;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("list.xlsx")));
    const QByteArray tmpdir = QFile::encodeName(folder.path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go to the file as they are written
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook) return std::nullopt;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "清单");
    lxw_format* text = workbook_add_format(workbook);
    format_set_num_format(text, "@");
    lxw_format* money = workbook_add_format(workbook);
    format_set_num_format(money, "0.00");
    // From here a failure only clears `ok` and ends the loops: returning early would skip
    // workbook_close, which also frees the workbook.
    bool ok = sheet && text && money;
    for (int c = 0; ok && c < layout.columns.size(); ++c) {
        const ListColumn& column = layout.columns[c];
        const bool amount = column.kind == ListColumnKind::Amount;
        // Text columns stay text for what a person types in later, so an
        // account is never turned into a number.
        const double width = column.kind == ListColumnKind::Identifier ? 26 : amount ? 16 : 20;
        // Amount columns get no default format; their number cells carry `money` themselves.
        ok = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width,
                                  amount ? nullptr : text) == LXW_NO_ERROR &&
             worksheet_write_string(sheet, 0, lxw_col_t(c), column.caption.toUtf8().constData(),
                                    text) == LXW_NO_ERROR;
    }
    // With constant_memory on, starting a new row flushes the one before, so cells must be written
    // row by row downwards, after the heading in row 0.
    for (int r = 0; ok && r < rows.size(); ++r) {
        for (int c = 0; ok && c < layout.columns.size(); ++c) {
            const QString& field = rows[r][c];
            // Rows count from 0 here, so the first record goes to row 1, which a spreadsheet shows
            // as row 2.
            const lxw_row_t row = lxw_row_t(r + 1);
            // "1234.50" is stored as the number 1234.5 and shown as 1234.50. An amount that is
            // empty or does not parse falls through to the text write below.
            if (layout.columns[c].kind == ListColumnKind::Amount && !field.isEmpty()) {
                bool isNumber = false;
                const double value = field.toDouble(&isNumber);
                if (isNumber) {
                    ok = worksheet_write_number(sheet, row, lxw_col_t(c), value, money) ==
                         LXW_NO_ERROR;
                    continue;
                }
            }
            ok = worksheet_write_string(sheet, row, lxw_col_t(c), field.toUtf8().constData(),
                                        text) == LXW_NO_ERROR;
        }
    }
    // Closing stands first in the condition so that it runs even when `ok` is already false.
    if (workbook_close(workbook) != LXW_NO_ERROR || !ok) return std::nullopt;
    QFile written(QFile::decodeName(path));
    if (!written.open(QIODevice::ReadOnly)) return std::nullopt;
    return written.readAll();
}

}  // namespace

ListFormat listFormat(const QString& path) {
    // Only the part after the last dot counts, in any letter case: "A.CSV" is Csv, "a.csv.txt" is
    // Unknown.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv")) return ListFormat::Csv;
    if (suffix == QLatin1String("xlsx")) return ListFormat::Xlsx;
    return ListFormat::Unknown;
}

ExportResult exportList(DBAccess& db, UserInterface& ui, const std::function<QString()>& choosePath,
                        const ListLayout& layout, const QString& query) {
    auto rs = db.query(query);
    if (!rs) {
        ui.message(kFailed);
        return ExportResult::Failed;
    }
    Rows rows;
    rows.reserve(rs->recordCount());
    for (const auto& values : rs->rows()) {
        QStringList row;
        // A missing value becomes an empty field and surplus ones are dropped: two values for
        // three columns give an empty third field.
        for (int c = 0; c < layout.columns.size(); ++c)
            row << (size_t(c) < values.size() ? values[size_t(c)].toString().trimmed() : QString());
        rows << row;
    }
    if (rows.isEmpty()) {
        ui.message(QStringLiteral("没有记录可以导出"));
        return ExportResult::Nothing;
    }
    // A `choosePath` that holds no function is treated like a closed chooser.
    const QString path = choosePath ? choosePath() : QString();
    if (path.isEmpty()) return ExportResult::Nothing;
    const ListFormat format = listFormat(path);
    if (format == ListFormat::Unknown) {
        ui.message(QStringLiteral("清单文件名须以.xlsx或.csv结尾"));
        return ExportResult::Refused;
    }
    if (!checkSaveTargets(ui, db.databasePath(), {path})) return ExportResult::Refused;

    QByteArray bytes;
    if (format == ListFormat::Csv) {
        QString refusal;
        bytes = csvBytes(layout, rows, &refusal);
        if (!refusal.isEmpty()) {
            ui.message(refusal);
            return ExportResult::Refused;
        }
    } else {
        const auto workbook = xlsxBytes(layout, rows);
        if (!workbook) {
            ui.message(kFailed);
            return ExportResult::Failed;
        }
        bytes = *workbook;
    }
    ReplacingFile file(path);
    // The condition stops at the first failure, so commit is reached only after open and write
    // have both succeeded.
    if (!file.open() || !file.write(bytes) || !file.commit()) {
        ui.message(kFailed);
        return ExportResult::Failed;
    }
    ui.message(kExported);
    return ExportResult::Exported;
}

}  // namespace batchimport
