#include <QApplication>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <cstdlib>

#include "common/AppContext.h"
#include "common/ui/QtUserInterface.h"
#include "shell/ui/LoginWindow.h"
#include "shell/ui/ShellStyle.h"
#include "store/DBAccess.h"
#include "store/StoreLocation.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("huidantong"));
    QApplication::setApplicationDisplayName(QStringLiteral("恒川银行汇单通"));
    QApplication::setWindowIcon(appIcon());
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
    const StoreLocation where = storeLocation(appDir);
    if (!prepareStore(where, ui)) return EXIT_FAILURE;
    DBAccess db(where.storePath, &ui);
    // A store that cannot be opened ends the program after "Database error".
    db.setFatalHandler([] { std::exit(EXIT_FAILURE); });
    AppContext ctx(db, ui, appDir);

    auto* login = new LoginWindow(ctx);
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->show();
    const int rc = app.exec();

    // Windows still alive refer to the context: end them while it exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) windows.append(w);
    for (const QPointer<QWidget>& w : windows) delete w.data();
    return rc;
}
