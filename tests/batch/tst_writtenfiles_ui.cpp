/*
 * Drives the register of written files through a real main window and checks what the user then
 * sees: button states, messages, the row's state text, the selected tab and the totals in the
 * store. Most tests build a Window, put a batch in its store, write a signed file from it with the
 * fixtures, and then act on the register from inside a callback that runs while the dialog is
 * open. The certificate made in initTestCase is shared by the tests that write files, so it has to
 * exist before they run. Messages, questions and opened URLs are collected by the scripted UI and
 * compared afterwards.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "batch/WrittenFiles.h"
#include "batch/ui/BatchReviewUi.h"
#include "common/ui/DataGrid.h"
#include "shell/ui/MainWindow.h"
#include "support/BatchTestSupport.h"
#include "support/TeamTestStore.h"
#include "support/WrittenFileFixtures.h"

// "生成记录" as a user reaches it from the main window, with an entry chosen:
// its folder opened, the file checked again, the file loaded back into its tab.

using batchtest::ModalScript;

namespace {

// Grid column whose cell reads 存在, 已改变 or 已不存在 for the file of that row.
constexpr int kStateColumn = 6;

// Member order matters: ctx is built from store, ui and appDir, so these come before it.
// Destruction runs in reverse, so the main window goes first, while everything it refers to is
// still alive.
struct Window {
    Window() {
        window = std::make_unique<MainWindow>(ctx);
        window->show();
        // Drops whatever was recorded while the window started, so a test compares only the
        // messages it caused itself.
        ui.clear();
    }
    QTabWidget* tabs() const { return window->findChild<QTabWidget*>("SSTabMain"); }
    // Opens the register and runs `action` on it while it is shown.
    void withRegister(const std::function<void(QDialog*, DataGrid*)>& action) {
        // The callback has to be queued before the action is triggered, because the dialog is
        // handled within trigger().
        ModalScript dialogs;
        dialogs.then([&](QDialog* dialog) {
            auto* grid = dialog->findChild<DataGrid*>(QStringLiteral("WrittenFiles_DataGrid"));
            // A failing QVERIFY in here returns from the lambda only. The failure is recorded, but
            // the test function carries on after withRegister.
            QVERIFY(grid);
            action(dialog, grid);
        });
        window->findChild<QAction*>("historyImg")->trigger();
        // Exactly one dialog may have opened; a second one, or none, fails here.
        QCOMPARE(dialogs.names, QStringList{"WrittenFilesDialog"});
    }

    ScriptedUi ui;
    TestStore store{&ui};
    QTemporaryDir appDir;
    AppContext ctx{*store.db, ui, appDir.path()};
    std::unique_ptr<MainWindow> window;
};

QPushButton* button(QDialog* dialog, const char* name) {
    auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    // QVERIFY cannot be used in a function that returns a value, so a missing button ends the run
    // instead of handing a null pointer to the caller.
    if (!b) qFatal("no button %s", name);
    return b;
}

// Changes one digit of an amount: the file keeps its size.
bool changeOneDigit(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    file.close();
    // The trailing "<" ties the match to the end of an element's text. A payment of 20000 is
    // written as 200.00 and becomes 900.00, so only the content differs, not the length. A file
    // without that amount gives false.
    const qsizetype at = bytes.indexOf("200.00<");
    if (at < 0) return false;
    bytes[at] = '9';
    // Comparing the count with the full size turns a short write into a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Sum of the amounts in the store, in hundredths: 10000 and 20000 give "30000". The two tables
// name their amount column differently. A failed query gives an empty string, which matches no
// expected total.
QString batchTotal(TestStore& store, bool payroll) {
    auto rs = store.db->query(payroll ? QStringLiteral("select sum(pay_amount) as t from laborage")
                                      : QStringLiteral("select sum(pay_amt) as t from payment"));
    return rs ? rs->text(QStringLiteral("t")) : QString();
}

}  // namespace

// A slot with a _data partner runs once for each row of that table, and each run builds its own
// store and window, so rows cannot influence one another.
class TestWrittenFilesUi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void buttonsAndCaptions();
    void openFolderOfTheChosenFile();
    void recheckSaysAndUpdatesTheState_data();
    void recheckSaysAndUpdatesTheState();
    void loadBackIntoItsTab_data();
    void loadBackIntoItsTab();
    void loadBackFollowsTheTeamRules_data();
    void loadBackFollowsTheTeamRules();

private:
    // Lives as long as the test object, so the certificate made from it stays available to every
    // test.
    QTemporaryDir m_dir;
    QString m_p12;
};

// Qt Test calls this once before the other slots and skips them if it fails.
void TestWrittenFilesUi::initTestCase() {
    m_p12 = writtenfixtures::makeCertificate(m_dir.path());
    QVERIFY(!m_p12.isEmpty());
}

// Every button names what it does in full, and a bill entry cannot be loaded
// back: the tooltip says why.
void TestWrittenFilesUi::buttonsAndCaptions() {
    Window w;
    const QDateTime t(QDate(2024, 3, 5), QTime(10, 0));
    // Only the register entries are needed here; neither of the two files is created on disk.
    QVERIFY(writtenfiles::record(*w.store.db, {QStringLiteral("bills-received"),
                                               m_dir.filePath(QStringLiteral("b.pjz")),
                                               t,
                                               1,
                                               100,
                                               QStringLiteral("aa"),
                                               QStringLiteral("d"),
                                               QStringLiteral("c"),
                                               {}}));
    // Recorded one minute later than the bill entry, which puts it in row 1 and the bill entry in
    // row 2.
    QVERIFY(writtenfiles::record(*w.store.db, {QStringLiteral("transfers"),
                                               m_dir.filePath(QStringLiteral("t.plz")),
                                               t.addSecs(60),
                                               1,
                                               100,
                                               QStringLiteral("ab"),
                                               QStringLiteral("d"),
                                               QStringLiteral("c"),
                                               {}}));
    w.withRegister([&](QDialog* dialog, DataGrid* grid) {
        QPushButton* load = button(dialog, "WrittenFiles_cmdLoad");
        for (const auto& [name, caption] :
             {std::pair{"WrittenFiles_cmdOpenFolder", "打开所在文件夹"},
              std::pair{"WrittenFiles_cmdRecheck", "重新检查"},
              std::pair{"WrittenFiles_cmdLoad", "导入到批次"}}) {
            QPushButton* b = button(dialog, name);
            QCOMPARE(b->text(), QString::fromUtf8(caption));
            // The caption must be narrower than the button, or it would be shown cut off.
            QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) < b->width());
        }
        // The newest is chosen at first: the transfer file.
        QCOMPARE(grid->currentRow(), 1);
        QVERIFY(load->isEnabled());
        QVERIFY(load->toolTip().isEmpty());
        // Moves to the bill entry: loading is switched off, while checking again stays possible.
        grid->setCurrentCell(2, 1);
        QVERIFY(!load->isEnabled());
        QCOMPARE(load->toolTip(),
                 QStringLiteral("票据池的上传文件不能导入到批次，票据批次请从清单导入"));
        QVERIFY(button(dialog, "WrittenFiles_cmdRecheck")->isEnabled());
        // Going back must enable the button again, so its state follows the selection both ways.
        grid->setCurrentCell(1, 2);
        QVERIFY(load->isEnabled());
    });
    QVERIFY(w.ui.messages.isEmpty());
}

void TestWrittenFilesUi::openFolderOfTheChosenFile() {
    Window w;
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("月末"));
    const QString gone = dir.filePath(QStringLiteral("已删除"));
    QVERIFY(QDir().mkpath(kept));
    QVERIFY(QDir().mkpath(gone));
    writtenfixtures::putBatch(w.store, false, 10000, 20000);
    QVERIFY(writtenfixtures::writeBatch(w.store, w.ui, false, 10000, 20000, m_p12,
                                        QDir(gone).filePath(QStringLiteral("a.plz"))));
    writtenfixtures::putBatch(w.store, false, 10000, 30000);
    QVERIFY(writtenfixtures::writeBatch(w.store, w.ui, false, 10000, 30000, m_p12,
                                        QDir(kept).filePath(QStringLiteral("b.plz"))));
    // Removed only now, since the folder had to exist for the file to be written into it.
    QVERIFY(QDir(gone).removeRecursively());

    w.withRegister([&](QDialog* dialog, DataGrid* grid) {
        // The file written last is in row 1, so this is the one whose folder still exists.
        grid->setCurrentCell(1, 1);
        button(dialog, "WrittenFiles_cmdOpenFolder")->click();
        QCOMPARE(w.ui.openedUrls, QList<QUrl>{QUrl::fromLocalFile(kept)});
        QVERIFY(w.ui.messages.isEmpty());
        grid->setCurrentCell(2, 1);
        button(dialog, "WrittenFiles_cmdOpenFolder")->click();
        // Still the one URL from the first click: a missing folder gives a message and opens
        // nothing.
        QCOMPARE(w.ui.openedUrls.size(), 1);
        QCOMPARE(w.ui.texts(), QStringList{QStringLiteral("文件夹已不存在：") + gone});
    });
}

void TestWrittenFilesUi::recheckSaysAndUpdatesTheState_data() {
    // "change" is empty for an untouched file, "digit" for an altered amount and "remove" for a
    // deleted file.
    QTest::addColumn<bool>("payroll");
    QTest::addColumn<QString>("change");  // after the register opened
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");  // %1: the file
    QTest::addColumn<int>("icon");
    QTest::newRow("transfers as written")
        << false << ""
        << "存在"
        << "文件与生成时一致，签名验证通过" << int(MsgIcon::Information);
    QTest::newRow("payroll, a digit changed")
        << true << "digit"
        << "已改变"
        << "文件已改变：%1\n文件的SHA-256与生成时记录的不同；签名验证未通过：签名摘要与文件内容不符"
        << int(MsgIcon::Warning);
    QTest::newRow("transfers, removed") << false << "remove"
                                        << "已不存在"
                                        << "文件已不存在：%1" << int(MsgIcon::Warning);
}

void TestWrittenFilesUi::recheckSaysAndUpdatesTheState() {
    QFETCH(bool, payroll);
    QFETCH(QString, change);
    QFETCH(QString, state);
    QFETCH(QString, message);
    QFETCH(int, icon);
    Window w;
    const QString path = w.store.dir.filePath(payroll ? "a.dfz" : "a.plz");
    writtenfixtures::putBatch(w.store, payroll, 10000, 20000);
    QVERIFY(writtenfixtures::writeBatch(w.store, w.ui, payroll, 10000, 20000, m_p12, path));

    QStringList states;
    w.withRegister([&](QDialog* dialog, DataGrid* grid) {
        // Taken before the file is touched, so the first state is 存在 in every row and the second
        // shows what the recheck found.
        states << grid->cell(1, kStateColumn);
        if (change == QLatin1String("digit")) QVERIFY(changeOneDigit(path));
        if (change == QLatin1String("remove")) QVERIFY(QFile::remove(path));
        button(dialog, "WrittenFiles_cmdRecheck")->click();
        states << grid->cell(1, kStateColumn);
        // Updating the row must not move the selection.
        QCOMPARE(grid->currentRow(), 1);
    });
    QCOMPARE(states, (QStringList{"存在", state}));
    // The path is filled in only where the text has a place for it; QString::arg warns when there
    // is none.
    QCOMPARE(w.ui.texts(), QStringList{message.contains("%1") ? message.arg(path) : message});
    QCOMPARE(int(w.ui.messages.first().icon), icon);
}

void TestWrittenFilesUi::loadBackIntoItsTab_data() {
    QTest::addColumn<bool>("payroll");
    QTest::addColumn<bool>("changed");
    // In the changed row "answer" plays no part, because no question is asked there.
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("done");  // the load's own closing message; empty: not loaded
    QTest::newRow("transfers, replace answered yes")
        << false << false << true << "导入批量付款文件完毕";
    QTest::newRow("transfers, replace answered no") << false << false << false << "";
    QTest::newRow("payroll, replace answered yes")
        << true << false << true << "导入代发工资文件完毕";
    QTest::newRow("payroll, replace answered no") << true << false << false << "";
    QTest::newRow("transfers, changed file refused") << false << true << false << "";
}

void TestWrittenFilesUi::loadBackIntoItsTab() {
    QFETCH(bool, payroll);
    QFETCH(bool, changed);
    QFETCH(bool, answer);
    QFETCH(QString, done);
    Window w;
    const QString path = w.store.dir.filePath(payroll ? "a.dfz" : "a.plz");
    writtenfixtures::putBatch(w.store, payroll, 10000, 20000);
    QVERIFY(writtenfixtures::writeBatch(w.store, w.ui, payroll, 10000, 20000, m_p12, path));
    // The batch was changed since: the file brings back what was written.
    writtenfixtures::putBatch(w.store, payroll, 50000, 60000);
    const int tab = payroll ? MainWindow::TabLaborage : MainWindow::TabPaymentB2B;
    // Starts on a tab that is neither of the two targets, so a switch after loading can be told
    // from no switch.
    w.tabs()->setCurrentIndex(MainWindow::TabPayAcc);
    // The tab takes up the second batch before the register opens; when nothing is loaded, the
    // panel must still show 1,100.00.
    if (payroll)
        w.window->resetLaborage();
    else
        w.window->resetPaymentB2B();
    // A changed file is refused before any question about replacing, so an answer is queued for an
    // intact file only.
    if (!changed) w.ui.answerQuestion(answer);

    QString stateAfter;
    w.withRegister([&](QDialog* dialog, DataGrid* grid) {
        QCOMPARE(grid->currentRow(), 1);
        // Changed while the list is open: the file's bytes as they are now count.
        if (changed) QVERIFY(changeOneDigit(path));
        button(dialog, "WrittenFiles_cmdLoad")->click();
        // Copied out here because the grid belongs to the dialog and is used only inside the
        // callback.
        stateAfter = grid->cell(1, kStateColumn);
    });
    QVERIFY(w.ui.scriptDone());
    if (changed) {
        QVERIFY(w.ui.questions.isEmpty());
        QCOMPARE(w.ui.texts(), QStringList{QStringLiteral("文件已改变，不能导入到批次：") + path});
        QCOMPARE(stateAfter, QStringLiteral("已改变"));
    } else {
        QCOMPARE(w.ui.questions.size(), 1);
        // Answering no ends without a message; answering yes leaves just the closing one.
        QCOMPARE(w.ui.texts(), done.isEmpty() ? QStringList{} : QStringList{done});
    }
    const bool loaded = !done.isEmpty();
    // Loaded, the file brings back 10000 + 20000 = 30000; otherwise 50000 + 60000 = 110000 stays.
    // The panel shows the same sums as 300.00 and 1,100.00.
    QCOMPARE(batchTotal(w.store, payroll), loaded ? QStringLiteral("30000") : "110000");
    // The tab shows the batch loaded, and is shown.
    QCOMPARE(w.ctx.panels[3].trimmed(), loaded ? QStringLiteral("300.00") : "1,100.00");
    QCOMPARE(w.tabs()->currentIndex(), loaded ? tab : int(MainWindow::TabPayAcc));
}

void TestWrittenFilesUi::loadBackFollowsTheTeamRules_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::newRow("a maker loads it") << "zhang"
                                      << "导入批量付款文件完毕";
    QTest::newRow("a checker may not") << "li"
                                       << "您的角色（复核）不能修改批量转账，只有制单人员可以修改";
}

// On a team store the load back is a change of the batch like any other.
void TestWrittenFilesUi::loadBackFollowsTheTeamRules() {
    QFETCH(QString, user);
    QFETCH(QString, message);
    // A file written and registered elsewhere; the team store registers it.
    ScriptedUi writerUi;
    // The file lies in this store's directory, so the store has to stay alive until the team
    // window has loaded it. Its separate UI keeps the writing out of the messages compared below.
    TestStore single(&writerUi);
    const QString path = single.dir.filePath(QStringLiteral("a.plz"));
    writtenfixtures::putBatch(single, false, 10000, 20000);
    QVERIFY(writtenfixtures::writeBatch(single, writerUi, false, 10000, 20000, m_p12, path));
    const auto written = writtenfiles::history(*single.db);
    // The pointer is tested before the size, and exactly one entry makes first() below valid.
    QVERIFY(written && written->size() == 1);

    ScriptedUi ui;
    TeamTestStore team(&ui);
    QVERIFY(writtenfiles::record(*team.db, written->first()));
    // The login comes before the window is built, so the window starts with this user's role.
    team.logInAs(user);
    QTemporaryDir appDir;
    AppContext ctx(*team.db, ui, appDir.path());
    MainWindow window(ctx);
    window.show();
    ui.clear();

    ModalScript dialogs;
    dialogs.then([&](QDialog* dialog) { button(dialog, "WrittenFiles_cmdLoad")->click(); });
    window.findChild<QAction*>("historyImg")->trigger();
    QCOMPARE(dialogs.names, QStringList{"WrittenFilesDialog"});
    QCOMPARE(ui.texts(), QStringList{message});
    auto rs = team.db->query(QStringLiteral("select count(*) as n from payment"));
    // The team store starts without payments: the maker's load brings in the file's two, the
    // checker's refusal leaves none.
    QCOMPARE(rs->text(QStringLiteral("n")), user == QLatin1String("zhang") ? "2" : "0");
}

// Widgets need a QApplication, which this macro creates when the test is built with Qt Widgets.
QTEST_MAIN(TestWrittenFilesUi)
#include "tst_writtenfiles_ui.moc"
