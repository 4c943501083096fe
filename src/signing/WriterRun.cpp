#include "signing/WriterRun.h"

#include <QFileInfo>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/DataSets.h"
#include "common/Amount.h"
#include "common/FileChooser.h"
#include "common/Identifiers.h"
#include "common/ListData.h"
#include "common/PublicSub.h"
#include "common/SaveTarget.h"
#include "common/Sha256.h"
#include "common/UserInterface.h"
#include "common/XmlEscape.h"
#include "signing/GbkBytes.h"
#include "signing/WrittenFiles.h"
#include "store/DBAccess.h"
#include "store/ReadSnapshot.h"

const QString kListChangedMessage = QStringLiteral(
    "批量清单在显示后已被修改（例如被其他程序导入），已重新读取清单，请重新检查后再生成上传文件，"
    "本次未生成文件");
const QString kTooManyRecordsMessage =
    QStringLiteral("记录超过32767条，一个上传文件最多可容纳32767条记录，请分批生成");
const QString kUnrecordedMessage = QStringLiteral("上传文件已生成，但未能记入生成记录：");

QString amountOutOfRangeMessage(int orderNo, const QString& amount) {
    return QStringLiteral(
               "第%1条记录的金额%2超出范围（0至100000000000元，最多两位小数），"
               "请修改该记录后重新生成")
        .arg(orderNo)
        .arg(amount);
}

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
        // Names from the same literal share their characters: no comparing.
        if (tags.open.isEmpty() || (tags.name.constData() != name.constData() && tags.name != name))
            tags = Tags(name);
        return tags;
    }

private:
    std::vector<Tags> m_tags;
};

// Runs one job at a time on a second thread, in the order given. The writer
// hands it the file's and the document's bytes: writing them and the two
// SHA-256 digests over them take a quarter of a large run, and that work can
// go on while the next records are read and encoded.
class OrderedWorker {
public:
    ~OrderedWorker() {
        if (!m_thread.joinable()) return;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // Waits for the job before, then starts `job`.
    void post(std::function<void()> job) {
        if (!m_thread.joinable()) m_thread = std::thread([this] { loop(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_job; });
        m_job = std::move(job);
        lock.unlock();
        m_changed.notify_all();
    }

    // Returns once every posted job has run.
    void wait() {
        if (!m_thread.joinable()) return;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_job; });
    }

private:
    void loop() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_job || m_stopping; });
            if (!m_job) return;
            lock.unlock();
            m_job();
            lock.lock();
            m_job = nullptr;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job;  // the job running or waiting; empty when none
    bool m_stopping = false;
    std::thread m_thread;
};

// The output file of one run, written in code page 936 as it is built, and
// the upload document, which holds the same elements without the file's
// indentation and line ends: each element is encoded once for both. The
// document goes to `digestAdd` in pieces, never whole. Every write and the
// final rename are checked; until the run completes, an older file at the
// path keeps its content, so that a run killed half-way leaves either the
// older file or the complete new one.
class UploadFile {
public:
    UploadFile(const QString& path, std::function<void(QByteArrayView)> digestAdd)
        : m_file(path), m_digestAdd(std::move(digestAdd)) {}
    // The worker is stopped before the buffers and the file it uses go.
    ~UploadFile() { m_worker.wait(); }

    bool open() { return m_file.open(); }

    void line(int tabs, QStringView text) {
        addTabs(tabs);
        pending().addText(text);
        endLine();
    }

    // An element line, "<name>content</name>" with the content escaped; with
    // `inDocument`, the element's bytes go to the document too.
    void element(int tabs, const Tags& tags, QStringView value, bool inDocument = false) {
        addTabs(tabs);
        GbkBuffer& bytes = pending();
        const qsizetype start = bytes.size();
        bytes.addBytes(tags.open);
        bytes.addContent(value);
        bytes.addBytes(tags.close);
        if (inDocument) document().addBytes(bytes.view(start));
        endLine();
    }

    // Text of the document only.
    void documentText(QStringView text) { document().addText(text); }

    // The records' content bytes go to `digest` on the worker, with the
    // file's bytes: the digest of what was written costs the reading no time.
    void digestContent(batch::ContentDigest* digest) { m_contentDigest = digest; }
    QByteArray& contentBytes() { return m_content[m_filling]; }

    // Hands everything gathered to the digest and returns once it is in:
    // the document is complete.
    void endDocument() {
        handOver();
        m_worker.wait();
    }

    bool finish() {
        handOver();
        m_worker.wait();
        return m_file.commit();
    }

    bool ok() {
        m_worker.wait();
        return m_file.ok();
    }

    void discard() {
        m_worker.wait();
        pending().clear();
        document().clear();
        contentBytes().resize(0);
        m_file.cancel();
    }

    // The SHA-256 of every byte written, for the register.
    QString sha256() {
        m_worker.wait();
        return QString::fromLatin1(m_hash.result().toHex());
    }

private:
    GbkBuffer& pending() { return m_pending[m_filling]; }
    GbkBuffer& document() { return m_document[m_filling]; }

    void addTabs(int tabs) {
        for (int i = 0; i < tabs; ++i) pending().addByte('\t');
    }

    void endLine() {
        pending().addByte('\r');
        pending().addByte('\n');
        if (pending().size() >= kChunkBytes || document().size() >= kChunkBytes ||
            contentBytes().size() >= kChunkBytes)
            handOver();
    }

    // The bytes gathered go to the worker; the next ones gather in the other
    // pair of buffers, which the worker is done with once post() returns.
    void handOver() {
        GbkBuffer* bytes = &pending();
        GbkBuffer* doc = &document();
        QByteArray* content = &contentBytes();
        m_worker.post([this, bytes, doc, content] {
            m_file.write(bytes->view());
            m_hash.addData(bytes->view());
            if (doc->size() > 0) m_digestAdd(doc->view());
            if (m_contentDigest && !content->isEmpty()) m_contentDigest->addRecords(*content);
            bytes->clear();
            doc->clear();
            content->resize(0);
        });
        m_filling ^= 1;
    }

    ReplacingFile m_file;
    Sha256 m_hash;
    std::function<void(QByteArrayView)> m_digestAdd;
    // Two pairs of buffers: one gathers while the worker writes the other.
    GbkBuffer m_pending[2]{GbkBuffer(kChunkBytes + 4096), GbkBuffer(kChunkBytes + 4096)};
    GbkBuffer m_document[2]{GbkBuffer(kChunkBytes + 4096), GbkBuffer(kChunkBytes + 4096)};
    QByteArray m_content[2];
    batch::ContentDigest* m_contentDigest = nullptr;
    int m_filling = 0;
    OrderedWorker m_worker;  // last: stopped first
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

void RecordColumns::moveTo(const RecordSet& records, int orderNo) {
    if (orderNo == 1 || m_indexes.isEmpty()) {
        m_indexes.clear();
        for (const char* name : std::as_const(m_names))
            m_indexes << records.columnIndex(QLatin1String(name));
    }
    m_row = &records.currentRow();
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
    QString chosenPath;
    // The general failure path: the file goes before the message is shown, so
    // that nothing is left behind even if the program ends meanwhile. An older
    // file at the chosen path goes too: the user would take it for the new
    // one. Only a plain file is removed (a device or pipe is written in place).
    auto fail = [&](bool signingFailed) {
        if (file) file->discard();
        if (!chosenPath.isEmpty() && QFileInfo(chosenPath).isFile()) QFile::remove(chosenPath);
        if (signingFailed) ui.message(kSigningFailed);
        ui.message(profile.failure);
        return WriterOutcome::Failed;
    };

    // A batch that cannot be written as it stands is refused first: nothing of
    // the run, not even the signing component, is started for it.
    if (profile.refusal) {
        if (const QString why = profile.refusal(db); !why.isEmpty()) {
            ui.message(why);
            return WriterOutcome::Failed;
        }
    }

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

    QString contentSha256;
    const batch::DataSet* set = batch::findDataSet(profile.dataSet);
    if (set) {
        switch (checkBatch(db, ui, *set, profile.query, &contentSha256)) {
            case BatchCheck::Declined:
                return WriterOutcome::Cancelled;
            case BatchCheck::Unreadable:
                return fail(false);
            case BatchCheck::Go:
                break;
        }
    }

    const QString path =
        input.presetPath ? *input.presetPath : getSaveFileName(ui, profile.extension);
    if (path.trimmed().isEmpty()) return WriterOutcome::Cancelled;
    if (!checkSaveTargets(ui, db.databasePath(), {path})) return WriterOutcome::Failed;
    chosenPath = path;

    // The totals are signed with the records: the totals, the count and every
    // streamed row come from one state of the store, and that state must be
    // the batch the user saw, whatever another program changed meanwhile.
    // Deferred: the snapshot is taken by the first read and held until the
    // last row is written, and no other program's writing is kept waiting.
    ReadSnapshot snapshot(db);
    bool listChanged = false;
    std::optional<int> recordCount;
    if (!profile.totalsQuery.isEmpty()) {
        // Read again unless the store is as it was when the batch was
        // scanned or shown.
        const auto totals = db.queryWhileUnchanged(profile.totalsQuery);
        if (!totals || totals->eof()) return fail(false);
        const StatusPanels shown = batchPanels(totals->text(QStringLiteral("totalNum")).trimmed(),
                                               totals->text(QStringLiteral("totalAmt")).trimmed());
        listChanged =
            shown[1] != input.panelCount.trimmed() || shown[3] != input.panelTotal.trimmed();
        // The file says how many records it carries, and that is the count
        // of the totals: a stream of rows that ends anywhere else fails the
        // run. Counting the query's rows would read the batch once more.
        recordCount = totals->value(QStringLiteral("totalNum")).toInt();
    }
    // Also when the records written are not those checked: nothing is left.
    auto changed = [&] {
        if (file) file->discard();
        snapshot.end();
        if (input.listChanged) input.listChanged();
        ui.message(kListChangedMessage);
        return WriterOutcome::ListChanged;
    };
    if (listChanged) return changed();
    // What was checked before the chooser was a digest of the batch's content;
    // the records signed must give the same one, read in this snapshot.
    std::optional<batch::ContentDigest> writtenContent;
    if (set) {
        const auto totals = batch::batchTotals(db, *set);
        if (!totals) return fail(false);
        writtenContent.emplace(set->key, *totals);
    }
    // The rows are counted first and then streamed into the file: the largest
    // batch is never held whole. Without a count from the totals (or with
    // none there, though rows may be), the query's rows are counted.
    if (!recordCount || *recordCount == 0) {
        const std::optional<RecordSet> count =
            db.query(QStringLiteral("select count(*) as totalNum from (") + profile.query +
                     QLatin1Char(')'));
        recordCount = count ? count->value(QStringLiteral("totalNum")).toInt() : 0;
    }
    if (*recordCount == 0) {
        ui.message(profile.nothingToWrite);
        return WriterOutcome::NothingToWrite;
    }

    // The new file is written aside: an older file at the path stays as it
    // was until the run completes, and a failure removes only the new one.
    file = std::make_unique<UploadFile>(
        path, [&signer](QByteArrayView piece) { signer->digestAdd(piece); });
    if (!file->open()) return fail(false);
    if (writtenContent) file->digestContent(&*writtenContent);
    if (*recordCount > kMaxRecords) {
        ui.message(kTooManyRecordsMessage);
        return fail(false);
    }

    // The upload document, for the digest, goes to the signer in pieces as
    // the records are written.
    const QString rootOpen = QLatin1Char('<') + profile.rootElement + QLatin1Char('>');
    const QString rootClose = QStringLiteral("</") + profile.rootElement + QLatin1Char('>');
    file->documentText(kDeclaration);
    file->documentText(rootOpen);
    file->documentText(u"<Summary>");
    file->line(0, kDeclaration);
    file->line(0, rootOpen);
    file->line(1, u"<Summary>");
    file->element(2, Tags(QStringLiteral("CurrencyType")), QStringLiteral("01"), true);
    file->element(2, Tags(QStringLiteral("Date")), dateText, true);
    file->element(2, Tags(QStringLiteral("SumMoney")), input.panelTotal, true);
    file->element(2, Tags(QStringLiteral("SumRecords")), input.panelCount, true);
    file->line(1, u"</Summary>");
    file->line(1, u"<RecordList>");
    file->documentText(u"</Summary><RecordList>");

    int orderNo = 0;
    {
        Progress progress(ui, *recordCount);
        RecordTags tags;
        bool recordsOk = true;
        int amountColumn = -1;
        const auto writeRecord = [&](const RecordSet& record) {
            // Rows beyond the count are not signed for: the run fails.
            if (++orderNo > *recordCount) return recordsOk = false;
            // An amount no import would have taken (a store edited or restored
            // from elsewhere) is not signed: the bank would refuse the file,
            // or worse, pay it.
            if (!profile.amountField.isEmpty()) {
                if (orderNo == 1) amountColumn = record.columnIndex(profile.amountField);
                const QVariant amount =
                    amountColumn < 0 ? QVariant() : record.currentRow()[size_t(amountColumn)];
                if (!amount.isNull() && !yuanTextToFen(amount.toString().trimmed())) {
                    file->discard();
                    ui.message(amountOutOfRangeMessage(orderNo, amount.toString().trimmed()));
                    return recordsOk = false;
                }
            }
            const auto elements = profile.recordElements(record, orderNo, dateText);
            if (!elements) return recordsOk = false;
            // A control character would make the signed file unreadable as
            // XML: the user has to correct the record first.
            for (const auto& element : *elements) {
                if (!isXmlText(element.second)) {
                    file->discard();
                    ui.message(unwritableRecordMessage(orderNo));
                    return recordsOk = false;
                }
            }
            file->line(2, u"<Record>");
            file->documentText(u"<Record>");
            for (qsizetype i = 0; i < elements->size(); ++i) {
                const auto& [name, value] = elements->at(i);
                file->element(3, tags.at(i, name), value, true);
            }
            file->line(2, u"</Record>");
            file->documentText(u"</Record>");
            progress.step(orderNo);
            return true;
        };
        const bool read =
            writtenContent ? db.queryRows(
                                 profile.query,
                                 [&file](const DBAccess::RawRow& row) {
                                     batch::ContentDigest::appendRecord(row, file->contentBytes());
                                     return true;
                                 },
                                 writeRecord)
                           : db.queryRows(profile.query, writeRecord);
        if (!read || !recordsOk || orderNo != *recordCount) return fail(false);
    }
    file->line(1, u"</RecordList>");
    file->documentText(u"</RecordList>");
    file->documentText(rootClose);
    file->endDocument();
    if (!file->ok()) return fail(false);
    // The document is complete, and so is the digest of its records.
    QString writtenSha256 = contentSha256;
    if (writtenContent) {
        writtenSha256 = writtenContent->result();
        if (writtenSha256 != contentSha256) return changed();
    }
    snapshot.end();

    // The signing calls, in their order.
    ui.message(profile.signingPrompt);
    QString digest;
    if (!signer->digestFinish(&digest)) return fail(false);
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
    // Entered once the file is in place: the register names only files that
    // exist as written. A register that cannot take the entry would keep the
    // repeat question from coming: the user is told so, in place of the
    // completion, and the store's own "SQL error" is not shown before it.
    UserInterface* const storeUi = db.userInterface();
    db.setUserInterface(nullptr);
    const bool recorded =
        writtenfiles::record(db, {profile.dataSet, path, QDateTime::currentDateTime(), orderNo,
                                  yuanTextToFen(removeCommas(input.panelTotal)), file->sha256(),
                                  digestText, writtenSha256});
    db.setUserInterface(storeUi);
    if (!recorded) {
        ui.message(kUnrecordedMessage + db.lastError(), kAppCaption, MsgIcon::Warning);
        return WriterOutcome::WrittenUnrecorded;
    }
    ui.message(profile.completion);
    return WriterOutcome::Written;
}
