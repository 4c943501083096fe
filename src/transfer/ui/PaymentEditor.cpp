/*
 * Dialog for entering, changing and deleting one transfer instruction. The payee kind decides
 * which payees are loaded and which bank fields are enabled; choosing a payee then fills those
 * fields from hidden lists that run parallel to m_payees. The buttons gather the fields into one
 * structure, pass it to the transfer functions, show it again and act on the outcome. Switching
 * the kind empties the payee data, so whatever loads a record must set the kind first and the
 * payee texts afterwards.
 */
#include "transfer/ui/PaymentEditor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/Amount.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "common/ui/AmountField.h"
#include "common/ui/DataGrid.h"
#include "common/ui/MainForm.h"
#include "common/ui/PickSearch.h"

namespace {

// Text and current index can disagree in these lists, because typed text need not be an item. Code
// that wants the entry therefore reads currentText(), not the item at the index.
QComboBox* editableCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    // Typed text stays as typed: no inline completion, nothing added to the
    // list.
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// These lists are storage, not controls: two hold the payers and four the payees' bank details,
// and an index ties their items together.
QComboBox* hiddenList(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->hide();
    return combo;
}

// The limit also cuts text set by the code: a clearing number of 13 characters would appear in the
// 12-character field without its last one.
QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

QLabel* valueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field could then
    // press one of them, for instance adding an instruction.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// Creates the widgets, connects them and only then loads data. The order matters: the first
// selectKind fills the payee lists through the toggled signal, and kindSwitched needs both search
// objects by then. m_amountField is built from m_amount and m_cnAmount, so the class must declare
// those two before it, as members are initialized in the order of declaration.
PaymentEditor::PaymentEditor(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_payIdx(valueLabel(this, "lblPayIdx")),
      m_payAccValue(valueLabel(this, "lblPayAccValue")),
      m_payAccNameValue(valueLabel(this, "lblPayAccNameValue")),
      m_inBank(new QRadioButton(QStringLiteral("恒川银行行内账户"), this)),
      m_otherBank(new QRadioButton(QStringLiteral("行外账户"), this)),
      m_recAccNo(editableCombo(this, "comboRecAccNo")),
      m_recAccName(editableCombo(this, "comboRecAccName")),
      m_netNo(lineEdit(this, "txtNetNo", 12)),
      m_amount(lineEdit(this, "txtAmount", 18)),
      m_cnAmount(valueLabel(this, "lblCnPayAmount")),
      m_amountField(new AmountField(m_amount, m_cnAmount, ctx.ui, this)),
      m_remark(editableCombo(this, "comboRemark")),
      m_add(button(this, "cmdAdd", QStringLiteral("新增"))),
      m_update(button(this, "cmdUpdate", QStringLiteral("修改"))),
      m_delete(button(this, "cmdDelete", QStringLiteral("删除"))),
      m_close(button(this, "cmdClose", QStringLiteral("关闭"))),
      m_branchId(lineEdit(this, "txtRecBankId", 9)),
      m_areaNo(lineEdit(this, "txtAreaNo", 4)),
      m_serialNo(valueLabel(this, "lblPaySerialNo")),
      m_payAccNo(hiddenList(this, "comboPayAccNo")),
      m_payAccName(hiddenList(this, "comboPayAccName")),
      m_recAccType(hiddenList(this, "comboRecAccType")),
      m_recBankId(hiddenList(this, "comboRecBankId")),
      m_recAreaNo(hiddenList(this, "comboAreaNo")),
      m_recNetNo(hiddenList(this, "comboNetNo")) {
    setObjectName(QStringLiteral("frmPaymentB2B"));
    setWindowTitle(QStringLiteral("付款指令"));
    setModal(true);
    m_inBank->setObjectName(QStringLiteral("optRecAccType_0"));
    m_otherBank->setObjectName(QStringLiteral("optRecAccType_1"));
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(m_inBank, 0);
    kinds->addButton(m_otherBank, 1);
    m_recAccNo->setMinimumContentsLength(30);
    m_recAccName->setMinimumContentsLength(30);
    m_remark->setMinimumContentsLength(30);

    auto* grid = new QGridLayout;
    int row = 0;
    // A hidden row still has a live field. The serial number, the branch and the area number are
    // set and read by the code although the user does not see them.
    auto addRow = [&](const QString& caption, QWidget* field, bool visible = true) {
        auto* label = new QLabel(caption, this);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        label->setVisible(visible);
        field->setVisible(visible);
        ++row;
    };
    auto* kindBox = new QWidget(this);
    auto* kindLayout = new QHBoxLayout(kindBox);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    kindLayout->addWidget(m_inBank);
    kindLayout->addWidget(m_otherBank);
    kindLayout->addStretch();
    addRow(QStringLiteral("序号："), m_payIdx);
    addRow(QStringLiteral("流水号："), m_serialNo, false);
    addRow(QStringLiteral("付款人账号："), m_payAccValue);
    addRow(QStringLiteral("付款人户名："), m_payAccNameValue);
    addRow(QStringLiteral("收款人行别："), kindBox);
    addRow(QStringLiteral("收款人账号："), m_recAccNo);
    addRow(QStringLiteral("收款人户名："), m_recAccName);
    addRow(QStringLiteral("收款人开户网点号："), m_branchId, false);
    addRow(QStringLiteral("收款人地区号："), m_areaNo, false);
    addRow(QStringLiteral("收款人现代化支付行号："), m_netNo);
    addRow(QStringLiteral("付款金额："), m_amount);
    addRow(QStringLiteral("大写金额："), m_cnAmount);
    addRow(QStringLiteral("用途："), m_remark);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_add, m_update, m_delete, m_close}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // A switch makes both buttons emit toggled, one going off and one coming on. Acting only on
    // the one coming on loads the payees once.
    connect(m_inBank, &QRadioButton::toggled, this, [this](bool on) {
        if (on) kindSwitched(false);
    });
    connect(m_otherBank, &QRadioButton::toggled, this, [this](bool on) {
        if (on) kindSwitched(true);
    });
    // activated is emitted for a user's choice and not for setCurrentIndex, so pickPayee can set
    // both lists without being called again.
    connect(m_recAccNo, &QComboBox::activated, this, &PaymentEditor::pickPayee);
    connect(m_recAccName, &QComboBox::activated, this, &PaymentEditor::pickPayee);
    // The index a search reports is used as a position in m_payees, so the entries must be handed
    // over in that order.
    m_accNoSearch = new PickSearch(m_recAccNo->lineEdit(), PickSearch::Fill::Account,
                                   [this](int index) { pickPayee(index); });
    m_accNameSearch = new PickSearch(m_recAccName->lineEdit(), PickSearch::Fill::Name,
                                     [this](int index) { pickPayee(index); });
    // Typing makes the payee number list's selection go away.
    connect(m_recAccNo->lineEdit(), &QLineEdit::textEdited, this, [this] { m_pickedPayee = -1; });
    // Comes with Enter or when the field is left, so a known number typed in full brings up its
    // payee without a choice from the list.
    connect(m_recAccNo->lineEdit(), &QLineEdit::editingFinished, this, &PaymentEditor::lookUpPayee);
    connect(m_add, &QPushButton::clicked, this, &PaymentEditor::add);
    connect(m_update, &QPushButton::clicked, this, &PaymentEditor::change);
    connect(m_delete, &QPushButton::clicked, this, &PaymentEditor::remove);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: the payer lists with an empty first item, the purposes, the
    // in-bank kind, and the batch payer.
    m_payAccNo->addItem(QString());
    m_payAccName->addItem(QString());
    for (const transfer::PayerAccount& account : transfer::payerAccounts(m_ctx.db)) {
        m_payAccNo->addItem(account.accNo);
        m_payAccName->addItem(account.accName);
    }
    // The empty item sits at 0 and findText gives -1 for an unknown account; both end at 0, which
    // fields() takes as no payer. With two maintained accounts, the second one is found at 2.
    const int payer = m_payAccNo->findText(m_ctx.batchPayerAccNo, Qt::MatchExactly);
    m_payAccNo->setCurrentIndex(payer > 0 ? payer : 0);
    m_payAccName->setCurrentIndex(payer > 0 ? payer : 0);
    m_remark->addItems(transfer::purposeTexts(m_ctx.db));
    // Filling an empty combo box selects its first item; -1 leaves the purpose blank until the
    // user chooses.
    m_remark->setCurrentIndex(-1);

    // Neither button is checked yet, so this call does run the kind switch and loads the in-bank
    // payees.
    selectKind(false);
    // A personal account pays in-bank payees only.
    if (charCount(m_ctx.batchPayerAccNo) == 19) m_otherBank->setEnabled(false);
    // The labels show the batch payer even when it is not among the maintained accounts; what
    // fields() returns depends on the hidden list instead.
    m_payAccValue->setText(m_ctx.batchPayerAccNo);
    m_payAccNameValue->setText(m_ctx.batchPayerAccName);
}

PaymentEditor::~PaymentEditor() {
    // Hiding the dialog takes the focus from its fields, which would run the
    // leave-the-field rules on members already gone.
    m_amountField->detach();
    // Removes the connections from this line edit to the dialog. The child widgets are deleted by
    // the base class, after m_payees has been destroyed, and a late lookup would still read it.
    m_recAccNo->lineEdit()->disconnect(this);
}

void PaymentEditor::setPayIdx(int position) { m_payIdx->setText(QString::number(position)); }

void PaymentEditor::setCommandsEnabled(bool add, bool update, bool remove) {
    m_add->setEnabled(add);
    m_update->setEnabled(update);
    m_delete->setEnabled(remove);
}

// The switch happens inside setChecked: on return the payee and bank fields are empty and the
// other kind's payees are loaded. If the kind is already chosen, nothing is cleared and the
// current entries stay.
void PaymentEditor::selectKind(bool otherBank) {
    QRadioButton* option = otherBank ? m_otherBank : m_inBank;
    if (!option->isChecked()) option->setChecked(true);  // runs the kind switch
}

// Starts the payee part afresh for one kind. In-bank payees use the branch field, other-bank
// payees the area and clearing number fields, and the fields of the other kind are disabled.
void PaymentEditor::kindSwitched(bool otherBank) {
    m_branchId->clear();
    m_areaNo->clear();
    m_netNo->clear();
    m_branchId->setEnabled(!otherBank);
    m_areaNo->setEnabled(otherBank);
    m_netNo->setEnabled(otherBank);

    // All six lists are emptied together and refilled in one loop below, because index i has to
    // mean the same payee in each of them and in m_payees.
    for (QComboBox* list :
         {m_recAccNo, m_recAccName, m_recAccType, m_recBankId, m_recAreaNo, m_recNetNo})
        list->clear();
    m_recAccNo->clearEditText();
    m_recAccName->clearEditText();
    // An index kept from the old lists would point at a different payee in the new ones.
    m_pickedPayee = -1;
    m_payees = transfer::knownPayees(m_ctx.db, otherBank);
    QList<PickSearch::Entry> entries;
    for (const transfer::KnownPayee& payee : std::as_const(m_payees))
        entries.push_back({payee.accNo, payee.accName});
    m_accNoSearch->setEntries(entries);
    m_accNameSearch->setEntries(entries);
    for (const transfer::KnownPayee& payee : std::as_const(m_payees)) {
        m_recAccNo->addItem(payee.accNo);
        m_recAccName->addItem(payee.accName);
        m_recAccType->addItem(payee.accType);
        m_recBankId->addItem(payee.branchId);
        m_recAreaNo->addItem(payee.areaNo);
        m_recNetNo->addItem(payee.netNo);
    }
    // The first item added became current and put its text into the edit field; without this the
    // dialog would seem to have chosen the first payee.
    m_recAccNo->setCurrentIndex(-1);
    m_recAccName->setCurrentIndex(-1);
}

// Common end of a choice from either list, a search hit and a typed number that is known. It
// brings number and name to the same index, then fills the bank fields. An index outside m_payees
// changes nothing.
void PaymentEditor::pickPayee(int index) {
    if (index < 0 || index >= m_payees.size()) return;
    m_recAccNo->setCurrentIndex(index);
    m_recAccName->setCurrentIndex(index);
    m_pickedPayee = index;
    const QString kind = m_recAccType->itemText(index);
    // Without a kind there is nothing to tell which bank fields apply, so they stay as they are.
    if (kind.isEmpty()) return;
    // Kind "1" is an other-bank payee, other values are in-bank. itemText returns copies, so the
    // three texts survive a kind switch that clears the lists they came from.
    showPayeeBank(kind == QLatin1String("1"), m_recBankId->itemText(index),
                  m_recAreaNo->itemText(index), m_recNetNo->itemText(index));
}

void PaymentEditor::showPayeeBank(bool otherBank, const QString& branchId, const QString& areaNo,
                                  const QString& netNo) {
    // Must come first: a switch clears the three fields that are filled below.
    selectKind(otherBank);
    // An in-bank payee carries only the branch, an other-bank payee only the
    // area and clearing numbers.
    m_branchId->setText(otherBank ? QString() : branchId);
    // Set here as well, because selectKind does nothing when the kind is already chosen.
    m_branchId->setEnabled(!otherBank);
    m_areaNo->setText(otherBank ? areaNo : QString());
    m_netNo->setText(otherBank ? netNo : QString());
    m_areaNo->setEnabled(otherBank);
    m_netNo->setEnabled(otherBank);
}

void PaymentEditor::lookUpPayee() {
    // A pick further down the list stands. The search below starts at the top and would replace it
    // with an earlier payee of the same number; for a pick at 0 it can find nothing earlier.
    if (m_pickedPayee >= 1) return;
    const QString typed = m_recAccNo->currentText().trimmed();
    for (int i = 0; i < m_recAccNo->count(); ++i) {
        // Only the typed side is trimmed, and the match is exact. A number that is not found
        // leaves the name and bank fields alone, so a new payee can be entered by hand.
        if (m_recAccNo->itemText(i) == typed) {
            pickPayee(i);
            return;
        }
    }
}

void PaymentEditor::writeAmount(const QString& text) {
    // A change of the field by the dialog runs the same rules as typing, so the
    // capitals always follow the amount.
    m_amountField->setText(text);
}

// Loads an existing instruction into the dialog. The kind and bank fields come before the payee
// texts, because a kind switch empties those.
void PaymentEditor::setRecordValue(const QString& serialNo, const QString& payAccNo,
                                   const QString& payAccName, const QString& kindDescription,
                                   const QString& recAccNo, const QString& recAccName,
                                   const QString& branchId, const QString& areaNo,
                                   const QString& netNo, const QString& amount,
                                   const QString& remark) {
    Q_UNUSED(payAccName);
    // Starts at 1 to pass over the empty item. If no account matches, the payer selected before
    // stays.
    for (int i = 1; i < m_payAccNo->count(); ++i) {
        if (m_payAccNo->itemText(i).trimmed() == payAccNo.trimmed()) {
            m_payAccNo->setCurrentIndex(i);
            m_payAccName->setCurrentIndex(i);
            break;
        }
    }
    // The kind arrives as its description, not as a code. Text containing 行内 means in-bank;
    // anything else, an empty text included, is taken as other-bank.
    showPayeeBank(!kindDescription.contains(QStringLiteral("行内")), branchId, areaNo, netNo);
    // The index is reset before the text is set, here and for the name and the purpose:
    // setCurrentIndex(-1) empties the edit field and would wipe a text set earlier.
    m_recAccNo->setCurrentIndex(-1);
    m_recAccNo->setEditText(recAccNo.trimmed());
    m_recAccName->setCurrentIndex(-1);
    m_recAccName->setEditText(recAccName.trimmed());
    // The loaded number counts as typed, not picked, so a later lookup may still match it to a
    // known payee.
    m_pickedPayee = -1;
    const QString value = amount.trimmed();
    // Text that is not an amount leaves the field empty instead of being shown as it came.
    writeAmount(!value.isEmpty() && isAmountText(value) ? formatAmountInput(value) : QString());
    m_remark->setCurrentIndex(-1);
    m_remark->setEditText(remark.trimmed());
    // change() and remove() find their instruction by this text, so it has to belong to the record
    // shown.
    m_serialNo->setText(serialNo.trimmed());
}

transfer::PaymentFields PaymentEditor::fields() const {
    transfer::PaymentFields f;
    // At 0, the empty item, or -1 the payer fields stay empty. The other texts are passed on
    // exactly as they stand in the fields.
    if (m_payAccNo->currentIndex() > 0) {
        f.payAccNo = m_payAccNo->currentText();
        f.payAccName = m_payAccName->currentText();
    }
    f.otherBank = m_otherBank->isChecked();
    f.recAccNo = m_recAccNo->currentText();
    f.recAccName = m_recAccName->currentText();
    f.branchId = m_branchId->text();
    f.areaNo = m_areaNo->text();
    f.netNo = m_netNo->text();
    f.amount = m_amount->text();
    f.remark = m_remark->currentText();
    return f;
}

// Puts the bank fields and the amount back from the structure; payer, payee texts and purpose are
// not touched. A field that already agrees is skipped, so its cursor stays put and the amount
// rules do not run again.
void PaymentEditor::showFields(const transfer::PaymentFields& f) {
    if (m_branchId->text() != f.branchId) m_branchId->setText(f.branchId);
    if (m_areaNo->text() != f.areaNo) m_areaNo->setText(f.areaNo);
    if (m_netNo->text() != f.netNo) m_netNo->setText(f.netNo);
    if (m_amount->text() != f.amount) writeAmount(f.amount);
}

void PaymentEditor::focusField(transfer::PaymentField field) {
    using F = transfer::PaymentField;
    QLineEdit* edit = nullptr;
    switch (field) {
        case F::RecAccNo:
            edit = m_recAccNo->lineEdit();
            break;
        case F::RecAccName:
            edit = m_recAccName->lineEdit();
            break;
        case F::NetNo:
            edit = m_netNo;
            break;
        case F::Amount:
            edit = m_amount;
            break;
        case F::Remark:
            edit = m_remark->lineEdit();
            break;
        case F::None:
            return;
    }
    // isVisibleTo asks about the field within the dialog, so a hidden row is told apart even while
    // the dialog itself is not on screen. A hidden or disabled field, such as the clearing number
    // of an in-bank payee, gets no focus.
    if (!edit || !edit->isVisibleTo(this) || !edit->isEnabled()) return;
    edit->setFocus();
    edit->selectAll();
}

void PaymentEditor::afterEdit(const transfer::EditOutcome& outcome) {
    // Without a failed check in the outcome the focus stays where it is.
    if (outcome.check) focusField(outcome.check->field);
}

void PaymentEditor::add() {
    transfer::PaymentFields f = fields();
    const transfer::EditOutcome outcome =
        transfer::addInstruction(m_ctx.db, m_ctx.ui, f, m_ctx.batchPayerAccNo, m_payees);
    // Shown before the outcome is tested, so after a refusal the user corrects the same values
    // that were checked.
    showFields(f);
    afterEdit(outcome);
    // Everything stays in place for another try, and the main window is not refreshed.
    if (!outcome.done()) return;

    // Ready for the next instruction of the same kind.
    m_serialNo->clear();
    m_recAccNo->setCurrentIndex(-1);
    m_recAccNo->clearEditText();
    m_recAccName->setCurrentIndex(-1);
    m_recAccName->clearEditText();
    m_pickedPayee = -1;
    m_branchId->clear();
    m_areaNo->clear();
    m_netNo->clear();
    writeAmount(QString());
    m_remark->setCurrentIndex(-1);
    m_remark->clearEditText();
    // Runs before the position is set, because that number is then read from the main window's
    // grid. With no grid, or one without data, the next instruction is number 1.
    if (m_parentForm) m_parentForm->resetPaymentB2B();
    setPayIdx(m_parentGrid && m_parentGrid->hasData() ? m_parentGrid->rows() : 1);
}

// Saves the entries under the loaded serial number. Unlike add(), success closes the dialog; after
// a refusal it stays open with the entries.
void PaymentEditor::change() {
    transfer::PaymentFields f = fields();
    const transfer::EditOutcome outcome = transfer::changeInstruction(
        m_ctx.db, m_ctx.ui, f, m_ctx.batchPayerAccNo, m_payees, m_serialNo->text());
    showFields(f);
    afterEdit(outcome);
    if (!outcome.done()) return;
    if (m_parentForm) m_parentForm->resetPaymentB2B();
    accept();
}

// Works from the serial number alone, so edits in the other fields play no part. If the removal is
// not done, the dialog stays open.
void PaymentEditor::remove() {
    const transfer::EditOutcome outcome =
        transfer::removeInstruction(m_ctx.db, m_ctx.ui, m_serialNo->text());
    if (!outcome.done()) return;
    if (m_parentForm) m_parentForm->resetPaymentB2B();
    accept();
}
