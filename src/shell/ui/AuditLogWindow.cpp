/*
 * Fills a read-only table from the audit trail and checks the trail on request. The constructor
 * builds the widgets and ends with reload, which turns each entry into one row, with codes
 * replaced by captions where one is known. verify asks the audit code for the first broken entry
 * and finds its row through the id shown in the first column, so it depends on the rows reload put
 * there. Both write their result into the summary label beside the buttons.
 */
#include "shell/ui/AuditLogWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/UserInterface.h"
#include "team/Audit.h"
#include "team/Team.h"

namespace {

// The order is shared by three places: these constants, the header captions in the constructor and
// the cells array in reload. A new column has to go in at the same position in all three, before
// ColCount, which gives the number of columns.
enum Column {
    ColId,
    ColAt,
    ColUser,
    ColAction,
    ColSet,
    ColKey,
    ColBefore,
    ColAfter,
    ColDigest,
    ColCount
};

// An action without a caption here is shown by its stored code, so an entry of a new kind still
// appears in the list, only untranslated.
QString actionCaption(const QString& action) {
    static const QHash<QString, QString> captions = {
        {QStringLiteral("import"), QStringLiteral("导入")},
        {QStringLiteral("add"), QStringLiteral("新增")},
        {QStringLiteral("load"), QStringLiteral("上传文件导入")},
        {QStringLiteral("edit"), QStringLiteral("修改")},
        {QStringLiteral("delete"), QStringLiteral("删除")},
        {QStringLiteral("new"), QStringLiteral("新建")},
        {QStringLiteral("submit"), QStringLiteral("提交复核")},
        {QStringLiteral("approve"), QStringLiteral("复核通过")},
        {QStringLiteral("reject"), QStringLiteral("退回")},
        {QStringLiteral("write"), QStringLiteral("生成上传文件")},
        {QStringLiteral("backup"), QStringLiteral("备份")},
        {QStringLiteral("restore"), QStringLiteral("恢复")},
        {QStringLiteral("copy-store"), QStringLiteral("复制数据库")},
        {QStringLiteral("restore-batch"), QStringLiteral("恢复以前的批次")},
        {QStringLiteral("user"), QStringLiteral("用户管理")},
        {QStringLiteral("login"), QStringLiteral("登录")},
        {QStringLiteral("login-failed"), QStringLiteral("登录失败")},
        {QStringLiteral("master-data"), QStringLiteral("基础数据")},
        {QStringLiteral("team"), QStringLiteral("启用多用户")},
    };
    return captions.value(action, action);
}

// The data set's or master-data table's caption; a name this window does not
// know is shown as stored.
QString setCaption(const QString& key) {
    static const QHash<QString, QString> tables = {
        {QStringLiteral("pay_acc"), QStringLiteral("付款人账户")},
        {QStringLiteral("payee_acc"), QStringLiteral("收款人账户")},
        {QStringLiteral("person_payee_acc"), QStringLiteral("代发工资名册")},
        {QStringLiteral("user_remark"), QStringLiteral("用途")},
        {QStringLiteral("app_user"), QStringLiteral("用户")},
    };
    // An entry that names no data set keeps an empty cell and is not looked up further.
    if (key.isEmpty()) return key;
    // The master-data tables are tried first; other names go to the team code, which knows the
    // data sets.
    if (tables.contains(key)) return tables.value(key);
    return team::dataSetCaption(key);
}

}  // namespace

AuditLogWindow::AuditLogWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_list(new QTableWidget(0, ColCount, this)),
      m_summary(new QLabel(this)) {
    setObjectName(QStringLiteral("frmAudit"));
    setWindowTitle(QStringLiteral("审计日志"));
    m_list->setObjectName(QStringLiteral("lstAudit"));
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("时间"), QStringLiteral("用户"),
         QStringLiteral("操作"), QStringLiteral("数据"), QStringLiteral("记录"),
         QStringLiteral("修改前"), QStringLiteral("修改后"), QStringLiteral("内容摘要")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    // One line per entry: a long trail is read by scrolling, not by paging.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_summary->setObjectName(QStringLiteral("lblSummary"));

    auto* verifyButton = new QPushButton(QStringLiteral("校验"), this);
    verifyButton->setObjectName(QStringLiteral("cmdVerify"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    // Takes the close button out of the choice for Enter, which then goes to the verify button and
    // does not close the window.
    close->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_summary, 1);
    buttons->addWidget(verifyButton);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(verifyButton, &QPushButton::clicked, this, &AuditLogWindow::verify);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    resize(900, 520);
    // Comes last, since it fills the list and the label made above.
    reload();
}

void AuditLogWindow::reload() {
    // The old rows go before the read, so a failed read leaves an empty table and not outdated
    // entries.
    m_list->setRowCount(0);
    const std::optional<QList<audit::Entry>> entries = audit::entries(m_ctx.db);
    if (!entries) return;
    // The rows must exist before the cells are set: setItem does not add a row by itself.
    m_list->setRowCount(entries->size());
    for (int row = 0; row < entries->size(); ++row) {
        const audit::Entry& e = entries->at(row);
        // The values stand in the order of the Column constants; the loop below uses the index as
        // the column number. The time is turned into local time for display, and an entry without
        // a user is shown as made by the local user.
        const QString cells[ColCount] = {
            QString::number(e.id),
            e.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            e.user.isEmpty() ? QStringLiteral("本机用户") : e.user,
            actionCaption(e.action),
            setCaption(e.dataSet),
            e.key,
            e.before,
            e.after,
            e.contentSha256};
        for (int c = 0; c < ColCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Long before/after texts and digests are read in full in the tooltip.
            item->setToolTip(cells[c]);
            m_list->setItem(row, c, item);
        }
    }
    m_list->resizeColumnsToContents();
    // Runs after the columns were fitted to their contents and caps these two at 200 pixels: a
    // width of 350 becomes 200, one of 120 stays. Otherwise one long text would push the columns
    // after it out of sight.
    for (int c : {ColBefore, ColAfter})
        m_list->setColumnWidth(c, qMin(m_list->columnWidth(c), 200));
    m_summary->setText(QStringLiteral("共%1条记录").arg(entries->size()));
}

void AuditLogWindow::verify() {
    // Three results are told apart: no value means the chain holds, a negative one that the trail
    // could not be read, any other is the id of the first entry that fails.
    const std::optional<qint64> broken = audit::firstBroken(m_ctx.db);
    // A trail that could not be read was reported by the store.
    if (broken && *broken < 0) return;
    if (!broken) {
        m_summary->setText(QStringLiteral("共%1条记录，校验通过").arg(m_list->rowCount()));
        m_ctx.ui.message(QStringLiteral("审计日志校验通过，共%1条记录，未发现修改或删除")
                             .arg(m_list->rowCount()),
                         kAppCaption, MsgIcon::Information);
        return;
    }
    // Searched by the id in the first column, since the id need not equal the row number plus one.
    // When no row shows the id nothing is selected, but the label and the warning below still name
    // it.
    for (int row = 0; row < m_list->rowCount(); ++row)
        if (m_list->item(row, ColId)->text() == QString::number(*broken)) {
            m_list->selectRow(row);
            m_list->scrollToItem(m_list->item(row, ColId));
            break;
        }
    m_summary->setText(QStringLiteral("第%1条记录校验失败").arg(*broken));
    m_ctx.ui.message(
        QStringLiteral("审计日志第%1条记录被修改，或其前一条记录被删除：从这条记录起的日志不可信")
            .arg(*broken),
        kAppCaption, MsgIcon::Warning);
}
