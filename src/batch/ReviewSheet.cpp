#include "batch/ReviewSheet.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <optional>

#include "common/Amount.h"
#include "common/ListData.h"
#include "common/PublicSub.h"
#include "common/SaveTarget.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "store/ReadSnapshot.h"
#include "team/Audit.h"
#include "team/Team.h"

namespace batch {

namespace {

// Records read from the store at a time: a few pages' worth.
constexpr int kChunkRows = 512;
// Payers named above the records; a batch with more shows how many there are.
constexpr int kPayersNamed = 3;
// Distinct cell texts whose width is kept while the sheet is made.
constexpr qsizetype kAdvancesKept = 4096;
const QString kFontFamily = QStringLiteral("WenQuanYi Micro Hei");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// One column of the sheet's table: the number, a declared column, the mark.
struct SheetColumn {
    QString caption;
    int field = -1;  // index into BatchRecord::fields; -1 for number and mark
    FieldKind kind = FieldKind::Text;
    // Room in digits for a column of fixed width; 0 makes the column share what the fixed ones
    // leave. With 5, the width is 5 digits plus two paddings of 0.6 digit, 6.2 digits in all.
    int chars = 0;
    // Left edge in device units, like the width; both are filled in by layColumns().
    double x = 0;
    double width = 0;
};

// Tells whether a text is made only of characters taken to be no wider than a digit, so that
// lines() can compare lengths instead of measuring. True for the empty text too.
bool isPlainDigits(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || u == u'-' || u == u'.' || u == u',')) return false;
    }
    return true;
}

// An empty amount stays an empty cell instead of going through the formatter.
QString shownAmount(const QString& yuan) { return yuan.isEmpty() ? yuan : formatAmount(yuan); }

// What stands above the records on every page, with the totals of the batch.
struct SheetFacts {
    QString title;
    QString payerLine;  // empty for data sets without a payer
    QString summaryLine;
    QString totalLine;
    BatchTotals totals;
    QSet<int> duplicates;
    QSet<int> zeroAmounts;
    bool payerColumnsShown = true;
    // The signature lines' names and times, 制单 and 复核, on a team store:
    // who made the batch and who approved it, as its way recorded them.
    // Empty where the lines stay blank for pen and paper.
    QString madeBy, madeAt, checkedBy, checkedAt;
    // The audit trail's last hash, on every store: the sheet names the point
    // of the trail it shows the batch at.
    QString auditLine;
};

constexpr const char* kSignedTimeFormat = "yyyy-MM-dd hh:mm";

// The trail's last hash, and the names and times of the batch's way on a team
// store; a single store's signature lines are signed on paper.
void fillSignatures(DBAccess& db, const DataSet& set, SheetFacts& facts) {
    const QString last = audit::lastHash(db);
    if (!last.isEmpty()) facts.auditLine = QStringLiteral("审计日志末条哈希：") + last;
    if (!team::isTeamStore(db)) return;
    const auto status = team::batchStatus(db, set.key);
    if (!status) return;
    QStringList makers;
    for (const QString& name : status->changedBy) makers << team::shownName(db, name);
    if (makers.isEmpty() && !status->submittedBy.isEmpty())
        makers << team::shownName(db, status->submittedBy);
    facts.madeBy = makers.join(QStringLiteral("、"));
    if (status->submittedAt.isValid())
        facts.madeAt = status->submittedAt.toString(QLatin1String(kSignedTimeFormat));
    QStringList checkers, times;
    for (const auto& [name, at] : status->approvals) {
        checkers << team::shownName(db, name);
        times << at.toString(QLatin1String(kSignedTimeFormat));
    }
    facts.checkedBy = checkers.join(QStringLiteral("、"));
    facts.checkedAt = times.join(QStringLiteral("、"));
}

// The payers of the batch, named in full up to kPayersNamed.
std::optional<QString> payerLine(DBAccess& db, const DataSet& set, int* distinct) {
    *distinct = 0;
    if (set.payerAccountField.isEmpty()) return QString();
    // The field names are the declaration's own constants, never outside text.
    auto rs =
        db.query(QStringLiteral("select distinct ") + set.payerAccountField + QLatin1Char(',') +
                 set.payerNameField + QStringLiteral(" from (") + set.rowsQuery +
                 QStringLiteral(") as records limit ") + QString::number(kPayersNamed + 1));
    if (!rs) return std::nullopt;
    QStringList named;
    for (const auto& row : rs->rows()) {
        if (named.size() == kPayersNamed) break;
        named << row[0].toString().trimmed() + QStringLiteral("（") + row[1].toString().trimmed() +
                     QStringLiteral("）");
    }
    *distinct = rs->recordCount();
    QString line = QStringLiteral("付款人账号（户名）：") + named.join(QStringLiteral("；"));
    if (rs->recordCount() > kPayersNamed) line += QStringLiteral(" 等");
    return line;
}

class Sheet {
public:
    Sheet(DBAccess& db, const DataSet& set, QPagedPaintDevice& device, SheetFacts facts)
        : m_db(db), m_set(set), m_device(device), m_facts(std::move(facts)) {
        m_font = QFont(kFontFamily);
        m_font.setPointSizeF(8);
        m_bold = m_font;
        m_bold.setBold(true);
        m_title = m_font;
        m_title.setPointSizeF(15);
        m_title.setBold(true);
        m_metrics.emplace(m_font, &m_device);
        m_boldMetrics.emplace(m_bold, &m_device);
        const QFontMetricsF& fm = *m_metrics;
        m_lineHeight = fm.lineSpacing();
        m_pad = fm.horizontalAdvance(QLatin1Char('0')) * 0.6;
        m_digit = fm.horizontalAdvance(QLatin1Char('0'));
        m_ascent = fm.ascent();
        m_width = m_device.width();
        m_height = m_device.height();
        layColumns();
        m_top = QFontMetricsF(m_title, &m_device).lineSpacing() * 1.6 +
                m_lineHeight * (m_facts.payerLine.isEmpty() ? 1.4 : 2.4);
        // The header is the same on every page: its captions are broken into
        // lines once, not measured again for each of 900 pages.
        for (int i = 0; i < m_columns.size(); ++i)
            m_headerLines << lines(m_columns[i].caption, m_columns[i], true);
        m_headerHeight = rowHeight(headerCells(), true, kAllWrapped);
        m_bodyTop = m_top + m_headerHeight;
        m_bodyBottom = m_height - m_lineHeight * 2.6;
        m_endHeight = m_lineHeight * (m_facts.auditLine.isEmpty() ? 6 : 7.5);
    }

    // Breaks the pages: the first record of each, and whether the end block
    // needs a page of its own. Keeps which cells of each record take more
    // than one line, so that painting measures only those again.
    bool paginate() {
        m_pageStarts = {1};
        m_wrapped.clear();
        double y = m_bodyTop;
        bool rowsOnPage = false;
        const bool read =
            forEachChunk(m_db, m_set, kChunkRows, [&](const QList<BatchRecord>& chunk) {
                for (const BatchRecord& record : chunk) {
                    const QStringList shown = cells(record);
                    const WrapMask wrapped = wrappedCells(shown);
                    m_wrapped.append(wrapped);
                    const double h = rowHeight(shown, false, wrapped);
                    if (rowsOnPage && y + h > m_bodyBottom) {
                        m_pageStarts << record.number;
                        y = m_bodyTop;
                    }
                    y += h;
                    rowsOnPage = true;
                }
                return true;
            });
        m_endOnNewPage = y + m_endHeight > m_bodyBottom && rowsOnPage;
        return read;
    }

    // Valid only after paginate(). Page 1 already prints the total, which is why the breaks are
    // worked out before anything is painted.
    int pageCount() const { return int(m_pageStarts.size()) + (m_endOnNewPage ? 1 : 0); }

    bool paint(QPainter& p) {
        m_painter = &p;
        int page = 1;
        double y = beginPage();
        int pageRecords = 0;
        qint64 pageFen = 0;
        bool paged = true;
        qsizetype index = 0;
        const bool read =
            forEachChunk(m_db, m_set, kChunkRows, [&](const QList<BatchRecord>& chunk) {
                for (const BatchRecord& record : chunk) {
                    if (page < m_pageStarts.size() && record.number == m_pageStarts[page]) {
                        endPage(page, pageRecords, pageFen);
                        if (!m_device.newPage()) return paged = false;
                        ++page;
                        y = beginPage();
                        pageRecords = 0;
                        pageFen = 0;
                    }
                    const QStringList shown = cells(record);
                    // The same rows as paginated, read in the same snapshot.
                    const WrapMask wrapped =
                        index < m_wrapped.size() ? m_wrapped[index] : kAllWrapped;
                    ++index;
                    const double h = rowHeight(shown, false, wrapped);
                    paintRow(shown, y, h, false, wrapped);
                    y += h;
                    ++pageRecords;
                    pageFen += recordFen(record);
                }
                return true;
            });
        if (!read || !paged) return false;
        endPage(page, pageRecords, pageFen);
        if (m_endOnNewPage) {
            if (!m_device.newPage()) return false;
            ++page;
            y = beginPage();
            endPage(page, 0, 0);
        }
        paintEnd(y + m_lineHeight * 0.8);
        return true;
    }

private:
    // One bit a column: set where the cell may take more than one line.
    using WrapMask = quint64;
    static constexpr WrapMask kAllWrapped = ~WrapMask(0);
    static bool mayWrap(WrapMask mask, int column) {
        return column >= 64 || (mask >> column & 1) != 0;
    }

    WrapMask wrappedCells(const QStringList& shown) const {
        WrapMask mask = 0;
        for (int i = 0; i < m_columns.size(); ++i)
            if (lines(shown[i], m_columns[i], false).size() > 1)
                mask |= i < 64 ? WrapMask(1) << i : kAllWrapped;
        return mask;
    }

    void layColumns() {
        m_columns.clear();
        m_columns.append({QStringLiteral("序号"), -1, FieldKind::Text, 5});
        for (int i = 0; i < m_set.columns.size(); ++i) {
            const DataSetColumn& c = m_set.columns[i];
            const bool payer =
                c.field == m_set.payerAccountField || c.field == m_set.payerNameField;
            if (payer && !m_facts.payerColumnsShown) continue;
            m_columns.append({c.caption, i, c.kind, c.chars});
        }
        m_columns.append({QStringLiteral("标记"), -1, FieldKind::Text, 11});
        m_amountField = -1;
        for (int i = 0; i < m_set.columns.size(); ++i)
            if (m_set.columns[i].kind == FieldKind::Amount) m_amountField = i;

        double fixed = 0;
        double weights = 0;
        for (SheetColumn& c : m_columns) {
            if (c.chars > 0) {
                c.width = c.chars * m_digit + 2 * m_pad;
                fixed += c.width;
            } else {
                weights += c.kind == FieldKind::Name ? 2 : 1.5;
            }
        }
        const double rest = std::max(0.0, m_width - fixed);
        double x = 0;
        for (SheetColumn& c : m_columns) {
            if (c.chars == 0) c.width = rest * (c.kind == FieldKind::Name ? 2 : 1.5) / weights;
            c.x = x;
            x += c.width;
        }
    }

    QStringList headerCells() const {
        QStringList out;
        for (const SheetColumn& c : m_columns) out << c.caption;
        return out;
    }

    QStringList cells(const BatchRecord& record) const {
        QStringList out;
        out.reserve(m_columns.size());
        for (const SheetColumn& c : m_columns) {
            if (c.field >= 0) {
                const QString& text = record.fields[c.field];
                out << (c.kind == FieldKind::Amount ? shownAmount(text) : text);
            } else if (out.isEmpty()) {
                out << QString::number(record.number);
            } else {
                QStringList marks;
                if (m_facts.duplicates.contains(record.number)) marks << kDuplicateMark;
                if (m_facts.zeroAmounts.contains(record.number)) marks << kZeroAmountMark;
                out << marks.join(QLatin1Char(' '));
            }
        }
        return out;
    }

    // Adds 0 to the page's subtotal when the data set has no amount column or the text does not
    // convert.
    qint64 recordFen(const BatchRecord& record) const {
        if (m_amountField < 0) return 0;
        return yuanTextToFen(record.fields[m_amountField]).value_or(0);
    }

    // The lines of a cell, broken between characters where it is too wide:
    // accounts, identity numbers and names are shown in full, never cut.
    QStringList lines(const QString& text, const SheetColumn& c, bool bold) const {
        const double room = c.width - 2 * m_pad;
        if (c.chars > 0 && text.size() <= c.chars && isPlainDigits(text)) return {text};
        if (text.isEmpty()) return {text};
        const QFontMetricsF& fm = bold ? *m_boldMetrics : *m_metrics;
        if ((bold ? fm.horizontalAdvance(text) : advance(text)) <= room) return {text};
        QStringList out;
        QString line;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString next = line + text.mid(i, n);
            if (!line.isEmpty() && fm.horizontalAdvance(next) > room) {
                out << line;
                line = text.mid(i, n);
            } else {
                line = next;
            }
            i += n - 1;
        }
        if (!line.isEmpty()) out << line;
        return out;
    }

    // The cells outside `wrapped` are known to take one line.
    // The width of a cell's text in the sheet's font. Batches repeat their
    // purposes, banks and payers from row to row: each is measured once.
    double advance(const QString& text) const {
        const auto known = m_advances.constFind(text);
        if (known != m_advances.cend()) return *known;
        if (m_advances.size() >= kAdvancesKept) m_advances.clear();
        const double width = m_metrics->horizontalAdvance(text);
        m_advances.insert(text, width);
        return width;
    }

    double rowHeight(const QStringList& shown, bool bold, WrapMask wrapped) const {
        qsizetype most = 1;
        for (int i = 0; i < m_columns.size(); ++i)
            if (mayWrap(wrapped, i))
                most = std::max(most, lines(shown[i], m_columns[i], bold).size());
        return most * m_lineHeight + m_pad;
    }

    void paintRow(const QStringList& shown, double y, double h, bool header,
                  WrapMask wrapped = kAllWrapped) {
        QPainter& p = *m_painter;
        p.setFont(header ? m_bold : m_font);
        if (header) p.fillRect(QRectF(0, y, m_width, h), QColor(0xe8, 0xe8, 0xe8));
        for (int i = 0; i < m_columns.size(); ++i) {
            const SheetColumn& c = m_columns[i];
            if (shown[i].isEmpty()) continue;
            const QStringList cellLines = header                ? m_headerLines[i]
                                          : mayWrap(wrapped, i) ? lines(shown[i], c, false)
                                                                : QStringList{shown[i]};
            const bool right = !header && (c.kind == FieldKind::Amount || i == 0);
            double baseline = y + m_pad / 2 + m_ascent;
            for (const QString& line : cellLines) {
                double x = c.x + m_pad;
                if (right) x = c.x + c.width - m_pad - m_metrics->horizontalAdvance(line);
                p.drawText(QPointF(x, baseline), line);
                baseline += m_lineHeight;
            }
        }
        p.drawLine(QPointF(0, y + h), QPointF(m_width, y + h));
    }

    // Title, payer, summary and the table's header; the y of the first row.
    double beginPage() {
        QPainter& p = *m_painter;
        // The line width follows the digit width, so rules keep their look at different
        // resolutions, and is at least one device unit.
        p.setPen(QPen(Qt::black, std::max(1.0, m_digit / 12)));
        p.setFont(m_title);
        const double titleHeight = QFontMetricsF(m_title, &m_device).lineSpacing();
        p.drawText(QRectF(0, 0, m_width, titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                   m_facts.title);
        p.setFont(m_font);
        double y = titleHeight * 1.6;
        if (!m_facts.payerLine.isEmpty()) {
            p.drawText(QPointF(0, y + m_ascent), m_facts.payerLine);
            y += m_lineHeight;
        }
        p.drawText(QPointF(0, y + m_ascent), m_facts.summaryLine);
        p.drawLine(QPointF(0, m_top), QPointF(m_width, m_top));
        paintRow(headerCells(), m_top, m_headerHeight, true);
        return m_bodyTop;
    }

    // The page's subtotal, its number and the table's vertical lines.
    void endPage(int page, int records, qint64 fen) {
        QPainter& p = *m_painter;
        const double bottom = m_bodyBottom;
        p.setFont(m_font);
        // The page that holds only the end block has nothing to sum.
        if (records > 0) {
            const QString subtotal = QStringLiteral("本页小计：%1 笔，金额 %2")
                                         .arg(records)
                                         .arg(formatAmount(fenToYuanText(fen)));
            p.drawText(QPointF(0, bottom + m_lineHeight * 0.6 + m_ascent), subtotal);
        }
        p.drawText(QRectF(0, m_height - m_lineHeight, m_width, m_lineHeight),
                   Qt::AlignHCenter | Qt::AlignBottom,
                   QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(pageCount()));
    }

    void paintEnd(double y) {
        QPainter& p = *m_painter;
        p.setFont(m_bold);
        p.drawText(QPointF(0, y + m_ascent), m_facts.totalLine);
        p.setFont(m_font);
        y += m_lineHeight * 3;
        const QString blank(QStringLiteral("________________"));
        const QString date(QStringLiteral("__________"));
        const auto orBlank = [](const QString& text, const QString& line) {
            return text.isEmpty() ? line : text;
        };
        const struct {
            const char* role;
            QString name, at;
        } lines[] = {{"制单", m_facts.madeBy, m_facts.madeAt},
                     {"复核", m_facts.checkedBy, m_facts.checkedAt},
                     {"审批", QString(), QString()}};
        QStringList parts;
        for (const auto& line : lines)
            parts << QString::fromUtf8(line.role) + QStringLiteral("：") +
                         orBlank(line.name, blank) + QStringLiteral("  日期：") +
                         orBlank(line.at, date);
        p.drawText(QPointF(0, y + m_ascent), parts.join(QStringLiteral("        ")));
        if (!m_facts.auditLine.isEmpty())
            p.drawText(QPointF(0, y + m_lineHeight * 1.5 + m_ascent), m_facts.auditLine);
    }

    DBAccess& m_db;
    const DataSet& m_set;
    QPagedPaintDevice& m_device;
    SheetFacts m_facts;
    QPainter* m_painter = nullptr;
    QFont m_font, m_bold, m_title;
    std::optional<QFontMetricsF> m_metrics, m_boldMetrics;
    mutable QHash<QString, double> m_advances;
    QList<SheetColumn> m_columns;
    QList<QStringList> m_headerLines;  // each column's caption as its lines
    int m_amountField = -1;
    double m_lineHeight = 0, m_pad = 0, m_digit = 0, m_ascent = 0;
    double m_width = 0, m_height = 0;
    double m_top = 0, m_headerHeight = 0, m_bodyTop = 0, m_bodyBottom = 0, m_endHeight = 0;
    QList<int> m_pageStarts;
    QList<WrapMask> m_wrapped;  // a record's cells of more than one line, in order
    bool m_endOnNewPage = false;
};

}  // namespace

std::optional<bool> showsBatch(DBAccess& db, const DataSet& set, const ShownTotals& shown) {
    const auto totals = batchTotals(db, set);
    if (!totals) return std::nullopt;
    // As the list's reload writes its panels, so that the same batch gives
    // the same texts.
    const StatusPanels panels = batchPanels(QString::number(totals->count), totals->total);
    return panels[1] == shown.count.trimmed() && panels[3] == shown.total.trimmed();
}

ReviewOutcome paintReviewSheet(DBAccess& db, const DataSet& set, QPagedPaintDevice& device,
                               const ReviewRequest& request, QString* error) {
    const QString unreadable = QStringLiteral("数据库读取错误，审核单未能生成");
    auto failed = [error](const QString& text) {
        if (error) *error = text;
        return ReviewOutcome::Failed;
    };
    // The heading's count and total, the page subtotals and the rows under
    // them must be one batch: the rows are read twice, and an import between
    // any two reads would make the sheet contradict itself.
    ReadSnapshot snapshot(db);
    SheetFacts facts;
    facts.title = set.title + QStringLiteral("审核单");
    const auto totals = batchTotals(db, set);
    if (!totals) return failed(unreadable);
    if (request.shown) {
        const auto same = showsBatch(db, set, *request.shown);
        if (!same) return failed(unreadable);
        if (!*same) return ReviewOutcome::ListChanged;
    }
    if (request.afterTotals) request.afterTotals();
    const auto scan = scanBatch(db, set, {}, ScanDigest::Skipped);
    int payers = 0;
    const auto payer = payerLine(db, set, &payers);
    if (!scan || !payer) return failed(unreadable);
    const QList<QPair<int, int>>& pairs = scan->duplicates;
    facts.totals = *totals;
    facts.duplicates = duplicateNumbers(pairs);
    facts.zeroAmounts = QSet<int>(scan->zeroAmounts.begin(), scan->zeroAmounts.end());
    facts.payerLine = *payer;
    // One payer stands above the records; several are shown in every row.
    facts.payerColumnsShown = payers > 1;
    const QString total = formatAmount(totals->total);
    const QString capitals = toChineseAmount(removeCommas(total));
    facts.summaryLine = QStringLiteral("打印时间：%1    总笔数：%2    总金额：%3    大写金额：%4")
                            .arg(request.printedAt.toString(kDateTimeFormat))
                            .arg(totals->count)
                            .arg(total, capitals);
    if (!pairs.isEmpty())
        facts.summaryLine += QStringLiteral("    疑似重复：%1 对").arg(pairs.size());
    if (!scan->zeroAmounts.isEmpty())
        facts.summaryLine += QStringLiteral("    金额为零：%1 笔").arg(scan->zeroAmounts.size());
    facts.totalLine = QStringLiteral("合计：总笔数 %1    总金额 %2    大写金额 %3")
                          .arg(totals->count)
                          .arg(total, capitals);
    fillSignatures(db, set, facts);

    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Landscape);
    device.setPageMargins(QMarginsF(12, 12, 12, 10), QPageLayout::Millimeter);

    Sheet sheet(db, set, device, std::move(facts));
    if (!sheet.paginate()) return failed(unreadable);
    QPainter painter;
    if (!painter.begin(&device)) return failed(QStringLiteral("审核单无法输出"));
    const bool painted = sheet.paint(painter);
    painter.end();
    if (!painted) return failed(unreadable);
    return ReviewOutcome::Made;
}

ReviewOutcome writeReviewPdf(DBAccess& db, UserInterface& ui, const DataSet& set,
                             const QString& path, const ReviewRequest& request) {
    // A sheet over the store would destroy every batch and all master data.
    if (!checkSaveTargets(ui, db.databasePath(), {path})) return ReviewOutcome::Failed;
    const QString unwritable = QStringLiteral("文件读写错误，审核单未能生成");
    ReplacingFile file(path);
    if (!file.open(true)) {
        ui.message(unwritable);
        return ReviewOutcome::Failed;
    }
    ReviewOutcome outcome = ReviewOutcome::Failed;
    QString error;
    {
        // Finished (its last page and trailer written) when it goes.
        QPdfWriter writer(&file.device());
        writer.setResolution(600);
        writer.setTitle(set.title + QStringLiteral("审核单"));
        writer.setCreator(QStringLiteral("汇单通"));
        outcome = paintReviewSheet(db, set, writer, request, &error);
    }
    if (outcome != ReviewOutcome::Made) {
        file.cancel();
        if (outcome == ReviewOutcome::Failed) ui.message(error);
        return outcome;
    }
    if (!file.commit()) {
        ui.message(unwritable);
        return ReviewOutcome::Failed;
    }
    return ReviewOutcome::Made;
}

}  // namespace batch
