#include "masterdata/ui/UserRemarkTab.h"

UserRemarkTab::UserRemarkTab(AppContext& ctx, MainForm& main, QWidget* parent) : TabPage(ctx, main, parent) {}

void UserRemarkTab::reload() {}

void UserRemarkTab::clearGrid() {}
