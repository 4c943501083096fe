#pragma once

#include <QWidget>

class DataGrid;
class QLabel;
class QLineEdit;

// The find box above a grid (txtFind): what is typed filters the grid's rows
// as it is typed (DataGrid::setFindText), "显示N/M条" stands beside it while it
// does, Esc empties it, and Ctrl+F on `page` (the tab the grid stands on, when
// it is shown) puts the cursor in it. The grid keeps the text across reloads.
class GridFind : public QWidget {
    Q_OBJECT
public:
    GridFind(DataGrid* grid, QWidget* page);

    QLineEdit* edit() const { return m_edit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCount(int shown, int total);

    DataGrid* m_grid;
    QLineEdit* m_edit;
    QLabel* m_count;
};
