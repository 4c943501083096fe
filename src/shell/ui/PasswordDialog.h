#pragma once

#include <QDialog>

#include "common/AppContext.h"

class QLineEdit;
enum class PasswordField;
class QPushButton;

// frmPasswd: replaces the login password after checking the current one.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(AppContext& ctx, QWidget* parent = nullptr);

    void modify();  // cmdModify

private:
    QLineEdit* field(PasswordField which) const;

    AppContext& m_ctx;
    QLineEdit* m_current;
    QLineEdit* m_new;
    QLineEdit* m_repeat;
};
