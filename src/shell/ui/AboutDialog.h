#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "shell/SystemInfo.h"

class UserInterface;

// frmAbout: title, version and purpose of the program, and the facts of the
// system it runs on.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(UserInterface& ui, QWidget* parent = nullptr);

    void showSystemInfo();  // cmdSysInfo

    // Where the system facts come from; tests put their own.
    using SystemInfoSource = std::function<QList<SystemFact>()>;
    void setSystemInfoSource(SystemInfoSource source) { m_systemInfo = std::move(source); }

private:
    UserInterface& m_ui;
    SystemInfoSource m_systemInfo;
};
