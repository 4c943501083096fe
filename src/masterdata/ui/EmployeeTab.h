#pragma once

#include "common/ui/TabPage.h"

class EmployeeTab : public TabPage {
    Q_OBJECT
public:
    EmployeeTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;
    void clearGrid() override;
};
