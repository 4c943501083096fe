#pragma once

#include <QIcon>
#include <QImage>

class QLineEdit;
class QWidget;

// Small pieces of look shared by the shell's windows.

// A login-password field: typed characters show as "*", at most 8 of them.
void setupPasswordField(QLineEdit* edit);

// Moves a top-level window to the centre of its screen.
void centreOnScreen(QWidget* window);

// The program's icon and the toolbar's key for the password change, drawn
// here so that the program needs no image files.
QIcon appIcon();
// The program's icon at one size, also for the desktop menu's icon files.
QImage appIconImage(int size);
QIcon passwordIcon();
