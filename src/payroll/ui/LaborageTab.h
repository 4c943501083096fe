#pragma once

#include "common/ui/TabPage.h"
#include "signing/SigningComponent.h"

class DataGrid;
class QMenu;
namespace batchui {
class BatchStateButtons;
}
class QPushButton;

// The payroll tab: the batch of laborage rows in Laborage_DataGrid with its
// totals in the status bar. The main window wires its menu entries and the
// "新建"/"保存" commands to the public procedures below.
class LaborageTab : public TabPage {
    Q_OBJECT
public:
    LaborageTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;  // resetLaborage
    void clearGrid() override;

    // The "代发工资名册管理" menu, shown as the grid's pop-up menu on a right click.
    void setPopupMenu(QMenu* menu) { m_popup = menu; }
    // The signing component of each writer run; by default the certificates
    // installed for the application (USB keys and the application's folder).
    void setSigningFactory(SigningComponentFactory factory) { m_signing = std::move(factory); }

    void newInstruction();   // menuNewLaborage
    void openSelected();     // menuUpdateLaborage, double click
    void deleteSelected();   // menuDeleteLaborage
    void writeUploadFile();  // menuWriteLaborageFile, Save on this tab
    void importList();       // menuILIn
    void checkList();        // menuCheckList on this tab: the whole-list check
    void loadUploadFile();   // Laborage_cmdLoadB2BFileBut
    // The same load of a file already chosen (生成记录 → 导入到批次): the
    // replace question, the load, the reload. True when the batch was loaded.
    bool loadFile(const QString& path);
    void exportBatchList();  // Laborage_cmdExportListBut: the batch as a list

    DataGrid* grid() const { return m_grid; }

private:
    QPushButton* addButton(const char* name, const QString& caption);

    DataGrid* m_grid;
    batchui::BatchStateButtons* m_state = nullptr;
    QMenu* m_popup = nullptr;
    SigningComponentFactory m_signing;
};
