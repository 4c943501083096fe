#include "masterdata/ui/PayeeAccTab.h"

PayeeAccTab::PayeeAccTab(AppContext& ctx, MainForm& main, QWidget* parent) : TabPage(ctx, main, parent) {}

void PayeeAccTab::reload() {}

void PayeeAccTab::clearGrid() {}
