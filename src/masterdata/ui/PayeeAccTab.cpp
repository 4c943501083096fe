/*
 * Runs one page for two kinds of payee account, in-bank and other-bank, chosen by a tab strip. The
 * strip's index is the only record of the kind: kind() translates it, and the list, the column
 * layout, the visible fields and the masterdata calls follow from it. A change of strip goes
 * through reload(), which refills the list and then adapts the fields. After a successful edit the
 * kind is unchanged, so apply() calls just cmdReflushClick(). The index label ties the fields to a
 * grid row for update and delete.
 */
#include "masterdata/ui/PayeeAccTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "common/ui/DataGrid.h"
#include "masterdata/ui/MasterTabWidgets.h"

using namespace masterdata;
using namespace mastertab;

namespace {

// Where the bank publishes its area and clearing numbers.
const QString kBankWebAddress = QStringLiteral("www.example.com");

// Joins the explanation, a fixed phrase, the web address and the section name in quotation marks
// into one sentence, so the notices differ only in the two arguments.
QString lookupNotice(const QString& what, const QString& section) {
    return what + QStringLiteral("请到我行网站") + kBankWebAddress + QStringLiteral("“") + section +
           QStringLiteral("”栏目查询。");
}

}  // namespace

PayeeAccTab::PayeeAccTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : TabPage(ctx, main, parent) {
    m_tabAccType = new QTabBar(this);
    m_tabAccType->setObjectName(QStringLiteral("PayeeAccList_tabAccType"));
    // The order of the two tabs matters: kind() takes index 1 for other-bank, so a tab put in
    // between would change what is listed and saved.
    m_tabAccType->addTab(QStringLiteral("本行收款账户"));
    m_tabAccType->addTab(QStringLiteral("他行收款账户"));
    m_tabAccType->setCurrentIndex(0);
    // Connected only after the tabs are added. Adding the first tab already changes the current
    // index, and reload() would then run on a grid and fields that do not exist yet.
    connect(m_tabAccType, &QTabBar::currentChanged, this, [this](int) { reload(); });

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("PayeeAccList_DataGrid"));
    connect(m_grid, &DataGrid::cellClicked, this, &PayeeAccTab::gridClick);

    m_lblPayeeAccIdx = makeLabel(this, QStringLiteral("PayeeAccList_lblPayeeAccIdx"), QString());
    // 22 is the in-bank limit and fits the strip's starting position; reload() raises it to 30 for
    // other-bank accounts.
    m_txtPayeeAccNo = makeEdit(this, QStringLiteral("PayeeAccList_txtPayeeAccNo"), 22);
    m_txtPayeeAccName = makeEdit(this, QStringLiteral("PayeeAccList_txtPayeeAccName"), 100);
    m_lblPayeeBankID = makeLabel(this, QStringLiteral("PayeeAccList_lblPayeeBankID"),
                                 QStringLiteral("收款人开户网点号：*"));
    m_txtPayeeBankID = makeEdit(this, QStringLiteral("PayeeAccList_txtPayeeBankID"), 9);
    m_lblPayeeAreaNo = makeLabel(this, QStringLiteral("PayeeAccList_lblPayeeAreaNo"),
                                 QStringLiteral("收款人地区号："));
    m_txtPayeeAreaNo = makeEdit(this, QStringLiteral("PayeeAccList_txtPayeeAreaNo"), 4);
    m_lblPayeeNetNo = makeLabel(this, QStringLiteral("PayeeAccList_lblPayeeNetNo"),
                                QStringLiteral("收款人现代化支付行号：*"));
    m_txtPayeeNetNo = makeEdit(this, QStringLiteral("PayeeAccList_txtPayeeNetNo"), 12);

    m_lblNotice1 =
        makeNotice(this, QStringLiteral("PayeeAccList_lblNotice1"),
                   lookupNotice(QStringLiteral("收款人开户网点号：是收款人开户网点的网点号。"),
                                QStringLiteral("查询开户网点号")));
    m_lblNotice2 =
        makeNotice(this, QStringLiteral("PayeeAccList_lblNotice2"),
                   lookupNotice(QStringLiteral("收款人地区号：是收款人开户银行所在地的地区号。"),
                                QStringLiteral("查询开户地区号、现代化支付行号")));
    m_lblNotice3 = makeNotice(
        this, QStringLiteral("PayeeAccList_lblNotice3"),
        lookupNotice(QStringLiteral("收款人现代化支付行号：是收款人开户银行的现代化支付行号。"),
                     QStringLiteral("查询开户地区号、现代化支付行号")));
    // Filled by the program or from the grid only, never typed.
    for (QWidget* w :
         {static_cast<QWidget*>(m_lblPayeeBankID), static_cast<QWidget*>(m_txtPayeeBankID),
          static_cast<QWidget*>(m_lblPayeeAreaNo), static_cast<QWidget*>(m_txtPayeeAreaNo),
          static_cast<QWidget*>(m_lblNotice1), static_cast<QWidget*>(m_lblNotice2)})
        w->hide();

    auto* fields = new QGridLayout;
    fields->addWidget(
        makeLabel(this, QStringLiteral("PayeeAccList_lblNo"), QStringLiteral("序号：")), 0, 0);
    fields->addWidget(m_lblPayeeAccIdx, 0, 1);
    fields->addWidget(
        makeLabel(this, QStringLiteral("PayeeAccList_lblAccNo"), QStringLiteral("收款人账号：*")),
        1, 0);
    fields->addWidget(m_txtPayeeAccNo, 1, 1);
    fields->addWidget(makeLabel(this, QStringLiteral("PayeeAccList_lblPayeeAccName"),
                                QStringLiteral("收款人户名：*")),
                      2, 0);
    fields->addWidget(m_txtPayeeAccName, 2, 1);
    // Hidden widgets keep their place in the grid layout but take no room, so both kinds can share
    // one layout and only visibility has to change.
    fields->addWidget(m_lblPayeeBankID, 3, 0);
    fields->addWidget(m_txtPayeeBankID, 3, 1);
    fields->addWidget(m_lblPayeeAreaNo, 4, 0);
    fields->addWidget(m_txtPayeeAreaNo, 4, 1);
    fields->addWidget(m_lblPayeeNetNo, 5, 0);
    fields->addWidget(m_txtPayeeNetNo, 5, 1);

    auto* side = new QVBoxLayout;
    side->addLayout(fields);
    // The last handler is cmdReflushClick() and not reload(), because resetting the form does not
    // change the kind and the field layout can stay.
    side->addLayout(addEditCommands(this, QStringLiteral("PayeeAccList"), false,
                                    {[this] { cmdAddClick(); }, [this] { cmdUpdateClick(); },
                                     [this] { cmdDeleteClick(); }, [this] { cmdReflushClick(); }}));
    side->addWidget(m_lblNotice1);
    side->addWidget(m_lblNotice2);
    side->addWidget(m_lblNotice3);
    // Numbers 4 and 5 are used because this page has its own notices 1 to 3.
    addNotices(this, side, QStringLiteral("PayeeAccList"), 4, 5);
    side->addStretch();

    // placeBesideGrid() would install its row as the tab's whole layout. Here the strip has to sit
    // above that row, so the same 3 to 2 split is built inside a vertical layout.
    auto* body = new QHBoxLayout;
    body->addLayout(gridWithFind(this, m_grid), 3);
    body->addLayout(side, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabAccType);
    layout->addLayout(body);
}

// Anything but index 1, even the -1 of a strip without a current tab, counts as in-bank.
PayeeKind PayeeAccTab::kind() const {
    return m_tabAccType->currentIndex() == 1 ? PayeeKind::OtherBank : PayeeKind::InBank;
}

void PayeeAccTab::reload() {
    // The fields are emptied before the limit changes. Going from 30 to 22 the other way round
    // would cut a long number still in the field.
    cmdReflushClick();
    const bool otherBank = kind() == PayeeKind::OtherBank;
    m_txtPayeeAccNo->setMaxLength(otherBank ? 30 : 22);
    m_lblPayeeBankID->hide();
    m_txtPayeeBankID->hide();
    m_lblNotice1->hide();
    m_lblPayeeNetNo->setVisible(otherBank);
    m_txtPayeeNetNo->setVisible(otherBank);
    m_lblNotice3->setVisible(otherBank);
    // The area widgets are hidden for in-bank but not shown for other-bank, so they stay hidden in
    // both cases. For other-bank the field still carries the value that gridClick() puts there.
    if (!otherBank) {
        m_lblPayeeAreaNo->hide();
        m_txtPayeeAreaNo->hide();
        m_lblNotice2->hide();
    }
}

void PayeeAccTab::cmdReflushClick() {
    m_lblPayeeAccIdx->clear();
    // All five edits are emptied, the hidden ones too; otherwise an area number from an earlier
    // row would go into the next form unseen.
    for (QLineEdit* edit :
         {m_txtPayeeAccNo, m_txtPayeeAccName, m_txtPayeeBankID, m_txtPayeeAreaNo, m_txtPayeeNetNo})
        edit->clear();
    m_grid->clearGrid();
    showList(m_grid, m_main, payeeAccList(m_ctx.db, kind()));
}

void PayeeAccTab::clearGrid() {
    m_grid->clearGrid();
    const ListData empty = [this] {
        ListData list;
        list.headers << QStringLiteral("序号") << QStringLiteral("收款人账号")
                     << QStringLiteral("户名");
        // Widths pair with headers by position, so both lists must grow together: three entries
        // for in-bank, five for other-bank. A twip is 1/1440 inch, so 420 twips are 28 pixels at
        // 96 dpi.
        list.widthsTwips << 420 << 2400 << 3000;
        if (kind() == PayeeKind::OtherBank) {
            list.headers << QStringLiteral("地区号") << QStringLiteral("现代化支付行号");
            list.widthsTwips << 1000 << 1500;
        }
        return list;
    }();
    m_grid->setColumns(empty.headers, empty.widthsTwips);
}

// The values are passed untrimmed. The area number is included although its field is hidden, while
// the branch id is left out.
PayeeForm PayeeAccTab::form() const {
    return PayeeForm{m_txtPayeeAccNo->text(), m_txtPayeeAccName->text(), m_txtPayeeAreaNo->text(),
                     m_txtPayeeNetNo->text()};
}

// Returns the number as listed in the grid, even if the edit now holds another one. The label "4"
// gives cell(4, 1), and an empty label means that no row was chosen.
std::optional<QString> PayeeAccTab::selectedAccNo() const {
    const QString idx = m_lblPayeeAccIdx->text().trimmed();
    if (idx.isEmpty()) return std::nullopt;
    return m_grid->cell(idx.toInt(), 1);
}

QLineEdit* PayeeAccTab::field(Field field) const {
    switch (field) {
        case Field::AccNo:
            return m_txtPayeeAccNo;
        case Field::AccName:
            return m_txtPayeeAccName;
        case Field::BranchId:
            return m_txtPayeeBankID;
        case Field::AreaNo:
            return m_txtPayeeAreaNo;
        case Field::NetNo:
            return m_txtPayeeNetNo;
        default:
            return nullptr;
    }
}

// The refresh has to follow the other two steps, since it empties every edit that they may touch.
void PayeeAccTab::apply(const EditResult& result) {
    if (result.fieldError)
        focusField(field(result.fieldError->field), result.fieldError->emptyField);
    if (QLineEdit* edit = field(result.restoreField)) edit->setText(result.restoreText);
    if (result.done()) cmdReflushClick();
}

// A valid in-bank form carries the fixed branch id in its hidden field.
void PayeeAccTab::fillBranchId() {
    // The kind is tested first, so the form check is not run for other-bank. A result from the
    // check that tests true leaves the field as it is.
    if (kind() == PayeeKind::InBank && !PayeeAccList_checkForm(kind(), form()))
        m_txtPayeeBankID->setText(kInBankBranchId);
}

void PayeeAccTab::cmdAddClick() {
    fillBranchId();
    apply(addPayee(m_ctx.db, m_ctx.ui, kind(), form()));
}

void PayeeAccTab::cmdUpdateClick() {
    // The branch id is filled only for a chosen row, but updatePayee() is called either way and
    // receives an empty optional when there is none.
    if (selectedAccNo()) fillBranchId();
    apply(updatePayee(m_ctx.db, m_ctx.ui, kind(), form(), selectedAccNo()));
}

void PayeeAccTab::cmdDeleteClick() {
    if (selectedAccNo()) fillBranchId();
    apply(deletePayee(m_ctx.db, m_ctx.ui, kind(), form(), selectedAccNo()));
}

void PayeeAccTab::gridClick(int row, int column) {
    if (!m_grid->hasData()) return;
    m_lblPayeeAccIdx->setText(QString::number(row));
    m_txtPayeeAccNo->setText(m_grid->cell(row, 1).trimmed());
    m_txtPayeeAccName->setText(m_grid->cell(row, 2).trimmed());
    // In-bank lists have no columns 3 and 4; clearGrid() lays out the same columns, so the indexes
    // in both places must agree.
    if (kind() == PayeeKind::OtherBank) {
        m_txtPayeeAreaNo->setText(m_grid->cell(row, 3).trimmed());
        m_txtPayeeNetNo->setText(m_grid->cell(row, 4).trimmed());
    }
}
