#pragma once

#include <QHash>
#include <QStringList>
#include <QTableView>
#include <vector>

#include "common/ListData.h"

class DataGridModel;

// The grid of every list: header row 0, a running number in column 0, data
// from row 1, one empty data row for an empty list, widths in twips (1/1440
// inch, 0 hides a column), a current row and column, right-click and double
// click. Rows and columns are counted as the lists count them: rows() includes
// the header row, so an empty list has 2 rows.
//
// The twip widths are where a column starts: every shown column is made at
// least as wide as its header and its widest value (up to a cap, so that one
// long remark does not push the others away), so account numbers, identity
// numbers and amounts are never cut. A reload of the same layout keeps the
// widths the columns had (also those the user dragged) unless its values need
// more.
//
// When the shown columns are wider than the grid, the yielding columns (free
// text) give way, widest first, down to their header's width, with their texts
// cut short and shown whole in a tooltip; this is done anew whenever the grid
// is laid out, filled or resized, so that accounts and amounts stay in view. A
// column the user dragged keeps the width the user gave it.
//
// A find (setFindText) shows only the rows that hold the text in the columns
// the list declares searchable (ListData::find). Everything the grid answers
// stays in the rows of the whole list: rows(), cell(), currentRow(), the
// running numbers and the rows of the click signals, so that a tab acts on
// the record the user chose however the list is filtered. A fill applies the
// find again, so that a reload keeps it.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    // Lays the grid out anew: the header texts (column 0 included), widths in
    // twips and alignments of the data columns (default left, vertically
    // centred). Leaves one empty data row.
    void setColumns(const QStringList& headers, const QList<int>& widthsTwips,
                    const QList<Qt::Alignment>& alignments = {});

    // Fills the data rows in one go; `rows` holds columns 1..n of each row,
    // column 0 gets the running number 1, 2, 3 ... An empty list leaves one
    // empty data row. The current column becomes 0 (nothing chosen).
    void setRows(std::vector<QStringList> rows);

    // The columns that give way when the grid is too narrow (see above).
    void setYieldingColumns(const QList<int>& columns);

    // Lays the grid out and fills it from a list reload's result: its headers,
    // widths, right-aligned, yielding and searchable columns and rows.
    void showList(ListData list);

    // The columns a find searches (see ListFind); showList sets them.
    void setFind(const ListFind& find);
    // Shows only the rows holding `text` (trimmed; empty shows every row). A
    // chosen row stays chosen while it is shown; otherwise none is chosen.
    void setFindText(const QString& text);
    QString findText() const { return m_findText; }
    // "查找：" and the captions of the searched columns.
    QString findHint() const;
    int shownRows() const;  // data rows shown
    int listRows() const;   // data rows of the whole list
    // Where a row of the list (from 1) stands among the shown rows (from 1);
    // 0 when the find hides it.
    int shownRowOf(int row) const;

    // The Clear of the list: no data rows and no headers are kept.
    void clearGrid();

    // Rows (from 1) to draw the user's eye to, with the note their tooltip
    // shows (e.g. a record that looks like a duplicate). Shown in colour; the
    // columns and their texts stay as they are. Cleared by the next fill.
    void setRowNotes(const QHash<int, QString>& notes);
    QString rowNote(int row) const;

    int rows() const;     // header row included
    int columns() const;  // running-number column included
    // Text of a cell; row 0 is the header row, column 0 the running number.
    QString cell(int row, int column) const;
    // The text of a data cell (row and column from 1) where the grid holds it:
    // no copy, valid until the grid is filled or cleared again. Empty outside
    // the data.
    QStringView dataText(int row, int column) const;
    // True when the list holds data: more than one row and row 1 column 1 not
    // empty after trimming.
    bool hasData() const;

    int currentRow() const;     // 0 when no data row is current
    int currentColumn() const;  // 0 until the user clicks a data cell
    void setCurrentCell(int row, int column);

    static int twipsToPixels(int twips, qreal dpi);

    // The widest a column grows to fit its values, in pixels.
    int contentWidthCap() const;

signals:
    // A click on a data cell (row >= 1), after it became current.
    void cellClicked(int row, int column);
    void cellDoubleClicked(int row, int column);
    // A right-button press on the grid.
    void contextMenuRequested(const QPoint& globalPos);
    // After every fill, clear and find: the rows shown and the rows of the list.
    void findApplied(int shown, int total);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Widens the shown columns that are narrower than their widest value.
    void fitColumnsToRows();
    // Shows every column at its full width where the grid has room, else
    // narrows the yielding columns.
    void fitColumnsToView();
    int cellPadding() const;
    // Picks the rows the find shows; `refine` looks only at those shown now.
    // Called between the model's reset calls.
    void filterRows(bool refine);

    DataGridModel* m_model;
    int m_currentColumn = 0;
    // Per column: the width it has before giving way to the grid's width.
    QList<int> m_fullWidths;
    QList<int> m_yielding;
    QList<int> m_draggedColumns;
    bool m_settingWidths = false;
    ListFind m_find;
    QString m_findText;
    QString m_findNeedle;  // of the find applied last; empty: none
};
