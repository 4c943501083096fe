#include "batch/ReplacedBatches.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include "common/Amount.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Audit.h"
#include "team/Team.h"

namespace batch {

namespace {

// Records per insert statement: a batch of 32,767 records then costs a few
// hundred statements, not one per record (a round trip each to a server).
constexpr int kRecordsPerInsert = 100;

QVariant storedValue(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    // An integer is read as the integer written, also beyond a double's
    // 53 bits; only a number with a fraction is a real.
    if (value.isDouble()) return value.toVariant();
    return QVariant();
}

QString marks(int n) {
    QString out;
    for (int i = 0; i < n; ++i) out += i ? QStringLiteral(",?") : QStringLiteral("?");
    return out;
}

// Drops the kept batches of `set` beyond the newest kKeptPerDataSet.
bool dropOldest(DBAccess& db, const DataSet& set) {
    const QString newest =
        QStringLiteral("select id from replaced_batch where data_set=? order by id desc limit %1")
            .arg(kKeptPerDataSet);
    return db.remove(QStringLiteral("delete from replaced_record where batch_id in (select id "
                                    "from replaced_batch where data_set=? and id not in (") +
                         newest + QStringLiteral("))"),
                     {set.key, set.key}) &&
           db.remove(QStringLiteral("delete from replaced_batch where data_set=? and id not in (") +
                         newest + QStringLiteral(")"),
                     {set.key, set.key});
}

// Puts the kept records `rows` (their fields column) back as the records of
// `set`, in their order; false when the store failed or a record does not
// have the data set's columns (it is not put back half).
bool putBack(DBAccess& db, const DataSet& set, const std::vector<std::vector<QVariant>>& rows) {
    const int columns = int(set.storedColumns.size());
    const QString head = QStringLiteral("insert into ") + set.table + QLatin1Char('(') +
                         set.storedColumns.join(QLatin1Char(',')) + QStringLiteral(") values");
    const QString row = QLatin1Char('(') + marks(columns) + QLatin1Char(')');
    for (size_t start = 0; start < rows.size(); start += kRecordsPerInsert) {
        const size_t end = std::min(rows.size(), start + kRecordsPerInsert);
        QStringList values;
        QVariantList params;
        params.reserve(int(end - start) * columns);
        for (size_t r = start; r < end; ++r) {
            const QJsonArray fields =
                QJsonDocument::fromJson(rows[r][0].toString().toUtf8()).array();
            if (fields.size() != columns) return false;
            for (const QJsonValue& field : fields) params << storedValue(field);
            values << row;
        }
        if (!db.insert(head + values.join(QLatin1Char(',')), params)) return false;
    }
    return true;
}

}  // namespace

bool keepReplacedBatch(DBAccess& db, const DataSet& set, const QString& reason,
                       const QString& fileName) {
    // The total as text: a sum of 32,767 of the largest amounts is beyond a
    // double's exact integers.
    auto counted = db.query(QStringLiteral("select count(*) as n, cast(sum(") + set.storedAmount +
                            QStringLiteral(") as text) as total from ") + set.table);
    if (!counted || counted->eof()) return false;
    const qint64 count = counted->value(QStringLiteral("n")).toLongLong();
    if (count == 0) return true;
    const qint64 total = counted->text(QStringLiteral("total")).toLongLong();
    if (!db.insert(QStringLiteral("insert into replaced_batch(data_set,replaced_at,reason,"
                                  "file_name,user_name,record_count,total_amt) "
                                  "values(?,?,?,?,?,?,?)"),
                   {set.key, audit::timeText(team::now()), reason, fileName, team::actor(db).name,
                    count, total}))
        return false;
    // The writing transaction holds the store: the newest batch is this one.
    auto made = db.query(
        QStringLiteral("select max(id) as id from replaced_batch where data_set=?"), {set.key});
    if (!made || made->eof()) return false;
    const qint64 id = made->value(QStringLiteral("id")).toLongLong();
    // Kept by the engine itself, in one statement: the records of the
    // largest batches never travel to the program and back, which on a
    // server doubled the time of every load.
    if (!db.insert(QStringLiteral("insert into replaced_record(batch_id,record_no,fields) "
                                  "select cast(? as bigint), row_number() over (order by ") +
                       storedRecordsOrder(db, set) + QStringLiteral("), ") +
                       db.jsonArrayOf(set.storedColumns) + QStringLiteral(" from ") + set.table,
                   {id}))
        return false;
    return dropOldest(db, set);
}

std::optional<QList<KeptBatch>> keptBatches(DBAccess& db, const DataSet& set) {
    auto rs = db.query(QStringLiteral("select id,replaced_at,reason,file_name,user_name,"
                                      "record_count,total_amt from replaced_batch "
                                      "where data_set=? order by id desc"),
                       {set.key});
    if (!rs) return std::nullopt;
    QList<KeptBatch> kept;
    for (; !rs->eof(); rs->moveNext())
        kept.append({rs->value(QStringLiteral("id")).toLongLong(),
                     rs->text(QStringLiteral("replaced_at")), rs->text(QStringLiteral("reason")),
                     rs->text(QStringLiteral("file_name")), rs->text(QStringLiteral("user_name")),
                     rs->value(QStringLiteral("record_count")).toInt(),
                     rs->value(QStringLiteral("total_amt")).toLongLong()});
    return kept;
}

QString keptTimeText(const KeptBatch& kept) {
    const QDateTime at = QDateTime::fromString(kept.replacedAt, Qt::ISODate);
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : kept.replacedAt;
}

QString keptReasonText(const KeptBatch& kept) {
    QString text;
    if (kept.reason == kReplacedByImport)
        text = QStringLiteral("导入清单");
    else if (kept.reason == kReplacedByLoad)
        text = QStringLiteral("上传文件导入");
    else if (kept.reason == kReplacedByNew)
        text = QStringLiteral("新建");
    else if (kept.reason == kReplacedByRestore)
        text = QStringLiteral("恢复以前的批次");
    else
        text = kept.reason;
    if (!kept.fileName.isEmpty())
        text += QStringLiteral("（") + kept.fileName + QStringLiteral("）");
    return text;
}

RestoreOutcome restoreBatch(DBAccess& db, UserInterface& ui, const DataSet& set, qint64 id) {
    if (!team::mayChangeBatch(db, ui, set.key)) return RestoreOutcome::Refused;
    // Every record counts, also one without an amount, which the totals leave out.
    const auto held = db.query(QStringLiteral("select count(*) as n from ") + set.table);
    const auto failed = [&] {
        if (db.inTransaction()) db.rollback();
        ui.message(QStringLiteral("恢复以前的批次失败，数据库发生错误"));
        return RestoreOutcome::Failed;
    };
    if (!held || held->eof()) return failed();
    if (held->value(QStringLiteral("n")).toLongLong() > 0 && !ui.question(kReplaceBatchQuestion))
        return RestoreOutcome::Cancelled;
    if (!db.beginTrans()) {
        // Another desk holding the store is no fault of the store.
        if (db.busy()) {
            ui.message(kStoreInUseMessage, kAppCaption, MsgIcon::Warning);
            return RestoreOutcome::Failed;
        }
        return failed();
    }
    // Asked again inside the transaction: the batch may have been submitted
    // from another desk while the question was open.
    if (!team::mayChangeBatch(db, ui, set.key)) {
        db.rollback();
        return RestoreOutcome::Refused;
    }
    auto found = db.query(QStringLiteral("select record_count,total_amt from replaced_batch "
                                         "where id=? and data_set=?"),
                          {id, set.key});
    if (!found) return failed();
    if (found->eof()) {
        db.rollback();
        ui.message(QStringLiteral("该批次已不在以前的批次中，无法恢复"));
        return RestoreOutcome::Missing;
    }
    const int count = found->value(QStringLiteral("record_count")).toInt();
    const qint64 totalFen = found->value(QStringLiteral("total_amt")).toLongLong();
    // The kept records are read before anything is kept or dropped: keeping
    // the current batch may drop the oldest, which may be this one.
    auto records = db.query(
        QStringLiteral("select fields from replaced_record where batch_id=? order by record_no"),
        {id});
    if (!records || records->recordCount() != count) return failed();
    if (!db.remove(QStringLiteral("delete from replaced_record where batch_id=?"), {id}) ||
        !db.remove(QStringLiteral("delete from replaced_batch where id=?"), {id}) ||
        !keepReplacedBatch(db, set, kReplacedByRestore, QString()) ||
        !db.remove(QStringLiteral("delete from ") + set.table) ||
        !putBack(db, set, records->rows()) ||
        !team::batchChanged(db, set.key, kReplacedByRestore,
                            QStringLiteral("%1条记录").arg(count)) ||
        !db.commit())
        return failed();
    ui.message(QStringLiteral("已恢复以前的批次：%1笔，金额合计%2元")
                   .arg(count)
                   .arg(formatAmount(fenToYuanText(totalFen))));
    return RestoreOutcome::Restored;
}

}  // namespace batch
