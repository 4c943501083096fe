#include "masterdata/ui/EmployeeTab.h"

EmployeeTab::EmployeeTab(AppContext& ctx, MainForm& main, QWidget* parent) : TabPage(ctx, main, parent) {}

void EmployeeTab::reload() {}

void EmployeeTab::clearGrid() {}
