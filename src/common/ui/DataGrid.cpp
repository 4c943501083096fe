#include "common/ui/DataGrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QStyle>
#include <algorithm>

class DataGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    QStringList headers;
    QList<Qt::Alignment> alignments;  // per column, column 0 included
    std::vector<QStringList> rows;    // columns 1..n; empty => one blank row shown
    QHash<int, QString> notes;        // by row index from 0
    QList<int> narrowed;              // columns shown narrower than their texts
    // While a find is applied: the rows shown (indexes into `rows`, rising).
    // The view counts shown rows; everything else counts the list's rows.
    bool filtered = false;
    std::vector<int> shown;

    // The list's rows as the grid counts them: one blank row for an empty list.
    int listRowCount() const {
        if (headers.isEmpty()) return 0;
        return rows.empty() ? (m_cleared ? 0 : 1) : static_cast<int>(rows.size());
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        return filtered ? static_cast<int>(shown.size()) : listRowCount();
    }
    // The list's row (from 0) of a shown row, and back (-1: not shown).
    int listRow(int viewRow) const {
        if (!filtered) return viewRow;
        return viewRow >= 0 && viewRow < static_cast<int>(shown.size()) ? shown[size_t(viewRow)]
                                                                        : -1;
    }
    int viewRow(int listRow) const {
        if (!filtered) return listRow;
        const auto at = std::lower_bound(shown.begin(), shown.end(), listRow);
        return at != shown.end() && *at == listRow ? static_cast<int>(at - shown.begin()) : -1;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : headers.size();
    }
    QString text(int row, int column) const {
        if (row < 0 || row >= static_cast<int>(rows.size())) return {};
        if (column == 0) return QString::number(row + 1);
        const QStringList& r = rows[row];
        return column - 1 < r.size() ? r[column - 1] : QString();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const int row = listRow(index.row());
        switch (role) {
            case Qt::DisplayRole:
                return text(row, index.column());
            case Qt::TextAlignmentRole:
                if (index.column() == 0) return int(Qt::AlignCenter);
                return int(index.column() < alignments.size() ? alignments[index.column()]
                                                              : Qt::AlignLeft | Qt::AlignVCenter);
            case Qt::BackgroundRole:
                // A noted row is coloured across, so that it is seen at a glance.
                if (notes.contains(row)) return QColor(0xff, 0xd8, 0xa8);
                if (index.column() == 0) return QApplication::palette().button();
                return {};
            case Qt::ToolTipRole:
                if (notes.contains(row)) return notes.value(row);
                // A text cut short by a narrowed column is shown whole on hover.
                if (narrowed.contains(index.column())) return text(row, index.column());
                return {};
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < headers.size())
            return headers[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    void setCleared(bool cleared) { m_cleared = cleared; }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    bool m_cleared = false;
};

namespace {

// Characters as wide as a column is allowed to grow for its values (in widths
// of the digit "0"): a 30-character account of another bank with room to spare.
constexpr int kCapDigits = 40;

// Values measured exactly per column: the longest by estimated width. Digits,
// letters and ideographs differ in width, so more than one is measured.
constexpr std::size_t kMeasuredPerColumn = 8;

// A cheap width estimate of a text: ideographs and full-width forms count
// twice, everything else once.
int estimatedWidth(const QString& text) {
    // The result ranks texts and is not a pixel width: "A1中" gives 1 + 1 + 2 = 4. A character
    // stored as two surrogates counts 4.
    int width = 0;
    for (const QChar c : text) width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

}  // namespace

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), m_model(new DataGridModel(this)) {
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A width the user drags is the column's own from then on: it no longer
    // gives way to the grid's width.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                if (m_settingWidths || column >= m_fullWidths.size()) return;
                m_fullWidths[column] = size;
                if (!m_draggedColumns.contains(column)) m_draggedColumns << column;
                m_model->narrowed.removeAll(column);
            });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit cellDoubleClicked(m_model->listRow(index.row()) + 1, index.column());
    });
}

// 1000 twips at 96 dpi: 96000 / 1440 = 66.67, rounded to 67 pixels.
int DataGrid::twipsToPixels(int twips, qreal dpi) { return qRound(twips * dpi / 1440.0); }

int DataGrid::cellPadding() const {
    // The item delegate's margins on both sides, the grid line and a little air.
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1 + 6;
}

int DataGrid::contentWidthCap() const {
    return fontMetrics().horizontalAdvance(QString(kCapDigits, QLatin1Char('0'))) + cellPadding();
}

void DataGrid::setColumns(const QStringList& headers, const QList<int>& widthsTwips,
                          const QList<Qt::Alignment>& alignments) {
    // A reload of the same layout keeps the widths the columns have now.
    QList<int> keptWidths;
    if (headers == m_model->headers) {
        keptWidths = m_fullWidths;
    } else {
        m_draggedColumns.clear();
    }

    m_model->beginReset();
    m_model->headers = headers;
    m_model->alignments.clear();
    for (int c = 0; c < headers.size(); ++c) {
        const Qt::Alignment a = c < alignments.size() && alignments[c] != Qt::Alignment()
                                    ? alignments[c]
                                    : Qt::AlignLeft | Qt::AlignVCenter;
        m_model->alignments << a;
    }
    m_model->rows.clear();
    m_model->notes.clear();
    m_model->setCleared(false);
    filterRows(false);
    m_model->endReset();
    const qreal dpi = logicalDpiX();
    m_fullWidths = QList<int>(headers.size(), 0);
    m_model->narrowed.clear();
    for (int c = 0; c < headers.size(); ++c) {
        const int twips = c < widthsTwips.size() ? widthsTwips[c] : 1000;
        setColumnHidden(c, twips == 0);
        if (twips <= 0) continue;
        const int header = horizontalHeader()->sectionSizeHint(c);
        const int kept = c < keptWidths.size() ? keptWidths[c] : 0;
        m_fullWidths[c] = std::max({twipsToPixels(twips, dpi), header, kept});
    }
    fitColumnsToView();
    m_currentColumn = 0;
    setCurrentIndex(m_model->index(0, 0));
    clearSelection();
}

void DataGrid::setRows(std::vector<QStringList> rows) {
    m_model->beginReset();
    m_model->rows = std::move(rows);
    m_model->notes.clear();
    m_model->setCleared(false);
    // A reload shows what the find box asks for.
    filterRows(false);
    m_model->endReset();
    fitColumnsToRows();
    fitColumnsToView();
    m_currentColumn = 0;
    setCurrentIndex(m_model->index(0, 0));
    clearSelection();
    emit findApplied(shownRows(), listRows());
}

void DataGrid::setFind(const ListFind& find) {
    m_find = find;
    m_findNeedle.clear();
}

QString DataGrid::findHint() const { return m_find.hint(m_model->headers); }

void DataGrid::setFindText(const QString& text) {
    if (text == m_findText) return;
    const QString before = m_findNeedle;
    m_findText = text;
    // The record the user chose stays chosen while it is shown.
    const int current = m_model->listRow(currentIndex().row());
    const int column = m_currentColumn;
    const bool selected = selectionModel()->hasSelection();

    m_model->beginReset();
    const RowFinder finder(m_find, text);
    // A longer text finds fewer rows: only those shown are looked at again.
    filterRows(m_model->filtered && !before.isEmpty() && finder.needle().contains(before));
    m_model->endReset();

    const int view = current >= 0 ? m_model->viewRow(current) : -1;
    if (view >= 0) {
        setCurrentIndex(m_model->index(view, column));
        // Making a row current selects it; a row nobody chose stays unselected.
        if (selected)
            selectRow(view);
        else
            clearSelection();
    } else {
        m_currentColumn = 0;
        setCurrentIndex(m_model->index(0, 0));
        clearSelection();
    }
    emit findApplied(shownRows(), listRows());
}

void DataGrid::filterRows(bool refine) {
    const RowFinder finder(m_find, m_findText);
    m_findNeedle = finder.needle();
    const std::vector<QStringList>& rows = m_model->rows;
    if (finder.seeksNothing() || m_find.isEmpty() || rows.empty()) {
        m_model->filtered = false;
        m_model->shown.clear();
        m_findNeedle.clear();
        return;
    }
    std::vector<int> shown;
    if (refine) {
        for (int row : m_model->shown)
            if (finder.matches(rows[size_t(row)])) shown.push_back(row);
    } else {
        for (size_t row = 0; row < rows.size(); ++row)
            if (finder.matches(rows[row])) shown.push_back(static_cast<int>(row));
    }
    m_model->shown = std::move(shown);
    m_model->filtered = true;
}

int DataGrid::shownRows() const {
    return m_model->filtered ? static_cast<int>(m_model->shown.size())
                             : static_cast<int>(m_model->rows.size());
}

int DataGrid::listRows() const { return static_cast<int>(m_model->rows.size()); }

void DataGrid::fitColumnsToRows() {
    const int columnCount = m_model->columnCount();
    if (columnCount == 0 || m_model->rows.empty()) return;

    // Estimate every value once, keep the widest few of each column, and
    // measure only those: exact enough, and fast for the largest lists.
    // Hidden columns are not measured, and a text shared with the row above
    // (a list's repeated payer, say) has been looked at already.
    std::vector<std::vector<std::pair<int, const QString*>>> widest(columnCount);
    std::vector<char> shown(size_t(columnCount), 0);
    for (int c = 1; c < columnCount; ++c) shown[size_t(c)] = !isColumnHidden(c);
    std::vector<const QChar*> above(size_t(columnCount), nullptr);
    for (const QStringList& row : m_model->rows) {
        const int n = std::min<int>(row.size(), columnCount - 1);
        for (int i = 0; i < n; ++i) {
            if (!shown[size_t(i + 1)]) continue;
            const QChar* text = row[i].constData();
            if (text == above[size_t(i + 1)] && !row[i].isEmpty()) continue;
            above[size_t(i + 1)] = text;
            auto& top = widest[i + 1];
            const int estimate = estimatedWidth(row[i]);
            if (top.size() == kMeasuredPerColumn && estimate <= top.back().first) continue;
            const auto at = std::find_if(top.begin(), top.end(),
                                         [estimate](const auto& e) { return e.first < estimate; });
            top.insert(at, {estimate, &row[i]});
            if (top.size() > kMeasuredPerColumn) top.pop_back();
        }
    }

    const QFontMetrics metrics = fontMetrics();
    const int padding = cellPadding();
    const int cap = contentWidthCap();
    // Column 0 holds the running numbers; the last is the widest.
    const QString lastNumber = QString::number(m_model->rows.size());
    for (int c = 0; c < columnCount; ++c) {
        if (isColumnHidden(c)) continue;
        int needed = 0;
        if (c == 0) {
            needed = metrics.horizontalAdvance(lastNumber);
        } else {
            for (const auto& entry : widest[c])
                needed = std::max(needed, metrics.horizontalAdvance(*entry.second));
        }
        needed = std::min(needed + padding, cap);
        if (c < m_fullWidths.size() && needed > m_fullWidths[c]) m_fullWidths[c] = needed;
    }
}

void DataGrid::setYieldingColumns(const QList<int>& columns) {
    m_yielding = columns;
    fitColumnsToView();
}

void DataGrid::fitColumnsToView() {
    const int columnCount = std::min<int>(m_model->columnCount(), m_fullWidths.size());
    QList<int> widths = m_fullWidths.mid(0, columnCount);
    int total = 0;
    for (int c = 0; c < columnCount; ++c)
        if (!isColumnHidden(c)) total += widths[c];
    int excess = total - viewport()->width();

    // The widest yielding column gives way first, down to the next widest or
    // to its header's width, until every column fits or none can give more.
    QList<int> giving;
    for (int c : std::as_const(m_yielding))
        if (c > 0 && c < columnCount && !isColumnHidden(c) && !m_draggedColumns.contains(c))
            giving << c;
    QList<int> least(columnCount, 0);
    for (int c : std::as_const(giving))
        least[c] = std::min(widths[c], horizontalHeader()->sectionSizeHint(c));
    while (excess > 0) {
        int widest = -1;
        int next = 0;
        for (int c : std::as_const(giving)) {
            if (widths[c] <= least[c]) continue;
            if (widest < 0 || widths[c] > widths[widest]) {
                if (widest >= 0) next = std::max(next, widths[widest]);
                widest = c;
            } else {
                next = std::max(next, widths[c]);
            }
        }
        if (widest < 0) break;
        const int to = std::max({next, least[widest], widths[widest] - excess});
        // Columns of equal width give way in turn, a pixel at least each.
        const int cut = std::max(1, widths[widest] - to);
        widths[widest] -= cut;
        excess -= cut;
    }

    m_model->narrowed.clear();
    m_settingWidths = true;
    for (int c = 0; c < columnCount; ++c) {
        if (isColumnHidden(c)) continue;
        if (widths[c] < m_fullWidths[c]) m_model->narrowed << c;
        if (columnWidth(c) != widths[c]) setColumnWidth(c, widths[c]);
    }
    m_settingWidths = false;
}

void DataGrid::showList(ListData list) {
    QList<Qt::Alignment> alignments;
    for (int c = 0; c < list.headers.size(); ++c)
        alignments << (list.rightAligned.contains(c) ? Qt::AlignRight | Qt::AlignVCenter
                                                     : Qt::AlignLeft | Qt::AlignVCenter);
    m_yielding = list.yielding;
    setFind(list.find);
    setColumns(list.headers, list.widthsTwips, alignments);
    setRows(std::move(list.rows));
}

void DataGrid::clearGrid() {
    m_model->beginReset();
    m_model->rows.clear();
    m_model->notes.clear();
    m_model->setCleared(true);
    filterRows(false);
    m_model->endReset();
    m_currentColumn = 0;
    emit findApplied(0, 0);
}

void DataGrid::setRowNotes(const QHash<int, QString>& notes) {
    m_model->notes.clear();
    for (auto it = notes.cbegin(); it != notes.cend(); ++it)
        if (it.key() >= 1 && it.key() <= listRows())
            m_model->notes.insert(it.key() - 1, it.value());
    if (m_model->rowCount() > 0)
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1,
                                                                       m_model->columnCount() - 1));
}

QString DataGrid::rowNote(int row) const { return m_model->notes.value(row - 1); }

int DataGrid::rows() const {
    return m_model->listRowCount() + (m_model->headers.isEmpty() ? 0 : 1);
}

int DataGrid::columns() const { return m_model->columnCount(); }

QString DataGrid::cell(int row, int column) const {
    if (row == 0) return column < m_model->headers.size() ? m_model->headers[column] : QString();
    return m_model->text(row - 1, column);
}

// The running number is made on request and not stored, so column 0 has no text to point at and
// gives an empty view.
QStringView DataGrid::dataText(int row, int column) const {
    if (row < 1 || column < 1 || row > static_cast<int>(m_model->rows.size())) return {};
    const QStringList& r = m_model->rows[size_t(row - 1)];
    return column - 1 < r.size() ? QStringView(r[column - 1]) : QStringView();
}

// The row count alone cannot tell, since an empty list shows one blank row and also has rows() ==
// 2. A first row with a blank first value counts as no data.
bool DataGrid::hasData() const { return rows() > 1 && !cell(1, 1).trimmed().isEmpty(); }

int DataGrid::currentRow() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? m_model->listRow(index.row()) + 1 : 0;
}

int DataGrid::currentColumn() const { return m_currentColumn; }

void DataGrid::setCurrentCell(int row, int column) {
    if (row < 1 || row >= rows()) return;
    // A row the find hides cannot be chosen.
    const int view = m_model->viewRow(row - 1);
    if (view < 0) return;
    m_currentColumn = column;
    setCurrentIndex(m_model->index(view, column));
    if (column > 0) selectRow(view);
}

int DataGrid::shownRowOf(int row) const {
    if (row < 1 || row >= rows()) return 0;
    const int view = m_model->viewRow(row - 1);
    return view < 0 ? 0 : view + 1;
}

void DataGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    m_currentColumn = index.column();
    setCurrentIndex(index);
    emit cellClicked(m_model->listRow(index.row()) + 1, index.column());
}

void DataGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) fitColumnsToView();
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuRequested(event->globalPos());
    event->accept();
}
