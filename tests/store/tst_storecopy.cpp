#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "store/StoreCopy.h"
#include "support/ForeignStores.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// Backing up and restoring the whole store.
class TestStoreCopy : public QObject {
    Q_OBJECT
private slots:
    void backupIsConsistentWhileInUse();
    void backupRefusals_data();
    void backupRefusals();
    void restoreKeepsTheStoreAndReplacesIt();
    void restoreRefusals_data();
    void restoreRefusals();
    void restoreOverDamagedStore();
    void restoreOverAForeignStore();
    void restoreOfAnEarlierVersion();
    void leftoversOfDeadRunsGo();
    void backupAfterAKilledChange();

private:
    // Reads the rows through a connection of its own, so it sees only what is in the file. A
    // failed query gives a marker instead of an empty list, so a broken store can't pass for one
    // without remarks.
    static QStringList remarks(const QString& storePath) {
        ScriptedUi ui;
        DBAccess db(storePath, &ui);
        db.setFatalHandler([] {});
        auto rs = db.query(QStringLiteral("select remark from user_remark order by remark"));
        QStringList out;
        if (!rs) return {QStringLiteral("<not a store>")};
        for (; !rs->eof(); rs->moveNext()) out << rs->text(QStringLiteral("remark"));
        return out;
    }
    // The mask drops the file type, so a regular file with mode 0100600 gives 0600. A failed stat
    // gives -1, which equals no real mode.
    static int modeOf(const QString& path) {
        struct stat st {};
        return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    // A file that can't be opened reads as empty, so a target that doesn't exist yet can be
    // compared before and after like any other.
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // WriteOnly truncates, so old content never shows through, and empty bytes still create a
    // file. A failing QVERIFY returns from this helper only; the calling test runs on.
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }

    QTemporaryDir m_dir;
};

// A copy taken while the program has a change under way holds what was
// committed, and only its owner can read it.
void TestStoreCopy::backupIsConsistentWhileInUse() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec(QStringLiteral("insert into user_remark values('工资')"));
    // Stays open across the backup and is rolled back only afterwards, so the second remark is
    // uncommitted when the copy is made.
    QVERIFY(store.db->beginTrans());
    store.exec(QStringLiteral("insert into user_remark values('未提交')"));

    const QString target = m_dir.filePath(QStringLiteral("copy.mdb"));
    // The target exists already and is no database, so success means it was replaced. It also has
    // the mode the umask left it, commonly 0644, so the 0600 below must come from the backup.
    writeBytes(target, "an older copy");
    QString error;
    QVERIFY2(backupStore(store.path, target, &error), qPrintable(error));
    QVERIFY(store.db->rollback());

    QCOMPARE(remarks(target), QStringList{QStringLiteral("工资")});
    QCOMPARE(modeOf(target), 0600);
    // Listed after remarks() has opened and closed the copy: neither the backup nor that reading
    // may leave a second file beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"copy.mdb"});
}

void TestStoreCopy::backupRefusals_data() {
    QTest::addColumn<QString>("storeFile");  // "STORE": a real store
    QTest::addColumn<QString>("target");     // "STORE", "LINK" (to the store) or a name
    // Only a part of the error text; the test looks for it with contains().
    QTest::addColumn<QString>("message");
    QTest::newRow("onto the store") << "STORE"
                                    << "STORE"
                                    << "正在使用的数据库文件";
    // The same file under another path, so comparing the two paths as text would not be enough to
    // refuse it.
    QTest::newRow("onto a link to the store") << "STORE"
                                              << "LINK"
                                              << "正在使用的数据库文件";
    QTest::newRow("a file that is no store") << "notes.txt"
                                             << "copy.mdb"
                                             << "不是汇单通的数据库";
    QTest::newRow("a missing store") << "missing.mdb"
                                     << "copy.mdb"
                                     << "不存在";
}

// A refused backup writes nothing and leaves an earlier copy as it was.
void TestStoreCopy::backupRefusals() {
    QFETCH(QString, storeFile);
    QFETCH(QString, target);
    QFETCH(QString, message);
    ScriptedUi ui;
    TestStore store(&ui);
    // Closed so that the test's own connection can't touch the file between the two readings of
    // its bytes.
    store.db->disconnect();
    QString storePath = store.path;
    if (storeFile == QLatin1String("notes.txt")) {
        storePath = m_dir.filePath(storeFile);
        writeBytes(storePath, "not a database");
    } else if (storeFile != QLatin1String("STORE")) {
        // Only the name is set; no file is made, which is the point of the missing store row.
        storePath = m_dir.filePath(storeFile);
    }
    QString targetPath = m_dir.filePath(target);
    if (target == QLatin1String("STORE")) targetPath = store.path;
    if (target == QLatin1String("LINK")) QVERIFY(QFile::link(store.path, targetPath));
    // Opening follows links, so for LINK these are the store's own bytes. For copy.mdb they are
    // the copy left by the first test, or empty when this test runs alone.
    const QByteArray before = bytesOf(targetPath);
    const QByteArray storeBefore = bytesOf(store.path);

    QString error;
    QVERIFY(!backupStore(storePath, targetPath, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(bytesOf(targetPath), before);
    QCOMPARE(bytesOf(store.path), storeBefore);
    // Looks in the target's own folder, which in the STORE row is the store's folder and not
    // m_dir.
    QVERIFY(QDir(QFileInfo(targetPath).absolutePath())
                .entryList({QStringLiteral("*.new-*")}, QDir::Files)
                .isEmpty());
    // The next row uses the same folder, and QFile::link fails on a name that exists. Removing a
    // link leaves its target alone, and removing a missing file just returns false.
    QFile::remove(m_dir.filePath(QStringLiteral("LINK")));
    QFile::remove(m_dir.filePath(QStringLiteral("notes.txt")));
}

// The restored store is the backup's, also for a program that has it open,
// and the store as it was is kept beside it.
void TestStoreCopy::restoreKeepsTheStoreAndReplacesIt() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec(QStringLiteral("insert into user_remark values('备份时')"));
    const QString backup = m_dir.filePath(QStringLiteral("backup.mdb"));
    QString error;
    QVERIFY2(backupStore(store.path, backup, &error), qPrintable(error));
    // Now the store has two remarks and the backup one, so the contents tell which of them a file
    // came from.
    store.exec(QStringLiteral("insert into user_remark values('备份后')"));

    int asked = 0;
    QString kept;
    // The callback agrees and counts in one step: the first call makes asked 1, and 1 > 0 is true.
    QVERIFY2(restoreStore(
                 store.path, backup, [&] { return ++asked > 0; }, &kept, &error),
             qPrintable(error));
    QCOMPARE(asked, 1);

    // Uses the connection opened before the restore, without reconnecting.
    auto rs = store.db->query(QStringLiteral("select remark from user_remark order by remark"));
    QVERIFY(rs);
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(rs->text(QStringLiteral("remark")), QStringLiteral("备份时"));
    QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(store.path).absolutePath());
    QVERIFY2(QFileInfo(kept).fileName().startsWith(QStringLiteral("userdb-")), qPrintable(kept));
    // Both remarks are in the kept file, so it was taken before the replacement. 后 (U+540E) sorts
    // before 时 (U+65F6), hence this order.
    QCOMPARE(remarks(kept), (QStringList{QStringLiteral("备份后"), QStringLiteral("备份时")}));
    QCOMPARE(modeOf(kept), 0600);

    // A second restore in the same second keeps a copy of its own.
    QString keptAgain;
    // With an empty callback the restore goes ahead without a question.
    QVERIFY(restoreStore(store.path, backup, {}, &keptAgain, &error));
    QVERIFY(keptAgain != kept);
    QVERIFY(QFileInfo::exists(kept));
}

void TestStoreCopy::restoreRefusals_data() {
    QTest::addColumn<QString>("source");  // "STORE" for the store itself
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("message");  // empty: stopped without a message
    QTest::newRow("a list file") << "list.csv" << true << "不是汇单通的数据库";
    QTest::newRow("another program's database") << "other.db" << true << "缺少表acc_currency";
    QTest::newRow("a missing file") << "missing.mdb" << true << "不存在";
    QTest::newRow("the store itself") << "STORE" << true << "不能从它自己恢复";
    QTest::newRow("declined at the question") << "backup.mdb" << false << "";
    // "foreign:KIND": a file of foreignstore::make.
    QTest::newRow("a trigger on payment") << "foreign:trigger" << true << "触发器redirect";
    QTest::newRow("a view") << "foreign:view" << true << "视图all_payments";
    QTest::newRow("other columns under the names")
        << "foreign:other columns" << true << "表payment的列与本程序的不同";
    QTest::newRow("an extra index") << "foreign:extra index" << true << "索引payment_remark";
    QTest::newRow("a corrupted page") << "foreign:corrupt page" << true << "已损坏";
}

// Nothing changes unless the source is a store and the user agrees: no dated
// copy, the store as it was.
void TestStoreCopy::restoreRefusals() {
    QFETCH(QString, source);
    QFETCH(bool, confirm);
    QFETCH(QString, message);
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir files;
    QString sourcePath = files.filePath(source);
    if (source == QLatin1String("STORE")) sourcePath = store.path;
    if (source == QLatin1String("list.csv")) writeBytes(sourcePath, "a,b\r\n1,2\r\n");
    if (source == QLatin1String("other.db")) writeBytes(sourcePath, {});  // an empty database
    if (source.startsWith(QLatin1String("foreign:"))) {
        sourcePath = files.filePath(QStringLiteral("handed.mdb"));
        const QString made = foreignstore::make(sourcePath, source.mid(8));
        QVERIFY2(made.isEmpty(), qPrintable(made));
    }
    if (source == QLatin1String("backup.mdb")) {
        QString error;
        QVERIFY(backupStore(store.path, sourcePath, &error));
    }
    store.exec(QStringLiteral("insert into user_remark values('现在的')"));
    store.db->disconnect();
    const QByteArray before = bytesOf(store.path);

    QString kept, error;
    bool asked = false;
    QVERIFY(!restoreStore(
        store.path, sourcePath,
        [&] {
            asked = true;
            return confirm;
        },
        &kept, &error));
    QVERIFY2(message.isEmpty() ? error.isEmpty() : error.contains(message), qPrintable(error));
    QCOMPARE(asked, message.isEmpty());  // the question comes after the check
    QVERIFY(kept.isEmpty());
    QCOMPARE(bytesOf(store.path), before);
    QCOMPARE(QDir(store.dir.path()).entryList(QDir::Files), QStringList{"userdb.mdb"});
}

// A store that is no database any more is what a restore is for: it is kept
// as it was, under the dated name.
void TestStoreCopy::restoreOverDamagedStore() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec(QStringLiteral("insert into user_remark values('备份时')"));
    const QString backup = m_dir.filePath(QStringLiteral("good.mdb"));
    QString error;
    QVERIFY(backupStore(store.path, backup, &error));
    store.db->disconnect();
    // Replaces the whole file, header included, so nothing in it can be read as a database.
    writeBytes(store.path, QByteArray(4096, 'x'));

    QString kept;
    QVERIFY2(restoreStore(store.path, backup, {}, &kept, &error), qPrintable(error));
    // Compared byte by byte, since the kept file can't be opened to query its rows.
    QCOMPARE(bytesOf(kept), QByteArray(4096, 'x'));
    QCOMPARE(remarks(store.path), QStringList{QStringLiteral("备份时")});
    QCOMPARE(modeOf(store.path), 0600);
}

// A store with someone else's trigger is replaced by a good copy, and kept
// as it was; nothing of it runs on the way.
void TestStoreCopy::restoreOverAForeignStore() {
    ScriptedUi ui;
    TestStore good(&ui);
    good.exec(QStringLiteral("insert into user_remark values('好的')"));
    const QString backup = m_dir.filePath(QStringLiteral("good-copy.mdb"));
    QString error;
    QVERIFY(backupStore(good.path, backup, &error));
    QTemporaryDir folder;
    const QString store = folder.filePath(QStringLiteral("userdb.mdb"));
    QVERIFY(foreignstore::make(store, QStringLiteral("trigger")).isEmpty());
    QVERIFY(foreignstore::exec(store, QStringLiteral("create trigger loud before delete on "
                                                     "user_remark begin select raise(abort,"
                                                     "'ran'); end;"
                                                     "insert into user_remark values('外来')"))
                .isEmpty());

    QString kept;
    QVERIFY2(restoreStore(store, backup, {}, &kept, &error), qPrintable(error));
    QCOMPARE(remarks(store), QStringList{QStringLiteral("好的")});
    QCOMPARE(foreignstore::exec(kept, QStringLiteral("delete from user_remark")),
             QStringLiteral("ran"));  // the kept copy is the foreign store, trigger and all
}

// A backup made before the register of written files restores, and the store
// is of this version at once, also for a program that has it open.
void TestStoreCopy::restoreOfAnEarlierVersion() {
    ScriptedUi ui;
    TestStore store(&ui);
    const QString old = m_dir.filePath(QStringLiteral("version1.mdb"));
    QVERIFY(foreignstore::make(old, QStringLiteral("version 1")).isEmpty());
    QVERIFY(foreignstore::exec(old, QStringLiteral("insert into user_remark values('旧版')"))
                .isEmpty());
    QString kept, error;
    QVERIFY2(restoreStore(store.path, old, {}, &kept, &error), qPrintable(error));
    QCOMPARE(store.rows(QStringLiteral("select remark from user_remark")),
             QStringList{QStringLiteral("旧版")});
    QCOMPARE(store.rows(QStringLiteral("pragma user_version")),
             QStringList{QString::number(schema::kVersion)});
    QCOMPARE(store.count(QStringLiteral("written_file")), 0);
    QVERIFY(ui.messages.isEmpty());
}

// Copies that died on the way (kill -9 during a backup or a restore) leave
// "NAME.new-PID" and its journal: the next backup to that name, and the next
// restore for the dated copies, remove those of every run that is gone. A
// copy of a program still running, and files of other names, stay.
void TestStoreCopy::leftoversOfDeadRunsGo() {
    ScriptedUi ui;
    TestStore store(&ui);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("copy.mdb"));
    const pid_t dead = foreignstore::dieInsideChange(target + QStringLiteral(".new-%1"));
    QVERIFY(dead > 0);
    const QString deadCopy = target + QStringLiteral(".new-%1").arg(dead);
    QVERIFY(QFileInfo::exists(deadCopy + QStringLiteral("-journal")));  // as a kill leaves it
    const QStringList staying{QStringLiteral("copy.mdb.new-1"),         // process 1 runs
                              QStringLiteral("copy.mdb.new-x"),
                              QStringLiteral("other.mdb.new-%1").arg(dead)};
    for (const QString& name : staying) writeBytes(folder.filePath(name), "x");

    QString error;
    QVERIFY2(backupStore(store.path, target, &error), qPrintable(error));
    QStringList left = QDir(folder.path()).entryList(QDir::Files);
    QStringList expected = staying + QStringList{QStringLiteral("copy.mdb")};
    expected.sort();
    QCOMPARE(left, expected);

    // A restore killed while it kept the store's dated copy.
    const QString dated = store.dir.filePath(QStringLiteral("userdb-20240102-030405.mdb"));
    const pid_t deadToo = foreignstore::dieInsideChange(dated + QStringLiteral(".new-%1"));
    QVERIFY(deadToo > 0);
    writeBytes(store.dir.filePath(QStringLiteral("userdb-notes.mdb.new-%1").arg(deadToo)), "x");
    QString kept;
    QVERIFY2(restoreStore(store.path, target, {}, &kept, &error), qPrintable(error));
    left = QDir(store.dir.path()).entryList(QDir::Files);
    expected = QStringList{QStringLiteral("userdb.mdb"), QFileInfo(kept).fileName(),
                           QStringLiteral("userdb-notes.mdb.new-%1").arg(deadToo)};
    expected.sort();
    QCOMPARE(left, expected);
}

// A change killed on the way (a restore, a writer) leaves a journal that
// must be rolled back before the store is read: the backup does so and
// copies the store as it was before that change; the store works.
void TestStoreCopy::backupAfterAKilledChange() {
    ScriptedUi ui;
    TestStore store(&ui);
    store.exec(QStringLiteral("insert into user_remark values('之前')"));
    store.db->disconnect();
    QVERIFY(foreignstore::dieInsideChange(store.path) > 0);
    QVERIFY(QFileInfo::exists(store.path + QStringLiteral("-journal")));

    const QString target = m_dir.filePath(QStringLiteral("after-kill.mdb"));
    QString error;
    QVERIFY2(backupStore(store.path, target, &error), qPrintable(error));
    QCOMPARE(remarks(target), QStringList{QStringLiteral("之前")});
    QVERIFY(!QFileInfo::exists(store.path + QStringLiteral("-journal")));
    QCOMPARE(remarks(store.path), QStringList{QStringLiteral("之前")});
}

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStoreCopy)
#include "tst_storecopy.moc"
