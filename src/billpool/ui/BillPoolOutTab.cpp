/*
 * Binds the shared bill tab to the issued batch and its control names.
 */
#include "billpool/ui/BillPoolOutTab.h"

BillPoolOutTab::BillPoolOutTab(AppContext& ctx, MainForm& main, QWidget* parent)
    : BillTab(ctx, main, billpool::BillKind::Issued, QStringLiteral("BillPoolOut"),
              QStringLiteral("Label1"), parent) {}
