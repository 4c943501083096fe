#pragma once

#include <QDialog>

#include "common/AppContext.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

// 用户管理 (frmUsers), an administrator's window on a team store: the users
// with their roles and state, a new user's fields, and 停用, 启用 and 设置密码
// for the user chosen in the list. Every command is the team rules' own, which
// check that the actor is an administrator and say why they refuse.
class UserAdminWindow : public QDialog {
    Q_OBJECT
public:
    explicit UserAdminWindow(AppContext& ctx, QWidget* parent = nullptr);

    void reload();           // the list from the store
    void addUser();          // cmdAddUser
    void disableUser();      // cmdDisableUser
    void enableUser();       // cmdEnableUser
    void setUserPassword();  // cmdSetPassword: asked twice through the UI port

    QTableWidget* list() const { return m_list; }

private:
    QString chosenName() const;
    void enableCommands();

    AppContext& m_ctx;
    QTableWidget* m_list;
    QLineEdit* m_name;
    QLineEdit* m_display;
    QCheckBox* m_maker;
    QCheckBox* m_checker;
    QCheckBox* m_admin;
    QLineEdit* m_password;
    QLineEdit* m_repeat;
    QPushButton* m_disable;
    QPushButton* m_enable;
    QPushButton* m_setPassword;
};
