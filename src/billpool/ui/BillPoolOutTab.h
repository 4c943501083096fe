#pragma once

#include "common/ui/TabPage.h"

class BillPoolOutTab : public TabPage {
    Q_OBJECT
public:
    BillPoolOutTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;
    void clearGrid() override;
};
