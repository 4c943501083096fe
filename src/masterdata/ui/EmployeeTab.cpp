/*
 * Builds the employee page: a grid of records on the left, and on the right the fields and
 * commands that edit one of them. reload() fills the grid from the database, and a click on a row
 * copies that row into the fields. An edit command hands the fields to a masterdata function, and
 * the EditResult that comes back goes through apply(), which corrects fields or reloads. The index
 * label holds the number of the chosen row, and update and delete rely on it to name the old
 * record.
 */
#include "masterdata/ui/EmployeeTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/DataGrid.h"
#include "masterdata/Employees.h"
#include "masterdata/ui/MasterTabWidgets.h"

using namespace masterdata;
using namespace mastertab;

// Only widgets are built here; the combo box and the grid get their content in reload(). The
// widgets have the tab as parent, so Qt deletes them with it.
EmployeeTab::EmployeeTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : TabPage(ctx, main, parent) {
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("EmployeeList_DataGrid"));
    connect(m_grid, &DataGrid::cellClicked, this, &EmployeeTab::gridClick);

    m_lblEmployeeIdx = makeLabel(this, QStringLiteral("EmployeeList_lblEmployeeIdx"), QString());
    m_txtAccNo = makeEdit(this, QStringLiteral("EmployeeList_txtAccNo"), 22);
    m_txtAccName = makeEdit(this, QStringLiteral("EmployeeList_txtAccName"), 60);
    m_comboCertType = new QComboBox(this);
    m_comboCertType->setObjectName(QStringLiteral("EmployeeList_comboCertType"));
    m_comboCertType->setEditable(false);
    m_txtCertCode = makeEdit(this, QStringLiteral("EmployeeList_txtCertCode"), 30);

    auto* fields = new QGridLayout;
    fields->addWidget(
        makeLabel(this, QStringLiteral("EmployeeList_lblNo"), QStringLiteral("序号：")), 0, 0);
    fields->addWidget(m_lblEmployeeIdx, 0, 1);
    fields->addWidget(
        makeLabel(this, QStringLiteral("EmployeeList_lblAccNo"), QStringLiteral("个人账号：*")), 1,
        0);
    fields->addWidget(m_txtAccNo, 1, 1);
    fields->addWidget(makeLabel(this, QStringLiteral("EmployeeList_lblAccNoNote"),
                                QStringLiteral("（必须是本行个人商卡或结算账户）")),
                      2, 0, 1, 2);
    fields->addWidget(
        makeLabel(this, QStringLiteral("EmployeeList_lblAccName"), QStringLiteral("户名：*")), 3,
        0);
    fields->addWidget(m_txtAccName, 3, 1);
    fields->addWidget(
        makeLabel(this, QStringLiteral("EmployeeList_lblCertType"), QStringLiteral("证件类型：*")),
        4, 0);
    fields->addWidget(m_comboCertType, 4, 1);
    fields->addWidget(
        makeLabel(this, QStringLiteral("EmployeeList_lblCertCode"), QStringLiteral("证件号码：*")),
        5, 0);
    fields->addWidget(m_txtCertCode, 5, 1);

    auto* side = new QVBoxLayout;
    side->addLayout(fields);
    // The handlers are matched by position to add, update, remove and reload, so their order must
    // stay as it is.
    side->addLayout(addEditCommands(this, QStringLiteral("EmployeeList"), false,
                                    {[this] { cmdAddClick(); }, [this] { cmdUpdateClick(); },
                                     [this] { cmdDeleteClick(); }, [this] { reload(); }}));
    addNotices(this, side, QStringLiteral("EmployeeList"), 1, 2);
    side->addStretch();
    placeBesideGrid(this, m_grid, side);
}

void EmployeeTab::reload() {
    m_grid->clearGrid();
    const QStringList certTypes = employeeCertTypes(m_ctx.db);
    // The label must be emptied along with the list: a row number kept over a refill could point
    // at a different record.
    m_lblEmployeeIdx->clear();
    m_txtAccNo->clear();
    m_txtAccName->clear();
    m_txtCertCode->clear();
    m_comboCertType->clear();
    // addItems() appends, so without the clear() above each reload would add the types once more.
    m_comboCertType->addItems(certTypes);
    if (m_comboCertType->count() > 0) m_comboCertType->setCurrentIndex(0);
    showList(m_grid, m_main, employeeList(m_ctx.db));
}

void EmployeeTab::clearGrid() { m_grid->clearGrid(); }

// The type travels as its position in the list from employeeCertTypes(), not as text; it is -1
// while the combo box is empty.
EmployeeForm EmployeeTab::form() const {
    return EmployeeForm{m_txtAccNo->text(), m_txtAccName->text(), m_comboCertType->currentIndex(),
                        m_txtCertCode->text()};
}

// Reads the number from the grid and not from the edit, so an update can still name the old record
// after a new number was typed. With "3" in the label it returns cell(3, 1); with an empty label
// it returns nothing.
std::optional<QString> EmployeeTab::selectedAccNo() const {
    const QString idx = m_lblEmployeeIdx->text().trimmed();
    if (idx.isEmpty()) return std::nullopt;
    return m_grid->cell(idx.toInt(), 1);
}

QLineEdit* EmployeeTab::field(Field field) const {
    switch (field) {
        case Field::AccNo:
            return m_txtAccNo;
        case Field::AccName:
            return m_txtAccName;
        case Field::CertCode:
            return m_txtCertCode;
        default:
            return nullptr;
    }
}

// The reload comes last because it empties the fields; a text restored after it would stand in a
// form with no chosen row.
void EmployeeTab::apply(const EditResult& result) {
    if (result.fieldError)
        focusField(field(result.fieldError->field), result.fieldError->emptyField);
    if (QLineEdit* edit = field(result.restoreField)) edit->setText(result.restoreText);
    if (result.done()) reload();
}

void EmployeeTab::cmdAddClick() { apply(addEmployee(m_ctx.db, m_ctx.ui, form())); }

void EmployeeTab::cmdUpdateClick() {
    apply(updateEmployee(m_ctx.db, m_ctx.ui, form(), selectedAccNo()));
}

void EmployeeTab::cmdDeleteClick() {
    apply(deleteEmployee(m_ctx.db, m_ctx.ui, form(), selectedAccNo()));
}

void EmployeeTab::gridClick(int row, int column) {
    // Without data there is no record to choose, and a row number in the label would make
    // selectedAccNo() return a value.
    if (!m_grid->hasData()) return;
    m_lblEmployeeIdx->setText(QString::number(row));
    m_txtAccNo->setText(m_grid->cell(row, 1).trimmed());
    m_txtAccName->setText(m_grid->cell(row, 2).trimmed());
    m_txtCertCode->setText(m_grid->cell(row, 4).trimmed());
    const QString certType = m_grid->cell(row, 3).trimmed();
    // Both sides are trimmed, so padding does not prevent a match. The first match wins, and
    // without one the current choice stays.
    for (int i = 0; i < m_comboCertType->count(); ++i) {
        if (m_comboCertType->itemText(i).trimmed() == certType) {
            m_comboCertType->setCurrentIndex(i);
            break;
        }
    }
}
