// huidantong-initdb PATH [--password-file F] [--team --admin NAME [--approvals 2]]:
// creates a fresh store, a single or a team store.
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <optional>

#include "common/BoundedInput.h"
#include "common/PublicSub.h"
#include "store/PgBackend.h"
#include "store/Schema.h"
#include "team/Team.h"

namespace {

// One line from the terminal with echo off; nothing when it was closed.
std::optional<QString> readHiddenLine(const char* prompt) {
    // When standard input is not a terminal, tcgetattr fails and the line is read without touching
    // any settings.
    termios old{};
    const bool haveTermios = tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveTermios) {
        termios quiet = old;
        // Only the echo is switched off; line editing such as backspace works as before.
        quiet.c_lflag &= ~ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // Prompts go to stderr, which keeps them out of redirected standard output.
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    char buffer[256];
    const bool got = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    // Terminal settings outlive the process, so the old ones are put back straight after the read,
    // whether or not it got a line.
    if (haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The user's Enter was not echoed either, so the cursor is moved to a new line here.
    std::fputs("\n", stderr);
    QString line = got ? QString::fromLocal8Bit(buffer) : QString();
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    if (!got) return std::nullopt;
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // Just pressing Enter gives an empty string, which callers can tell from the nullopt of a
    // closed input.
    return line;
}

}  // namespace

// Parses the arguments, obtains the login password from a file, the terminal or the default,
// checks it, and only then creates the store. Returns 0 on success or for help, 2 for wrong
// arguments, and 1 when a password or the creation fails.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // A database server that wants a password libpq's password file does not
    // hold: asked on the terminal once, for the creation and the team's first
    // user alike, and kept only while this program runs.
    std::optional<QString> serverPassword;
    // Works through its destructor, so every return from main is covered. It is declared after
    // serverPassword and therefore destroyed before it, while the reference is still valid.
    struct WipeOnExit {
        std::optional<QString>& secret;
        ~WipeOnExit() {
            if (secret) wipeSecret(*secret);
        }
    } wipeServerPassword{serverPassword};
    PgBackend::setProcessPasswordPrompt(
        [&serverPassword](const QString& prompt) -> std::optional<QString> {
            // The first answer is kept and returned to later calls. Without a terminal nothing is
            // asked and the result is empty; after a closed input the next call asks again.
            if (!serverPassword && isatty(STDIN_FILENO))
                serverPassword = readHiddenLine(prompt.toLocal8Bit().constData());
            return serverPassword;
        });
    QTextStream err(stderr);
    auto usage = [&err] {
        err << "usage: huidantong-initdb PATH [--password-file F] [--team --admin NAME "
               "[--approvals 2]]\n"
            << "Creates a new store at PATH with its tables, reference rows and the\n"
            << "initial login password: 1 to 8 letters or digits, as the login accepts.\n"
            << "--password-file reads it from the first line of F (- for standard\n"
            << "input). Without it the password is asked for on the terminal without\n"
            << "echo; with no terminal the initial password is " << schema::kDefaultPassword
            << ".\n"
            << "--team makes a team store whose first user NAME is an administrator\n"
            << "with that password (asked for on the terminal, or from F; no initial\n"
            << "password); --approvals 2 makes every batch need two checkers.\n"
            << "An existing file, or a link at PATH, is never touched.\n"
            << "PATH may be postgresql://USER@HOST[:PORT]/DBNAME, an empty database on a\n"
            << "PostgreSQL server (a database holding any table is refused); no password\n"
            << "in it: libpq's password file ~/.pgpass gives it, or it is asked for.\n";
    };
    QString path;
    std::optional<QString> password;
    QString passwordFile;
    bool teamStore = false;
    QString admin;
    int approvals = 1;
    // A password on the command line would be shown to every local user.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            usage();
            return 0;
        }
        // An option that lacks its value or is given a second time fails its own test here, is
        // kept from being taken as the path by its leading dashes, and so ends in the usage text.
        // The same holds for --team and --admin.
        if (args[i] == QLatin1String("--password-file") && i + 1 < args.size() &&
            passwordFile.isEmpty()) {
            // The increment consumes the value, so the loop does not see it as an argument of its
            // own.
            passwordFile = args[++i];
        } else if (args[i] == QLatin1String("--team") && !teamStore) {
            teamStore = true;
        } else if (args[i] == QLatin1String("--admin") && i + 1 < args.size() && admin.isEmpty()) {
            admin = args[++i];
        } else if (args[i] == QLatin1String("--approvals") && i + 1 < args.size() &&
                   (args[i + 1] == QLatin1String("1") || args[i + 1] == QLatin1String("2"))) {
            // Only 1 and 2 get this far; "--approvals 3" ends in the usage text.
            approvals = args[++i].toInt();
        } else if (path.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            // The first argument without leading dashes is the path; a second one is refused.
            path = args[i];
        } else {
            usage();
            return 2;
        }
    }
    // An administrator's name goes with a team store only, and a team store
    // needs one.
    if (path.isEmpty() || teamStore != !admin.isEmpty()) {
        // With --team alone the comparison is true != false, with --admin alone false != true;
        // both end here. With both or neither the sides are equal and the run goes on.
        usage();
        return 2;
    }
    // Stands before any password is read, whether it comes from the file or the terminal.
    keepSecretsFromDumps();
    if (!passwordFile.isEmpty()) {
        QByteArray line;
        // Only Ok goes on to the creation. The other results return at once, so a file that was
        // named but failed never leads to a prompt or to the default password.
        switch (readSecretLine(passwordFile, kMaxSecretLineBytes, &line)) {
            case BoundedRead::Ok:
                // The file is taken as UTF-8, whereas a typed line is decoded with the locale's
                // encoding.
                password = QString::fromUtf8(line);
                wipeSecret(line);
                break;
            case BoundedRead::CannotRead:
                err << "huidantong-initdb: cannot read " << passwordFile << "\n";
                return 1;
            case BoundedRead::TooLarge:
                err << "huidantong-initdb: the first line of " << passwordFile << " is longer than "
                    << kMaxSecretLineBytes << " bytes: not a password; nothing was created\n";
                return 1;
        }
    } else if (!password && isatty(STDIN_FILENO)) {
        password =
            readHiddenLine(teamStore ? "Administrator's password: " : "Initial login password: ");
        // The second prompt appears only if the first one got a line.
        std::optional<QString> repeated = password ? readHiddenLine("Repeat it: ") : std::nullopt;
        // A closed input at either prompt makes this false as well, so a password that was not
        // confirmed is never used.
        const bool same = password && repeated && *repeated == *password;
        if (repeated) wipeSecret(*repeated);
        if (!same) {
            err << "huidantong-initdb: the passwords differ; nothing was created\n";
            return 1;
        }
    }
    // A team store's administrator has no initial password anyone knows.
    if (teamStore && !password) {
        // Reached when no file was given and standard input is not a terminal. A single store
        // falls back to the default password in that case; a team store must not.
        err << "huidantong-initdb: a team store needs the administrator's password: "
               "--password-file F, or run it on a terminal; nothing was created\n";
        return 1;
    }
    // A store whose password the login refuses could never be opened.
    QString chosen = password.value_or(schema::kDefaultPassword);
    if (password) wipeSecret(*password);
    if (!isLoginPassword(chosen)) {
        wipeSecret(chosen);
        err << "huidantong-initdb: the password must be 1 to 8 letters (a-z, A-Z) or digits, "
               "as the login accepts; nothing was created\n";
        return 1;
    }
    QString error;
    // The administrator's name and the number of approvals go to a team store only. Both calls
    // report failure through the same error text.
    const bool created = teamStore ? team::createTeamStore(path, admin, chosen, approvals, &error)
                                   : schema::createStore(path, chosen, &error);
    // Wiped before the result is looked at, so success and failure are both covered.
    wipeSecret(chosen);
    if (!created) {
        err << "huidantong-initdb: " << error << "\n";
        return 1;
    }
    return 0;
}
