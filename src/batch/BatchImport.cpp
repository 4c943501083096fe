#include "batch/BatchImport.h"

#include <QFile>
#include <QRegularExpression>

#include "common/TextCodec.h"
#include "common/UserInterface.h"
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

QList<ListLine> listRecordLines(const QString& text) {
    QList<ListLine> records;
    for (ListLine& line : splitListLines(text))
        if (line.lineNo > 1 && !line.text.isEmpty()) records.append(std::move(line));
    return records;
}

std::optional<QString> readListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    const bool readOk = file.error() == QFileDevice::NoError;
    file.close();
    if (!readOk) return std::nullopt;
    bool decoded = true;
    const QString text = textcodec::decodeList(bytes, &decoded);
    // Replacement characters would end up in names and accounts: refuse the
    // file rather than store a guess.
    if (!decoded) return std::nullopt;
    return text;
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
    // A field ends up in a signed XML file, which cannot carry the other
    // control characters either.
    return removeNonXmlChars(text);
}

QStringList splitFields(const QString& line) {
    QStringList fields = line.split(QLatin1Char(','));
    for (QString& field : fields) field = cleanField(field);
    return fields;
}

namespace {

// The document in UTF-8 with a declaration that says so, when it is declared in
// one of the Chinese national encodings. libxml2 converting such a document
// itself stops at about 10 MB ("Huge input lookup"), which a batch of 32,767
// records exceeds; reading UTF-8 from memory has no such limit. Nothing when
// the bytes are not valid in the declared encoding.
std::optional<QByteArray> asUtf8Document(const QByteArray& bytes) {
    if (!bytes.startsWith("<?xml")) return bytes;
    const int end = bytes.indexOf("?>");
    if (end < 0) return bytes;
    static const QRegularExpression encodingRe(
        QStringLiteral(R"(encoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
    const QString declaration = QString::fromLatin1(bytes.left(end));
    const auto match = encodingRe.match(declaration);
    if (!match.hasMatch()) return bytes;
    const QString encoding = match.captured(1).toUpper();
    if (encoding != QLatin1String("GB2312") && encoding != QLatin1String("GBK") &&
        encoding != QLatin1String("CP936") && encoding != QLatin1String("GB18030"))
        return bytes;
    bool ok = false;
    const QString text = textcodec::fromGb18030(bytes.mid(end), &ok);
    if (!ok) return std::nullopt;
    QString head = declaration;
    head.replace(match.capturedStart(1), match.capturedLength(1), QStringLiteral("UTF-8"));
    return (head + text).toUtf8();
}

}  // namespace

std::optional<RecordFile> loadRecordFile(const QString& path, const QString& recordElement) {
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = input.readAll();
    const bool readOk = input.error() == QFileDevice::NoError;
    input.close();
    if (!readOk) return std::nullopt;
    const auto utf8 = asUtf8Document(bytes);
    if (!utf8) return std::nullopt;

    RecordFile file;
    file.document = XmlDocument::parse(*utf8);
    if (!file.document.isValid()) return std::nullopt;
    file.records = elementsByName(file.document.root(), recordElement);
    return file;
}

QStringList recordFields(_xmlNode* record, const QStringList& names) {
    QStringList values;
    values.reserve(names.size());
    for (const QString& name : names) values << getNodeText(record, name, QString()).trimmed();
    return values;
}

std::optional<QString> confirmAndChooseFile(UserInterface& ui, const ImportSteps& steps) {
    if (steps.listShowsData && !ui.question(kReplaceQuestion)) return std::nullopt;
    return steps.chooseFile ? steps.chooseFile() : QString();
}

QString recordMessage(int n, const QString& text) {
    return QStringLiteral("第") + QString::number(n) + text;
}

QString insertFailedMessage(int n) {
    return QStringLiteral("添加第") + QString::number(n) +
           QStringLiteral("条记录中时发生错误，文件导入被中止");
}

namespace {

constexpr int kProgressFrom = 1000;  // smaller runs finish before a bar would show
constexpr int kProgressEvery = 256;

// Shows the progress of a long run and ends it on every way out.
class Progress {
public:
    Progress(UserInterface& ui, const QString& label, int maximum)
        : m_ui(ui), m_active(maximum >= kProgressFrom) {
        if (m_active) m_ui.progressStart(label, maximum);
    }
    ~Progress() {
        if (m_active) m_ui.progressEnd();
    }
    void step(int position) {
        if (m_active && position % kProgressEvery == 0) m_ui.progressStep(position);
    }

private:
    UserInterface& m_ui;
    bool m_active;
};

}  // namespace

ReplaceOutcome replaceDataSet(DBAccess& db, UserInterface& ui, const ReplacePlan& plan,
                              int recordCount,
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
    {
        Progress progress(ui, plan.progressLabel, recordCount);
        for (int i = 0; i < recordCount; ++i) {
            const RecordVerdict verdict = storeRecord(i);
            if (verdict.kind == RecordVerdict::Stored) {
                progress.step(i + 1);
                continue;
            }
            db.rollback();
            if (verdict.kind == RecordVerdict::Unexpected) {
                ui.message(plan.readFailure);
                return ReplaceOutcome::Failed;
            }
            for (const QString& message : verdict.messages) ui.message(message);
            return ReplaceOutcome::Stopped;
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

}  // namespace batchimport
