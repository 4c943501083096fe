#pragma once

#include <QStringList>
#include <functional>

#include "common/AppContext.h"
#include "common/ui/MainForm.h"

// A main window stand-in for testing one tab or dialog alone: records which
// procedures were called and keeps the status panels. `onReset` lets a test
// route a reload to the tab under test.
class FakeMainForm : public MainForm {
public:
    explicit FakeMainForm(AppContext& ctx) : m_ctx(ctx) {}

    QStringList calls;
    std::function<void(const QString&)> onReset;

    void resetPaymentB2B() override { record("resetPaymentB2B"); }
    void resetLaborage() override { record("resetLaborage"); }
    void resetPayAccList() override { record("resetPayAccList"); }
    void resetPayeeAccList() override { record("resetPayeeAccList"); }
    void resetEmployeeList() override { record("resetEmployeeList"); }
    void resetUserRemarkList() override { record("resetUserRemarkList"); }
    void resetBillPaymentB2B() override { record("resetBillPaymentB2B"); }
    void resetBillOutPaymentB2B() override { record("resetBillOutPaymentB2B"); }
    void selectTab(int index) override { calls << QStringLiteral("selectTab %1").arg(index); }
    void setStatusPanels(const StatusPanels& panels) override { m_ctx.panels = panels; }
    QString batchState;
    void setBatchState(const QString& text) override { batchState = text; }

private:
    void record(const char* name) {
        const QString n = QString::fromLatin1(name);
        calls << n;
        if (onReset) onReset(n);
    }
    AppContext& m_ctx;
};
