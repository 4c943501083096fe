#include "store/AutoBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

#include "store/DBAccess.h"
#include "store/PgUri.h"
#include "store/StoreCopy.h"
#include "store/StoreLocation.h"

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// The first part of the copies' names: the store file's own name, or for a
// store on a server its database's, so that the copies of two stores in one
// folder never mix.
QString copyStem(const QString& location) {
    if (!isPgUri(location)) return QFileInfo(location).completeBaseName();
    PgUri uri;
    QString error;
    QString name = parsePgUri(location, &uri, &error) ? uri.dbName : QString();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return QStringLiteral("pg-") + (name.isEmpty() ? QStringLiteral("store") : name);
}

QRegularExpression copyName(const QString& stem) {
    return QRegularExpression(QStringLiteral("^%1-([0-9]{8}-[0-9]{6})(?:-([0-9]+))?\\.mdb$")
                                  .arg(QRegularExpression::escape(stem)));
}

// Where a failure is kept until the next start says it; beside the copies,
// or in the user's data folder when the copies' folder cannot be had.
QString noticePath(const QString& folder, const QString& stem) {
    return QDir(folder).filePath(stem + QStringLiteral(".backup-failed.txt"));
}
QString fallbackNoticePath(const QString& stem) {
    return QDir(userDataDir()).filePath(stem + QStringLiteral(".backup-failed.txt"));
}

// The notice holds the store's location on its first line, so that a notice
// in the shared fallback folder is said only for its own store.
bool writeNotice(const QString& path, const QString& location, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write((location + QLatin1Char('\n') + text).toUtf8());
    return file.commit();
}

QString readNotice(const QString& path, const QString& location) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QString content = QString::fromUtf8(file.readAll());
    const qsizetype split = content.indexOf(QLatin1Char('\n'));
    if (split < 0 || content.left(split) != location) return QString();
    return content.mid(split + 1);
}

struct Named {
    QString name;
    QString stamp;
    int number;
};

// The copies in `folder`, oldest first: by the time in the name, and among
// copies of one second by their number.
QList<Named> copiesIn(const QString& folder, const QString& stem) {
    const QRegularExpression pattern = copyName(stem);
    QList<Named> found;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (m.hasMatch())
            found.append(
                {name, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
    });
    return found;
}

AutoBackupResult failed(const QString& location, const QString& folder, const QString& stem,
                        const QString& error) {
    const QString text =
        QStringLiteral("上次退出时未能备份数据库：%1（备份文件夹：%2）").arg(error, native(folder));
    if (!writeNotice(noticePath(folder, stem), location, text))
        writeNotice(fallbackNoticePath(stem), location, text);
    return {false, QString(), error};
}

}  // namespace

QString autoBackupFolder(const QString& location) {
    const QString base =
        isPgUri(location) ? userDataDir() : QFileInfo(location).absoluteDir().absolutePath();
    return QDir(base).filePath(QStringLiteral("backups"));
}

AutoBackupResult writeAutoBackup(const QString& location, const QDateTime& when) {
    const QString folder = autoBackupFolder(location);
    const QString stem = copyStem(location);
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return failed(location, folder, stem, QStringLiteral("无法建立备份文件夹"));

    const QString stamp = when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A copy of the same second as others goes after them, also when the
    // first of them has been rotated away already.
    int number = 1;
    for (const Named& named : copiesIn(folder, stem))
        if (named.stamp == stamp) number = std::max(number, named.number + 1);
    const QString copy = QDir(folder).filePath(
        number == 1 ? QStringLiteral("%1-%2.mdb").arg(stem, stamp)
                    : QStringLiteral("%1-%2-%3.mdb").arg(stem, stamp).arg(number));
    QString error;
    if (!backupStore(location, copy, &error)) return failed(location, folder, stem, error);
    if (!checkStoreCopy(copy, &error)) {
        QFile::remove(copy);
        return failed(location, folder, stem,
                      QStringLiteral("备份未通过检查，已删除：%1").arg(error));
    }
    // Only a sound new copy lets the oldest go.
    const QList<Named> copies = copiesIn(folder, stem);
    for (qsizetype i = 0; i + kAutoBackupsKept < copies.size(); ++i)
        QFile::remove(QDir(folder).filePath(copies[i].name));
    QFile::remove(noticePath(folder, stem));
    if (readNotice(fallbackNoticePath(stem), location).size())
        QFile::remove(fallbackNoticePath(stem));
    return {true, copy, QString()};
}

std::optional<AutoBackupResult> backUpAtExit(DBAccess& db, qint64 changedBeforeWork) {
    const bool changed = changedBeforeWork >= 0 && db.rowsChangedInRun() > changedBeforeWork;
    db.disconnect();
    if (!changed) return std::nullopt;
    return writeAutoBackup(db.databasePath());
}

QString takeAutoBackupNotice(const QString& location) {
    const QString stem = copyStem(location);
    for (const QString& path :
         {noticePath(autoBackupFolder(location), stem), fallbackNoticePath(stem)}) {
        const QString text = readNotice(path, location);
        if (text.isEmpty()) continue;
        QFile::remove(path);
        return text;
    }
    return QString();
}

QList<AutoBackupCopy> autoBackups(const QString& location) {
    const QString folder = autoBackupFolder(location);
    QList<AutoBackupCopy> out;
    for (const Named& named : copiesIn(folder, copyStem(location))) {
        AutoBackupCopy copy;
        copy.path = QDir(folder).filePath(named.name);
        copy.written = QDateTime::fromString(named.stamp, QStringLiteral("yyyyMMdd-HHmmss"));
        copy.size = QFileInfo(copy.path).size();
        if (!checkStoreCopy(copy.path, &copy.problem) && copy.problem.isEmpty())
            copy.problem = QStringLiteral("无法检查");
        out.append(copy);
    }
    return out;
}
