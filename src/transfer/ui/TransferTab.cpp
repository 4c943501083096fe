#include "transfer/ui/TransferTab.h"

TransferTab::TransferTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : TabPage(ctx, main, parent) {}

void TransferTab::reload() {}
void TransferTab::clearGrid() {}
void TransferTab::newInstruction() {}
void TransferTab::openSelected() {}
void TransferTab::deleteSelected() {}
void TransferTab::writeUploadFile() {}
void TransferTab::importList() {}
void TransferTab::loadUploadFile() {}
void TransferTab::choosePayer() {}
