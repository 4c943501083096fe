#pragma once

#include <QIcon>
#include <QImage>
#include <QPainterPath>

class QLineEdit;
class QWidget;

// Small pieces of look shared by the shell's windows.

// A login-password field: typed characters show as "*", at most 8 of them.
void setupPasswordField(QLineEdit* edit);

// The program's name. No display name is set: the desktop would append it to
// every window and box title, and the titles are exactly the captions
// ("用户登录", "恒川银行" ...).
void setUpApplicationIdentity();
// The program's icon, for every window without an icon of its own. With
// `firstWindow`, it is drawn once that window has been painted: drawing it
// takes about as long as showing the login window, which should be seen first.
void setApplicationIcon(QWidget* firstWindow = nullptr);

// Moves a top-level window to the centre of its screen.
void centreOnScreen(QWidget* window);

// The program's icon and the toolbar's key for the password change, drawn
// here so that the program needs no image files.
QIcon appIcon();
// The program's icon at one size, also for the desktop menu's icon files: a
// rounded square of the colour with the character "汇", whose outline (at
// `size` pixels) the scalable icon file takes as well.
QImage appIconImage(int size);
QColor appIconColour();
QPainterPath appIconGlyph(int size);
QIcon passwordIcon();
