#pragma once

#include "common/ui/TabPage.h"

class DataGrid;

// The bills-issued tab (票据池出票): the rows of billoutpayment in
// BillPoolOut_DataGrid with their totals in the status bar.
class BillPoolOutTab : public TabPage {
    Q_OBJECT
public:
    BillPoolOutTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;  // resetBillOutPaymentB2B
    void clearGrid() override;

private:
    DataGrid* m_grid;
};
