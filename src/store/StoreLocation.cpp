#include "store/StoreLocation.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "common/UserInterface.h"
#include "store/PgUri.h"
#include "store/Schema.h"

namespace {

// Makes `path` readable by its owner only when it is missing; a folder that is
// already there keeps the rights its owner gave it.
bool makePrivateDir(const QString& path, QString* error) {
    if (QFileInfo(path).isDir()) return true;
    const QByteArray native = QFile::encodeName(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
        (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) || !QFileInfo(path).isDir()) {
        *error = QStringLiteral("无法建立文件夹%1：%2")
                     .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    chmod(native.constData(), 0700);
    return true;
}

bool makeStore(const QString& path, QString* error) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!makePrivateDir(dir, error) ||
        !makePrivateDir(QDir(dir).filePath(QStringLiteral("certs")), error))
        return false;

    // Made under a name of its own and then moved into place without
    // replacing anything, so that two first starts at once never build in the
    // same file: the later one simply finds the earlier one's store.
    const QString fresh = path + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(fresh);  // left by an earlier start that died on the way
    QString why;
    if (!schema::createStore(fresh, schema::kDefaultPassword, &why)) {
        *error = QStringLiteral("无法建立数据库%1：%2").arg(QDir::toNativeSeparators(path), why);
        return false;
    }
    const bool moved = QFile::rename(fresh, path);
    QFile::remove(fresh);
    if (moved || QFileInfo::exists(path)) return true;
    *error = QStringLiteral("无法建立数据库%1").arg(QDir::toNativeSeparators(path));
    return false;
}

}  // namespace

QString userDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/huidantong");
}

QString storeConfigFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/huidantong/store");
}

namespace {

// The store the configuration file names; empty when there is no such file or
// it names none. A file there that cannot be read is an error.
QString configuredStore(const QString& file, QString* error) {
    QFile config(file);
    if (!config.exists()) return {};
    if (!config.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取配置文件%1：%2")
                     .arg(QDir::toNativeSeparators(file), config.errorString());
        return {};
    }
    // One line is all it holds; a larger file is not this program's.
    const QByteArray text = config.read(64 * 1024);
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        return line;
    }
    return {};
}

}  // namespace

StoreLocation storeLocation(const QString& appDir, const QString& explicitStore) {
    StoreLocation location;
    const QString beside = QDir(appDir).filePath(kStoreFileName);
    const QString userDir = userDataDir();
    QString configured;
    if (explicitStore.isEmpty()) {
        location.configFile = storeConfigFile();
        configured = configuredStore(location.configFile, &location.error);
    }
    if (!explicitStore.isEmpty()) {
        location.storePath = explicitStore;
        location.source = StoreLocation::Source::Named;
    } else if (!location.error.isEmpty()) {
        location.source = StoreLocation::Source::ConfigFile;
    } else if (!configured.isEmpty()) {
        location.storePath = configured;
        location.source = StoreLocation::Source::ConfigFile;
    } else if (QFileInfo::exists(beside)) {
        location.storePath = beside;
        location.source = StoreLocation::Source::BesideProgram;
    } else {
        location.storePath = QDir(userDir).filePath(kStoreFileName);
        location.perUser = true;
        location.source = StoreLocation::Source::PerUser;
    }
    if (location.source != StoreLocation::Source::ConfigFile) location.configFile.clear();
    // The folder beside the program counts only where the program runs from
    // its own folder (its store is there): an installed program's folder is
    // no place for anyone's certificates.
    const QString appCerts = QDir(appDir).filePath(QStringLiteral("certs"));
    const QString userCerts = QDir(userDir).filePath(QStringLiteral("certs"));
    location.certsDirs =
        QFileInfo::exists(beside) ? QStringList{appCerts, userCerts} : QStringList{userCerts};
    location.certsDirs.removeDuplicates();
    return location;
}

bool prepareStore(const StoreLocation& location, UserInterface& ui) {
    if (!location.error.isEmpty()) {
        ui.message(location.error, QStringLiteral("Database error"), MsgIcon::Error);
        return false;
    }
    if (!location.perUser || QFileInfo::exists(location.storePath)) return true;
    QString error;
    if (!makeStore(location.storePath, &error)) {
        ui.message(error, QStringLiteral("Database error"), MsgIcon::Error);
        return false;
    }
    ui.message(newStoreNotice(location), kAppCaption, MsgIcon::Information);
    return true;
}

QString newStoreNotice(const StoreLocation& location) {
    return QStringLiteral(
               "已为您建立汇单通的数据库：\n%1\n\n"
               "初始登录密码为 %2。首次登录后请立即点击“修改密码”，"
               "改为只有您知道的密码。\n\n"
               "证书文件（.p12、.pfx）请放在：\n%3\n\n"
               "备份数据库：huidantong-cli backup 备份文件名")
        .arg(QDir::toNativeSeparators(location.storePath), schema::kDefaultPassword,
             QDir::toNativeSeparators(location.certsDirs.value(0)));
}

QString shownStore(const QString& location) {
    return isPgUri(location) ? shownPgUri(location)
                             : QDir::toNativeSeparators(QFileInfo(location).absoluteFilePath());
}

QString storeSourceText(const StoreLocation& location) {
    switch (location.source) {
        case StoreLocation::Source::Named:
            return QStringLiteral("由 --db 指定");
        case StoreLocation::Source::ConfigFile:
            return QStringLiteral("由配置文件%1指定")
                .arg(QDir::toNativeSeparators(location.configFile));
        case StoreLocation::Source::BesideProgram:
            return QStringLiteral("程序所在文件夹中的数据库");
        case StoreLocation::Source::PerUser:
            break;
    }
    return QStringLiteral("本用户的数据库");
}

QString storeInUseText(const StoreLocation& location) {
    if (!location.error.isEmpty()) return QStringLiteral("数据库：") + location.error;
    const QString store = isPgUri(location.storePath)
                              ? shownPgUri(location.storePath) + QStringLiteral("（PostgreSQL）")
                              : QDir::toNativeSeparators(location.storePath);
    return QStringLiteral("数据库：%1（%2）").arg(store, storeSourceText(location));
}
