/*
 * Lists the kept earlier batches of one data set and brings the chosen one back. reloadList()
 * reads them into m_kept and fills the table from it, row for row; restoreSelected() uses the
 * current row as the index into m_kept and passes that entry's id to the core. A successful
 * restore closes the dialog with restored() set, which the tab's button reads after exec() to
 * decide whether to call its reload callback.
 */
#include "batch/ui/RestoreBatchUi.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "common/Amount.h"
#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace batchui {

namespace {

// The order must match the header labels set in the constructor. ColumnCount stands last, so it is
// the number of columns, 5, and grows with an entry added before it.
enum Column { ColTime, ColReason, ColUser, ColCount, ColTotal, ColumnCount };

// The caller passes the item on to setItem, which makes the table its owner. The flags leave out
// editing but keep the row selectable.
QTableWidgetItem* cell(const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

// `ctx` and `set` are kept as references, so both must outlive the dialog.
RestoreBatchDialog::RestoreBatchDialog(AppContext& ctx, const batch::DataSet& set, QWidget* parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_set(set),
      m_list(new QTableWidget(0, ColumnCount, this)),
      m_none(new QLabel(QStringLiteral("没有以前的批次：导入、上传文件导入、新建或恢复替换掉的批次"
                                       "保存在这里（每类最近%1个）")
                            .arg(batch::kKeptPerDataSet),
                        this)),
      m_restore(new QPushButton(QStringLiteral("恢复"), this)) {
    setObjectName(QStringLiteral("RestoreBatch"));
    setWindowTitle(QStringLiteral("恢复以前的批次 - ") + set.title);
    m_list->setObjectName(QStringLiteral("RestoreBatch_List"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("原因"),
                                       QStringLiteral("操作员"), QStringLiteral("笔数"),
                                       QStringLiteral("金额合计")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    // The reason takes the width left over; reloadList() fits the other columns to their contents.
    m_list->horizontalHeader()->setSectionResizeMode(ColReason, QHeaderView::Stretch);
    // Only a team store knows who replaced a batch.
    m_list->setColumnHidden(ColUser, !team::isTeamStore(ctx.db));
    m_none->setObjectName(QStringLiteral("RestoreBatch_lblNone"));
    m_none->setWordWrap(true);
    m_restore->setObjectName(QStringLiteral("RestoreBatch_cmdRestore"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("RestoreBatch_cmdCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restore);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_none);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_restore, &QPushButton::clicked, this, &RestoreBatchDialog::restoreSelected);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The lambda drops the row and column of the signal; restoreSelected() goes by the current
    // row, which the double click has already set.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { restoreSelected(); });
    // Connected before the first reloadList(), so the row selected there passes through this
    // handler as well.
    connect(m_list, &QTableWidget::itemSelectionChanged, this,
            [this] { m_restore->setEnabled(m_list->currentRow() >= 0); });
    reloadList();
    resize(720, 360);
}

void RestoreBatchDialog::reloadList() {
    // A list that cannot be read is treated like an empty one: no rows, the note shown and the
    // restore button disabled.
    m_kept = batch::keptBatches(m_ctx.db, m_set).value_or(QList<batch::KeptBatch>());
    m_list->clearContents();
    m_list->setRowCount(int(m_kept.size()));
    // Row r always shows m_kept[r]. restoreSelected() depends on this, so the table must not be
    // sorted on its own.
    for (int row = 0; row < m_kept.size(); ++row) {
        const batch::KeptBatch& k = m_kept[row];
        m_list->setItem(row, ColTime, cell(batch::keptTimeText(k)));
        m_list->setItem(row, ColReason, cell(batch::keptReasonText(k)));
        m_list->setItem(row, ColUser, cell(team::shownName(m_ctx.db, k.userName)));
        m_list->setItem(row, ColCount, cell(QString::number(k.count), true));
        // The total is kept in fen, 100 to the yuan, and becomes yuan text before it is formatted.
        m_list->setItem(row, ColTotal, cell(formatAmount(fenToYuanText(k.totalFen)), true));
    }
    m_list->resizeColumnToContents(ColTime);
    m_list->resizeColumnToContents(ColUser);
    m_list->resizeColumnToContents(ColCount);
    m_list->resizeColumnToContents(ColTotal);
    m_none->setVisible(m_kept.isEmpty());
    // The newest is the one most often wanted back.
    if (!m_kept.isEmpty()) m_list->selectRow(0);
    // Set here as well, because filling an empty list need not send a selection signal.
    m_restore->setEnabled(!m_kept.isEmpty() && m_list->currentRow() >= 0);
}

void RestoreBatchDialog::restoreSelected() {
    const int row = m_list->currentRow();
    // A double click gets here without the button's enabled state, so the row is checked again
    // before it indexes m_kept.
    if (row < 0 || row >= m_kept.size()) return;
    switch (batch::restoreBatch(m_ctx.db, m_ctx.ui, m_set, m_kept[row].id)) {
        case batch::RestoreOutcome::Restored:
            // Set before accept(), so that restored() already answers true when exec() returns.
            m_restored = true;
            accept();
            return;
        // The chosen entry is no longer kept, so the list is read again and the dialog stays open
        // for another choice.
        case batch::RestoreOutcome::Missing:
            reloadList();
            return;
        // After any other outcome the dialog stays open with its list and selection as they were.
        default:
            return;
    }
}

QPushButton* addRestoreBatchButton(AppContext& ctx, batch::DataSetId id, const QString& prefix,
                                   QWidget* parent, QBoxLayout* layout,
                                   std::function<void()> restored) {
    auto* button = new QPushButton(QStringLiteral("恢复以前的批次…"), parent);
    button->setObjectName(prefix + QStringLiteral("_cmdRestoreBatch"));
    layout->addWidget(button);
    // With `parent` as the context, the connection ends when that widget is destroyed. The lambda
    // holds `ctx` by reference, so it must live as long as the button can be clicked, while
    // `restored` is its own copy and may be empty.
    QObject::connect(button, &QPushButton::clicked, parent,
                     [&ctx, id, parent, restored = std::move(restored)] {
                         RestoreBatchDialog dialog(ctx, batch::dataSet(id), parent);
                         dialog.exec();
                         if (dialog.restored() && restored) restored();
                     });
    return button;
}

}  // namespace batchui
