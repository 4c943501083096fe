#pragma once

#include <QString>
#include <QTextStream>

#include "common/UserInterface.h"

// The UI port of the command-line companion. Messages go to standard error as
// the system's own texts; a question is answered OK only with --yes; the
// choosers return the paths given on the command line; the PIN comes from a
// file or from the terminal without echo, never from an argument.
class TerminalUi : public UserInterface {
public:
    explicit TerminalUi(bool assumeYes) : m_yes(assumeYes) {}

    void setOpenPath(const QString& path) { m_openPath = path; }
    void setSavePath(const QString& path) { m_savePath = path; }
    void setPinFile(const QString& path) { m_pinFile = path; }

    // Whether any question was declined (the command then stops as on Cancel).
    bool declined() const { return m_declined; }
    int messageCount() const { return m_messages; }

    void message(const QString& text, const QString& caption, MsgIcon icon) override;
    bool question(const QString& text, const QString& caption) override;
    QString chooseOpenFile(const QString& description, const QString& pattern) override;
    QString chooseSaveFile(const QString& description, const QString& pattern) override;
    int chooseCertificate(const QList<CertificateInfo>& certificates) override;
    std::optional<QString> askSecret(const QString& prompt, const QString& what) override;
    // Always from the terminal: the --pin-file is the signing key's.
    std::optional<QString> askStorePassword(const QString& prompt, const QString& what) override;
    // The text given on the command line (such as --reason), else a line typed
    // at the terminal.
    void setText(const QString& text) { m_text = text; }
    std::optional<QString> askText(const QString& prompt, const QString& caption) override;
    void progressStart(const QString& label, int maximum) override;
    void progressStep(int position) override;
    void progressEnd() override;

    // A password from the first line of `file` ("-" for standard input), or
    // typed on the terminal without echo after `prompt` when `file` is empty;
    // nothing, after saying why, when neither gave one. `option` names the
    // option that gives the file, for the message without a terminal.
    std::optional<QString> readPassword(const QString& file, const QString& prompt,
                                        const QString& option);

private:
    bool m_yes;
    bool m_declined = false;
    int m_messages = 0;
    QString m_openPath;
    QString m_savePath;
    QString m_pinFile;
    std::optional<QString> m_text;
    bool m_pinFileUsed = false;
    int m_progressMax = 0;
    int m_lastPercent = -1;
    bool m_progressShown = false;
};
