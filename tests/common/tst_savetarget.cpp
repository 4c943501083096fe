// Where saves may write: never over the store, however its path is spelt, and
// an older file replaced only by a complete new one.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <thread>

#include "common/AppContext.h"
#include "common/SaveTarget.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/UserRemarks.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "transfer/TransferWriter.h"

namespace {

// A file that cannot be opened reads as empty, the same as an empty file. Callers that need to
// tell the two apart must check for it.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check here returns from this helper only: the test is marked as failed, but its next
// lines still run.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Hidden and system entries are included so that dot files, pipes and broken links show up too.
// Sorting by name makes two listings comparable.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes `alias` in `folder` lead to `target` as `how` says; returns its path.
QString makeAlias(const QString& folder, const QString& target, const QString& how,
                  const QString& alias) {
    // An empty return value means the alias could not be made, which callers check before using
    // it. The alias name is ignored for "as given" and "other spelling", where no new entry for
    // the file is created.
    const QString path = QDir(folder).filePath(alias);
    if (how == QLatin1String("as given")) return target;
    if (how == QLatin1String("symbolic link")) {
        if (!QFile::link(target, path)) return QString();
        return path;
    }
    if (how == QLatin1String("hard link")) {
        // QFile::link makes symbolic links, so a hard link needs the POSIX call. Both names must
        // lie on one file system, which holds inside a single temporary folder.
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()))
            return QString();
        return path;
    }
    if (how == QLatin1String("other spelling")) {
        // Same file through "./", ".." and a doubled separator.
        const QFileInfo info(target);
        // The folder has to exist, because the system resolves "sub/.." through a real directory.
        // "/t/userdb.mdb" is then spelt "/t/./sub/..//userdb.mdb".
        QDir(info.path()).mkdir(QStringLiteral("sub"));
        return info.path() + QStringLiteral("/./sub/..//") + info.fileName();
    }
    return QString();
}

// A component that is there; the refusals come before it signs anything.
class IdleSigner : public SigningComponent {
public:
    // Each method reports success, with a fixed value where one is asked for, so a failed save
    // cannot be put down to the signer.
    bool prepare() override { return true; }
    bool digest(const QByteArray&, QString* d) override {
        *d = QStringLiteral("d");
        return true;
    }
    bool selectCertificate(const QString&, const QString&) override { return true; }
    bool sign(const QString&, int, int* result) override {
        *result = 0;
        return true;
    }
    bool getSignedData(QString* s) override {
        *s = QStringLiteral("s");
        return true;
    }
    bool getCertCode(QString* c) override {
        *c = QStringLiteral("c");
        return true;
    }
};

}  // namespace

class TestSaveTarget : public QObject {
    Q_OBJECT
private slots:
    void sameFile_data();
    void sameFile();
    void everySaveRefusesTheStore_data();
    void everySaveRefusesTheStore();
    void replacingFileKeepsOlderUntilCommit_data();
    void replacingFileKeepsOlderUntilCommit();
    void replacingFileWritesPipeInPlace();
};

void TestSaveTarget::sameFile_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("same");
    QTest::newRow("the path itself") << "as given" << true;
    QTest::newRow("symbolic link") << "symbolic link" << true;
    QTest::newRow("hard link") << "hard link" << true;
    QTest::newRow("other spelling") << "other spelling" << true;
    // The copy holds the same bytes under another name, so comparing contents would wrongly call
    // it the same file.
    QTest::newRow("a copy") << "copy" << false;
    QTest::newRow("no such file") << "missing" << false;
    QTest::newRow("its folder") << "folder" << false;
}

void TestSaveTarget::sameFile() {
    QFETCH(QString, how);
    QFETCH(bool, same);
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("userdb.mdb"));
    writeFile(original, "store");
    QString other;
    if (how == QLatin1String("copy")) {
        other = dir.filePath(QStringLiteral("copy.mdb"));
        QVERIFY(QFile::copy(original, other));
    } else if (how == QLatin1String("missing")) {
        other = dir.filePath(QStringLiteral("missing.mdb"));
    } else if (how == QLatin1String("folder")) {
        other = dir.path();
    } else {
        other = makeAlias(dir.path(), original, how, QStringLiteral("alias.plz"));
        QVERIFY(!other.isEmpty());
    }
    QCOMPARE(isSameFile(other, original), same);
    // Asked in both orders, so the missing file and the folder are tried as the first and as the
    // second argument.
    QCOMPARE(isSameFile(original, other), same);
}

void TestSaveTarget::everySaveRefusesTheStore_data() {
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("how");
    for (const char* save :
         {"transfer file", "payer export", "purpose export", "second purpose file"}) {
        // Four spellings for the transfer file and the payer export, and the two links for each
        // purpose export, make twelve rows.
        for (const char* how : {"as given", "symbolic link", "hard link", "other spelling"}) {
            // The purpose export writes ".xml" files only: the store reaches
            // one only through a link.
            const bool purposes = QByteArray(save).contains("purpose");
            if (purposes && !QByteArray(how).contains("link")) continue;
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(save), QLatin1String(how))))
                << QString::fromLatin1(save) << QString::fromLatin1(how);
        }
    }
}

// Whatever the save and however the store's path is spelt, it is refused with
// one clear message before anything is opened: the store keeps every byte.
void TestSaveTarget::everySaveRefusesTheStore() {
    QFETCH(QString, save);
    QFETCH(QString, how);
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec("insert into pay_acc(acc_no, acc_name) values('1234567890123456789012', '甲')");
    store.exec(
        "insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_type, rec_acc_no, "
        "rec_acc_name, pay_amt, remark, enter_no) values('S1', '1234567890123456789012', '甲', "
        "'0', '6222020000000000001', '乙', 100, '货款', 1)");
    const int purposes = save == QLatin1String("second purpose file") ? 11 : 1;
    for (int i = 0; i < purposes; ++i)
        store.exec("insert into user_remark values(?)", {QStringLiteral("用途%1").arg(i)});
    // The store is disconnected before its bytes are read, here and again before the comparison,
    // so that both readings see the file at rest.
    store.db->disconnect();
    const QByteArray before = readAll(store.path);
    // An unreadable store would read as empty both times and compare equal, so the test must not
    // go on with an empty copy.
    QVERIFY(!before.isEmpty());

    // With eleven purposes the export writes "out-1.xml" and "out-2.xml": the
    // second leads to the store, so not even the first is written.
    const QString alias = save == QLatin1String("transfer file") ? QStringLiteral("out.plz")
                          : save == QLatin1String("second purpose file")
                              ? QStringLiteral("out-2.xml")
                              : QStringLiteral("out.xml");
    const QString target = makeAlias(store.dir.path(), store.path, how, alias);
    QVERIFY(!target.isEmpty());
    // Taken after the alias is made, so the alias and the "sub" folder belong to the expected
    // entries and only what the save adds or removes shows as a difference.
    const QStringList entriesBefore = entries(store.dir.path());

    bool refused = false;
    if (save == QLatin1String("transfer file")) {
        AppContext ctx(*store.db, ui, store.dir.path());
        ctx.batchPayerAccNo = QStringLiteral("1234567890123456789012");
        // The input agrees with the one stored payment: serial number S1 and an amount of 100,
        // which is shown as 1.00. A mismatch could make the save fail for another reason than the
        // one tested.
        WriterInput input;
        input.gridRows = 2;
        input.firstCell = QStringLiteral("S1");
        input.panelCount = QStringLiteral("1");
        input.panelTotal = QStringLiteral("1.00");
        ui.answerSaveFile(target);
        ui.answerQuestion(true);  // the chooser's overwrite question: the file exists
        const auto outcome =
            transfer::writeTransferFile(ctx, input, [] { return std::make_unique<IdleSigner>(); });
        refused = outcome == WriterOutcome::Failed;
    } else if (save == QLatin1String("payer export")) {
        // The exports take their path as an argument and show no chooser, so no answer is scripted
        // for them.
        refused = exportPayAccounts(*store.db, ui, target) == masterdata::FileResult::Failed;
    } else {
        // For the second purpose file the chosen name "out.xml" is harmless in itself; only the
        // numbered name derived from it leads to the store. Checking just the chosen path would
        // miss this.
        const QString chosen = save == QLatin1String("purpose export")
                                   ? target
                                   : store.dir.filePath(QStringLiteral("out.xml"));
        refused = exportUserRemarks(*store.db, ui, chosen) == masterdata::FileResult::Failed;
    }

    QVERIFY(refused);
    // Comparing the whole list requires exactly one message, the same for each kind of save.
    QCOMPARE(ui.texts(), QStringList{kSaveOverStoreRefused});
    QVERIFY(ui.scriptDone());
    store.db->disconnect();
    QCOMPARE(readAll(store.path), before);
    // A part written before the refusal, such as "out-1.xml", or a leftover temporary file would
    // show up here.
    QCOMPARE(entries(store.dir.path()), entriesBefore);
    // Counted last, since the query needs the store open again after its bytes were compared.
    QCOMPARE(store.count("payment"), 1);
}

void TestSaveTarget::replacingFileKeepsOlderUntilCommit_data() {
    QTest::addColumn<bool>("older");
    QTest::addColumn<bool>("commit");
    QTest::newRow("new file, committed") << false << true;
    QTest::newRow("new file, cancelled") << false << false;
    QTest::newRow("older file, committed") << true << true;
    QTest::newRow("older file, cancelled") << true << false;
}

void TestSaveTarget::replacingFileKeepsOlderUntilCommit() {
    QFETCH(bool, older);
    QFETCH(bool, commit);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    if (older) {
        writeFile(path, "older");
        // Sets the mode explicitly, so that it does not depend on the umask and clearly differs
        // from the 0600 expected after a commit.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    }
    {
        // The block ends the object's life before the results are checked, because a cancelled
        // write is cleaned up in the destructor.
        ReplacingFile file(path);
        QVERIFY(file.open());
        QVERIFY(file.write("new "));
        QVERIFY(file.write("content"));
        // Before the commit the path still shows the older content. Where there was no file, the
        // empty result stands for its absence.
        QCOMPARE(readAll(path), older ? QByteArray("older") : QByteArray());
        if (commit) QVERIFY(file.commit());
        // Without a commit the destructor discards what was written aside.
    }
    // With neither an older file nor a commit this value is not used; that case expects an empty
    // folder instead.
    const QByteArray expected = commit ? QByteArray("new content") : QByteArray("older");
    if (commit || older) {
        QCOMPARE(readAll(path), expected);
        QCOMPARE(entries(dir.path()), QStringList{"out.xml"});
        // What is saved holds accounts and identity numbers: its owner's only,
        // even where an older file was readable by all.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type bits. A commit gives 0600 even over a file that had 0644,
        // while a cancelled write leaves the older file's mode alone.
        QCOMPARE(info.st_mode & 0777, commit ? 0600u : 0644u);
    } else {
        QCOMPARE(entries(dir.path()), QStringList{});
    }
}

// A pipe (or device) cannot be renamed over: it is written in place and stays
// what it was.
void TestSaveTarget::replacingFileWritesPipeInPlace() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QByteArray received;
    // Opening a pipe for writing waits until someone opens it for reading, so the reader needs its
    // own thread. It alone touches the received bytes until the join.
    std::thread reader([&] {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly)) received = in.readAll();
    });
    {
        ReplacingFile file(path);
        // The results are kept and checked only after the join. A failing QVERIFY returns at once,
        // and destroying a thread that is still joinable ends the whole program.
        const bool opened = file.open();
        const bool written = opened && file.write("through the pipe");
        // The join below happens while the object still exists, so the reader meets the end of its
        // input only if the commit closes the pipe.
        const bool committed = written && file.commit();
        if (!opened) {
            // Let the reader's open return before the thread is joined.
            QFile unblock(path);
            // Opening for writing releases the waiting reader, and leaving the block closes the
            // pipe again, which ends its read.
            unblock.open(QIODevice::WriteOnly);
        }
        reader.join();
        QVERIFY(opened);
        QVERIFY(written);
        QVERIFY(committed);
    }
    QCOMPARE(received, QByteArray("through the pipe"));
    struct stat info {};
    // Uses lstat, which does not follow links, so a link put in the pipe's place would not pass
    // for the pipe.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    // The pipe is the only entry, so no temporary file was left beside it.
    QCOMPARE(entries(dir.path()), QStringList{"pipe"});
}

QTEST_GUILESS_MAIN(TestSaveTarget)
#include "tst_savetarget.moc"
