#include "billpool/ui/BillPoolOutTab.h"

BillPoolOutTab::BillPoolOutTab(AppContext& ctx, MainForm& main, QWidget* parent) : TabPage(ctx, main, parent) {}

void BillPoolOutTab::reload() {}

void BillPoolOutTab::clearGrid() {}
