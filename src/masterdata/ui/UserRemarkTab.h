#pragma once

#include "common/ui/TabPage.h"

class UserRemarkTab : public TabPage {
    Q_OBJECT
public:
    UserRemarkTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;
    void clearGrid() override;
};
