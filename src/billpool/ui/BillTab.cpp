#include "billpool/ui/BillTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "batch/ui/BatchReviewUi.h"
#include "batch/ui/BatchStateButtons.h"
#include "batch/ui/RestoreBatchUi.h"
#include "billpool/BillImport.h"
#include "billpool/BillWriter.h"
#include "common/FileChooser.h"
#include "common/ui/DataGrid.h"
#include "common/ui/GridFind.h"
#include "signing/CertificateSigner.h"

using namespace billpool;

BillTab::BillTab(AppContext& ctx, MainForm& main, BillKind kind, const QString& prefix,
                 const QString& labelName, QWidget* parent)
    : TabPage(ctx, main, parent),
      m_kind(kind),
      m_grid(new DataGrid(this)),
      m_state(new batchui::BatchStateButtons(ctx, main, dataSetId(), prefix, this,
                                             [this] { resetList(); })),
      m_signing(signingComponentFactory(SigningConfig::installed(ctx.appDir), ctx.ui)) {
    m_grid->setObjectName(prefix + QStringLiteral("_DataGrid"));

    auto* load = new QPushButton(QStringLiteral("上传文件导入"), this);
    load->setObjectName(prefix + QStringLiteral("_cmdLoadB2BFileBut"));
    auto* write = new QPushButton(QStringLiteral("生成上传文件"), this);
    write->setObjectName(prefix + QStringLiteral("_cmdWriteB2BFileBut"));
    auto* exportList = new QPushButton(QStringLiteral("导出清单"), this);
    exportList->setObjectName(prefix + QStringLiteral("_cmdExportListBut"));
    auto* check = new QPushButton(QStringLiteral("检查清单…"), this);
    check->setObjectName(prefix + QStringLiteral("_cmdCheckListBut"));
    auto* limit = new QLabel(QStringLiteral("最大导入数量为200条"), this);
    limit->setObjectName(labelName);
    limit->setStyleSheet(QStringLiteral("color: red"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(check);
    buttons->addWidget(load);
    buttons->addWidget(write);
    buttons->addWidget(exportList);
    batchui::addRestoreBatchButton(ctx, dataSetId(), prefix, this, buttons,
                                   [this] { resetList(); });
    m_state->addTo(buttons);
    buttons->addSpacing(16);
    buttons->addWidget(limit);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new GridFind(m_grid, this));
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);

    connect(load, &QPushButton::clicked, this, &BillTab::importList);
    connect(write, &QPushButton::clicked, this, &BillTab::writeUploadFile);
    connect(exportList, &QPushButton::clicked, this, &BillTab::exportBatchList);
    connect(check, &QPushButton::clicked, this, &BillTab::checkList);
}

void BillTab::reload() {
    ListData list = billList(m_ctx.db, m_kind);
    if (list.panelsValid) m_main.setStatusPanels(list.panels);
    m_grid->showList(std::move(list));
    batchui::markDuplicateRowsSoon(*m_grid, dataSetId());
    m_state->refresh();
}

// Picks the data set whose rules mark duplicate rows in the grid; it must name the same batch that
// billList loads for m_kind.
batch::DataSetId BillTab::dataSetId() const {
    return m_kind == BillKind::Received ? batch::DataSetId::BillsReceived
                                        : batch::DataSetId::BillsIssued;
}

void BillTab::checkList() {
    batchui::checkListFile(m_ctx, this,
                           [this](const QString& path) { return checkBillList(m_kind, path); });
}

void BillTab::clearGrid() { m_grid->clearGrid(); }

// Goes through the main window instead of calling reload directly, so a changed list takes the
// same route whether an import or the upload writer reports it.
void BillTab::resetList() {
    if (m_kind == BillKind::Received)
        m_main.resetBillPaymentB2B();
    else
        m_main.resetBillOutPaymentB2B();
}

void BillTab::importList() {
    BillImportSteps steps;
    steps.listShowsData = m_grid->hasData();
    // Passed as a callback: no chooser opens here, and importBillList decides if and when to ask
    // for a file.
    steps.chooseFile = [this] { return getOpenListFileName(m_ctx.ui); };
    steps.afterCommit = [this] { resetList(); };
    importBillList(m_ctx, m_kind, steps);
}

void BillTab::writeUploadFile() {
    WriterInput input;
    input.gridRows = m_grid->rows();
    input.firstCell = m_grid->cell(1, 1);
    // The array counts from 0 and the panels from 1: index 1 is panel 2 with the count, index 3 is
    // panel 4 with the total as displayed, separators included.
    input.panelCount = m_ctx.panels[1];
    input.panelTotal = m_ctx.panels[3];
    input.listChanged = [this] { resetList(); };
    writeBillFile(m_ctx, m_kind, input, m_signing);
}

void BillTab::exportBatchList() {
    // Reads the batch from the store, not from the grid, unlike writeUploadFile.
    exportBillList(m_ctx.db, m_ctx.ui, m_kind, [this] { return getSaveListFileName(m_ctx.ui); });
}
