#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The port between the rules and a person. Every message box, question, file
// chooser, certificate choice and PIN prompt of the system goes through it, so
// the rules never touch a widget: the desktop program answers with real dialogs,
// the command-line companion with the terminal, the tests from a script.

inline const QString kAppCaption = QStringLiteral("恒川银行");

enum class MsgIcon { None, Information, Warning, Error, Question };

// The kinds of file whose folder the choosers remember, each apart: a clerk
// keeps the lists from other systems in one place and the upload files in
// another.
enum class FileKind { List, UploadFile, ReviewSheet, Export, Backup };

// What the certificate chooser shows of one certificate.
struct CertificateInfo {
    QString subject;
    QString issuer;
    QString serialHex;  // upper-case hexadecimal
    QDateTime notBefore;
    QDateTime notAfter;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A modal box with only an OK button.
    virtual void message(const QString& text, const QString& caption = kAppCaption,
                         MsgIcon icon = MsgIcon::None) = 0;

    // OK and Cancel with the question icon; true only on OK.
    virtual bool question(const QString& text, const QString& caption = kAppCaption) = 0;

    // The bare choosers. `filterDescription` reads like "PLZ (*.PLZ)" and
    // `pattern` like "*.plz". They return the empty text when cancelled; the
    // overwrite question and the extension rules live in common/FileChooser.
    virtual QString chooseOpenFile(const QString& filterDescription, const QString& pattern) = 0;
    virtual QString chooseSaveFile(const QString& filterDescription, const QString& pattern) = 0;
    // Said just before a chooser opens: the kind of file it is for, so that it
    // can start in the folder where the user last chose one of that kind.
    virtual void setChooserKind(FileKind kind) {}

    // Index into `certificates` of the user's choice, or -1 when cancelled.
    virtual int chooseCertificate(const QList<CertificateInfo>& certificates) = 0;

    // The PIN or password for `what` (a token label or a file name); nothing
    // when cancelled. The caller wipes the text after use and never keeps it.
    virtual std::optional<QString> askSecret(const QString& prompt, const QString& what) = 0;
    // The password of the database server's user named in `what`, asked when
    // the server wants one and libpq's password file has none. Never taken
    // from a file given for the signing PIN: that secret belongs to the key.
    virtual std::optional<QString> askStorePassword(const QString& prompt, const QString& what) {
        return askSecret(prompt, what);
    }

    // A line of visible text, such as the reason a batch is sent back; nothing
    // when cancelled. A port that cannot ask answers as Cancel.
    virtual std::optional<QString> askText(const QString& prompt,
                                           const QString& caption = kAppCaption) {
        return std::nullopt;
    }

    // Opens `url` in the desktop's own program for it (a folder in the file
    // manager); false when it could not. A port without a desktop cannot.
    virtual bool openUrl(const QUrl& url) { return false; }

    // Long work: start with a label and a maximum, then report the position.
    // Implementations may ignore them; the desktop keeps the window responsive.
    virtual void progressStart(const QString& label, int maximum) {}
    virtual void progressStep(int position) {}
    virtual void progressEnd() {}
};

// A port with nobody behind it, for work done without a window: its messages
// are kept (a caller may report them), every question is answered Cancel and
// every chooser and prompt is cancelled.
class CollectingUserInterface : public UserInterface {
public:
    QStringList texts;
    void message(const QString& text, const QString&, MsgIcon) override { texts << text; }
    bool question(const QString&, const QString&) override { return false; }
    QString chooseOpenFile(const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&) override { return {}; }
    int chooseCertificate(const QList<CertificateInfo>&) override { return -1; }
    std::optional<QString> askSecret(const QString&, const QString&) override {
        return std::nullopt;
    }
};
