#include "uploadfile/WriterRun.h"

#include <QFileInfo>
#include <future>
#include <vector>

#include "batch/DataSets.h"
#include "batch/WrittenFiles.h"
#include "common/Amount.h"
#include "common/FileChooser.h"
#include "common/Identifiers.h"
#include "common/ListData.h"
#include "common/PublicSub.h"
#include "common/SaveTarget.h"
#include "common/Sha256.h"
#include "common/UserInterface.h"
#include "common/XmlEscape.h"
#include "store/DBAccess.h"
#include "store/ReadSnapshot.h"
#include "team/Audit.h"
#include "team/Team.h"
#include "uploadfile/GbkBytes.h"

const QString kTooManyRecordsMessage =
    QStringLiteral("记录超过32767条，一个上传文件最多可容纳32767条记录，请分批生成");
const QString kUnrecordedMessage = QStringLiteral("上传文件已生成，但未能记入生成记录：");

namespace {

QString amountOutOfRangeMessage(int orderNo, const QString& amount) {
    return QStringLiteral(
               "第%1条记录的金额%2超出范围（0至100000000000元，最多两位小数），"
               "请修改该记录后重新生成")
        .arg(orderNo)
        .arg(amount);
}

const QString kSigningFailed = QStringLiteral("数据签名失败");
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");

// Order numbers are 16-bit in the upload format.
constexpr int kMaxRecords = 32767;
// Bytes gathered before one write: few large writes, bounded memory.
constexpr qsizetype kChunkBytes = 256 * 1024;
// Runs shorter than this end before a progress bar would be seen.
constexpr int kProgressFrom = 2000;
constexpr int kProgressEvery = 500;

// An element's line around its content, in code page 936: the indentation and
// "<name>", then "</name>" and the line end.
struct Tags {
    Tags() = default;
    Tags(const QString& elementName, int tabs) : name(elementName) {
        GbkBuffer bytes(tabs + name.size() * 2 + 2);
        for (int i = 0; i < tabs; ++i) bytes.addByte('\t');
        bytes.addByte('<');
        bytes.addText(name);
        bytes.addByte('>');
        open = bytes.take();
        close = QByteArray("</") + open.sliced(tabs + 1) + "\r\n";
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
        // Names from the same literal share their characters: no comparing.
        if (tags.open.isEmpty() || (tags.name.constData() != name.constData() && tags.name != name))
            tags = Tags(name, 3);
        return tags;
    }

private:
    std::vector<Tags> m_tags;
};

// The upload document's bytes in `file`: the file's bytes without its
// indentation and line ends. Nothing else in the file is a tab, CR or LF:
// element content holds them as character references, and no byte of a
// two-byte character of code page 936 is below 0x40.
void appendDocumentBytes(QByteArrayView file, QByteArray& document) {
    const qsizetype start = document.size();
    document.resize(start + file.size());
    char* out = document.data() + start;
    for (const char c : file)
        if (c != '\t' && c != '\r' && c != '\n') *out++ = c;
    document.resize(out - document.constData());
}

// The output file of one run, written in code page 936 as it is built. Every
// write and the final rename are checked; until the run completes, an older
// file at the path keeps its content, so that a run killed half-way leaves
// either the older file or the complete new one.
//
// The bytes gather in chunks; each full chunk goes to a second thread (one
// std::async job, the chunk in flight) while the next one is built: it writes
// the chunk, adds it to the file's SHA-256, makes the upload document's piece
// of it (the same bytes without the file's layout) and hands that to the
// signer's digest, and adds the records' content bytes to their digest. That
// is a third of the work of a large run, and none of the reading waits for
// it. The document is never held whole.
class UploadFile {
public:
    UploadFile(const QString& path, SigningComponent& signer) : m_file(path), m_signer(signer) {}
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;
    // The chunk in flight ends before the buffers and the file it uses go.
    ~UploadFile() { waitForChunk(); }

    bool open() { return m_file.open(); }

    // A line of markup: indentation, `text`, the line end.
    void line(int tabs, QStringView text) {
        GbkBuffer& bytes = filling();
        for (int i = 0; i < tabs; ++i) bytes.addByte('\t');
        bytes.addText(text);
        bytes.addBytes("\r\n");
        endLine();
    }

    // An element line, "<name>content</name>" with the content escaped.
    void element(const Tags& tags, QStringView value) {
        GbkBuffer& bytes = filling();
        bytes.addBytes(tags.open);
        bytes.addContent(value);
        bytes.addBytes(tags.close);
        endLine();
    }

    // The records' content bytes go to `digest` with the chunk they were
    // read for: the digest of what was written costs the reading no time.
    void digestContent(batch::ContentDigest* digest) { m_contentDigest = digest; }
    QByteArray& contentBytes() { return m_content[m_filling]; }

    // Everything so far was the document's, apart from the root's closing
    // tag, which ends it: after this, the lines written are the file's only.
    void endDocument(QByteArrayView rootClose) {
        handOver();
        waitForChunk();
        m_signer.digestAdd(rootClose);
        m_inDocument = false;
    }

    bool finish() {
        handOver();
        waitForChunk();
        return m_file.commit();
    }

    bool ok() {
        waitForChunk();
        return m_file.ok();
    }

    void discard() {
        waitForChunk();
        for (int i = 0; i < 2; ++i) {
            m_bytes[i].clear();
            m_content[i].resize(0);
        }
        m_file.cancel();
    }

    // The SHA-256 of every byte written, for the register.
    QString sha256() {
        waitForChunk();
        return QString::fromLatin1(m_hash.result().toHex());
    }

private:
    GbkBuffer& filling() { return m_bytes[m_filling]; }

    void endLine() {
        if (filling().size() >= kChunkBytes || contentBytes().size() >= kChunkBytes) handOver();
    }

    void waitForChunk() {
        if (m_inFlight.valid()) m_inFlight.get();
    }

    // The chunk gathered goes to the second thread once the one before is
    // done; the next one gathers in the other pair of buffers.
    void handOver() {
        waitForChunk();
        GbkBuffer* bytes = &filling();
        QByteArray* content = &contentBytes();
        const bool inDocument = m_inDocument;
        m_inFlight = std::async(std::launch::async, [this, bytes, content, inDocument] {
            m_file.write(bytes->view());
            m_hash.addData(bytes->view());
            if (inDocument) {
                m_documentPiece.resize(0);
                appendDocumentBytes(bytes->view(), m_documentPiece);
                m_signer.digestAdd(m_documentPiece);
            }
            if (m_contentDigest && !content->isEmpty()) m_contentDigest->addRecords(*content);
            bytes->clear();
            content->resize(0);
        });
        m_filling ^= 1;
    }

    ReplacingFile m_file;
    SigningComponent& m_signer;
    Sha256 m_hash;
    // Two pairs of buffers: one gathers while the second thread takes the
    // other.
    GbkBuffer m_bytes[2]{GbkBuffer(kChunkBytes + 4096), GbkBuffer(kChunkBytes + 4096)};
    QByteArray m_content[2];
    QByteArray m_documentPiece;  // the second thread's only
    batch::ContentDigest* m_contentDigest = nullptr;
    bool m_inDocument = true;
    int m_filling = 0;
    std::future<void> m_inFlight;  // last: waited for first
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

enum class BatchCheck { Go, Declined, Unreadable };

// Before the chooser, for a declared data set: records that look like the
// same payment twice, records of a zero amount, then a batch whose content was
// written before; any question answered Cancel ends the run with nothing written. `contentSha256`
// receives the batch's content digest, which the records written must give
// again.
BatchCheck checkBatch(DBAccess& db, UserInterface& ui, const batch::DataSet& set,
                      const QString& query, QString* contentSha256) {
    // The digest is that of the writer's own rows: every field it signs.
    const auto scan = batch::scanBatch(db, set, query);
    if (!scan) return BatchCheck::Unreadable;
    if (!scan->duplicates.isEmpty() &&
        !ui.question(batch::duplicateQuestion(set, scan->duplicates)))
        return BatchCheck::Declined;
    if (!scan->zeroAmounts.isEmpty() && !ui.question(batch::zeroAmountQuestion(scan->zeroAmounts)))
        return BatchCheck::Declined;
    *contentSha256 = scan->contentSha256;
    const auto earlier = writtenfiles::lastWithContent(db, set.key, scan->contentSha256);
    if (earlier && !ui.question(writtenfiles::repeatQuestion(*earlier)))
        return BatchCheck::Declined;
    return BatchCheck::Go;
}

QString unwritableRecordMessage(int orderNo) {
    return QStringLiteral("第") + QString::number(orderNo) +
           QStringLiteral("条记录含有不能写入上传文件的控制字符，请修改该记录后重新生成");
}

}  // namespace

void RecordColumns::moveTo(const DBAccess::RawRow& row, int orderNo) {
    if (orderNo == 1 || m_indexes.isEmpty()) {
        m_indexes.clear();
        for (const char* name : std::as_const(m_names))
            m_indexes << row.columnIndex(QLatin1String(name));
        m_above.assign(size_t(m_indexes.size()), QString());
    }
    m_row = &row;
}

bool RecordColumns::isNull(int column) const {
    const int index = m_indexes.value(column, -1);
    return !m_row || index < 0 || m_row->isNull(index);
}

QString RecordColumns::text(int column) {
    if (isNull(column)) return QString();
    const int index = m_indexes[column];
    if (!m_row->isText(index)) return m_row->text(index);
    const QByteArrayView bytes = m_row->bytes(index);
    QString& above = m_above[size_t(column)];
    if (!sameTextAsAbove(above, QUtf8StringView(bytes))) above = QString::fromUtf8(bytes);
    return above;
}

namespace {

// One writer run, step by step: the checks before the chooser, the path, the
// totals in the read transaction, the records, the signature and the close,
// the register. A step that ends the run gives its outcome; nothing lets the
// run go on.
class WriterRun {
public:
    WriterRun(DBAccess& db, UserInterface& ui, const WriterProfile& profile,
              const WriterInput& input)
        : m_db(db), m_ui(ui), m_profile(profile), m_input(input) {}

    WriterOutcome run(const SigningComponentFactory& factory, QString* writtenPath);

private:
    using Step = std::optional<WriterOutcome>;
    Step checkBeforeChooser(const SigningComponentFactory& factory);
    Step choosePath();
    Step readTotals();
    Step writeRecords();
    Step signAndClose();
    WriterOutcome enterInRegister();

    bool writeRecord(const DBAccess::RawRow& row);
    WriterOutcome fail(bool signingFailed = false);
    WriterOutcome changed();

    DBAccess& m_db;
    UserInterface& m_ui;
    const WriterProfile& m_profile;
    const WriterInput& m_input;
    // The date of the run, in the summary and in every record.
    QString m_dateText;
    const batch::DataSet* m_set = nullptr;
    // The batch's content as checked before the chooser, and as written.
    QString m_checkedContent;
    std::optional<batch::ContentDigest> m_writtenContent;
    QString m_contentSha256;  // the register's: of what was written
    QString m_path;
    std::optional<ReadSnapshot> m_snapshot;
    int m_recordCount = 0;
    int m_orderNo = 0;
    QString m_digestText;
    // The signer before the file that feeds its digest from the second
    // thread: the file, and with it the chunk in flight, goes first on
    // every way out.
    std::unique_ptr<SigningComponent> m_signer;
    std::unique_ptr<UploadFile> m_file;
    // For the records.
    RecordTags m_tags;
    std::optional<Progress> m_progress;
    int m_amountColumn = -1;
};

// The general failure path: the file goes before the message is shown, so
// that nothing is left behind even if the program ends meanwhile. An older
// file at the chosen path goes too: the user would take it for the new one.
// Only a plain file is removed (a device or pipe is written in place).
WriterOutcome WriterRun::fail(bool signingFailed) {
    if (m_file) m_file->discard();
    if (!m_path.isEmpty() && QFileInfo(m_path).isFile()) QFile::remove(m_path);
    if (signingFailed) m_ui.message(kSigningFailed);
    m_ui.message(m_profile.failure);
    return WriterOutcome::Failed;
}

// The batch is not the one the user saw, or the records written are not
// those checked: nothing is left, and the list is read again.
WriterOutcome WriterRun::changed() {
    if (m_file) m_file->discard();
    m_snapshot.reset();
    if (m_input.listChanged) m_input.listChanged();
    m_ui.message(kListChangedMessage);
    return WriterOutcome::ListChanged;
}

WriterOutcome WriterRun::run(const SigningComponentFactory& factory, QString* writtenPath) {
    if (Step end = checkBeforeChooser(factory)) return *end;
    if (Step end = choosePath()) return *end;
    if (Step end = readTotals()) return *end;
    if (Step end = writeRecords()) return *end;
    if (Step end = signAndClose()) return *end;
    if (writtenPath) *writtenPath = m_path;
    return enterInRegister();
}

// Everything that can end the run before the save chooser, so that a refused
// or declined run creates no file.
WriterRun::Step WriterRun::checkBeforeChooser(const SigningComponentFactory& factory) {
    // A batch that cannot be written as it stands is refused first: nothing of
    // the run, not even the signing component, is started for it.
    if (m_profile.refusal) {
        if (const QString why = m_profile.refusal(m_db); !why.isEmpty()) {
            m_ui.message(why);
            return WriterOutcome::Failed;
        }
    }
    // On a team store only a batch approved as it stands is written; asked
    // before any question, the signing component or the chooser.
    if (!team::mayWrite(m_db, m_ui, m_profile.dataSet, QString())) return WriterOutcome::Refused;
    // One component for the whole run, asked before anything else: a missing
    // one ends the run before any chooser.
    m_signer = factory ? factory() : nullptr;
    if (!m_signer || !m_signer->prepare()) return fail();

    m_dateText = m_input.date.value_or(QDate::currentDate()).toString(QStringLiteral("yyyyMMdd"));
    if (m_input.gridRows < 2) {
        m_ui.message(m_profile.nothingToWrite);
        return WriterOutcome::NothingToWrite;
    }
    if (m_profile.blankFirstRowStops && m_input.firstCell.trimmed().isEmpty())
        return WriterOutcome::NothingToWrite;
    m_set = batch::findDataSet(m_profile.dataSet);
    if (!m_set) return std::nullopt;
    switch (checkBatch(m_db, m_ui, *m_set, m_profile.query, &m_checkedContent)) {
        case BatchCheck::Declined:
            return WriterOutcome::Cancelled;
        case BatchCheck::Unreadable:
            return fail();
        case BatchCheck::Go:
            break;
    }
    return std::nullopt;
}

WriterRun::Step WriterRun::choosePath() {
    const QString path =
        m_input.presetPath ? *m_input.presetPath : getSaveFileName(m_ui, m_profile.extension);
    if (path.trimmed().isEmpty()) return WriterOutcome::Cancelled;
    if (!checkSaveTargets(m_ui, m_db.databasePath(), {path})) return WriterOutcome::Failed;
    m_path = path;
    return std::nullopt;
}

// The totals are signed with the records: the totals, the count and every
// streamed row come from one state of the store, and that state must be the
// batch the user saw, whatever another program changed meanwhile. Deferred:
// the snapshot is taken by the first read and held until the last row is
// written, and no other program's writing is kept waiting.
WriterRun::Step WriterRun::readTotals() {
    m_snapshot.emplace(m_db);
    std::optional<int> count;
    if (!m_profile.totalsQuery.isEmpty()) {
        // Read again unless the store is as it was when the batch was
        // scanned or shown.
        const auto totals = m_db.queryWhileUnchanged(m_profile.totalsQuery);
        if (!totals || totals->eof()) return fail();
        const StatusPanels shown = batchPanels(totals->text(QStringLiteral("totalNum")).trimmed(),
                                               totals->text(QStringLiteral("totalAmt")).trimmed());
        if (shown[1] != m_input.panelCount.trimmed() || shown[3] != m_input.panelTotal.trimmed())
            return changed();
        // The file says how many records it carries, and that is the count
        // of the totals: a stream of rows that ends anywhere else fails the
        // run. Counting the query's rows would read the batch once more.
        count = totals->value(QStringLiteral("totalNum")).toInt();
    }
    // What was checked before the chooser was a digest of the batch's
    // content; the records signed must give the same one, read in this
    // snapshot.
    if (m_set) {
        const auto totals = batch::batchTotals(m_db, *m_set);
        if (!totals) return fail();
        m_writtenContent.emplace(m_set->key, *totals);
    }
    // Asked again in the snapshot that is signed: a batch reopened and
    // changed from another desk since the first check is not written.
    if (!team::mayWrite(m_db, m_ui, m_profile.dataSet, m_checkedContent)) {
        m_snapshot.reset();
        return WriterOutcome::Refused;
    }
    // Without a count from the totals (or with none there, though rows may
    // be), the query's rows are counted: the largest batch is never held
    // whole.
    if (!count || *count == 0) {
        const std::optional<RecordSet> counted =
            m_db.query(QStringLiteral("select count(*) as totalNum from (") + m_profile.query +
                       QStringLiteral(") as records"));
        count = counted ? counted->value(QStringLiteral("totalNum")).toInt() : 0;
    }
    m_recordCount = *count;
    if (m_recordCount == 0) {
        m_ui.message(m_profile.nothingToWrite);
        return WriterOutcome::NothingToWrite;
    }
    return std::nullopt;
}

// The summary, then the rows streamed into the file as they are read, then
// the comparison of what was written with what was checked.
WriterRun::Step WriterRun::writeRecords() {
    // The new file is written aside: an older file at the path stays as it
    // was until the run completes, and a failure removes only the new one.
    m_file = std::make_unique<UploadFile>(m_path, *m_signer);
    if (!m_file->open()) return fail();
    if (m_writtenContent) m_file->digestContent(&*m_writtenContent);
    if (m_recordCount > kMaxRecords) {
        m_ui.message(kTooManyRecordsMessage);
        return fail();
    }

    const QString rootOpen = QLatin1Char('<') + m_profile.rootElement + QLatin1Char('>');
    m_file->line(0, kDeclaration);
    m_file->line(0, rootOpen);
    m_file->line(1, u"<Summary>");
    m_file->element(Tags(QStringLiteral("CurrencyType"), 2), QStringLiteral("01"));
    m_file->element(Tags(QStringLiteral("Date"), 2), m_dateText);
    m_file->element(Tags(QStringLiteral("SumMoney"), 2), m_input.panelTotal);
    m_file->element(Tags(QStringLiteral("SumRecords"), 2), m_input.panelCount);
    m_file->line(1, u"</Summary>");
    m_file->line(1, u"<RecordList>");

    m_progress.emplace(m_ui, m_recordCount);
    bool recordsOk = true;
    // One reading: each row's fields are read from the engine once, for the
    // digest of what is written and for the record's elements.
    const bool read = m_db.queryRawRows(m_profile.query, [&](const DBAccess::RawRow& row) {
        if (m_writtenContent) batch::ContentDigest::appendRecord(row, m_file->contentBytes());
        return recordsOk = writeRecord(row);
    });
    if (!read || !recordsOk || m_orderNo != m_recordCount) {
        const WriterOutcome failed = fail();
        m_progress.reset();
        return failed;
    }
    m_progress.reset();

    m_file->line(1, u"</RecordList>");
    m_file->endDocument(gbkBytes(QStringLiteral("</") + m_profile.rootElement + QLatin1Char('>')));
    if (!m_file->ok()) return fail();
    // The document is complete, and so is the digest of its records.
    m_contentSha256 = m_writtenContent ? m_writtenContent->result() : m_checkedContent;
    if (m_contentSha256 != m_checkedContent) return changed();
    m_snapshot.reset();
    return std::nullopt;
}

// One record at the current row; false ends the run (after its message, if
// any).
bool WriterRun::writeRecord(const DBAccess::RawRow& row) {
    // Rows beyond the count are not signed for: the run fails.
    if (++m_orderNo > m_recordCount) return false;
    // An amount no import would have taken (a store edited or restored from
    // elsewhere) is not signed: the bank would refuse the file, or worse,
    // pay it.
    if (!m_profile.amountField.isEmpty()) {
        if (m_orderNo == 1) m_amountColumn = row.columnIndex(m_profile.amountField);
        if (m_amountColumn >= 0 && !row.isNull(m_amountColumn)) {
            const QString amount = row.text(m_amountColumn).trimmed();
            if (!yuanTextToFen(amount)) {
                m_file->discard();
                m_ui.message(amountOutOfRangeMessage(m_orderNo, amount));
                return false;
            }
        }
    }
    const auto elements = m_profile.recordElements(row, m_orderNo, m_dateText);
    if (!elements) return false;
    // A control character would make the signed file unreadable as XML: the
    // user has to correct the record first.
    for (const auto& element : *elements) {
        if (!isXmlText(element.second)) {
            m_file->discard();
            m_ui.message(unwritableRecordMessage(m_orderNo));
            return false;
        }
    }
    m_file->line(2, u"<Record>");
    for (qsizetype i = 0; i < elements->size(); ++i) {
        const auto& [name, value] = elements->at(i);
        m_file->element(m_tags.at(i, name), value);
    }
    m_file->line(2, u"</Record>");
    m_progress->step(m_orderNo);
    return true;
}

// The signing calls, in their order, then the closing blocks and the file
// put in place.
WriterRun::Step WriterRun::signAndClose() {
    m_ui.message(m_profile.signingPrompt);
    QString digest;
    if (!m_signer->digestFinish(&digest)) return fail();
    m_digestText = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
                   QStringLiteral("<T><D><M><k>总金额:</k><v>") + m_input.panelTotal +
                   QStringLiteral("</v></M>") + QStringLiteral("<M><k>总笔数:</k><v>") +
                   m_input.panelCount + QStringLiteral("</v></M></D><E>") +
                   QStringLiteral("<M><k>digestedData:</k><v>") + digest +
                   QStringLiteral("</v></M></E></T>");
    if (!m_signer->selectCertificate(QStringLiteral("OU"), QStringLiteral("KWN"))) return fail();
    int signResult = -1;
    if (!m_signer->sign(m_digestText, 0, &signResult)) return fail();
    if (signResult != 0) return fail(true);
    QString signedData;
    QString certCode;
    if (!m_signer->getSignedData(&signedData) || !m_signer->getCertCode(&certCode)) return fail();
    const QString guid = m_input.guid ? *m_input.guid : createGuid();
    // A file without its identifier would be refused by the bank.
    if (guid.isEmpty()) return fail();

    m_file->element(Tags(QStringLiteral("SignedData"), 1), signedData);
    m_file->element(Tags(QStringLiteral("CertCode"), 1), certCode);
    m_file->element(Tags(QStringLiteral("ID"), 1), guid);
    m_file->line(0, QStringLiteral("</") + m_profile.rootElement + QLatin1Char('>'));
    if (!m_file->finish()) return fail();
    return std::nullopt;
}

// Entered once the file is in place: the register names only files that
// exist as written. A register that cannot take the entry would keep the
// repeat question from coming: the user is told so, in place of the
// completion, and the store's own "SQL error" is not shown before it.
WriterOutcome WriterRun::enterInRegister() {
    UserInterface* const storeUi = m_db.userInterface();
    m_db.setUserInterface(nullptr);
    // The trail's entry and the register's row go together: the row carries
    // the hash the trail reached with that entry.
    audit::Entry entry;
    entry.action = QStringLiteral("write");
    entry.dataSet = m_profile.dataSet;
    entry.key = QFileInfo(m_path).fileName();
    entry.contentSha256 = m_contentSha256;
    // Another desk's entry at the same moment (the trail's next number) makes
    // the pair be entered again after it.
    const QDateTime at = QDateTime::currentDateTime();
    const DBAccess::Written written = m_db.writeTransaction([&] {
        return audit::append(m_db, entry) &&
               writtenfiles::record(
                   m_db, {m_profile.dataSet, m_path, at, m_orderNo,
                          yuanTextToFen(removeCommas(m_input.panelTotal)), m_file->sha256(),
                          m_digestText, m_contentSha256, audit::lastHash(m_db)});
    });
    const bool recorded = written == DBAccess::Written::Done;
    const QString why = written == DBAccess::Written::Busy ? kBusyMessage
                        : m_db.busy()                      ? kStoreInUseMessage
                                                           : m_db.lastError();
    m_db.setUserInterface(storeUi);
    if (!recorded) {
        m_ui.message(kUnrecordedMessage + why, kAppCaption, MsgIcon::Warning);
        return WriterOutcome::WrittenUnrecorded;
    }
    m_ui.message(m_profile.completion);
    return WriterOutcome::Written;
}

}  // namespace

WriterOutcome runWriter(DBAccess& db, UserInterface& ui, const WriterProfile& profile,
                        const WriterInput& input, const SigningComponentFactory& factory,
                        QString* writtenPath) {
    return WriterRun(db, ui, profile, input).run(factory, writtenPath);
}
