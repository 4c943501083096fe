#pragma once

#include <optional>

#include "common/ui/TabPage.h"
#include "masterdata/MasterData.h"

class DataGrid;
class QLabel;
class QLineEdit;

// The payment-purpose tab: the purposes the transfer editor offers, and their
// XML export and import.
class UserRemarkTab : public TabPage {
    Q_OBJECT
public:
    UserRemarkTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);

    // resetUserRemarkList.
    void reload() override;
    void clearGrid() override;

private:
    void cmdAddClick();
    void cmdUpdateClick();
    void cmdDeleteClick();
    void cmdExportClick();
    void cmdImportClick();
    void gridClick(int row, int column);

    std::optional<QString> selectedRemark() const;
    void apply(const masterdata::EditResult& result);

    DataGrid* m_grid;
    QLabel* m_lblUserRemarkIdx;
    QLineEdit* m_txtUserRemark;
};
