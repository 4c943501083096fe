#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <array>
#include <functional>

#include "common/AppContext.h"
#include "common/ui/MainForm.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class TabPage;
class TransferTab;
class LaborageTab;
class PayAccTab;
class PayeeAccTab;
class EmployeeTab;
class UserRemarkTab;
class BillPoolTab;
class BillPoolOutTab;
class HelpViewer;

// frmMain: the eight tabs of SSTabMain, the menus, the toolbar and the six
// status-bar panels. Switching tabs clears the grid left, sets which commands
// are offered and reloads the tab chosen; the tabs call back through MainForm.
class MainWindow : public QMainWindow, public MainForm {
    Q_OBJECT
public:
    enum Tab {
        TabPaymentB2B,
        TabLaborage,
        TabPayAcc,
        TabPayeeAcc,
        TabEmployee,
        TabUserRemark,
        TabBillPool,
        TabBillPoolOut,
        TabCount
    };

    explicit MainWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~MainWindow() override;

    // MainForm
    void resetPaymentB2B() override;
    void resetLaborage() override;
    void resetPayAccList() override;
    void resetPayeeAccList() override;
    void resetEmployeeList() override;
    void resetUserRemarkList() override;
    void resetBillPaymentB2B() override;
    void resetBillOutPaymentB2B() override;
    // Selecting the tab already shown changes nothing, as a click on it.
    void selectTab(int index) override;
    void setStatusPanels(const StatusPanels& panels) override;
    void setBatchState(const QString& text) override;

    // The commands of the menus and the toolbar.
    void newCommand();          // menuNew, toolbar "新建"
    void saveCommand();         // menuSave, toolbar "保存"
    void showPasswordChange();  // toolbar "修改密码"
    void showHelpFile();        // menuHelpFile, toolbar "帮助"
    void showUserGuide();       // menuImportHelp
    void showAbout();           // menuAbount, toolbar "关于"
    void exitCommand();         // menuExit
    void printReviewSheet();    // toolbar "打印审核单" on the batch tabs
    void showWrittenFiles();    // toolbar "生成记录"
    void checkListCommand();    // menuCheckList "检查清单…"
    void showUserAdmin();       // menuUsers, toolbar "用户管理": a team store's administrators
    void showAuditLog();        // menuAudit, toolbar "审计日志" on a team store
    void backupCommand();       // mnuBackup "备份数据库…"
    void restoreCommand();      // mnuRestore "恢复数据库…"

signals:
    // A team store was restored: the window has closed, and whoever goes on
    // logs in again (the login window that opened it answers).
    void logInAgainRequested();

public:
private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void buildTabs();
    void onTabChanged(int index);
    void switchTab(int previous, int selected);
    void offerCommandsFor(int tab);
    void reloadTab(int tab);
    void showInViewer(const QString& path);
    void reloadAfterRestore();
    void logInAgain();

    AppContext& m_ctx;

    QTabWidget* m_tabs = nullptr;
    std::array<TabPage*, TabCount> m_pages{};
    TransferTab* m_transfer = nullptr;
    LaborageTab* m_laborage = nullptr;
    int m_shownTab = -1;

    QMenu* m_menuFile = nullptr;
    QMenu* m_menuPaymentB2B = nullptr;
    QMenu* m_menuLaborage = nullptr;
    QMenu* m_menuImport = nullptr;
    QMenu* m_menuImportLaborageCsv = nullptr;
    QMenu* m_menuHelp = nullptr;
    QAction* m_menuNew = nullptr;
    QAction* m_menuSave = nullptr;
    QAction* m_menuFileSplit = nullptr;
    QAction* m_menuImportB2BCsv = nullptr;
    QAction* m_menuCheckList = nullptr;

    QToolBar* m_toolbar = nullptr;
    QAction* m_newImg = nullptr;
    QAction* m_saveImg = nullptr;
    QAction* m_reviewImg = nullptr;

    std::array<QLabel*, 6> m_panels{};
    // A team store's only: who is logged in, and the state of the batch shown.
    QLabel* m_userPanel = nullptr;
    QLabel* m_statePanel = nullptr;
    bool m_team = false;
    QPointer<HelpViewer> m_helpViewer;
};
