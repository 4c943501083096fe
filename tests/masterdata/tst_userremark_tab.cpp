// The payment-purpose tab driven through its controls.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "TabHarness.h"
#include "masterdata/ui/UserRemarkTab.h"

namespace {

using Harness = TabHarness<UserRemarkTab>;

// Listed in code-point order: 工资, 差旅费, 货款.
void addFixture(Harness& h) {
    // The purposes go in out of order, so a list that merely kept insertion order would fail.
    for (const char* r : {"货款", "工资", "差旅费"})
        h.store.exec("insert into user_remark values(?)", {QString::fromUtf8(r)});
}

// Reads the table itself, so a test can tell what was saved from what the grid shows.
QStringList stored(Harness& h) { return h.rows("select remark from user_remark order by remark"); }

}  // namespace

// Each test starts from its own Harness and store, fills the table before open() and works through
// the visible buttons. Results are checked in three places: the messages in h.said(), the table
// through stored(), and the fields, grid or total on the tab. Answers to questions and file
// choosers are set in h.ui before the click that needs them, and h.ui.clear() separates the steps
// of a longer test. A purpose is a single text column, so the text itself is what tells one
// purpose from another.
class TestUserRemarkTab : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void listAndSelection();
    void visibleButtonsTriggerHiddenCommands();
    void emptyPurposeRefused_data();
    void emptyPurposeRefused();
    void addAndDuplicate();
    void change_data();
    void change();
    void failedChangeKeepsOldPurpose();
    void deleteRemovesSelectedPurpose();
    void changeActsOnShownRow();
    void exportAsksForFilesItWrites_data();
    void exportAsksForFilesItWrites();
    void exportAndImportThroughButtons();
};

void TestUserRemarkTab::controls() {
    Harness h;
    h.open();
    QCOMPARE(h.edit("UserRemarkList_txtUserRemark")->maxLength(), 60);
    QCOMPARE(h.text("UserRemarkList_lblUserRemark"), QStringLiteral("汇款用途名称：*"));
    QCOMPARE(h.text("UserRemarkList_lblNo"), QStringLiteral("序号："));
    QCOMPARE(h.find<QPushButton>("UserRemarkList_cmdUpdate2")->text(), QStringLiteral(" 修改"));
    QCOMPARE(h.find<QPushButton>("UserRemarkList_cmdExport2")->text(), QStringLiteral("导出"));
    QCOMPARE(h.find<QAction>("UserRemarkList_cmdImport")->text(), QStringLiteral("导入"));
    QCOMPARE(h.text("UserRemarkList_lblNotice2"),
             QStringLiteral("删除：单击左列您要删除的纪录（该条纪录变蓝色），点击“删除”按钮，"
                            "再点击“确定”按钮保存。"));
    DataGrid* g = h.grid("UserRemarkList_DataGrid");
    QCOMPARE(g->columns(), 2);
    QCOMPARE(g->cell(0, 1), QStringLiteral("用途"));
    // With no purposes the grid still has two rows, the heading and a blank one, and the total
    // reads 0.
    QCOMPARE(g->rows(), 2);
    QCOMPARE(h.ctx.panels, (StatusPanels{"总笔数", "0", "", "", "", ""}));
}

void TestUserRemarkTab::listAndSelection() {
    Harness h;
    addFixture(h);
    h.open();
    QCOMPARE(h.gridRows("UserRemarkList_DataGrid"), (QStringList{"1|工资", "2|差旅费", "3|货款"}));
    QCOMPARE(h.ctx.panels[1], QStringLiteral("3"));
    h.clickRow("UserRemarkList_DataGrid", 3);
    QCOMPARE(h.text("UserRemarkList_lblUserRemarkIdx"), QStringLiteral("3"));
    QCOMPARE(h.text("UserRemarkList_txtUserRemark"), QStringLiteral("货款"));
    // The reload also drops the selection, so the number label and the field are both empty
    // afterwards.
    h.click("UserRemarkList_cmdReflush2");
    QCOMPARE(h.text("UserRemarkList_lblUserRemarkIdx"), QString());
    QCOMPARE(h.text("UserRemarkList_txtUserRemark"), QString());
}

void TestUserRemarkTab::visibleButtonsTriggerHiddenCommands() {
    Harness h;
    h.open();
    for (const char* c :
         {"UserRemarkList_cmdAdd", "UserRemarkList_cmdUpdate", "UserRemarkList_cmdDelete",
          "UserRemarkList_cmdReflush", "UserRemarkList_cmdExport", "UserRemarkList_cmdImport"}) {
        QSignalSpy spy(h.find<QAction>(c), &QAction::triggered);
        // Import opens a file chooser, so an answer must be ready before the click. An empty name
        // stands for a cancelled chooser; the command is triggered but has no file to read.
        if (QByteArray(c).endsWith("Import")) h.ui.answerOpenFile(QString());
        h.click(QString::fromLatin1(c) + "2");
        // One signal per click: none would mean an unconnected button, two a command that runs
        // twice.
        QVERIFY2(spy.count() == 1, c);
    }
}

void TestUserRemarkTab::emptyPurposeRefused_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("add") << "UserRemarkList_cmdAdd2";
    QTest::newRow("update") << "UserRemarkList_cmdUpdate2";
    QTest::newRow("delete") << "UserRemarkList_cmdDelete2";
}

void TestUserRemarkTab::emptyPurposeRefused() {
    QFETCH(QString, button);
    Harness h;
    addFixture(h);
    h.open();
    // A row is selected first, so that the refusal of update and delete comes from the blank text
    // and not from a missing selection.
    h.clickRow("UserRemarkList_DataGrid", 1);
    h.type("UserRemarkList_txtUserRemark", "   ");
    h.click(button);
    QCOMPARE(h.said(), QStringList{"请输入用途"});
    QVERIFY(h.focusedAndSelected("UserRemarkList_txtUserRemark"));
    QCOMPARE(stored(h), (QStringList{"工资", "差旅费", "货款"}));
}

void TestUserRemarkTab::addAndDuplicate() {
    Harness h;
    addFixture(h);
    h.open();
    // The blanks are trimmed before the comparison, otherwise this text would pass as a new
    // purpose.
    h.type("UserRemarkList_txtUserRemark", " 货款 ");
    h.click("UserRemarkList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{"该用途已存在"});
    h.ui.clear();
    h.type("UserRemarkList_txtUserRemark", " 服务费 ");
    h.click("UserRemarkList_cmdAdd2");
    QCOMPARE(h.said(), QStringList{"新增用途成功"});
    // 服 lies between 差 and 货 in code-point order, so the new purpose is third.
    QCOMPARE(stored(h), (QStringList{"工资", "差旅费", "服务费", "货款"}));
    QCOMPARE(h.ctx.panels[1], QStringLiteral("4"));
    QCOMPARE(h.text("UserRemarkList_txtUserRemark"), QString());
}

// Each row selects 工资 (row 1), types a new text and presses "修改".
void TestUserRemarkTab::change_data() {
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("remarks");
    QTest::addColumn<QString>("field");  // the input field afterwards

    QTest::newRow("renamed") << true << " 奖金 "
                             << "修改用途成功" << QStringList{"奖金", "差旅费", "货款"}
                             << QString();
    // The text is already stored, but by the selected purpose itself, so it must not be refused as
    // a duplicate.
    QTest::newRow("saved unchanged")
        << true << "工资"
        << "修改用途成功" << QStringList{"工资", "差旅费", "货款"} << QString();
    // 货款 belongs to another purpose. The change is refused and the field goes back to the selected
    // text.
    QTest::newRow("into an existing one")
        << true << "货款"
        << "新的用途用途已存在" << QStringList{"工资", "差旅费", "货款"} << "工资";
    // Without a selection there is no old text to go back to, so the typed text stays.
    QTest::newRow("nothing selected")
        << false << "奖金"
        << "请先选择要修改的用途" << QStringList{"工资", "差旅费", "货款"} << "奖金";
}

void TestUserRemarkTab::change() {
    QFETCH(bool, select);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QStringList, remarks);
    QFETCH(QString, field);
    Harness h;
    addFixture(h);
    h.open();
    if (select) h.clickRow("UserRemarkList_DataGrid", 1);
    h.type("UserRemarkList_txtUserRemark", typed);
    h.click("UserRemarkList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{message});
    QCOMPARE(stored(h), remarks);
    QCOMPARE(h.text("UserRemarkList_txtUserRemark"), field);
    // Holds for all four rows, refused changes included: a transaction left open would reach into
    // the next command.
    QVERIFY(!h.store.db->inTransaction());
}

void TestUserRemarkTab::failedChangeKeepsOldPurpose() {
    Harness h;
    addFixture(h);
    h.open();
    // The change writes the new text with an insert, which this trigger refuses. The old purpose
    // must still be stored afterwards. The trigger comes after the fixture, whose own inserts it
    // would otherwise stop.
    h.store.addFailingTrigger("t", "before insert", "user_remark");
    h.clickRow("UserRemarkList_DataGrid", 1);
    h.type("UserRemarkList_txtUserRemark", "奖金");
    h.click("UserRemarkList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{"修改用途失败"});
    QCOMPARE(h.sqlErrors(), 1);
    QCOMPARE(stored(h), (QStringList{"工资", "差旅费", "货款"}));
    QVERIFY(!h.store.db->inTransaction());
}

// The delete removes the selected purpose, typed with blanks or not; a field
// typed over with another text, stored or not, deletes nothing and shows the
// selected purpose again.
void TestUserRemarkTab::deleteRemovesSelectedPurpose() {
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("UserRemarkList_DataGrid", 1);
    h.ui.answerQuestion(false);
    h.click("UserRemarkList_cmdDelete2");
    QCOMPARE(h.ui.questions, QStringList{"是否确认要删除用途?"});
    QVERIFY(h.said().isEmpty());

    // The first text is another stored purpose, the second is not stored at all. Both are refused
    // before the question is asked.
    for (const char* other : {"货款", "不存在"}) {
        h.ui.clear();
        h.type("UserRemarkList_txtUserRemark", QString::fromUtf8(other));
        h.click("UserRemarkList_cmdDelete2");
        QCOMPARE(h.said(), QStringList{"请先选择要删除的用途"});
        QVERIFY(h.ui.questions.isEmpty());
        // The selected text is back in the field and the selection holds, so the next round and
        // the real delete below need no new click.
        QCOMPARE(h.text("UserRemarkList_txtUserRemark"), QStringLiteral("工资"));
        QCOMPARE(stored(h), (QStringList{"工资", "差旅费", "货款"}));
    }

    h.ui.clear();
    h.type("UserRemarkList_txtUserRemark", " 工资 ");
    h.ui.answerQuestion(true);
    h.click("UserRemarkList_cmdDelete2");
    QCOMPARE(h.said(), QStringList{"删除用途成功"});
    QCOMPARE(stored(h), (QStringList{"差旅费", "货款"}));
    QCOMPARE(h.ctx.panels[1], QStringLiteral("2"));

    // A selected purpose that is no longer stored was not deleted: no success.
    h.clickRow("UserRemarkList_DataGrid", 1);
    // The row disappears behind the tab, so the delete finds nothing to remove. The statement
    // itself raises no error, which is why success has to depend on a row really being removed.
    h.store.exec("delete from user_remark where remark=?", {QStringLiteral("差旅费")});
    h.ui.clear();
    h.ui.answerQuestion(true);
    h.click("UserRemarkList_cmdDelete2");
    QCOMPARE(h.said(), QStringList{"删除用途失败"});
    QCOMPARE(stored(h), QStringList{"货款"});
}

// The change acts on the row the form shows (its number in the label), even
// after the arrow keys moved the grid's current row.
void TestUserRemarkTab::changeActsOnShownRow() {
    Harness h;
    addFixture(h);
    h.open();
    h.clickRow("UserRemarkList_DataGrid", 1);
    DataGrid* g = h.grid("UserRemarkList_DataGrid");
    QTest::keyClick(g, Qt::Key_Down);
    // Confirms that the key moved the current row to 2; without that, the rest of the test would
    // prove nothing.
    QCOMPARE(g->currentRow(), 2);
    QCOMPARE(h.text("UserRemarkList_lblUserRemarkIdx"), QStringLiteral("1"));
    h.type("UserRemarkList_txtUserRemark", "奖金");
    h.click("UserRemarkList_cmdUpdate2");
    QCOMPARE(h.said(), QStringList{"修改用途成功"});
    // 工资 was row 1 and is replaced. Had the change followed the current row, 差旅费 would be gone
    // instead.
    QCOMPARE(stored(h), (QStringList{"奖金", "差旅费", "货款"}));
}

// The overwrite question is about the files the export writes: the chosen
// name for up to ten purposes, the numbered files beyond. Declined, nothing
// is written.
void TestUserRemarkTab::exportAsksForFilesItWrites_data() {
    QTest::addColumn<int>("purposes");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("answer");  // -1 not asked, 0 declined, 1 overwrite
    QTest::addColumn<QStringList>("rewritten");

    QTest::newRow("ten, chosen file exists, declined")
        << 10 << QStringList{"a.xml"} << 0 << QStringList();
    QTest::newRow("ten, chosen file exists, overwritten")
        << 10 << QStringList{"a.xml"} << 1 << QStringList{"a.xml"};
    // Twelve purposes make two files, a-1.xml with ten and a-2.xml with two. One existing file
    // among them is enough for the question.
    QTest::newRow("twelve, a numbered file exists, declined")
        << 12 << QStringList{"a-2.xml"} << 0 << QStringList();
    QTest::newRow("twelve, numbered files exist, overwritten")
        << 12 << QStringList{"a-1.xml", "a-2.xml"} << 1 << QStringList{"a-1.xml", "a-2.xml"};
    // Beyond ten purposes the chosen name itself is not written, so an existing a.xml raises no
    // question and keeps its content.
    QTest::newRow("twelve, only the chosen name exists")
        << 12 << QStringList{"a.xml"} << -1 << QStringList();
    // Two files are written, so a-3.xml is not touched.
    QTest::newRow("twelve, a file beyond the last exists")
        << 12 << QStringList{"a-3.xml"} << -1 << QStringList();
}

void TestUserRemarkTab::exportAsksForFilesItWrites() {
    QFETCH(int, purposes);
    QFETCH(QStringList, existing);
    QFETCH(int, answer);
    QFETCH(QStringList, rewritten);
    Harness h;
    // The number is padded to two digits, giving 用途01 to 用途12, so that text order matches number
    // order.
    for (int i = 1; i <= purposes; ++i)
        h.store.exec("insert into user_remark values(?)",
                     {QStringLiteral("用途%1").arg(i, 2, 10, QLatin1Char('0'))});
    h.open();
    QTemporaryDir dir;
    for (const QString& name : existing) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This content marks a file the export has not touched. The file closes at the end of each
        // round, before the export runs.
        file.write("kept");
    }
    h.ui.answerSaveFile(dir.filePath("a.xml"));
    // An answer is set only where a question is expected; scriptDone() below then checks that none
    // was left over.
    if (answer >= 0) h.ui.answerQuestion(answer == 1);
    h.click("UserRemarkList_cmdExport2");
    QCOMPARE(h.ui.questions,
             answer >= 0 ? QStringList{"该文件名已经存在，是否覆盖原有文件?"} : QStringList());
    QVERIFY(h.ui.scriptDone());
    // Declining ends the export without a message.
    QCOMPARE(h.said(), answer == 0 ? QStringList() : QStringList{"导出用途完毕"});
    for (const QString& name : existing) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The content must differ from the marker exactly for the files listed as rewritten.
        QCOMPARE(file.readAll() != "kept", rewritten.contains(name));
    }
    // Covers the files that did not exist before, such as a-1.xml and a-2.xml when only a.xml was
    // there.
    if (answer != 0) {
        const QStringList written =
            purposes > 10 ? QStringList{"a-1.xml", "a-2.xml"} : QStringList{"a.xml"};
        for (const QString& name : written)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
    }
}

void TestUserRemarkTab::exportAndImportThroughButtons() {
    Harness h;
    for (int i = 1; i <= 12; ++i)
        h.store.exec("insert into user_remark values(?)",
                     {QStringLiteral("用途%1").arg(i, 2, 10, QLatin1Char('0'))});
    h.open();
    QTemporaryDir dir;
    h.ui.answerSaveFile(dir.filePath("purposes"));  // the chooser adds ".xml"
    h.click("UserRemarkList_cmdExport2");
    QCOMPARE(h.ui.filters, QStringList{"XML (*.XML)|*.xml"});
    QCOMPARE(h.said(), QStringList{"导出用途完毕"});
    // The full listing also proves that no purposes.xml was written beside the numbered files.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"purposes-1.xml", "purposes-2.xml"}));

    // The table is emptied so that the purposes found after the import can only come from the
    // file.
    h.store.exec("delete from user_remark");
    h.click("UserRemarkList_cmdReflush2");
    h.ui.clear();
    // One file per import: the second file holds the last two purposes.
    h.ui.answerOpenFile(dir.filePath("purposes-2.xml"));
    h.click("UserRemarkList_cmdImport2");
    QCOMPARE(h.said(), QStringList{"导入用途完毕"});
    // The import reloads the grid by itself. The first file took 用途01 to 用途10, which leaves these
    // two for the second.
    QCOMPARE(h.gridRows("UserRemarkList_DataGrid"), (QStringList{"1|用途11", "2|用途12"}));
    QCOMPARE(h.ctx.panels[1], QStringLiteral("2"));
}

QTEST_MAIN(TestUserRemarkTab)
#include "tst_userremark_tab.moc"
