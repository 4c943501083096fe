#pragma once

#include "common/ui/TabPage.h"

class TransferTab : public TabPage {
    Q_OBJECT
public:
    TransferTab(AppContext& ctx, MainForm& main, QWidget* parent = nullptr);
    void reload() override;
    void clearGrid() override;
};
