#include "store/StoreCopy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "common/SaveTarget.h"
#include "store/Schema.h"

namespace {

// How long a copy waits for another program's write to end.
constexpr int kBusyTimeoutMs = 5000;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
    QString errorText() const {
        return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    }
};

// Opens a store of this program; false with `error` when the file is missing,
// not a database or lacks one of the tables.
bool openStore(const QString& path, int flags, Connection* c, QString* error) {
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("文件%1不存在").arg(native(path));
        return false;
    }
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &c->db, flags, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(c->db, kBusyTimeoutMs);
    QString why;
    if (rc == SQLITE_OK) rc = schema::checkTables(c->db, &why);
    if (rc == SQLITE_OK) return true;
    if (why.isEmpty()) why = c->errorText();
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

// Writes a copy of `from` to `target` beside it first, readable by its owner
// only, and renames it into place once complete.
bool writeCopy(sqlite3* from, const QString& target, QString* error) {
    const QString fresh =
        target + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    const QByteArray freshName = QFile::encodeName(fresh);
    QFile::remove(fresh);  // left by an earlier run that died on the way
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
             copyPages(from, to.db, &why);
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
        *error = QStringLiteral("无法写入文件%1：%2").arg(native(target), why);
    }
    return ok;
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
    if (isSameFile(storePath, target)) {
        *error = kSaveOverStoreRefused;
        return false;
    }
    Connection from;
    return openStore(storePath, SQLITE_OPEN_READONLY, &from, error) &&
           writeCopy(from.db, target, error);
}

bool restoreStore(const QString& storePath, const QString& source,
                  const std::function<bool()>& confirm, QString* keptCopy, QString* error) {
    keptCopy->clear();
    if (isSameFile(storePath, source)) {
        *error = QStringLiteral("数据库%1不能从它自己恢复").arg(native(storePath));
        return false;
    }
    Connection from;
    if (!openStore(source, SQLITE_OPEN_READONLY, &from, error)) return false;
    if (confirm && !confirm()) return false;
    if (!QFileInfo::exists(storePath)) return writeCopy(from.db, storePath, error);

    // The store may be damaged or not this program's at all (that is what a
    // restore is for): it is opened as a plain database and kept as it is.
    Connection store;
    QString why;
    if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &store.db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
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
    *keptCopy = kept;
    if (!copyPages(from.db, store.db, &why)) {
        *error = QStringLiteral("无法恢复数据库%1：%2；数据库未改变").arg(native(storePath), why);
        return false;
    }
    return true;
}
