/*
 * Builds the main window around eight tab pages and keeps menus, toolbar and status bar in step
 * with the tab shown. A tab change runs through onTabChanged into switchTab, which clears the page
 * being left, offers the commands that fit the new one and has it read its list. Pages get the
 * window itself passed in and can call back for reloads, tab changes, status texts and the batch
 * state. Commands either go to the page shown or open a dialog. A restore ends in a reload or, on
 * a team store, in a new login that replaces this window.
 */
#include "shell/ui/MainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

#include "batch/ui/BatchReviewUi.h"
#include "billpool/ui/BillPoolOutTab.h"
#include "billpool/ui/BillPoolTab.h"
#include "common/ui/DataGrid.h"
#include "masterdata/ui/EmployeeTab.h"
#include "masterdata/ui/PayAccTab.h"
#include "masterdata/ui/PayeeAccTab.h"
#include "masterdata/ui/UserRemarkTab.h"
#include "payroll/ui/LaborageTab.h"
#include "shell/AppInfo.h"
#include "shell/NewBatch.h"
#include "shell/StoreBackups.h"
#include "shell/ui/AboutDialog.h"
#include "shell/ui/AuditLogWindow.h"
#include "shell/ui/HelpViewer.h"
#include "shell/ui/PasswordDialog.h"
#include "shell/ui/ShellStyle.h"
#include "shell/ui/UserAdminWindow.h"
#include "store/DBAccess.h"
#include "store/StoreLocation.h"
#include "team/Team.h"
#include "transfer/ui/TransferTab.h"
#include "uploadfile/WrittenFileCheck.h"

namespace {

// The object name is set from a literal, so it stays the same whatever the caption says; the bar
// shows the menu through its action, which is why later code hides menus by menuAction.
QMenu* addMenu(QMenuBar* bar, const char* name, const QString& title) {
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    // The menu's entry in the bar carries the same name: it is what is shown,
    // hidden and enabled.
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

QMenu* addSubmenu(QMenu* parent, const char* name, const QString& title) {
    QMenu* menu = parent->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

QAction* addEntry(QMenu* menu, const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

QAction* addButton(QToolBar* bar, const char* name, const QIcon& icon, const QString& text) {
    QAction* action = bar->addAction(icon, text);
    action->setObjectName(QLatin1String(name));
    return action;
}

}  // namespace

MainWindow::MainWindow(AppContext& ctx, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_ctx(ctx) {
    setObjectName(QStringLiteral("frmMain"));
    // Every tab switch reads the chosen list again: the store's pages stay in
    // memory between those reads (up to 32 MiB, about four lists of 32,767
    // records) instead of being read from the file each time.
    m_ctx.db.setPageCache(32 * 1024 * 1024);
    // Read once, before the build functions, which use it to decide on the user administration
    // entries and the extra status panels. The value holds for the life of the window.
    m_team = m_ctx.db.isConnected() && team::isTeamStore(m_ctx.db);
    // A negative count means that it has not been taken yet. A window made after a second login
    // with the same context finds it set and keeps the first count.
    if (m_ctx.rowsChangedAtLogin < 0) m_ctx.rowsChangedAtLogin = m_ctx.db.rowsChangedInRun();
    // The order matters: the menus connect to the transfer and payroll pages made here, and the
    // tab switch at the end of the constructor needs the actions and panels of all four.
    buildTabs();
    buildMenus();
    buildToolbar();
    buildStatusBar();

    // Falls back to a fixed area when there is no screen. The window takes at most 95% of the free
    // area in each direction: on 1280 x 720 the limit is 1216 x 684, so it opens at 1024 x 684.
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 700);
    resize(QSize(1024, 700).boundedTo(area.size() * 0.95));
    centreOnScreen(this);

    // Load: caption, the menus of other tabs and the Help menu hidden, no
    // import running, then tab 0 as if coming from the payer-account tab.
    if (m_team) {
        setWindowTitle(QStringLiteral("%1 - %2").arg(kAppTitle, team::actor(m_ctx.db).display));
    } else {
        setWindowTitle(kAppTitle);
    }
    // The two batch menus come back in offerCommandsFor when their tab is shown; the Help menu is
    // not shown again by this window.
    m_menuPaymentB2B->menuAction()->setVisible(false);
    m_menuLaborage->menuAction()->setVisible(false);
    m_menuHelp->menuAction()->setVisible(false);
    m_ctx.importInProgress = 0;
    // Set before the signal is connected, so that it cannot start a switch of its own; the direct
    // call below then does the first load exactly once.
    m_tabs->setCurrentIndex(TabPaymentB2B);
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);
    switchTab(TabPayAcc, TabPaymentB2B);
}

MainWindow::~MainWindow() {
    // The pages go after this body; their removal must not run a tab switch.
    disconnect(m_tabs, nullptr, this, nullptr);
}

void MainWindow::buildTabs() {
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTabMain"));
    m_transfer = new TransferTab(m_ctx, *this, m_tabs);
    m_laborage = new LaborageTab(m_ctx, *this, m_tabs);
    // The position in this list is the tab's number. The Tab constants index m_pages, and the
    // captions and the tab widget follow the same order, so a page moved here has to be moved in
    // all of them.
    m_pages = {m_transfer,
               m_laborage,
               new PayAccTab(m_ctx, *this, m_tabs),
               new PayeeAccTab(m_ctx, *this, m_tabs),
               new EmployeeTab(m_ctx, *this, m_tabs),
               new UserRemarkTab(m_ctx, *this, m_tabs),
               new BillPoolTab(m_ctx, *this, m_tabs),
               new BillPoolOutTab(m_ctx, *this, m_tabs)};
    const QString captions[TabCount] = {
        QStringLiteral("批量转账文件"),     QStringLiteral("代发工资文件"),
        QStringLiteral("付款人账户维护"),   QStringLiteral("收款人账户维护"),
        QStringLiteral("代发工资名册维护"), QStringLiteral("用途维护"),
        QStringLiteral("票据池托管/质押"),  QStringLiteral("票据池出票")};
    for (int i = 0; i < TabCount; ++i) m_tabs->addTab(m_pages[i], captions[i]);
    setCentralWidget(m_tabs);
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));

    m_menuFile = addMenu(bar, "menuFile", QStringLiteral("文件(&F)"));
    // The entries kept in members are those that offerCommandsFor shows, hides or greys with the
    // tab; the others are only connected.
    m_menuNew = addEntry(m_menuFile, "menuNew", QStringLiteral("新建(&N)"));
    m_menuSave = addEntry(m_menuFile, "menuSave", QStringLiteral("保存(&S)"));
    m_menuFileSplit = m_menuFile->addSeparator();
    m_menuFileSplit->setObjectName(QStringLiteral("menuFileSplit"));
    // The audit trail is kept on every store; users only on a team store.
    connect(addEntry(m_menuFile, "menuAudit", QStringLiteral("审计日志(&L)…")), &QAction::triggered,
            this, &MainWindow::showAuditLog);
    if (m_team) {
        QAction* users = addEntry(m_menuFile, "menuUsers", QStringLiteral("用户管理(&U)…"));
        // On a team store the entry is made for everyone but shown to administrators only. The
        // toolbar button, by contrast, is not made at all for others.
        users->setVisible(team::actor(m_ctx.db).has(team::Role::Admin));
        connect(users, &QAction::triggered, this, &MainWindow::showUserAdmin);
    }
    m_menuFile->addSeparator();
    connect(addEntry(m_menuFile, "mnuBackup", QStringLiteral("备份数据库(&B)…")),
            &QAction::triggered, this, &MainWindow::backupCommand);
    connect(addEntry(m_menuFile, "mnuRestore", QStringLiteral("恢复数据库(&R)…")),
            &QAction::triggered, this, &MainWindow::restoreCommand);
    m_menuFile->addSeparator();
    QAction* exit = addEntry(m_menuFile, "menuExit", QStringLiteral("退出(&X)"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_menuNew, &QAction::triggered, this, &MainWindow::newCommand);
    connect(m_menuSave, &QAction::triggered, this, &MainWindow::saveCommand);
    connect(exit, &QAction::triggered, this, &MainWindow::exitCommand);

    m_menuPaymentB2B = addMenu(bar, "menuPaymentB2B", QStringLiteral("批量转账"));
    connect(addEntry(m_menuPaymentB2B, "menuNewB2BRec", QStringLiteral("新增(&Z)")),
            &QAction::triggered, m_transfer, &TransferTab::newInstruction);
    connect(addEntry(m_menuPaymentB2B, "menuUpdateB2BRec", QStringLiteral("修改或删除指令")),
            &QAction::triggered, m_transfer, &TransferTab::openSelected);
    QAction* delB2B = addEntry(m_menuPaymentB2B, "menuDelB2BRec", QStringLiteral("删除指令"));
    delB2B->setVisible(false);
    connect(delB2B, &QAction::triggered, m_transfer, &TransferTab::deleteSelected);
    connect(addEntry(m_menuPaymentB2B, "menuWriteB2BFile", QStringLiteral("生成上传文件")),
            &QAction::triggered, m_transfer, &TransferTab::writeUploadFile);
    // The same menu object serves the bar and the page's popup, so an entry added above appears in
    // both. The payroll menu below is shared in the same way.
    m_transfer->setPopupMenu(m_menuPaymentB2B);

    m_menuLaborage = addMenu(bar, "menuLaborage", QStringLiteral("代发工资名册管理"));
    connect(addEntry(m_menuLaborage, "menuNewLaborage", QStringLiteral("新增(&Z)")),
            &QAction::triggered, m_laborage, &LaborageTab::newInstruction);
    connect(addEntry(m_menuLaborage, "menuUpdateLaborage", QStringLiteral("修改或删除指令")),
            &QAction::triggered, m_laborage, &LaborageTab::openSelected);
    QAction* delLab = addEntry(m_menuLaborage, "menuDeleteLaborage", QStringLiteral("删除指令"));
    delLab->setVisible(false);
    connect(delLab, &QAction::triggered, m_laborage, &LaborageTab::deleteSelected);
    connect(addEntry(m_menuLaborage, "menuWriteLaborageFile", QStringLiteral("生成上传文件")),
            &QAction::triggered, m_laborage, &LaborageTab::writeUploadFile);
    m_laborage->setPopupMenu(m_menuLaborage);

    m_menuImport = addMenu(bar, "menuImport", QStringLiteral("导入"));
    // The import help is the user guide, opened in the same viewer as the help file.
    connect(addEntry(m_menuImport, "menuImportHelp", QStringLiteral("导入帮助")),
            &QAction::triggered, this, &MainWindow::showUserGuide);
    m_menuImportB2BCsv =
        addEntry(m_menuImport, "menuImportB2BCsv", QStringLiteral("导入批量转账清单（.csv）"));
    connect(m_menuImportB2BCsv, &QAction::triggered, m_transfer, &TransferTab::importList);
    // A submenu, so switching it later goes through its menuAction, unlike the plain entry above.
    m_menuImportLaborageCsv =
        addSubmenu(m_menuImport, "menuImportLaborageCsv", QStringLiteral("导入工资清单（.csv）"));
    connect(addEntry(m_menuImportLaborageCsv, "menuILIn", QStringLiteral("收款人在本行开户")),
            &QAction::triggered, m_laborage, &LaborageTab::importList);
    addEntry(m_menuImportLaborageCsv, "menuILOut", QStringLiteral("收款人在他行开户"))
        ->setEnabled(false);
    // Reads a list the way the import of the tab shown reads it, storing nothing.
    m_menuCheckList = addEntry(m_menuImport, "menuCheckList", QStringLiteral("检查清单…"));
    connect(m_menuCheckList, &QAction::triggered, this, &MainWindow::checkListCommand);

    m_menuHelp = addMenu(bar, "menuHelp", QStringLiteral("帮助(&H)"));
    connect(addEntry(m_menuHelp, "menuHelpFile", QStringLiteral("帮助文档(&Y)")),
            &QAction::triggered, this, &MainWindow::showHelpFile);
    connect(addEntry(m_menuHelp, "menuAbount", QStringLiteral("关于(&A)")), &QAction::triggered,
            this, &MainWindow::showAbout);
}

void MainWindow::buildToolbar() {
    m_toolbar = addToolBar(QStringLiteral("工具栏"));
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Without this a right click would bring up the main window's own menu, in which the toolbar
    // can be switched off.
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    QStyle* s = style();
    // New, save and review are kept in members because offerCommandsFor enables them by tab; the
    // remaining buttons are usable on all tabs.
    m_newImg = addButton(m_toolbar, "newImg", s->standardIcon(QStyle::SP_FileIcon),
                         QStringLiteral("新建"));
    m_saveImg = addButton(m_toolbar, "saveImg", s->standardIcon(QStyle::SP_DialogSaveButton),
                          QStringLiteral("保存"));
    m_toolbar->addSeparator();
    m_reviewImg =
        addButton(m_toolbar, "reviewImg", s->standardIcon(QStyle::SP_FileDialogDetailedView),
                  QStringLiteral("打印审核单"));
    QAction* history =
        addButton(m_toolbar, "historyImg", s->standardIcon(QStyle::SP_FileDialogContentsView),
                  QStringLiteral("生成记录"));
    m_toolbar->addSeparator();
    // Makes no difference between stores: the password can be changed on a team store and on a
    // single one.
    QAction* passwd = addButton(m_toolbar, "passwdImg", passwordIcon(), QStringLiteral("修改密码"));
    if (m_team) {
        // A single store's toolbar stays as it always was; its audit trail is
        // in the File menu.
        if (team::actor(m_ctx.db).has(team::Role::Admin))
            connect(addButton(m_toolbar, "usersImg", s->standardIcon(QStyle::SP_DirHomeIcon),
                              QStringLiteral("用户管理")),
                    &QAction::triggered, this, &MainWindow::showUserAdmin);
        connect(addButton(m_toolbar, "auditImg", s->standardIcon(QStyle::SP_FileDialogInfoView),
                          QStringLiteral("审计日志")),
                &QAction::triggered, this, &MainWindow::showAuditLog);
    }
    m_toolbar->addSeparator();
    QAction* help = addButton(m_toolbar, "helpImg", s->standardIcon(QStyle::SP_DialogHelpButton),
                              QStringLiteral("帮助"));
    // The Help menu stays hidden, so the About box gets its own button.
    QAction* about =
        addButton(m_toolbar, "aboutImg", s->standardIcon(QStyle::SP_MessageBoxInformation),
                  QStringLiteral("关于"));
    connect(m_newImg, &QAction::triggered, this, &MainWindow::newCommand);
    connect(m_saveImg, &QAction::triggered, this, &MainWindow::saveCommand);
    connect(passwd, &QAction::triggered, this, &MainWindow::showPasswordChange);
    connect(help, &QAction::triggered, this, &MainWindow::showHelpFile);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    connect(m_reviewImg, &QAction::triggered, this, &MainWindow::printReviewSheet);
    connect(history, &QAction::triggered, this, &MainWindow::showWrittenFiles);
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // Captions narrow, count and total wider, the amount in capitals widest.
    const int stretch[6] = {0, 1, 0, 2, 0, 4};
    for (int i = 0; i < 6; ++i) {
        auto* panel = new QLabel(bar);
        // Object names count from 1, the m_panels array from 0: statusPanel1 is m_panels[0].
        panel->setObjectName(QStringLiteral("statusPanel%1").arg(i + 1));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(stretch[i] == 0 ? 60 : 90);
        panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        bar->addWidget(panel, stretch[i]);
        m_panels[i] = panel;
    }
    // A single store ends here without a state panel, which is the case setBatchState tests for.
    if (!m_team) return;
    m_statePanel = new QLabel(bar);
    m_statePanel->setObjectName(QStringLiteral("statusBatchState"));
    m_statePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_statePanel->setMinimumWidth(80);
    m_statePanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Permanent widgets sit at the right end of the bar and are not covered by temporary messages.
    bar->addPermanentWidget(m_statePanel);
    // The name and roles are read when the window is built and not updated later; a new login
    // brings a new window.
    const team::Actor who = team::actor(m_ctx.db);
    m_userPanel = new QLabel(
        QStringLiteral("当前用户：%1（%2）").arg(who.display, team::roleCaptions(who.roles)), bar);
    m_userPanel->setObjectName(QStringLiteral("statusUser"));
    m_userPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addPermanentWidget(m_userPanel);
}

// Does nothing without the panel, so pages may call it on any store. An empty text hides the panel
// altogether, leaving no empty frame in the bar.
void MainWindow::setBatchState(const QString& text) {
    if (!m_statePanel) return;
    m_statePanel->setText(text.isEmpty() ? QString() : QStringLiteral("状态：") + text);
    m_statePanel->setVisible(!text.isEmpty());
}

// The signal brings only the new index; the tab being left is known from m_shownTab.
void MainWindow::onTabChanged(int index) { switchTab(m_shownTab, index); }

// The steps follow a fixed order: the old page is cleared, the new tab is noted, the state text is
// emptied, the commands are set and the list is read last, so that whatever the reload writes to
// the panels is not wiped afterwards.
void MainWindow::switchTab(int previous, int selected) {
    // A tab widget reports -1 when it has no page; such an index leaves everything as it is.
    if (selected < 0 || selected >= TabCount) return;
    if (previous >= 0 && previous < TabCount) m_pages[previous]->clearGrid();
    m_shownTab = selected;
    // A master-data tab has no state; a batch tab's reload writes its own.
    setBatchState(QString());
    offerCommandsFor(selected);
    reloadTab(selected);
}

// Sorts the tabs into three groups: the two batch tabs, the two bill tabs, and the rest as master
// data. New and save in the File menu can be used on a batch tab, are greyed on master data and
// are hidden on a bill tab; the toolbar buttons are only greyed, never hidden. The review sheet is
// offered for batches and bills.
void MainWindow::offerCommandsFor(int tab) {
    const bool batch = tab == TabPaymentB2B || tab == TabLaborage;
    const bool bills = tab == TabBillPool || tab == TabBillPoolOut;
    const bool masterData = !batch && !bills;

    m_menuNew->setVisible(!bills);
    m_menuSave->setVisible(!bills);
    // On a bill tab the entries are hidden, so their enabled state is left alone; the next tab of
    // another group sets it again.
    if (!bills) {
        m_menuNew->setEnabled(batch);
        m_menuSave->setEnabled(batch);
    }
    m_newImg->setEnabled(batch);
    m_saveImg->setEnabled(batch);
    m_reviewImg->setEnabled(batch || bills);
    m_menuCheckList->setVisible(batch);
    m_menuFileSplit->setVisible(!bills);
    m_menuPaymentB2B->menuAction()->setVisible(tab == TabPaymentB2B);
    m_menuLaborage->menuAction()->setVisible(tab == TabLaborage);
    // On a bill tab the menu stays but holds only the import help, because the two list imports
    // and the list check are hidden there.
    m_menuImport->menuAction()->setVisible(!masterData);
    m_menuImportB2BCsv->setVisible(!bills);
    m_menuImportLaborageCsv->menuAction()->setVisible(!bills);
    // Both imports are visible on both batch tabs, with only the one belonging to the tab enabled.
    // On the transfer tab the payroll submenu is therefore seen but grey.
    if (batch) {
        m_menuImportB2BCsv->setEnabled(tab == TabPaymentB2B);
        m_menuImportLaborageCsv->menuAction()->setEnabled(tab == TabLaborage);
    }
}

void MainWindow::reloadTab(int tab) {
    // The range check makes a call harmless while no tab has been noted.
    if (tab >= 0 && tab < TabCount) m_pages[tab]->reload();
}

// These calls read the page again whether or not it is the one shown, and they leave the shown tab
// and the offered commands alone.
void MainWindow::resetPaymentB2B() { reloadTab(TabPaymentB2B); }
void MainWindow::resetLaborage() { reloadTab(TabLaborage); }
void MainWindow::resetPayAccList() { reloadTab(TabPayAcc); }
void MainWindow::resetPayeeAccList() { reloadTab(TabPayeeAcc); }
void MainWindow::resetEmployeeList() { reloadTab(TabEmployee); }
void MainWindow::resetUserRemarkList() { reloadTab(TabUserRemark); }
void MainWindow::resetBillPaymentB2B() { reloadTab(TabBillPool); }
void MainWindow::resetBillOutPaymentB2B() { reloadTab(TabBillPoolOut); }

void MainWindow::selectTab(int index) {
    // The switch itself happens through currentChanged. Choosing the tab already shown sends no
    // signal, so it does not read the list again.
    if (index >= 0 && index < TabCount) m_tabs->setCurrentIndex(index);
}

void MainWindow::setStatusPanels(const StatusPanels& panels) {
    // The texts are kept in the context too, where code without access to this window can read
    // them. The panels argument must have a text for each of the six labels.
    m_ctx.panels = panels;
    for (size_t i = 0; i < m_panels.size(); ++i) m_panels[i]->setText(panels[i]);
}

void MainWindow::newCommand() {
    const int tab = m_tabs->currentIndex();
    // Guards the command itself, independently of whether its menu entry and button are greyed.
    if (tab != TabPaymentB2B && tab != TabLaborage) return;
    const bool transfer = tab == TabPaymentB2B;
    // The grid is looked up by object name. If the page named it differently the pointer would be
    // null, and newBatch would be told that there are no rows.
    const auto* grid = findChild<DataGrid*>(transfer ? QStringLiteral("PaymentB2B_DataGrid")
                                                     : QStringLiteral("Laborage_DataGrid"));
    const NewBatchOutcome outcome =
        newBatch(m_ctx.db, m_ctx.ui, transfer ? BatchKind::Transfer : BatchKind::Payroll,
                 grid && grid->hasData());
    // Any outcome but a cancel goes on to the reload below.
    if (outcome == NewBatchOutcome::Cancelled) return;
    // Also after a failed delete: the list then shows what the store still holds.
    if (transfer)
        resetPaymentB2B();
    else
        resetLaborage();
}

// Saving a batch means writing its upload file, the same command as in the tab's own menu; on the
// other tabs nothing happens.
void MainWindow::saveCommand() {
    switch (m_tabs->currentIndex()) {
        case TabPaymentB2B:
            m_transfer->writeUploadFile();
            break;
        case TabLaborage:
            m_laborage->writeUploadFile();
            break;
        default:
            break;
    }
}

void MainWindow::showPasswordChange() {
    PasswordDialog dialog(m_ctx, this);
    dialog.exec();
}

void MainWindow::showAbout() {
    AboutDialog dialog(m_ctx.ui, this);
    // The facts are passed as a function, so they are collected when the dialog asks for them. The
    // captured window outlives the dialog, which runs modally inside this method.
    dialog.setSystemInfoSource(
        [this] { return systemInfo() + dataFacts(m_ctx.db.databasePath(), m_ctx.appDir); });
    dialog.exec();
}

void MainWindow::showHelpFile() { showInViewer(helpFilePath(m_ctx.appDir)); }

// In the program's own viewer, as the help file: a desktop without a program
// for the document would otherwise show nothing at all.
void MainWindow::showUserGuide() { showInViewer(userGuidePath(m_ctx.appDir)); }

void MainWindow::showInViewer(const QString& path) {
    // Made at the first use and kept, so the help file and the user guide share one window and its
    // history. The facts are set before the first document loads, as the viewer fills them in only
    // while loading. With no certificate folder, value(0) gives an empty text and does not fail.
    if (!m_helpViewer) {
        m_helpViewer = new HelpViewer(this);
        // The help names this installation's store and certificate folder.
        m_helpViewer->setFacts(
            {{QStringLiteral("store-path"), QDir::toNativeSeparators(m_ctx.db.databasePath())},
             {QStringLiteral("certs-dir"),
              QDir::toNativeSeparators(storeLocation(m_ctx.appDir).certsDirs.value(0))}});
    }
    m_helpViewer->showDocument(path);
}

void MainWindow::exitCommand() {
    // The store is closed before the window, while the context is certainly still in use here.
    m_ctx.db.disconnect();
    close();
}

namespace {

// The data set a batch tab shows; nothing for the master-data tabs.
std::optional<batch::DataSetId> tabDataSet(int tab) {
    switch (tab) {
        case MainWindow::TabPaymentB2B:
            return batch::DataSetId::Transfers;
        case MainWindow::TabLaborage:
            return batch::DataSetId::Payroll;
        case MainWindow::TabBillPool:
            return batch::DataSetId::BillsReceived;
        case MainWindow::TabBillPoolOut:
            return batch::DataSetId::BillsIssued;
        default:
            return std::nullopt;
    }
}

}  // namespace

void MainWindow::printReviewSheet() {
    const int tab = m_tabs->currentIndex();
    // On a master-data tab there is no data set and the command ends without a sheet. The tab
    // number is captured by value, so the callback reloads the tab the sheet was opened for, even
    // if another is shown by then.
    if (const auto set = tabDataSet(tab))
        batchui::showReviewSheet(m_ctx, *set, this, [this, tab] { reloadTab(tab); });
}

void MainWindow::showWrittenFiles() {
    // The dialog itself knows neither the pages nor the file check: it gets both as functions. The
    // one for loading captures this window, which is fine because the dialog is modal and ends
    // within this method.
    batchui::WrittenFileActions actions;
    actions.recheck = [](const writtenfiles::WrittenFile& file) {
        return recheckWrittenFile(file);
    };
    actions.load = [this](const writtenfiles::WrittenFile& file) {
        // The register offers the load for these two data sets only.
        const bool transfers = file.dataSet == batch::dataSet(batch::DataSetId::Transfers).key;
        const bool loaded =
            transfers ? m_transfer->loadFile(file.path) : m_laborage->loadFile(file.path);
        // Changes to the tab only when the file was loaded, so after a failed load the user stays
        // on the tab shown before.
        if (loaded) m_tabs->setCurrentIndex(transfers ? TabPaymentB2B : TabLaborage);
    };
    batchui::WrittenFilesDialog dialog(m_ctx, this, std::move(actions));
    dialog.exec();
}

void MainWindow::showUserAdmin() {
    UserAdminWindow window(m_ctx, this);
    window.exec();
}

void MainWindow::showAuditLog() {
    AuditLogWindow window(m_ctx, this);
    window.exec();
}

void MainWindow::checkListCommand() {
    // On a tab other than these two nothing happens; the menu entry is hidden there as well.
    if (m_tabs->currentIndex() == TabPaymentB2B) m_transfer->checkList();
    if (m_tabs->currentIndex() == TabLaborage) m_laborage->checkList();
}

// The result is not needed, as the function reports success and failure to the user itself.
void MainWindow::backupCommand() { backUpStoreFromDesktop(m_ctx.db, m_ctx.ui); }

void MainWindow::restoreCommand() {
    // The function passed in runs only after a successful restore, before the closing message. An
    // ordinary store is read again at once. On a team store the old rows are just cleared, since
    // the next login opens a new window that reads the contents for itself.
    const RestoreOutcome outcome =
        restoreStoreFromDesktop(m_ctx.db, m_ctx.ui, [this](RestoreOutcome restored) {
            if (restored == RestoreOutcome::Restored)
                reloadAfterRestore();
            else if (m_shownTab >= 0)
                m_pages[m_shownTab]->clearGrid();
        });
    // Waits until the restore function has returned, because logInAgain closes the store and this
    // window, and both are still in use during the call.
    if (outcome == RestoreOutcome::LogInAgain) logInAgain();
}

// Nothing of the old contents stays in sight: the tab shown is read again,
// the others are read on their next switch as always; the transfer list is
// read once for the batch payer it sets.
void MainWindow::reloadAfterRestore() {
    // The payer was taken from the old contents. It is emptied before any list is read, so that it
    // cannot survive if the restored transfers set none.
    m_ctx.batchPayerAccNo.clear();
    m_ctx.batchPayerAccName.clear();
    // When the transfer tab is shown, the reload at the end does this read, so the list is read
    // once in either case. Otherwise the rows are cleared right away, as on any tab that is not in
    // sight.
    if (m_shownTab != TabPaymentB2B) {
        m_pages[TabPaymentB2B]->reload();
        m_pages[TabPaymentB2B]->clearGrid();
    }
    // The transfer reload above may have written its state to the panel, which would be wrong for
    // another tab. The shown tab's own reload then writes the right one, if it has one.
    setBatchState(QString());
    reloadTab(m_shownTab);
}

// A team store's users and roles are the copy's: whoever goes on logs in
// again, so that no role of the old store acts on the restored one.
void MainWindow::logInAgain() {
    // The actor is reset while the store is still connected. An empty Actor takes the place of the
    // user who was logged in.
    team::setActor(m_ctx.db, team::Actor{});
    m_ctx.db.disconnect();
    // Sent before closing: the login window made by the receiver opens the store again, so it had
    // to be disconnected first, and it is on screen before this window goes, so the program is not
    // ended by its last window closing.
    emit logInAgainRequested();
    close();
}
