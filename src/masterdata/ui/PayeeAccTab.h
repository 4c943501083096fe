#pragma once

#include <optional>

#include "common/ui/TabPage.h"
#include "masterdata/MasterData.h"
#include "masterdata/PayeeAccounts.h"

class DataGrid;
class QLabel;
class QLineEdit;
class QTabBar;

// The payee-account tab: in-bank and other-bank payees, chosen by the tab
// strip PayeeAccList_tabAccType.
class PayeeAccTab : public TabPage {
    Q_OBJECT
public:
    PayeeAccTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);

    // The Click of PayeeAccList_tabAccType: resetPayeeAccList, then the field
    // layout of the selected kind.
    void reload() override;
    // Clears the grid and leaves the empty layout of the selected kind.
    void clearGrid() override;

    PayeeKind kind() const;

private:
    // resetPayeeAccList and the reload of PayeeAccList_cmdReflush: empties the
    // selection and the fields and fills the list of the selected kind.
    void cmdReflushClick();
    void cmdAddClick();
    void cmdUpdateClick();
    void cmdDeleteClick();
    void gridClick(int row, int column);

    PayeeForm form() const;
    std::optional<QString> selectedAccNo() const;
    QLineEdit* field(masterdata::Field field) const;
    void apply(const masterdata::EditResult& result);
    void fillBranchId();

    QTabBar* m_tabAccType;
    DataGrid* m_grid;
    QLabel* m_lblPayeeAccIdx;
    QLineEdit* m_txtPayeeAccNo;
    QLineEdit* m_txtPayeeAccName;
    QLabel* m_lblPayeeBankID;
    QLineEdit* m_txtPayeeBankID;
    QLabel* m_lblPayeeAreaNo;
    QLineEdit* m_txtPayeeAreaNo;
    QLabel* m_lblPayeeNetNo;
    QLineEdit* m_txtPayeeNetNo;
    QLabel* m_lblNotice1;
    QLabel* m_lblNotice2;
    QLabel* m_lblNotice3;
};
