/*
 * Runs the login window, the four batch tabs, the main window, the user administration and the
 * audit log against temporary stores, with ScriptedUi standing in for message boxes and prompts.
 * Most tests log a user in, bring a batch to some state through the team functions or the buttons,
 * then compare the recorded messages, the button states and what the store holds. Answers to
 * prompts have to be queued before the click that asks for them, and old messages cleared before
 * the action under test. TabsFixture bundles this setup for the tabs, and its as() switches the
 * user and reloads.
 */
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest/QTest>
#include <memory>

#include "ModalDialogs.h"
#include "billpool/ui/BillPoolOutTab.h"
#include "billpool/ui/BillPoolTab.h"
#include "payroll/ui/LaborageTab.h"
#include "shell/LoginPassword.h"
#include "shell/ui/AuditLogWindow.h"
#include "shell/ui/LoginWindow.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/UserAdminWindow.h"
#include "support/FakeMainForm.h"
#include "support/ScriptedUi.h"
#include "support/TeamTestStore.h"
#include "support/TestStore.h"
#include "team/Audit.h"
#include "transfer/ui/TransferTab.h"

// The desktop on a team store: the login with a user name, the batch tabs'
// 提交复核 / 复核通过 / 退回, 用户管理 and 审计日志. The rules are the team
// core's; these tests show that the windows offer what the rules allow, call
// them, and show their answers.
namespace {

// Used for every team user who logs in here, and also as the password of the single store in the
// first login test.
const QString kPassword = TeamTestStore::kPassword;

// The login opens the main window itself and hands out no pointer, so it is looked up by object
// name among the top-level widgets. A hidden one does not count, and null means that no login went
// through.
QWidget* shownMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmMain") && w->isVisible()) return w;
    return nullptr;
}

// One row in each batch, so that each has content to submit and approve.
void fillBatches(DBAccess& db) {
    // The amounts are whole numbers, and the tests rely on each table having a row whose amount
    // can be raised later. The payroll row uses the account number of the payee inserted just
    // before it.
    const QStringList sql = {
        QStringLiteral("insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,"
                       "rec_acc_no,rec_acc_name,rec_bank_id,rec_area_no,rec_net_no,pay_amt,"
                       "remark,user_remark,enter_no) values('1','6222000000000000000001',"
                       "'甲公司','0','6222000000000000000222','乙公司','000000000','','',"
                       "12345,'货款','',1)"),
        QStringLiteral("insert into person_payee_acc(acc_no,acc_name,cert_type,cert_code) "
                       "values('6222000000000000000333','赵六','1','110101199001011234')"),
        QStringLiteral("insert into laborage(serial_no,acc_no,pay_amount,remark,enter_no) "
                       "values('1','6222000000000000000333',500000,'代发',1)"),
        QStringLiteral("insert into billpayment(bill_no,pay_date,end_date,pay_amt) "
                       "values('1234567890123456','20270105','20270705',1000000)"),
        QStringLiteral("insert into billoutpayment(start_date,end_date,pay_amt,rcv_name,"
                       "rcv_accno,rcv_bankname) values('20270105','20270705',2000000,'丙公司',"
                       "'6222000000000000000444','恒川银行')")};
    // Calling qFail() directly records the failure but does not leave the function, so the
    // remaining rows are still tried.
    for (const QString& s : sql)
        if (!db.update(s)) QTest::qFail("fixture row refused", __FILE__, __LINE__);
}

// The four batch tabs over one team store with a main-window stand-in that
// routes each reload to its tab.
struct TabsFixture {
    // Members are built from top to bottom and destroyed in reverse. Each one uses those above it,
    // so the tab goes first, while the form, context and store it refers to still exist.
    // Reordering them would break this.
    ScriptedUi ui;
    TeamTestStore store{&ui};
    AppContext ctx{*store.db, ui, QString()};
    FakeMainForm main{ctx};
    std::unique_ptr<TabPage> tab;

    // The prefix is the one the tab's button names begin with; whatever is not one of the first
    // three gives the tab of issued bills. The rows go in before the tab is built, and messages
    // caused by the setup are dropped.
    explicit TabsFixture(const QString& prefix) {
        fillBatches(*store.db);
        ui.clear();
        if (prefix == QLatin1String("PaymentB2B"))
            tab = std::make_unique<TransferTab>(ctx, main);
        else if (prefix == QLatin1String("Laborage"))
            tab = std::make_unique<LaborageTab>(ctx, main);
        else if (prefix == QLatin1String("BillPool"))
            tab = std::make_unique<BillPoolTab>(ctx, main);
        else
            tab = std::make_unique<BillPoolOutTab>(ctx, main);
        // The lambda keeps a pointer to this fixture, so the fixture must stay where it was built
        // and not be copied. The name passed in is ignored, as there is only one tab to reload.
        main.onReset = [this](const QString&) { tab->reload(); };
        tab->resize(1200, 400);
        // Without this isVisible() would be false for every button, whatever the tab had decided.
        tab->show();
    }
    // "BillPool" and "_cmdSubmit" give "BillPool_cmdSubmit". The result is null if the tab has no
    // button of that name.
    QPushButton* button(const QString& prefix, const char* which) const {
        return tab->findChild<QPushButton*>(prefix + QLatin1String(which));
    }
    // Acts as `user` through the team rules (not through the buttons).
    void as(const QString& user) {
        // The login comes before the reload, as the tab works out its buttons for the user it
        // finds then. Messages are cleared between the two, so one raised by the reload would
        // still be seen by the tests.
        store.logInAs(user);
        ui.clear();
        tab->reload();
    }
};

// Maps a tab's prefix to the name under which the team functions know its batch. Unknown prefixes
// end at the issued bills, matching the choice made in TabsFixture.
QString dataSetOf(const QString& prefix) {
    if (prefix == QLatin1String("PaymentB2B")) return QStringLiteral("transfers");
    if (prefix == QLatin1String("Laborage")) return QStringLiteral("payroll");
    if (prefix == QLatin1String("BillPool")) return QStringLiteral("bills-received");
    return QStringLiteral("bills-issued");
}

// The order matters: writerNeedsApprovedBatch_data() pairs these by index with its SQL statements.
const QStringList kPrefixes = {"PaymentB2B", "Laborage", "BillPool", "BillPoolOut"};

}  // namespace

class TestTeamDesktop : public QObject {
    Q_OBJECT
private slots:
    // A successful teamLogin() row leaves a main window behind, and shownMainWindow() could find
    // it in the next row.
    void cleanup() { closeStrayWindows(); }
    void loginAsksUserOnTeamStoreOnly();
    void teamLogin_data();
    void teamLogin();
    void buttonsFollowRoleAndState_data();
    void buttonsFollowRoleAndState();
    void singleStoreHidesButtons_data();
    void singleStoreHidesButtons();
    void submitApproveThroughButtons();
    void coreRefusesWhatButtonsOffer();
    void checkerCannotImport_data();
    void checkerCannotImport();
    void writerNeedsApprovedBatch_data();
    void writerNeedsApprovedBatch();
    void singleStoreMainWindow();
    void rejectAsksReason_data();
    void rejectAsksReason();
    void mainWindowShowsWhoIsLoggedIn_data();
    void mainWindowShowsWhoIsLoggedIn();
    void userAdministration();
    void userAdministrationRefusedToNonAdmin();
    void auditLogVerify();
    void ownPasswordOnTeamStore();
};

void TestTeamDesktop::loginAsksUserOnTeamStoreOnly() {
    {
        // Has its own block, so that the single store and its window are gone before the team
        // store is opened.
        ScriptedUi ui;
        TestStore store(&ui, kPassword);
        AppContext ctx(*store.db, ui, store.dir.path());
        LoginWindow window(ctx);
        QVERIFY(!window.findChild<QLineEdit*>("txtUser"));
        QVERIFY(!window.findChild<QLabel*>("lblUser"));
    }
    ScriptedUi ui;
    TeamTestStore store(&ui);
    // The window is built on a closed connection, so the user field cannot depend on a session
    // left open by the fixture.
    store.db->disconnect();
    AppContext ctx(*store.db, ui, store.dir.path());
    LoginWindow window(ctx);
    window.show();
    auto* user = window.findChild<QLineEdit*>("txtUser");
    QVERIFY(user);
    QCOMPARE(window.findChild<QLabel*>("lblUser")->text(), QStringLiteral("用户名(&U):"));
    QCOMPARE(window.findChild<QLineEdit*>("txtPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(window.windowTitle(), QStringLiteral("用户登录"));
}

void TestTeamDesktop::teamLogin_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("disableFirst");
    QTest::addColumn<QString>("message");  // empty: logged in
    // One text serves for several rows, so a wrong password, an unknown name and the single
    // store's password cannot be told apart by the message.
    const QString refused = team::loginRefusal(team::TeamLogin::Refused, 0);
    QTest::newRow("maker") << "zhang" << kPassword << false << QString();
    QTest::newRow("wrong password") << "zhang"
                                    << "Abc99999" << false << refused;
    QTest::newRow("unknown name reads as a wrong password")
        << "nobody" << kPassword << false << refused;
    QTest::newRow("disabled user")
        << "zhang" << kPassword << true << team::loginRefusal(team::TeamLogin::Disabled, 0);
    // Blanks alone count as no name, and the missing name is reported before the password is
    // looked at.
    QTest::newRow("no name") << "  " << kPassword << false << "请输入用户名!";
    QTest::newRow("no password") << "zhang"
                                 << "" << false << "请输入密码!";
    // The single store's one password is no user's.
    QTest::newRow("store password") << "admin" << schema::kDefaultPassword << false << refused;
}

void TestTeamDesktop::teamLogin() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, disableFirst);
    QFETCH(QString, message);
    ScriptedUi ui;
    TeamTestStore store(&ui);
    // Done while the fixture's own session is still in place and before the messages are cleared,
    // so only what the login says is compared.
    if (disableFirst) QVERIFY(team::setUserEnabled(*store.db, ui, "zhang", false));
    ui.clear();
    AppContext ctx(*store.db, ui, store.dir.path());
    LoginWindow window(ctx);
    window.show();
    window.findChild<QLineEdit*>("txtUser")->setText(name);
    auto* field = window.findChild<QLineEdit*>("txtPassword");
    field->setText(password);
    QTest::mouseClick(window.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    // An empty message marks the row that must succeed; it returns early, and the checks after
    // this block are for refusals only.
    if (message.isEmpty()) {
        QCOMPARE(ui.texts(), QStringList());
        QWidget* main = shownMainWindow();
        QVERIFY(main);
        // The name is fixed because the maker row is the only one that gets this far.
        QCOMPARE(team::actor(*store.db).name, QStringLiteral("zhang"));
        QCOMPARE(main->findChild<QLabel*>("statusUser")->text(),
                 QStringLiteral("当前用户：张三（制单）"));
        return;
    }
    QCOMPARE(ui.texts(), QStringList{message});
    QVERIFY(!shownMainWindow());
    // The login window stays open, so the user can try again.
    QVERIFY(window.isVisible());
    // A refused login must not leave the rights of the named user on the connection.
    QVERIFY(!team::actor(*store.db).has(team::Role::Maker));
}

void TestTeamDesktop::buttonsFollowRoleAndState_data() {
    QTest::addColumn<QString>("prefix");
    // Each step is played in order by the named user, before the viewer logs in.
    QTest::addColumn<QStringList>("steps");  // "user:action" done through the rules
    QTest::addColumn<QString>("viewer");
    // One digit for each button, 1 for enabled. "011" means that submit is off while approve and
    // reject are on.
    QTest::addColumn<QString>("offered");  // submit, approve, reject: "110"
    QTest::addColumn<QString>("state");
    // Seven cases for each of the four tabs make 28 rows.
    for (const QString& p : kPrefixes) {
        // Kept in a variable because addRow() formats a plain char pointer, which must stay valid
        // during the call.
        const QByteArray t = p.toLatin1();
        QTest::addRow("%s: maker, 制单中", t.constData()) << p << QStringList{} << "zhang"
                                                          << "100"
                                                          << "制单中";
        QTest::addRow("%s: checker, 制单中", t.constData()) << p << QStringList{} << "li"
                                                            << "000"
                                                            << "制单中";
        QTest::addRow("%s: admin, 制单中", t.constData()) << p << QStringList{} << "admin"
                                                          << "000"
                                                          << "制单中";
        // The maker may still take the batch back, so reject is on while submit is off.
        QTest::addRow("%s: maker after submit", t.constData())
            << p << QStringList{"zhang:submit"} << "zhang"
            << "001"
            << "待复核";
        QTest::addRow("%s: checker after submit", t.constData())
            << p << QStringList{"zhang:submit"} << "li"
            << "011"
            << "待复核";
        // This user has both roles, yet approve stays off: nobody approves a batch they submitted
        // themselves.
        QTest::addRow("%s: maker-checker who submitted", t.constData())
            << p << QStringList{"wang:submit"} << "wang"
            << "001"
            << "待复核";
        // After the approval the checker can still send the batch back, but cannot approve it a
        // second time.
        QTest::addRow("%s: checker after approval", t.constData())
            << p << QStringList{"zhang:submit", "li:approve"} << "li"
            << "001"
            << "已复核";
    }
}

void TestTeamDesktop::buttonsFollowRoleAndState() {
    QFETCH(QString, prefix);
    QFETCH(QStringList, steps);
    QFETCH(QString, viewer);
    QFETCH(QString, offered);
    QFETCH(QString, state);
    TabsFixture f(prefix);
    for (const QString& step : steps) {
        const QStringList parts = step.split(':');
        f.store.logInAs(parts[0]);
        const QString set = dataSetOf(prefix);
        // Only "submit" is compared; any other action counts as an approval, so a new kind of step
        // needs its own branch here.
        QVERIFY(parts[1] == "submit" ? team::submit(*f.store.db, f.ui, set)
                                     : team::approve(*f.store.db, f.ui, set));
    }
    f.as(viewer);
    QString shown;
    for (const char* which : {"_cmdSubmit", "_cmdApprove", "_cmdReject"}) {
        QPushButton* b = f.button(prefix, which);
        QVERIFY2(b, which);
        // On a team store a button that is not allowed is greyed out and stays visible; hiding is
        // kept for the single store.
        QVERIFY(b->isVisible());
        shown += b->isEnabled() ? '1' : '0';
    }
    QCOMPARE(shown, offered);
    QCOMPARE(f.main.batchState, state);
    QCOMPARE(f.button(prefix, "_cmdSubmit")->text(), QStringLiteral("提交复核"));
    QCOMPARE(f.button(prefix, "_cmdApprove")->text(), QStringLiteral("复核通过"));
    QCOMPARE(f.button(prefix, "_cmdReject")->text(), QStringLiteral("退回"));
}

void TestTeamDesktop::singleStoreHidesButtons_data() {
    QTest::addColumn<QString>("prefix");
    for (const QString& p : kPrefixes) QTest::newRow(p.toLatin1()) << p;
}

void TestTeamDesktop::singleStoreHidesButtons() {
    QFETCH(QString, prefix);
    ScriptedUi ui;
    TestStore store(&ui);
    AppContext ctx(*store.db, ui, QString());
    FakeMainForm main(ctx);
    std::unique_ptr<TabPage> tab;
    // Each prefix needs a line here; one without a match would leave the pointer empty for the
    // calls below.
    if (prefix == QLatin1String("PaymentB2B")) tab = std::make_unique<TransferTab>(ctx, main);
    if (prefix == QLatin1String("Laborage")) tab = std::make_unique<LaborageTab>(ctx, main);
    if (prefix == QLatin1String("BillPool")) tab = std::make_unique<BillPoolTab>(ctx, main);
    if (prefix == QLatin1String("BillPoolOut")) tab = std::make_unique<BillPoolOutTab>(ctx, main);
    // Shown first, because children of a hidden tab report themselves as invisible anyway and the
    // check below would prove nothing.
    tab->show();
    tab->reload();
    for (const char* which : {"_cmdSubmit", "_cmdApprove", "_cmdReject"})
        QVERIFY(!tab->findChild<QPushButton*>(prefix + QLatin1String(which))->isVisible());
    // With no team rules in force the tab reports no state to the main window, and reloading
    // raises no message.
    QCOMPARE(main.batchState, QString());
    QCOMPARE(ui.texts(), QStringList());
}

// The way of a batch through the buttons alone: the maker submits, the
// checker approves, and each click leaves the next user's buttons right.
void TestTeamDesktop::submitApproveThroughButtons() {
    for (const QString& prefix : kPrefixes) {
        // A new fixture for each tab, so every batch starts unsubmitted in a store of its own.
        TabsFixture f(prefix);
        const QString caption = team::dataSetCaption(dataSetOf(prefix));
        f.as("zhang");
        f.button(prefix, "_cmdSubmit")->click();
        // The comparison covers the full list, so a second message after the click would fail it
        // as well.
        QCOMPARE(f.ui.texts(), QStringList{caption + "已提交复核"});
        QCOMPARE(f.main.batchState, QStringLiteral("待复核"));
        // There is no reload by the test between the click and this check, so the tab has
        // refreshed itself.
        QVERIFY(!f.button(prefix, "_cmdSubmit")->isEnabled());
        f.as("li");
        QVERIFY(f.button(prefix, "_cmdApprove")->isEnabled());
        f.button(prefix, "_cmdApprove")->click();
        QCOMPARE(f.ui.texts(), QStringList{caption + "已复核通过"});
        QCOMPARE(f.main.batchState, QStringLiteral("已复核"));
        QVERIFY(!f.button(prefix, "_cmdApprove")->isEnabled());
        // Read back from the store, so the approval is proved beyond what the windows display. The
        // result is checked before use because it can be empty.
        const auto status = team::batchStatus(*f.store.db, dataSetOf(prefix));
        QVERIFY(status);
        QCOMPARE(status->state, team::BatchState::Checked);
        QCOMPARE(status->submittedBy, QStringLiteral("zhang"));
        // value(0) yields a default entry when there are no approvals, so a missing one fails the
        // comparison instead of reading past the end.
        QCOMPARE(status->approvals.value(0).first, QStringLiteral("li"));
    }
}

// A button forced on does not get past the rules: the maker who submitted a
// batch cannot approve it, and a checker cannot submit.
void TestTeamDesktop::coreRefusesWhatButtonsOffer() {
    TabsFixture f("PaymentB2B");
    // A user with both roles is chosen on purpose: the refusal can then only come from having
    // submitted the batch, not from lacking the checker's role.
    f.as("wang");
    f.button("PaymentB2B", "_cmdSubmit")->click();
    QCOMPARE(f.main.batchState, QStringLiteral("待复核"));
    f.ui.clear();
    QPushButton* approve = f.button("PaymentB2B", "_cmdApprove");
    QVERIFY(!approve->isEnabled());
    // click() does nothing on a disabled button, so it must be enabled by hand for the request to
    // reach the rules.
    approve->setEnabled(true);
    approve->click();
    // One message and an unchanged state together show that the click was handled and refused, not
    // lost.
    QCOMPARE(f.ui.texts().size(), 1);
    QCOMPARE(team::batchStatus(*f.store.db, "transfers")->state, team::BatchState::AwaitingCheck);
    QCOMPARE(f.main.batchState, QStringLiteral("待复核"));
    QVERIFY(!approve->isEnabled());  // the refusal refreshed the buttons

    f.ui.clear();
    // Still acting as the submitter, who withdraws the batch. It has to be back in the making
    // state, or the next refusal could be due to the state and not to the role.
    QVERIFY(team::reject(*f.store.db, f.ui, "transfers", QStringLiteral("撤回")));
    f.as("li");
    QPushButton* submit = f.button("PaymentB2B", "_cmdSubmit");
    QVERIFY(!submit->isEnabled());
    submit->setEnabled(true);
    // The checker's request is refused although the state would allow a submission.
    submit->click();
    QCOMPARE(f.ui.texts().size(), 1);
    QCOMPARE(team::batchStatus(*f.store.db, "transfers")->state, team::BatchState::Making);
}

void TestTeamDesktop::checkerCannotImport_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("user");
    for (const QString& p : kPrefixes) {
        // Two users without the maker's role on four tabs give eight rows.
        QTest::addRow("%s: checker", p.toLatin1().constData()) << p << "li";
        QTest::addRow("%s: administrator", p.toLatin1().constData()) << p << "admin";
    }
}

// 上传文件导入 is refused before any chooser opens, saying why; the batch
// stays as it was.
void TestTeamDesktop::checkerCannotImport() {
    QFETCH(QString, prefix);
    QFETCH(QString, user);
    TabsFixture f(prefix);
    f.as(user);
    // The digest covers the batch's content, so comparing it before and after shows that nothing
    // was imported, whatever the message says.
    const auto before = team::batchDigest(*f.store.db, dataSetOf(prefix));
    f.button(prefix, "_cmdLoadB2BFileBut")->click();
    QCOMPARE(f.ui.texts().size(), 1);
    QVERIFY2(f.ui.lastText().contains(QStringLiteral("只有制单人员可以修改")),
             qPrintable(f.ui.lastText()));
    // The scripted interface notes the filter of each file chooser asked for, so an empty list
    // means that none was opened.
    QVERIFY(f.ui.filters.isEmpty());
    QCOMPARE(team::batchDigest(*f.store.db, dataSetOf(prefix)), before);
}

void TestTeamDesktop::writerNeedsApprovedBatch_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("approve");
    // Run directly on the table, so the change passes none of the team rules and the stored
    // approval is left as it was.
    QTest::addColumn<QString>("change");  // SQL run after the steps, as another program would
    QTest::addColumn<QString>("refusal");
    // Has to stay in the order of kPrefixes, because the loop below picks by the same index.
    const QString changes[] = {QStringLiteral("update payment set pay_amt=pay_amt+1"),
                               QStringLiteral("update laborage set pay_amount=pay_amount+1"),
                               QStringLiteral("update billpayment set pay_amt=pay_amt+1"),
                               QStringLiteral("update billoutpayment set pay_amt=pay_amt+1")};
    for (int i = 0; i < kPrefixes.size(); ++i) {
        const QString& p = kPrefixes[i];
        const QString caption = team::dataSetCaption(dataSetOf(p));
        QTest::addRow("%s: awaiting check", p.toLatin1().constData())
            << p << false << QString()
            << caption + "处于待复核状态，不能生成上传文件：须经复核通过（已复核）后才能生成";
        // For the transfers the change turns the amount 12345 into 12346. A difference of one is
        // enough to make the approval void.
        QTest::addRow("%s: changed after approval", p.toLatin1().constData())
            << p << true << changes[i]
            << caption + "的内容在复核后已改变，复核已失效，不能生成上传文件：请退回后重新提交复核";
    }
}

// 生成上传文件 on a team store: refused before any chooser or signing for a
// batch not approved, or changed since its approval.
void TestTeamDesktop::writerNeedsApprovedBatch() {
    QFETCH(QString, prefix);
    QFETCH(bool, approve);
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    TabsFixture f(prefix);
    const QString set = dataSetOf(prefix);
    f.store.logInAs("zhang");
    QVERIFY(team::submit(*f.store.db, f.ui, set));
    f.store.logInAs("li");
    // Rows without approval stay in the awaiting state, which gives the first of the two refusals.
    if (approve) QVERIFY(team::approve(*f.store.db, f.ui, set));
    if (!change.isEmpty()) QVERIFY(f.store.db->update(change));
    // Logs in again to clear the messages of the steps above and reload the tab, so the click
    // works on the changed content.
    f.as("li");
    f.button(prefix, "_cmdWriteB2BFileBut")->click();
    // The whole text is compared, since it names the batch, the reason and what to do next.
    QCOMPARE(f.ui.texts(), QStringList{refusal});
    QVERIFY(f.ui.filters.isEmpty());
}

// A single store's main window shows no user and no state; its audit trail
// is in the File menu.
void TestTeamDesktop::singleStoreMainWindow() {
    ScriptedUi ui;
    TestStore store(&ui);
    AppContext ctx(*store.db, ui, store.dir.path());
    MainWindow window(ctx);
    QCOMPARE(window.windowTitle(), QStringLiteral("恒川银行汇单通"));
    // These are not created at all on a single store, unlike the tabs' team buttons, which exist
    // there but are hidden.
    QVERIFY(!window.findChild<QLabel*>("statusUser"));
    QVERIFY(!window.findChild<QLabel*>("statusBatchState"));
    QVERIFY(!window.findChild<QAction*>("usersImg"));
    QVERIFY(!window.findChild<QAction*>("auditImg"));
    QVERIFY(!window.findChild<QAction*>("menuUsers"));
    QVERIFY(window.findChild<QAction*>("menuAudit"));
    AuditLogWindow audit(ctx);
    // The window must list every entry of the trail, so its row count is compared with the number
    // read directly.
    QCOMPARE(audit.list()->rowCount(), int(audit::entries(*store.db)->size()));
}

// The rows differ in tab as well as in answer, so all four batches take part. An empty message
// means that nothing is shown to the user.
void TestTeamDesktop::rejectAsksReason_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("state");
    QTest::newRow("cancelled") << "PaymentB2B" << true << ""
                               << ""
                               << "待复核";
    // Blanks count as no reason: the user is told so, and the batch keeps waiting for its check.
    QTest::newRow("blank reason") << "Laborage" << false << "   "
                                  << "请输入退回原因"
                                  << "待复核";
    // The blanks around the reason are cut off before it is stored and shown in the state.
    QTest::newRow("reason") << "BillPool" << false << " 金额有误 "
                            << "票据池托管/质押已退回制单中"
                            << "制单中（已退回：金额有误）";
    QTest::newRow("reason, bills issued") << "BillPoolOut" << false << "收款人账号不对"
                                          << "票据池出票已退回制单中"
                                          << "制单中（已退回：收款人账号不对）";
}

void TestTeamDesktop::rejectAsksReason() {
    QFETCH(QString, prefix);
    QFETCH(bool, cancel);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, state);
    TabsFixture f(prefix);
    f.store.logInAs("zhang");
    QVERIFY(team::submit(*f.store.db, f.ui, dataSetOf(prefix)));
    f.as("li");
    // Queued before the click because the prompt is answered while the click is still running. No
    // value stands for Cancel, which is not the same as an empty text.
    f.ui.answerText(cancel ? std::nullopt : std::optional<QString>(typed));
    f.button(prefix, "_cmdReject")->click();
    // Shows that the queued answer was really used, so the button did ask.
    QVERIFY(f.ui.scriptDone());
    QCOMPARE(f.ui.textPrompts.size(), 1);
    QVERIFY(f.ui.textPrompts[0].startsWith(QStringLiteral("请输入退回")));
    QCOMPARE(f.ui.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f.main.batchState, state);
    const auto status = team::batchStatus(*f.store.db, dataSetOf(prefix));
    // One comparison serves all rows: cancelled and blank answers both trim to nothing, and no
    // reason may then be stored.
    QCOMPARE(status->rejectReason, typed.trimmed().isEmpty() ? QString() : typed.trimmed());
}

void TestTeamDesktop::mainWindowShowsWhoIsLoggedIn_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("admin");
    QTest::newRow("administrator") << "admin"
                                   << "当前用户：admin（管理）" << true;
    QTest::newRow("maker and checker") << "wang"
                                       << "当前用户：王五（制单、复核）" << false;
}

// Two users are enough here, one administrator and one without that role, as the last checks
// depend only on this difference.
void TestTeamDesktop::mainWindowShowsWhoIsLoggedIn() {
    QFETCH(QString, user);
    QFETCH(QString, shown);
    QFETCH(bool, admin);
    ScriptedUi ui;
    TeamTestStore store(&ui);
    store.logInAs(user);
    AppContext ctx(*store.db, ui, store.dir.path());
    MainWindow window(ctx);
    window.show();
    QCOMPARE(window.findChild<QLabel*>("statusUser")->text(), shown);
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("恒川银行汇单通 - ")));
    QVERIFY(window.windowTitle().contains(team::actor(*store.db).display));
    auto* state = window.findChild<QLabel*>("statusBatchState");
    // Nothing has been submitted, so the tab shown at the start has a batch in the making state.
    QCOMPARE(state->text(), QStringLiteral("状态：制单中"));
    QVERIFY(state->isVisible());
    // A master-data tab has no state.
    window.findChild<QTabWidget*>("SSTabMain")->setCurrentIndex(MainWindow::TabPayAcc);
    QVERIFY(!state->isVisible());
    window.findChild<QTabWidget*>("SSTabMain")->setCurrentIndex(MainWindow::TabBillPool);
    // Going back to a batch tab must bring the label back, so hiding it cannot be a one-way step.
    QVERIFY(state->isVisible());

    QStringList buttons;
    // Separators are actions too, so they are left out to keep only real buttons in the list.
    for (QAction* a : window.findChild<QToolBar*>("mainToolbar")->actions())
        if (!a->isSeparator()) buttons << a->objectName();
    // The toolbar button is missing for other users, while the menu entry below exists for
    // everyone on a team store and is only hidden.
    QCOMPARE(buttons.contains("usersImg"), admin);
    QVERIFY(buttons.contains("auditImg"));
    QCOMPARE(window.findChild<QAction*>("menuUsers")->isVisible(), admin);
    QVERIFY(window.findChild<QAction*>("menuAudit")->isVisible());
}

void TestTeamDesktop::userAdministration() {
    ScriptedUi ui;
    TeamTestStore store(&ui);
    ui.clear();
    AppContext ctx(*store.db, ui, store.dir.path());
    // Nobody is logged in explicitly here; the window works with the session that TeamTestStore
    // leaves open.
    UserAdminWindow window(ctx);
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("用户管理"));
    QTableWidget* list = window.list();
    // Looks the row up by name each time, because adding or changing a user may refill the list in
    // another order. Returns -1 if the name is absent.
    auto rowOf = [list](const QString& name) {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 0)->text() == name) return r;
        return -1;
    };
    QCOMPARE(list->rowCount(), 4);
    QCOMPARE(list->item(rowOf("wang"), 1)->text(), QStringLiteral("王五"));
    QCOMPARE(list->item(rowOf("wang"), 2)->text(), QStringLiteral("制单、复核"));

    auto type = [&window](const char* name, const QString& text) {
        window.findChild<QLineEdit*>(name)->setText(text);
    };
    auto click = [&window](const char* name) { window.findChild<QPushButton*>(name)->click(); };
    // A repeat that differs stores nothing.
    type("txtName", "zhao");
    type("txtDisplay", "赵六");
    window.findChild<QCheckBox*>("chkChecker")->setChecked(true);
    type("txtPassword", "Zhao1234");
    type("txtRepeat", "Zhao9999");
    click("cmdAddUser");
    QCOMPARE(ui.texts(), QStringList{"两次输入的密码不一致，请重新输入"});
    QCOMPARE(list->rowCount(), 4);
    ui.clear();
    // Only the repeat is typed again, so this also shows that the refusal left the other fields
    // filled.
    type("txtRepeat", "Zhao1234");
    click("cmdAddUser");
    QCOMPARE(ui.texts(), QStringList{"已添加用户zhao（复核）"});
    QCOMPARE(list->rowCount(), 5);
    QCOMPARE(list->item(rowOf("zhao"), 2)->text(), QStringLiteral("复核"));
    // The password must not stay in the form once the user has been stored.
    QVERIFY(window.findChild<QLineEdit*>("txtPassword")->text().isEmpty());

    // Disable, and the user cannot log in; enable, and they can.
    list->setCurrentCell(rowOf("zhang"), 0);
    // The two buttons follow the chosen row: for an enabled user only disabling is on offer.
    QVERIFY(window.findChild<QPushButton*>("cmdDisableUser")->isEnabled());
    QVERIFY(!window.findChild<QPushButton*>("cmdEnableUser")->isEnabled());
    ui.clear();
    // Disabling asks for confirmation, so the answer is queued first; enabling further down is
    // clicked without one.
    ui.answerQuestion(true);
    click("cmdDisableUser");
    QCOMPARE(list->item(rowOf("zhang"), 3)->text(), QStringLiteral("已停用"));
    QVERIFY(window.findChild<QPushButton*>("cmdEnableUser")->isEnabled());
    // A second connection to the same file, so that the trial logins do not change the session the
    // window is working with. It also proves that the changes have reached the store.
    DBAccess other(store.path, &ui);
    other.setFatalHandler([] {});
    other.connect();
    int wait = 0;
    QCOMPARE(team::logIn(other, "zhang", kPassword, &wait), team::TeamLogin::Disabled);
    click("cmdEnableUser");
    QCOMPARE(list->item(rowOf("zhang"), 3)->text(), QStringLiteral("启用"));
    QCOMPARE(team::logIn(other, "zhang", kPassword, &wait), team::TeamLogin::Accepted);

    // A new password, asked twice through the port.
    ui.clear();
    // Two equal answers, one for the new password and one for its repeat.
    ui.answerSecret(QStringLiteral("Neu12345"));
    ui.answerSecret(QStringLiteral("Neu12345"));
    click("cmdSetPassword");
    QVERIFY(ui.scriptDone());
    QCOMPARE(ui.texts(), QStringList{"用户zhang的密码已修改"});
    // Both passwords are tried: the old one has to stop working, not just the new one start.
    QCOMPARE(team::logIn(other, "zhang", kPassword, &wait), team::TeamLogin::Refused);
    QCOMPARE(team::logIn(other, "zhang", "Neu12345", &wait), team::TeamLogin::Accepted);

    // The last administrator stays: the rules refuse and say why.
    list->setCurrentCell(rowOf("admin"), 0);
    ui.clear();
    // Answered with yes, so that the refusal comes from the rule and not from a question that was
    // declined.
    ui.answerQuestion(true);
    click("cmdDisableUser");
    QCOMPARE(ui.texts().size(), 1);
    QCOMPARE(list->item(rowOf("admin"), 3)->text(), QStringLiteral("启用"));
}

// The form is filled in correctly, with a name, a role and two equal passwords, so the missing
// administrator role is the only thing left to refuse.
void TestTeamDesktop::userAdministrationRefusedToNonAdmin() {
    ScriptedUi ui;
    TeamTestStore store(&ui);
    store.logInAs("zhang");
    AppContext ctx(*store.db, ui, store.dir.path());
    UserAdminWindow window(ctx);
    window.findChild<QLineEdit*>("txtName")->setText("zhao");
    window.findChild<QCheckBox*>("chkMaker")->setChecked(true);
    window.findChild<QLineEdit*>("txtPassword")->setText("Zhao1234");
    window.findChild<QLineEdit*>("txtRepeat")->setText("Zhao1234");
    // Cleared after the window is built, so that only the message caused by the click is counted.
    ui.clear();
    window.findChild<QPushButton*>("cmdAddUser")->click();
    QCOMPARE(ui.texts().size(), 1);
    // The wording of the refusal is left open; it is enough that the one message does not report
    // success.
    QVERIFY(!ui.lastText().startsWith(QStringLiteral("已添加用户")));
    const auto users = team::users(*store.db);
    QVERIFY(users);
    // Still the four users the fixture starts with, so the refusal came before anything was
    // stored.
    QCOMPARE(users->size(), 4);
}

void TestTeamDesktop::auditLogVerify() {
    ScriptedUi ui;
    TeamTestStore store(&ui);
    fillBatches(*store.db);
    store.logInAs("zhang");
    QVERIFY(team::submit(*store.db, ui, "transfers"));
    AppContext ctx(*store.db, ui, store.dir.path());
    const auto entries = audit::entries(*store.db);
    QVERIFY(entries);
    // With at least four entries, the one at index 2 exists and has another after it, so the edit
    // below hits the middle of the trail and not its end.
    QVERIFY(entries->size() >= 4);
    ui.clear();

    AuditLogWindow window(ctx);
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("审计日志"));
    QCOMPARE(window.list()->rowCount(), int(entries->size()));
    // The list runs from oldest to newest, so the submission made just above is in the last row,
    // with user, action and batch in columns 2 to 4.
    const int last = window.list()->rowCount() - 1;
    QCOMPARE(window.list()->item(last, 2)->text(), QStringLiteral("zhang"));
    QCOMPARE(window.list()->item(last, 3)->text(), QStringLiteral("提交复核"));
    QCOMPARE(window.list()->item(last, 4)->text(), QStringLiteral("批量转账"));
    window.findChild<QPushButton*>("cmdVerify")->click();
    QCOMPARE(ui.texts().size(), 1);
    QVERIFY(ui.lastText().startsWith(QStringLiteral("审计日志校验通过")));

    // An entry edited behind the program's back is named and chosen.
    const qint64 edited = entries->at(2).id;
    // A plain update changes the content without going through the audit functions, so what they
    // recorded for this entry no longer fits it.
    QVERIFY(store.db->update(QStringLiteral("update audit_log set after_value='x' where id=?"),
                             {edited}));
    // The window keeps the rows it read earlier, so it is reloaded to show the edited entry before
    // it is verified.
    window.reload();
    ui.clear();
    window.findChild<QPushButton*>("cmdVerify")->click();
    QCOMPARE(ui.texts().size(), 1);
    QVERIFY(ui.lastText().contains(QStringLiteral("第%1条").arg(edited)));
    QCOMPARE(ui.messages.last().icon, MsgIcon::Warning);
    QCOMPARE(window.list()->currentRow(), 2);
    QCOMPARE(window.findChild<QLabel*>("lblSummary")->text(),
             QStringLiteral("第%1条记录校验失败").arg(edited));
}

// 修改密码 on a team store changes the user's own password, checking the
// current one as a login does.
void TestTeamDesktop::ownPasswordOnTeamStore() {
    ScriptedUi ui;
    TeamTestStore store(&ui);
    store.logInAs("zhang");
    ui.clear();
    using O = PasswordChangeResult::Outcome;
    // The new password and its repeat agree, so only the wrong current password can be the reason
    // for the refusal.
    QCOMPARE(changeLoginPassword(*store.db, ui, "Abc99999", "Neu12345", "Neu12345").outcome,
             O::WrongCurrent);
    QCOMPARE(ui.texts(), QStringList{"当前密码错误，请从新输入当前登录密码"});
    ui.clear();
    QCOMPARE(changeLoginPassword(*store.db, ui, kPassword, "Neu12345", "Neu12345").outcome,
             O::Changed);
    QCOMPARE(ui.texts(), QStringList{"用户zhang的密码已修改"});
    // Changing the password must not log the user out or switch to another one. This is checked
    // before the logins below, which use the same connection.
    QCOMPARE(team::actor(*store.db).name, QStringLiteral("zhang"));
    int wait = 0;
    QCOMPARE(team::logIn(*store.db, "zhang", "Neu12345", &wait), team::TeamLogin::Accepted);
    // Another user's password still works, so the change touched only the one who was logged in.
    QCOMPARE(team::logIn(*store.db, "li", kPassword, &wait), team::TeamLogin::Accepted);
}

QTEST_MAIN(TestTeamDesktop)
#include "tst_teamdesktop.moc"
