/*
 * Binds the shared bill tab to the received batch and its control names.
 */
#include "billpool/ui/BillPoolTab.h"

BillPoolTab::BillPoolTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : BillTab(ctx, main, billpool::BillKind::Received, QStringLiteral("BillPool"),
              QStringLiteral("billLabel1"), parent) {}
