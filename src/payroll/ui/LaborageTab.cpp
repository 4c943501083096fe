/*
 * Shows the payroll batch in a grid and starts the work on it: editing rows, writing and loading
 * the upload file, importing, exporting and checking lists. The tab keeps no copy of the rows
 * beyond the grid, which reload() fills from the store together with the status panels and the
 * batch state buttons. Actions that change the batch do not touch the grid themselves; they call
 * resetLaborage() on the main window, directly or through a callback given to the code that does
 * the work. File dialogs are passed on in the same way, as functions to be called when a path is
 * needed.
 */
#include "payroll/ui/LaborageTab.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "batch/ui/BatchReviewUi.h"
#include "batch/ui/BatchStateButtons.h"
#include "batch/ui/RestoreBatchUi.h"
#include "common/FileChooser.h"
#include "common/UserInterface.h"
#include "common/ui/DataGrid.h"
#include "common/ui/GridFind.h"
#include "payroll/LaborageImport.h"
#include "payroll/LaborageList.h"
#include "payroll/LaborageWriter.h"
#include "payroll/ui/LaborageEditor.h"
#include "signing/CertificateSigner.h"

using namespace payroll;

LaborageTab::LaborageTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : TabPage(ctx, main, parent),
      m_grid(new DataGrid(this)),
      m_signing(signingComponentFactory(SigningConfig::installed(ctx.appDir), ctx.ui)) {
    m_grid->setObjectName(QStringLiteral("Laborage_DataGrid"));

    auto* buttons = new QHBoxLayout;
    QPushButton* add = addButton("Laborage_cmdNewBut", QStringLiteral("新建指令"));
    QPushButton* open = addButton("Laborage_cmdUpdateBut", QStringLiteral("修改或删除指令"));
    QPushButton* remove = addButton("Laborage_cmdDeleteBut", QStringLiteral("删除指令"));
    QPushButton* write = addButton("Laborage_cmdWriteB2BFileBut", QStringLiteral("生成上传文件"));
    QPushButton* load = addButton("Laborage_cmdLoadB2BFileBut", QStringLiteral("上传文件导入"));
    QPushButton* exportList = addButton("Laborage_cmdExportListBut", QStringLiteral("导出清单"));
    remove->hide();
    for (QPushButton* b : {add, open, remove, write, load, exportList}) buttons->addWidget(b);
    batchui::addRestoreBatchButton(ctx, batch::DataSetId::Payroll, QStringLiteral("Laborage"), this,
                                   buttons, [this] { m_main.resetLaborage(); });
    // reload() uses m_state without a null test, so it has to be created here, before the first
    // reload.
    m_state = new batchui::BatchStateButtons(ctx, main, batch::DataSetId::Payroll,
                                             QStringLiteral("Laborage"), this,
                                             [this] { m_main.resetLaborage(); });
    m_state->addTo(buttons);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new GridFind(m_grid, this));
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &LaborageTab::newInstruction);
    connect(open, &QPushButton::clicked, this, &LaborageTab::openSelected);
    connect(remove, &QPushButton::clicked, this, &LaborageTab::deleteSelected);
    connect(write, &QPushButton::clicked, this, &LaborageTab::writeUploadFile);
    connect(load, &QPushButton::clicked, this, &LaborageTab::loadUploadFile);
    connect(exportList, &QPushButton::clicked, this, &LaborageTab::exportBatchList);
    connect(m_grid, &DataGrid::cellDoubleClicked, this, [this] { openSelected(); });
    connect(m_grid, &DataGrid::contextMenuRequested, this, [this](const QPoint& pos) {
        // The menu arrives through setPopupMenu() after construction, so the pointer is read at
        // each click; until it is set, a right click does nothing.
        if (m_popup) m_popup->popup(pos);
    });

    // Takes nothing from the store: the grid gets its layout here and its rows with the first
    // reload().
    m_grid->showList(laborageListLayout());
}

QPushButton* LaborageTab::addButton(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

void LaborageTab::reload() {
    ListData list = laborageList(m_ctx.db);
    // The panels must be read before the next statement moves the list into the grid. When they
    // are not valid, the status bar keeps what it shows.
    if (list.panelsValid) m_main.setStatusPanels(list.panels);
    m_grid->showList(std::move(list));
    batchui::markDuplicateRowsSoon(*m_grid, batch::DataSetId::Payroll);
    m_state->refresh();
}

void LaborageTab::clearGrid() { m_grid->clearGrid(); }

// One editor can add many rows before exec() returns. Each added row reloads this grid, and the
// editor reads the next position from it.
void LaborageTab::newInstruction() {
    LaborageEditor editor(m_ctx, this);
    editor.setParentForm(&m_main);
    editor.setParentGrid(m_grid);
    editor.setPayIdx(m_grid->hasData() ? m_grid->rows() : 1);
    editor.setCommandsEnabled(true, false, false);
    editor.exec();
}

void LaborageTab::openSelected() {
    const int row = m_grid->currentRow();
    // Double click, button and menu all end here, so an empty grid, the heading row and a row
    // without a serial number are passed over silently.
    if (m_grid->rows() <= 1 || row < 1 || m_grid->cell(row, ColSerialNo).trimmed().isEmpty())
        return;
    if (m_grid->currentColumn() == 0) {
        m_ctx.ui.message(QStringLiteral("请先选择代发工资指令"));
        return;
    }
    // The values are copied out of the grid before the dialog runs, so a reload started by the
    // editor cannot change what it was given.
    auto cell = [this, row](int column) { return m_grid->cell(row, column).trimmed(); };
    LaborageEditor editor(m_ctx, this);
    editor.setParentForm(&m_main);
    editor.setParentGrid(m_grid);
    editor.setPayIdx(row);
    editor.setRecordValue(cell(ColSerialNo), cell(ColAccNo), cell(ColAmount), cell(ColRemark));
    editor.setCommandsEnabled(false, true, true);
    editor.exec();
}

void LaborageTab::deleteSelected() {
    const int row = m_grid->currentRow();
    if (m_grid->rows() <= 1 || row < 1) return;
    const QString serialNo = m_grid->cell(row, ColSerialNo).trimmed();
    if (serialNo.isEmpty()) return;
    // Any other outcome leaves the list as it stands, without a reload.
    if (deleteLaborage(m_ctx.db, m_ctx.ui, serialNo) == DeleteOutcome::Deleted)
        m_main.resetLaborage();
}

void LaborageTab::writeUploadFile() {
    WriterInput input;
    input.gridRows = m_grid->rows();
    input.firstCell = m_grid->cell(1, ColSerialNo);
    // The indexes count from 0, so 1 and 3 are the panels 2 and 4 that the writer expects.
    input.panelCount = m_ctx.panels[1];
    input.panelTotal = m_ctx.panels[3];
    input.listChanged = [this] { m_main.resetLaborage(); };
    writeLaborageFile(m_ctx, input, m_signing);
}

// The steps are handed over as functions: the import decides when to open the file dialog, and the
// reload belongs after the commit, when the store holds the new rows. The lambdas capture this and
// are used within the call.
void LaborageTab::importList() {
    ImportSteps steps;
    steps.listShowsData = m_grid->hasData();
    steps.chooseFile = [this] { return getOpenListFileName(m_ctx.ui); };
    steps.afterCommit = [this] { m_main.resetLaborage(); };
    importLaborageList(m_ctx, steps);
}

void LaborageTab::loadUploadFile() {
    ImportSteps steps;
    steps.listShowsData = m_grid->hasData();
    steps.chooseFile = [this] { return getOpenFileName(m_ctx.ui, QStringLiteral("dfz")); };
    steps.afterCommit = [this] { m_main.resetLaborage(); };
    loadLaborageFile(m_ctx, steps);
}

bool LaborageTab::loadFile(const QString& path) {
    ImportSteps steps;
    steps.listShowsData = m_grid->hasData();
    // Stands in for the file dialog, so a path already known takes the same route as
    // loadUploadFile(), including the question about replacing shown rows.
    steps.chooseFile = [path] { return path; };
    steps.afterCommit = [this] { m_main.resetLaborage(); };
    // A cancelled load and a failed one both give false.
    return loadLaborageFile(m_ctx, steps) == ImportResult::Imported;
}

void LaborageTab::exportBatchList() {
    payroll::exportPayrollList(m_ctx.db, m_ctx.ui,
                               [this] { return getSaveListFileName(m_ctx.ui); });
}

void LaborageTab::checkList() {
    // The dialog side picks the file and shows the result; this function only supplies the payroll
    // check for the path it receives.
    batchui::checkListFile(m_ctx, this, [this](const QString& path) {
        return payroll::checkLaborageList(m_ctx.db, path);
    });
}
