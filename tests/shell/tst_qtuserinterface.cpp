/*
 * Opens the real Qt dialogs behind QtUserInterface and checks what they show and what the calls
 * return. Most tests share one pattern: handleNextModal() is armed with a callback, then the
 * blocking call on the interface opens its dialog, the callback reads that dialog into locals and
 * ends it, and the checks run once the call has returned. Arming has to come first, since nothing
 * after the blocking call runs while the dialog is up. The start values of the locals are mostly
 * chosen so that a callback that never ran makes a later check fail. Data functions supply the
 * rows, and two groups of rows work without any preset state between them.
 */
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "ModalDialogs.h"
#include "common/FileChooser.h"
#include "common/ui/QtUserInterface.h"

// Makes the enum known to QVariant, so that a data table can have a MsgIcon column and QFETCH can
// read it back by type.
Q_DECLARE_METATYPE(MsgIcon)

// The real dialogs behind the UI port, driven while they are open.
class TestQtUserInterface : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each data row, also after one that failed, so a window left behind
    // is not met by the next row.
    void cleanup() { closeStrayWindows(); }
    void fileDialogFilter_data();
    void fileDialogFilter();
    void messageBoxHasOnlyOk_data();
    void messageBoxHasOnlyOk();
    void boxesFitTheirCaption_data();
    void boxesFitTheirCaption();
    void questionIsOkCancel_data();
    void questionIsOkCancel();
    void fileChoosers_data();
    void fileChoosers();
    void choosersStartWhereLastChosen();
    void certificateChoice_data();
    void certificateChoice();
    void secretPrompt_data();
    void secretPrompt();
    void textPrompt_data();
    void textPrompt();
};

// The expected filters show the rule: the name, then the pattern in lower case, then in upper
// case, so that file systems which tell the cases apart list both spellings.
void TestQtUserInterface::fileDialogFilter_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("filter");
    QTest::newRow("plz") << "PLZ (*.PLZ)"
                         << "*.plz"
                         << "PLZ (*.plz *.PLZ)";
    QTest::newRow("csv") << "CSV (*.CSV)"
                         << "*.csv"
                         << "CSV (*.csv *.CSV)";
    // The order does not follow the input: "*.PJZ" still gives "*.pjz *.PJZ".
    QTest::newRow("pattern in upper case") << "PJZ (*.PJZ)"
                                           << "*.PJZ"
                                           << "PJZ (*.pjz *.PJZ)";
    // A name without a pattern gets one appended, while "PLZ (*.PLZ)" above has its own bracket
    // replaced and not doubled.
    QTest::newRow("description without pattern") << "DFZ"
                                                 << "*.dfz"
                                                 << "DFZ (*.dfz *.DFZ)";
    // With an empty description the pattern itself serves as the name in front of the bracket.
    QTest::newRow("no description") << ""
                                    << "*.xml"
                                    << "*.xml (*.xml *.XML)";
    // What the system's own choosers hand over.
    QTest::newRow("from the chooser's rule")
        << fileFilterDescription("plz") << fileFilterPattern("plz") << "PLZ (*.plz *.PLZ)";
}

// A static function is called here, so this test needs neither a dialog nor a handler.
void TestQtUserInterface::fileDialogFilter() {
    QFETCH(QString, description);
    QFETCH(QString, pattern);
    QFETCH(QString, filter);
    QCOMPARE(QtUserInterface::fileDialogFilter(description, pattern), filter);
}

void TestQtUserInterface::messageBoxHasOnlyOk_data() {
    QTest::addColumn<MsgIcon>("icon");
    QTest::addColumn<QString>("caption");
    // Held as int so that the test can start from a value outside the QMessageBox::Icon enum.
    QTest::addColumn<int>("shownIcon");
    QTest::newRow("plain") << MsgIcon::None << kAppCaption << int(QMessageBox::NoIcon);
    QTest::newRow("login warning") << MsgIcon::Warning << "Error" << int(QMessageBox::Warning);
    QTest::newRow("store error") << MsgIcon::Error << "SQL error" << int(QMessageBox::Critical);
    QTest::newRow("information") << MsgIcon::Information << kAppCaption
                                 << int(QMessageBox::Information);
}

void TestQtUserInterface::messageBoxHasOnlyOk() {
    QFETCH(MsgIcon, icon);
    QFETCH(QString, caption);
    QFETCH(int, shownIcon);

    QtUserInterface ui;
    QString title, text;
    // NoIcon is 0, so starting from 0 would let the "plain" row pass its icon check without a box
    // ever being seen.
    int boxIcon = -1;
    // These point at buttons owned by the box, which may be gone once message() returns; after
    // that only the size of the list is read.
    QList<QAbstractButton*> buttons;
    QMessageBox::StandardButtons standard;
    QString okText;
    handleNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Another kind of window leaves the locals at their start values, and the checks after the
        // call then fail instead of a null pointer being used here.
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        boxIcon = box->icon();
        buttons = box->buttons();
        standard = box->standardButtons();
        okText = box->button(QMessageBox::Ok)->text();
        // The click ends the box's event loop and lets message() return, so everything has to be
        // read before it.
        box->button(QMessageBox::Ok)->click();
    });
    ui.message("批量转账文件生成完毕", caption, icon);
    QCOMPARE(title, caption);
    QCOMPARE(text, QStringLiteral("批量转账文件生成完毕"));
    QCOMPARE(boxIcon, shownIcon);
    // Counts the buttons themselves as well as the standard ones, since a custom button would not
    // appear in standardButtons().
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(standard, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(okText, QStringLiteral("确定"));
}

void TestQtUserInterface::boxesFitTheirCaption_data() {
    // Chooses between question() and message(), so that both kinds of box are measured by one
    // test.
    QTest::addColumn<bool>("question");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    // Short texts under the program's caption: the title bar cut it to "恒…行".
    QTest::newRow("password changed") << false << "密码修改成功" << kAppCaption;
    QTest::newRow("payer changed") << false << "修改付款人账户成功" << kAppCaption;
    QTest::newRow("one word") << false << "Error"
                              << "登录";
    QTest::newRow("short question") << true << "是否继续?" << kAppCaption;
    QTest::newRow("longer caption") << false << "完毕"
                                    << "恒川银行汇单通 修改登录密码";
}

void TestQtUserInterface::boxesFitTheirCaption() {
    QFETCH(bool, question);
    QFETCH(QString, text);
    QFETCH(QString, caption);

    QtUserInterface ui;
    QString title;
    int width = 0;
    // If the handler never ran, 0 >= -1 would pass the width check; the title check before it and
    // the last check on the room needed both fail in that case.
    int needed = -1;
    handleNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        title = box->windowTitle();
        width = box->width();
        // The caption as title bars draw it, beside their icon and buttons.
        QFont bold = box->font();
        // Bold text is usually the wider, so measuring with it keeps the caption whole where title
        // bars draw it bold.
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // For example, a caption of 100 px with 130 px of decoration needs a box at least 230 px
        // wide.
        needed =
            metrics.horizontalAdvance(title) + QtUserInterface::captionDecorationWidth(metrics);
        // Ok exists in both kinds of box and is what makes question() return true below.
        box->button(QMessageBox::Ok)->click();
    });
    if (question)
        QVERIFY(ui.question(text, caption));
    else
        ui.message(text, caption);
    QCOMPARE(title, caption);
    // The width was taken while the box was open, so this is the size the user sees, not a size
    // hint.
    QVERIFY2(width >= needed,
             qPrintable(QStringLiteral("box %1 px, caption needs %2 px").arg(width).arg(needed)));
    // The room is real: more than the little Qt itself keeps beside a title.
    QVERIFY(needed > QFontMetrics(QFont()).horizontalAdvance(caption) + 100);
}

// Each way of leaving the box is a row: the two buttons, and the two keys that stand for them.
void TestQtUserInterface::questionIsOkCancel_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("result");
    QTest::newRow("OK") << "ok" << true;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("Esc") << "escape" << false;
    QTest::newRow("Enter takes the default") << "enter" << true;
}

void TestQtUserInterface::questionIsOkCancel() {
    QFETCH(QString, press);
    QFETCH(bool, result);

    QtUserInterface ui;
    QString title;
    int icon = -1;
    // Starts with no flags set, so it equals Ok | Cancel only if the handler has read a real box.
    QMessageBox::StandardButtons standard;
    QStringList buttonTexts;
    handleNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) return;
        title = box->windowTitle();
        icon = box->icon();
        standard = box->standardButtons();
        buttonTexts = {box->button(QMessageBox::Ok)->text(),
                       box->button(QMessageBox::Cancel)->text()};
        if (press == "ok") box->button(QMessageBox::Ok)->click();
        if (press == "cancel") box->button(QMessageBox::Cancel)->click();
        // The keys go to the box and not to a button, so it is the box's own choice of escape and
        // default button that is tested.
        if (press == "escape") QTest::keyClick(box, Qt::Key_Escape);
        if (press == "enter") QTest::keyClick(box, Qt::Key_Return);
    });
    // No caption is passed, so the title check below also covers the default one.
    QCOMPARE(ui.question("原有数据将被全部清空，请确认是否要继续?"), result);
    QCOMPARE(title, kAppCaption);
    QCOMPARE(icon, int(QMessageBox::Question));
    QCOMPARE(standard, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(buttonTexts, QStringList({"确定", "取消"}));
}

// The rows combine three switches: which chooser opens, whether a name is accepted, and whether
// that file is on disk beforehand.
void TestQtUserInterface::fileChoosers_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("existing");
    QTest::newRow("open, chosen") << false << true << true;
    // The open chooser lets a name through that does not exist; the caller
    // reports what it cannot read.
    QTest::newRow("open, new name") << false << true << false;
    QTest::newRow("open, cancelled") << false << false << true;
    // No overwrite question of the dialog's own: the system asks its own.
    QTest::newRow("save over an existing file") << true << true << true;
    QTest::newRow("save, cancelled") << true << false << false;
}

void TestQtUserInterface::fileChoosers() {
    QFETCH(bool, save);
    QFETCH(bool, accept);
    QFETCH(bool, existing);

    QTemporaryDir dir;
    const QString path = dir.filePath("batch.plz");
    // An empty file will do, as only its existence matters; it is closed at the end of this block,
    // before the chooser opens.
    if (existing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QtUserInterface ui;
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    // Starts as true so that the save rows fail unless the dialog was really seen with the option
    // set. The open rows rely on the filter check for that, because the mode already starts at
    // AcceptOpen.
    bool confirmsOverwrite = true;
    handleNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return;
        filters = dialog->nameFilters();
        mode = dialog->acceptMode();
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        if (!accept) return;  // closed by the helper: Cancel
        // Typed as a user would. selectFile() leaves the name field alone
        // once it has the focus, and whether it has it yet is up to the
        // window system: the chooser would then close as if cancelled.
        dialog->setDirectory(dir.path());
        // This is the object name of the field inside Qt's own widget dialog; a native system
        // dialog would have no such child.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // Inside the lambda a failed QVERIFY returns from the lambda only: the failure is
        // recorded, and the test function itself goes on.
        QVERIFY(name);
        name->setText(QFileInfo(path).fileName());
        // QFileDialog declares accept() protected, so it is called by name through the meta-object
        // system. The call is direct in the same thread and has finished before the handler
        // returns.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen = save ? ui.chooseSaveFile("PLZ (*.PLZ)", "*.plz")
                                : ui.chooseOpenFile("PLZ (*.PLZ)", "*.plz");
    QCOMPARE(filters, QStringList{"PLZ (*.plz *.PLZ)"});
    QCOMPARE(mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Whether the open chooser has the option set is left open, as it has no overwriting to
    // confirm.
    if (save) QVERIFY(!confirmsOverwrite);
    // A cancelled chooser gives an empty string, which is how the caller tells it from a chosen
    // path.
    QCOMPARE(chosen, accept ? path : QString());
}

namespace {

// The folders a store would keep, in memory.
class FolderBook : public ChooserFolders {
public:
    // A kind that was never remembered yields an empty string, which makes the chooser fall back
    // to its default folder.
    QString folder(FileKind kind) override { return m_folders.value(int(kind)); }
    // Overwrites the entry of the same kind, so there is at most one folder for each.
    void remember(FileKind kind, const QString& folder) override {
        m_folders.insert(int(kind), folder);
    }

private:
    QHash<int, QString> m_folders;
};

}  // namespace

// A chooser starts in the folder where the user last chose a file of its kind,
// each kind apart; otherwise in the user's documents or home folder, never in
// the program's own.
void TestQtUserInterface::choosersStartWhereLastChosen() {
    QTemporaryDir lists;
    QTemporaryDir gone;
    QtUserInterface ui;
    FolderBook book;
    // The book is passed by address, so it has to stay alive for as long as choosers are opened
    // through this interface.
    ui.setChooserFolders(&book);
    // The path is remembered while the folder exists and the folder is removed right after, which
    // leaves a stored path that leads nowhere.
    book.remember(FileKind::ReviewSheet, gone.path());
    gone.remove();

    // One chooser call: what it is asked for, what is typed, and the folder it must open in.
    struct Step {
        FileKind kind;
        bool save;
        QString choose;  // a file name in `lists`; empty: cancelled
        QString startsIn;
    };
    const QString home = QtUserInterface::defaultStartFolder();
    QVERIFY(home != QCoreApplication::applicationDirPath());
    QVERIFY(QFileInfo(home).isDir());
    // The order counts, because the steps share one book. The first shows that nothing is stored
    // yet, the second stores the folder of list.csv, and the third can only start there because of
    // the second.
    const QList<Step> steps = {
        {FileKind::List, false, QString(), home},          // never chosen, cancelled
        {FileKind::List, false, "list.csv", home},         // chosen: remembered
        {FileKind::List, false, QString(), lists.path()},  // starts there now
        {FileKind::UploadFile, true, QString(), home},     // another kind, apart
        {FileKind::ReviewSheet, true, QString(), home},    // its folder is gone
    };
    for (const Step& step : steps) {
        QString startedIn;
        handleNextModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) return;
            // Read before setDirectory() below, which would otherwise hide the folder the chooser
            // really started in.
            startedIn = dialog->directory().absolutePath();
            if (step.choose.isEmpty()) return;  // closed by the helper: Cancel
            dialog->setDirectory(lists.path());
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(step.choose);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // Set anew before each call, so that a step does not use the kind of the one before it.
        ui.setChooserKind(step.kind);
        const QString chosen = step.save ? ui.chooseSaveFile("PDF (*.PDF)", "*.pdf")
                                         : ui.chooseOpenFile("CSV (*.CSV)", "*.csv");
        // Both sides go through absolutePath(), so that only the folder counts and not the way it
        // is written.
        QCOMPARE(startedIn, QDir(step.startsIn).absolutePath());
        QCOMPARE(chosen, step.choose.isEmpty() ? QString() : lists.filePath(step.choose));
    }
    // The third step was cancelled, and that must not clear the folder stored by the second.
    QCOMPARE(book.folder(FileKind::List), lists.path());
    // A save chooser that was cancelled has stored nothing for its kind.
    QCOMPARE(book.folder(FileKind::UploadFile), QString());
}

void TestQtUserInterface::certificateChoice_data() {
    QTest::addColumn<int>("pick");  // -1: Cancel
    // The position in the list of certificates passed in, or -1 when none was chosen.
    QTest::addColumn<int>("result");
    QTest::newRow("first, as offered") << 0 << 0;
    QTest::newRow("second") << 1 << 1;
    QTest::newRow("cancelled") << -1 << -1;
}

// Two certificates with different subjects and serial numbers are offered, so a wrong row cannot
// pass for the right one.
void TestQtUserInterface::certificateChoice() {
    QFETCH(int, pick);
    QFETCH(int, result);

    const QDateTime from(QDate(2024, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2026, 12, 31), QTime(0, 0));
    const QList<CertificateInfo> certs = {{"CN=财务一,OU=KWN", "CN=恒川银行 CA", "0A1B", from, to},
                                          {"CN=财务二,OU=KWN", "CN=恒川银行 CA", "FF01", from, to}};
    QtUserInterface ui;
    QStringList firstRow;
    handleNextModal([&](QWidget* w) {
        auto* list = w->findChild<QTreeWidget*>("certificateList");
        if (!list) return;
        // Reads whatever columns exist, so an added or missing column fails the comparison with
        // the four expected texts.
        for (int c = 0; c < list->columnCount(); ++c) firstRow << list->topLevelItem(0)->text(c);
        // Leaves after reading the row, so that the cancelled case checks the list's contents too.
        if (pick < 0) return;
        list->setCurrentItem(list->topLevelItem(pick));
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(ui.chooseCertificate(certs), result);
    // The last column joins both ends of the validity as dates without the time of day.
    QCOMPARE(firstRow, QStringList({"CN=财务一,OU=KWN", "CN=恒川银行 CA", "0A1B",
                                    "2024-01-01 至 2026-12-31"}));
}

void TestQtUserInterface::secretPrompt_data() {
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("what");
    // Differs from the text passed in only where "&" has been doubled.
    QTest::addColumn<QString>("labelPart");  // of the label as given to its QLabel
    const QString key = QStringLiteral("财务一的 USB Key");
    QTest::newRow("PIN") << true << "123456" << key << key;
    QTest::newRow("empty PIN is still an answer") << true << "" << key << key;
    QTest::newRow("cancelled") << false << "123456" << key << key;
    // The label is the field's buddy, where a lone "&" marks a shortcut and
    // is not shown: a server's address keeps its "&".
    QTest::newRow("an & in the address") << true << "pw"
                                         << "postgresql://kj@/hdt?host=/run/pg&port=5432"
                                         << "postgresql://kj@/hdt?host=/run/pg&&port=5432";
}

void TestQtUserInterface::secretPrompt() {
    QFETCH(bool, accept);
    QFETCH(QString, typed);
    QFETCH(QString, what);
    QFETCH(QString, labelPart);

    QtUserInterface ui;
    // Starts at the opposite of the expected mode, so a prompt that was never seen cannot pass as
    // a hidden one.
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString label;
    handleNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog) return;
        echo = dialog->textEchoMode();
        label = dialog->labelText();
        auto* edit = dialog->findChild<QLineEdit*>();
        QTest::keyClicks(edit, typed);
        // Without this the typed "123456" stays in the field, and the call must still return no
        // value.
        if (accept) dialog->accept();
    });
    const std::optional<QString> secret = ui.askSecret("请输入证书的 PIN 码", what);
    QCOMPARE(echo, QLineEdit::Password);
    QVERIFY(label.contains("请输入证书的 PIN 码"));
    QVERIFY2(label.contains(labelPart), qPrintable(label));
    // An empty PIN and a cancelled prompt differ only in has_value(), so a caller must not test
    // the text for being empty instead.
    QCOMPARE(secret.has_value(), accept);
    if (accept) QCOMPARE(*secret, typed);
}

void TestQtUserInterface::textPrompt_data() {
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("typed");
    QTest::newRow("reason") << true << "金额有误";
    QTest::newRow("empty text is still an answer") << true << "";
    QTest::newRow("cancelled") << false << "金额有误";
}

// Visible text with the caption given, wide enough for that caption.
void TestQtUserInterface::textPrompt() {
    QFETCH(bool, accept);
    QFETCH(QString, typed);

    QtUserInterface ui;
    // Starts at Password, the reverse of the secret prompt, because visible text is expected here.
    QLineEdit::EchoMode echo = QLineEdit::Password;
    QString label, title, name;
    int width = 0;
    handleNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog) return;
        echo = dialog->textEchoMode();
        label = dialog->labelText();
        title = dialog->windowTitle();
        name = dialog->objectName();
        width = dialog->width();
        dialog->findChild<QLineEdit*>()->setText(typed);
        if (accept) dialog->accept();
    });
    const std::optional<QString> text = ui.askText("请输入退回批量转账的原因：", "退回");
    QCOMPARE(name, QStringLiteral("dlgText"));
    QCOMPARE(echo, QLineEdit::Normal);
    QCOMPARE(label, QStringLiteral("请输入退回批量转账的原因："));
    // Only the beginning is compared, which allows the title to carry more after the caption.
    QVERIFY(title.startsWith(QStringLiteral("退回")));
    QVERIFY(width >= 360);
    QCOMPARE(text.has_value(), accept);
    if (accept) QCOMPARE(*text, typed);
}

// Creates a QApplication, which the widgets need, before running the tests.
QTEST_MAIN(TestQtUserInterface)
#include "tst_qtuserinterface.moc"
