/*
 * Checks a written upload file against itself and reports the first mismatch found.
 * checkUploadFile parses the XML, verifies the PKCS#7 signature in SignedData and takes the digest
 * text out of that signature. It then compares that text with a SHA-256 of the document rebuilt
 * from the file's bytes and with the summary, and the summary with the sum of the records. The
 * order matters: the signer's serial and the digest text exist only once the signature steps have
 * passed.
 */
#include "signing/UploadFileCheck.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>
#include <libxml/tree.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include "common/PublicSub.h"
#include "common/XmlText.h"
#include "store/DBAccess.h"

namespace {

// Undoes the writer's line layout: one trailing CR and the leading tabs go, while spaces stay
// because they may be content.
QByteArray stripIndent(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    int i = 0;
    while (i < line.size() && line[i] == '\t') ++i;
    return line.mid(i);
}

// Owns the handle, so that every early return in checkUploadFile releases it.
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

// Upper-case hex of the serial, empty when it cannot be read. Bytes 00 A1 B2 give "A1B2"; the last
// byte is always kept, so a serial of zero gives "00".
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
    // The name was allocated by GnuTLS and is already copied into `text`.
    gnutls_free(dn.data);
    return text;
}

// The value of the digest text's piece "<k>KEY</k><v>VALUE</v>".
QString digestTextValue(const QString& digestText, const QString& key) {
    // The key includes its colon: "总笔数:" finds 3 in "<k>总笔数:</k><v>3</v>". A missing key or an
    // unclosed value gives a null string.
    const QString open = QStringLiteral("<k>") + key + QStringLiteral("</k><v>");
    const int start = digestText.indexOf(open);
    if (start < 0) return {};
    const int from = start + open.size();
    const int end = digestText.indexOf(QStringLiteral("</v>"), from);
    return end < 0 ? QString() : digestText.mid(from, end - from);
}

}  // namespace

// Joins the stripped lines up to "</RecordList>" and adds the root's closing tag, leaving out the
// signature elements between them, which are written after the digest is made. It works on raw
// bytes, since the digest covers the encoded form. Empty when either end is missing.
QByteArray rebuildUploadDocument(const QByteArray& fileBytes) {
    const QList<QByteArray> lines = fileBytes.split('\n');
    QByteArray document;
    int i = 0;
    bool sawRecordListEnd = false;
    for (; i < lines.size(); ++i) {
        const QByteArray line = stripIndent(lines[i]);
        document += line;
        if (line == "</RecordList>") {
            sawRecordListEnd = true;
            break;
        }
    }
    if (!sawRecordListEnd) return {};
    // The root closing tag is the file's last line.
    for (int j = lines.size() - 1; j > i; --j) {
        const QByteArray line = stripIndent(lines[j]);
        // A final line break leaves an empty piece after the split.
        if (line.isEmpty()) continue;
        if (!line.startsWith("</")) return {};
        return document + line;
    }
    return {};
}

UploadFileCheck checkUploadFile(const QString& path) {
    UploadFileCheck result;
    // Fields filled before the failure, such as the signer's subject, stay in the returned result.
    auto fail = [&result](const QString& why) {
        result.failure = why;
        return result;
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("无法读取文件"));
    const QByteArray bytes = file.readAll();
    file.close();

    const XmlDocument doc = XmlDocument::parse(bytes);
    if (!doc.isValid()) return fail(QStringLiteral("文件不是格式正确的XML文件"));
    xmlNode* root = doc.root();
    const QString rootName = QString::fromUtf8(reinterpret_cast<const char*>(root->name));
    if (rootName != QLatin1String("BPFile") && rootName != QLatin1String("GZFile"))
        return fail(QStringLiteral("文件不是上传文件"));

    // The signature.
    const QByteArray der =
        QByteArray::fromBase64(getNodeText(root, "SignedData", QString()).trimmed().toLatin1());
    // fromBase64 skips characters outside its alphabet, so damaged text usually shows only at the
    // import below.
    if (der.isEmpty()) return fail(QStringLiteral("文件中没有签名数据"));
    Pkcs7 pkcs7;
    gnutls_datum_t derDatum{reinterpret_cast<unsigned char*>(const_cast<char*>(der.constData())),
                            unsigned(der.size())};
    if (gnutls_pkcs7_import(pkcs7.p, &derDatum, GNUTLS_X509_FMT_DER) < 0)
        return fail(QStringLiteral("签名数据无法读取"));

    bool verified = false;
    const int certCount = gnutls_pkcs7_get_crt_count(pkcs7.p);
    // The signature may carry several certificates; each is tried until one verifies it, and that
    // one is reported as the signer.
    for (int c = 0; c < certCount && !verified; ++c) {
        gnutls_datum_t raw{};
        if (gnutls_pkcs7_get_crt_raw2(pkcs7.p, c, &raw) < 0) continue;
        Crt crt;
        const bool imported = gnutls_x509_crt_import(crt.c, &raw, GNUTLS_X509_FMT_DER) >= 0;
        // Freed before the import result is looked at, so that `continue` cannot leak it.
        gnutls_free(raw.data);
        if (!imported) continue;
        // Index 0 is the first signer; with no data passed, the content embedded in the signature
        // is what gets verified.
        if (gnutls_pkcs7_verify_direct(pkcs7.p, crt.c, 0, nullptr, 0) >= 0) {
            verified = true;
            result.signerSubject = subjectOf(crt.c);
            result.signerSerialHex = serialHex(crt.c);
        }
    }
    if (!verified) return fail(QStringLiteral("签名无效"));

    gnutls_datum_t content{};
    if (gnutls_pkcs7_get_embedded_data(pkcs7.p, 0, &content) < 0)
        return fail(QStringLiteral("签名中没有摘要文本"));
    const QString digestText =
        QString::fromUtf8(reinterpret_cast<const char*>(content.data), int(content.size));
    gnutls_free(content.data);

    // The signed digest against the document rebuilt from the file.
    const QByteArray document = rebuildUploadDocument(bytes);
    if (document.isEmpty()) return fail(QStringLiteral("文件结构不完整"));
    // The comparison is exact, as Base64 is case-sensitive.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(document, QCryptographicHash::Sha256).toBase64());
    if (digestTextValue(digestText, QStringLiteral("digestedData:")) != expected)
        return fail(QStringLiteral("签名摘要与文件内容不符"));

    const QString certCode = getNodeText(root, "CertCode", QString()).trimmed();
    if (certCode.compare(result.signerSerialHex, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("证书编号与签名证书不符"));

    // The summary against the records.
    const QString sumRecords = getNodeText(root, "SumRecords", QString()).trimmed();
    // Compared as text, so "1,234.50" must have its comma in both places; the numeric check comes
    // further down.
    const QString sumMoney = getNodeText(root, "SumMoney", QString()).trimmed();
    if (digestTextValue(digestText, QStringLiteral("总笔数:")) != sumRecords ||
        digestTextValue(digestText, QStringLiteral("总金额:")) != sumMoney)
        return fail(QStringLiteral("签名中的汇总信息与文件汇总不符"));

    // Summed in whole fen, so nothing is rounded: 0.10 and 0.20 make 10 + 20 = 30.
    qint64 totalFen = 0;
    const QList<xmlNode*> records = elementsByName(root, QStringLiteral("Record"));
    for (int r = 0; r < records.size(); ++r) {
        const QString money = getNodeText(records[r], QStringLiteral("Money"), QString()).trimmed();
        const auto fen = yuanTextToFen(money);
        if (!fen)
            return fail(QStringLiteral("第%1条记录的金额格式错误").arg(r + 1));
        totalFen += *fen;
    }
    // Set before the last two comparisons, so the counted figures are there even when these fail.
    result.records = records.size();
    result.total = fenToYuanText(totalFen);
    bool countOk = false;
    // toInt gives 0 for text that is no number, which would match a file without records; countOk
    // rules that out.
    if (sumRecords.toInt(&countOk) != records.size() || !countOk)
        return fail(QStringLiteral("汇总笔数与记录笔数不符"));
    const auto summaryFen = yuanTextToFen(removeCommas(sumMoney));
    if (!summaryFen || *summaryFen != totalFen)
        return fail(QStringLiteral("汇总金额与记录金额合计不符"));

    result.ok = true;
    return result;
}
