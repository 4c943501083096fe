#include "payroll/ui/LaborageTab.h"

LaborageTab::LaborageTab(AppContext& ctx, MainForm& main, QWidget* parent) : TabPage(ctx, main, parent) {}

void LaborageTab::reload() {}

void LaborageTab::clearGrid() {}
