/*
 * Runs the modal dialog for one payroll row and hands its contents to the functions that add,
 * change or delete the row in the store. The constructor builds the widgets and fills the employee
 * lists; the caller then sets the position, the record if there is one, and the enabled buttons.
 * Each command collects fields(), calls its store function and lets afterCheck() lead the user to
 * a refused field. Once done, a command reloads the main list; add() then stays open for the next
 * row, while change() and remove() close the dialog.
 */
#include "payroll/ui/LaborageEditor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/PublicSub.h"
#include "common/ui/AmountField.h"
#include "common/ui/DataGrid.h"
#include "common/ui/MainForm.h"
#include "common/ui/PickSearch.h"

using namespace payroll;

namespace {

const QString kDefaultPurpose = QStringLiteral("代发");

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = named(new QPushButton(caption, parent), name);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in a line edit
    // would then click one of the commands.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

LaborageEditor::LaborageEditor(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_payIdx(named(new QLabel(this), "lblPayIdx")),
      m_findEmployee(named(new QLineEdit(this), "txtFindEmployee")),
      m_name(named(new QComboBox(this), "comboName")),
      m_accNo(named(new QComboBox(this), "comboAccNo")),
      m_amount(named(new QLineEdit(this), "txtAmount")),
      m_cnAmount(named(new QLabel(this), "lblCnPayAmount")),
      m_amountField(new AmountField(m_amount, m_cnAmount, ctx.ui, this)),
      m_remark(named(new QComboBox(this), "comboRemark")),
      m_serialNo(named(new QLabel(this), "lblPaySerialNo")),
      m_add(button(this, "cmdAdd", QStringLiteral("新增"))),
      m_update(button(this, "cmdUpdate", QStringLiteral("修改"))),
      m_delete(button(this, "cmdDelete", QStringLiteral("删除"))),
      m_close(button(this, "cmdClose", QStringLiteral("关闭"))) {
    setObjectName(QStringLiteral("frmLaborage"));
    setWindowTitle(QStringLiteral("代发工资指令"));
    setModal(true);
    m_amount->setMaxLength(18);
    // Only an editable combo has a line edit; setCompleter() below and lineEdit() in afterCheck()
    // depend on it, so this comes first.
    m_remark->setEditable(true);
    // The purpose stays as typed: no completion, nothing added to the list.
    m_remark->setCompleter(nullptr);
    m_remark->setInsertPolicy(QComboBox::NoInsert);
    // Room for a 22-digit account and a long name.
    m_accNo->setMinimumContentsLength(24);
    m_name->setMinimumContentsLength(24);
    m_remark->setMinimumContentsLength(24);
    m_cnAmount->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const char* labelName, const QString& caption, QWidget* field) {
        grid->addWidget(named(new QLabel(caption, this), labelName), row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        ++row;
    };
    addRow("lblPayNo", QStringLiteral("序号："), m_payIdx);
    addRow("lblFindEmployee", QStringLiteral("查找收款人："), m_findEmployee);
    addRow("lblEmpName", QStringLiteral("收款人户名：*"), m_name);
    addRow("lblPayAccNo", QStringLiteral("收款人账号：*"), m_accNo);
    addRow("lblPayAmount", QStringLiteral("金额：*"), m_amount);
    addRow("lblCnPayAmountTitle", QStringLiteral("大写金额：*"), m_cnAmount);
    addRow("lblRemark", QStringLiteral("用途：*"), m_remark);
    addRow("lblSerialNoTitle", QStringLiteral("流水号："), m_serialNo);
    // row already points past the last line: 8 rows were added, so row - 1 is 7, the serial
    // number's. The label is hidden but kept, because change() and remove() read the serial number
    // back from it.
    grid->itemAtPosition(row - 1, 0)->widget()->hide();
    m_serialNo->hide();
    auto* notes = named(new QLabel(QStringLiteral("注：*为必输项目"), this), "lblNotes");
    notes->setStyleSheet(QStringLiteral("color: blue"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(notes);
    buttons->addStretch();
    for (QPushButton* b : {m_add, m_update, m_delete, m_close}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    m_findEmployee->setPlaceholderText(QStringLiteral("账号或户名的一部分"));
    m_findEmployee->setClearButtonEnabled(true);
    // The pick moves both lists; the search keeps the name chosen.
    m_employeeSearch = new PickSearch(m_findEmployee, PickSearch::Fill::Name, [this](int index) {
        // index counts the entries as loadLists() pushed them, so one value fits both combos only
        // while all three are filled in the same order.
        m_accNo->setCurrentIndex(index);
        m_name->setCurrentIndex(index);
    });
    // activated is emitted for a user's pick only, so the setCurrentIndex() in one handler does
    // not set off the other.
    connect(m_accNo, &QComboBox::activated, this, &LaborageEditor::accountPicked);
    connect(m_name, &QComboBox::activated, this, &LaborageEditor::namePicked);
    connect(m_add, &QPushButton::clicked, this, &LaborageEditor::add);
    connect(m_update, &QPushButton::clicked, this, &LaborageEditor::change);
    connect(m_delete, &QPushButton::clicked, this, &LaborageEditor::remove);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // Needs m_employeeSearch, which is set in this body and not in the initialiser list.
    loadLists();
}

// Runs while the line edit and the label still exist; the QWidget destructor deletes the children
// only afterwards.
LaborageEditor::~LaborageEditor() { m_amountField->detach(); }

void LaborageEditor::loadLists() {
    m_accNo->clear();
    m_name->clear();
    m_remark->clear();
    QList<PickSearch::Entry> entries;
    for (const EmployeeChoice& employee : employeeChoices(m_ctx.db)) {
        m_accNo->addItem(employee.accNo);
        m_name->addItem(employee.accName);
        entries.push_back({employee.accNo, employee.accName});
    }
    m_employeeSearch->setEntries(entries);
    // The first addItem() into an empty combo selects entry 0. Going back to -1 leaves no employee
    // chosen, and fields() then returns an empty account instead of the first employee's.
    m_accNo->setCurrentIndex(-1);
    m_name->setCurrentIndex(-1);
    m_remark->addItem(kDefaultPurpose);
    m_remark->setEditText(kDefaultPurpose);
}

void LaborageEditor::setPayIdx(int position) { m_payIdx->setText(QString::number(position)); }

void LaborageEditor::setCommandsEnabled(bool add, bool update, bool remove) {
    m_add->setEnabled(add);
    m_update->setEnabled(update);
    m_delete->setEnabled(remove);
}

// The lists are parallel: a pick in one moves the other to the same entry.
void LaborageEditor::accountPicked(int index) { m_name->setCurrentIndex(index); }

void LaborageEditor::namePicked(int index) {
    m_accNo->setCurrentIndex(index < m_accNo->count() ? index : 0);
}

void LaborageEditor::setRecordValue(const QString& serialNo, const QString& accNo,
                                    const QString& amount, const QString& remark) {
    m_serialNo->setText(serialNo.trimmed());
    int position = 0;
    for (int i = 0; i < m_accNo->count(); ++i) {
        if (m_accNo->itemText(i).trimmed() == accNo.trimmed()) {
            position = i;
            break;
        }
    }
    m_accNo->setCurrentIndex(position);
    m_name->setCurrentIndex(position);
    const QString value = amount.trimmed();
    // The commas are taken out for the check alone: the field receives the trimmed text as it
    // came, or an empty one when the check fails.
    const bool valid = !value.isEmpty() && isAmountText(removeCommas(value));
    m_amountField->setText(valid ? value : QString());
    m_remark->setEditText(remark);
    m_accNo->setEnabled(false);
    m_name->setEnabled(false);
    m_findEmployee->setEnabled(false);
}

LaborageFields LaborageEditor::fields() const {
    return {m_accNo->currentIndex() >= 0 ? m_accNo->currentText() : QString(), m_amount->text(),
            m_remark->currentText()};
}

void LaborageEditor::afterCheck(const LaborageOutcome& outcome) {
    if (!outcome.check) return;
    QLineEdit* edit = nullptr;
    switch (outcome.check->field) {
        case LaborageField::Amount:
            if (outcome.check->emptyAmount) m_amountField->clear();
            edit = m_amount;
            break;
        case LaborageField::Remark:
            edit = m_remark->lineEdit();
            break;
        case LaborageField::None:
            return;
    }
    // edit is set here: the one case that leaves it null has returned above.
    edit->setFocus();
    edit->selectAll();
}

void LaborageEditor::add() {
    const LaborageOutcome outcome = addLaborage(m_ctx.db, m_ctx.ui, fields());
    afterCheck(outcome);
    if (!outcome.done()) return;
    // Ready for the next row: fields emptied, the list reloaded, the position
    // after the last row, the lists read again.
    m_amountField->clear();
    m_remark->setEditText(QString());
    // The reload has to come before the next line, which reads the grid's new length. Data rows
    // count from 1, so rows() is already the next free position: with 3 rows it is 4.
    if (m_parentForm) m_parentForm->resetLaborage();
    setPayIdx(m_parentGrid && m_parentGrid->hasData() ? m_parentGrid->rows() : 1);
    // Also puts the default purpose back over the text emptied above and leaves no employee
    // chosen.
    loadLists();
}

// A refused change leaves the dialog open with the input intact, except for an amount that
// afterCheck() empties.
void LaborageEditor::change() {
    const LaborageOutcome outcome =
        changeLaborage(m_ctx.db, m_ctx.ui, fields(), m_serialNo->text());
    afterCheck(outcome);
    if (!outcome.done()) return;
    if (m_parentForm) m_parentForm->resetLaborage();
    accept();
}

void LaborageEditor::remove() {
    const LaborageOutcome outcome =
        removeLaborage(m_ctx.db, m_ctx.ui, fields(), m_serialNo->text());
    afterCheck(outcome);
    if (!outcome.done()) return;
    if (m_parentForm) m_parentForm->resetLaborage();
    accept();
}
