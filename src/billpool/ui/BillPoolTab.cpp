#include "billpool/ui/BillPoolTab.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/ListData.h"
#include "common/PublicSub.h"
#include "common/ui/DataGrid.h"
#include "store/DBAccess.h"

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
    auto totals = m_ctx.db.query(QStringLiteral(
        "select count(id) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from billpayment"));
    if (totals && !totals->eof()) {
        m_main.setStatusPanels(batchPanels(totals->text(QStringLiteral("totalNum")).trimmed(),
                                           totals->text(QStringLiteral("totalAmt")).trimmed()));
    }

    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_grid->setColumns(
        {QStringLiteral("序号"), QStringLiteral("票据号码"), QStringLiteral("出票日期"),
         QStringLiteral("汇票到期日"), QStringLiteral("出票金额（元）")},
        {420, 1800, 1000, 1000, 1500}, {Qt::AlignCenter, left, left, left, right});

    // Column 0 is a running number; the stored id only gives the order.
    std::vector<QStringList> rows;
    auto list = m_ctx.db.query(
        QStringLiteral("select p.id as 序号,p.bill_no as 票据号码,p.pay_date as 出票日期,"
                       "p.end_date as 汇票到期日,fen_to_yuan(p.pay_amt) as 出票金额 "
                       "from billpayment p order by p.id"));
    if (list) {
        rows.reserve(list->recordCount());
        for (; !list->eof(); list->moveNext()) {
            auto field = [&list](const char* name) {
                return list->text(QString::fromUtf8(name)).trimmed();
            };
            rows.push_back({field("票据号码"), field("出票日期"), field("汇票到期日"),
                            formatAmount(field("出票金额"))});
        }
        list->close();
    }
    m_grid->setRows(std::move(rows));
}
