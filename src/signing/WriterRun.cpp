#include "signing/WriterRun.h"

#include <QFile>
#include <QFileInfo>

#include "common/FileChooser.h"
#include "common/Identifiers.h"
#include "common/TextCodec.h"
#include "common/UserInterface.h"
#include "common/XmlText.h"
#include "store/DBAccess.h"

namespace {

const QString kSigningFailed = QStringLiteral("数据签名失败");
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");
const QString kLineEnd = QStringLiteral("\r\n");

// Order numbers are 16-bit in the upload format.
constexpr int kMaxRecords = 32767;
// Text gathered before one write: few large writes, bounded memory.
constexpr qsizetype kChunkChars = 256 * 1024;
// Runs shorter than this end before a progress bar would be seen.
constexpr int kProgressFrom = 2000;
constexpr int kProgressEvery = 500;

// Element content: "&", "<" and ">" as entity references. Line breaks and tabs
// in a value are written as character references too, so that every element
// stays on its own line and the document rebuilt from the file's lines is the
// one that was digested.
QString elementText(const QString& value) {
    QString text = xmlEscape(value);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            const QString ref = QStringLiteral("&#x") + QString::number(c.unicode(), 16).toUpper() +
                                QLatin1Char(';');
            text.replace(i, 1, ref);
            i += ref.size() - 1;
        }
    }
    return text;
}

QString element(const QString& name, const QString& content) {
    return QLatin1Char('<') + name + QLatin1Char('>') + content + QStringLiteral("</") + name +
           QLatin1Char('>');
}

// The output file of one run. Text goes out in code page 936, characters it
// cannot hold as numeric character references; every write, the flush and the
// close are checked, and a failed run removes what it wrote.
class UploadFile {
public:
    explicit UploadFile(const QString& path) : m_file(path) {}
    ~UploadFile() { discard(); }

    bool open() {
        m_opened = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        m_ok = m_opened;
        return m_ok;
    }

    void line(int tabs, const QString& text) {
        m_pending += QString(tabs, QLatin1Char('\t'));
        m_pending += text;
        m_pending += kLineEnd;
        if (m_pending.size() >= kChunkChars) writePending();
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
    void writePending() {
        if (!m_ok || m_pending.isEmpty()) {
            m_pending.clear();
            return;
        }
        bool encoded = false;
        const QByteArray bytes = textcodec::toGbk(m_pending, true, &encoded);
        m_pending.clear();
        if (!encoded || m_file.write(bytes) != bytes.size()) m_ok = false;
    }

    QFile m_file;
    QString m_pending;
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

    // 1. One component for the whole run.
    std::unique_ptr<SigningComponent> signer = factory ? factory() : nullptr;
    if (!signer || !signer->prepare()) return fail(false);

    // 2.
    const QString dateText =
        input.date.value_or(QDate::currentDate()).toString(QStringLiteral("yyyyMMdd"));

    // 3. and 4.
    if (input.gridRows < 2) {
        ui.message(profile.nothingToWrite);
        return WriterOutcome::NothingToWrite;
    }
    if (profile.blankFirstRowStops && input.firstCell.trimmed().isEmpty())
        return WriterOutcome::NothingToWrite;

    // 5.
    const QString path =
        input.presetPath ? *input.presetPath : getSaveFileName(ui, profile.extension);
    if (path.trimmed().isEmpty()) return WriterOutcome::Cancelled;

    // 6.
    std::optional<RecordSet> records = db.query(profile.query);
    if (!records || records->recordCount() == 0) {
        ui.message(profile.nothingToWrite);
        return WriterOutcome::NothingToWrite;
    }

    // 7. Opening replaces what the file held, so from here on a failure
    // removes it, even where the user agreed to overwrite an older file.
    file = std::make_unique<UploadFile>(path);
    if (!file->open()) return fail(false);
    if (records->recordCount() > kMaxRecords) return fail(false);

    // 8.
    const QString total = elementText(input.panelTotal);
    const QString count = elementText(input.panelCount);
    const QString rootOpen = QLatin1Char('<') + profile.rootElement + QLatin1Char('>');
    const QString rootClose = QStringLiteral("</") + profile.rootElement + QLatin1Char('>');
    const QStringList head = {element(QStringLiteral("CurrencyType"), QStringLiteral("01")),
                              element(QStringLiteral("Date"), dateText),
                              element(QStringLiteral("SumMoney"), total),
                              element(QStringLiteral("SumRecords"), count)};
    QString document;
    document.reserve(1024 + records->recordCount() * 640);
    document += kDeclaration + rootOpen + QStringLiteral("<Summary>");
    file->line(0, kDeclaration);
    file->line(0, rootOpen);
    file->line(1, QStringLiteral("<Summary>"));
    for (const QString& text : head) {
        file->line(2, text);
        document += text;
    }
    file->line(1, QStringLiteral("</Summary>"));
    file->line(1, QStringLiteral("<RecordList>"));
    document += QStringLiteral("</Summary><RecordList>");

    // 9.
    {
        Progress progress(ui, records->recordCount());
        int orderNo = 0;
        for (records->moveFirst(); !records->eof(); records->moveNext()) {
            ++orderNo;
            const auto elements = profile.recordElements(*records, orderNo, dateText);
            if (!elements) return fail(false);
            file->line(2, QStringLiteral("<Record>"));
            document += QStringLiteral("<Record>");
            for (const auto& [name, value] : *elements) {
                const QString text = element(name, elementText(value));
                file->line(3, text);
                document += text;
            }
            file->line(2, QStringLiteral("</Record>"));
            document += QStringLiteral("</Record>");
            progress.step(orderNo);
        }
    }
    file->line(1, QStringLiteral("</RecordList>"));
    if (!file->ok()) return fail(false);

    // 10.
    document += QStringLiteral("</RecordList>") + rootClose;

    // 11. to 16. The signing calls, in their order.
    ui.message(profile.signingPrompt);
    QString digest;
    if (!signer->digest(document, &digest)) return fail(false);
    document.clear();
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

    // 17.
    file->line(1, element(QStringLiteral("SignedData"), elementText(signedData)));
    file->line(1, element(QStringLiteral("CertCode"), elementText(certCode)));
    file->line(1, element(QStringLiteral("ID"), elementText(guid)));
    file->line(0, rootClose);
    if (!file->finish()) return fail(false);
    signer.reset();
    if (writtenPath) *writtenPath = path;
    ui.message(profile.completion);
    return WriterOutcome::Written;
}
