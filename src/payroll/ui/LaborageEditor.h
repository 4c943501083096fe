#pragma once

#include <QDialog>
#include <QList>

#include "common/AppContext.h"
#include "payroll/LaborageInstruction.h"

class AmountField;
class PickSearch;
class DataGrid;
class MainForm;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// frmLaborage: enters, changes or deletes one payroll row. The employee is
// chosen from the register by name or by account number (two parallel lists);
// a row being changed keeps its employee. Typing in the search field above
// them finds an employee by a part of the account or the name.
class LaborageEditor : public QDialog {
    Q_OBJECT
public:
    explicit LaborageEditor(AppContext& ctx, QWidget* parent = nullptr);
    ~LaborageEditor() override;

    // The main window, whose resetLaborage runs after every change, and its
    // list, whose length gives the position of the next new row.
    void setParentForm(MainForm* form) { m_parentForm = form; }
    void setParentGrid(const DataGrid* grid) { m_parentGrid = grid; }
    void setPayIdx(int position);
    // Fills the dialog with an existing row and locks its employee.
    void setRecordValue(const QString& serialNo, const QString& accNo, const QString& amount,
                        const QString& remark);
    // "新增" for new rows, "修改" and "删除" for an existing one.
    void setCommandsEnabled(bool add, bool update, bool remove);

private:
    void loadLists();
    void accountPicked(int index);
    void namePicked(int index);
    payroll::LaborageFields fields() const;
    void afterCheck(const payroll::LaborageOutcome& outcome);

    void add();
    void change();
    void remove();

    AppContext& m_ctx;
    MainForm* m_parentForm = nullptr;
    const DataGrid* m_parentGrid = nullptr;

    QLabel* m_payIdx;
    QLineEdit* m_findEmployee;
    PickSearch* m_employeeSearch;
    QComboBox* m_name;
    QComboBox* m_accNo;
    QLineEdit* m_amount;
    QLabel* m_cnAmount;
    AmountField* m_amountField;
    QComboBox* m_remark;
    QLabel* m_serialNo;
    QPushButton* m_add;
    QPushButton* m_update;
    QPushButton* m_delete;
    QPushButton* m_close;
};
