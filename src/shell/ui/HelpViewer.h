#pragma once

#include <QHash>
#include <QWidget>

class QTextBrowser;

// The program's own viewer for its HTML help documents: the help start page,
// and the user guide where the desktop has no program for it. Links between
// the documents are followed inside the viewer.
class HelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the document and brings the window to the front, restored when it
    // was minimised. A missing file is said in the window itself.
    void showDocument(const QString& path);
    QString shownPath() const { return m_path; }

    // Texts of this installation filled into the documents as they are shown:
    // the content of every <span class="KEY">...</span> becomes the value of
    // KEY (HTML-escaped), for example the store in use for "store-path". The
    // documents keep a general text there for a reader without the program.
    void setFacts(const QHash<QString, QString>& facts);

private:
    QTextBrowser* m_browser;
    QString m_path;
};
