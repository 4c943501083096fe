#pragma once

#include "common/AppContext.h"

class QMenu;

// What the tabs, editors and dialogs may ask of the main window: its public
// reload procedures, the tab switch and the status bar. The main window
// implements it; tab tests may put a small fake in its place.
class MainForm {
public:
    virtual ~MainForm() = default;

    virtual void resetPaymentB2B() = 0;
    virtual void resetLaborage() = 0;
    virtual void resetPayAccList() = 0;
    virtual void resetPayeeAccList() = 0;  // the Click of PayeeAccList_tabAccType
    virtual void resetEmployeeList() = 0;
    virtual void resetUserRemarkList() = 0;
    virtual void resetBillPaymentB2B() = 0;
    virtual void resetBillOutPaymentB2B() = 0;

    // Selects a tab of SSTabMain (0 to 7), running the tab switch.
    virtual void selectTab(int index) = 0;

    // Writes the six status-bar panels (into the AppContext and on screen).
    virtual void setStatusPanels(const StatusPanels& panels) = 0;

    // The state of the batch shown (制单中, 待复核, 已复核) beside the panels, on
    // a team store; the empty text takes it away.
    virtual void setBatchState(const QString& text) {}
};
