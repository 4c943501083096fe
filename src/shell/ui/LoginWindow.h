#pragma once

#include <QDialog>

#include "common/AppContext.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The program's entry: the login window frmLogin. Opening it opens the store;
// a password that verifies opens the main window and closes this one. On a
// team store it asks the user name (txtUser) above the password.
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoginWindow(AppContext& ctx, QWidget* parent = nullptr);

    void login();   // cmdOK
    void cancel();  // cmdCancel: closes the store and the window; the program ends

    // Esc and the window frame's close button end the program as cmdCancel does.
    void reject() override;

private:
    AppContext& m_ctx;
    QLabel* m_title;
    QLineEdit* m_user = nullptr;  // a team store's only
    QLineEdit* m_password;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
