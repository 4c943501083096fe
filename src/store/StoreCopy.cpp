#include "store/StoreCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "common/Amount.h"
#include "common/SaveTarget.h"
#include "store/DBAccess.h"
#include "store/PgUri.h"
#include "store/Schema.h"
#include "store/StoreLocation.h"

namespace {

QString systemError() { return QString::fromLocal8Bit(strerror(errno)); }

// Counts and totals of one side, read inside its transaction.
struct Tally {
    std::vector<qint64> rows;     // by schema::tableNames()
    std::vector<qint64> records;  // by schema::kBatchAmounts
    std::vector<qint64> totals;
};

bool tally(DBAccess& db, Tally* out) {
    for (const QString& table : schema::tableNames()) {
        const auto counted = db.query(QStringLiteral("select count(*) from ") + table);
        if (!counted) return false;
        out->rows.push_back(counted->currentRow().at(0).toLongLong());
    }
    for (const schema::BatchAmount& batch : schema::kBatchAmounts) {
        // Sums of integer fen: exact for any number of records.
        const auto summed =
            db.query(QStringLiteral("select count(*), coalesce(sum(%1), 0) from %2")
                         .arg(QLatin1String(batch.column), QLatin1String(batch.table)));
        if (!summed) return false;
        out->records.push_back(summed->currentRow().at(0).toLongLong());
        out->totals.push_back(summed->currentRow().at(1).toLongLong());
    }
    return true;
}

// Copies every row of every table from `source` (inside its read snapshot)
// into `target` (inside its writing transaction), in the order the rows were
// inserted, and compares both sides' counts and totals. False with `error`
// naming the table or batch; the caller rolls back.
bool copyRows(DBAccess& source, DBAccess& target, StoreCopyReport* report, QString* error) {
    const QString order = source.insertionOrder();
    for (const QString& table : schema::tableNames()) {
        QString statement;
        int skipped = -1;
        QVariantList values;
        bool inserted = true;
        const bool read =
            source.queryRows(QStringLiteral("select * from %1 order by %2").arg(table, order),
                             [&](const RecordSet& row) {
                                 if (statement.isEmpty()) {
                                     // The engine's own insertion order is made again by the
                                     // target as the rows come in.
                                     QStringList columns = row.columns();
                                     for (int c = 0; c < columns.size(); ++c)
                                         if (columns[c].compare(order, Qt::CaseInsensitive) == 0)
                                             skipped = c;
                                     if (skipped >= 0) columns.removeAt(skipped);
                                     statement = target.copyInsertStatement(table, columns);
                                 }
                                 const std::vector<QVariant>& fields = row.currentRow();
                                 values.clear();
                                 for (int c = 0; c < int(fields.size()); ++c)
                                     if (c != skipped) values.append(fields[size_t(c)]);
                                 inserted = target.insert(statement, values);
                                 return inserted;
                             });
        if (!inserted) {
            *error = QStringLiteral("无法复制表%1的行：%2").arg(table, target.lastError());
            return false;
        }
        if (!read) {
            *error = QStringLiteral("无法读取表%1：%2").arg(table, source.lastError());
            return false;
        }
    }
    if (!target.resumeGeneratedKeys()) {
        *error = target.lastError();
        return false;
    }
    Tally from, to;
    if (!tally(source, &from) || !tally(target, &to)) {
        *error = QStringLiteral("无法核对复制的行数：%1")
                     .arg(source.lastError().isEmpty() ? target.lastError() : source.lastError());
        return false;
    }
    const QStringList& tables = schema::tableNames();
    for (int t = 0; t < tables.size(); ++t)
        if (from.rows[size_t(t)] != to.rows[size_t(t)]) {
            *error = QStringLiteral("表%1复制后的行数不符：原有%2行，复制后%3行")
                         .arg(tables[t])
                         .arg(from.rows[size_t(t)])
                         .arg(to.rows[size_t(t)]);
            return false;
        }
    *report = StoreCopyReport();
    report->tables = int(tables.size());
    for (qint64 rows : from.rows) report->rows += rows;
    for (size_t b = 0; b < std::size(schema::kBatchAmounts); ++b) {
        const QString title = QString::fromUtf8(schema::kBatchAmounts[b].title);
        if (from.records[b] != to.records[b] || from.totals[b] != to.totals[b]) {
            *error = QStringLiteral("%1复制后不符：原有%2笔，合计%3元；复制后%4笔，合计%5元")
                         .arg(title)
                         .arg(from.records[b])
                         .arg(fenToYuanText(from.totals[b]))
                         .arg(to.records[b])
                         .arg(fenToYuanText(to.totals[b]));
            return false;
        }
        report->batches.push_back({title, from.records[b], from.totals[b]});
    }
    return true;
}

// Fills `target`, inside its writing transaction, from `source` read in one
// snapshot, and commits when both sides agree; otherwise rolls back.
bool fillAndCommit(DBAccess& source, DBAccess& target, StoreCopyReport* report, QString* error) {
    if (!source.beginRead()) {
        *error = source.lastError();
        target.rollback();
        return false;
    }
    const bool copied = copyRows(source, target, report, error);
    source.commit();
    if (!copied) {
        target.rollback();
        return false;
    }
    if (!target.commit()) {
        *error = target.lastError();
        target.rollback();
        return false;
    }
    return true;
}

// Makes the new store at `location` and fills it from `source` in one
// transaction of the target, the source read in one snapshot.
bool copyInto(DBAccess& source, const QString& location, StoreCopyReport* report, QString* error) {
    DBAccess target(location, nullptr);
    target.setFatalHandler([] {});
    if (!target.createEmpty()) {
        *error = target.lastError();
        return false;
    }
    return fillAndCommit(source, target, report, error);
}

// The same into a SQLite file: written beside `target` first, readable by its
// owner only, on the disk, and then put in place: over an earlier file where
// `replace` (a backup), else only where no file has come there meanwhile.
bool copyIntoFile(DBAccess& source, const QString& target, bool replace, StoreCopyReport* report,
                  QString* error) {
    const QString fresh =
        target + QStringLiteral(".new-%1").arg(QCoreApplication::applicationPid());
    const QByteArray freshName = QFile::encodeName(fresh);
    const QByteArray targetName = QFile::encodeName(target);
    auto removeFresh = [&] {
        QFile::remove(fresh);
        QFile::remove(fresh + QStringLiteral("-journal"));
    };
    removeFresh();
    QString why;
    if (!copyInto(source, fresh, report, &why)) {
        removeFresh();
        *error = QStringLiteral("无法复制到文件%1：%2").arg(shownStore(target), why);
        return false;
    }
    const int sync = ::open(freshName.constData(), O_RDONLY | O_CLOEXEC);
    bool ok = sync >= 0 && ::fsync(sync) == 0;
    if (sync >= 0) ::close(sync);
    if (ok) {
        if (replace) {
            ok = ::rename(freshName.constData(), targetName.constData()) == 0;
        } else {
            // A link fails where a file of that name exists: nothing is replaced.
            ok = ::link(freshName.constData(), targetName.constData()) == 0;
            if (ok) ::unlink(freshName.constData());
        }
    }
    if (!ok) {
        why = systemError();
        removeFresh();
        *error = QStringLiteral("无法写入文件%1：%2").arg(shownStore(target), why);
    }
    return ok;
}

bool openSource(DBAccess& source, QString* error) {
    source.setFatalHandler([] {});
    if (source.connect()) return true;
    *error = source.lastError();
    return false;
}

}  // namespace

bool copyStore(const QString& from, const QString& to, StoreCopyReport* report, QString* error) {
    if (from == to || (!isPgUri(from) && !isPgUri(to) && isSameFile(from, to))) {
        *error = QStringLiteral("数据库%1不能复制到它自己").arg(shownStore(from));
        return false;
    }
    if (!isPgUri(to) && (QFileInfo::exists(to) || QFileInfo(to).isSymLink())) {
        *error =
            QStringLiteral("文件%1已存在：复制的目标须是尚不存在的文件或没有表的PostgreSQL数据库")
                .arg(shownStore(to));
        return false;
    }
    DBAccess source(from, nullptr);
    if (!openSource(source, error)) return false;
    if (isPgUri(to)) return copyInto(source, to, report, error);
    return copyIntoFile(source, to, false, report, error);
}

QString copyReportText(const QString& from, const QString& to, const StoreCopyReport& report) {
    QStringList batches;
    for (const StoreCopyReport::Batch& batch : report.batches)
        batches << QStringLiteral("%1%2笔，合计%3元")
                       .arg(batch.title)
                       .arg(batch.records)
                       .arg(fenToYuanText(batch.totalFen));
    return QStringLiteral("已复制数据库：%1 → %2（%3个表，共%4行；%5）")
        .arg(shownStore(from), shownStore(to))
        .arg(report.tables)
        .arg(report.rows)
        .arg(batches.join(QStringLiteral("；")));
}

bool backupPgStore(const QString& location, const QString& target, QString* error) {
    DBAccess source(location, nullptr);
    if (!openSource(source, error)) return false;
    StoreCopyReport report;
    return copyIntoFile(source, target, true, &report, error);
}

bool restorePgStore(const QString& location, const QString& checkedCopy, const QString& shownSource,
                    bool copyIsTeamStore, const std::function<bool()>& confirm, QString* keptCopy,
                    QString* error) {
    DBAccess target(location, nullptr);
    if (!openSource(target, error)) return false;
    const auto team =
        target.hasRow(QStringLiteral("select 1 from team_setting where key = 'team'"));
    if (!team) {
        *error = target.lastError();
        return false;
    }
    // A team store cannot be turned back into a single one: its users' rules
    // would end with the restore.
    if (*team && !copyIsTeamStore) {
        *error = QStringLiteral("备份%1是单用户数据库，不能用它恢复多用户数据库%2")
                     .arg(shownSource, shownStore(location));
        return false;
    }
    if (confirm && !confirm()) return false;

    // The contents as they were, in the user's data folder: the server has
    // no folder of the store's own to keep them beside.
    const QString folder = userDataDir();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("无法建立文件夹%1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString kept = datedCopyPath(QDir(folder).filePath(kStoreFileName));
    if (!backupPgStore(location, kept, error)) return false;

    DBAccess source(checkedCopy, nullptr);
    if (!openSource(source, error)) {
        QFile::remove(kept);
        return false;
    }
    // One transaction: other desks see the old or the restored contents.
    bool emptied = target.beginTrans();
    const QStringList& tables = schema::tableNames();
    for (qsizetype t = tables.size() - 1; emptied && t >= 0; --t)
        emptied = target.remove(QStringLiteral("delete from ") + tables[t]);
    StoreCopyReport report;
    QString why = target.lastError();
    if (!emptied) target.rollback();
    if (!emptied || !fillAndCommit(source, target, &report, &why)) {
        QFile::remove(kept);
        *error =
            QStringLiteral("无法恢复数据库%1：%2；数据库未改变").arg(shownStore(location), why);
        return false;
    }
    *keptCopy = kept;
    return true;
}
