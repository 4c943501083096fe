/*
 * Exercises the main window as a user meets it: the tabs and the commands each one offers, the
 * batch grids and their totals, New and Save, the dialogs, the help viewer and the exit.
 * MainFixture puts a window over a fresh store; a test writes rows with SQL, then selects a tab,
 * which makes the window load them, and compares grid cells and status panels. Commands are
 * triggered through their actions, found by object name. Questions and messages go through
 * ScriptedUi, so answers have to be queued before the trigger, while real modal dialogs are met by
 * handleNextModal. The window, the fixture and the tests share one AppContext, whose panel texts
 * must agree with the labels shown.
 */
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QtTest/QTest>
#include <memory>

#include "ModalDialogs.h"
#include "common/Amount.h"
#include "common/PublicSub.h"
#include "common/ui/DataGrid.h"
#include "payroll/ui/LaborageTab.h"
#include "shell/AppInfo.h"
#include "shell/ui/HelpViewer.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/ShellStyle.h"
#include "store/StoreLocation.h"
#include "support/BatchTestSupport.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

namespace {

// A main window over a fresh store, its application directory holding the
// help documents (or not).
struct MainFixture {
    // The application folder is a temporary one. Without the documents it is empty, which gives
    // the tests their missing-file case.
    explicit MainFixture(bool withDocs = true) {
        if (withDocs) {
            for (const QString& name : {kHelpFileName, kUserGuideFileName})
                QFile::copy(QStringLiteral(HDT_DOCS_DIR "/") + name, appDir.filePath(name));
        }
        window = std::make_unique<MainWindow>(ctx);
        window->show();
        // Whatever loading the window recorded is dropped here, so a test sees the messages of its
        // own commands only.
        ui.clear();
    }

    QAction* action(const char* name) const { return window->findChild<QAction*>(name); }
    QTabWidget* tabs() const { return window->findChild<QTabWidget*>("SSTabMain"); }
    DataGrid* grid(const char* name) const { return window->findChild<DataGrid*>(name); }
    HelpViewer* viewer() const { return window->findChild<HelpViewer*>("frmHelp"); }
    // The labels are numbered from 1, the context's panel texts from 0: the count is statusPanel2
    // here and panels[1] there, the total statusPanel4 and panels[3].
    QStringList panelTexts() const {
        QStringList texts;
        for (int i = 1; i <= 6; ++i)
            texts << window->findChild<QLabel*>(QStringLiteral("statusPanel%1").arg(i))->text();
        return texts;
    }
    // The statements go straight to the store and the window does not notice them; its lists show
    // the rows after a tab is selected or a list is reset.
    void exec(const QStringList& statements) {
        for (const QString& sql : statements) store.exec(sql);
    }

    // Built from top to bottom and destroyed in reverse. The context needs the store, the UI and
    // the folder to exist, and the window has to go before all of them.
    ScriptedUi ui;
    TestStore store{&ui};
    QTemporaryDir appDir;
    AppContext ctx{*store.db, ui, appDir.path()};
    std::unique_ptr<MainWindow> window;
};

// The six panels are three captions, each followed by its value. The total is given as shown, and
// its thousands separators are removed before it is put into Chinese capitals: "1,334.55" is
// converted as 1334.55. The copy is needed because remove changes the string it is called on.
QStringList expectedPanels(const QString& count, const QString& total) {
    return {"总笔数", count,      "总金额",
            total,    "大写金额", toChineseAmount(QString(total).remove(','))};
}

// Rows of a payroll batch: two listed, one whose employee is not registered.
const QStringList kPayrollRows = {
    "insert into person_payee_acc values('6222021234567890123','张三','1','110101199001011234')",
    "insert into person_payee_acc values('6222021234567890456',' 李四 ','2','E1234567')",
    "insert into laborage values('S01','6222021234567890123',yuan_to_fen('1234.5'),'代发',2)",
    "insert into laborage values('S02','6222021234567890456',yuan_to_fen('0.05'),' 奖金 ',1)",
    "insert into laborage values('S03','6222000000000000000',yuan_to_fen('100'),'代发',3)",
};

}  // namespace

// A slot whose name ends in _data fills a table, and Qt Test runs the slot without that ending
// once for each row, fetching the columns by name. Each row starts with a new fixture, so nothing
// carries over from one to the next except settings of the whole process.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { closeStrayWindows(); }
    void loadShowsTransferTab();
    void titlesAreTheCaptionsAlone();
    void tabSwitchOffersCommands_data();
    void tabSwitchOffersCommands();
    void batchTabShowsStore_data();
    void batchTabShowsStore();
    void leavingTabClearsItsGrid_data();
    void leavingTabClearsItsGrid();
    void payrollGridPopsUpItsMenu();
    void ctrlFGoesToTheShownTabsFind();
    void transferAmountShowsAtDefaultSize_data();
    void transferAmountShowsAtDefaultSize();
    void newWithEmptyListDoesNotAsk_data();
    void newWithEmptyListDoesNotAsk();
    void newAsksBeforeEmptyingShownRows_data();
    void newAsksBeforeEmptyingShownRows();
    void newDoesNothingOnOtherTabs_data();
    void newDoesNothingOnOtherTabs();
    void saveWritesThePayrollFile_data();
    void saveWritesThePayrollFile();
    void dialogsOpenModally_data();
    void dialogsOpenModally();
    void aboutNamesStoreInUse();
    void helpFileOpensInViewer_data();
    void helpFileOpensInViewer();
    void userGuideOpensInViewer_data();
    void userGuideOpensInViewer();
    void guideComesBackFromViewerBehind_data();
    void guideComesBackFromViewerBehind();
    void exitClosesStoreAndWindow();
    void helpDocumentLinksResolve_data();
    void helpDocumentLinksResolve();
};

void TestMainWindow::loadShowsTransferTab() {
    ScriptedUi ui;
    TestStore store(&ui);
    AppContext ctx(*store.db, ui, store.dir.path());
    // Set to a value other than the expected 0, so that the later check shows that building the
    // window resets it.
    ctx.importInProgress = 1;
    // The window is never shown in this test. That does no harm, since an action's visibility is a
    // property of its own and does not depend on the window being on the screen.
    MainWindow window(ctx);

    QCOMPARE(window.objectName(), QStringLiteral("frmMain"));
    QCOMPARE(window.windowTitle(), QStringLiteral("恒川银行汇单通"));
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(ctx.importInProgress, 0);
    auto* tabs = window.findChild<QTabWidget*>("SSTabMain");
    QCOMPARE(tabs->currentIndex(), 0);
    const QStringList captions = {"批量转账文件",    "代发工资文件",     "付款人账户维护",
                                  "收款人账户维护",  "代发工资名册维护", "用途维护",
                                  "票据池托管/质押", "票据池出票"};
    // The count is compared before the captions, so a missing or additional tab is reported as
    // such.
    QCOMPARE(tabs->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i) QCOMPARE(tabs->tabText(i), captions[i]);

    auto visible = [&window](const char* name) {
        return window.findChild<QAction*>(name)->isVisible();
    };
    QVERIFY(visible("menuPaymentB2B"));
    QVERIFY(!visible("menuLaborage"));
    QVERIFY(!visible("menuHelp"));
    QCOMPARE(window.findChild<QAction*>("menuExit")->shortcut(), QKeySequence("Ctrl+Q"));
    QVERIFY(!window.findChild<QAction*>("menuILOut")->isEnabled());
    QVERIFY(!visible("menuDelB2BRec"));
    QVERIFY(!visible("menuDeleteLaborage"));

    QStringList buttons;
    // A separator is an action too. It is written as "-", which lets one comparison cover the
    // buttons, their texts, their order and the grouping.
    for (QAction* a : window.findChild<QToolBar*>("mainToolbar")->actions())
        buttons << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + ':' + a->text());
    QCOMPARE(buttons, QStringList({"newImg:新建", "saveImg:保存", "-", "reviewImg:打印审核单",
                                   "historyImg:生成记录", "-", "passwdImg:修改密码", "-",
                                   "helpImg:帮助", "aboutImg:关于"}));
    QCOMPARE(window.findChild<QStatusBar*>("statusBar")->findChildren<QLabel*>().size(), 6);
}

// The desktop appends an application display name, once one is set, to the
// title of every window and box ("用户登录 — ..."). The program sets none: the
// display name then follows the application name.
void TestMainWindow::titlesAreTheCaptionsAlone() {
    setUpApplicationIdentity();
    const QString name = QCoreApplication::applicationName();
    QCOMPARE(name, QStringLiteral("huidantong"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), name);
    // Qt returns the application name as display name as long as no display name was set. Changing
    // the one and seeing the other follow proves that none was; comparing the names alone would
    // also pass if the same text had been set.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    // The name belongs to the whole process, so it is put back for the tests that follow.
    QCoreApplication::setApplicationName(name);
}

void TestMainWindow::tabSwitchOffersCommands_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("newShown");
    QTest::addColumn<int>("newEnabled");  // -1: not fixed for this tab
    QTest::addColumn<bool>("buttonsEnabled");
    QTest::addColumn<bool>("splitShown");
    QTest::addColumn<bool>("b2bMenu");
    QTest::addColumn<bool>("laborageMenu");
    QTest::addColumn<bool>("importMenu");
    QTest::addColumn<bool>("listImportsShown");
    // In this column and the next, -1 again leaves the state unchecked for the tab.
    QTest::addColumn<int>("b2bImportEnabled");
    QTest::addColumn<int>("laborageImportEnabled");

    // Each tab is reached from one whose offer differs, so that nothing of
    // the previous tab's state can pass for the new one's.
    QTest::newRow("0 transfers, from 7")
        << 7 << 0 << true << 1 << true << true << true << false << true << true << 1 << 0;
    QTest::newRow("1 payroll, from 6")
        << 6 << 1 << true << 1 << true << true << false << true << true << true << 0 << 1;
    QTest::newRow("2 payer accounts, from 0")
        << 0 << 2 << true << 0 << false << true << false << false << false << true << -1 << -1;
    QTest::newRow("3 payee accounts, from 1")
        << 1 << 3 << true << 0 << false << true << false << false << false << true << -1 << -1;
    QTest::newRow("4 employees, from 7")
        << 7 << 4 << true << 0 << false << true << false << false << false << true << -1 << -1;
    QTest::newRow("5 purposes, from 2")
        << 2 << 5 << true << 0 << false << true << false << false << false << true << -1 << -1;
    QTest::newRow("6 bills received, from 0")
        << 0 << 6 << false << -1 << false << false << false << false << true << false << -1 << -1;
    QTest::newRow("7 bills issued, from 1")
        << 1 << 7 << false << -1 << false << false << false << false << true << false << -1 << -1;
}

void TestMainWindow::tabSwitchOffersCommands() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, newShown);
    QFETCH(int, newEnabled);
    QFETCH(bool, buttonsEnabled);
    QFETCH(bool, splitShown);
    QFETCH(bool, b2bMenu);
    QFETCH(bool, laborageMenu);
    QFETCH(bool, importMenu);
    QFETCH(bool, listImportsShown);
    QFETCH(int, b2bImportEnabled);
    QFETCH(int, laborageImportEnabled);

    MainFixture f;
    // The window opens on tab 0, so this step changes nothing in the rows that start from 0. The
    // row that ends on tab 0 needs it: without leaving first, selecting 0 would be no change at
    // all.
    f.tabs()->setCurrentIndex(from);
    f.tabs()->setCurrentIndex(to);
    QCOMPARE(f.tabs()->currentIndex(), to);

    QCOMPARE(f.action("menuNew")->isVisible(), newShown);
    QCOMPARE(f.action("menuSave")->isVisible(), newShown);
    // The -1 has to be sorted out before the conversion, because bool(-1) is true and would pass
    // for "enabled".
    if (newEnabled >= 0) {
        QCOMPARE(f.action("menuNew")->isEnabled(), bool(newEnabled));
        QCOMPARE(f.action("menuSave")->isEnabled(), bool(newEnabled));
    }
    // The toolbar buttons are actions separate from the menu entries, so their state is checked
    // separately. On the bill tabs the entries are hidden while the buttons are disabled.
    QCOMPARE(f.action("newImg")->isEnabled(), buttonsEnabled);
    QCOMPARE(f.action("saveImg")->isEnabled(), buttonsEnabled);
    QCOMPARE(f.action("menuFileSplit")->isVisible(), splitShown);
    QCOMPARE(f.action("menuPaymentB2B")->isVisible(), b2bMenu);
    QCOMPARE(f.action("menuLaborage")->isVisible(), laborageMenu);
    QCOMPARE(f.action("menuImport")->isVisible(), importMenu);
    QCOMPARE(f.action("menuImportB2BCsv")->isVisible(), listImportsShown);
    QCOMPARE(f.action("menuImportLaborageCsv")->isVisible(), listImportsShown);
    if (b2bImportEnabled >= 0)
        QCOMPARE(f.action("menuImportB2BCsv")->isEnabled(), bool(b2bImportEnabled));
    if (laborageImportEnabled >= 0)
        QCOMPARE(f.action("menuImportLaborageCsv")->isEnabled(), bool(laborageImportEnabled));

    // The same on every tab.
    QVERIFY(f.action("menuImportHelp")->isVisible());
    QVERIFY(f.action("menuExit")->isVisible());
    QVERIFY(!f.action("menuHelp")->isVisible());
    for (const char* button : {"passwdImg", "helpImg", "aboutImg"})
        QVERIFY(f.action(button)->isEnabled());
}

void TestMainWindow::batchTabShowsStore_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("gridName");
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("rightAligned");
    QTest::addColumn<QList<QStringList>>("rows");  // columns 1..n; empty: one blank row
    QTest::addColumn<QStringList>("panels");

    const QStringList payrollHeaders = {"序号",     "流水号",   "账号", "户名",
                                        "证件类型", "证件号码", "金额", "用途"};
    const QStringList billHeaders = {"序号", "票据号码", "出票日期", "汇票到期日",
                                     "出票金额（元）"};
    const QStringList billOutHeaders = {"序号",           "出票日期",   "汇票到期日",
                                        "出票金额（元）", "收款人全称", "收款人账号",
                                        "收款人开户银行"};

    // A list without rows still has a count of 0 and a total of 0.00 in the panels.
    QTest::newRow("payroll, empty")
        << 1 << "Laborage_DataGrid" << QStringList{} << payrollHeaders << QList<int>{6}
        << QList<QStringList>{} << expectedPanels("0", "0.00");
    // Rows in entry order, trimmed; a row without its employee counts in
    // the totals but is not listed.
    QTest::newRow("payroll, rows")
        << 1 << "Laborage_DataGrid" << kPayrollRows << payrollHeaders << QList<int>{6}
        << QList<QStringList>{{"S02", "6222021234567890456", "李四", "护照", "E1234567", "0.05",
                               "奖金"},
                              {"S01", "6222021234567890123", "张三", "居民身份证",
                               "110101199001011234", "1,234.50", "代发"}}
        << expectedPanels("3", "1,334.55");
    QTest::newRow("bills received, empty")
        << 6 << "BillPool_DataGrid" << QStringList{} << billHeaders << QList<int>{4}
        << QList<QStringList>{} << expectedPanels("0", "0.00");
    // The dates appear as they were stored, with or without hyphens, and only the spaces around
    // them are removed. The amounts add up to 100,000,000,000.00 + 1,234.50 = 100,000,001,234.50.
    // In fen, the unit stored, that is far beyond 32 bits.
    QTest::newRow("bills received, rows")
        << 6 << "BillPool_DataGrid"
        << QStringList{"insert into billpayment(bill_no,pay_date,end_date,pay_amt) "
                       "values('1234565678901234','20240105','20240705',yuan_to_fen('1234.5'))",
                       "insert into billpayment(bill_no,pay_date,end_date,pay_amt) values("
                       "'1234566678901235',' 2024-02-01 ','2024-08-01',yuan_to_fen('100000000000'))"}
        << billHeaders << QList<int>{4}
        << QList<QStringList>{{"1234565678901234", "20240105", "20240705", "1,234.50"},
                              {"1234566678901235", "2024-02-01", "2024-08-01",
                               "100,000,000,000.00"}}
        << expectedPanels("2", "100,000,001,234.50");
    QTest::newRow("bills issued, empty")
        << 7 << "BillPoolOut_DataGrid" << QStringList{} << billOutHeaders << QList<int>{2, 3}
        << QList<QStringList>{} << expectedPanels("0", "0.00");
    // Columns are counted with the running number as 0, so the right-aligned ones are 2, the due
    // date, and 3, the amount. The total is 50,000.00 + 0.10 = 50,000.10.
    QTest::newRow("bills issued, rows")
        << 7 << "BillPoolOut_DataGrid"
        << QStringList{"insert into billoutpayment(start_date,end_date,pay_amt,rcv_name,rcv_accno,"
                       "rcv_bankname) values('20240105','20240705',yuan_to_fen('50000'),"
                       "'杭州某某机械有限公司','31001234567890',null)",
                       "insert into billoutpayment(start_date,end_date,pay_amt,rcv_name,rcv_accno,"
                       "rcv_bankname) values('20240110','20240710',yuan_to_fen('0.1'),'宁波',"
                       "'3300-1234',' 某某银行 ')"}
        << billOutHeaders << QList<int>{2, 3}
        << QList<QStringList>{
               {"20240105", "20240705", "50,000.00", "杭州某某机械有限公司", "31001234567890", ""},
               {"20240110", "20240710", "0.10", "宁波", "3300-1234", "某某银行"}}
        << expectedPanels("2", "50,000.10");
}

void TestMainWindow::batchTabShowsStore() {
    QFETCH(int, tab);
    QFETCH(QString, gridName);
    QFETCH(QStringList, fixture);
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, rightAligned);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, panels);

    MainFixture f;
    // The rows must be in the store before the tab is chosen, since choosing it is what loads the
    // list.
    f.exec(fixture);
    f.tabs()->setCurrentIndex(tab);
    // Loading brings up no message, not even for the payroll row whose employee is unknown.
    QCOMPARE(f.ui.messages.size(), 0);

    DataGrid* grid = f.grid(qPrintable(gridName));
    QVERIFY(grid);
    QCOMPARE(grid->columns(), headers.size());
    for (int c = 0; c < headers.size(); ++c) QCOMPARE(grid->cell(0, c), headers[c]);
    // Row 0 of the grid is the header. A loaded list without data keeps one blank row, so both an
    // empty list and a list of one row give 2. The type of max is named because the two arguments
    // have different integer types where size() is wider than int.
    QCOMPARE(grid->rows(), 1 + std::max<int>(1, rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // Column 0 holds the running number, which starts at 1 and so equals the grid's own row
        // index.
        QCOMPARE(grid->cell(r + 1, 0), QString::number(r + 1));
        QStringList shown;
        for (int c = 1; c < headers.size(); ++c) shown << grid->cell(r + 1, c);
        QCOMPARE(shown, rows[r]);
    }
    if (rows.isEmpty()) {
        for (int c = 1; c < headers.size(); ++c) QCOMPARE(grid->cell(1, c), QString());
    }
    // The model counts data rows only, so its row 0 is grid row 1. That row exists for an empty
    // list too, as the blank one, and the alignment can be checked in each case.
    for (int c = 1; c < headers.size(); ++c) {
        const auto align =
            Qt::Alignment(grid->model()->index(0, c).data(Qt::TextAlignmentRole).toInt());
        QCOMPARE(bool(align & Qt::AlignRight), rightAligned.contains(c));
    }
    // The payroll's serial number is there for the commands, not for the eye.
    QCOMPARE(grid->isColumnHidden(1), tab == 1);
    QCOMPARE(grid->currentColumn(), 0);

    // The totals are kept twice, in the labels and in the context, and both have to show the same
    // texts.
    QCOMPARE(f.panelTexts(), panels);
    QCOMPARE(QStringList(f.ctx.panels.begin(), f.ctx.panels.end()), panels);
}

void TestMainWindow::leavingTabClearsItsGrid_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("gridName");
    QTest::addColumn<QStringList>("fixture");
    QTest::newRow("payroll") << 1 << "Laborage_DataGrid" << kPayrollRows;
    QTest::newRow("bills received")
        << 6 << "BillPool_DataGrid"
        << QStringList{"insert into billpayment(bill_no,pay_amt) values('1234565678901234',100)"};
    QTest::newRow("bills issued")
        << 7 << "BillPoolOut_DataGrid"
        << QStringList{"insert into billoutpayment(start_date,pay_amt) values('20240105',100)"};
}

void TestMainWindow::leavingTabClearsItsGrid() {
    QFETCH(int, tab);
    QFETCH(QString, gridName);
    QFETCH(QStringList, fixture);

    MainFixture f;
    f.exec(fixture);
    f.tabs()->setCurrentIndex(tab);
    DataGrid* grid = f.grid(qPrintable(gridName));
    QVERIFY(grid->hasData());
    // The other tab only has to differ from the one under test: payroll is left for tab 2, the
    // bill tabs are left for payroll.
    f.tabs()->setCurrentIndex(tab == 1 ? 2 : 1);
    QVERIFY(!grid->hasData());
    // A cleared grid is down to its header row. This differs from a loaded list without data,
    // which has a blank row below the header.
    QCOMPARE(grid->rows(), 1);
    // Coming back reloads it from the store.
    f.tabs()->setCurrentIndex(tab);
    QVERIFY(grid->hasData());
}

// Every tab has its find box; Ctrl+F puts the cursor in the shown tab's box,
// whatever holds the focus, and a text typed there filters that tab's grid
// only.
void TestMainWindow::ctrlFGoesToTheShownTabsFind() {
    MainFixture f;
    f.exec(kPayrollRows);
    f.window->activateWindow();
    // Without an active window the application has no focus widget, and the checks in the loop
    // below would fail for that reason alone.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QTabWidget* tabs = f.tabs();
    QList<QLineEdit*> boxes;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // All the boxes have the same object name, so the search starts from the tab's own page.
        // From the window it would keep returning the same box.
        auto* box = tabs->widget(tab)->findChild<QLineEdit*>("txtFind");
        QVERIFY2(box, qPrintable(tabs->tabText(tab)));
        // Guards against two tabs leading to one shared box, which the focus check below could not
        // tell apart.
        QVERIFY(!boxes.contains(box));
        boxes << box;
    }
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // The focus is moved to the tab bar first, so that the box cannot simply have it already
        // when the keys are pressed.
        tabs->tabBar()->setFocus();
        QTest::keyClick(tabs->tabBar(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY2(QApplication::focusWidget() == boxes[tab], qPrintable(tabs->tabText(tab)));
    }

    tabs->setCurrentIndex(1);
    DataGrid* payroll = f.grid("Laborage_DataGrid");
    // The text alone sets the filter; no Enter and no button is needed.
    boxes[1]->setText(QStringLiteral("张三"));
    QCOMPARE(payroll->model()->rowCount(), 1);
    // 张三 has entry number 2 and is therefore second in the list. The filtered list shows the row
    // at the top but leaves its running number at 2.
    QCOMPARE(payroll->model()->index(0, 0).data().toString(), QStringLiteral("2"));
    // The find narrows what is seen, not the batch: 1,234.50 + 0.05 + 100.00 = 1,334.55 over three
    // rows, while one row is shown.
    QCOMPARE(f.panelTexts(), expectedPanels("3", "1,334.55"));
    for (int tab = 0; tab < tabs->count(); ++tab)
        if (tab != 1) QVERIFY(boxes[tab]->text().isEmpty());
    // The tab left and chosen again shows the find it had.
    tabs->setCurrentIndex(2);
    // Leaving cleared the grid and this loads it again, so the filter has to be applied anew to
    // the fresh rows.
    tabs->setCurrentIndex(1);
    QCOMPARE(payroll->model()->rowCount(), 1);
}

void TestMainWindow::payrollGridPopsUpItsMenu() {
    MainFixture f;
    f.exec(kPayrollRows);
    f.tabs()->setCurrentIndex(1);
    DataGrid* grid = f.grid("Laborage_DataGrid");
    auto* menu = f.window->findChild<QMenu*>("menuLaborage");
    QVERIFY(!menu->isVisible());
    const QPoint at = grid->viewport()->rect().center();
    // A scrolling view receives its mouse and context menu events through its viewport, so the
    // event is sent there. It carries the position twice, relative to the viewport and on the
    // screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    // Keeps the event loop running until the menu appears or the time is up, so the menu need not
    // be open the moment the event was delivered.
    QTRY_VERIFY(menu->isVisible());
    // An open popup takes the mouse and the keyboard, so it is not left to the next test.
    menu->close();
}

void TestMainWindow::transferAmountShowsAtDefaultSize_data() {
    QTest::addColumn<QString>("payerName");
    QTest::addColumn<QString>("payeeAccount");
    QTest::addColumn<QString>("payeeName");
    QTest::addColumn<QString>("bankName");
    QTest::addColumn<QString>("amount");
    QTest::newRow("company names and a branch's full name")
        << "北京示例科技发展股份有限公司"
        << "6222021234567890123"
        << "上海示例贸易有限责任公司"
        << "中国工商银行股份有限公司北京市分行营业部"
        << "1234567.89";
    // Here the account and the amount are the wide columns, and these may not be shortened, while
    // the names are short.
    QTest::newRow("longest account and amount") << "示例企业"
                                                << "622848000012345678901234567890"
                                                << "张三"
                                                << "恒川银行"
                                                << "99999999999.99";
    // Payer, payee and bank name are all long at once, so the three columns have to give way
    // together and not one for the other.
    QTest::newRow("names of a hundred characters")
        << QString(100, QChar(0x6c47)) << "6222021234567890123" << QString(100, QChar(0x5355))
        << QString(100, QChar(0x901a)) << "1500.00";
}

// At the size the program opens with, a list of long names still shows the
// amount without scrolling: the texts give way, the amount does not.
void TestMainWindow::transferAmountShowsAtDefaultSize() {
    QFETCH(QString, payerName);
    QFETCH(QString, payeeAccount);
    QFETCH(QString, payeeName);
    QFETCH(QString, bankName);
    QFETCH(QString, amount);

    MainFixture f;
    // The five values fill the open places in this order: payer name, payee account, payee name,
    // bank name and amount. The amount is given in yuan and converted by the statement.
    f.store.exec(
        "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
        "rec_acc_name,rec_bank_name,rec_bank_id,rec_area_no,rec_net_no,pay_amt,remark,"
        "user_remark,enter_no) values('S1','6222000000011111111111',?,'1',?,?,?,'','',"
        "'102100099996',yuan_to_fen(?),'货款','',1)",
        {payerName, payeeAccount, payeeName, bankName, amount});
    // The size is set outright, so the result does not depend on what the desktop gave the window.
    f.window->resize(1024, 700);
    f.window->resetPaymentB2B();
    // Lets the resize and the layout it causes take effect before positions are measured.
    QCoreApplication::processEvents();

    DataGrid* grid = f.grid("PaymentB2B_DataGrid");
    QCOMPARE(grid->cell(1, 9), formatAmount(amount));
    // The right edge is the column's start plus its width, counted from the left of the visible
    // area. A column that starts at 850 px and is 120 px wide ends at 970 px and needs a viewport
    // at least that wide.
    const int right = grid->columnViewportPosition(9) + grid->columnWidth(9);
    QVERIFY2(right <= grid->viewport()->width(),
             qPrintable(QStringLiteral("amount ends at %1 px, the grid shows %2 px")
                            .arg(right)
                            .arg(grid->viewport()->width())));
    // The amount and the accounts are shown whole.
    const QFontMetrics metrics = grid->fontMetrics();
    // These columns must be wider than their text, not just as wide, because a cell keeps a margin
    // around the text and would cut it off otherwise.
    for (int c : {2, 5, 8, 9})
        QVERIFY2(grid->columnWidth(c) > metrics.horizontalAdvance(grid->cell(1, c)),
                 qPrintable(grid->cell(0, c)));
}

void TestMainWindow::newWithEmptyListDoesNotAsk_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("unlistedRow");
    // Rows the list cannot show are no reason to ask; New still removes them.
    QTest::newRow("transfers") << 0 << "payment"
                               << "insert into payment(serial_no,rec_acc_type,pay_amt,enter_no) "
                                  "values('S1','9',100,1)";
    QTest::newRow("payroll") << 1 << "laborage"
                             << "insert into laborage values('S1','6222000000000000000',100,"
                                "'代发',1)";
}

void TestMainWindow::newWithEmptyListDoesNotAsk() {
    QFETCH(int, tab);
    QFETCH(QString, table);
    QFETCH(QString, unlistedRow);

    MainFixture f;
    f.store.exec(unlistedRow);
    // The detour over tab 2 makes the next line a real change of tab, and so a reload, also for
    // tab 0, where the window already stands.
    f.tabs()->setCurrentIndex(2);
    f.tabs()->setCurrentIndex(tab);
    // The row is counted although the list does not show it. The number in the panel is therefore
    // no sign of whether New has to ask.
    QCOMPARE(f.ctx.panels[1], QStringLiteral("1"));
    f.action("newImg")->trigger();

    // No answer was queued either: what decides about the question is the list on the screen,
    // which is empty.
    QCOMPARE(f.ui.questions, QStringList{});
    QCOMPARE(f.ui.messages.size(), 0);
    // The whole table is emptied, including the row that was never listed.
    QCOMPARE(f.store.count(table), 0);
    // Reloaded: the totals are those of the empty batch.
    QCOMPARE(f.ctx.panels[1], QStringLiteral("0"));
    QCOMPARE(f.ctx.panels[3], QStringLiteral("0.00"));
}

void TestMainWindow::newAsksBeforeEmptyingShownRows_data() {
    QTest::addColumn<QString>("via");
    QTest::addColumn<bool>("answerOk");
    QTest::addColumn<bool>("deleteFails");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("rowsLeft");
    QTest::addColumn<QString>("panelCount");

    QTest::newRow("Cancel keeps the batch")
        << "newImg" << false << false << QStringList{} << 3 << "3";
    QTest::newRow("OK empties it") << "menuNew" << true << false << QStringList{} << 0 << "0";
    // The list is reloaded anyway and shows what the store still holds.
    QTest::newRow("failed delete")
        << "newImg" << true << true
        << QStringList{"SQL error", "无法新建代发工资数据,数据库发生错误"} << 3 << "3";
}

void TestMainWindow::newAsksBeforeEmptyingShownRows() {
    QFETCH(QString, via);
    QFETCH(bool, answerOk);
    QFETCH(bool, deleteFails);
    QFETCH(QStringList, messages);
    QFETCH(int, rowsLeft);
    QFETCH(QString, panelCount);

    MainFixture f;
    f.exec(kPayrollRows);
    // The trigger aborts each delete on this table. The command meets a genuine database error in
    // this way, without any change to the program.
    if (deleteFails)
        f.store.exec(
            "create trigger keep before delete on laborage begin select raise(abort,'kept'); end");
    f.tabs()->setCurrentIndex(1);
    DataGrid* grid = f.grid("Laborage_DataGrid");
    // A reload puts the current cell back into column 0. Starting from column 3 makes it visible
    // afterwards whether one took place.
    grid->setCurrentCell(2, 3);
    // A marker of the same kind: a reload writes the true count over it, and without a reload it
    // stays.
    f.ctx.panels[1] = "stale";

    f.ui.answerQuestion(answerOk);
    f.action(qPrintable(via))->trigger();

    QCOMPARE(f.ui.questions, QStringList{"原有数据将被全部清空，请确认是否要继续?"});
    // The text of a database error is the database's own and is not fixed here, so it enters the
    // list by its caption. The command's own message enters by its text and has to come second.
    QStringList shown;
    for (const auto& m : f.ui.messages)
        shown << (m.caption == QLatin1String("SQL error") ? m.caption : m.text);
    QCOMPARE(shown, messages);
    // The abort undoes the statement as a whole, so a failed New leaves all three rows and not a
    // part of them.
    QCOMPARE(f.store.count("laborage"), rowsLeft);
    if (answerOk) {
        QCOMPARE(f.ctx.panels[1], panelCount);
        // The grid follows the store and not the command: after a failed delete it is filled
        // again.
        QCOMPARE(grid->hasData(), rowsLeft > 0);
        QCOMPARE(grid->currentColumn(), 0);
    } else {
        // Cancel: nothing reloaded, the selection stays.
        QCOMPARE(f.ctx.panels[1], QStringLiteral("stale"));
        QCOMPARE(grid->currentColumn(), 3);
    }
}

void TestMainWindow::newDoesNothingOnOtherTabs_data() {
    QTest::addColumn<int>("tab");
    // These are the tabs other than transfers (0) and payroll (1), the two that have a batch to
    // start anew.
    for (int tab = 2; tab < 8; ++tab) QTest::addRow("tab %d", tab) << tab;
}

void TestMainWindow::newDoesNothingOnOtherTabs() {
    QFETCH(int, tab);
    MainFixture f;
    // Each of the four batch tables gets rows, so a command that acted on the wrong batch would
    // show in one of the counts below.
    f.exec(kPayrollRows);
    f.store.exec(
        "insert into payment(serial_no,rec_acc_type,pay_amt,enter_no) values('S1','0',1,1)");
    f.store.exec("insert into billpayment(bill_no,pay_amt) values('1234565678901234',100)");
    f.store.exec("insert into billoutpayment(start_date,pay_amt) values('20240105',100)");
    f.tabs()->setCurrentIndex(tab);
    // Selecting the tab may have recorded something; the checks are to see the two commands only.
    f.ui.clear();
    // Even when reached some other way than the disabled entries.
    f.window->newCommand();
    // No file name is queued, so Save has to return before it asks for one.
    f.window->saveCommand();
    QCOMPARE(f.ui.questions, QStringList{});
    QCOMPARE(f.ui.messages.size(), 0);
    QCOMPARE(f.store.count("laborage"), 3);
    QCOMPARE(f.store.count("payment"), 1);
    // The bill tabs' batches are emptied only by their imports.
    QCOMPARE(f.store.count("billpayment"), 1);
    QCOMPARE(f.store.count("billoutpayment"), 1);
}

void TestMainWindow::saveWritesThePayrollFile_data() {
    QTest::addColumn<QString>("via");
    QTest::addColumn<bool>("unregisteredRow");
    QTest::addColumn<QString>("message");  // the last one shown
    QTest::newRow("toolbar") << "saveImg" << false << "代发工资文件生成完毕";
    QTest::newRow("menu") << "menuSave" << false << "代发工资文件生成完毕";
    // The message names the account that has no registered employee, which tells the clerk which
    // row to mend.
    QTest::newRow("a row without employee") << "saveImg" << true << "6222000000000000000";
}

void TestMainWindow::saveWritesThePayrollFile() {
    QFETCH(QString, via);
    QFETCH(bool, unregisteredRow);
    QFETCH(QString, message);
    MainFixture f;
    f.exec(kPayrollRows);
    // S03 is the row whose account is not registered. Without it each remaining row has its
    // employee and the batch can be saved.
    if (!unregisteredRow) f.store.exec("delete from laborage where serial_no='S03'");
    QStringList signerCalls;
    // Saving signs the file. The factory is replaced before the command runs, so that a fixed
    // signer does this in place of the real component.
    f.window->findChild<LaborageTab*>()->setSigningFactory([&signerCalls] {
        return std::unique_ptr<SigningComponent>(new batchtest::FixedSigner(&signerCalls));
    });
    f.tabs()->setCurrentIndex(1);
    const QString path = f.appDir.filePath(QStringLiteral("payroll.dfz"));
    // A batch that cannot be saved gets no answer for the chooser: it must be refused before a
    // file name is asked for.
    if (!unregisteredRow) f.ui.answerSaveFile(path);
    f.action(qPrintable(via))->trigger();
    QVERIFY2(f.ui.lastText().contains(message), qPrintable(f.ui.lastText()));
    // A refused save must not leave an empty or partial file under the name.
    QCOMPARE(QFile::exists(path), !unregisteredRow);
    QVERIFY(f.ui.scriptDone());
}

void TestMainWindow::dialogsOpenModally_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("dialog");
    // The password button works on every tab, so one row is made for each of the eight.
    for (int tab = 0; tab < 8; ++tab)
        QTest::addRow("password change on tab %d", tab) << tab << "passwdImg"
                                                        << "frmPasswd";
    QTest::newRow("About from the toolbar") << 6 << "aboutImg"
                                            << "frmAbout";
    // The entry is triggered through its action, since the menu it belongs to is not shown.
    QTest::newRow("About from the hidden Help menu") << 0 << "menuAbount"
                                                     << "frmAbout";
}

void TestMainWindow::dialogsOpenModally() {
    QFETCH(int, tab);
    QFETCH(QString, command);
    QFETCH(QString, dialog);

    MainFixture f;
    f.tabs()->setCurrentIndex(tab);
    QString shown;
    bool modal = false;
    // This has to be arranged before the trigger, which does not return until the dialog is
    // closed. The local variables captured by reference are still alive for that reason. If no
    // dialog comes, `shown` stays empty and the comparison fails.
    handleNextModal([&](QWidget* w) {
        shown = w->objectName();
        modal = w->isModal();
    });
    f.action(qPrintable(command))->trigger();
    QCOMPARE(shown, dialog);
    QVERIFY(modal);
    // Opening a dialog and closing it again must not move the user to another tab.
    QCOMPARE(f.tabs()->currentIndex(), tab);
}

// The About box's system information tells which store the program works on
// and where it looks for certificate files.
void TestMainWindow::aboutNamesStoreInUse() {
    MainFixture f;
    QMap<QString, QString> facts;
    // The action runs while the About box is still in its own loop, so the second window is opened
    // and read from inside it. When the action returns, the helper closes the About box, and the
    // trigger below comes back.
    handleNextModal([&](QWidget* about) {
        QTest::mouseClick(about->findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);
        auto* table = about->findChild<QTableWidget*>("sysInfoTable");
        // A missing table ends the loop at once and leaves the map empty, so the comparisons below
        // report it.
        for (int r = 0; table && r < table->rowCount(); ++r)
            facts.insert(table->item(r, 0)->text(), table->item(r, 1)->text());
    });
    f.action("aboutImg")->trigger();

    QCOMPARE(facts.value("数据库"), QDir::toNativeSeparators(f.store.path));
    // No store beside this application folder: only the user's folder is used.
    const QString userCerts = qEnvironmentVariable("XDG_DATA_HOME") + "/huidantong/certs";
    QCOMPARE(facts.value("证书文件夹"), QDir::toNativeSeparators(userCerts));
    QVERIFY(!facts.value("Qt").isEmpty());  // the platform's facts are still there
}

void TestMainWindow::helpFileOpensInViewer_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("withDocs");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("toolbar") << "helpImg" << true << "恒川银行汇单通 帮助";
    QTest::newRow("hidden menu entry") << "menuHelpFile" << true << "恒川银行汇单通 帮助";
    QTest::newRow("missing file") << "helpImg" << false << "找不到帮助文档“help.html”";
}

void TestMainWindow::helpFileOpensInViewer() {
    QFETCH(QString, command);
    QFETCH(bool, withDocs);
    QFETCH(QString, expectedText);

    MainFixture f(withDocs);
    f.action(qPrintable(command))->trigger();
    HelpViewer* viewer = f.viewer();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    // The path is the same whether the file exists or not: the viewer is given the place where the
    // help belongs and explains itself when nothing is there.
    QCOMPARE(viewer->shownPath(), helpFilePath(f.appDir.path()));
    const QString shown = viewer->findChild<QTextBrowser*>()->toPlainText();
    QVERIFY(shown.contains(expectedText));
    if (withDocs) {
        // The help names the store in use and where certificates go, not the
        // general text the document carries for a reader without the program.
        for (const QString& fact : {f.store.path, storeLocation(f.appDir.path()).certsDirs[0]})
            QVERIFY2(shown.contains(QDir::toNativeSeparators(fact)), qPrintable(fact));
        // The general path has to be replaced by the real one; both side by side would leave the
        // reader to guess.
        QVERIFY(!shown.contains(QStringLiteral("~/.local/share")));
        QVERIFY(shown.contains(QStringLiteral("12345678")));
    }
    // A missing document is reported inside the viewer, not in a message box.
    QCOMPARE(f.ui.messages.size(), 0);

    // A second request reuses the one viewer.
    f.action(qPrintable(command))->trigger();
    // The search covers hidden viewers too, so one that was closed and replaced would also be
    // counted.
    QCOMPARE(f.window->findChildren<HelpViewer*>().size(), 1);
}

void TestMainWindow::userGuideOpensInViewer_data() {
    QTest::addColumn<bool>("withDocs");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("guide beside the program") << true << "导入清单和文件格式";
    QTest::newRow("missing guide: the viewer says so")
        << false << "找不到帮助文档“" + kUserGuideFileName + "”";
}

// The guide opens in the program's own viewer: a desktop without a program for
// the document showed nothing at all.
void TestMainWindow::userGuideOpensInViewer() {
    QFETCH(bool, withDocs);
    QFETCH(QString, expectedText);

    MainFixture f(withDocs);
    f.action("menuImportHelp")->trigger();

    QVERIFY(f.viewer());
    QVERIFY(f.viewer()->isVisible());
    // This holds for both rows: the viewer keeps the path of the guide even when it can show only
    // the notice.
    QCOMPARE(f.viewer()->shownPath(), userGuidePath(f.appDir.path()));
    QVERIFY(f.viewer()->findChild<QTextBrowser*>()->toPlainText().contains(expectedText));
    QCOMPARE(f.ui.messages.size(), 0);
}

void TestMainWindow::guideComesBackFromViewerBehind_data() {
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("behind the main window") << false << false;
    QTest::newRow("minimised") << true << false;
    // Both states at once: the viewer has to come back maximised, not at its normal size.
    QTest::newRow("minimised from maximised") << true << true;
}

// With the help already open and put away, 导入帮助 shows the guide in that
// viewer again: a minimised viewer stayed minimised and the command seemed to
// do nothing.
void TestMainWindow::guideComesBackFromViewerBehind() {
    QFETCH(bool, minimised);
    QFETCH(bool, maximised);

    MainFixture f;
    f.action("helpImg")->trigger();
    HelpViewer* viewer = f.viewer();
    QVERIFY(viewer);
    // Maximising comes first, because showMinimized keeps the maximised state beneath the
    // minimised one, while showMaximized would take the minimised state away again.
    if (maximised) viewer->showMaximized();
    if (minimised) viewer->showMinimized();
    f.window->raise();
    // Makes sure that the starting state was reached. A viewer that was never minimised would pass
    // the later check without proving anything.
    QCOMPARE(viewer->isMinimized(), minimised);

    f.action("menuImportHelp")->trigger();
    QCOMPARE(f.window->findChildren<HelpViewer*>().size(), 1);
    // The viewer is the same object, now with the other document, and not a replacement for the
    // one put away.
    QCOMPARE(f.viewer(), viewer);
    QVERIFY(viewer->isVisible());
    QVERIFY(!viewer->isMinimized());
    // Only the minimised state may be lifted; the size the user had chosen before stays.
    QCOMPARE(viewer->isMaximized(), maximised);
    QCOMPARE(viewer->shownPath(), userGuidePath(f.appDir.path()));
    QVERIFY(viewer->findChild<QTextBrowser*>()->toPlainText().contains("导入清单和文件格式"));
    QCOMPARE(f.ui.messages.size(), 0);
}

void TestMainWindow::exitClosesStoreAndWindow() {
    MainFixture f;
    QVERIFY(f.store.db->isConnected());
    // The exit closes the connection, but the access object belongs to the test's store and lives
    // on, so it can still be asked for its state afterwards.
    f.action("menuExit")->trigger();
    QVERIFY(!f.store.db->isConnected());
    QVERIFY(!f.window->isVisible());
}

void TestMainWindow::helpDocumentLinksResolve_data() {
    QTest::addColumn<QString>("document");
    QTest::newRow("help") << kHelpFileName;
    QTest::newRow("user guide") << kUserGuideFileName;
}

// Every link of the help documents leads to a document beside it and, where
// it names one, to an anchor that document has.
void TestMainWindow::helpDocumentLinksResolve() {
    QFETCH(QString, document);
    // Reads from the documents' source folder, not from a fixture. A file that cannot be opened
    // gives an empty text, which the callers treat as a missing document.
    auto read = [](const QString& name) {
        QFile file(QStringLiteral(HDT_DOCS_DIR "/") + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString html = read(document);
    QVERIFY(!html.isEmpty());
    QVERIFY(html.contains("<meta charset=\"utf-8\">"));
    // The capture runs up to the next double quote, so it is the whole target including the
    // anchor.
    const QRegularExpression href("href=\"([^\"]*)\"");
    int links = 0;
    for (auto it = href.globalMatch(html); it.hasNext(); ++links) {
        const QString target = it.next().captured(1);
        // A target is split at the first #: "a.html#top" gives file "a.html" and anchor "top",
        // "#top" gives no file and means the document itself, and "a.html" gives no anchor.
        const QString file = target.section('#', 0, 0);
        const QString anchor = target.section('#', 1);
        const QString targetHtml = file.isEmpty() ? html : read(file);
        // Each target is read as a file in the same folder, so a link to some outside address
        // fails here as well.
        QVERIFY2(!targetHtml.isEmpty(), qPrintable(target));
        // The closing quote belongs to the search, so an id that merely begins with the anchor's
        // name is not taken for it.
        if (!anchor.isEmpty())
            QVERIFY2(targetHtml.contains("id=\"" + anchor + "\""), qPrintable(target));
    }
    // Without a single match the loop would check nothing and the test would pass unnoticed.
    QVERIFY(links > 0);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
