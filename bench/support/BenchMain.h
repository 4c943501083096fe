#pragma once

#include <functional>

#include "common/AppContext.h"
#include "common/ui/MainForm.h"

// The main window of the benchmark programs: keeps the status panels in the
// context and reloads the transfer list through `reloadTransfers` when set;
// every other call does nothing.
class BenchMain : public MainForm {
public:
    explicit BenchMain(AppContext& ctx) : m_ctx(ctx) {}
    std::function<void()> reloadTransfers;
    void resetPaymentB2B() override {
        if (reloadTransfers) reloadTransfers();
    }
    void resetLaborage() override {}
    void resetPayAccList() override {}
    void resetPayeeAccList() override {}
    void resetEmployeeList() override {}
    void resetUserRemarkList() override {}
    void resetBillPaymentB2B() override {}
    void resetBillOutPaymentB2B() override {}
    void selectTab(int) override {}
    void setStatusPanels(const StatusPanels& panels) override { m_ctx.panels = panels; }

private:
    AppContext& m_ctx;
};
