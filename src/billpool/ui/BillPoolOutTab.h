#pragma once

#include "billpool/ui/BillTab.h"

// The bills-issued tab (票据池出票): the rows of billoutpayment in
// BillPoolOut_DataGrid; its reload is resetBillOutPaymentB2B.
class BillPoolOutTab : public BillTab {
    Q_OBJECT
public:
    BillPoolOutTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
};
