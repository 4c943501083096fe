/*
 * Couples a grid of employees with an edit form for one of them, as a tab page. Other code
 * refreshes or empties it through reload() and clearGrid(); the commands and the grid click stay
 * private to the page.
 */
#pragma once

#include <optional>

#include "common/ui/TabPage.h"
#include "masterdata/MasterData.h"

class DataGrid;
class QComboBox;
class QLabel;
class QLineEdit;
// Declared only, which is enough for a return type; code that defines or calls form() needs the
// full struct.
struct EmployeeForm;

// The employee register tab: the personal accounts payroll is paid to.
class EmployeeTab : public TabPage {
    Q_OBJECT
public:
    EmployeeTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);

    // resetEmployeeList.
    void reload() override;
    void clearGrid() override;

private:
    void cmdAddClick();
    void cmdUpdateClick();
    void cmdDeleteClick();
    void gridClick(int row, int column);

    EmployeeForm form() const;
    std::optional<QString> selectedAccNo() const;
    QLineEdit* field(masterdata::Field field) const;
    void apply(const masterdata::EditResult& result);

    DataGrid* m_grid;
    QLabel* m_lblEmployeeIdx;
    QLineEdit* m_txtAccNo;
    QLineEdit* m_txtAccName;
    QComboBox* m_comboCertType;
    QLineEdit* m_txtCertCode;
};
