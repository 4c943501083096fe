#pragma once

#include "common/ui/TabPage.h"

class PayAccTab : public TabPage {
    Q_OBJECT
public:
    PayAccTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;
    void clearGrid() override;
};
