/*
 * Gathers name and value pairs for display: one list about the machine and its libraries, one
 * about where the program's data lies. The machine facts come from Qt, from the version calls of
 * the libraries and from two text files under procDir, which are read whole and split into key and
 * value pairs before the processor and memory functions pick out what they need. Those two
 * functions take the text and not a path, so they work on any sample. Whatever cannot be read
 * turns into an empty string on the way, and systemInfo drops it at the end.
 */
#include "shell/SystemInfo.h"

#include <gnutls/gnutls.h>
#include <libxml/parser.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QtGlobal>

#include "shell/AppInfo.h"
#include "store/PgBackend.h"
#include "store/PgUri.h"
#include "store/SqliteBackend.h"
#include "store/StoreLocation.h"

namespace {

// A file that cannot be opened gives an empty array, from which the parsers below make an empty
// description. The read stops at 1 MiB.
QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The files of /proc report no size; read what they give, within reason.
    return file.read(1 << 20);
}

// "key<TAB>: value" lines as cpuinfo and meminfo write them.
QList<QPair<QByteArray, QByteArray>> keyValues(const QByteArray& text) {
    QList<QPair<QByteArray, QByteArray>> out;
    for (const QByteArray& line : text.split('\n')) {
        const int colon = line.indexOf(':');
        // Skips lines without a colon and lines that start with one, so the blank lines between
        // processor blocks drop out and no key is empty before trimming.
        if (colon <= 0) continue;
        // Splits at the first colon only: "a : b:c" gives the key "a" and the value "b:c".
        out.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return out;
}

// Takes KiB, so dividing by 1024 twice gives GiB: 24615560 becomes 23.5 GiB.
QString gibText(qint64 kib) {
    return QString::number(double(kib) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" GiB");
}

}  // namespace

QString processorDescription(const QByteArray& cpuinfo) {
    // x86 names its model "model name"; other architectures use other keys.
    static const QByteArray kModelKeys[] = {"model name", "Model", "Hardware", "cpu model", "cpu"};
    QByteArray model;
    // Starts one past the last key, at 5, meaning nothing found yet. The loop tries only ranks
    // below the current one, so a better key replaces a worse one wherever it stands in the text:
    // "Model" (rank 1) gives way to a later "model name" (rank 0). Of several lines with the same
    // key the first non-empty value stays.
    int modelRank = int(std::size(kModelKeys));
    int processors = 0;
    for (const auto& [key, value] : keyValues(cpuinfo)) {
        if (key == "processor") ++processors;
        for (int rank = 0; rank < modelRank; ++rank) {
            if (key == kModelKeys[rank] && !value.isEmpty()) {
                model = value;
                modelRank = rank;
                break;
            }
        }
    }
    QString text = QString::fromUtf8(model).simplified();
    if (processors > 0) {
        if (!text.isEmpty()) text += QStringLiteral("，");
        text += QStringLiteral("%1 个逻辑处理器").arg(processors);
    }
    return text;
}

QString memoryDescription(const QByteArray& meminfo) {
    qint64 total = -1;
    qint64 available = -1;
    for (const auto& [key, value] : keyValues(meminfo)) {
        // Values read "24615560 kB".
        bool ok = false;
        // Only the part before the first space is converted, which leaves the unit out; a line
        // whose value does not begin with a whole number is passed over.
        const qint64 kib = value.split(' ').value(0).toLongLong(&ok);
        if (!ok) continue;
        if (key == "MemTotal") total = kib;
        if (key == "MemAvailable") available = kib;
    }
    if (total < 0) return {};
    QString text = QStringLiteral("共 ") + gibText(total);
    if (available >= 0) text += QStringLiteral("，可用 ") + gibText(available);
    return text;
}

QString libxmlVersionText(const QString& number) {
    bool ok = false;
    const int n = number.toInt(&ok);
    // Text that is not a positive number is returned as it came.
    if (!ok || n <= 0) return number;
    // Two decimal digits each for the last two parts: 21103 gives 21103 / 10000 = 2, 211 % 100 =
    // 11 and 21103 % 100 = 3, so "2.11.3".
    return QStringLiteral("%1.%2.%3").arg(n / 10000).arg(n / 100 % 100).arg(n % 100);
}

QList<SystemFact> systemInfo(const QString& procDir) {
    QList<SystemFact> facts;
    // The one place where missing facts are dropped: the calls below pass on whatever they got,
    // blank or not.
    auto add = [&facts](const QString& name, const QString& value) {
        if (!value.trimmed().isEmpty()) facts.append({name, value.trimmed()});
    };
    add(QStringLiteral("操作系统"), QSysInfo::prettyProductName());
    add(QStringLiteral("内核"),
        QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion());
    add(QStringLiteral("处理器"),
        processorDescription(readSmallFile(procDir + QStringLiteral("/cpuinfo"))));
    add(QStringLiteral("处理器架构"), QSysInfo::currentCpuArchitecture());
    add(QStringLiteral("内存"),
        memoryDescription(readSmallFile(procDir + QStringLiteral("/meminfo"))));
    add(QStringLiteral("汇单通"), appVersionText());
    add(QStringLiteral("Qt"), QString::fromLatin1(qVersion()));
    add(QStringLiteral("SQLite"), SqliteBackend::engineVersion());
    add(QStringLiteral("libpq"), PgBackend::clientVersion());
    add(QStringLiteral("libxml2"), libxmlVersionText(QString::fromLatin1(xmlParserVersion)));
    // A null argument sets no minimum version, so the call just returns the version of the library
    // in use.
    add(QStringLiteral("GnuTLS"), QString::fromLatin1(gnutls_check_version(nullptr)));
    return facts;
}

QList<SystemFact> dataFacts(const QString& storePath, const QString& appDir) {
    const StoreLocation location = storeLocation(appDir);
    const bool server = isPgUri(storePath);
    QString store = server ? QStringLiteral("PostgreSQL 服务器：") + shownPgUri(storePath)
                           : QDir::toNativeSeparators(storePath);
    // The store in use is the one the program would choose by itself unless
    // --db named another.
    const bool chosenHere = server ? storePath == location.storePath
                                   : QFileInfo(storePath) == QFileInfo(location.storePath);
    if (chosenHere && location.perUser) store += QStringLiteral("（本用户的数据）");
    // Chosen here, the store is told as the rule chose it; otherwise --db
    // named it.
    const QString how = chosenHere ? storeSourceText(location) : QStringLiteral("由 --db 指定");
    QStringList folders;
    for (const QString& dir : location.certsDirs) folders << QDir::toNativeSeparators(dir);
    return {{QStringLiteral("数据库"), store},
            {QStringLiteral("数据库来源"), how},
            {QStringLiteral("证书文件夹"), folders.join(QStringLiteral("；"))}};
}
