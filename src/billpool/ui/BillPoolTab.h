#pragma once

#include "common/ui/TabPage.h"

class BillPoolTab : public TabPage {
    Q_OBJECT
public:
    BillPoolTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;
    void clearGrid() override;
};
