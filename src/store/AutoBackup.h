#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class DBAccess;

// The copies the desktop program keeps of its store by itself: one at the end
// of every run that changed the store, in a folder of their own, the last
// kAutoBackupsKept of them. A clerk who finds the store damaged, or a batch
// deleted by mistake, has yesterday's store without ever having thought of a
// backup.

inline constexpr int kAutoBackupsKept = 7;

// The folder of the automatic copies of the store at `location`: backups/
// beside a store file; for a store on a server (a postgresql:// URI), backups/
// in the user's data folder.
QString autoBackupFolder(const QString& location);

struct AutoBackupResult {
    bool written = false;
    QString copy;   // the copy written, when written
    QString error;  // why none was, in the system's words
};

// Writes an automatic copy of the store at `location` into its folder (0700)
// as "NAME-yyyyMMdd-HHmmss.mdb" of `when` (0600), checks it as a store of this
// program, and then removes the oldest copies beyond kAutoBackupsKept. A copy
// that fails its check is removed and the older ones stay. A failure is kept
// for takeAutoBackupNotice(); a success forgets an earlier one.
AutoBackupResult writeAutoBackup(const QString& location,
                                 const QDateTime& when = QDateTime::currentDateTime());

// At the end of a run: closes `db` and writes the automatic copy when the
// run's statements changed more rows of the store than the
// `changedBeforeWork` of DBAccess::rowsChangedInRun() when the work began
// (after the login); nothing when they did not, or when no work began
// (negative: the login was cancelled).
std::optional<AutoBackupResult> backUpAtExit(DBAccess& db, qint64 changedBeforeWork);

// What the last run's failed automatic copy left to say, "上次退出时未能备份
// 数据库：…（备份文件夹：…）", said once: the notice is forgotten here. Empty
// when the last copy was written.
QString takeAutoBackupNotice(const QString& location);

struct AutoBackupCopy {
    QString path;
    QDateTime written;  // from the name
    qint64 size = 0;
    QString problem;  // checkStoreCopy's finding; empty for a sound copy
};

// The automatic copies of the store at `location`, oldest first, each checked.
QList<AutoBackupCopy> autoBackups(const QString& location);
