/*
 * Runs the main window against a scratch store and checks what its review, history and list-check
 * commands show, say and write. Each test builds a Window, puts rows or files in place, queues the
 * answers and dialog steps it expects, and only then triggers the command. The order matters
 * because a modal dialog holds the trigger until its step has run, so nothing can be scripted
 * afterwards. What comes back is read from the ScriptedUi (texts, questions, file filters), from
 * the ModalScript (dialog names) and from the disk. Rows written straight into the store reach the
 * grids only after a reload of the tab.
 */
#include <sys/stat.h>

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "batch/WrittenFiles.h"
#include "batch/ui/BatchReviewUi.h"
#include "common/SaveTarget.h"
#include "common/ui/DataGrid.h"
#include "shell/ui/MainWindow.h"
#include "support/BatchTestSupport.h"
#include "uploadfile/WriterRun.h"

// The checks before signing as a user reaches them in the main window: the
// duplicate marks in the grids, "打印审核单", "生成记录" and "检查清单…".

using batchtest::ModalScript;

namespace {

// A main window with everything it needs, built afresh for each test and each data row. The
// members are constructed in the order they are declared and destroyed in reverse: the store takes
// the address of ui, the context takes the open database, ui and the folder, and the window takes
// the context. Moving a member up would hand out something not yet constructed.
struct Window {
    Window() {
        window = std::make_unique<MainWindow>(ctx);
        window->show();
        // Start-up may have left entries in ui; the tests compare whole lists of texts, so they
        // must start from nothing.
        ui.clear();
    }
    // Looks the action up by its object name and gives null when there is none, so a renamed
    // action shows up here and not at compile time.
    QAction* action(const char* name) const { return window->findChild<QAction*>(name); }
    void selectTab(int tab) { window->findChild<QTabWidget*>("SSTabMain")->setCurrentIndex(tab); }
    DataGrid* grid(const char* name) const { return window->findChild<DataGrid*>(name); }

    ScriptedUi ui;
    TestStore store{&ui};
    QTemporaryDir appDir;
    AppContext ctx{*store.db, ui, appDir.path()};
    // Declared last, so it is destroyed first, while the context, store and ui it refers to still
    // exist.
    std::unique_ptr<MainWindow> window;
};

// Puts transfers straight into the store, one for each "account,amount" entry. The running number
// gives both serial_no and enter_no, so the first entry becomes S1 with enter_no 1. Numbering
// starts at 1 in each call, so a second call on the same store would use the same serials again.
void addTransfers(TestStore& store, const QStringList& accountsAndAmounts) {
    int n = 0;
    for (const QString& record : accountsAndAmounts) {
        ++n;
        // The amount goes in as yuan and is stored in fen, which is why "100" and "100.00" end up
        // as the same amount and can count as duplicates.
        store.exec(QStringLiteral("insert into payment(serial_no,pay_acc_no,pay_acc_name,"
                                  "rec_acc_type,rec_acc_no,rec_acc_name,rec_bank_id,pay_amt,remark,"
                                  "enter_no) values(?,'6222000000011111111111','甲公司','0',?,"
                                  "'收款人','000000000',yuan_to_fen(?),'货款',?)"),
                   {QStringLiteral("S%1").arg(n), record.section(QLatin1Char(','), 0, 0),
                    record.section(QLatin1Char(','), 1, 1), n});
    }
}

}  // namespace

class TestBatchReviewUi : public QObject {
    Q_OBJECT
private slots:
    void commandsFollowTheTab();
    void gridMarksDuplicates();
    void reviewPreviewSavesPdf();
    void reviewOfChangedListIsRefused_data();
    void reviewOfChangedListIsRefused();
    void reviewSavesFollowTheRules_data();
    void reviewSavesFollowTheRules();
    void writtenFilesNewestFirst();
    void checkListShowsReport_data();
    void checkListShowsReport();

private:
    // Shared by all tests of the class, so tests that look for a file here use names of their own.
    QTemporaryDir m_dir;
};

// Goes through each tab by index, so a newly added tab is checked too and counts as one without a
// list or bills unless it is named below.
void TestBatchReviewUi::commandsFollowTheTab() {
    Window w;
    QAction* review = w.action("reviewImg");
    QAction* history = w.action("historyImg");
    QAction* check = w.action("menuCheckList");
    QVERIFY(review && history && check);
    QCOMPARE(review->text(), QStringLiteral("打印审核单"));
    QCOMPARE(history->text(), QStringLiteral("生成记录"));
    QCOMPARE(check->text(), QStringLiteral("检查清单…"));
    for (int tab = 0; tab < MainWindow::TabCount; ++tab) {
        w.selectTab(tab);
        // Tabs whose lists are checked through the menu entry. The bill tabs can be reviewed as
        // well, but the entry is hidden there.
        const bool listTab = tab == MainWindow::TabPaymentB2B || tab == MainWindow::TabLaborage;
        const bool billTab = tab == MainWindow::TabBillPool || tab == MainWindow::TabBillPoolOut;
        QCOMPARE(review->isEnabled(), listTab || billTab);
        // The history belongs to no tab, so it stays enabled throughout.
        QVERIFY(history->isEnabled());
        QCOMPARE(check->isVisible(), listTab);
    }
}

// Records 1 and 3 share account and amount: coloured with a note, the columns
// and texts unchanged.
void TestBatchReviewUi::gridMarksDuplicates() {
    Window w;
    // The third amount is written differently on purpose: the comparison has to be of amounts and
    // not of their texts.
    addTransfers(w.store, {"6222000000000000000001,100", "6222000000000000000002,100",
                           "6222000000000000000001,100.00"});
    // The rows were inserted behind the window's back, so the tab has to read the store again.
    w.window->resetPaymentB2B();
    DataGrid* grid = w.grid("PaymentB2B_DataGrid");
    QCOMPARE(grid->columns(), 11);
    // The marks follow the rows in the next turn of the event loop.
    QTRY_COMPARE(grid->rowNote(1), QStringLiteral("重复：与第3条记录的收款账号和金额相同"));
    // The note names the other record of the pair, so the two notes differ: record 1 points to 3
    // and record 3 points to 1.
    QCOMPARE(grid->rowNote(3), QStringLiteral("重复：与第1条记录的收款账号和金额相同"));
    QVERIFY(grid->rowNote(2).isEmpty());
    // Model rows count from 0 while rowNote() counts records from 1, so row 0 here is record 1,
    // and row 1 further down is the unmarked record 2. Column 5 holds the payee account.
    const QModelIndex marked = grid->model()->index(0, 5);
    QVERIFY(grid->model()->data(marked, Qt::BackgroundRole).isValid());
    QCOMPARE(grid->model()->data(marked, Qt::DisplayRole).toString(),
             QStringLiteral("6222000000000000000001"));
    QVERIFY(!grid->model()->data(grid->model()->index(1, 5), Qt::BackgroundRole).isValid());

    // A change that removes the duplicate removes the mark at the reload.
    w.store.exec(QStringLiteral("update payment set pay_amt=1 where serial_no='S3'"));
    w.window->resetPaymentB2B();
    // Marking is deferred to the event loop, so one round is run by hand before the notes are
    // read.
    QCoreApplication::processEvents();
    QVERIFY(grid->rowNote(1).isEmpty());
    QVERIFY(!grid->model()->data(marked, Qt::BackgroundRole).isValid());
}

// Saves the sheet of one issued bill from the preview and follows it to the file, the message and
// the filter of the file dialog.
void TestBatchReviewUi::reviewPreviewSavesPdf() {
    Window w;
    w.store.exec(
        QStringLiteral("insert into billoutpayment(start_date,end_date,pay_amt,rcv_name,"
                       "rcv_accno,rcv_bankname) values('20240101','20240701',100,'甲',"
                       "'ACC-1','某行')"));
    w.selectTab(MainWindow::TabBillPoolOut);
    const QString pdf = m_dir.filePath(QStringLiteral("preview.pdf"));
    // Queued before the trigger, because the question comes up while the preview is still open.
    w.ui.answerSaveFile(pdf);
    ModalScript dialogs;
    // Runs while the trigger below is still inside the dialog. A failing QVERIFY leaves only this
    // lambda; the test is marked as failed, but the code after the trigger still runs.
    dialogs.then([](QDialog* dialog) {
        QVERIFY(qobject_cast<QPrintPreviewDialog*>(dialog));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("票据池出票审核单"));
        auto* save = dialog->findChild<QAction*>(QStringLiteral("ReviewPreview_savePdf"));
        QVERIFY(save);
        save->trigger();
    });
    w.action("reviewImg")->trigger();
    // Exactly one dialog may have opened, and unexpected() covers those no step was queued for.
    QCOMPARE(dialogs.names, QStringList{"ReviewPreview"});
    QCOMPARE(dialogs.unexpected(), 0);
    QVERIFY(QFile::exists(pdf));
    QCOMPARE(w.ui.texts(), QStringList{QStringLiteral("审核单已保存：") + pdf});
    QCOMPARE(w.ui.filters, QStringList{"PDF (*.PDF)|*.pdf"});
}

namespace {

// The preview's two ways to a file: "保存为PDF", and the print dialog's "print
// to file", which leaves the printer with the file's name and prints.
void saveFromPreview(QDialog* dialog, const QString& via, const QString& printFile) {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
    QVERIFY(preview);
    if (via == QLatin1String("save")) {
        auto* save = dialog->findChild<QAction*>(QStringLiteral("ReviewPreview_savePdf"));
        QVERIFY(save);
        save->trigger();
        return;
    }
    // Setting the name on the preview's own printer gives the state the print dialog would leave,
    // without opening that dialog.
    preview->printer()->setOutputFileName(printFile);
    auto* widget = preview->findChild<QPrintPreviewWidget*>();
    QVERIFY(widget);
    widget->print();
}

// Permission bits of a file, including the set-id and sticky bits but without the file type. A
// file that can't be examined gives 0, which no check for 0600 can take for a match.
mode_t fileMode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The whole content of a file. One that can't be opened gives the same empty array as an empty
// file, so callers compare with content that isn't empty where the difference matters.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Another program imports after the list was shown: the writer's message, the
// list read again, and no sheet, whether the batch changed before the preview
// or while it is open.
void TestBatchReviewUi::reviewOfChangedListIsRefused_data() {
    QTest::addColumn<QString>("when");  // "before", or the way to a file
    QTest::newRow("before the preview") << "before";
    QTest::newRow("then 保存为PDF") << "save";
    QTest::newRow("then print to file") << "print";
}

// One body for three moments of change. For "before" the other connection writes ahead of the
// trigger and no preview may open; for "save" and "print" it writes inside the dialog step, just
// before the file is asked for. The outcome is the same each time: one message, no file, and the
// tab reloaded.
void TestBatchReviewUi::reviewOfChangedListIsRefused() {
    QFETCH(QString, when);
    Window w;
    addTransfers(w.store, {"6222000000000000000001,100", "6222000000000000000002,200"});
    w.window->resetPaymentB2B();
    // Confirms that the window shows the two records before the store changes, since otherwise the
    // later change to 3 would prove nothing.
    QCOMPARE(w.ctx.panels[1], QStringLiteral("2"));
    w.ui.clear();
    // The second connection reports to a ScriptedUi of its own, so its messages can't mix with the
    // window's, which are compared as a whole list.
    ScriptedUi otherUi;
    DBAccess other(w.store.path, &otherUi);
    other.setFatalHandler([] {});
    // Adds a third transfer of 30000 fen, that is 300.00 yuan, through the other connection. The
    // window isn't told of it.
    auto import = [&] {
        QVERIFY(other.update(QStringLiteral(
            "insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,rec_acc_no,"
            "rec_acc_name,rec_bank_id,pay_amt,remark,enter_no) values('S9',"
            "'6222000000011111111111','甲公司','0','6222000000000000000009','王五','000000000',"
            "30000,'货款',9)")));
    };
    const QString pdf = m_dir.filePath(QStringLiteral("changed-%1.pdf").arg(when));
    // Only this way asks for a file name; printing takes the name from the printer, and an answer
    // queued there would never be used.
    if (when == QLatin1String("save")) w.ui.answerSaveFile(pdf);
    ModalScript dialogs;
    if (when == QLatin1String("before"))
        import();
    else
        dialogs.then([&](QDialog* dialog) {
            import();
            saveFromPreview(dialog, when, pdf);
        });
    w.action("reviewImg")->trigger();
    QCOMPARE(dialogs.names,
             when == QLatin1String("before") ? QStringList() : QStringList{"ReviewPreview"});
    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(w.ui.texts(), QStringList{kListChangedMessage});
    QVERIFY(!QFile::exists(pdf));
    // Looks for hidden files too and matches by the start of the name, so a partly written file
    // such as one with a further suffix would also be found.
    QCOMPARE(
        QDir(m_dir.path()).entryList({QStringLiteral("changed-*")}, QDir::Files | QDir::Hidden),
        QStringList());
    // The tab shows the batch as the store now holds it.
    QCOMPARE(w.grid("PaymentB2B_DataGrid")->rows(), 4);
    QCOMPARE(w.ctx.panels[1], QStringLiteral("3"));
    // 100.00 and 200.00 from the start plus the imported 300.00.
    QCOMPARE(w.ctx.panels[3], QStringLiteral("600.00"));
}

// Both ways to a file follow the save rules of every other file.
void TestBatchReviewUi::reviewSavesFollowTheRules_data() {
    QTest::addColumn<QString>("via");     // "save" or "print"
    QTest::addColumn<QString>("target");  // "STORE", "LINK" or a name in the folder
    QTest::addColumn<bool>("existing");   // an older file there, answered as `replace`
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QString>("written");  // the file made; empty for none
    // Five cases for each way, ten rows in all. File names start with the way's own word, and the
    // expected result doesn't depend on the way taken.
    for (const char* via : {"save", "print"}) {
        const QString v = QString::fromLatin1(via);
        QTest::addRow("%s: the store", via) << v << "STORE" << false << false << "";
        QTest::addRow("%s: a link to the store", via) << v << "LINK" << false << false << "";
        QTest::addRow("%s: no extension", via)
            << v << v + "-sheet" << false << false << v + "-sheet.pdf";
        QTest::addRow("%s: over an older file, declined", via)
            << v << v + "-older.pdf" << true << false << "";
        QTest::addRow("%s: over an older file, replaced", via)
            << v << v + "-replaced.pdf" << true << true << v + "-replaced.pdf";
    }
}

// Turns each row's target into a path, prepares what is already there, queues the answers that
// fit, and then checks the message, the bytes, the permissions and the files left in the folder.
void TestBatchReviewUi::reviewSavesFollowTheRules() {
    QFETCH(QString, via);
    QFETCH(QString, target);
    QFETCH(bool, existing);
    QFETCH(bool, replace);
    QFETCH(QString, written);
    Window w;
    addTransfers(w.store, {"6222000000000000000001,100"});
    w.window->resetPaymentB2B();
    w.ui.clear();
    QTemporaryDir dir;
    // The folder is new for each row, so the listing at the end shows only what this row made.
    QString path = dir.filePath(target);
    if (target == QLatin1String("STORE")) path = w.store.path;
    // The path is assigned inside the call, so it ends up naming the link and not the store. The
    // link is called .pdf, so its name alone gives no hint of where it leads.
    if (target == QLatin1String("LINK"))
        QVERIFY(QFile::link(w.store.path, path = dir.filePath(QStringLiteral("link.pdf"))));
    if (existing) {
        QFile older(path);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older");
        older.close();
        // Readable by group and others, so that a replacement which took over the old file's
        // permissions would fail the check for 0600.
        QVERIFY(older.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                     QFile::ReadOther));
    }
    // Taken after the setup and before the command, so that a difference later can only come from
    // the review.
    const QByteArray storeBytes = fileBytes(w.store.path);
    if (via == QLatin1String("save")) w.ui.answerSaveFile(path);
    // The store exists: the overwrite question comes first, answered yes.
    const bool store = target == QLatin1String("STORE") || target == QLatin1String("LINK");
    const bool asked = existing || store;
    // Only the declined row answers no: there both replace and store are false. For the store and
    // its link the answer is yes, which shows that agreeing to overwrite is not enough to get past
    // the refusal.
    if (asked) w.ui.answerQuestion(replace || store);

    ModalScript dialogs;
    dialogs.then([&](QDialog* dialog) { saveFromPreview(dialog, via, path); });
    // With no mask the system removes no permission bits, so 0600 must have been asked for by the
    // saving code. The mask belongs to the whole process and is put back right after the command.
    const mode_t before = ::umask(0);
    w.action("reviewImg")->trigger();
    ::umask(before);
    QCOMPARE(dialogs.unexpected(), 0);
    // Each queued answer was used, so the questions were really asked.
    QVERIFY(w.ui.scriptDone());
    QCOMPARE(w.ui.questions.size(), asked ? 1 : 0);
    QCOMPARE(fileBytes(w.store.path), storeBytes);
    if (store) {
        QCOMPARE(w.ui.texts(), QStringList{kSaveOverStoreRefused});
    } else if (written.isEmpty()) {
        // Only the declined rows get here: nothing is announced and the older content is still in
        // place.
        QVERIFY(w.ui.texts().isEmpty());
        QCOMPARE(fileBytes(path), QByteArray("older"));
    } else {
        const QString file = dir.filePath(written);
        QCOMPARE(w.ui.texts(), QStringList{QStringLiteral("审核单已保存：") + file});
        // The older file held the word "older", so this also shows that its content was replaced.
        QVERIFY(fileBytes(file).startsWith("%PDF"));
        QCOMPARE(fileMode(file), mode_t(0600));
    }
    // Nothing was left aside.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Only the chosen name and the written one may remain; a temporary file left behind would fail
    // with its name in the message.
    for (const QString& name : left)
        QVERIFY2(name == QFileInfo(path).fileName() || name == written, qPrintable(name));
}

// Newest first, each with what became of its file.
void TestBatchReviewUi::writtenFilesNewestFirst() {
    // Records three files a few minutes apart and expects them back in reverse order. Of the
    // three, 1.dfz is never created, 2.pjz matches its recorded hash, and 3.plz exists with a hash
    // that doesn't match.
    Window w;
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("2.pjz"));
    const QString changed = dir.filePath(QStringLiteral("3.plz"));
    for (const QString& path : {kept, changed}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<GZFile/>");
    }
    // The hash of the bytes just written to both files. Only the second record gets it; the third
    // gets "ab", so the same content counts as changed there.
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash("<GZFile/>", QCryptographicHash::Sha256).toHex());
    const QDateTime t(QDate(2024, 3, 5), QTime(10, 0));
    // Entered oldest first, so a list in order of entry would fail. The amount 123450 is in fen
    // and is shown as 1,234.50.
    QVERIFY(writtenfiles::record(
        *w.store.db, {QStringLiteral("payroll"), dir.filePath(QStringLiteral("1.dfz")), t, 2,
                      123450, QStringLiteral("aa"), QStringLiteral("d"), QStringLiteral("c")}));
    // 90 seconds after 10:00 is 10:01:30, shown as 10:01 because the grid leaves the seconds out.
    QVERIFY(
        writtenfiles::record(*w.store.db, {QStringLiteral("bills-issued"), kept, t.addSecs(90), 1,
                                           100, sha, QStringLiteral("d"), QStringLiteral("c")}));
    QVERIFY(writtenfiles::record(*w.store.db,
                                 {QStringLiteral("transfers"), changed, t.addSecs(180), 1, 100,
                                  QStringLiteral("ab"), QStringLiteral("d"), QStringLiteral("c")}));
    ModalScript dialogs;
    QStringList rows;
    dialogs.then([&rows](QDialog* dialog) {
        auto* grid = dialog->findChild<DataGrid*>(QStringLiteral("WrittenFiles_DataGrid"));
        QVERIFY(grid);
        // Row 0 is the heading, and the six columns are time, kind, count, amount, path and state.
        for (int r = 1; r < grid->rows(); ++r) {
            QStringList cells;
            for (int c = 1; c <= 6; ++c) cells << grid->cell(r, c);
            rows << cells.join(QLatin1Char('|'));
        }
    });
    w.action("historyImg")->trigger();
    QCOMPARE(dialogs.names, QStringList{"WrittenFilesDialog"});
    QCOMPARE(rows, (QStringList{"2024-03-05 10:03|批量转账|1|1.00|" + changed + "|已改变",
                                "2024-03-05 10:01|票据池出票|1|1.00|" + kept + "|存在",
                                "2024-03-05 10:00|代发工资|2|1,234.50|" +
                                    dir.filePath(QStringLiteral("1.dfz")) + "|已不存在"}));
}

void TestBatchReviewUi::checkListShowsReport_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("summary");
    QTest::newRow("transfers through the import menu")
        << int(MainWindow::TabPaymentB2B)
        << "h\r\n0,6222000000000000000222,张三,,,100,货款\r\n0,1,张三,,,100,货款\r\n"
        << QStringList{"第2条|3|第2条记录中的收款人账号长度错误，文件导入被中止"}
        << "共检查2条记录，其中1条有错误，请修改清单后再导入";
    // The reason of a refused amount, not the row the store would refuse;
    // the records beyond the limit are counted.
    QString many = QStringLiteral("h\r\n");
    for (int i = 1; i <= 250; ++i)
        many += QStringLiteral("0,6222000000000000000222,张三,,,%1,货款\r\n")
                    .arg(i == 6 ? QStringLiteral("33.3333333333333") : QStringLiteral("100"));
    QTest::newRow("transfers: 250 records, one amount of more than two decimals")
        << int(MainWindow::TabPaymentB2B) << many
        << QStringList{"第6条|7|第6条记录中的金额格式错误（“33.3333333333333”多于两位小数，"
                       "请在电子表格中用ROUND(…,2)将金额舍入到分后重新保存），文件导入被中止",
                       "第200条|201|导入文件记录条数超过最大处理数，文件导入被中止"}
        << "清单共有250条记录，超过最大处理数（最多199条，记录须在第200行以内），只检查到超出的"
           "第一条；共检查200条记录，其中2条有错误，请修改清单后再导入";
    QTest::newRow("payroll, all good")
        << int(MainWindow::TabLaborage) << "h\r\n6222000000000000000001,王五,2,P1,100\r\n"
        << QStringList{} << "共1条记录，全部通过检查，可以导入";
    QTest::newRow("bills received through the tab's button")
        << int(MainWindow::TabBillPool) << "h\r\n1234565000000001,20240101,20240701,-1\r\n"
        << QStringList{"第1条|2|第1条记录中的金额格式错，文件导入被中止"}
        << "共检查1条记录，其中1条有错误，请修改清单后再导入";
}

// Writes the list to a file, runs the check from the place the tab offers it, and copies the
// report while the dialog is open.
void TestBatchReviewUi::checkListShowsReport() {
    QFETCH(int, tab);
    QFETCH(QString, list);
    QFETCH(QStringList, rows);
    QFETCH(QString, summary);
    Window w;
    w.selectTab(tab);
    // Named by tab, so the two transfer rows use the same file; opening it for writing empties it
    // first.
    const QString path = m_dir.filePath(QStringLiteral("check-%1.csv").arg(tab));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(list.toUtf8());
    file.close();
    w.ui.answerOpenFile(path);

    ModalScript dialogs;
    QStringList shown;
    QString label;
    dialogs.then([&](QDialog* dialog) {
        auto* grid = dialog->findChild<DataGrid*>(QStringLiteral("ListCheck_DataGrid"));
        QVERIFY(grid);
        // The hasData() condition makes a grid without data add nothing, whatever rows() gives, so
        // a list without errors compares equal to an empty one.
        for (int r = 1; r < grid->rows() && grid->hasData(); ++r)
            shown << grid->cell(r, 1) + QLatin1Char('|') + grid->cell(r, 2) + QLatin1Char('|') +
                         grid->cell(r, 3);
        label = dialog->findChild<QLabel*>(QStringLiteral("ListCheck_lblSummary"))->text();
    });
    // The menu entry is hidden on this tab, which has its own button for the check.
    if (tab == MainWindow::TabBillPool)
        w.window->findChild<QPushButton*>(QStringLiteral("BillPool_cmdCheckListBut"))->click();
    else
        w.action("menuCheckList")->trigger();
    QCOMPARE(dialogs.names, QStringList{"ListCheckDialog"});
    QCOMPARE(shown, rows);
    QCOMPARE(label, path + QLatin1Char('\n') + summary);
    // The files the imports take.
    QCOMPARE(w.ui.filters, QStringList{"CSV/XLSX (*.CSV *.XLSX)|*.csv *.xlsx"});
    QVERIFY(w.ui.messages.isEmpty());
    // Counts can't be negative, so a sum of 0 means each of the three tables is empty: checking a
    // list must not import it.
    QCOMPARE(w.store.count(QStringLiteral("payment")) + w.store.count(QStringLiteral("laborage")) +
                 w.store.count(QStringLiteral("billpayment")),
             0);
}

// Widgets need a full QApplication, which this macro creates. The moc file is included below it
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestBatchReviewUi)
#include "tst_batchreview_ui.moc"
