#include "signing/WriterRun.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "common/FileChooser.h"
#include "common/Identifiers.h"
#include "common/UserInterface.h"
#include "common/XmlText.h"
#include "signing/GbkBytes.h"
#include "store/DBAccess.h"

namespace {

const QString kSigningFailed = QStringLiteral("数据签名失败");
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");

// Order numbers are 16-bit in the upload format.
constexpr int kMaxRecords = 32767;
// Text gathered before one write: few large writes, bounded memory.
constexpr qsizetype kChunkChars = 256 * 1024;
// Runs shorter than this end before a progress bar would be seen.
constexpr int kProgressFrom = 2000;
constexpr int kProgressEvery = 500;

// Text built in place: the upload document and the file's pending lines grow
// by some 20 million characters for 32,767 records, so appending is a copy
// into spare capacity and nothing more.
class TextBuffer {
public:
    explicit TextBuffer(qsizetype capacity) { reserve(capacity); }

    void add(QStringView text) {
        reserve(m_used + text.size());
        memcpy(m_data + m_used, text.utf16(), static_cast<size_t>(text.size()) * sizeof(char16_t));
        m_used += text.size();
    }
    void add(char16_t c) {
        reserve(m_used + 1);
        m_data[m_used++] = c;
    }
    qsizetype size() const { return m_used; }
    QStringView view(qsizetype from = 0) const { return QStringView(m_data + from, m_used - from); }
    void clear() { m_used = 0; }
    QString take() {
        m_text.resize(m_used);
        m_data = nullptr;
        m_used = 0;
        return std::move(m_text);
    }

private:
    void reserve(qsizetype needed) {
        if (needed <= m_text.size()) return;
        m_text.resize(qMax(needed, m_text.size() * 2));
        m_data = reinterpret_cast<char16_t*>(m_text.data());
    }
    QString m_text;  // sized to the capacity; the first m_used characters count
    char16_t* m_data = nullptr;
    qsizetype m_used = 0;
};

// Element content: "&", "<" and ">" as entity references. Line breaks and tabs
// in a value are written as character references too, so that every element
// stays on its own line and the document rebuilt from the file's lines is the
// one that was digested.
bool needsEscaping(QStringView value) {
    const char16_t* text = value.utf16();
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = text[i];
        if (u == u'&' || u == u'<' || u == u'>' || u == u'\t' || u == u'\r' || u == u'\n')
            return true;
    }
    return false;
}

void addContent(TextBuffer& out, const QString& value) {
    if (!needsEscaping(value)) {
        out.add(value);
        return;
    }
    for (const QChar c : xmlEscape(value)) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            out.add(QStringLiteral("&#x") + QString::number(c.unicode(), 16).toUpper() +
                    QLatin1Char(';'));
        else
            out.add(c.unicode());
    }
}

// Adds "<name>content</name>", the content escaped.
void addElement(TextBuffer& out, const QString& name, const QString& value) {
    out.add(u'<');
    out.add(name);
    out.add(u'>');
    addContent(out, value);
    out.add(u'<');
    out.add(u'/');
    out.add(name);
    out.add(u'>');
}

QString element(const QString& name, const QString& value) {
    TextBuffer out(name.size() * 2 + value.size() + 8);
    addElement(out, name, value);
    return out.take();
}

// The output file of one run. Text goes out in code page 936, characters it
// cannot hold as numeric character references; every write, the flush and the
// close are checked, and a failed run removes what it wrote.
class UploadFile {
public:
    explicit UploadFile(const QString& path) : m_file(path), m_pending(kChunkChars + 4096) {}
    ~UploadFile() { discard(); }

    bool open() {
        m_opened = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        m_ok = m_opened;
        return m_ok;
    }

    void line(int tabs, QStringView text) {
        m_pending.add(QStringView(u"\t\t\t\t").left(tabs));
        m_pending.add(text);
        endLine();
    }

    // An element line; the element itself also goes to `document`.
    void element(int tabs, const QString& name, const QString& value, TextBuffer& document) {
        m_pending.add(QStringView(u"\t\t\t\t").left(tabs));
        const qsizetype start = m_pending.size();
        addElement(m_pending, name, value);
        document.add(m_pending.view(start));
        endLine();
    }

    bool finish() {
        writePending();
        if (m_ok) m_ok = m_file.flush();
        m_file.close();
        if (m_file.error() != QFileDevice::NoError) m_ok = false;
        m_finished = m_ok;
        return m_ok;
    }

    bool ok() const { return m_ok; }

    // Closes the file and deletes it; a deletion that fails is passed over.
    // Only a plain file is deleted: a device or folder given as the path is
    // never removed.
    void discard() {
        if (m_finished) return;
        if (m_file.isOpen()) m_file.close();
        m_pending.clear();
        if (!m_opened) return;
        const QFileInfo info(m_file.fileName());
        if (info.isSymLink() || info.isFile()) QFile::remove(m_file.fileName());
        m_opened = false;
    }

private:
    void endLine() {
        m_pending.add(u'\r');
        m_pending.add(u'\n');
        if (m_pending.size() >= kChunkChars) writePending();
    }

    void writePending() {
        if (m_ok && m_pending.size() > 0) {
            m_bytes.resize(0);
            appendGbkBytes(m_pending.view(), m_bytes);
            if (m_file.write(m_bytes) != m_bytes.size()) m_ok = false;
        }
        m_pending.clear();
    }

    QFile m_file;
    TextBuffer m_pending;
    QByteArray m_bytes;  // the pending text in code page 936, buffer reused
    bool m_opened = false;
    bool m_ok = false;
    bool m_finished = false;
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

}  // namespace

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

    const QString path =
        input.presetPath ? *input.presetPath : getSaveFileName(ui, profile.extension);
    if (path.trimmed().isEmpty()) return WriterOutcome::Cancelled;

    std::optional<RecordSet> records = db.query(profile.query);
    if (!records || records->recordCount() == 0) {
        ui.message(profile.nothingToWrite);
        return WriterOutcome::NothingToWrite;
    }

    // Opening replaces what the file held, so from here on a failure
    // removes it, even where the user agreed to overwrite an older file.
    file = std::make_unique<UploadFile>(path);
    if (!file->open()) return fail(false);
    if (records->recordCount() > kMaxRecords) return fail(false);

    // The upload document holds the same elements as the file, without any
    // whitespace, for the digest.
    const QString rootOpen = QLatin1Char('<') + profile.rootElement + QLatin1Char('>');
    const QString rootClose = QStringLiteral("</") + profile.rootElement + QLatin1Char('>');
    const QStringList head = {element(QStringLiteral("CurrencyType"), QStringLiteral("01")),
                              element(QStringLiteral("Date"), dateText),
                              element(QStringLiteral("SumMoney"), input.panelTotal),
                              element(QStringLiteral("SumRecords"), input.panelCount)};
    TextBuffer document(1024 + qsizetype(records->recordCount()) * 640);
    document.add(kDeclaration);
    document.add(rootOpen);
    document.add(u"<Summary>");
    file->line(0, kDeclaration);
    file->line(0, rootOpen);
    file->line(1, QStringLiteral("<Summary>"));
    for (const QString& text : head) {
        file->line(2, text);
        document.add(text);
    }
    file->line(1, QStringLiteral("</Summary>"));
    file->line(1, QStringLiteral("<RecordList>"));
    document.add(u"</Summary><RecordList>");

    {
        Progress progress(ui, records->recordCount());
        int orderNo = 0;
        for (records->moveFirst(); !records->eof(); records->moveNext()) {
            ++orderNo;
            const auto elements = profile.recordElements(*records, orderNo, dateText);
            if (!elements) return fail(false);
            file->line(2, QStringLiteral("<Record>"));
            document.add(u"<Record>");
            for (const auto& [name, value] : *elements) file->element(3, name, value, document);
            file->line(2, QStringLiteral("</Record>"));
            document.add(u"</Record>");
            progress.step(orderNo);
        }
    }
    file->line(1, QStringLiteral("</RecordList>"));
    if (!file->ok()) return fail(false);
    records.reset();

    document.add(u"</RecordList>");
    document.add(rootClose);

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

    file->line(1, element(QStringLiteral("SignedData"), signedData));
    file->line(1, element(QStringLiteral("CertCode"), certCode));
    file->line(1, element(QStringLiteral("ID"), guid));
    file->line(0, rootClose);
    if (!file->finish()) return fail(false);
    signer.reset();
    if (writtenPath) *writtenPath = path;
    ui.message(profile.completion);
    return WriterOutcome::Written;
}
