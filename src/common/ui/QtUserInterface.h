#pragma once

#include <QFileDialog>
#include <QPointer>

#include "common/FileChooser.h"
#include "common/UserInterface.h"

class QFontMetrics;
class QProgressDialog;
class QWidget;

// The port answered with real dialogs: message boxes with the given caption and
// icon and only OK, questions with OK and Cancel, the file choosers, the
// certificate list, a hidden-text prompt for PINs and a progress window. Each
// dialog is centred on the window that is active when it opens.
class QtUserInterface : public UserInterface {
public:
    void message(const QString& text, const QString& caption = kAppCaption,
                 MsgIcon icon = MsgIcon::None) override;
    bool question(const QString& text, const QString& caption = kAppCaption) override;
    QString chooseOpenFile(const QString& filterDescription, const QString& pattern) override;
    QString chooseSaveFile(const QString& filterDescription, const QString& pattern) override;
    void setChooserKind(FileKind kind) override { m_kind = kind; }
    int chooseCertificate(const QList<CertificateInfo>& certificates) override;
    std::optional<QString> askSecret(const QString& prompt, const QString& what) override;
    std::optional<QString> askText(const QString& prompt, const QString& caption) override;
    bool openUrl(const QUrl& url) override;
    void progressStart(const QString& label, int maximum) override;
    void progressStep(int position) override;
    void progressEnd() override;

    // The chooser filter: "PLZ (*.PLZ)" and "*.plz" give "PLZ (*.plz *.PLZ)", so
    // that both spellings of the extension show on case-sensitive file systems.
    static QString fileDialogFilter(const QString& filterDescription, const QString& pattern);

    // Where each kind of chooser starts and is remembered; without it, or for a
    // kind never chosen (or whose folder is gone), in the user's documents
    // folder or else the home folder: never the program's own folder, which an
    // installed program's user cannot write.
    void setChooserFolders(ChooserFolders* folders) { m_folders = folders; }
    static QString defaultStartFolder();
    // The room a title bar takes beside its caption (window icon, buttons,
    // frame), for a caption in `titleFont`: message boxes and questions are at
    // least as wide as their caption's text and this.
    static int captionDecorationWidth(const QFontMetrics& titleFont);

private:
    static QWidget* dialogParent();
    QString startFolder() const;
    QString chooseAndRemember(QFileDialog::AcceptMode mode, const QString& filterDescription,
                              const QString& pattern);
    QPointer<QProgressDialog> m_progress;
    ChooserFolders* m_folders = nullptr;
    FileKind m_kind = FileKind::Export;
};
