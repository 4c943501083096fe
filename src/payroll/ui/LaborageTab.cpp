#include "payroll/ui/LaborageTab.h"

#include <QMenu>
#include <QVBoxLayout>

#include "payroll/LaborageList.h"
#include "common/ui/DataGrid.h"

LaborageTab::LaborageTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : TabPage(ctx, main, parent), m_grid(new DataGrid(this)) {
    m_grid->setObjectName(QStringLiteral("Laborage_DataGrid"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    connect(m_grid, &DataGrid::cellDoubleClicked, this, &LaborageTab::openSelected);
    connect(m_grid, &DataGrid::contextMenuRequested, this, [this](const QPoint& pos) {
        if (m_popup) m_popup->popup(pos);
    });
}

void LaborageTab::reload() {
    ListData list = laborageList(m_ctx.db);
    if (list.panelsValid) m_main.setStatusPanels(list.panels);
    m_grid->showList(std::move(list));
}

void LaborageTab::clearGrid() { m_grid->clearGrid(); }

void LaborageTab::newInstruction() {}
void LaborageTab::openSelected() {}
void LaborageTab::deleteSelected() {}
void LaborageTab::writeUploadFile() {}
void LaborageTab::importList() {}
