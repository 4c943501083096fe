#pragma once

#include "batch/DataSets.h"
#include "billpool/BillLists.h"
#include "common/ui/TabPage.h"
#include "signing/SigningComponent.h"

class DataGrid;
namespace batchui {
class BatchStateButtons;
}

// What both bill tabs show and do: the batch's grid with its totals in the
// status bar, the red limit label, "上传文件导入" (the list import) and
// "生成上传文件" (the upload file). The tabs differ in their batch and in the
// names of their controls.
class BillTab : public TabPage {
    Q_OBJECT
public:
    void reload() override;
    void clearGrid() override;

    // The signing component of each writer run; by default the certificates
    // installed for the application (USB keys and the application's folder).
    void setSigningFactory(SigningComponentFactory factory) { m_signing = std::move(factory); }

    void importList();       // <prefix>_cmdLoadB2BFileBut
    void writeUploadFile();  // <prefix>_cmdWriteB2BFileBut
    void exportBatchList();  // <prefix>_cmdExportListBut: the batch as a list
    void checkList();        // <prefix>_cmdCheckListBut: the whole-list check

    batch::DataSetId dataSetId() const;

    DataGrid* grid() const { return m_grid; }

protected:
    // `prefix` names the grid and the buttons ("BillPool" gives
    // BillPool_DataGrid); `labelName` is the limit label's name.
    BillTab(AppContext& ctx, MainForm& main, billpool::BillKind kind, const QString& prefix,
            const QString& labelName, QWidget* parent);

private:
    // The main window's reload of this batch, as the import calls it.
    void resetList();

    billpool::BillKind m_kind;
    DataGrid* m_grid;
    batchui::BatchStateButtons* m_state;
    SigningComponentFactory m_signing;
};
