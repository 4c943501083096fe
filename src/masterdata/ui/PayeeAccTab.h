#pragma once

#include "common/ui/TabPage.h"

class PayeeAccTab : public TabPage {
    Q_OBJECT
public:
    PayeeAccTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;
    void clearGrid() override;
};
