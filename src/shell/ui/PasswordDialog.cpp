/*
 * Collects the current password and the new one twice, and passes all three to
 * changeLoginPassword. The dialog makes no checks itself: the returned result says whether to
 * close, which fields to clear and where to put the cursor. Until the change succeeds, the dialog
 * stays open for another try.
 */
#include "shell/ui/PasswordDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/AppInfo.h"
#include "shell/LoginPassword.h"
#include "shell/ui/ShellStyle.h"

namespace {

// Builds one caption and field pair in the given grid row. The owner becomes the parent of both
// and so frees them; the caller just keeps the returned pointer. Each field gets its masking and
// length limit from setupPasswordField.
QLineEdit* addPasswordRow(QGridLayout* grid, QWidget* owner, int row, const char* labelName,
                          const QString& caption, const char* fieldName) {
    auto* label = new QLabel(caption, owner);
    label->setObjectName(QLatin1String(labelName));
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QLatin1String(fieldName));
    setupPasswordField(edit);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0, Qt::AlignRight);
    grid->addWidget(edit, row, 1);
    return edit;
}

}  // namespace

PasswordDialog::PasswordDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ctx(ctx) {
    setObjectName(QStringLiteral("frmPasswd"));
    setWindowTitle(kAppTitle + QStringLiteral(" 修改登录密码"));

    auto* frame = new QGroupBox(QStringLiteral("登录密码"), this);
    frame->setObjectName(QStringLiteral("fraPasswd"));
    auto* grid = new QGridLayout(frame);
    m_current = addPasswordRow(grid, frame, 0, "lblCurPasswd", QStringLiteral("当前登录密码："),
                               "txtCurPasswd");
    m_new = addPasswordRow(grid, frame, 1, "lblNewPasswd", QStringLiteral("新登录密码："),
                           "txtNewPasswd");
    m_repeat = addPasswordRow(grid, frame, 2, "lblReNewPasswd", QStringLiteral("确认新登录密码："),
                              "txtReNewPasswd");

    auto* modifyButton = new QPushButton(QStringLiteral("修改"), this);
    modifyButton->setObjectName(QStringLiteral("cmdModify"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("cmdClose"));
    // Leaves the modify button as the one that Enter presses, since it keeps the auto-default
    // setting of buttons in a QDialog.
    closeButton->setAutoDefault(false);
    connect(modifyButton, &QPushButton::clicked, this, &PasswordDialog::modify);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(modifyButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    // Needs the finished layout for its hint, and comes before centring, which depends on the
    // final size.
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
    centreOnScreen(this);
    m_current->setFocus();
}

QLineEdit* PasswordDialog::field(PasswordField which) const {
    switch (which) {
        case PasswordField::Current:
            return m_current;
        case PasswordField::New:
            return m_new;
        case PasswordField::Repeat:
            return m_repeat;
    }
    // Reached for a value that no case names, so modify() always gets a field it can focus.
    return m_current;
}

// Only a completed change closes the dialog.
void PasswordDialog::modify() {
    const PasswordChangeResult r =
        changeLoginPassword(m_ctx.db, m_ctx.ui, m_current->text(), m_new->text(), m_repeat->text());
    using O = PasswordChangeResult::Outcome;
    switch (r.outcome) {
        case O::Changed:
            accept();
            return;
        // These outcomes return with the fields as typed, so the same input can be submitted
        // again.
        case O::Failed:
        case O::LookupFailed:
            return;
        case O::Refused:
        case O::WrongCurrent:
            break;
    }
    // After a refusal or a wrong current password, the result decides field by field what must be
    // typed again; fields not flagged keep their text.
    if (r.clearCurrent) m_current->clear();
    if (r.clearNew) m_new->clear();
    if (r.clearRepeat) m_repeat->clear();
    // Selecting the text lets the next keystroke replace whatever was left in the field.
    QLineEdit* focus = field(r.focus);
    focus->setFocus();
    focus->selectAll();
}
