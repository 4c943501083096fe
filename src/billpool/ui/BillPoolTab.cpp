#include "billpool/ui/BillPoolTab.h"

BillPoolTab::BillPoolTab(AppContext& ctx, MainForm& main, QWidget* parent) : TabPage(ctx, main, parent) {}

void BillPoolTab::reload() {}

void BillPoolTab::clearGrid() {}
