#include "batch/BatchImport.h"

#include <QFile>
#include <QRegularExpression>
#include <climits>
#include <cstring>

#include "common/TextCodec.h"
#include "common/UserInterface.h"
#include "common/XmlEscape.h"
#include "store/DBAccess.h"

namespace batchimport {

QList<ListLine> splitListLines(const QString& text) {
    QList<ListLine> lines;
    int start = 0;
    int lineNo = 1;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        if (text.at(i) != QLatin1Char('\r')) continue;
        lines.append({lineNo++, text.mid(start, i - start)});
        if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < n) lines.append({lineNo, text.mid(start)});
    return lines;
}

namespace {

constexpr qint64 kListChunkBytes = 64 * 1024;

// Whether the bytes of a line clean to nothing but empty fields: commas,
// quotes, blanks and the characters cleaning deletes. A spreadsheet writes its
// empty rows so (",,,,,,"). All of them are ASCII and no byte of a GBK or
// UTF-8 character, so the bytes tell before the encoding is known.
bool isBlankLine(const char* data, qint64 size) {
    for (qint64 i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != ',' && c != '"' && c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

// Splits the bytes of a list into lines at one line end, CR (with CR LF as
// one) or LF. The heading is passed over, never held, whatever it holds;
// empty and blank lines are only counted; record lines are kept as bytes.
// When `countBeyond` is set, the lines after the first record beyond the
// last line are read on to the end and their records counted, never held.
class LineSplitter {
public:
    LineSplitter(char lineEnd, int lastRecordLine, bool countBeyond)
        : m_lineEnd(lineEnd), m_lastRecordLine(lastRecordLine), m_countBeyond(countBeyond) {}

    // Takes the next bytes of the file; false once no more are wanted.
    bool take(const char* data, qint64 size) {
        qint64 i = 0;
        while (i < size && !m_done) {
            if (m_afterCr) {
                m_afterCr = false;
                if (data[i] == '\n') {
                    ++i;
                    continue;
                }
            }
            const auto* found =
                static_cast<const char*>(memchr(data + i, m_lineEnd, size_t(size - i)));
            const qint64 end = found ? found - data : size;
            if (m_lineNo > 1) {
                if (m_counting) {
                    m_lineBlank = m_lineBlank && isBlankLine(data + i, end - i);
                } else {
                    if (m_line.size() + (end - i) > kMaxListLineBytes) {
                        stopAtLongLine();
                        return false;
                    }
                    m_line.append(data + i, end - i);
                }
            }
            if (!found) return true;
            i = end + 1;
            m_afterCr = m_lineEnd == '\r';
            endLine();
        }
        return !m_done;
    }

    // The file has ended: a last line without a line end is a line.
    void finish() {
        if (m_done) return;
        if (m_counting ? !m_lineBlank : !m_line.isEmpty()) endLine();
    }

    // The file goes on beyond what a list may hold: it ends in the line
    // being read, unless reading had already ended. Only counted lines go
    // uncounted then.
    void stopAtLongLine() {
        if (m_done) return;
        if (!m_counting) m_tooLongLine = m_lineNo;
        m_done = true;
    }

    const QList<QByteArray>& lines() const { return m_lines; }
    const QList<int>& lineNos() const { return m_lineNos; }
    int tooLongLine() const { return m_tooLongLine; }
    int countedBeyond() const { return m_beyond; }

private:
    void endLine() {
        const int lineNo = m_lineNo++;
        if (lineNo > 1 && m_counting) {
            if (!m_lineBlank) ++m_beyond;
        } else if (lineNo > 1 && !isBlankLine(m_line.constData(), m_line.size())) {
            m_lines.append(m_line);
            m_lineNos.append(lineNo);
            // The first record beyond the last line is kept: the import
            // refuses it by name.
            if (lineNo > m_lastRecordLine) (m_countBeyond ? m_counting : m_done) = true;
        }
        m_line.clear();
        m_lineBlank = true;
    }

    char m_lineEnd;
    int m_lastRecordLine;
    bool m_countBeyond;
    int m_lineNo = 1;
    bool m_afterCr = false;
    bool m_done = false;
    bool m_counting = false;
    bool m_lineBlank = true;  // while counting: the line read so far is blank
    int m_beyond = 0;
    int m_tooLongLine = 0;
    QByteArray m_line;
    QList<QByteArray> m_lines;
    QList<int> m_lineNos;
};

// Reads a list's lines while the file is read. Lines end at CR (CR LF as
// one, a lone LF staying inside its line, as a spreadsheet's in-cell break
// does); a list without any CR has LF line ends. Both splittings run until
// the first CR decides.
class ListLineCollector {
public:
    ListLineCollector(int lastRecordLine, bool countBeyond)
        : m_byCr('\r', lastRecordLine, countBeyond), m_byLf('\n', lastRecordLine, countBeyond) {}

    // Takes the next bytes of the file; false once no more are wanted.
    bool take(const char* data, qint64 size) {
        if (m_start.size() < 3) m_start.append(data, qMin<qint64>(size, 3 - m_start.size()));
        m_bytesRead += size;
        if (!m_sawCr) {
            m_sawCr = memchr(data, '\r', size_t(size)) != nullptr;
            // Up to its first CR, a file is its heading to the CR splitting.
            if (!m_sawCr) {
                m_byLf.take(data, size);
                return withinBound();
            }
        }
        return m_byCr.take(data, size) && withinBound();
    }

    // The file has ended.
    void finish() {
        m_byCr.finish();
        m_byLf.finish();
    }

    // The record lines as text, read in the encoding their bytes decide (a
    // byte-order mark at the start of the file decides alone). A line whose
    // bytes do not read so is marked, for the import to refuse in its turn.
    QList<ListLine> lines() const {
        const LineSplitter& split = m_sawCr ? m_byCr : m_byLf;
        const QByteArray mark("\xEF\xBB\xBF");
        QByteArray all = m_start.startsWith(mark) ? mark : QByteArray();
        for (const QByteArray& line : split.lines()) all += line + '\n';
        const textcodec::ListEncoding encoding =
            textcodec::detectListEncoding(all) == textcodec::ListEncoding::Gb18030
                ? textcodec::ListEncoding::Gb18030
                : textcodec::ListEncoding::Utf8;
        QList<ListLine> out;
        out.reserve(split.lines().size() + 1);
        for (int i = 0; i < split.lines().size(); ++i) {
            bool decoded = true;
            const QString text = textcodec::decodeListAs(split.lines()[i], encoding, &decoded);
            // Replacement characters would end up in names and accounts.
            out.append({split.lineNos()[i], decoded ? text : QString(), false, !decoded});
        }
        if (split.tooLongLine()) out.append({split.tooLongLine(), QString(), true, false});
        return out;
    }

    // The records of the file: those held and those counted beyond them.
    int recordCount() const {
        const LineSplitter& split = m_sawCr ? m_byCr : m_byLf;
        return int(split.lines().size()) + (split.tooLongLine() ? 1 : 0) + split.countedBeyond();
    }

private:
    // A list is read to its end to learn whether it holds a CR, and its
    // heading is passed over whatever its length; only a device without end
    // is stopped, where no list can go on.
    bool withinBound() {
        if (m_bytesRead <= kMaxListBytes) return true;
        m_byCr.stopAtLongLine();
        if (!m_sawCr) m_byLf.stopAtLongLine();
        return false;
    }

    LineSplitter m_byCr;
    LineSplitter m_byLf;
    bool m_sawCr = false;
    qint64 m_bytesRead = 0;
    QByteArray m_start;  // the first bytes of the file, for a byte-order mark
};

}  // namespace

std::optional<QList<ListLine>> readListRecords(const QString& path, int lastRecordLine,
                                               int* recordsInFile) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return readListRecords(file, lastRecordLine, recordsInFile);
}

std::optional<QList<ListLine>> readListRecords(QIODevice& device, int lastRecordLine,
                                               int* recordsInFile) {
    ListLineCollector collector(lastRecordLine, recordsInFile != nullptr);
    QByteArray chunk(kListChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = device.read(chunk.data(), kListChunkBytes);
        if (got < 0) return std::nullopt;
        if (got == 0) {
            collector.finish();
            break;
        }
        if (!collector.take(chunk.constData(), got)) break;
    }
    if (recordsInFile) *recordsInFile = collector.recordCount();
    return collector.lines();
}

QString cleanField(const QString& field) {
    QString text = field;
    text.replace(QLatin1Char('"'), QLatin1Char(' '));
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' ')) ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' ')) --end;
    text = text.mid(begin, end - begin);
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text;
}

QStringList splitFields(const QString& line) {
    QStringList fields = line.split(QLatin1Char(','));
    for (QString& field : fields) field = cleanField(field);
    return fields;
}

std::optional<QStringList> recordFields(const ListLine& line, int fieldCount) {
    if (line.tooLong || line.undecodable) return std::nullopt;
    QStringList fields = splitFields(line.text);
    if (!isRecordOfFields(fields, fieldCount)) return std::nullopt;
    return fields;
}

bool isRecordOfFields(const QStringList& fields, int fieldCount) {
    if (fields.size() != fieldCount) return false;
    // Each field ends up in a signed XML file.
    for (const QString& field : fields)
        if (!isXmlText(field)) return false;
    return true;
}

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

ListCheckReport checkList(
    const QString& path, const ListLayout& layout, const QString& readFailure,
    RecordNumbering numbering,
    const std::function<RecordVerdict(const ListRecord&, int n)>& checkRecord) {
    ListCheckReport report;
    report.maxRecords = layout.lastRecordLine - 1;
    // Read as the import reads it: CSV or workbook, with the same refusals;
    // the records beyond the limit are only counted.
    const ListReading reading = readList(path, layout, true);
    if (!reading.read) {
        report.failure = reading.refusal.isEmpty() ? readFailure : reading.refusal;
        return report;
    }
    report.read = true;
    report.sheet = reading.sheet;
    report.fileRecords = reading.fileRecords;
    for (int index = 0; index < reading.records.size(); ++index) {
        const ListRecord& record = reading.records.at(index);
        const int n = numbering == RecordNumbering::ByRecord ? index + 1 : record.lineNo - 1;
        const RecordVerdict verdict = checkRecord(record, n);
        ++report.records;
        if (verdict.kind == RecordVerdict::Stored) continue;
        const QString message = verdict.kind == RecordVerdict::Unexpected
                                    ? readFailure
                                    : verdict.messages.join(QLatin1Char('\n'));
        report.problems.append({n, record.lineNo, message});
    }
    return report;
}

QString checkSummary(const ListCheckReport& report) {
    QString text;
    if (!report.sheet.isEmpty())
        text += QStringLiteral("读取工作表“") + report.sheet + QStringLiteral("”；");
    if (report.fileRecords > report.records)
        text += QStringLiteral(
                    "清单共有%1条记录，超过最大处理数（最多%2条，记录须在第%3行以内），"
                    "只检查到超出的第一条；")
                    .arg(report.fileRecords)
                    .arg(report.maxRecords)
                    .arg(report.maxRecords + 1);
    if (report.problems.isEmpty())
        return text + QStringLiteral("共%1条记录，全部通过检查").arg(report.records);
    return text + QStringLiteral("共检查%1条记录，其中%2条有错误")
                      .arg(report.records)
                      .arg(report.problems.size());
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

QString recordMessage(int n, const QString& text) {
    return QStringLiteral("第") + QString::number(n) + text;
}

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
    {
        Progress progress(ui, plan.progressLabel, source.total());
        for (int index = 0; source.next(); ++index) {
            const RecordVerdict verdict = storeRecord(index);
            if (verdict.kind == RecordVerdict::Stored) {
                progress.step(index, source.done());
                continue;
            }
            db.rollback();
            if (!source.readable()) return unreadable();
            if (verdict.kind == RecordVerdict::Unexpected) {
                ui.message(plan.readFailure);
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
    if (!db.commit()) {
        db.rollback();
        ui.message(plan.readFailure);
        return ReplaceOutcome::Failed;
    }
    if (afterCommit) afterCommit();
    return ReplaceOutcome::Committed;
}

ReplaceOutcome replaceDataSet(DBAccess& db, UserInterface& ui, const ReplacePlan& plan,
                              int recordCount,
                              const std::function<RecordVerdict(int index)>& storeRecord,
                              const std::function<void()>& afterCommit) {
    IndexSource source(recordCount);
    return replaceDataSet(db, ui, plan, source, storeRecord, afterCommit);
}

}  // namespace batchimport
