/*
 * Pairs a grid of payer accounts with a form for one of them, as a tab page with edit and file
 * commands. The commands read the form through form() and selectedAccNo() and share apply() for
 * the results.
 */
#pragma once

#include <optional>

#include "common/ui/TabPage.h"
#include "masterdata/MasterData.h"

class DataGrid;
class QComboBox;
class QLabel;
class QLineEdit;
// Needed in full only where form() is defined or called.
struct PayAccForm;

// The payer-account tab: the enterprise's own accounts, their names and the
// XML export and import.
class PayAccTab : public TabPage {
    Q_OBJECT
public:
    PayAccTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);

    // resetPayAccList.
    void reload() override;
    void clearGrid() override;

private:
    void cmdAddClick();
    void cmdUpdateClick();
    void cmdDeleteClick();
    void cmdExportClick();
    void cmdImportClick();
    void gridClick(int row, int column);

    PayAccForm form() const;
    std::optional<QString> selectedAccNo() const;
    // Null for a field without an edit on this tab, so callers must check the result.
    QLineEdit* field(masterdata::Field field) const;
    void apply(const masterdata::EditResult& result);

    DataGrid* m_grid;
    QLabel* m_lblPayAccIdx;
    QLineEdit* m_txtAccNo;
    QLineEdit* m_txtAccName;
    QComboBox* m_comboCurrency;
};
