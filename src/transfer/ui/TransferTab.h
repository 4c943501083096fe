#pragma once

#include "common/ui/TabPage.h"
#include "signing/SigningComponent.h"

class DataGrid;
class QMenu;
namespace batchui {
class BatchStateButtons;
}
class QPushButton;

// The batch-transfer tab. The main window wires its menu entries and the
// "新建"/"保存" commands to the public procedures below.
class TransferTab : public TabPage {
    Q_OBJECT
public:
    TransferTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;  // resetPaymentB2B
    void clearGrid() override;

    // The "批量转账" menu, shown as the grid's pop-up menu on a right click.
    void setPopupMenu(QMenu* menu) { m_popup = menu; }
    // The signing component of each writer run; by default the certificates
    // installed for the application (USB keys and the application's folder).
    void setSigningFactory(SigningComponentFactory factory) { m_signing = std::move(factory); }

    void newInstruction();   // menuNewB2BRec
    void openSelected();     // menuUpdateB2BRec, double click
    void deleteSelected();   // menuDelB2BRec
    void writeUploadFile();  // menuWriteB2BFile, Save on this tab
    void importList();       // menuImportB2BCsv
    void loadUploadFile();   // PaymentB2B_cmdLoadB2BFileBut
    // The same load of a file already chosen (生成记录 → 导入到批次): the
    // replace question, the load, the reload. True when the batch was loaded.
    bool loadFile(const QString& path);
    void exportBatchList();  // PaymentB2B_cmdExportListBut: the batch as a list
    void choosePayer();      // PaymentB2B_cmdPayAccSetup
    void checkList();        // menuCheckList on this tab: the whole-list check

    DataGrid* grid() const { return m_grid; }

private:
    // The position of a new instruction: after the last listed one, 1 for an
    // empty list.
    int nextPosition() const;
    QPushButton* addButton(const char* name, const QString& caption);

    QMenu* m_popup = nullptr;
    DataGrid* m_grid = nullptr;
    batchui::BatchStateButtons* m_state = nullptr;
    SigningComponentFactory m_signing;
};
