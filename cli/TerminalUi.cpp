/*
 * Puts the program's questions, messages, file choices and secrets on a terminal. Texts go to
 * standard error, which leaves standard output to the commands' results. A secret comes from the
 * first line of a file when one is named, and otherwise from /dev/tty with echo off. The object
 * remembers what happened during the run: messages are counted, a declined question stays noted,
 * and preset paths and text are handed out once, so a second request finds them gone.
 */
#include "TerminalUi.h"

#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>

#include "common/BoundedInput.h"

namespace {

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// Reads one line from the terminal with echo off; nothing when there is no
// terminal (`*noTerminal` then says so) or it was closed.
std::optional<QString> readHiddenLine(const QString& prompt, bool* noTerminal) {
    // /dev/tty is opened instead of standard input, so a hidden prompt works while standard input
    // is redirected.
    FILE* tty = std::fopen("/dev/tty", "r+");
    *noTerminal = !tty;
    if (!tty) return std::nullopt;
    const int fd = fileno(tty);
    termios old{};
    const bool haveTermios = tcgetattr(fd, &old) == 0;
    if (haveTermios) {
        termios quiet = old;
        quiet.c_lflag &= ~ECHO;
        // TCSAFLUSH drops input typed before echo went off, so keys pressed early do not end up in
        // the secret.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt.toLocal8Bit().constData(), tty);
    // A stream opened for both reading and writing must be flushed before it turns from output to
    // input.
    std::fflush(tty);
    char buffer[256];
    const bool got = std::fgets(buffer, sizeof buffer, tty) != nullptr;
    // Has to run at end of input too, or the terminal would be left without echo.
    if (haveTermios) tcsetattr(fd, TCSAFLUSH, &old);
    std::fputs("\n", tty);
    std::fclose(tty);
    QString line = got ? QString::fromLocal8Bit(buffer) : QString();
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    // Pressing Enter alone gives an empty string, which is a typed answer; nothing stands for no
    // input at all.
    if (!got) return std::nullopt;
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return line;
}

}  // namespace

void TerminalUi::message(const QString& text, const QString& caption, MsgIcon icon) {
    ++m_messages;
    QString shown = text;
    // The system's texts break lines with LF CR.
    shown.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    if (caption != kAppCaption) shown = caption + QLatin1String(": ") + shown;
    err() << shown << Qt::endl;
}

bool TerminalUi::question(const QString& text, const QString&) {
    err() << text << (m_yes ? " [--yes: 确定]" : " [未指定 --yes: 取消]") << Qt::endl;
    // Not cleared again: one declined question marks the whole run.
    if (!m_yes) m_declined = true;
    return m_yes;
}

QString TerminalUi::chooseOpenFile(const QString&, const QString&) {
    return std::exchange(m_openPath, QString());
}

QString TerminalUi::chooseSaveFile(const QString&, const QString&) {
    return std::exchange(m_savePath, QString());
}

int TerminalUi::chooseCertificate(const QList<CertificateInfo>& certificates) {
    err() << "可用证书：" << Qt::endl;
    for (int i = 0; i < certificates.size(); ++i) {
        const CertificateInfo& c = certificates[i];
        err() << "  " << (i + 1) << ". " << c.subject << " / " << c.issuer << " / " << c.serialHex
              << " / " << c.notBefore.toString(Qt::ISODate) << " - "
              << c.notAfter.toString(Qt::ISODate) << Qt::endl;
    }
    if (!isatty(STDIN_FILENO)) {
        err() << "有多个证书可用，请用 --cert 或 --token 指定其一" << Qt::endl;
        return -1;
    }
    err() << "请输入证书序号: " << Qt::flush;
    char buffer[32];
    if (!std::fgets(buffer, sizeof buffer, stdin)) return -1;
    bool ok = false;
    const int n = QString::fromLatin1(buffer).trimmed().toInt(&ok);
    // The numbers shown start at 1, the index returned at 0. With three certificates "2" gives 1,
    // while "0", "4" or "x" gives -1.
    return ok && n >= 1 && n <= certificates.size() ? n - 1 : -1;
}

std::optional<QString> TerminalUi::askSecret(const QString& prompt, const QString& what) {
    if (m_pinFileUsed) return std::nullopt;  // the secret was refused: never retry it
    keepSecretsFromDumps();
    if (!m_pinFile.isEmpty()) {
        // Set before the file is read, so an unreadable file is not tried again either. A typed
        // PIN leaves the flag alone and can be asked for repeatedly.
        m_pinFileUsed = true;
        QByteArray line;
        switch (readSecretLine(m_pinFile, kMaxSecretLineBytes, &line)) {
            case BoundedRead::Ok: {
                QString secret = QString::fromUtf8(line);
                wipeSecret(line);
                return secret;
            }
            case BoundedRead::CannotRead:
                err() << "无法读取PIN文件" << Qt::endl;
                return std::nullopt;
            case BoundedRead::TooLarge:
                err() << "PIN文件的第一行超过" << kMaxSecretLineBytes << "字节，不是PIN或密码"
                      << Qt::endl;
                return std::nullopt;
        }
    }
    bool noTerminal = false;
    std::optional<QString> typed =
        readHiddenLine(prompt + QLatin1String(" [") + what + QLatin1String("]: "), &noTerminal);
    if (noTerminal)
        err() << "需要" << what << "的PIN或密码，但没有终端可以输入：请用 --pin-file F "
              << "给出PIN文件（第一行为PIN或密码），或在终端中运行" << Qt::endl;
    return typed;
}

std::optional<QString> TerminalUi::askStorePassword(const QString& prompt, const QString&) {
    keepSecretsFromDumps();
    bool noTerminal = false;
    std::optional<QString> typed = readHiddenLine(prompt, &noTerminal);
    if (noTerminal)
        err() << "数据库服务器要求密码，但没有终端可以输入：请把密码写入 libpq 的密码文件"
              << "（~/.pgpass 或 PGPASSFILE 指定的文件，权限0600），或在终端中运行" << Qt::endl;
    return typed;
}

std::optional<QString> TerminalUi::askText(const QString& prompt, const QString&) {
    if (m_text) return std::exchange(m_text, std::nullopt);
    if (!isatty(STDIN_FILENO)) {
        err() << prompt << "：没有终端可以输入，请在命令行中给出" << Qt::endl;
        return std::nullopt;
    }
    err() << prompt << ": " << Qt::flush;
    QTextStream in(stdin);
    const QString line = in.readLine();
    // End of input gives a null string; an empty line is not null and counts as an answer.
    if (line.isNull()) return std::nullopt;
    return line;
}

// Unlike askSecret this has no once-only flag; each call reads the file or asks again.
std::optional<QString> TerminalUi::readPassword(const QString& file, const QString& prompt,
                                                const QString& option) {
    keepSecretsFromDumps();
    if (!file.isEmpty()) {
        QByteArray line;
        switch (readSecretLine(file, kMaxSecretLineBytes, &line)) {
            case BoundedRead::Ok: {
                QString secret = QString::fromUtf8(line);
                wipeSecret(line);
                return secret;
            }
            case BoundedRead::CannotRead:
                err() << "无法读取密码文件" << file << Qt::endl;
                return std::nullopt;
            case BoundedRead::TooLarge:
                err() << "密码文件" << file << "的第一行超过" << kMaxSecretLineBytes
                      << "字节，不是密码" << Qt::endl;
                return std::nullopt;
        }
    }
    bool noTerminal = false;
    std::optional<QString> typed = readHiddenLine(prompt + QLatin1String(": "), &noTerminal);
    if (noTerminal)
        err() << "需要密码，但没有终端可以输入：请用 " << option
              << " F 给出密码文件（第一行为密码），或在终端中运行" << Qt::endl;
    return typed;
}

void TerminalUi::progressStart(const QString& label, int maximum) {
    m_progressMax = maximum;
    m_lastPercent = -1;
    // Needs more than 1000 steps: a maximum of 1000 shows nothing, 1001 shows the label.
    m_progressShown = isatty(STDERR_FILENO) && maximum > 1000;
    if (m_progressShown) err() << label << Qt::endl;
}

void TerminalUi::progressStep(int position) {
    if (!m_progressShown || m_progressMax <= 0) return;
    // The product is taken in 64 bits, since position 30,000,000 times 100 would overflow an int.
    // Of 2000 steps, 19 gives 0 and 20 gives 1, so the check below lets a new figure through about
    // every 20 steps.
    const int percent = int(qint64(position) * 100 / m_progressMax);
    if (percent == m_lastPercent) return;
    m_lastPercent = percent;
    err() << "\r" << percent << "%" << Qt::flush;
}

void TerminalUi::progressEnd() {
    if (m_progressShown) err() << "\r100%" << Qt::endl;
    m_progressShown = false;
}
