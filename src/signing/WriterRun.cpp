#include "signing/WriterRun.h"

#include <vector>

#include "common/FileChooser.h"
#include "common/Identifiers.h"
#include "common/SaveTarget.h"
#include "common/UserInterface.h"
#include "common/XmlEscape.h"
#include "signing/GbkBytes.h"
#include "store/DBAccess.h"

namespace {

const QString kSigningFailed = QStringLiteral("数据签名失败");
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");

// Order numbers are 16-bit in the upload format.
constexpr int kMaxRecords = 32767;
// Bytes gathered before one write: few large writes, bounded memory.
constexpr qsizetype kChunkBytes = 256 * 1024;
// Runs shorter than this end before a progress bar would be seen.
constexpr int kProgressFrom = 2000;
constexpr int kProgressEvery = 500;

// "<name>" and "</name>" in code page 936.
struct Tags {
    Tags() = default;
    explicit Tags(const QString& elementName) : name(elementName) {
        GbkBuffer bytes(name.size() * 2 + 3);
        bytes.addByte('<');
        bytes.addText(name);
        bytes.addByte('>');
        open = bytes.take();
        close = QByteArray("</") + open.sliced(1);
    }
    QString name;
    QByteArray open;
    QByteArray close;
};

// The tags of a record's elements by their place in the record, encoded once:
// a profile names the same elements in the same order for every record, which
// is 32,767 times in the largest file. A different name at a place is encoded
// afresh, so any profile gets its own tags.
class RecordTags {
public:
    const Tags& at(qsizetype place, const QString& name) {
        if (place >= qsizetype(m_tags.size())) m_tags.resize(size_t(place) + 1);
        Tags& tags = m_tags[size_t(place)];
        if (tags.open.isEmpty() || tags.name != name) tags = Tags(name);
        return tags;
    }

private:
    std::vector<Tags> m_tags;
};

// The output file of one run, written in code page 936 as it is built. Every
// write and the final rename are checked; until the run completes, an older
// file at the path keeps its content, and a failed run removes only what it
// wrote aside.
class UploadFile {
public:
    explicit UploadFile(const QString& path) : m_file(path), m_pending(kChunkBytes + 4096) {}

    bool open() { return m_file.open(); }

    void line(int tabs, QStringView text) {
        addTabs(tabs);
        m_pending.addText(text);
        endLine();
    }

    // An element line, "<name>content</name>" with the content escaped. The
    // element's bytes also go to `document`, when given: the upload document
    // is the file without its indentation and line ends, so each element is
    // encoded once for both.
    void element(int tabs, const Tags& tags, QStringView value, GbkBuffer* document = nullptr) {
        addTabs(tabs);
        const qsizetype start = m_pending.size();
        m_pending.addBytes(tags.open);
        m_pending.addContent(value);
        m_pending.addBytes(tags.close);
        if (document) document->addBytes(m_pending.view(start));
        endLine();
    }

    bool finish() {
        writePending();
        return m_file.commit();
    }

    bool ok() const { return m_file.ok(); }

    void discard() {
        m_pending.clear();
        m_file.cancel();
    }

private:
    void addTabs(int tabs) {
        for (int i = 0; i < tabs; ++i) m_pending.addByte('\t');
    }

    void endLine() {
        m_pending.addByte('\r');
        m_pending.addByte('\n');
        if (m_pending.size() >= kChunkBytes) writePending();
    }

    void writePending() {
        m_file.write(m_pending.view());
        m_pending.clear();
    }

    ReplacingFile m_file;
    GbkBuffer m_pending;  // bytes gathered for the next write
};

// Ends the progress display on every way out.
class Progress {
public:
    Progress(UserInterface& ui, int records) : m_ui(ui), m_shown(records >= kProgressFrom) {
        if (m_shown) m_ui.progressStart(QStringLiteral("正在生成上传文件"), records);
    }
    ~Progress() {
        if (m_shown) m_ui.progressEnd();
    }
    void step(int done) {
        if (m_shown && done % kProgressEvery == 0) m_ui.progressStep(done);
    }

private:
    UserInterface& m_ui;
    bool m_shown;
};

QString unwritableRecordMessage(int orderNo) {
    return QStringLiteral("第") + QString::number(orderNo) +
           QStringLiteral("条记录含有不能写入上传文件的控制字符，请修改该记录后重新生成");
}

}  // namespace

void RecordColumns::moveTo(const RecordSet& records, int orderNo) {
    if (orderNo == 1 || m_indexes.isEmpty()) {
        m_indexes.clear();
        for (const char* name : std::as_const(m_names))
            m_indexes << records.columnIndex(QLatin1String(name));
    }
    m_row = &records.rows()[size_t(orderNo - 1)];
}

bool RecordColumns::isNull(int column) const {
    const int index = m_indexes.value(column, -1);
    return !m_row || index < 0 || (*m_row)[size_t(index)].isNull();
}

QString RecordColumns::text(int column) const {
    return isNull(column) ? QString() : (*m_row)[size_t(m_indexes[column])].toString();
}

WriterOutcome runWriter(DBAccess& db, UserInterface& ui, const WriterProfile& profile,
                        const WriterInput& input, const SigningComponentFactory& factory,
                        QString* writtenPath) {
    std::unique_ptr<UploadFile> file;
    // The general failure path: the file goes before the message is shown, so
    // that nothing is left behind even if the program ends meanwhile.
    auto fail = [&](bool signingFailed) {
        if (file) file->discard();
        if (signingFailed) ui.message(kSigningFailed);
        ui.message(profile.failure);
        return WriterOutcome::Failed;
    };

    // One component for the whole run, asked before anything else: a missing
    // one ends the run before any chooser.
    std::unique_ptr<SigningComponent> signer = factory ? factory() : nullptr;
    if (!signer || !signer->prepare()) return fail(false);

    // The date of the run, in the summary and in every record.
    const QString dateText =
        input.date.value_or(QDate::currentDate()).toString(QStringLiteral("yyyyMMdd"));

    if (input.gridRows < 2) {
        ui.message(profile.nothingToWrite);
        return WriterOutcome::NothingToWrite;
    }
    if (profile.blankFirstRowStops && input.firstCell.trimmed().isEmpty())
        return WriterOutcome::NothingToWrite;
    if (profile.refusal) {
        if (const QString why = profile.refusal(db); !why.isEmpty()) {
            ui.message(why);
            return WriterOutcome::Failed;
        }
    }

    const QString path =
        input.presetPath ? *input.presetPath : getSaveFileName(ui, profile.extension);
    if (path.trimmed().isEmpty()) return WriterOutcome::Cancelled;
    if (!checkSaveTargets(ui, db.databasePath(), {path})) return WriterOutcome::Failed;

    std::optional<RecordSet> records = db.query(profile.query);
    if (!records || records->recordCount() == 0) {
        ui.message(profile.nothingToWrite);
        return WriterOutcome::NothingToWrite;
    }

    // The new file is written aside: an older file at the path stays as it
    // was until the run completes, and a failure removes only the new one.
    file = std::make_unique<UploadFile>(path);
    if (!file->open()) return fail(false);
    if (records->recordCount() > kMaxRecords) return fail(false);

    // The upload document holds the same elements as the file, without any
    // whitespace, for the digest. A record takes some 500 bytes; room for
    // twice that costs nothing until it is written to.
    const QString rootOpen = QLatin1Char('<') + profile.rootElement + QLatin1Char('>');
    const QString rootClose = QStringLiteral("</") + profile.rootElement + QLatin1Char('>');
    GbkBuffer document(1024 + qsizetype(records->recordCount()) * 1024);
    document.addText(kDeclaration);
    document.addText(rootOpen);
    document.addText(u"<Summary>");
    file->line(0, kDeclaration);
    file->line(0, rootOpen);
    file->line(1, u"<Summary>");
    file->element(2, Tags(QStringLiteral("CurrencyType")), QStringLiteral("01"), &document);
    file->element(2, Tags(QStringLiteral("Date")), dateText, &document);
    file->element(2, Tags(QStringLiteral("SumMoney")), input.panelTotal, &document);
    file->element(2, Tags(QStringLiteral("SumRecords")), input.panelCount, &document);
    file->line(1, u"</Summary>");
    file->line(1, u"<RecordList>");
    document.addText(u"</Summary><RecordList>");

    {
        Progress progress(ui, records->recordCount());
        RecordTags tags;
        int orderNo = 0;
        for (records->moveFirst(); !records->eof(); records->moveNext()) {
            ++orderNo;
            const auto elements = profile.recordElements(*records, orderNo, dateText);
            if (!elements) return fail(false);
            // A control character would make the signed file unreadable as
            // XML: the user has to correct the record first.
            for (const auto& element : *elements) {
                if (!isXmlText(element.second)) {
                    file->discard();
                    ui.message(unwritableRecordMessage(orderNo));
                    return fail(false);
                }
            }
            file->line(2, u"<Record>");
            document.addText(u"<Record>");
            for (qsizetype i = 0; i < elements->size(); ++i) {
                const auto& [name, value] = elements->at(i);
                file->element(3, tags.at(i, name), value, &document);
            }
            file->line(2, u"</Record>");
            document.addText(u"</Record>");
            progress.step(orderNo);
        }
    }
    file->line(1, u"</RecordList>");
    if (!file->ok()) return fail(false);
    records.reset();

    document.addText(u"</RecordList>");
    document.addText(rootClose);

    // The signing calls, in their order.
    ui.message(profile.signingPrompt);
    QString digest;
    if (!signer->digest(document.take(), &digest)) return fail(false);
    const QString digestText = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
                               QStringLiteral("<T><D><M><k>总金额:</k><v>") + input.panelTotal +
                               QStringLiteral("</v></M>") + QStringLiteral("<M><k>总笔数:</k><v>") +
                               input.panelCount + QStringLiteral("</v></M></D><E>") +
                               QStringLiteral("<M><k>digestedData:</k><v>") + digest +
                               QStringLiteral("</v></M></E></T>");
    if (!signer->selectCertificate(QStringLiteral("OU"), QStringLiteral("KWN"))) return fail(false);
    int signResult = -1;
    if (!signer->sign(digestText, 0, &signResult)) return fail(false);
    if (signResult != 0) return fail(true);
    QString signedData;
    QString certCode;
    if (!signer->getSignedData(&signedData) || !signer->getCertCode(&certCode)) return fail(false);
    const QString guid = input.guid ? *input.guid : createGuid();
    // A file without its identifier would be refused by the bank.
    if (guid.isEmpty()) return fail(false);

    file->element(1, Tags(QStringLiteral("SignedData")), signedData);
    file->element(1, Tags(QStringLiteral("CertCode")), certCode);
    file->element(1, Tags(QStringLiteral("ID")), guid);
    file->line(0, rootClose);
    if (!file->finish()) return fail(false);
    signer.reset();
    if (writtenPath) *writtenPath = path;
    ui.message(profile.completion);
    return WriterOutcome::Written;
}
