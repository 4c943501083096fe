#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/SaveTarget.h"
#include "store/PgUri.h"
#include "store/SqliteSchema.h"
#include "store/StoreCopy.h"

namespace {

// How long a copy waits for another program's write to end.
constexpr int kBusyTimeoutMs = 5000;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// SQLITE_OK when every page of the file reads as the engine wrote it;
// otherwise SQLITE_CORRUPT with the engine's first finding in `why`. Run only
// on a schema already compared: the check evaluates its constraints.
int checkIntegrity(sqlite3* db, QString* why) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "pragma integrity_check(1)", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        const QString found =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        if (rc == SQLITE_ROW && found == QLatin1String("ok")) {
            rc = SQLITE_OK;
        } else {
            *why = rc == SQLITE_ROW ? found : QString::fromUtf8(sqlite3_errmsg(db));
            rc = SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
    QString errorText() const {
        return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    }
};

// Opens a store of this program; false with `error` when the file is missing,
// not a database, or has a schema other than the program's. The connection
// runs nothing of the file: a copy only moves its pages. `wholeFile` also
// reads every page, for a copy that is to become the store.
bool openStore(const QString& path, int flags, Connection* c, QString* error,
               bool wholeFile = false) {
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("文件%1不存在").arg(native(path));
        return false;
    }
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &c->db, flags, nullptr);
    if (rc == SQLITE_OK) rc = schema::secureConnection(c->db, true);
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(c->db, kBusyTimeoutMs);
    QString why;
    if (rc == SQLITE_OK) rc = schema::checkSchema(c->db, &why);
    if (rc == SQLITE_OK && wholeFile) rc = checkIntegrity(c->db, &why);
    if (rc == SQLITE_OK) return true;
    if (why.isEmpty()) why = c->errorText();
    if ((rc & 0xff) == SQLITE_CORRUPT)
        *error = QStringLiteral("文件%1已损坏：%2").arg(native(path), why);
    else if (rc == SQLITE_CANTOPEN)
        *error = QStringLiteral("无法打开文件%1：%2").arg(native(path), why);
    else
        *error = QStringLiteral("文件%1不是汇单通的数据库：%2").arg(native(path), why);
    return false;
}

// Copies every page of `from` into `to` in one step: a reader of `to` sees
// the old or the new contents, never a mix. A write of another program on
// either side is waited for.
bool copyPages(sqlite3* from, sqlite3* to, QString* why) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        *why = QString::fromUtf8(sqlite3_errmsg(to));
        return false;
    }
    int rc;
    int waited = 0;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (waited >= kBusyTimeoutMs) break;
        sqlite3_sleep(100);
        waited += 100;
    }
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE) return true;
    *why = QString::fromUtf8(sqlite3_errstr(rc));
    return false;
}

// Removes in `dir` what copies of earlier runs left when they died on the way
// (kill -9, power loss): "NAME.new-PID" and its journal, where `isOurs(NAME)`
// and no process PID runs any more. A copy under way in another program is
// left alone; so is the leftover of a process whose number is in use again
// (it goes once that one ends).
void removeLeftovers(const QDir& dir, const std::function<bool(const QString&)>& isOurs) {
    static const QRegularExpression leftover(QStringLiteral("^(.+)\\.new-([0-9]+)(-journal)?$"));
    const qint64 own = QCoreApplication::applicationPid();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = leftover.match(name);
        if (!m.hasMatch() || !isOurs(m.captured(1))) continue;
        bool ok = false;
        const qint64 pid = m.captured(2).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) continue;
        if (pid != own && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
        QFile::remove(dir.filePath(name));
    }
}

// Writes a copy of `from` to `target` beside it first, readable by its owner
// only, and renames it into place once complete.
bool writeCopy(sqlite3* from, const QString& target, QString* error) {
    const QString fresh =
        target + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    const QByteArray freshName = QFile::encodeName(fresh);
    const QString targetName = QFileInfo(target).fileName();
    removeLeftovers(QFileInfo(target).absoluteDir(),
                    [&](const QString& name) { return name == targetName; });
    const int fd = ::open(freshName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("无法写入文件%1：%2")
                     .arg(native(target), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::close(fd);
    QString why;
    bool ok = false;
    {
        Connection to;
        ok = sqlite3_open_v2(freshName.constData(), &to.db, SQLITE_OPEN_READWRITE, nullptr) ==
                 SQLITE_OK &&
             schema::secureConnection(to.db, true) == SQLITE_OK && copyPages(from, to.db, &why);
        if (!ok && why.isEmpty()) why = to.errorText();
    }
    if (ok) {
        // On the disk before it takes the place of an earlier copy.
        const int sync = ::open(freshName.constData(), O_RDONLY | O_CLOEXEC);
        ok = sync >= 0 && ::fsync(sync) == 0;
        if (sync >= 0) ::close(sync);
        if (!ok) why = QString::fromLocal8Bit(strerror(errno));
    }
    if (ok && ::rename(freshName.constData(), QFile::encodeName(target).constData()) != 0) {
        ok = false;
        why = QString::fromLocal8Bit(strerror(errno));
    }
    if (!ok) {
        QFile::remove(fresh);
        QFile::remove(fresh + QStringLiteral("-journal"));
        *error = QStringLiteral("无法写入文件%1：%2").arg(native(target), why);
    }
    return ok;
}

// Whether the database open on `db` is a team store (its users' mark in
// team_setting); a store without that table is none.
bool isTeamStore(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    bool team = false;
    if (sqlite3_prepare_v2(db, "select 1 from team_setting where key='team'", -1, &stmt, nullptr) ==
        SQLITE_OK)
        team = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return team;
}

// The same for the store file at `path`, read without running anything of it;
// false when it cannot be read.
bool isTeamStoreFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    Connection c;
    return sqlite3_open_v2(QFile::encodeName(path).constData(), &c.db, SQLITE_OPEN_READONLY,
                           nullptr) == SQLITE_OK &&
           schema::secureConnection(c.db, true) == SQLITE_OK && isTeamStore(c.db);
}

}  // namespace

QString datedCopyPath(const QString& storePath) {
    const QFileInfo store(storePath);
    const QString stem = store.dir().filePath(
        store.completeBaseName() + QLatin1Char('-') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = QStringLiteral(".mdb");
    QString path = stem + suffix;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + suffix;
    return path;
}

bool backupStore(const QString& storePath, const QString& target, QString* error) {
    if (isPgUri(storePath)) return backupPgStore(storePath, target, error);
    if (isSameFile(storePath, target)) {
        *error = kSaveOverStoreRefused;
        return false;
    }
    // Opened for writing although only read: a journal left by a program
    // that died in a change (a restore killed on the way) is rolled back
    // before the first read, where a read-only connection could only refuse.
    Connection from;
    return openStore(storePath, SQLITE_OPEN_READWRITE, &from, error) &&
           writeCopy(from.db, target, error);
}

bool restoreStore(const QString& storePath, const QString& source,
                  const std::function<bool()>& confirm, QString* keptCopy, QString* error) {
    keptCopy->clear();
    if (isPgUri(storePath)) {
        Connection from;
        if (!openStore(source, SQLITE_OPEN_READONLY, &from, error, true)) return false;
        // What is restored is the file as it was checked, in a folder of its
        // own: the backup itself is left as it is (an older one is not
        // brought up to this version in place).
        QTemporaryDir work;
        const QString checked = work.filePath(QStringLiteral("checked.mdb"));
        if (!work.isValid() || !writeCopy(from.db, checked, error)) return false;
        const bool team = isTeamStore(from.db);
        return restorePgStore(storePath, checked, native(source), team, confirm, keptCopy, error);
    }
    if (isSameFile(storePath, source)) {
        *error = QStringLiteral("数据库%1不能从它自己恢复").arg(native(storePath));
        return false;
    }
    Connection from;
    if (!openStore(source, SQLITE_OPEN_READONLY, &from, error, true)) return false;
    // A team store cannot be turned back into a single one: its users' rules
    // would end with the restore.
    if (!isTeamStore(from.db) && isTeamStoreFile(storePath)) {
        *error = QStringLiteral("备份%1是单用户数据库，不能用它恢复多用户数据库%2")
                     .arg(native(source), native(storePath));
        return false;
    }
    if (confirm && !confirm()) return false;

    // Dated copies of earlier restores that died while they were written.
    const QFileInfo storeInfo(storePath);
    const QRegularExpression dated(
        QStringLiteral("^%1-[0-9]{8}-[0-9]{6}(-[0-9]+)?\\.mdb$")
            .arg(QRegularExpression::escape(storeInfo.completeBaseName())));
    removeLeftovers(storeInfo.absoluteDir(),
                    [&](const QString& name) { return dated.match(name).hasMatch(); });
    if (!QFileInfo::exists(storePath)) return writeCopy(from.db, storePath, error);

    // The store may be damaged or not this program's at all (that is what a
    // restore is for): it is opened as a plain database that runs nothing,
    // and kept as it is. Opened for writing, a change that died on the way
    // is rolled back first.
    Connection store;
    QString why;
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &store.db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK ||
        schema::secureConnection(store.db, true) != SQLITE_OK) {
        *error = QStringLiteral("无法打开数据库%1：%2").arg(native(storePath), store.errorText());
        return false;
    }
    sqlite3_busy_timeout(store.db, kBusyTimeoutMs);
    const QString kept = datedCopyPath(storePath);
    if (sqlite3_exec(store.db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        // Not readable as a database: the file itself is kept, by its new name.
        if (::rename(QFile::encodeName(storePath).constData(),
                     QFile::encodeName(kept).constData()) != 0) {
            *error = QStringLiteral("无法保留数据库%1：%2")
                         .arg(native(storePath), QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        *keptCopy = kept;
        return writeCopy(from.db, storePath, error);
    }
    if (!writeCopy(store.db, kept, error)) return false;
    // Pages copied into the store under its own lock and journal: a program
    // that has it open sees the old or the restored contents, and a restore
    // that fails or is killed on the way leaves the old ones (the journal of a
    // killed one is rolled back by the next connection that writes).
    if (!copyPages(from.db, store.db, &why)) {
        // A copy that failed while writing the store (a full disk) leaves the
        // engine's journal for the next connection to roll back: done here
        // at once, so that the store is the old one on disk as well.
        sqlite3_close(store.db);
        store.db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &store.db,
                            SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            schema::secureConnection(store.db, true) == SQLITE_OK)
            sqlite3_exec(store.db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        QFile::remove(kept);
        *error = QStringLiteral("无法恢复数据库%1：%2；数据库未改变").arg(native(storePath), why);
        return false;
    }
    *keptCopy = kept;
    // A copy of an earlier version is brought up to this one at once, for a
    // program that has the store open already; if that fails, the next open
    // tries again.
    schema::upgrade(store.db, nullptr);
    return true;
}

bool checkStoreCopy(const QString& path, QString* error) {
    Connection copy;
    return openStore(path, SQLITE_OPEN_READONLY, &copy, error, true);
}
