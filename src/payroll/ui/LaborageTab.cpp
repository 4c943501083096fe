#include "payroll/ui/LaborageTab.h"

#include <QMenu>
#include <QVBoxLayout>

#include "common/ListData.h"
#include "common/PublicSub.h"
#include "common/ui/DataGrid.h"
#include "store/DBAccess.h"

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
    // Totals count every row; the list leaves out rows whose employee or
    // certificate type is missing from the register.
    auto totals = m_ctx.db.query(QStringLiteral(
        "select count(pay_amount) as totalNum,fen_to_yuan(sum(pay_amount)) as totalAmt "
        "from laborage"));
    if (totals && !totals->eof()) {
        m_main.setStatusPanels(batchPanels(totals->text(QStringLiteral("totalNum")).trimmed(),
                                           totals->text(QStringLiteral("totalAmt")).trimmed()));
    }

    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_grid->setColumns({QStringLiteral("序号"), QStringLiteral("流水号"), QStringLiteral("账号"),
                        QStringLiteral("户名"), QStringLiteral("证件类型"),
                        QStringLiteral("证件号码"), QStringLiteral("金额"), QStringLiteral("用途")},
                       {420, 0, 2200, 1800, 1000, 2200, 1450, 2200},
                       {Qt::AlignCenter, left, left, left, left, left, right, left});

    std::vector<QStringList> rows;
    auto list = m_ctx.db.query(QStringLiteral(
        "select a.serial_no as 流水号,a.acc_no as 账号,b.acc_name as 户名,c.cert_desc as 证件类型,"
        "b.cert_code as 证件号码,fen_to_yuan(a.pay_amount) as 金额,a.remark as 用途 "
        "from laborage a,person_payee_acc b,cert_type c "
        "where a.acc_no=b.acc_no and b.cert_type=c.cert_type order by a.enter_no"));
    if (list) {
        rows.reserve(list->recordCount());
        for (; !list->eof(); list->moveNext()) {
            auto field = [&list](const char* name) {
                return list->text(QString::fromUtf8(name)).trimmed();
            };
            rows.push_back({field("流水号"), field("账号"), field("户名"), field("证件类型"),
                            field("证件号码"), formatAmount(field("金额")), field("用途")});
        }
        list->close();
    }
    m_grid->setRows(std::move(rows));
}

void LaborageTab::clearGrid() { m_grid->clearGrid(); }

void LaborageTab::newInstruction() {}
void LaborageTab::openSelected() {}
void LaborageTab::deleteSelected() {}
void LaborageTab::writeUploadFile() {}
void LaborageTab::importList() {}
