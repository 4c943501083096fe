#include "batch/BatchImport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <climits>

#include "common/Amount.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Team.h"

namespace batchimport {

RecordFileStream::RecordFileStream(const QString& path, const QStringList& fields,
                                   const QString& recordElement)
    : m_reader(path, recordElement, fields) {}

bool RecordFileStream::next() { return m_reader.next(&m_values); }

bool RecordFileStream::readable() {
    if (m_reader.status() == XmlRecordReader::Status::Reading) return m_reader.readToEnd();
    return m_reader.status() == XmlRecordReader::Status::Complete;
}

std::optional<QString> confirmAndChooseFile(UserInterface& ui, const ImportSteps& steps) {
    if (steps.listShowsData && !ui.question(kReplaceQuestion)) return std::nullopt;
    return steps.chooseFile ? steps.chooseFile() : QString();
}

OpenedList openList(UserInterface& ui, const ImportSteps& steps, const ListLayout& layout,
                    const QString& readFailure) {
    OpenedList list;
    const auto chosen = confirmAndChooseFile(ui, steps);
    if (!chosen) {
        list.status = OpenedList::Cancelled;
        return list;
    }
    if (chosen->trimmed().isEmpty()) {
        ui.message(QStringLiteral("未选择导入文件"));
        list.status = OpenedList::NoFile;
        return list;
    }
    // Reading stops at the first record beyond the limit, which is refused.
    ListReading reading = readList(*chosen, layout);
    if (!reading.read) {
        ui.message(reading.refusal.isEmpty() ? readFailure : reading.refusal);
        list.status = OpenedList::Failed;
        return list;
    }
    list.path = *chosen;
    list.records = std::move(reading.records);
    list.sheet = reading.sheet;
    return list;
}

bool StoreTarget::insert(const QString& sql, const QVariantList& params) {
    return m_db.insert(sql, params);
}

bool CheckTarget::insert(const QString& sql, const QVariantList& params) {
    // The n-th "?" of the statement binds params[n - 1]; those that stand
    // inside yuan_to_fen( ) are converted by the store, which refuses what
    // yuanTextToFen refuses.
    static const QLatin1String kConvert("yuan_to_fen(");
    int param = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql.at(i) != QLatin1Char('?')) continue;
        const bool converted =
            i >= kConvert.size() &&
            QStringView(sql).sliced(i - kConvert.size(), kConvert.size()) == kConvert;
        const QVariant value = params.value(param++);
        if (converted && !value.isNull() && value.typeId() == QMetaType::QString &&
            !yuanTextToFen(value.toString()))
            return false;
    }
    return true;
}

QString withSheetRead(const QString& message, const QString& sheet) {
    if (sheet.isEmpty()) return message;
    return message + QStringLiteral("（读取工作表“") + sheet + QStringLiteral("”）");
}

QString roundToFenAdvice(const QString& amount) {
    static const QRegularExpression manyDecimals(QStringLiteral("^[+-]?[0-9]*\\.[0-9]{3,}$"));
    const QString text = amount.trimmed();
    if (!manyDecimals.match(text).hasMatch()) return QString();
    return QStringLiteral("（“") + text +
           QStringLiteral("”多于两位小数，请在电子表格中用ROUND(…,2)将金额舍入到分后重新保存）");
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString insertFailedMessage(int n) {
    return QStringLiteral("添加第") + QString::number(n) +
           QStringLiteral("条记录中时发生错误，文件导入被中止");
}

namespace {

// Smaller runs (records, or KiB of a file) finish before a bar would show.
constexpr int kProgressFrom = 1000;
constexpr int kProgressEvery = 256;

// Shows the progress of a long run and ends it on every way out.
class Progress {
public:
    Progress(UserInterface& ui, const QString& label, qint64 maximum)
        : m_ui(ui), m_active(maximum >= kProgressFrom && maximum <= INT_MAX) {
        if (m_active) m_ui.progressStart(label, int(maximum));
    }
    ~Progress() {
        if (m_active) m_ui.progressEnd();
    }
    // After the record `index` (from 0), reached `position`.
    void step(int index, qint64 position) {
        if (m_active && (index + 1) % kProgressEvery == 0) m_ui.progressStep(int(position));
    }

private:
    UserInterface& m_ui;
    bool m_active;
};

// Records already in memory, by index.
class IndexSource final : public RecordSource {
public:
    explicit IndexSource(int count) : m_count(count) {}
    bool next() override { return ++m_index < m_count; }
    bool readable() override { return true; }
    qint64 done() const override { return m_index + 1; }
    qint64 total() const override { return m_count; }

private:
    int m_count;
    int m_index = -1;
};

}  // namespace

ReplaceOutcome replaceDataSet(DBAccess& db, UserInterface& ui, const ReplacePlan& plan,
                              RecordSource& source,
                              const std::function<RecordVerdict(int index)>& storeRecord,
                              const std::function<void()>& afterCommit) {
    if (!db.beginTrans()) {
        // Another desk's change held the store longer than a store waits:
        // no file was at fault.
        ui.message(db.busy() ? kStoreInUseMessage : plan.readFailure);
        return ReplaceOutcome::Failed;
    }
    if (!plan.dataSet.isEmpty() && !team::mayChangeBatch(db, ui, plan.dataSet)) {
        db.rollback();
        return ReplaceOutcome::Refused;
    }
    // The batch replaced is kept first, in the same transaction: a
    // rolled-back replace keeps nothing, and a replaced batch is kept.
    const batch::DataSet* set = batch::findDataSet(plan.dataSet);
    if (set && !batch::keepReplacedBatch(db, *set, plan.action, plan.fileName)) {
        db.rollback();
        ui.message(plan.readFailure);
        return ReplaceOutcome::Failed;
    }
    if (!db.remove(plan.clearStatement)) {
        db.rollback();
        ui.message(QStringLiteral("清除原有数据时发生错误，文件导入被中止"));
        return ReplaceOutcome::Stopped;
    }
    const auto unreadable = [&] {
        if (!plan.unreadable.isEmpty()) ui.message(plan.unreadable);
        return ReplaceOutcome::Unreadable;
    };
    int stored = 0;
    {
        Progress progress(ui, plan.progressLabel, source.total());
        for (int index = 0; source.next(); ++index) {
            const RecordVerdict verdict = storeRecord(index);
            if (verdict.kind == RecordVerdict::Stored) {
                ++stored;
                progress.step(index, source.done());
                continue;
            }
            db.rollback();
            if (!source.readable()) return unreadable();
            if (verdict.kind == RecordVerdict::Unexpected) {
                // Another desk's change at the same moment the store has told.
                if (!db.conflicted()) ui.message(plan.readFailure);
                return ReplaceOutcome::Failed;
            }
            for (const QString& message : verdict.messages) ui.message(message);
            return ReplaceOutcome::Stopped;
        }
        if (!source.readable()) {
            db.rollback();
            return unreadable();
        }
    }
    const bool noted =
        plan.dataSet.isEmpty() ||
        team::batchChanged(db, plan.dataSet, plan.action, QStringLiteral("%1条记录").arg(stored));
    if (!noted || !db.commit()) {
        // Met by another desk's change at the same moment, nothing of the
        // import stays: the user is told so (by the store when a statement
        // met it), and may import again. No file was at fault.
        const bool busy = db.conflicted();
        if (db.inTransaction()) db.rollback();
        if (!busy)
            ui.message(plan.readFailure);
        else if (noted)
            ui.message(kBusyMessage);
        return ReplaceOutcome::Failed;
    }
    if (afterCommit) afterCommit();
    return ReplaceOutcome::Committed;
}

bool mayReplace(DBAccess& db, UserInterface& ui, const QString& dataSet) {
    return team::mayChangeBatch(db, ui, dataSet);
}

ReplaceOutcome replaceDataSet(DBAccess& db, UserInterface& ui, const ReplacePlan& plan,
                              int recordCount,
                              const std::function<RecordVerdict(int index)>& storeRecord,
                              const std::function<void()>& afterCommit) {
    IndexSource source(recordCount);
    return replaceDataSet(db, ui, plan, source, storeRecord, afterCommit);
}

}  // namespace batchimport
