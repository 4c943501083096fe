#pragma once

#include <QDialog>
#include <QList>

#include "shell/SystemInfo.h"

// The system facts, one per line, in a window of the program.
class SystemInfoWindow : public QDialog {
    Q_OBJECT
public:
    explicit SystemInfoWindow(const QList<SystemFact>& facts, QWidget* parent = nullptr);
};
