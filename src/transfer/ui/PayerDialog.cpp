/*
 * Lets the user pick one maintained payer account by number or by name and passes the pair to
 * savePayerChoice. The two lists are filled in the same order and kept at the same position, which
 * is what ties a name to its number. The outcome of saving decides separately whether the main
 * window reloads and whether the dialog closes.
 */
#include "transfer/ui/PayerDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/ui/MainForm.h"
#include "transfer/PayerChoice.h"
#include "transfer/PaymentInstruction.h"

PayerDialog::PayerDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_accNo(new QComboBox(this)),
      m_accName(new QComboBox(this)),
      m_ok(new QPushButton(QStringLiteral("保存"), this)),
      m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("frmPayAcc"));
    setWindowTitle(QStringLiteral("付款指令－付款账户维护"));
    setModal(true);

    m_accNo->setObjectName(QStringLiteral("comboPayAccNo"));
    m_accName->setObjectName(QStringLiteral("comboPayAccName"));
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_close->setObjectName(QStringLiteral("cmdClose"));
    m_accNo->setMinimumContentsLength(29);
    m_accName->setMinimumContentsLength(24);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("付款人账号：*"), this), 0, 0);
    form->addWidget(m_accNo, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("付款人户名：*"), this), 1, 0);
    form->addWidget(m_accName, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Read once, here: reject() later tests the button and not the import flag.
    m_close->setEnabled(m_ctx.importInProgress == 0);
    for (const transfer::PayerAccount& account : transfer::payerAccounts(m_ctx.db)) {
        m_accNo->addItem(account.accNo);
        m_accName->addItem(account.accName);
    }
    // Qt selects the first item added to an empty list, so the selection is cleared to leave
    // nothing chosen until setAcc or the user picks.
    m_accNo->setCurrentIndex(-1);
    m_accName->setCurrentIndex(-1);

    // Either list selects the same position in the other. Qt reports "no
    // selection" as a change every time it is set, so only real changes pass.
    auto follow = [](QComboBox* other) {
        return [other](int index) {
            if (other->currentIndex() != index) other->setCurrentIndex(index);
        };
    };
    connect(m_accNo, &QComboBox::currentIndexChanged, this, follow(m_accName));
    connect(m_accName, &QComboBox::currentIndexChanged, this, follow(m_accNo));
    connect(m_ok, &QPushButton::clicked, this, &PayerDialog::save);
    connect(m_close, &QPushButton::clicked, this, &PayerDialog::reject);
}

void PayerDialog::setAcc(const QString& accNo) {
    int index = -1;
    // With no accounts maintained the index stays -1, and both lists show nothing.
    if (accNo.isEmpty())
        index = m_accNo->count() > 0 ? 0 : -1;
    else
        index = m_accNo->findText(accNo, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_accNo->setCurrentIndex(index);
    m_accName->setCurrentIndex(index);
}

void PayerDialog::reject() {
    // Escape and the window's close button also end in reject(), so this one test holds them back
    // too. save() closes through accept() and is not affected.
    if (!m_close->isEnabled()) return;
    QDialog::reject();
}

void PayerDialog::save() {
    // With nothing selected both texts are empty, and savePayerChoice has to deal with that.
    const transfer::PayerSave result = transfer::savePayerChoice(
        m_ctx, m_accNo->currentText(), m_accName->currentText(), m_payCount);
    if (result.reloadList && m_parentForm) m_parentForm->resetPaymentB2B();
    if (result.close) accept();
}
