/*
 * Builds the fixed-size About box in its constructor and opens the window of system facts on
 * request. The facts come from a replaceable function that is called at each click, not when the
 * box is built, so changing values such as free memory are current.
 */
#include "shell/ui/AboutDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/UserInterface.h"
#include "shell/AppInfo.h"
#include "shell/ui/ShellStyle.h"
#include "shell/ui/SystemInfoWindow.h"

// The lambda is needed because systemInfo takes a parameter with a default value, which a function
// object without arguments could not supply by itself.
AboutDialog::AboutDialog(UserInterface& ui, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_ui(ui),
      m_systemInfo([] { return systemInfo(); }) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于 汇单通"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setPixmap(appIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* title = new QLabel(kAppTitle, this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = title->font();
    // Scales the widget's own font, so the title keeps its proportion to the other labels.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title->setFont(titleFont);

    auto* version = new QLabel(QStringLiteral("版本 ") + appVersionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));

    const QString bank = QStringLiteral("恒川银行");
    auto* description =
        new QLabel(QStringLiteral("本程序由") + bank + QStringLiteral("开发") + QLatin1Char('\n') +
                       QStringLiteral("用于") + bank + QStringLiteral("企业网银用户脱机使用"),
                   this);
    description->setObjectName(QStringLiteral("lblDescription"));

    auto* disclaimer = new QLabel(
        QStringLiteral("本程序只在本机准备批量指令文件，不连接网络。生成的上传文件须经"
                       "企业网银上传并经银行处理后方才生效。上传前请逐笔核对账号、户名和金额。"),
        this);
    disclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    disclaimer->setWordWrap(true);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* sysInfo = new QPushButton(QStringLiteral("系统信息(&S)..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // Buttons in a dialog are auto-default and would take over Enter when focused; this keeps
    // Enter with cmdOK.
    sysInfo->setAutoDefault(false);
    // Enter and Esc both close the box through cmdOK.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(sysInfo, &QPushButton::clicked, this, &AboutDialog::showSystemInfo);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(sysInfo);
    buttons->addStretch();

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(16);
    // The icon spans the three text rows, the disclaimer runs below icon and text, and the buttons
    // fill a third column over all four rows.
    layout->addWidget(icon, 0, 0, 3, 1);
    layout->addWidget(title, 0, 1);
    layout->addWidget(version, 1, 1);
    layout->addWidget(description, 2, 1);
    layout->addWidget(disclaimer, 3, 0, 1, 2);
    layout->addLayout(buttons, 0, 2, 4, 1);
    layout->setColumnStretch(1, 1);

    // Has to come last, as the size hint depends on the finished layout. The width is at least
    // 460; the 0 leaves the height to the hint.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

void AboutDialog::showSystemInfo() {
    // Calling an empty std::function would throw, so a missing source is treated like one without
    // facts.
    const QList<SystemFact> facts = m_systemInfo ? m_systemInfo() : QList<SystemFact>();
    if (facts.isEmpty()) {
        m_ui.message(QStringLiteral("此时系统信息不可用"));
        return;
    }
    auto* window = new SystemInfoWindow(facts, this);
    // open() returns at once, so the window must outlive this method. It deletes itself when
    // closed, or goes with the dialog that is its parent.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}
