/*
 * Checks the automatic copies of a store: their names, permissions and rotation, the notice kept
 * after a failure, and which runs write a copy at all. Most tests call writeAutoBackup() with a
 * fixed time, so file names can be predicted, and then look into autoBackupFolder(). A failure is
 * expected both in the returned result and, once, from takeAutoBackupNotice() for the same store.
 * The last test goes through backUpAtExit(), which gets the row count noted after the login and
 * decides from it whether a copy is due.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "store/AutoBackup.h"
#include "store/StoreCopy.h"
#include "store/StoreLocation.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"

// The copies the desktop program writes of its store at the end of a run.
namespace {

// Gives the permission bits including setuid, setgid and sticky, or -1 if stat() fails, so a
// missing file cannot match an expected mode.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A fixed moment in January 2027: at(3) is the 3rd at 09:30:00, which appears in a file name as
// 20270103-093000.
QDateTime at(int day, int hour = 9) { return QDateTime(QDate(2027, 1, day), QTime(hour, 30, 0)); }

// Sorted by name and with hidden files, so a leftover temporary file would show up in an exact
// comparison. A folder that does not exist gives an empty list.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Many remarks, so that the store has pages beyond its schema's to damage.
void fillRemarks(TestStore& store, int count) {
    // One transaction for all the rows avoids a commit for each of them. A QVERIFY that fails in
    // here leaves just this helper; the calling test goes on, marked as failed.
    QVERIFY(store.db->beginTrans());
    for (int i = 0; i < count; ++i)
        store.exec(QStringLiteral("insert into user_remark(remark) values(?)"),
                   {QStringLiteral("用途第%1条，备注文字加长一些").arg(i)});
    QVERIFY(store.db->commit());
}

// Garbles the store's last page: a page of the remarks' table, which neither
// the schema's check nor a copy reads, and the integrity check finds.
void damageLastPage(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 page = 4096;
    // Guards the premise of the test: in a very small store the last page could belong to the
    // schema, and the damage would then be noticed at a different step.
    QVERIFY(f.size() > 8 * page);
    // Overwrites in place, so the file keeps its size and its header.
    QVERIFY(f.seek(f.size() - page));
    QVERIFY(f.write(QByteArray(int(page), '\x55')) == page);
}

}  // namespace

class TestAutoBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rotationKeepsTheLastSeven();
    void copiesOfOneSecondStayApart();
    void failureIsSaidAtNextStart_data();
    void failureIsSaidAtNextStart();
    void damagedCopyIsRemovedAndOlderStay();
    void onlyAChangingRunWritesACopy_data();
    void onlyAChangingRunWritesACopy();

private:
    QTemporaryDir m_userData;
};

void TestAutoBackup::initTestCase() {
    // The user's data folder, where a store on a server keeps its copies.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_userData.path()));
    QCOMPARE(userDataDir(), m_userData.path() + QStringLiteral("/huidantong"));
}

// Writes nine copies and expects the seven with the latest times to remain, private to their
// owner, readable as stores and listed from oldest to newest.
void TestAutoBackup::rotationKeepsTheLastSeven() {
    ScriptedUi ui;
    TestStore store(&ui);
    const QString folder = autoBackupFolder(store.path);
    QCOMPARE(folder, store.dir.filePath(QStringLiteral("backups")));
    // Days out of order: the oldest by the time in the name go, not the
    // first written.
    const QList<int> days = {5, 1, 9, 2, 8, 3, 7, 4, 6};
    for (int day : days) {
        store.exec(QStringLiteral("insert into user_remark(remark) values(?)"),
                   {QStringLiteral("第%1天").arg(day)});
        const AutoBackupResult r = writeAutoBackup(store.path, at(day));
        QVERIFY2(r.written, qPrintable(r.error));
        // A copy holds all that the store holds, so nobody but its owner may read it; the same
        // goes for the folder, with 0700.
        QCOMPARE(modeOf(r.copy), 0600);
        QString error;
        QVERIFY2(checkStoreCopy(r.copy, &error), qPrintable(error));
    }
    QCOMPARE(modeOf(folder), 0700);
    QStringList expected;
    // Days 3 to 9 remain. The day is padded to two digits, so day 3 gives
    // userdb-20270103-093000.mdb.
    for (int day = 3; day <= 9; ++day)
        expected << QStringLiteral("userdb-202701%1-093000.mdb").arg(day, 2, 10, QLatin1Char('0'));
    QCOMPARE(namesIn(folder), expected);

    const QList<AutoBackupCopy> listed = autoBackups(store.path);
    QCOMPARE(listed.size(), kAutoBackupsKept);
    QCOMPARE(listed.first().written, at(3));
    QCOMPARE(listed.last().written, at(9));
    for (const AutoBackupCopy& c : listed) {
        QVERIFY2(c.problem.isEmpty(), qPrintable(c.problem));
        QCOMPARE(c.size, QFileInfo(c.path).size());
    }
    // The day-9 copy holds what the store held when it was written.
    DBAccess copy(listed.last().path, &ui);
    copy.setFatalHandler([] {});
    QVERIFY(copy.hasRow(QStringLiteral("select 1 from user_remark where remark='第9天'")).value());
    // Nothing failed, so there is nothing to say at the next start.
    QCOMPARE(takeAutoBackupNotice(store.path), QString());
}

void TestAutoBackup::copiesOfOneSecondStayApart() {
    ScriptedUi ui;
    TestStore store(&ui);
    // All nine get the same time, so the time alone can neither name them apart nor tell which is
    // oldest.
    for (int i = 0; i < 9; ++i) QVERIFY(writeAutoBackup(store.path, at(2)).written);
    // Numbered in the order written; the seven newest stay.
    QStringList expected;
    // Of the numbers up to 9 the lowest two are gone. One-digit numbers also sort correctly by
    // name, as the comparison with namesIn() needs.
    for (int n = 3; n <= 9; ++n) expected << QStringLiteral("userdb-20270102-093000-%1.mdb").arg(n);
    QCOMPARE(namesIn(autoBackupFolder(store.path)), expected);
}

void TestAutoBackup::failureIsSaidAtNextStart_data() {
    QTest::addColumn<QString>("how");
    // A part of the error text. The server row leaves it empty, and since each string contains the
    // empty one, that row checks just that an error is reported as a failure.
    QTest::addColumn<QString>("said");
    QTest::newRow("not a store of this program") << "foreign"
                                                 << "不是汇单通的数据库";
    QTest::newRow("store gone") << "missing"
                                << "不存在";
    QTest::newRow("folder cannot be made") << "folder-is-file"
                                           << "无法建立备份文件夹";
    QTest::newRow("store on a server") << "server"
                                       << "";
}

// Brings about one kind of failure per row, then follows it from the result to the notice and
// checks that the notice is given once and for this store alone.
void TestAutoBackup::failureIsSaidAtNextStart() {
    QFETCH(QString, how);
    QFETCH(QString, said);
    ScriptedUi ui;
    TestStore store(&ui);
    // The connection is closed first, because two of the cases remove the file under it.
    store.db->disconnect();
    QString location = store.path;
    if (how == QLatin1String("foreign")) {
        QFile::remove(store.path);
        // Makes a valid SQLite file with a foreign table, so the refusal must come from looking at
        // the schema and not from a file that cannot be opened.
        QVERIFY(QProcess::execute(QStringLiteral("sqlite3"),
                                  {store.path, QStringLiteral("create table t(x); "
                                                              "insert into t values(1);")}) == 0);
    } else if (how == QLatin1String("missing")) {
        QVERIFY(QFile::remove(store.path));
    } else if (how == QLatin1String("folder-is-file")) {
        // A plain file takes the name the backup folder needs, so the folder cannot be created.
        QFile blocker(store.dir.filePath(QStringLiteral("backups")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else {
        // A host that begins with a slash is the folder of a Unix socket for libpq. This one does
        // not exist, so the connection fails at once, without any network.
        location = QStringLiteral("postgresql://nobody@/hdt_nothing?host=") +
                   store.dir.filePath(QStringLiteral("no-server"));
    }
    // Worked out before the attempt, as the notice must name this folder. A store on a server has
    // no folder beside it, so its copies belong under the user's data folder.
    const QString folder = autoBackupFolder(location);
    if (how == QLatin1String("server"))
        QCOMPARE(folder, userDataDir() + QStringLiteral("/backups"));

    const AutoBackupResult r = writeAutoBackup(location, at(3));
    QVERIFY(!r.written);
    QVERIFY2(r.error.contains(said), qPrintable(r.error));
    // A failed attempt must not leave a partial copy that looks like a good one. The folder may be
    // absent, or a plain file in the blocked case, hence the condition.
    if (QFileInfo(folder).isDir()) QCOMPARE(namesIn(folder).filter(QStringLiteral(".mdb")), {});

    // Said once, at the next start, with the folder to look in.
    const QString notice = takeAutoBackupNotice(location);
    QVERIFY2(notice.startsWith(QStringLiteral("上次退出时未能备份数据库：") + r.error),
             qPrintable(notice));
    QVERIFY2(
        notice.endsWith(QStringLiteral("（备份文件夹：%1）").arg(QDir::toNativeSeparators(folder))),
        qPrintable(notice));
    QCOMPARE(takeAutoBackupNotice(location), QString());
    // Another store's start says nothing of it.
    QCOMPARE(takeAutoBackupNotice(store.dir.filePath(QStringLiteral("other.mdb"))), QString());
}

// Takes a good copy, damages the store and tries again: the second copy must be checked and
// removed, and the first must survive.
void TestAutoBackup::damagedCopyIsRemovedAndOlderStay() {
    ScriptedUi ui;
    TestStore store(&ui);
    // Enough rows to take the store well past the eight pages that damageLastPage() asks for.
    fillRemarks(store, 3000);
    const AutoBackupResult good = writeAutoBackup(store.path, at(1));
    QVERIFY2(good.written, qPrintable(good.error));
    // Closed before the file is changed from outside, so that no open connection holds or writes
    // back the old page.
    store.db->disconnect();
    damageLastPage(store.path);

    const AutoBackupResult bad = writeAutoBackup(store.path, at(2));
    QVERIFY(!bad.written);
    QVERIFY2(bad.error.startsWith(QStringLiteral("备份未通过检查，已删除：")),
             qPrintable(bad.error));
    QVERIFY2(bad.error.contains(QStringLiteral("已损坏")), qPrintable(bad.error));
    // The day-1 copy is the one left: a failed attempt does not cost an older good copy its place.
    QCOMPARE(namesIn(autoBackupFolder(store.path)).filter(QStringLiteral(".mdb")),
             QStringList{QFileInfo(good.copy).fileName()});
    QVERIFY(!takeAutoBackupNotice(store.path).isEmpty());
}

void TestAutoBackup::onlyAChangingRunWritesACopy_data() {
    QTest::addColumn<QString>("run");
    // Whether backUpAtExit() is expected to write a copy for this kind of run.
    QTest::addColumn<bool>("copied");
    QTest::newRow("reads only") << "read" << false;
    QTest::newRow("the login's entry only") << "login" << false;
    QTest::newRow("a change, but no login") << "no-login" << false;
    QTest::newRow("a statement that matched nothing") << "no-match" << false;
    QTest::newRow("a change") << "change" << true;
    QTest::newRow("a change, then the store closed and opened again") << "reopen" << true;
    QTest::newRow("a change rolled back") << "rollback" << true;
}

// Plays a whole run: open, login, work of the kind in the row, exit. A copy is due when rows were
// changed after the mark taken at the end of the login.
void TestAutoBackup::onlyAChangingRunWritesACopy() {
    QFETCH(QString, run);
    QFETCH(bool, copied);
    ScriptedUi ui;
    TestStore store(&ui);
    // The store's making is not this run's: a run starts on an existing store.
    store.db = std::make_unique<DBAccess>(store.path, &ui);
    store.db->setFatalHandler([] {});
    // The new connection starts its own count of changed rows, so those written while the store
    // was made do not count as work.
    QVERIFY(store.db->connect());
    // Bound after store.db was replaced; a reference taken earlier would point to the destroyed
    // object.
    DBAccess& db = *store.db;
    // What the login writes (here: its password's hash again) comes before
    // the work's mark.
    store.exec(QStringLiteral("update logon_info set passwd=passwd"));
    // Setting a column to its own value still counts as one changed row, so the "login" row really
    // does test that this change is left out.
    QCOMPARE(db.changes(), 1);
    // The mark: rows changed later raise the count above it, and -1 says that no login took place.
    // In the "change" row one insert puts the count one above the mark, while in the "login" row
    // the two stay equal.
    const qint64 workBegan = run == QLatin1String("no-login") ? -1 : db.rowsChangedInRun();
    QVERIFY(db.query(QStringLiteral("select * from user_remark")));
    if (run == QLatin1String("no-match")) {
        store.exec(QStringLiteral("delete from user_remark where remark='无此用途'"));
    } else if (run == QLatin1String("change") || run == QLatin1String("reopen") ||
               run == QLatin1String("no-login")) {
        store.exec(QStringLiteral("insert into user_remark(remark) values('货款')"));
        if (run == QLatin1String("reopen")) {
            // SQLite counts changes per connection, so the count of the run must outlast the
            // closing. Otherwise the insert before it would be forgotten and no copy written.
            db.disconnect();
            QVERIFY(db.connect());
            QVERIFY(db.query(QStringLiteral("select * from user_remark")));
        }
    } else if (run == QLatin1String("rollback")) {
        // Counted all the same: a copy too many costs less than one missed.
        QVERIFY(db.beginTrans());
        store.exec(QStringLiteral("insert into user_remark(remark) values('货款')"));
        QVERIFY(db.rollback());
    }
    // Empty when no copy was due; otherwise it holds the result of writing one.
    const std::optional<AutoBackupResult> r = backUpAtExit(db, workBegan);
    // The store is closed at exit in either case, with or without a copy.
    QVERIFY(!db.isConnected());
    QCOMPARE(r.has_value(), copied);
    // A run without changes does not even create the folder.
    QCOMPARE(QFileInfo::exists(autoBackupFolder(store.path)), copied);
    // r can be dereferenced here because the comparison of has_value() above has already left the
    // test if it did not match copied.
    if (copied) QVERIFY2(r->written, qPrintable(r->error));
}

QTEST_GUILESS_MAIN(TestAutoBackup)
#include "tst_autobackup.moc"
