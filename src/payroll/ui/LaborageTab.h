#pragma once

#include "common/ui/TabPage.h"

class LaborageTab : public TabPage {
    Q_OBJECT
public:
    LaborageTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;
    void clearGrid() override;
};
