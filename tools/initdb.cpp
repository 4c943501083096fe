// huidantong-initdb PATH [--password P | --password-file F]: creates a fresh store.
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <optional>

#include "common/PublicSub.h"
#include "store/Schema.h"

namespace {

// One line from the terminal with echo off; nothing when it was closed.
std::optional<QString> readHiddenLine(const char* prompt) {
    termios old{};
    const bool haveTermios = tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveTermios) {
        termios quiet = old;
        quiet.c_lflag &= ~ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    char buffer[256];
    const bool got = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    if (haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fputs("\n", stderr);
    if (!got) return std::nullopt;
    QString line = QString::fromLocal8Bit(buffer);
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return line;
}

// The first line of the file, as typed: only the line end is cut.
std::optional<QString> readPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    QString password = QString::fromUtf8(line);
    line.fill('\0');
    return password;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    auto usage = [&err] {
        err << "usage: huidantong-initdb PATH [--password P | --password-file F]\n"
            << "Creates a new store at PATH with its tables, reference rows and the\n"
            << "initial login password: 1 to 8 letters or digits, as the login accepts.\n"
            << "--password-file reads it from the first line of F. Without either\n"
            << "option it is asked for on the terminal without echo; with no terminal\n"
            << "the initial password is " << schema::kDefaultPassword << ".\n"
            << "An existing file is never touched.\n";
    };
    QString path;
    std::optional<QString> password;
    QString passwordFile;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            usage();
            return 0;
        }
        if (args[i] == QLatin1String("--password") && i + 1 < args.size() && !password &&
            passwordFile.isEmpty()) {
            password = args[++i];
        } else if (args[i] == QLatin1String("--password-file") && i + 1 < args.size() &&
                   !password && passwordFile.isEmpty()) {
            passwordFile = args[++i];
        } else if (path.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            path = args[i];
        } else {
            usage();
            return 2;
        }
    }
    if (path.isEmpty()) {
        usage();
        return 2;
    }
    if (!passwordFile.isEmpty()) {
        password = readPasswordFile(passwordFile);
        if (!password) {
            err << "huidantong-initdb: cannot read " << passwordFile << "\n";
            return 1;
        }
    } else if (!password && isatty(STDIN_FILENO)) {
        password = readHiddenLine("Initial login password: ");
        const std::optional<QString> repeated =
            password ? readHiddenLine("Repeat it: ") : std::nullopt;
        if (!password || !repeated || *repeated != *password) {
            err << "huidantong-initdb: the passwords differ; nothing was created\n";
            return 1;
        }
    }
    // A store whose password the login refuses could never be opened.
    const QString chosen = password.value_or(schema::kDefaultPassword);
    if (!isLoginPassword(chosen)) {
        err << "huidantong-initdb: the password must be 1 to 8 letters (a-z, A-Z) or digits, "
               "as the login accepts; nothing was created\n";
        return 1;
    }
    QString error;
    if (!schema::createStore(path, chosen, &error)) {
        err << "huidantong-initdb: " << error << "\n";
        return 1;
    }
    return 0;
}
