/*
 * Shows local HTML documents in a window with back, forward and home buttons, and writes facts of
 * this installation into them while they load. setFacts hands the facts to the browser,
 * showDocument gives it a path, and loadResource then replaces the marked texts in what was read;
 * a followed link takes the same way. Facts therefore have to be set before the document they are
 * meant for is shown.
 */
#include "shell/ui/HelpViewer.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include "shell/AppInfo.h"
#include "shell/ui/ShellStyle.h"

namespace {

// A browser that fills the facts into every HTML document it loads, links
// followed inside the viewer included.
class FactBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    // Keyed by the class name of the span to fill; the value is plain text and is escaped when it
    // is inserted.
    QHash<QString, QString> facts;

    QVariant loadResource(int type, const QUrl& name) override {
        QVariant resource = QTextBrowser::loadResource(type, name);
        // Images and style sheets come through here as well and are passed on untouched.
        if (type != QTextDocument::HtmlResource || facts.isEmpty()) return resource;
        QString html = resource.typeId() == QMetaType::QString
                           ? resource.toString()
                           : QString::fromUtf8(resource.toByteArray());
        for (auto fact = facts.cbegin(); fact != facts.cend(); ++fact) {
            // The key is escaped so that characters in it are matched literally. The content may
            // hold no other tag, because the match stops at the next opening bracket; a span with
            // markup inside stays as written.
            const QRegularExpression span(QStringLiteral("(<span class=\"%1\">)[^<]*(</span>)")
                                              .arg(QRegularExpression::escape(fact.key())));
            html.replace(
                span, QStringLiteral("\\1") + fact.value().toHtmlEscaped() + QStringLiteral("\\2"));
        }
        return html;
    }
};

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(kAppTitle + QStringLiteral(" 帮助"));

    m_browser = new FactBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);

    auto* bar = new QToolBar(this);
    QAction* back =
        bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("后退"));
    QAction* forward =
        bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("前进"));
    QAction* home =
        bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("首页"));
    // There is no history yet; from here on the browser's two signals below switch the buttons.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(home, &QAction::triggered, m_browser, &QTextBrowser::home);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_browser);
    resize(820, 640);
}

void HelpViewer::setFacts(const QHash<QString, QString>& facts) {
    // The cast holds because the constructor makes m_browser a FactBrowser and nothing here
    // replaces it. A page already on display is not filled again.
    static_cast<FactBrowser*>(m_browser)->facts = facts;
}

void HelpViewer::showDocument(const QString& path) {
    m_path = path;
    if (QFileInfo::exists(path)) {
        m_browser->setSource(QUrl::fromLocalFile(path));
    } else {
        // Empties the history, which turns off back and forward while the message stands in place
        // of a document.
        m_browser->clearHistory();
        m_browser->setHtml(
            QStringLiteral("<p>找不到帮助文档“%1”，请确认它与程序在同一文件夹中。</p>")
                .arg(QFileInfo(path).fileName().toHtmlEscaped()));
    }
    // Only a hidden window is centred, so one the user has moved stays where it is.
    if (!isVisible()) centreOnScreen(this);
    // A viewer the user minimised stays minimised through show() and raise():
    // the command would seem to do nothing. It is restored as it was before,
    // maximised or not.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
