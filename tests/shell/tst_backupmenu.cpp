/*
 * Runs the backup and restore commands from the menu entry down to the files on disk. A test
 * queues answers for the file chooser and the question in ScriptedUi, triggers the action, and the
 * command takes those answers as if a user gave them; they must be queued before the trigger, and
 * scriptDone afterwards tells that none is left over. The outcome is then read from several sides:
 * the copy opened as a store of its own, the files beside the store, the grids, and the audit
 * trail. On a team store the outcome also depends on the role of the user logged in, and a restore
 * ends that login.
 */
#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "ModalDialogs.h"
#include "common/SaveTarget.h"
#include "common/ui/DataGrid.h"
#include "shell/ui/LoginWindow.h"
#include "shell/ui/MainWindow.h"
#include "store/StoreCopy.h"
#include "support/ScriptedUi.h"
#include "support/TeamTestStore.h"
#include "support/TestStore.h"
#include "team/Audit.h"

// 文件 → 备份数据库… and 恢复数据库… of the main window, through the scripted
// UI port.
namespace {

// The mask keeps the permission bits and drops the file type, so a regular file of 0100600 gives
// 0600. A file that cannot be examined gives -1, which no expected mode equals.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The two open parameters are the serial number and the entry number; rows made from this differ
// in nothing else.
const QString kPayment = QStringLiteral(
    "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
    "rec_acc_name,rec_bank_id,rec_area_no,rec_net_no,pay_amt,remark,user_remark,enter_no) "
    "values(?,'6222000000011111111111','甲公司','0','6222000000000000000222','乙公司',"
    "'000000000','','',12345,'货款','',?)");

// One fixture for both kinds of store. Store has to be constructible from a ScriptedUi pointer and
// to offer `db`; a test picks the kind through the aliases below.
template <typename Store>
struct Fixture {
    Fixture() {
        // The window is built in the body, when the store and the context it works on are
        // complete.
        window = std::make_unique<MainWindow>(ctx);
        window->show();
        // Forgets what opening the window recorded, so that message and question counts belong to
        // the command under test alone.
        ui.clear();
    }
    QAction* action(const char* name) const { return window->findChild<QAction*>(name); }
    DataGrid* grid(const char* name) const { return window->findChild<DataGrid*>(name); }
    QString panel(int n) const {
        return window->findChild<QLabel*>(QStringLiteral("statusPanel%1").arg(n))->text();
    }
    QString file(const QString& name) const { return files.filePath(name); }
    // Keys of the audit entries with the given action, in the order the trail returns them. A
    // trail that cannot be read counts as one without entries.
    QStringList trail(const QString& action) {
        QStringList keys;
        const auto entries = audit::entries(*store.db);
        for (const audit::Entry& e : entries.value_or(QList<audit::Entry>()))
            if (e.action == action) keys << e.key;
        return keys;
    }

    // The order of these members matters. They are built from top to bottom: the store takes the
    // address of ui, and ctx refers to both. They are destroyed in reverse, so the window goes
    // before anything it uses.
    ScriptedUi ui;
    Store store{&ui};
    QTemporaryDir files;
    AppContext ctx{*store.db, ui, QString()};
    std::unique_ptr<MainWindow> window;
};

using SingleFixture = Fixture<TestStore>;
using TeamFixture = Fixture<TeamTestStore>;

// Searches the top-level windows, since a login window and a main window need not be children of
// anything the test holds. Closed windows still waiting for deletion are hidden and so not
// counted.
QList<QWidget*> shownWindows(const char* name) {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) found << w;
    return found;
}

}  // namespace

class TestBackupMenu : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { closeStrayWindows(); }
    void menuOffersBoth();
    void backupWritesOwnerOnlyCopy_data();
    void backupWritesOwnerOnlyCopy();
    void restoreReloadsWhatIsShown_data();
    void restoreReloadsWhatIsShown();
    void restoreRefusals_data();
    void restoreRefusals();
    void teamStoreRestoreIsForAdministrators_data();
    void teamStoreRestoreIsForAdministrators();
    void teamRestoreLeadsBackToTheLogin();
};

void TestBackupMenu::menuOffersBoth() {
    SingleFixture f;
    for (const char* name : {"mnuBackup", "mnuRestore"}) {
        QAction* a = f.action(name);
        QVERIFY2(a && a->isVisible() && a->isEnabled(), name);
    }
    QCOMPARE(f.action("mnuBackup")->text(), QStringLiteral("备份数据库(&B)…"));
    QCOMPARE(f.action("mnuRestore")->text(), QStringLiteral("恢复数据库(&R)…"));
}

void TestBackupMenu::backupWritesOwnerOnlyCopy_data() {
    QTest::addColumn<QString>("chosen");   // "" for the store itself
    QTest::addColumn<bool>("exists");      // a file of that name is there already
    QTest::addColumn<int>("overwrite");    // -1 no question, else the answer
    QTest::addColumn<QString>("written");  // the copy's name; "" when none is
    // The chosen name has no extension and the written file ends in .mdb. No file of that name
    // exists, so no question is expected.
    QTest::newRow("new name, extension added") << "月底备份" << false << -1 << "月底备份.mdb";
    QTest::newRow("earlier copy replaced") << "备份.mdb" << true << 1 << "备份.mdb";
    QTest::newRow("earlier copy kept") << "备份.mdb" << true << 0 << "";
    QTest::newRow("the store itself") << "" << true << 1 << "";
}

void TestBackupMenu::backupWritesOwnerOnlyCopy() {
    QFETCH(QString, chosen);
    QFETCH(bool, exists);
    QFETCH(int, overwrite);
    QFETCH(QString, written);
    SingleFixture f;
    // This one row lets the checks below tell a real copy from an empty store.
    f.store.exec(kPayment, {QStringLiteral("S1"), 1});
    const QString target = chosen.isEmpty() ? f.store.path : f.file(chosen);
    const QString old = QStringLiteral("earlier content");
    // An earlier file is prepared only for a chosen name. When the target is the store itself,
    // writing here would destroy it.
    if (exists && !chosen.isEmpty()) {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(old.toUtf8());
    }
    f.ui.answerSaveFile(target);
    if (overwrite >= 0) f.ui.answerQuestion(overwrite == 1);
    // The command runs to its end inside this call, so its results can be checked straight after
    // it.
    f.action("mnuBackup")->trigger();
    QVERIFY(f.ui.scriptDone());
    QCOMPARE(f.ui.chooserKinds, QList<FileKind>{FileKind::Backup});

    if (written.isEmpty()) {
        // The refusal comes although the overwrite question was answered with yes: confirming does
        // not allow a store to be replaced by its own backup. The row is then still there to be
        // read.
        if (chosen.isEmpty()) {
            QCOMPARE(f.ui.lastText(), kSaveOverStoreRefused);
            QVERIFY(
                f.store.db->query(QStringLiteral("select * from payment")).value().rows().size() ==
                1);
        } else {
            // A declined question must leave the earlier file with its old content.
            QFile earlier(target);
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(earlier.readAll()), old);
        }
        // The trail records backups that were made, so a refused or declined one leaves no entry.
        QCOMPARE(f.trail(QStringLiteral("backup")), QStringList());
        return;
    }
    const QString copy = f.file(written);
    // The copy holds account data, so only its owner may read or write it.
    QCOMPARE(modeOf(copy), 0600);
    QString error;
    QVERIFY2(checkStoreCopy(copy, &error), qPrintable(error));
    // A connection of its own shows that the copy works as a store without the original. The fatal
    // handler is emptied, so the check below alone decides the outcome.
    DBAccess copied(copy, &f.ui);
    copied.setFatalHandler([] {});
    QVERIFY(copied.hasRow(QStringLiteral("select 1 from payment where serial_no='S1'")).value());
    QCOMPARE(f.ui.lastText(),
             QStringLiteral("数据库%1已备份到%2")
                 .arg(QDir::toNativeSeparators(f.store.path), QDir::toNativeSeparators(copy)));
    QCOMPARE(f.trail(QStringLiteral("backup")), QStringList{QDir::toNativeSeparators(copy)});
}

void TestBackupMenu::restoreReloadsWhatIsShown_data() {
    // Both lists are tried because each has to be reloaded while it is the one in sight.
    QTest::addColumn<int>("tab");
    QTest::newRow("transfers shown") << int(MainWindow::TabPaymentB2B);
    QTest::newRow("payer accounts shown") << int(MainWindow::TabPayAcc);
}

void TestBackupMenu::restoreReloadsWhatIsShown() {
    QFETCH(int, tab);
    SingleFixture f;
    f.store.exec(kPayment, {QStringLiteral("S1"), 1});
    f.store.exec(QStringLiteral(
        "insert into pay_acc(acc_no,acc_name) values('6222000000011111111111','甲公司')"));
    // The copy is taken with one transfer and one payer account in the store. The second of each,
    // added next, exists in the live store only.
    const QString copy = f.file(QStringLiteral("月初.mdb"));
    QString error;
    QVERIFY2(backupStore(f.store.path, copy, &error), qPrintable(error));
    // What the clerk did after the copy, and sees now.
    f.store.exec(kPayment, {QStringLiteral("S2"), 2});
    f.store.exec(QStringLiteral(
        "insert into pay_acc(acc_no,acc_name) values('6222000000022222222222','乙公司')"));
    f.window->selectTab(tab);
    // The rows went into the store without the window's knowledge, so both lists are reloaded by
    // hand before counting.
    f.window->resetPaymentB2B();
    f.window->resetPayAccList();
    const char* gridName =
        tab == MainWindow::TabPaymentB2B ? "PaymentB2B_DataGrid" : "PayAccList_DataGrid";
    // Two data rows and the header row make 3; after the restore one data row remains, which makes
    // 2.
    QCOMPARE(f.grid(gridName)->rows(), 3);
    // The names are noted now, so that the file the restore adds can be found by taking these away
    // from the later list.
    const QStringList before = QDir(f.store.dir.path()).entryList(QDir::Files);

    f.ui.clear();
    f.ui.answerOpenFile(copy);
    f.ui.answerQuestion(true);
    // Only the copy's contents are in sight, already when the restore is said.
    int rowsWhenSaid = -1;
    // Runs while the command is still at work and notes what the grid shows when the message
    // comes. Without any message the -1 stays and the comparison below fails.
    f.ui.onMessage = [&](const QString&) { rowsWhenSaid = f.grid(gridName)->rows(); };
    f.action("mnuRestore")->trigger();
    // The handler refers to local variables of this test and is taken away once the command is
    // done.
    f.ui.onMessage = nullptr;
    QVERIFY(f.ui.scriptDone());
    QCOMPARE(f.ui.chooserKinds, QList<FileKind>{FileKind::Backup});
    QCOMPARE(rowsWhenSaid, 2);
    QCOMPARE(f.grid(gridName)->rows(), 2);
    if (tab == MainWindow::TabPaymentB2B) QCOMPARE(f.panel(2), QStringLiteral("1"));
    // The account chosen for the batch is the one the copy holds, not the one added later.
    QCOMPARE(f.ctx.batchPayerAccNo, QStringLiteral("6222000000011111111111"));
    // The store as it was is kept, and named.
    QStringList added = QDir(f.store.dir.path()).entryList(QDir::Files);
    for (const QString& name : before) added.removeAll(name);
    QCOMPARE(added.size(), 1);
    const QString kept = f.store.dir.filePath(added.first());
    QVERIFY2(f.ui.lastText().contains(QDir::toNativeSeparators(kept)), qPrintable(f.ui.lastText()));
    // S2 was entered after the copy was taken. Finding it here proves that the kept file is the
    // store from before the restore.
    DBAccess old(kept, &f.ui);
    old.setFatalHandler([] {});
    QVERIFY(old.hasRow(QStringLiteral("select 1 from payment where serial_no='S2'")).value());
    // The entry is looked up in the restored store, so it has to be written after the contents
    // were exchanged; one written before would have gone with the old contents.
    QCOMPARE(f.trail(QStringLiteral("restore")), QStringList{QDir::toNativeSeparators(copy)});
    // The window goes on with the restored store.
    QVERIFY(f.window->isVisible());
}

void TestBackupMenu::restoreRefusals_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("asked");  // the question came, and was declined
    QTest::addColumn<QString>("said");
    // This database has a table named payment as well, so that name alone must not let it pass.
    QTest::newRow("another program's database") << "foreign" << false << "不是汇单通的数据库";
    QTest::newRow("not a database") << "text" << false << "";
    QTest::newRow("the store itself") << "store" << false << "不能从它自己恢复";
    QTest::newRow("question declined") << "copy" << true << "";
}

void TestBackupMenu::restoreRefusals() {
    QFETCH(QString, source);
    QFETCH(bool, asked);
    QFETCH(QString, said);
    SingleFixture f;
    f.store.exec(kPayment, {QStringLiteral("S1"), 1});
    QString path = f.file(QStringLiteral("备份.mdb"));
    if (source == QLatin1String("foreign")) {
        // The foreign database is made with the sqlite3 command-line program, which has to be
        // installed. execute returns the exit code, and a negative value when the program cannot
        // be started, so the comparison covers both.
        QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"),
                                   {path, QStringLiteral("create table payment(x); "
                                                         "insert into payment values(1);")}),
                 0);
    } else if (source == QLatin1String("text")) {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("serial_no,amount\nS9,1.00\n");
    } else if (source == QLatin1String("store")) {
        path = f.store.path;
    } else {
        QString error;
        QVERIFY(backupStore(f.store.path, path, &error));
        // The store now holds a row that the copy lacks, so a restore carried out against the
        // answer would show in the row count.
        f.store.exec(kPayment, {QStringLiteral("S2"), 2});
    }
    f.window->resetPaymentB2B();
    const int rows = f.grid("PaymentB2B_DataGrid")->rows();
    const QStringList before = QDir(f.store.dir.path()).entryList(QDir::Files);

    f.ui.answerOpenFile(path);
    if (asked) f.ui.answerQuestion(false);
    f.action("mnuRestore")->trigger();
    QVERIFY(f.ui.scriptDone());
    QCOMPARE(f.ui.questions.size(), asked ? 1 : 0);
    // Declining needs no explanation and brings no message. The other cases are refused before the
    // question and must say why.
    if (asked)
        QCOMPARE(f.ui.messages.size(), 0);
    else
        QVERIFY2(f.ui.lastText().contains(said), qPrintable(f.ui.lastText()));
    // The same file list means that no kept store and no half-made file was left behind.
    QCOMPARE(QDir(f.store.dir.path()).entryList(QDir::Files), before);
    QCOMPARE(f.grid("PaymentB2B_DataGrid")->rows(), rows);
    QCOMPARE(f.trail(QStringLiteral("restore")), QStringList());
}

void TestBackupMenu::teamStoreRestoreIsForAdministrators_data() {
    QTest::addColumn<QString>("user");
    QTest::newRow("maker") << "zhang";
    QTest::newRow("checker") << "li";
    QTest::newRow("administrator") << "admin";
}

void TestBackupMenu::teamStoreRestoreIsForAdministrators() {
    QFETCH(QString, user);
    const bool admin = user == QLatin1String("admin");
    std::unique_ptr<TeamFixture> f = std::make_unique<TeamFixture>();
    const QString copy = f->file(QStringLiteral("团队备份.mdb"));
    QString error;
    QVERIFY(backupStore(f->store.path, copy, &error));
    // The fixture's window was built before this login, so another is made for the chosen user;
    // the assignment destroys the first.
    f->store.logInAs(user);
    f->window = std::make_unique<MainWindow>(f->ctx);
    f->window->show();
    f->ui.clear();

    // Every user may take a copy.
    f->ui.answerSaveFile(f->file(QStringLiteral("我的备份.mdb")));
    f->action("mnuBackup")->trigger();
    QCOMPARE(modeOf(f->file(QStringLiteral("我的备份.mdb"))), 0600);
    QCOMPARE(f->trail(QStringLiteral("backup")).size(), 1);

    // A spy records only what is emitted after it is attached, so it comes after the window was
    // replaced and before the restore.
    QSignalSpy logInAgain(f->window.get(), &MainWindow::logInAgainRequested);
    // Answers are queued for the administrator alone: everyone else has to be refused before a
    // file is asked for.
    if (admin) {
        f->ui.answerOpenFile(copy);
        f->ui.answerQuestion(true);
    }
    f->action("mnuRestore")->trigger();
    QVERIFY(f->ui.scriptDone());
    if (!admin) {
        QCOMPARE(f->ui.lastText(), QStringLiteral("只有管理员可以恢复多用户数据库"));
        QCOMPARE(f->ui.filters.size(), 1);  // the backup's chooser only
        QVERIFY(f->window->isVisible());
        QCOMPARE(logInAgain.count(), 0);
        return;
    }
    // The users and roles are the copy's: the administrator logs in again.
    QVERIFY2(f->ui.lastText().contains(QStringLiteral("请重新登录")), qPrintable(f->ui.lastText()));
    QVERIFY(!f->window->isVisible());
    QCOMPARE(logInAgain.count(), 1);
    // The copy knows an administrator too, yet nobody is logged in as one any more: the old login
    // is not carried over to the restored users.
    QVERIFY(!team::actor(*f->store.db).has(team::Role::Admin));
}

// The way a run takes: the login window opens the main window, and after a
// team store's restore a login window comes again, the main window gone.
void TestBackupMenu::teamRestoreLeadsBackToTheLogin() {
    ScriptedUi ui;
    TeamTestStore store(&ui);
    QTemporaryDir files;
    const QString copy = files.filePath(QStringLiteral("团队备份.mdb"));
    QString error;
    QVERIFY(backupStore(store.path, copy, &error));
    AppContext ctx(*store.db, ui, QString());
    // The login window is on the heap and deletes itself when it closes, which a successful login
    // brings about. The pointer is not used after the click below.
    auto* login = new LoginWindow(ctx);
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->show();
    login->findChild<QLineEdit*>("txtUser")->setText(QStringLiteral("admin"));
    login->findChild<QLineEdit*>("txtPassword")->setText(TeamTestStore::kPassword);
    QTest::mouseClick(login->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    const QList<QWidget*> mains = shownWindows("frmMain");
    QCOMPARE(mains.size(), 1);
    QCOMPARE(shownWindows("frmLogin").size(), 0);
    // The login's own entry in the trail is no work to back up at exit.
    QVERIFY(ctx.rowsChangedAtLogin > 0);
    // Equal counts mean that nothing was changed since the login.
    QCOMPARE(ctx.rowsChangedAtLogin, store.db->rowsChangedInRun());

    ui.clear();
    ui.answerOpenFile(copy);
    ui.answerQuestion(true);
    mains.first()->findChild<QAction*>("mnuRestore")->trigger();
    QVERIFY(ui.scriptDone());
    QCOMPARE(shownWindows("frmMain").size(), 0);
    // The first login window was closed above, so this one was opened by the program itself.
    QCOMPARE(shownWindows("frmLogin").size(), 1);
    QVERIFY(!team::actor(*store.db).has(team::Role::Admin));
    // The restore counts as a change made after the login.
    QVERIFY(store.db->rowsChangedInRun() > ctx.rowsChangedAtLogin);
    // The windows work on ctx and the store, which are local to this function. The cleanup slot
    // runs only after these are gone, so the windows are closed here.
    closeStrayWindows();
}

QTEST_MAIN(TestBackupMenu)
#include "tst_backupmenu.moc"
