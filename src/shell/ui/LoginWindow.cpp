/*
 * Opens the store, asks for the password and, on a team store, the user name, and hands over to
 * the main window once the login is accepted. The constructor decides between the two forms, and a
 * non-null m_user carries that decision to the layout, the focus and the check in login. A refused
 * login leaves the window open for another try; cancel closes the store and then the window. The
 * main window is given a connection of its own that can bring up a fresh login later.
 */
#include "shell/ui/LoginWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/AppInfo.h"
#include "shell/LoginPassword.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/ShellStyle.h"
#include "store/DBAccess.h"
#include "team/Team.h"

LoginWindow::LoginWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_ctx(ctx) {
    // The first use of the store: a store that cannot be opened ends the
    // program here, after "Database error".
    m_ctx.db.connect();

    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));

    m_title = new QLabel(kAppTitle, this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);

    // Only a team store has users; a store that did not open has none.
    const bool team = m_ctx.db.isConnected() && team::isTeamStore(m_ctx.db);
    QLabel* userCaption = nullptr;
    // m_user stays null without users, and the code below and login test it in place of asking the
    // store again.
    if (team) {
        userCaption = new QLabel(QStringLiteral("用户名(&U):"), this);
        userCaption->setObjectName(QStringLiteral("lblUser"));
        m_user = new QLineEdit(this);
        m_user->setObjectName(QStringLiteral("txtUser"));
        m_user->setMaxLength(32);
        userCaption->setBuddy(m_user);
    }

    auto* caption = new QLabel(QStringLiteral("密码(&P):"), this);
    caption->setObjectName(QStringLiteral("lblLabels1"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    setupPasswordField(m_password);
    caption->setBuddy(m_password);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("关闭"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setVerticalSpacing(14);
    layout->addWidget(m_title, 0, 0, 1, 4);
    // Counts the grid rows actually used: with a user name the fields take rows 1 and 2 and the
    // buttons row 3, without it the password takes row 1 and the buttons row 2.
    int row = 1;
    if (m_user) {
        layout->addWidget(userCaption, row, 0);
        layout->addWidget(m_user, row++, 1, 1, 3);
    }
    layout->addWidget(caption, row, 0);
    layout->addWidget(m_password, row++, 1, 1, 3);
    layout->addWidget(m_ok, row, 2);
    layout->addWidget(m_cancel, row, 3);
    layout->setColumnStretch(1, 1);

    connect(m_ok, &QPushButton::clicked, this, &LoginWindow::login);
    connect(m_cancel, &QPushButton::clicked, this, &LoginWindow::cancel);

    // Set after all widgets are in the layout, as the size hint depends on them; the width is at
    // least 360. Centring needs the final size and so comes next.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
    centreOnScreen(this);
    if (m_user) {
        setTabOrder(m_user, m_password);
        m_user->setFocus();
    } else {
        m_password->setFocus();
    }
}

void LoginWindow::login() {
    bool nameEmpty = false;
    const LoginOutcome outcome =
        m_user ? checkTeamLogin(m_ctx.db, m_ctx.ui, m_user->text(), m_password->text(), &nameEmpty)
               : checkLogin(m_ctx.db, m_ctx.ui, m_password->text());
    switch (outcome) {
        // nameEmpty can become true only through the team check, so on a store without users the
        // focus goes to the password and the null m_user is not touched.
        case LoginOutcome::Empty:
            (nameEmpty ? m_user : m_password)->setFocus();
            return;
        case LoginOutcome::BadForm:
        case LoginOutcome::Refused:
            // The user name is kept, so only the password has to be typed again.
            m_password->clear();
            m_password->setFocus();
            m_password->selectAll();
            return;
        case LoginOutcome::Accepted:
            break;
    }
    // Made without a parent, so that it does not go away with the login window; the attribute
    // below lets it delete itself when closed.
    auto* main = new MainWindow(m_ctx);
    main->setAttribute(Qt::WA_DeleteOnClose);
    // After a restore of a team store the login comes again, as at the start.
    connect(main, &MainWindow::logInAgainRequested, main, [&ctx = m_ctx] {
        auto* login = new LoginWindow(ctx);
        login->setAttribute(Qt::WA_DeleteOnClose);
        login->show();
    });
    // Shown before this window closes, so that a window is open throughout: by default Qt ends the
    // program when the last one closes.
    main->show();
    // The login window is not needed again during the run.
    m_password->clear();
    done(QDialog::Accepted);
}

void LoginWindow::cancel() {
    m_ctx.db.disconnect();
    // Calls done directly: reject is overridden to call cancel, so going through it would never
    // end.
    done(QDialog::Rejected);
}

// Without this override Esc would close the window and leave the store connected.
void LoginWindow::reject() { cancel(); }
