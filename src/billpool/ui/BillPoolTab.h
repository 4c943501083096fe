#pragma once

#include "common/ui/TabPage.h"

class DataGrid;

// The bills-received tab (票据池托管/质押): the rows of billpayment in
// BillPool_DataGrid with their totals in the status bar.
class BillPoolTab : public TabPage {
    Q_OBJECT
public:
    BillPoolTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;  // resetBillPaymentB2B
    void clearGrid() override;

private:
    DataGrid* m_grid;
};
