/*
 * Builds the payer-account page, where records can be listed, edited, exported and imported. Edits
 * take the path from the fields through a masterdata function to apply(), which reloads the list
 * after success. Export and import work on the database and a file chosen by the user, not on the
 * fields. The index label links the fields to a grid row: gridClick() sets it, reload() empties
 * it, and selectedAccNo() reads it.
 */
#include "masterdata/ui/PayAccTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/FileChooser.h"
#include "common/UserInterface.h"
#include "common/ui/DataGrid.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/ui/MasterTabWidgets.h"
#include "team/Team.h"

using namespace masterdata;
using namespace mastertab;

// The currency list and the grid are left empty here and are filled by reload(), which therefore
// has to run before the page is of use.
PayAccTab::PayAccTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : TabPage(ctx, main, parent) {
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("PayAccList_DataGrid"));
    connect(m_grid, &DataGrid::cellClicked, this, &PayAccTab::gridClick);

    m_lblPayAccIdx = makeLabel(this, QStringLiteral("PayAccList_lblPayAccIdx"), QString());
    m_txtAccNo = makeEdit(this, QStringLiteral("PayAccList_txtAccNo"), 29);
    m_txtAccName = makeEdit(this, QStringLiteral("PayAccList_txtAccName"), 42);
    m_comboCurrency = new QComboBox(this);
    m_comboCurrency->setObjectName(QStringLiteral("PayAccList_comboCurrency"));
    m_comboCurrency->setEditable(false);
    // Enter in the number field moves on to the name. The false keeps a name already there; it is
    // only selected, so typing replaces it.
    connect(m_txtAccNo, &QLineEdit::returnPressed, this,
            [this] { focusField(m_txtAccName, false); });

    auto* fields = new QGridLayout;
    fields->addWidget(makeLabel(this, QStringLiteral("PayAccList_lblNo"), QStringLiteral("序号：")),
                      0, 0);
    fields->addWidget(m_lblPayAccIdx, 0, 1);
    fields->addWidget(
        makeLabel(this, QStringLiteral("PayAccList_lblAccNo"), QStringLiteral("付款人账号：*")), 1,
        0);
    fields->addWidget(m_txtAccNo, 1, 1);
    fields->addWidget(
        makeLabel(this, QStringLiteral("PayAccList_lblAccName"), QStringLiteral("付款人户名：*")),
        2, 0);
    fields->addWidget(m_txtAccName, 2, 1);
    fields->addWidget(
        makeLabel(this, QStringLiteral("PayAccList_lblCurrency"), QStringLiteral("币种：*")), 3, 0);
    fields->addWidget(m_comboCurrency, 3, 1);

    auto* side = new QVBoxLayout;
    side->addLayout(fields);
    side->addLayout(addEditCommands(this, QStringLiteral("PayAccList"), true,
                                    {[this] { cmdAddClick(); }, [this] { cmdUpdateClick(); },
                                     [this] { cmdDeleteClick(); }, [this] { reload(); }}));
    side->addLayout(addFileCommands(
        this, QStringLiteral("PayAccList"), [this] { cmdExportClick(); },
        [this] { cmdImportClick(); }));
    addNotices(this, side, QStringLiteral("PayAccList"), 1, 2);
    side->addStretch();
    placeBesideGrid(this, m_grid, side);
}

void PayAccTab::reload() {
    m_grid->clearGrid();
    if (m_comboCurrency->count() > 0) m_comboCurrency->setCurrentIndex(0);
    // With the label empty, selectedAccNo() reports no selection until a row is clicked again.
    m_lblPayAccIdx->clear();
    m_txtAccNo->clear();
    m_txtAccName->clear();

    // The currencies are read anew on each reload, so the old entries must go first or they would
    // pile up. The count is tested because the new list may be empty.
    m_comboCurrency->clear();
    m_comboCurrency->addItems(payAccCurrencies(m_ctx.db));
    if (m_comboCurrency->count() > 0) m_comboCurrency->setCurrentIndex(0);

    showList(m_grid, m_main, payAccList(m_ctx.db));
}

void PayAccTab::clearGrid() { m_grid->clearGrid(); }

// Number and name are passed exactly as typed, without trimming. The currency in the combo box is
// not part of the form.
PayAccForm PayAccTab::form() const { return PayAccForm{m_txtAccNo->text(), m_txtAccName->text()}; }

// The label's text is used as the row: "2" leads to cell(2, 1). That cell still holds the listed
// number when the user has changed the edit, so old and new number can both be passed to
// updatePayAcc().
std::optional<QString> PayAccTab::selectedAccNo() const {
    const QString idx = m_lblPayAccIdx->text().trimmed();
    if (idx.isEmpty()) return std::nullopt;
    return m_grid->cell(idx.toInt(), 1);
}

// A field with no line edit on this page gives null, which makes focusField() return at once and
// apply() skip the restore.
QLineEdit* PayAccTab::field(Field field) const {
    switch (field) {
        case Field::AccNo:
            return m_txtAccNo;
        case Field::AccName:
            return m_txtAccName;
        default:
            return nullptr;
    }
}

// The three parts of the result are tested separately, so one result can both move the focus and
// put back a text. Reloading is last, as it wipes the fields that the earlier steps work on.
void PayAccTab::apply(const EditResult& result) {
    if (result.fieldError)
        focusField(field(result.fieldError->field), result.fieldError->emptyField);
    if (QLineEdit* edit = field(result.restoreField)) edit->setText(result.restoreText);
    if (result.done()) reload();
}

void PayAccTab::cmdAddClick() { apply(addPayAcc(m_ctx.db, m_ctx.ui, form())); }

void PayAccTab::cmdUpdateClick() {
    apply(updatePayAcc(m_ctx.db, m_ctx.ui, form(), selectedAccNo()));
}

void PayAccTab::cmdDeleteClick() {
    apply(deletePayAcc(m_ctx.db, m_ctx.ui, form(), selectedAccNo()));
}

void PayAccTab::cmdExportClick() {
    // The grid serves only as the test for records; the export itself gets the database and reads
    // nothing from the grid. Testing first spares the user a file dialog that would lead nowhere.
    if (!m_grid->hasData()) {
        m_ctx.ui.message(QStringLiteral("没有记录可以导出"));
        return;
    }
    const QString path = getSaveFileName(m_ctx.ui, QStringLiteral("xml"));
    // An empty path ends the command before anything is exported.
    if (path.isEmpty()) return;
    exportPayAccounts(m_ctx.db, m_ctx.ui, path);
}

void PayAccTab::cmdImportClick() {
    // Refused before the chooser: a checker is not asked for a file first.
    if (!team::mayChangeMasterData(m_ctx.db, m_ctx.ui)) return;
    const QString path = getOpenFileName(m_ctx.ui, QStringLiteral("xml"));
    // The import knows nothing of this tab, so it gets the refresh as a callback and decides
    // itself when to run it. The callback captures this and must not outlive the tab.
    importPayAccounts(m_ctx.db, m_ctx.ui, path, [this] { reload(); });
}

void PayAccTab::gridClick(int row, int column) {
    // Keeps a click on an empty grid from putting a row number in the label, which would count as
    // a selection.
    if (!m_grid->hasData()) return;
    m_lblPayAccIdx->setText(QString::number(row));
    m_txtAccNo->setText(m_grid->cell(row, 1).trimmed());
    m_txtAccName->setText(m_grid->cell(row, 2).trimmed());
}
