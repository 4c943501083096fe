#include "transfer/ui/TransferTab.h"

TransferTab::TransferTab(AppContext& ctx, MainForm& main, QWidget* parent) : TabPage(ctx, main, parent) {}

void TransferTab::reload() {}

void TransferTab::clearGrid() {}
