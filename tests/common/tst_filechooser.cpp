/*
 * Runs the save and open file choosers without any dialog, against a ScriptedUi that is given its
 * answers before the chooser is called. Each test then compares the path that comes back, and
 * where it matters the filters, questions and chooser kinds the ScriptedUi recorded. Files are
 * created in a temporary folder made anew for each run of a test that needs them, so rows cannot
 * affect each other.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "common/FileChooser.h"
#include "support/ScriptedUi.h"

// Lets the kind column carry FileKind values, since test table cells are stored by meta type.
Q_DECLARE_METATYPE(FileKind)

// The save and open choosers over the UI port.
class TestFileChooser : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first, then runs its partner once per row, so both
    // names of a pair must change together.
    void filters_data();
    void filters();
    void save_data();
    void save();
    void saveAsksForEntriesItCannotRead();
    void saveAsksForTheFilesWritten_data();
    void saveAsksForTheFilesWritten();
    void open_data();
    void open();
    void choosersSayTheirKind_data();
    void choosersSayTheirKind();
};

namespace {
// Compared character for character, so a new wording in the chooser must be copied here.
const QString kOverwrite = QStringLiteral("该文件名已经存在，是否覆盖原有文件?");
// Stored as int in the tables. NotAsked means that no answer is queued and that no question may
// appear.
enum Answer { NotAsked, Cancel, Ok };
}  // namespace

void TestFileChooser::filters_data() {
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("filter");
    QTest::newRow("transfer files") << "plz"
                                    << "PLZ (*.PLZ)|*.plz";
    QTest::newRow("lists") << "csv"
                           << "CSV (*.CSV)|*.csv";
    // Case is normalised both ways: "Dfz" gives DFZ in the description and dfz in the pattern.
    QTest::newRow("mixed case") << "Dfz"
                                << "DFZ (*.DFZ)|*.dfz";
    QTest::newRow("blanks around") << " xml "
                                   << "XML (*.XML)|*.xml";
}

void TestFileChooser::filters() {
    QFETCH(QString, ext);
    QFETCH(QString, filter);
    QCOMPARE(fileFilterDescription(ext) + QLatin1Char('|') + fileFilterPattern(ext), filter);

    ScriptedUi ui;
    // A null path plays the cancelled dialog; the filter is recorded even so.
    ui.answerSaveFile(QString());
    QCOMPARE(getSaveFileName(ui, ext), QString());
    ui.answerOpenFile(QString());
    QCOMPARE(getOpenFileName(ui, ext), QString());
    // One entry from the save chooser and one from the open chooser, both equal to the description
    // and pattern joined by a bar.
    QCOMPARE(ui.filters, QStringList({filter, filter}));
}

void TestFileChooser::save_data() {
    QTest::addColumn<QString>("chosen");        // in the test folder; empty: cancelled
    QTest::addColumn<QStringList>("existing");  // files already there
    QTest::addColumn<int>("answer");            // to the overwrite question
    QTest::addColumn<QString>("result");        // in the test folder; empty: nothing
    QTest::newRow("cancelled") << "" << QStringList() << int(NotAsked) << "";
    QTest::newRow("new file") << "batch.plz" << QStringList() << int(NotAsked) << "batch.plz";
    QTest::newRow("extension added") << "batch" << QStringList() << int(NotAsked) << "batch.plz";
    // Only a name without an extension is completed, so batch.txt does not become batch.txt.plz.
    QTest::newRow("other extension kept")
        << "batch.txt" << QStringList() << int(NotAsked) << "batch.txt";
    QTest::newRow("existing, overwrite")
        << "batch.plz" << QStringList{"batch.plz"} << int(Ok) << "batch.plz";
    QTest::newRow("existing, declined")
        << "batch.plz" << QStringList{"batch.plz"} << int(Cancel) << "";
    // The check must follow the completion of the name: "batch" is free, but batch.plz, the file
    // that would be written, is not.
    QTest::newRow("existing once the extension is added")
        << "batch" << QStringList{"batch.plz"} << int(Cancel) << "";
    QTest::newRow("same name without extension is another file")
        << "batch.plz" << QStringList{"batch"} << int(NotAsked) << "batch.plz";
    QTest::newRow("chinese name") << QStringLiteral("工资") << QStringList() << int(NotAsked)
                                  << QStringLiteral("工资.plz");
}

void TestFileChooser::save() {
    QFETCH(QString, chosen);
    QFETCH(QStringList, existing);
    QFETCH(int, answer);
    QFETCH(QString, result);

    QTemporaryDir dir;
    for (const QString& name : existing) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Known content, so that the read at the end notices a chooser that truncates or rewrites
        // the file.
        file.write("kept");
    }
    ScriptedUi ui;
    // An empty cell must become a null path here, because filePath("") would name the folder
    // itself.
    ui.answerSaveFile(chosen.isEmpty() ? QString() : dir.filePath(chosen));
    if (answer != NotAsked) ui.answerQuestion(answer == Ok);

    QCOMPARE(getSaveFileName(ui, QStringLiteral("plz")),
             result.isEmpty() ? QString() : dir.filePath(result));
    QCOMPARE(ui.questions, answer == NotAsked ? QStringList() : QStringList{kOverwrite});
    QVERIFY(ui.scriptDone());
    QVERIFY(ui.messages.isEmpty());
    // Choosing never touches the files themselves.
    for (const QString& name : existing) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));
    }
}

// A file we may not read, or a link to nowhere, would still be overwritten or
// written through: the question comes all the same.
void TestFileChooser::saveAsksForEntriesItCannotRead() {
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked.plz"));
    {
        // The inner block closes the file, and so flushes it, before its permissions change.
        QFile file(locked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    const QString link = dir.filePath(QStringLiteral("link.plz"));
    // The target is never created. QFile::exists() follows links and reports false for this one,
    // so a check resting on it alone would skip the question.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere.plz")), link));

    for (const QString& path : {locked, link}) {
        // A fresh ScriptedUi for each path keeps the recorded questions to those of one call.
        ScriptedUi ui;
        ui.answerSaveFile(path);
        ui.answerQuestion(false);
        QCOMPARE(getSaveFileName(ui, QStringLiteral("plz")), QString());
        QCOMPARE(ui.questions, QStringList{kOverwrite});
    }
    QFile::setPermissions(locked, QFileDevice::WriteOwner | QFileDevice::ReadOwner);
}

// A save that writes other files than the chosen one (numbered parts) asks
// about those, once, and not about the chosen name.
void TestFileChooser::saveAsksForTheFilesWritten_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("chosen");  // the name comes back
    QTest::newRow("none of them exists") << QStringList() << int(NotAsked) << true;
    // a.xml is there, but the save would write only a-1.xml and a-2.xml, so nothing is asked.
    QTest::newRow("only the chosen name exists") << QStringList{"a.xml"} << int(NotAsked) << true;
    QTest::newRow("one part exists, overwrite") << QStringList{"a-2.xml"} << int(Ok) << true;
    QTest::newRow("two parts exist, one question, declined")
        << QStringList{"a-1.xml", "a-2.xml"} << int(Cancel) << false;
}

void TestFileChooser::saveAsksForTheFilesWritten() {
    QFETCH(QStringList, existing);
    QFETCH(int, answer);
    QFETCH(bool, chosen);
    QTemporaryDir dir;
    for (const QString& name : existing) {
        QFile file(dir.filePath(name));
        // Empty files are enough, as only their existence counts here.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ScriptedUi ui;
    ui.answerSaveFile(dir.filePath("a"));
    if (answer != NotAsked) ui.answerQuestion(answer == Ok);
    QStringList askedFor;
    // Stands in for a save in numbered parts. Chopping four characters relies on ".xml" being
    // there already: a.xml becomes a, then a-1.xml and a-2.xml.
    const auto parts = [&](const QString& name) {
        askedFor << name;
        QString base = name;
        base.chop(4);
        return QStringList{base + "-1.xml", base + "-2.xml"};
    };
    QCOMPARE(getSaveFileName(ui, QStringLiteral("xml"), parts),
             chosen ? dir.filePath("a.xml") : QString());
    // Also shows that the callback runs exactly once, with the full path.
    QCOMPARE(askedFor, QStringList{dir.filePath("a.xml")});  // after the extension is added
    QCOMPARE(ui.questions, answer == NotAsked ? QStringList() : QStringList{kOverwrite});
    QVERIFY(ui.scriptDone());
}

void TestFileChooser::open_data() {
    QTest::addColumn<QString>("chosen");
    QTest::newRow("cancelled") << "";
    QTest::newRow("existing file") << "list.csv";
    // The open chooser passes the path on unchecked, so its callers must cope with a file that is
    // not there.
    QTest::newRow("missing file is returned too") << "missing.csv";
}

void TestFileChooser::open() {
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("list.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    ScriptedUi ui;
    const QString path = chosen.isEmpty() ? QString() : dir.filePath(chosen);
    ui.answerOpenFile(path);
    QCOMPARE(getOpenFileName(ui, QStringLiteral("csv")), path);
    QVERIFY(ui.questions.isEmpty());
    QVERIFY(ui.scriptDone());
}

// Each chooser says which kind of file it is for before it opens, so that it
// starts where the user last chose one of that kind.
void TestFileChooser::choosersSayTheirKind_data() {
    // The first word picks the save or open chooser, the rest is the extension, or "list" for the
    // list choosers.
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<FileKind>("kind");
    QTest::newRow("write a transfer file") << "save plz" << FileKind::UploadFile;
    QTest::newRow("load a payroll file") << "open dfz" << FileKind::UploadFile;
    // Upper case here and in MDB below shows that the kind is found whatever the case of the
    // extension.
    QTest::newRow("write a bill file") << "save PJZ" << FileKind::UploadFile;
    QTest::newRow("save a review sheet") << "save pdf" << FileKind::ReviewSheet;
    QTest::newRow("import a list") << "open list" << FileKind::List;
    // Lists differ by direction, List when opened and Export when saved, while xml is Export both
    // ways.
    QTest::newRow("export a list") << "save list" << FileKind::Export;
    QTest::newRow("export payer accounts") << "save xml" << FileKind::Export;
    QTest::newRow("import purposes") << "open xml" << FileKind::Export;
    QTest::newRow("back up the store") << "save mdb" << FileKind::Backup;
    QTest::newRow("restore the store") << "open MDB" << FileKind::Backup;
}

void TestFileChooser::choosersSayTheirKind() {
    QFETCH(QString, chooser);
    QFETCH(FileKind, kind);
    ScriptedUi ui;
    const QString how = chooser.section(QLatin1Char(' '), 0, 0);
    const QString what = chooser.section(QLatin1Char(' '), 1);
    if (how == QLatin1String("save")) {
        // Cancelling is enough, since the kind must be reported before the dialog answers.
        ui.answerSaveFile(QString());
        if (what == QLatin1String("list"))
            getSaveListFileName(ui);
        else
            getSaveFileName(ui, what);
    } else {
        ui.answerOpenFile(QString());
        if (what == QLatin1String("list"))
            getOpenListFileName(ui);
        else
            getOpenFileName(ui, what);
    }
    // Comparing the whole list also catches a kind that is reported twice.
    QCOMPARE(ui.chooserKinds, QList<FileKind>{kind});
    QVERIFY(ui.scriptDone());
}

// Starts a QCoreApplication only, which suffices because no real window is opened.
QTEST_GUILESS_MAIN(TestFileChooser)
#include "tst_filechooser.moc"
