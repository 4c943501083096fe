#pragma once

#include <QDialog>

#include "common/AppContext.h"

class MainForm;
class QComboBox;
class QPushButton;

// frmPayAcc: the choice of the batch payer account among the maintained payer
// accounts. Saving moves every instruction of the batch to the chosen account.
class PayerDialog : public QDialog {
    Q_OBJECT
public:
    explicit PayerDialog(AppContext& ctx, QWidget* parent = nullptr);

    // Selects the account in both lists; an unknown account selects nothing, the
    // empty text the first account.
    void setAcc(const QString& accNo);
    // The number of instructions in the batch (0 unless set).
    void setPayCount(int count) { m_payCount = count; }
    // The main window, whose resetPaymentB2B runs after the instructions moved.
    void setParentForm(MainForm* form) { m_parentForm = form; }

    // While an import waits for its payer "关闭" is disabled, and the dialog
    // does not close without a saved choice either.
    void reject() override;

private:
    void save();

    AppContext& m_ctx;
    MainForm* m_parentForm = nullptr;
    int m_payCount = 0;
    QComboBox* m_accNo;
    QComboBox* m_accName;
    QPushButton* m_ok;
    QPushButton* m_close;
};
