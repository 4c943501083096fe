/*
 * Works the dialog for changing the login password through its real widgets and checks what it
 * says, where it leaves the focus and what ends up in logon_info. A fixture joins a scripted UI, a
 * test store opened with kCurrent and the dialog; modify() fills the three fields and presses the
 * button, and the tests then read the recorded messages. Which password counts is asked through
 * loginPasswordMatches(), and in one test through a login window over the same store. Each test
 * function builds its own fixture.
 */
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "ModalDialogs.h"
#include "common/PasswordHash.h"
#include "shell/LoginPassword.h"
#include "shell/ui/LoginWindow.h"
#include "shell/ui/PasswordDialog.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

namespace {

const QString kCurrent = QStringLiteral("Abc12345");

// Members are built in the order declared, and each step needs the ones above: the store takes ui,
// ctx takes both, the dialog takes ctx, and the pointers are looked up in the finished dialog.
// Destruction runs backwards, so the dialog goes before the store it works on.
struct PasswordFixture {
    ScriptedUi ui;
    TestStore store{&ui, kCurrent};
    AppContext ctx{*store.db, ui, store.dir.path()};
    PasswordDialog dialog{ctx};
    QLineEdit* current = dialog.findChild<QLineEdit*>("txtCurPasswd");
    QLineEdit* fresh = dialog.findChild<QLineEdit*>("txtNewPasswd");
    QLineEdit* repeat = dialog.findChild<QLineEdit*>("txtReNewPasswd");

    PasswordFixture() { dialog.show(); }
    // setText() bypasses any validator but still cuts at maxLength, so the inputs stay within
    // eight characters. The click is delivered before mouseClick() returns, so callers can read
    // messages and fields straight away.
    void modify(const QString& cur, const QString& neu, const QString& rep) {
        current->setText(cur);
        fresh->setText(neu);
        repeat->setText(rep);
        QTest::mouseClick(dialog.findChild<QPushButton*>("cmdModify"), Qt::LeftButton);
    }
    // Only a definite yes counts: a lookup that finds no match and one that gives no answer both
    // come out as false.
    bool stillAccepts(const QString& password) {
        return loginPasswordMatches(*store.db, password) == std::optional<bool>(true);
    }
};

// The test is handed no pointer to the main window a login opens, so it is searched for by object
// name. Null means none is showing.
QWidget* shownMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmMain") && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

class TestPasswordDialog : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { closeStrayWindows(); }
    void windowAsSpecified();
    void refusedBeforeLookup_data();
    void refusedBeforeLookup();
    void wrongCurrentPassword();
    void changeReplacesEveryRow_data();
    void changeReplacesEveryRow();
    void newPasswordLogsInAndOldDoesNot();
    void failedStatementStoresNothing_data();
    void failedStatementStoresNothing();
};

void TestPasswordDialog::windowAsSpecified() {
    PasswordFixture f;
    QCOMPARE(f.dialog.objectName(), QStringLiteral("frmPasswd"));
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("恒川银行汇单通 修改登录密码"));
    const Qt::WindowFlags flags = f.dialog.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QCOMPARE(f.dialog.findChild<QGroupBox*>()->title(), QStringLiteral("登录密码"));
    QCOMPARE(f.dialog.findChild<QLabel*>("lblCurPasswd")->text(), QStringLiteral("当前登录密码："));
    QCOMPARE(f.dialog.findChild<QLabel*>("lblNewPasswd")->text(), QStringLiteral("新登录密码："));
    QCOMPARE(f.dialog.findChild<QLabel*>("lblReNewPasswd")->text(),
             QStringLiteral("确认新登录密码："));
    for (QLineEdit* e : {f.current, f.fresh, f.repeat}) {
        QCOMPARE(e->echoMode(), QLineEdit::Password);
        QCOMPARE(e->maxLength(), 8);
    }
    QCOMPARE(f.dialog.findChild<QPushButton*>("cmdModify")->text(), QStringLiteral("修改"));
    auto* close = f.dialog.findChild<QPushButton*>("cmdClose");
    QCOMPARE(close->text(), QStringLiteral("关闭"));
    // The empty new password is refused, which leaves the dialog open with kCurrent in its field.
    // The next lines drop that message and type a valid pair without pressing cmdModify, so
    // closing has a complete change to discard.
    f.modify(kCurrent, "", "");
    f.ui.clear();
    f.fresh->setText("New12345");
    f.repeat->setText("New12345");
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.ui.messages.size(), 0);
    QVERIFY(f.stillAccepts(kCurrent));
}

// The number opening a row name is the step expected to refuse the input. Steps 1, 3 and 5 leave
// the fields alone, 2 clears the current password, 4 and 7 clear both new fields, 6 only the
// repeat.
void TestPasswordDialog::refusedBeforeLookup_data() {
    QTest::addColumn<QStringList>("typed");  // current, new, repeat
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("after");  // the three fields afterwards
    QTest::addColumn<QString>("focus");

    const QString c = kCurrent;
    QTest::newRow("1 current empty")
        << QStringList{"  ", "New12345", "New12345"} << "请输入当前登录密码"
        << QStringList{"  ", "New12345", "New12345"} << "txtCurPasswd";
    QTest::newRow("2 current not letters and digits")
        << QStringList{"Abc_1234", "New12345", "New12345"}
        << "当前密码中存在非数字与字母,请重新输入" << QStringList{"", "New12345", "New12345"}
        << "txtCurPasswd";
    // The fields are checked as typed, as the login checks its field: a blank
    // around a password is refused, never trimmed away and stored without it.
    QTest::newRow("2 current with a leading blank")
        << QStringList{" " + c.left(7), "New12345", "New12345"}
        << "当前密码中存在非数字与字母,请重新输入" << QStringList{"", "New12345", "New12345"}
        << "txtCurPasswd";
    // Both new fields carry the same blank, so they agree and only the character check can refuse
    // them. Trimmed, both would be "abc1" and pass.
    QTest::newRow("4 new with a trailing blank")
        << QStringList{c, "abc1 ", "abc1 "} << "新登录中存在非数字与字母,请重新输入"
        << QStringList{c, "", ""} << "txtNewPasswd";
    QTest::newRow("4 new with a leading blank")
        << QStringList{c, " abc1", "abc1"} << "新登录中存在非数字与字母,请重新输入"
        << QStringList{c, "", ""} << "txtNewPasswd";
    QTest::newRow("3 new empty") << QStringList{c, "   ", "New12345"} << "请输入新登录密码"
                                 << QStringList{c, "   ", "New12345"} << "txtNewPasswd";
    QTest::newRow("4 new with a blank inside")
        << QStringList{c, "New 1234", "New 1234"} << "新登录中存在非数字与字母,请重新输入"
        << QStringList{c, "", ""} << "txtNewPasswd";
    QTest::newRow("4 new with an underscore")
        << QStringList{c, "New_1234", "New_1234"} << "新登录中存在非数字与字母,请重新输入"
        << QStringList{c, "", ""} << "txtNewPasswd";
    QTest::newRow("5 repeat empty") << QStringList{c, "New12345", ""} << "请输入确认新登录密码"
                                    << QStringList{c, "New12345", ""} << "txtReNewPasswd";
    QTest::newRow("6 repeat differs")
        << QStringList{c, "New12345", "New12346"} << "两次新登录密码不一致，请重新输入新密码"
        << QStringList{c, "New12345", ""} << "txtReNewPasswd";
    // Trimmed, " 7  " would equal "7"; compared as typed, it is a mismatch.
    QTest::newRow("6 repeat with blanks")
        << QStringList{c, "7", " 7  "} << "两次新登录密码不一致，请重新输入新密码"
        << QStringList{c, "7", ""} << "txtReNewPasswd";
    QTest::newRow("6 repeat differs in letter case")
        << QStringList{c, "New12345", "new12345"} << "两次新登录密码不一致，请重新输入新密码"
        << QStringList{c, "New12345", ""} << "txtReNewPasswd";
    // The current password is right and the repeat agrees, so only the comparison of new with
    // current is left to refuse this row.
    QTest::newRow("7 new equals current")
        << QStringList{c, c, c} << "新密码与当前登录密码一致，请重新输入新密码"
        << QStringList{c, "", ""} << "txtNewPasswd";
}

void TestPasswordDialog::refusedBeforeLookup() {
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    QFETCH(QStringList, after);
    QFETCH(QString, focus);

    PasswordFixture f;
    f.modify(typed[0], typed[1], typed[2]);

    QCOMPARE(f.ui.messages.size(), 1);
    QCOMPARE(f.ui.messages[0].text, message);
    QCOMPARE(f.ui.messages[0].caption, kAppCaption);
    QCOMPARE(f.ui.messages[0].icon, MsgIcon::None);
    QCOMPARE(QStringList({f.current->text(), f.fresh->text(), f.repeat->text()}), after);
    auto* focused = f.dialog.findChild<QLineEdit*>(focus);
    QCOMPARE(f.dialog.focusWidget(), focused);
    // A cleared field has nothing to select, so both sides are empty. One that kept its text, like
    // the two blanks of step 1, must have all of it selected, so that typing replaces it.
    QCOMPARE(focused->selectedText(), focused->text());
    QVERIFY(f.dialog.isVisible());
    QVERIFY(f.stillAccepts(kCurrent));
}

void TestPasswordDialog::wrongCurrentPassword() {
    PasswordFixture f;
    // Letters and digits, an agreeing repeat and a different new password: the input passes the
    // field checks, so only the stored password can refuse it.
    f.modify("Wrong123", "New12345", "New12345");
    QCOMPARE(f.ui.texts(), QStringList{"当前密码错误，请从新输入当前登录密码"});
    QCOMPARE(f.ui.messages[0].icon, MsgIcon::None);
    QCOMPARE(f.dialog.focusWidget(), f.current);
    QCOMPARE(f.current->selectedText(), QStringLiteral("Wrong123"));
    QVERIFY(f.dialog.isVisible());
    QVERIFY(f.stillAccepts(kCurrent));
    QVERIFY(!f.stillAccepts("New12345"));

    // And again, without limit.
    f.ui.clear();
    f.modify(kCurrent, "New12345", "New12345");
    QCOMPARE(f.ui.texts(), QStringList{"密码修改成功"});
}

void TestPasswordDialog::changeReplacesEveryRow_data() {
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<int>("rows");
    QTest::newRow("other password, one row") << "New12345"
                                             << "New12345" << 1;
    // Step 7 compares exactly: a change of letter case is a new password.
    QTest::newRow("letter case only") << "aBC12345"
                                      << "aBC12345" << 1;
    QTest::newRow("one character") << "7"
                                   << "7" << 1;
    QTest::newRow("every row of several") << "New12345"
                                          << "New12345" << 3;
}

void TestPasswordDialog::changeReplacesEveryRow() {
    QFETCH(QString, newPassword);
    QFETCH(QString, repeat);
    QFETCH(int, rows);

    PasswordFixture f;
    // The store already holds the row for kCurrent, so the loop starts at 1: with rows = 3 it adds
    // Other1 and Other2. kCurrent matches one of the three, yet all must be replaced.
    for (int i = 1; i < rows; ++i)
        f.store.exec("insert into logon_info(passwd) values(?)",
                     {passwordhash::hash(QStringLiteral("Other%1").arg(i), 1000)});
    f.modify(kCurrent, newPassword, repeat);

    QCOMPARE(f.ui.texts(), QStringList{"密码修改成功"});
    QCOMPARE(f.ui.messages[0].icon, MsgIcon::None);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));

    auto stored = f.store.db->query("select passwd from logon_info");
    QCOMPARE(stored->recordCount(), rows);
    for (; !stored->eof(); stored->moveNext()) {
        const QString row = stored->text("passwd");
        QVERIFY(row.startsWith("pbkdf2-sha256$"));
        // A short password such as "7" can turn up in the hash text by chance, so this check is
        // made only above four characters.
        if (newPassword.size() > 4) QVERIFY(!row.contains(newPassword));
        QVERIFY(passwordhash::verify(newPassword, row));
    }
    QVERIFY(!f.stillAccepts(kCurrent));
}

void TestPasswordDialog::newPasswordLogsInAndOldDoesNot() {
    PasswordFixture f;
    f.modify(kCurrent, "New12345", "New12345");
    QCOMPARE(f.ui.texts(), QStringList{"密码修改成功"});
    f.ui.clear();

    LoginWindow login(f.ctx);
    login.show();
    auto* field = login.findChild<QLineEdit*>("txtPassword");
    auto* ok = login.findChild<QPushButton*>("cmdOK");
    field->setText(kCurrent);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(f.ui.texts(), QStringList{"无效的登录密码，请重试!"});
    QVERIFY(!shownMainWindow());

    f.ui.clear();
    field->setText("New12345");
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(f.ui.messages.size(), 0);
    QWidget* main = shownMainWindow();
    QVERIFY(main);
    // Deleted while the fixture's ctx and store still exist; both go at the end of this function.
    delete main;
}

void TestPasswordDialog::failedStatementStoresNothing_data() {
    QTest::addColumn<QString>("breakStore");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("lastText");
    // The lookup fails: the store has said so, the change stops there.
    QTest::newRow("lookup") << "alter table logon_info rename to logon_info_gone"
                            << QStringList{"SQL error"} << QString();
    // The trigger leaves reading alone and aborts only the update, so the lookup succeeds first.
    // The store's message comes before the dialog's own.
    QTest::newRow("update")
        << "create trigger keep before update on logon_info begin select raise(abort, 'kept'); end"
        << QStringList{"SQL error", kAppCaption} << "修改密码失败";
}

void TestPasswordDialog::failedStatementStoresNothing() {
    QFETCH(QString, breakStore);
    QFETCH(QStringList, captions);
    QFETCH(QString, lastText);

    PasswordFixture f;
    f.store.exec(breakStore);
    f.modify(kCurrent, "New12345", "New12345");

    QStringList shownCaptions;
    for (const auto& m : f.ui.messages) shownCaptions << m.caption;
    QCOMPARE(shownCaptions, captions);
    if (!lastText.isEmpty()) QCOMPARE(f.ui.lastText(), lastText);
    QVERIFY(f.dialog.isVisible());
    QCOMPARE(f.fresh->text(), QStringLiteral("New12345"));

    // The table needs its name back before stillAccepts() queries it, or a false answer would say
    // nothing about the stored password. "if exists" lets the drop run for the lookup row too,
    // which made no trigger.
    f.store.exec("drop trigger if exists keep");
    if (breakStore.startsWith("alter"))
        f.store.exec("alter table logon_info_gone rename to logon_info");
    QVERIFY(f.stillAccepts(kCurrent));
    QVERIFY(!f.stillAccepts("New12345"));
}

QTEST_MAIN(TestPasswordDialog)
#include "tst_passworddialog.moc"
