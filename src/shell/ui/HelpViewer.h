#pragma once

#include <QWidget>

class QTextBrowser;

// The program's own viewer for its HTML help documents: the help start page,
// and the user guide where the desktop has no program for it. Links between
// the documents are followed inside the viewer.
class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the document and brings the window to the front. A missing file
    // is said in the window itself.
    void showDocument(const QString& path);
    QString shownPath() const { return m_path; }

private:
    QTextBrowser* m_browser;
    QString m_path;
};
