/*
 * Builds the batch-transfer tab and turns its buttons, double click and pop-up menu into
 * operations on the batch in the database. The grid is a view of that batch: editing, deleting and
 * importing go through dialogs or free functions, which get a callback or the main window so that
 * resetPaymentB2B can run after a change. reload() then refills the grid and derives the batch
 * payer in the shared context from its first row. The other methods rely on that payer, on the
 * context's panels and on the grid's current row, so they expect a list that has been reloaded
 * since the last change.
 */
#include "transfer/ui/TransferTab.h"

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
#include "signing/CertificateSigner.h"
#include "store/DBAccess.h"
#include "transfer/PayerChoice.h"
#include "transfer/PaymentInstruction.h"
#include "transfer/TransferImport.h"
#include "transfer/TransferList.h"
#include "transfer/TransferWriter.h"
#include "transfer/ui/PayerDialog.h"
#include "transfer/ui/PaymentEditor.h"

using namespace transfer;

TransferTab::TransferTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : TabPage(ctx, main, parent),
      m_grid(new DataGrid(this)),
      m_signing(signingComponentFactory(SigningConfig::installed(ctx.appDir), ctx.ui)) {
    m_grid->setObjectName(QStringLiteral("PaymentB2B_DataGrid"));

    auto* buttons = new QHBoxLayout;
    QPushButton* payer = addButton("PaymentB2B_cmdPayAccSetup", QStringLiteral("付款人账号选择"));
    QPushButton* add = addButton("PaymentB2B_cmdNewBut", QStringLiteral("新建指令"));
    QPushButton* open = addButton("PaymentB2B_cmdUpdateBut", QStringLiteral("修改或删除指令"));
    QPushButton* remove = addButton("PaymentB2B_cmdDeleteBut", QStringLiteral("删除指令"));
    QPushButton* write = addButton("PaymentB2B_cmdWriteB2BFileBut", QStringLiteral("生成上传文件"));
    QPushButton* load = addButton("PaymentB2B_cmdLoadB2BFileBut", QStringLiteral("上传文件导入"));
    QPushButton* exportList = addButton("PaymentB2B_cmdExportListBut", QStringLiteral("导出清单"));
    // Hidden but still created and connected; deleteSelected() stays reachable as a public method.
    remove->hide();
    for (QPushButton* b : {payer, add, open, remove, write, load, exportList})
        buttons->addWidget(b);
    batchui::addRestoreBatchButton(ctx, batch::DataSetId::Transfers, QStringLiteral("PaymentB2B"),
                                   this, buttons, [this] { m_main.resetPaymentB2B(); });
    m_state = new batchui::BatchStateButtons(ctx, main, batch::DataSetId::Transfers,
                                             QStringLiteral("PaymentB2B"), this,
                                             [this] { m_main.resetPaymentB2B(); });
    m_state->addTo(buttons);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new GridFind(m_grid, this));
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(payer, &QPushButton::clicked, this, &TransferTab::choosePayer);
    connect(add, &QPushButton::clicked, this, &TransferTab::newInstruction);
    connect(open, &QPushButton::clicked, this, &TransferTab::openSelected);
    connect(remove, &QPushButton::clicked, this, &TransferTab::deleteSelected);
    connect(write, &QPushButton::clicked, this, &TransferTab::writeUploadFile);
    connect(load, &QPushButton::clicked, this, &TransferTab::loadUploadFile);
    connect(exportList, &QPushButton::clicked, this, &TransferTab::exportBatchList);
    connect(m_grid, &DataGrid::cellDoubleClicked, this, [this] { openSelected(); });
    // QMenu::popup takes global coordinates, so the signal has to carry a global position. Until
    // setPopupMenu is called there is no menu and a right click does nothing.
    connect(m_grid, &DataGrid::contextMenuRequested, this, [this](const QPoint& pos) {
        if (m_popup) m_popup->popup(pos);
    });

    // Shows only the layout; the batch's rows come with reload().
    m_grid->showList(transferListLayout());
}

QPushButton* TransferTab::addButton(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

void TransferTab::reload() {
    ListData list = transferList(m_ctx.db);
    // The panels are read before the list is moved into the grid on the next statement; afterwards
    // its contents can't be relied on.
    if (list.panelsValid) m_main.setStatusPanels(list.panels);
    m_grid->showList(std::move(list));
    batchui::markDuplicateRowsSoon(*m_grid, batch::DataSetId::Transfers);
    m_state->refresh();
    // The batch payer follows the list's first row.
    m_ctx.batchPayerAccNo = m_grid->cell(1, ColPayAccNo);
    m_ctx.batchPayerAccName = m_grid->cell(1, ColPayAccName);
}

// Touches the grid alone: the batch payer in the context keeps its value until the next reload().
void TransferTab::clearGrid() { m_grid->clearGrid(); }

// rows() counts the header row as well, so it already equals the next position: three instructions
// give rows() 4, and the new one becomes number 4.
int TransferTab::nextPosition() const { return m_grid->hasData() ? m_grid->rows() : 1; }

void TransferTab::newInstruction() {
    if (m_ctx.batchPayerAccNo.isEmpty()) {
        PayerDialog dialog(m_ctx, this);
        dialog.exec();
        // The context, not the dialog's return value, tells whether a payer was chosen; without
        // one no instruction can be entered.
        if (m_ctx.batchPayerAccNo.isEmpty()) return;
        m_ctx.ui.message(payerSavedMessage(m_ctx.batchPayerAccNo));
    }
    PaymentEditor editor(m_ctx, this);
    editor.setParentForm(&m_main);
    editor.setParentGrid(m_grid);
    editor.setPayIdx(nextPosition());
    editor.setCommandsEnabled(true, false, false);
    editor.exec();
}

void TransferTab::openSelected() {
    const int row = m_grid->currentRow();
    // Row 0 is the header, so rows() of 1 means no instructions. A row without a serial number has
    // no instruction to open.
    if (m_grid->rows() <= 1 || row < 1 || m_grid->cell(row, ColSerialNo).trimmed().isEmpty())
        return;
    // A current cell in column 0 does not count as a chosen instruction, even when its row holds
    // one.
    if (m_grid->currentColumn() == 0) {
        m_ctx.ui.message(QStringLiteral("请先选择批量付款指令"));
        return;
    }
    auto cell = [this, row](int column) { return m_grid->cell(row, column).trimmed(); };
    PaymentEditor editor(m_ctx, this);
    editor.setParentForm(&m_main);
    editor.setParentGrid(m_grid);
    editor.setPayIdx(row);
    // The values are copied out of the grid before the dialog runs, so a list reset while it is
    // open cannot change them. The branch is a constant and the area number empty for every row;
    // only the net number comes from the list.
    editor.setRecordValue(cell(ColSerialNo), cell(ColPayAccNo), cell(ColPayAccName), cell(ColKind),
                          cell(ColRecAccNo), cell(ColRecAccName), kInBankBranchId, QString(),
                          cell(ColNetNo), cell(ColAmount), cell(ColRemark));
    editor.setCommandsEnabled(false, true, true);
    editor.exec();
}

void TransferTab::deleteSelected() {
    const int row = m_grid->currentRow();
    if (m_grid->rows() <= 1 || row < 1) return;
    const QString serialNo = m_grid->cell(row, ColSerialNo).trimmed();
    if (serialNo.isEmpty()) return;
    // Any other outcome leaves the list as it is, so the selection is kept.
    if (deleteInstruction(m_ctx.db, m_ctx.ui, serialNo) == DeleteOutcome::Deleted)
        m_main.resetPaymentB2B();
}

void TransferTab::writeUploadFile() {
    WriterInput input;
    input.gridRows = m_grid->rows();
    input.firstCell = m_grid->cell(1, ColSerialNo);
    // Panel 1 is the instruction count, which choosePayer() also reads as a number.
    input.panelCount = m_ctx.panels[1];
    input.panelTotal = m_ctx.panels[3];
    input.listChanged = [this] { m_main.resetPaymentB2B(); };
    writeTransferFile(m_ctx, input, m_signing);
}

void TransferTab::exportBatchList() {
    exportTransferList(m_ctx.db, m_ctx.ui, [this] { return getSaveListFileName(m_ctx.ui); });
}

void TransferTab::importList() {
    ImportSteps steps;
    steps.listShowsData = m_grid->hasData();
    steps.chooseFile = [this] { return getOpenListFileName(m_ctx.ui); };
    steps.noPayerAccount = [this] { m_main.selectTab(2); };
    // The list is reset first, so that choosePayer() starts from the payer of the imported batch
    // and not from the previous one.
    steps.afterCommit = [this] {
        m_main.resetPaymentB2B();
        choosePayer();
    };
    importTransferList(m_ctx, steps);
}

void TransferTab::loadUploadFile() {
    ImportSteps steps;
    steps.listShowsData = m_grid->hasData();
    steps.chooseFile = [this] { return getOpenFileName(m_ctx.ui, QStringLiteral("plz")); };
    steps.afterCommit = [this] { m_main.resetPaymentB2B(); };
    loadTransferFile(m_ctx, steps);
}

bool TransferTab::loadFile(const QString& path) {
    ImportSteps steps;
    steps.listShowsData = m_grid->hasData();
    // Stands in for the file dialog: the path is already known, and is captured by value.
    steps.chooseFile = [path] { return path; };
    steps.afterCommit = [this] { m_main.resetPaymentB2B(); };
    return loadTransferFile(m_ctx, steps) == ImportResult::Imported;
}

void TransferTab::choosePayer() {
    PayerDialog dialog(m_ctx, this);
    dialog.setAcc(m_ctx.batchPayerAccNo);
    if (!m_ctx.batchPayerAccNo.isEmpty()) {
        // toInt gives 0 when the panel is blank or not a number.
        dialog.setPayCount(m_ctx.panels[1].trimmed().toInt());
        dialog.setParentForm(&m_main);
    }
    dialog.exec();
}

void TransferTab::checkList() {
    batchui::checkListFile(
        m_ctx, this, [this](const QString& path) { return checkTransferList(m_ctx.db, path); });
}
