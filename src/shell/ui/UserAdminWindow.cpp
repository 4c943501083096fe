/*
 * Shows the users of a team store in a table and lets one be added, disabled, enabled or given a
 * new password. Each command collects its input here and hands it to the functions of `team`,
 * which work on the database and are given the user interface for messages. After adding, enabling
 * or disabling, the table is read afresh from the store, so the table widget holds the only copy
 * of the list. The chosen row's name is the key for the commands, and its state text decides which
 * buttons are offered.
 */
#include "shell/ui/UserAdminWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/UserInterface.h"
#include "shell/ui/ShellStyle.h"
#include "team/Team.h"

namespace {

// The order is shared by the header labels and the cells filled in reload(). ColState must stay
// last before ColCount, because the loop that sizes columns to their contents stops just before
// it.
enum Column { ColName, ColDisplay, ColRoles, ColState, ColCount };

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in one of the
    // line edits could press one of them, such as the one that disables a user.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

UserAdminWindow::UserAdminWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_list(new QTableWidget(0, ColCount, this)) {
    setObjectName(QStringLiteral("frmUsers"));
    setWindowTitle(QStringLiteral("用户管理"));

    m_list->setObjectName(QStringLiteral("lstUsers"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("用户名"), QStringLiteral("显示名"),
                                       QStringLiteral("角色"), QStringLiteral("状态")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 8);
    // Each column as wide as its longest text, never narrower than a short
    // name; the state takes the rest, so that a click right of a name still
    // chooses its user.
    QHeaderView* header = m_list->horizontalHeader();
    header->setMinimumSectionSize(
        m_list->fontMetrics().horizontalAdvance(QStringLiteral("用户名用户名")));
    // Covers name, display name and roles; the state column is stretched separately below.
    for (int c = ColName; c < ColState; ++c)
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColState, QHeaderView::Stretch);

    m_disable = button(this, "cmdDisableUser", QStringLiteral("停用"));
    m_enable = button(this, "cmdEnableUser", QStringLiteral("启用"));
    m_setPassword = button(this, "cmdSetPassword", QStringLiteral("设置密码…"));
    QPushButton* close = button(this, "cmdClose", QStringLiteral("关闭"));
    auto* userButtons = new QHBoxLayout;
    userButtons->addWidget(m_disable);
    userButtons->addWidget(m_enable);
    userButtons->addWidget(m_setPassword);
    userButtons->addStretch();
    userButtons->addWidget(close);

    auto* add = new QGroupBox(QStringLiteral("新增用户"), this);
    m_name = new QLineEdit(add);
    m_name->setObjectName(QStringLiteral("txtName"));
    m_name->setMaxLength(32);
    m_display = new QLineEdit(add);
    m_display->setObjectName(QStringLiteral("txtDisplay"));
    m_display->setMaxLength(32);
    m_maker = new QCheckBox(team::roleCaption(team::Role::Maker), add);
    m_maker->setObjectName(QStringLiteral("chkMaker"));
    m_checker = new QCheckBox(team::roleCaption(team::Role::Checker), add);
    m_checker->setObjectName(QStringLiteral("chkChecker"));
    m_admin = new QCheckBox(team::roleCaption(team::Role::Admin), add);
    m_admin->setObjectName(QStringLiteral("chkAdmin"));
    m_password = new QLineEdit(add);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    setupPasswordField(m_password);
    m_repeat = new QLineEdit(add);
    m_repeat->setObjectName(QStringLiteral("txtRepeat"));
    setupPasswordField(m_repeat);
    QPushButton* addButton = button(add, "cmdAddUser", QStringLiteral("新增"));

    auto* roles = new QHBoxLayout;
    roles->addWidget(m_maker);
    roles->addWidget(m_checker);
    roles->addWidget(m_admin);
    roles->addStretch();
    auto* form = new QGridLayout(add);
    form->addWidget(new QLabel(QStringLiteral("用户名:"), add), 0, 0);
    form->addWidget(m_name, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("显示名:"), add), 0, 2);
    form->addWidget(m_display, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("角色:"), add), 1, 0);
    form->addLayout(roles, 1, 1, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("密码:"), add), 2, 0);
    form->addWidget(m_password, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("确认密码:"), add), 2, 2);
    form->addWidget(m_repeat, 2, 3);
    form->addWidget(addButton, 3, 3, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(userButtons);
    layout->addWidget(add);

    connect(m_disable, &QPushButton::clicked, this, &UserAdminWindow::disableUser);
    connect(m_enable, &QPushButton::clicked, this, &UserAdminWindow::enableUser);
    connect(m_setPassword, &QPushButton::clicked, this, &UserAdminWindow::setUserPassword);
    connect(addButton, &QPushButton::clicked, this, &UserAdminWindow::addUser);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // chosenName() depends on both the selection and the current row, which Qt changes in separate
    // steps. Listening to both signals keeps the buttons right whichever changes last.
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &UserAdminWindow::enableCommands);
    connect(m_list, &QTableWidget::currentCellChanged, this, &UserAdminWindow::enableCommands);

    resize(620, 460);
    // Comes after the buttons are created, since reload() ends in enableCommands(), which uses
    // them.
    reload();
}

// Rebuilds the table and chooses the same user again by name, not by row: if a new user pushes the
// chosen one from row 2 to row 3, row 3 becomes current. When the users can't be read, the table
// stays empty and the three user commands are disabled.
void UserAdminWindow::reload() {
    // Taken before the rows are removed, as the name exists only in the table.
    const QString chosen = chosenName();
    m_list->clearSelection();
    m_list->setRowCount(0);
    const std::optional<QList<team::User>> users = team::users(m_ctx.db);
    if (users) {
        m_list->setRowCount(users->size());
        for (int row = 0; row < users->size(); ++row) {
            const team::User& u = users->at(row);
            // In the order of Column. enableCommands() compares the state text with "启用", so a
            // change of wording here has to be made there too.
            const QString cells[ColCount] = {
                u.name, u.display, team::roleCaptions(u.roles),
                u.enabled ? QStringLiteral("启用") : QStringLiteral("已停用")};
            for (int c = 0; c < ColCount; ++c)
                m_list->setItem(row, c, new QTableWidgetItem(cells[c]));
            // Done once all cells of the row are set: it fires the signals that run
            // enableCommands(), which reads the row's state cell.
            if (u.name == chosen) m_list->setCurrentCell(row, ColName);
        }
    }
    // Nobody is chosen unless the user chose them: the view would otherwise
    // make the first row current without selecting it.
    if (chosenName().isEmpty()) m_list->setCurrentItem(nullptr);
    // Called directly because the signals fire only on a change; a first load that finds no users
    // would otherwise leave the buttons enabled.
    enableCommands();
}

// Empty when nobody is chosen. A current row isn't enough, since it can remain after its selection
// is cleared, so a selection is required as well.
QString UserAdminWindow::chosenName() const {
    const int row = m_list->currentRow();
    if (row < 0 || !m_list->item(row, ColName) || m_list->selectedItems().isEmpty()) return {};
    return m_list->item(row, ColName)->text();
}

void UserAdminWindow::enableCommands() {
    const int row = m_list->currentRow();
    const bool chosen = !chosenName().isEmpty();
    // `chosen` is tested first: with no current row, row is -1 and item() returns null.
    const bool enabled = chosen && m_list->item(row, ColState)->text() == QStringLiteral("启用");
    m_disable->setEnabled(chosen && enabled);
    // Needs `chosen` too, because `enabled` is also false when there is no chosen user.
    m_enable->setEnabled(chosen && !enabled);
    m_setPassword->setEnabled(chosen);
}

// Adds a user from the form. The fields are cleared only on success, so after a refusal the
// entries can be corrected and sent again.
void UserAdminWindow::addUser() {
    QList<team::Role> roles;
    if (m_maker->isChecked()) roles << team::Role::Maker;
    if (m_checker->isChecked()) roles << team::Role::Checker;
    if (m_admin->isChecked()) roles << team::Role::Admin;
    // Spaces around the name and the display name are dropped, so " li " becomes "li"; the
    // password is passed exactly as typed.
    const QString name = m_name->text().trimmed();
    // The name, the roles and the password's form are the rules' to check;
    // only the two typings of the password are this window's.
    if (m_password->text() != m_repeat->text()) {
        m_ctx.ui.message(QStringLiteral("两次输入的密码不一致，请重新输入"));
        m_repeat->clear();
        m_repeat->setFocus();
        return;
    }
    if (!team::addUser(m_ctx.db, m_ctx.ui, name, roles, m_password->text(),
                       m_display->text().trimmed()))
        return;
    for (QLineEdit* e : {m_name, m_display, m_password, m_repeat}) e->clear();
    for (QCheckBox* c : {m_maker, m_checker, m_admin}) c->setChecked(false);
    // The user chosen before stays chosen; the new one is only listed.
    reload();
}

// Asks first, and a refusal changes nothing. The reload follows whatever the outcome, so the row
// shows the state the store really holds.
void UserAdminWindow::disableUser() {
    const QString name = chosenName();
    if (name.isEmpty()) return;
    if (!m_ctx.ui.question(QStringLiteral("停用后用户%1不能再登录，是否继续？").arg(name))) return;
    team::setUserEnabled(m_ctx.db, m_ctx.ui, name, false);
    reload();
}

// Works like disableUser() but without a question. Once the reload shows the user as enabled, the
// two buttons swap.
void UserAdminWindow::enableUser() {
    const QString name = chosenName();
    if (name.isEmpty()) return;
    team::setUserEnabled(m_ctx.db, m_ctx.ui, name, true);
    reload();
}

// Asks for the password twice and changes nothing if either prompt is cancelled or the two differ.
// No reload is needed, as the table shows nothing of the password.
void UserAdminWindow::setUserPassword() {
    const QString name = chosenName();
    if (name.isEmpty()) return;
    std::optional<QString> first =
        m_ctx.ui.askSecret(QStringLiteral("请输入用户%1的新密码").arg(name), QString());
    // Only a missing value counts as cancelled; an empty password goes on to the comparison and
    // then to the rules.
    if (!first) return;
    std::optional<QString> second =
        m_ctx.ui.askSecret(QStringLiteral("请再次输入用户%1的新密码").arg(name), QString());
    if (!second) return;
    if (*first != *second) {
        m_ctx.ui.message(QStringLiteral("两次输入的密码不一致，请重新输入"));
        return;
    }
    // The rules say that it was changed, or why not.
    team::setPassword(m_ctx.db, m_ctx.ui, name, *first);
}
