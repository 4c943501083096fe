#pragma once

#include <QWidget>

#include "common/AppContext.h"
#include "common/ui/MainForm.h"

// One tab of the main window. The main window owns the pages and calls their
// reload when the tab is chosen and clearGrid when it is left.
class TabPage : public QWidget {
    Q_OBJECT
public:
    TabPage(AppContext& ctx, MainForm& main, QWidget* parent = nullptr)
        : QWidget(parent), m_ctx(ctx), m_main(main) {}

    // The tab's reload procedure: rebuilds its grid from the store and writes
    // the status-bar panels.
    virtual void reload() = 0;
    // Clears the grid when the tab is left.
    virtual void clearGrid() = 0;

protected:
    AppContext& m_ctx;
    MainForm& m_main;
};
