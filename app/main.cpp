#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/AppContext.h"
#include "common/BoundedInput.h"
#include "common/ui/QtUserInterface.h"
#include "shell/AppInfo.h"
#include "shell/ui/LoginWindow.h"
#include "shell/ui/ShellStyle.h"
#include "store/AutoBackup.h"
#include "store/ChooserFolders.h"
#include "store/DBAccess.h"
#include "store/StoreLocation.h"

namespace {

// What Qt says while it looks for a display, held back: without one it would
// end the program with several lines about plugins and reinstalling, and an
// abort. The user learns in one line what is missing instead.
QList<QString>* heldStartupMessages = nullptr;

void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(
            "huidantong: 没有可用的图形显示（DISPLAY 或 WAYLAND_DISPLAY 未设置或无法连接），"
            "程序无法启动；无显示时请使用 huidantong-cli\n",
            stderr);
        std::fflush(stderr);
        _exit(EXIT_FAILURE);
    }
    if (heldStartupMessages) heldStartupMessages->append(text);
}

const char* const kUsage =
    "用法: huidantong [--db PATH|URI] [--help] [--version]\n"
    "\n"
    "汇单通：批量转账、代发工资与票据池批量的上传文件制作。\n"
    "\n"
    "  --db PATH   the store: a SQLite file, or a team's store on a PostgreSQL\n"
    "              server, postgresql://USER@HOST[:PORT]/DBNAME (never with a\n"
    "              password in it: libpq's password file ~/.pgpass gives it, or\n"
    "              the program asks). Without --db: the store named on one line\n"
    "              of $XDG_CONFIG_HOME/huidantong/store, else userdb.mdb beside\n"
    "              the program when it exists, else the user's own in\n"
    "              $XDG_DATA_HOME/huidantong, made on first start\n"
    "  --help      this text, and the store in use\n"
    "  --version   the version of this program\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered without a display, as on a server that only has the companion.
    QString namedStore;
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("huidantong %s\n", qPrintable(appVersionText()));
            return EXIT_SUCCESS;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) help = true;
        if (std::strcmp(argv[i], "--db") == 0) {
            if (i + 1 >= argc) {
                std::fputs("huidantong: --db needs a value\n", stderr);
                std::fputs(kUsage, stderr);
                return 2;
            }
            namedStore = QString::fromLocal8Bit(argv[++i]);
        }
    }
    if (help) {
        // The store is told as the program would choose it, without a display:
        // the folder beside the program is where the program itself lies.
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        const QString appDir =
            n > 0 ? QFileInfo(QString::fromLocal8Bit(exe, int(n))).absolutePath() : QString();
        std::fputs(kUsage, stdout);
        std::printf("\n%s\n", qPrintable(storeInUseText(storeLocation(appDir, namedStore))));
        return EXIT_SUCCESS;
    }
    // The login password and the certificate PINs pass through this process.
    keepSecretsFromDumps();
    QList<QString> held;
    heldStartupMessages = &held;
    const QtMessageHandler previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    heldStartupMessages = nullptr;
    // With a display found, what Qt said on the way is shown as usual.
    for (const QString& text : std::as_const(held)) std::fprintf(stderr, "%s\n", qPrintable(text));

    setUpApplicationIdentity();
    // Qt's own dialogs (file choosers, input boxes) in Chinese, where the
    // platform has the translation.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // The help documents live beside the program; the store there too, or in
    // the user's data folder, made on first start (StoreLocation).
    const QString appDir = QCoreApplication::applicationDirPath();
    QtUserInterface ui;
    const StoreLocation where = storeLocation(appDir, namedStore);
    if (!prepareStore(where, ui)) return EXIT_FAILURE;
    DBAccess db(where.storePath, &ui);
    // A store that cannot be opened ends the program after "Database error".
    db.setFatalHandler([] { std::exit(EXIT_FAILURE); });
    // The choosers start where the user last chose each kind of file.
    StoreChooserFolders folders(db);
    ui.setChooserFolders(&folders);
    AppContext ctx(db, ui, appDir);

    // A copy that the last run could not write is said before anything else.
    const QString notice = takeAutoBackupNotice(where.storePath);
    if (!notice.isEmpty()) ui.message(notice, kAppCaption, MsgIcon::Warning);

    auto* login = new LoginWindow(ctx);
    login->setAttribute(Qt::WA_DeleteOnClose);
    setApplicationIcon(login);
    login->show();
    const int rc = app.exec();

    // Windows still alive refer to the context: end them while it exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) windows.append(w);
    for (const QPointer<QWidget>& w : windows) delete w.data();
    // The automatic copy, once nothing works on the store any more; a failure
    // is said at the next start, as nobody is left to read it now.
    backUpAtExit(db, ctx.rowsChangedAtLogin);
    return rc;
}
