/*
 * Tests the login window from the first display to one of its two ends: a right password hides it
 * and opens the main window with the store still connected, and closing it disconnects the store.
 * Each test works on a LoginFixture, which joins a scripted user interface, a new store and the
 * window. Refused entries are checked through the recorded messages, the state of the field and
 * the absence of a main window. A main window that does open is deleted by the test while the
 * fixture still exists.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "ModalDialogs.h"
#include "common/PasswordHash.h"
#include "shell/ui/LoginWindow.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// Lets the enum be a column type in the refusedPassword table, whose values are kept in QVariants.
Q_DECLARE_METATYPE(MsgIcon)

namespace {

const QString kPassword = QStringLiteral("Abc12345");

// The login creates the main window itself and hands out no pointer, so it is looked up among the
// top-level windows by object name. Null means that none is visible.
QWidget* shownMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmMain") && w->isVisible()) return w;
    return nullptr;
}

// One login window over a fresh store whose password is kPassword.
struct LoginFixture {
    // The order of the members matters: they are built from top to bottom, each using earlier
    // ones, and destroyed in reverse, so the window goes before the context, the store and the
    // user interface it depends on.
    ScriptedUi ui;
    TestStore store{&ui, kPassword};
    AppContext ctx{*store.db, ui, store.dir.path()};
    LoginWindow window{ctx};
    QLineEdit* field = window.findChild<QLineEdit*>("txtPassword");
    QPushButton* ok = window.findChild<QPushButton*>("cmdOK");
    QPushButton* cancel = window.findChild<QPushButton*>("cmdCancel");

    LoginFixture() { window.show(); }
    // setText replaces whatever the field holds, so a second attempt does not append to the first.
    void submit(const QString& typed) {
        field->setText(typed);
        QTest::mouseClick(ok, Qt::LeftButton);
    }
};

}  // namespace

class TestLoginWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { closeStrayWindows(); }
    void windowAsSpecified();
    void refusedPassword_data();
    void refusedPassword();
    void rightPasswordOpensMainWindow_data();
    void rightPasswordOpensMainWindow();
    void failedLookupRefusesQuietly();
    void closeEndsWithStoreClosed_data();
    void closeEndsWithStoreClosed();
};

void TestLoginWindow::windowAsSpecified() {
    LoginFixture f;
    QCOMPARE(f.window.objectName(), QStringLiteral("frmLogin"));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("用户登录"));
    QVERIFY(!(f.window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(f.window.findChild<QLabel*>("lblTitle")->text(), QStringLiteral("恒川银行汇单通"));
    QCOMPARE(f.ok->text(), QStringLiteral("确定"));
    QVERIFY(f.ok->isDefault());
    QCOMPARE(f.cancel->text(), QStringLiteral("关闭"));
    QCOMPARE(f.field->echoMode(), QLineEdit::Password);
    // A ninth character cannot be typed.
    QTest::keyClicks(f.field, "123456789");
    QCOMPARE(f.field->text(), QStringLiteral("12345678"));
    // The window opened the store.
    QVERIFY(f.store.db->isConnected());
}

void TestLoginWindow::refusedPassword_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<MsgIcon>("icon");
    QTest::addColumn<QString>("fieldAfter");

    const QString form = QStringLiteral("密码输入错误");
    const QString wrong = QStringLiteral("无效的登录密码，请重试!");
    // Three kinds of refusal are told apart: nothing entered, characters that are not allowed, and
    // a well-formed password that does not match. The first two use the caption Error with a
    // warning icon, the last the login caption with no icon.
    QTest::newRow("empty") << ""
                           << "请输入密码!"
                           << "Error" << MsgIcon::Warning << "";
    // Blanks count as a malformed entry, not as an empty one, so the text is not trimmed before
    // the check.
    QTest::newRow("blanks") << "   " << form << "Error" << MsgIcon::Warning << "";
    QTest::newRow("underscore") << "Abc_1234" << form << "Error" << MsgIcon::Warning << "";
    QTest::newRow("Chinese") << "密码123" << form << "Error" << MsgIcon::Warning << "";
    QTest::newRow("full-width digits") << "１２３４" << form << "Error" << MsgIcon::Warning << "";
    // The right password with a blank in front must not be trimmed into a match.
    QTest::newRow("blank around right one")
        << " Abc12345" << form << "Error" << MsgIcon::Warning << "";
    QTest::newRow("wrong") << "Abc12346" << wrong << "登录" << MsgIcon::None << "";
    QTest::newRow("other letter case") << "abc12345" << wrong << "登录" << MsgIcon::None << "";
    QTest::newRow("prefix of right one") << "Abc1234" << wrong << "登录" << MsgIcon::None << "";
}

void TestLoginWindow::refusedPassword() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(MsgIcon, icon);
    QFETCH(QString, fieldAfter);

    LoginFixture f;
    f.submit(typed);

    QCOMPARE(f.ui.messages.size(), 1);
    QCOMPARE(f.ui.messages[0].text, message);
    QCOMPARE(f.ui.messages[0].caption, caption);
    QCOMPARE(f.ui.messages[0].icon, icon);
    QCOMPARE(f.field->text(), fieldAfter);
    // Asks the window which child holds its focus, which works even when the window is not the
    // active one, as hasFocus() would require.
    QCOMPARE(f.window.focusWidget(), f.field);
    QVERIFY(f.window.isVisible());
    QVERIFY(!shownMainWindow());

    // No limit on attempts: the right password still works afterwards.
    f.ui.clear();
    // The messages were cleared just before, so the count below concerns this second attempt
    // alone.
    f.submit(kPassword);
    QCOMPARE(f.ui.messages.size(), 0);
    QWidget* main = shownMainWindow();
    QVERIFY(main);
    // Deleted here because the fixture's store and user interface go away at the end of this
    // function, before cleanup runs.
    delete main;
}

void TestLoginWindow::rightPasswordOpensMainWindow_data() {
    QTest::addColumn<QStringList>("otherRows");
    QTest::newRow("the only row") << QStringList{};
    // Any row that verifies lets in, wherever it stands.
    QTest::newRow("after another row") << QStringList{"Other123"};
}

void TestLoginWindow::rightPasswordOpensMainWindow() {
    QFETCH(QStringList, otherRows);
    LoginFixture f;
    // With no other rows the loop is skipped and the store keeps the password it was created with.
    // With Other123 the table becomes that hash followed by the right one, so the lookup must go
    // on past a row that does not match.
    for (const QString& other : otherRows) {
        f.store.exec("delete from logon_info");
        f.store.exec("insert into logon_info(passwd) values(?)", {passwordhash::hash(other, 1000)});
        f.store.exec("insert into logon_info(passwd) values(?)",
                     {passwordhash::hash(kPassword, 1000)});
    }
    QTest::keyClicks(f.field, kPassword);
    QTest::keyClick(f.field, Qt::Key_Return);  // the default button

    QCOMPARE(f.ui.messages.size(), 0);
    QWidget* main = shownMainWindow();
    QVERIFY(main);
    QCOMPARE(main->windowTitle(), QStringLiteral("恒川银行汇单通"));
    // The login window hides, but unlike a cancelled login this must not disconnect the store.
    QVERIFY(!f.window.isVisible());
    // The store stays open for the main window.
    QVERIFY(f.store.db->isConnected());
    delete main;
}

void TestLoginWindow::failedLookupRefusesQuietly() {
    LoginFixture f;
    // The table is dropped after the window has opened, so the failure occurs in the password
    // query and not while opening the store.
    f.store.exec("drop table logon_info");
    f.submit(kPassword);
    // The store's own report, and no second box.
    QCOMPARE(f.ui.messages.size(), 1);
    QCOMPARE(f.ui.messages[0].caption, QStringLiteral("SQL error"));
    QCOMPARE(f.ui.messages[0].icon, MsgIcon::Error);
    QCOMPARE(f.field->text(), QString());
    QVERIFY(!shownMainWindow());
    QVERIFY(f.window.isVisible());
}

void TestLoginWindow::closeEndsWithStoreClosed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cmdCancel") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("window frame") << "frame";
}

void TestLoginWindow::closeEndsWithStoreClosed() {
    QFETCH(QString, how);
    LoginFixture f;
    // The right password is in the field but not submitted, so closing by any of the three ways
    // must not count as a login.
    f.field->setText(kPassword);
    if (how == "button")
        QTest::mouseClick(f.cancel, Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(f.field, Qt::Key_Escape);
    else
        f.window.close();
    QVERIFY(!f.window.isVisible());
    // Connected when the window opened, as windowAsSpecified checks, so it is the closing that
    // ends the connection.
    QVERIFY(!f.store.db->isConnected());
    QVERIFY(!shownMainWindow());
    QCOMPARE(f.ui.messages.size(), 0);
}

QTEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
