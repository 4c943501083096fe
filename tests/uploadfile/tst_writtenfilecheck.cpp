/*
 * Checks what is reported about a registered upload file after it was changed, replaced or removed
 * on disk, how its folder is opened, and which files may be loaded back into a batch. The recheck
 * rows write a signed batch into a fresh store, alter the file or its register entry, then compare
 * state, signature result and message. The certificate made in initTestCase signs those batches.
 * The folder and load tests fill in their entries by hand and need no written file. Calls to the
 * user interface land in a scripted object whose recorded messages and URLs are read back.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "batch/WrittenFiles.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "support/WrittenFileFixtures.h"
#include "uploadfile/WrittenFileCheck.h"

// The register's files checked again, their folders opened and the refusal
// of a load back, on files the writers signed.
class TestWrittenFileCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void recheckTellsWhatBecameOfTheFile_data();
    void recheckTellsWhatBecameOfTheFile();
    void openFolderGoesThroughThePort();
    void loadRefusals_data();
    void loadRefusals();

private:
    QTemporaryDir m_dir;
    QString m_p12;
};

namespace {

// An unreadable file gives the same empty array as an empty one; the caller notices because the
// amount it looks for is then absent.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the whole array was accepted. An empty array counts as success, 0 written of 0,
// and leaves a file of zero length, which the "emptied" row relies on.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

void TestWrittenFileCheck::initTestCase() {
    // A failed check in initTestCase makes Qt Test skip the test functions, so none runs with an
    // empty m_p12.
    m_p12 = writtenfixtures::makeCertificate(m_dir.path());
    QVERIFY(!m_p12.isEmpty());
}

void TestWrittenFileCheck::recheckTellsWhatBecameOfTheFile_data() {
    QTest::addColumn<bool>("payroll");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("message");  // %1: the file

    // The %1 stays open here because the path is known only once the test has made its store.
    const QString changed = QStringLiteral("文件已改变：%1\n文件的SHA-256与生成时记录的不同；");
    for (const bool payroll : {false, true}) {
        const char* set = payroll ? "payroll" : "transfers";
        QTest::addRow("%s as written", set)
            << payroll << "" << int(writtenfiles::FileState::Present) << true
            << "文件与生成时一致，签名验证通过";
        // The same size: only the digest tells.
        QTest::addRow("%s: one amount's digit changed", set)
            << payroll << "digit" << int(writtenfiles::FileState::Changed) << false
            << changed + "签名验证未通过：签名摘要与文件内容不符";
        // A valid signature is not enough: the digest differs from the registered one, so the
        // state is Changed although verified is true.
        QTest::addRow("%s: replaced by another signed file", set)
            << payroll << "other" << int(writtenfiles::FileState::Changed) << true
            << changed + "签名验证通过，但已不是当时生成的文件";
        QTest::addRow("%s: removed", set)
            << payroll << "remove" << int(writtenfiles::FileState::Missing) << false
            << "文件已不存在：%1";
    }
    // A register entry for bytes whose signature does not hold: the file is
    // the one entered, but not one to take to the bank.
    QTest::newRow("registered with a broken signature")
        << false << "register-broken" << int(writtenfiles::FileState::Present) << false
        << "文件与生成时一致，但签名验证未通过：签名摘要与文件内容不符";
    QTest::newRow("emptied") << true << "empty" << int(writtenfiles::FileState::Changed) << false
                             << changed + "签名验证未通过：文件不是格式正确的XML文件";
}

void TestWrittenFileCheck::recheckTellsWhatBecameOfTheFile() {
    QFETCH(bool, payroll);
    QFETCH(QString, change);
    QFETCH(int, state);
    QFETCH(bool, verified);
    QFETCH(QString, message);

    ScriptedUi ui;
    TestStore store(&ui);
    const QString path =
        store.dir.filePath(payroll ? QStringLiteral("batch.dfz") : QStringLiteral("batch.plz"));
    // Amounts are given in hundredths: 20000 appears in the file as 200.00, the text altered
    // below.
    writtenfixtures::putBatch(store, payroll, 10000, 20000);
    QVERIFY(writtenfixtures::writeBatch(store, ui, payroll, 10000, 20000, m_p12, path));

    if (change == QLatin1String("digit") || change == QLatin1String("register-broken")) {
        QByteArray bytes = readAll(path);
        // The tag beside the amount ties the match to an element's value, and its place differs
        // between the two formats.
        const QByteArray from = payroll ? "200.00</" : "<Money>200.00";
        const QByteArray to = payroll ? "900.00</" : "<Money>900.00";
        QVERIFY(bytes.contains(from));
        const qsizetype size = bytes.size();
        bytes.replace(from, to);
        QCOMPARE(bytes.size(), size);
        QVERIFY(writeAll(path, bytes));
        // Entering the altered file's digest makes the register agree with the file again, which
        // leaves the signature as the only thing wrong. The update needs no where clause, as one
        // batch was written to this store.
        if (change == QLatin1String("register-broken"))
            store.exec(QStringLiteral("update written_file set file_sha256=?"),
                       {QVariant(QString::fromLatin1(
                           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()))});
    } else if (change == QLatin1String("other")) {
        // Another batch written by the same writer, in the first one's place.
        const QString other = store.dir.filePath(QStringLiteral("other"));
        writtenfixtures::putBatch(store, payroll, 30000, 40000);
        QVERIFY(writtenfixtures::writeBatch(store, ui, payroll, 30000, 40000, m_p12, other));
        // QFile::rename does not overwrite, so the first file has to go before the second can take
        // its name.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("empty")) {
        QVERIFY(writeAll(path, {}));
    }

    const auto files = writtenfiles::history(*store.db);
    QVERIFY(files);
    // In the "other" case the register has entries for two writes. The last in the list has to be
    // the first one written, which the path comparison confirms.
    const writtenfiles::WrittenFile written = files->last();
    QCOMPARE(written.path, path);
    const writtenfiles::Recheck result = recheckWrittenFile(written);
    QCOMPARE(int(result.state), state);
    QCOMPARE(result.verified, verified);
    // arg() is called only where there is a %1; without one Qt would print a warning.
    QCOMPARE(result.message, message.contains(QLatin1String("%1")) ? message.arg(path) : message);
    // Both conditions count: the replaced file is verified but Changed, the broken registration is
    // Present but not verified, and neither passes.
    QCOMPARE(result.passed(), state == int(writtenfiles::FileState::Present) && verified);
    // The recheck hands its text back in the result and shows nothing itself.
    QVERIFY(ui.messages.isEmpty());
}

void TestWrittenFileCheck::openFolderGoesThroughThePort() {
    ScriptedUi ui;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("上传文件"));
    QVERIFY(QDir().mkpath(folder));
    writtenfiles::WrittenFile file;
    file.path = QDir(folder).filePath(QStringLiteral("gone.plz"));

    // The file need not be there: its folder opens.
    QVERIFY(writtenfiles::openFolder(ui, file));
    QCOMPARE(ui.openedUrls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    QVERIFY(ui.messages.isEmpty());

    // The desktop could not open it.
    ui.clear();
    ui.openUrlResult = false;
    QVERIFY(!writtenfiles::openFolder(ui, file));
    QCOMPARE(ui.texts(), QStringList{QStringLiteral("无法打开文件夹：") + folder});

    // The folder is gone: nothing is opened.
    ui.clear();
    ui.openUrlResult = true;
    QVERIFY(QDir(folder).removeRecursively());
    // The refusal comes before the desktop is asked, even though openUrlResult would now let the
    // opening succeed.
    QVERIFY(!writtenfiles::openFolder(ui, file));
    QVERIFY(ui.openedUrls.isEmpty());
    QCOMPARE(ui.texts(), QStringList{QStringLiteral("文件夹已不存在：") + folder});
}

void TestWrittenFileCheck::loadRefusals_data() {
    QTest::addColumn<QString>("dataSet");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("refusal");  // %1: the file

    const QString bills = QStringLiteral("票据池的上传文件不能导入到批次，票据批次请从清单导入");
    using S = writtenfiles::FileState;
    QTest::newRow("transfers as written") << "transfers" << int(S::Present) << "";
    QTest::newRow("payroll as written") << "payroll" << int(S::Present) << "";
    QTest::newRow("transfers changed")
        << "transfers" << int(S::Changed) << "文件已改变，不能导入到批次：%1";
    QTest::newRow("payroll gone") << "payroll" << int(S::Missing)
                                  << "文件已不存在，不能导入到批次：%1";
    QTest::newRow("bills received") << "bills-received" << int(S::Present) << bills;
    // A missing file gets the same text as a present one: for bills the data set settles the
    // answer, whatever the state.
    QTest::newRow("bills issued, gone") << "bills-issued" << int(S::Missing) << bills;
}

void TestWrittenFileCheck::loadRefusals() {
    QFETCH(QString, dataSet);
    QFETCH(int, state);
    QFETCH(QString, refusal);
    writtenfiles::WrittenFile file;
    file.dataSet = dataSet;
    // No such file is created. The answer rests on the state passed in, not on a look at the disk.
    file.path = m_dir.filePath(QStringLiteral("a.plz"));
    QCOMPARE(writtenfiles::loadRefusal(file, writtenfiles::FileState(state)),
             refusal.contains(QLatin1String("%1")) ? refusal.arg(file.path) : refusal);
    // This reason depends on the data set alone, so it is empty for transfers and payroll even in
    // the rows where the file's state causes a refusal.
    QCOMPARE(writtenfiles::noLoadReason(dataSet).isEmpty(),
             dataSet == QLatin1String("transfers") || dataSet == QLatin1String("payroll"));
}

// Runs on a QCoreApplication, with no display needed. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestWrittenFileCheck)
#include "tst_writtenfilecheck.moc"
