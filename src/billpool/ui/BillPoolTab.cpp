#include "billpool/ui/BillPoolTab.h"

#include <QLabel>
#include <QVBoxLayout>

#include "billpool/BillLists.h"
#include "common/ui/DataGrid.h"

BillPoolTab::BillPoolTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : TabPage(ctx, main, parent), m_grid(new DataGrid(this)) {
    m_grid->setObjectName(QStringLiteral("BillPool_DataGrid"));
    auto* limit = new QLabel(QStringLiteral("最大导入数量为200条"), this);
    limit->setObjectName(QStringLiteral("billLabel1"));
    limit->setStyleSheet(QStringLiteral("color: red"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addWidget(limit);
}

void BillPoolTab::clearGrid() { m_grid->clearGrid(); }

void BillPoolTab::reload() {
    ListData list = billReceivedList(m_ctx.db);
    if (list.panelsValid) m_main.setStatusPanels(list.panels);
    m_grid->showList(std::move(list));
}
