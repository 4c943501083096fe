#include "uploadfile/UploadFileCheck.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

#include "common/Amount.h"
#include "common/PublicSub.h"
#include "common/Sha256.h"
#include "common/XmlRecordReader.h"
#include "signing/CertificateChoice.h"
#include "store/DBAccess.h"

namespace {

struct Pkcs7 {
    gnutls_pkcs7_t p = nullptr;
    Pkcs7() { gnutls_pkcs7_init(&p); }
    ~Pkcs7() { gnutls_pkcs7_deinit(p); }
};

struct Crt {
    gnutls_x509_crt_t c = nullptr;
    Crt() { gnutls_x509_crt_init(&c); }
    ~Crt() { gnutls_x509_crt_deinit(c); }
};

QString serialHex(gnutls_x509_crt_t crt) {
    unsigned char serial[64];
    size_t size = sizeof serial;
    if (gnutls_x509_crt_get_serial(crt, serial, &size) < 0) return {};
    // The number without the zero byte that DER puts before a high first byte,
    // as the certificate code carries it.
    size_t from = 0;
    while (from + 1 < size && serial[from] == 0) ++from;
    return QString::fromLatin1(
               QByteArray(reinterpret_cast<const char*>(serial + from), int(size - from)).toHex())
        .toUpper();
}

QString subjectOf(gnutls_x509_crt_t crt) {
    gnutls_datum_t dn{};
    if (gnutls_x509_crt_get_dn3(crt, &dn, 0) < 0) return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(dn.data), int(dn.size));
    gnutls_free(dn.data);
    return text;
}

QString timeText(time_t t) {
    return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC).toString(Qt::ISODate);
}

// The time the first signer signed at, as its signed attributes carry it;
// -1 when they carry none.
time_t signingTime(gnutls_pkcs7_t pkcs7) {
    gnutls_pkcs7_signature_info_st info{};
    if (gnutls_pkcs7_get_signature_info(pkcs7, 0, &info) < 0) return time_t(-1);
    const time_t t = info.signing_time;
    gnutls_pkcs7_signature_info_deinit(&info);
    return t;
}

// Why the signer is not one the writer would have chosen: a subject with
// OU=KWN, valid at the time it signed. Empty when it is. The signing time is
// the signer's own word: whoever holds an expired key can write any time
// there. So it must also lie between the file's date and now, and the
// certificate must be valid on the file's date, which the signature covers.
QString signerProblem(gnutls_x509_crt_t crt, time_t signedAt, const QDate& fileDate) {
    if (!subjectHasAttribute(crt, QStringLiteral("OU"), QStringLiteral("KWN")))
        return QStringLiteral("签名证书的主题中没有OU=KWN，不是生成上传文件所用的证书");
    if (signedAt == time_t(-1)) return QStringLiteral("签名中没有签名时间，无法确认签名时证书有效");
    const time_t from = gnutls_x509_crt_get_activation_time(crt);
    const time_t until = gnutls_x509_crt_get_expiration_time(crt);
    if (signedAt < from || signedAt > until)
        return QStringLiteral("签名时间%1不在签名证书的有效期（%2至%3）内")
            .arg(timeText(signedAt), timeText(from), timeText(until));
    if (!fileDate.isValid()) return QStringLiteral("文件汇总中的日期不是有效的日期");
    // The writer takes the date from the local clock.
    const time_t dayStart = time_t(QDateTime(fileDate, QTime(0, 0)).toSecsSinceEpoch());
    const time_t dayEnd =
        time_t(QDateTime(fileDate.addDays(1), QTime(0, 0)).toSecsSinceEpoch()) - 1;
    if (signedAt > time(nullptr))
        return QStringLiteral("签名时间%1晚于当前时间").arg(timeText(signedAt));
    if (signedAt < dayStart)
        return QStringLiteral("签名时间%1早于文件日期%2")
            .arg(timeText(signedAt), fileDate.toString(QStringLiteral("yyyyMMdd")));
    if (dayEnd < from || dayStart > until)
        return QStringLiteral("文件日期%1不在签名证书的有效期（%2至%3）内")
            .arg(fileDate.toString(QStringLiteral("yyyyMMdd")), timeText(from), timeText(until));
    return {};
}

// The value of the digest text's piece "<k>KEY</k><v>VALUE</v>".
QString digestTextValue(const QString& digestText, const QString& key) {
    const QString open = QStringLiteral("<k>") + key + QStringLiteral("</k><v>");
    const int start = digestText.indexOf(open);
    if (start < 0) return {};
    const int from = start + open.size();
    const int end = digestText.indexOf(QStringLiteral("</v>"), from);
    return end < 0 ? QString() : digestText.mid(from, end - from);
}

// The upload document as the writer digested it, rebuilt while the file's
// bytes go by: every line from the declaration through "</RecordList>"
// without its leading tabs and its line end (a line ends at LF; a CR before
// it goes with it), then the root closing tag, the file's last non-empty line.
// Only the current line's first bytes are held.
class UploadDocumentBuilder {
public:
    explicit UploadDocumentBuilder(std::function<void(const char*, qsizetype)> sink)
        : m_sink(std::move(sink)) {}

    void take(const char* data, qsizetype size) {
        while (size > 0) {
            const char* lf = static_cast<const char*>(memchr(data, '\n', size_t(size)));
            const qsizetype length = lf ? lf - data : size;
            addToLine(data, length);
            if (!lf) return;
            endLine();
            data = lf + 1;
            size -= length + 1;
        }
    }

    // After the last byte: false when the file lacks "</RecordList>" or a
    // root closing tag after it.
    bool finish() {
        if (m_lineLength > 0 || m_pendingCr) endLine();
        if (!m_listEnded || m_lastTooLong || !m_lastLine.startsWith("</")) return false;
        m_sink(m_lastLine.constData(), m_lastLine.size());
        return true;
    }

private:
    // A root closing tag is short; a longer last line is no such tag.
    static constexpr qsizetype kKeptLine = 256;

    void addToLine(const char* data, qsizetype size) {
        if (m_atLineStart) {
            while (size > 0 && *data == '\t') {
                ++data;
                --size;
            }
            if (size == 0) return;
            m_atLineStart = false;
        }
        if (size == 0) return;
        if (m_pendingCr) {
            m_pendingCr = false;
            addContent("\r", 1);
        }
        // A CR at the end may be the one before the LF: held until known.
        if (data[size - 1] == '\r') {
            m_pendingCr = true;
            --size;
        }
        addContent(data, size);
    }

    void addContent(const char* data, qsizetype size) {
        if (size == 0) return;
        if (!m_listEnded) m_sink(data, size);
        const qsizetype room = kKeptLine - m_line.size();
        if (room > 0) m_line.append(data, std::min(room, size));
        m_lineLength += size;
    }

    void endLine() {
        if (m_listEnded) {
            if (m_lineLength > 0) {
                m_lastLine = m_line;
                m_lastTooLong = m_lineLength > kKeptLine;
            }
        } else if (m_lineLength == 13 && m_line == "</RecordList>") {
            m_listEnded = true;
        }
        m_line.clear();
        m_lineLength = 0;
        m_atLineStart = true;
        m_pendingCr = false;
    }

    std::function<void(const char*, qsizetype)> m_sink;
    bool m_listEnded = false;
    bool m_atLineStart = true;
    bool m_pendingCr = false;
    QByteArray m_line;  // the current line's first bytes
    qsizetype m_lineLength = 0;
    QByteArray m_lastLine;
    bool m_lastTooLong = false;
};

}  // namespace

QByteArray rebuildUploadDocument(const QByteArray& fileBytes) {
    QByteArray document;
    UploadDocumentBuilder builder(
        [&document](const char* data, qsizetype size) { document.append(data, size); });
    builder.take(fileBytes.constData(), fileBytes.size());
    return builder.finish() ? document : QByteArray();
}

namespace {

// The signature of an upload file (`signedData`, base64 DER): verified over its
// embedded digest text by a certificate it carries, that certificate being a
// signer the writer would choose when the file was signed. The failure, or the
// empty text with the signer in `result` and the signed text in `digestText`.
QString checkSignature(const QString& signedData, const QString& summaryDate,
                       UploadFileCheck* result, QString* digestText) {
    const QByteArray der = QByteArray::fromBase64(signedData.toLatin1());
    if (der.isEmpty()) return QStringLiteral("文件中没有签名数据");
    Pkcs7 pkcs7;
    gnutls_datum_t derDatum{reinterpret_cast<unsigned char*>(const_cast<char*>(der.constData())),
                            unsigned(der.size())};
    if (gnutls_pkcs7_import(pkcs7.p, &derDatum, GNUTLS_X509_FMT_DER) < 0)
        return QStringLiteral("签名数据无法读取");

    bool verified = false;
    QString signer;
    const int certCount = gnutls_pkcs7_get_crt_count(pkcs7.p);
    for (int c = 0; c < certCount && !verified; ++c) {
        gnutls_datum_t raw{};
        if (gnutls_pkcs7_get_crt_raw2(pkcs7.p, c, &raw) < 0) continue;
        Crt crt;
        const bool imported = gnutls_x509_crt_import(crt.c, &raw, GNUTLS_X509_FMT_DER) >= 0;
        gnutls_free(raw.data);
        if (!imported) continue;
        // The signer's validity counts at the signing time, not now: the
        // signer check below compares it and says why it fails.
        const unsigned noTimeChecks =
            GNUTLS_VERIFY_DISABLE_TIME_CHECKS | GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS;
        if (gnutls_pkcs7_verify_direct(pkcs7.p, crt.c, 0, nullptr, noTimeChecks) >= 0) {
            verified = true;
            result->signerSubject = subjectOf(crt.c);
            result->signerSerialHex = serialHex(crt.c);
            signer = signerProblem(crt.c, signingTime(pkcs7.p),
                                   QDate::fromString(summaryDate, QStringLiteral("yyyyMMdd")));
        }
    }
    if (!verified) return QStringLiteral("签名无效");
    if (!signer.isEmpty()) return signer;

    gnutls_datum_t content{};
    if (gnutls_pkcs7_get_embedded_data(pkcs7.p, 0, &content) < 0)
        return QStringLiteral("签名中没有摘要文本");
    *digestText = QString::fromUtf8(reinterpret_cast<const char*>(content.data), int(content.size));
    gnutls_free(content.data);
    return {};
}

}  // namespace

UploadFileCheck checkUploadFile(const QString& path) {
    UploadFileCheck result;
    auto fail = [&result](const QString& why) {
        result.failure = why;
        return result;
    };

    // The first Date of the document is the summary's: it stands before the
    // record list.
    enum DocumentField { SignedData, CertCode, SumRecords, SumMoney, Date };
    XmlRecordReader reader(
        path, QStringLiteral("Record"), {QStringLiteral("Money")},
        {QStringLiteral("SignedData"), QStringLiteral("CertCode"), QStringLiteral("SumRecords"),
         QStringLiteral("SumMoney"), QStringLiteral("Date")});
    // The document is hashed as it streams by, never held.
    Sha256 documentHash;
    UploadDocumentBuilder document([&documentHash](const char* data, qsizetype size) {
        documentHash.addData(QByteArrayView(data, size));
    });
    reader.setByteObserver(
        [&document](const char* data, qsizetype size) { document.take(data, size); });

    // The records' amounts, added up as they come.
    int records = 0;
    int badMoney = 0;  // the first record whose amount cannot be read
    qint64 totalFen = 0;
    bool totalOverflows = false;
    QStringList values;
    while (reader.next(&values)) {
        ++records;
        const auto fen = yuanTextToFen(values.at(0));
        if (!fen) {
            if (!badMoney) badMoney = records;
        } else if (__builtin_add_overflow(totalFen, *fen, &totalFen)) {
            totalOverflows = true;
        }
    }
    if (reader.status() == XmlRecordReader::Status::CannotRead)
        return fail(QStringLiteral("无法读取文件"));
    if (reader.status() != XmlRecordReader::Status::Complete)
        return fail(QStringLiteral("文件不是格式正确的XML文件"));
    const QString rootName = reader.rootName();
    if (rootName != QLatin1String("BPFile") && rootName != QLatin1String("GZFile"))
        return fail(QStringLiteral("文件不是上传文件"));
    const QStringList fields = reader.documentFields();

    QString digestText;
    if (const QString why = checkSignature(fields[SignedData], fields[Date], &result, &digestText);
        !why.isEmpty())
        return fail(why);

    // The signed digest against the document rebuilt from the file.
    if (!document.finish()) return fail(QStringLiteral("文件结构不完整"));
    const QString expected = QString::fromLatin1(documentHash.result().toBase64());
    if (digestTextValue(digestText, QStringLiteral("digestedData:")) != expected)
        return fail(QStringLiteral("签名摘要与文件内容不符"));

    if (fields[CertCode].compare(result.signerSerialHex, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("证书编号与签名证书不符"));

    // The summary against the records.
    const QString& sumRecords = fields[SumRecords];
    const QString& sumMoney = fields[SumMoney];
    if (digestTextValue(digestText, QStringLiteral("总笔数:")) != sumRecords ||
        digestTextValue(digestText, QStringLiteral("总金额:")) != sumMoney)
        return fail(QStringLiteral("签名中的汇总信息与文件汇总不符"));

    if (badMoney) return fail(QStringLiteral("第%1条记录的金额格式错误").arg(badMoney));
    result.records = records;
    result.total = totalOverflows ? QString() : fenToYuanText(totalFen);
    bool countOk = false;
    if (sumRecords.toInt(&countOk) != records || !countOk)
        return fail(QStringLiteral("汇总笔数与记录笔数不符"));
    const auto summaryFen = yuanTextToFen(removeCommas(sumMoney));
    if (totalOverflows || !summaryFen || *summaryFen != totalFen)
        return fail(QStringLiteral("汇总金额与记录金额合计不符"));

    result.ok = true;
    return result;
}
