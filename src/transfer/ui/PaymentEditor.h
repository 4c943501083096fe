#pragma once

#include <QDialog>
#include <QList>

#include "common/AppContext.h"
#include "transfer/PaymentInstruction.h"

class AmountField;
class PickSearch;
class DataGrid;
class MainForm;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// frmPaymentB2B: enters, changes or deletes one instruction of the batch. The
// payer is the batch payer account; the payee is typed or picked from the
// maintained payees of the chosen kind.
class PaymentEditor : public QDialog {
    Q_OBJECT
public:
    explicit PaymentEditor(AppContext& ctx, QWidget* parent = nullptr);
    ~PaymentEditor() override;

    // The main window, whose resetPaymentB2B runs after every change, and its
    // list, whose length gives the position of the next new instruction.
    void setParentForm(MainForm* form) { m_parentForm = form; }
    void setParentGrid(const DataGrid* grid) { m_parentGrid = grid; }
    void setPayIdx(int position);
    // Fills the dialog with an existing instruction.
    void setRecordValue(const QString& serialNo, const QString& payAccNo, const QString& payAccName,
                        const QString& kindDescription, const QString& recAccNo,
                        const QString& recAccName, const QString& branchId, const QString& areaNo,
                        const QString& netNo, const QString& amount, const QString& remark);
    // "新增" for a new instruction, "修改" and "删除" for an existing one.
    void setCommandsEnabled(bool add, bool update, bool remove);

private:
    void selectKind(bool otherBank);
    // Selects the kind and fills the bank fields of a payee of that kind.
    void showPayeeBank(bool otherBank, const QString& branchId, const QString& areaNo,
                       const QString& netNo);
    void kindSwitched(bool otherBank);
    void pickPayee(int index);
    void lookUpPayee();
    void writeAmount(const QString& text);

    transfer::PaymentFields fields() const;
    void showFields(const transfer::PaymentFields& fields);
    void focusField(transfer::PaymentField field);
    void afterEdit(const transfer::EditOutcome& outcome);

    void add();
    void change();
    void remove();

    AppContext& m_ctx;
    MainForm* m_parentForm = nullptr;
    const DataGrid* m_parentGrid = nullptr;
    QList<transfer::KnownPayee> m_payees;  // parallel to the payee lists
    int m_pickedPayee = -1;                // the payee list's selected item

    QLabel* m_payIdx;
    QLabel* m_payAccValue;
    QLabel* m_payAccNameValue;
    QRadioButton* m_inBank;
    QRadioButton* m_otherBank;
    QComboBox* m_recAccNo;
    QComboBox* m_recAccName;
    QLineEdit* m_netNo;
    QLineEdit* m_amount;
    QLabel* m_cnAmount;
    AmountField* m_amountField;
    QComboBox* m_remark;
    QPushButton* m_add;
    QPushButton* m_update;
    QPushButton* m_delete;
    QPushButton* m_close;
    // Hidden: branch and area numbers, serial number, the payer lists and the
    // lists parallel to the payee lists.
    QLineEdit* m_branchId;
    QLineEdit* m_areaNo;
    QLabel* m_serialNo;
    QComboBox* m_payAccNo;
    QComboBox* m_payAccName;
    QComboBox* m_recAccType;
    QComboBox* m_recBankId;
    QComboBox* m_recAreaNo;
    QComboBox* m_recNetNo;
    // Typing in the payee number or name searches the payees of the kind.
    PickSearch* m_accNoSearch;
    PickSearch* m_accNameSearch;
};
