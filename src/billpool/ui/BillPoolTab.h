#pragma once

#include "billpool/ui/BillTab.h"

// The bills-received tab (票据池托管/质押): the rows of billpayment in
// BillPool_DataGrid; its reload is resetBillPaymentB2B.
class BillPoolTab : public BillTab {
    Q_OBJECT
public:
    BillPoolTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
};
