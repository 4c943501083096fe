#include "masterdata/ui/PayAccTab.h"

PayAccTab::PayAccTab(AppContext& ctx, MainForm& main, QWidget* parent) : TabPage(ctx, main, parent) {}

void PayAccTab::reload() {}

void PayAccTab::clearGrid() {}
