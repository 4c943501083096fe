#pragma once

#include "common/ui/TabPage.h"

class DataGrid;
class QMenu;

// The payroll tab: the batch of laborage rows in Laborage_DataGrid with its
// totals in the status bar.
class LaborageTab : public TabPage {
    Q_OBJECT
public:
    LaborageTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;  // resetLaborage
    void clearGrid() override;

    // The "代发工资名册管理" menu, shown as the grid's pop-up menu on a right click.
    void setPopupMenu(QMenu* menu) { m_popup = menu; }

    // The payroll commands of the menus. The editor, the upload file and the
    // list import belong to the payroll subsystem; until it is there they do
    // nothing.
    void newInstruction();   // menuNewLaborage
    void openSelected();     // menuUpdateLaborage, double click
    void deleteSelected();   // menuDeleteLaborage
    void writeUploadFile();  // menuWriteLaborageFile, Save on this tab
    void importList();       // menuILIn

private:
    DataGrid* m_grid;
    QMenu* m_popup = nullptr;
};
