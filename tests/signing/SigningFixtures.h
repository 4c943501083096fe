#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest/QTest>

#include "support/TestStore.h"

// Certificates made at test time with tools the project did not write
// (certtool, openssl), and signatures checked with openssl alone.
namespace fixtures {

inline bool haveTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Runs a tool; a failure is reported with the tool's own error output.
inline bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        qWarning("%s did not run", qPrintable(program));
        return false;
    }
    const QByteArray stdOut = p.readAllStandardOutput();
    if (out) *out = stdOut;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(' ')),
                 p.readAllStandardError().constData());
        return false;
    }
    return true;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool makeKey(const QString& path) {
    return run(QStringLiteral("certtool"),
               {"--generate-privkey", "--key-type", "rsa", "--bits", "2048", "--outfile", path});
}

struct CertFields {
    QString cn;
    QString unit;        // OU
    QString serialHex;   // with a leading "00" where the first digit is 8 or more
    QString activation;  // "2019-01-01 00:00:00"; empty: now
    QString expiration;  // empty: a year from now
};

// A self-signed certificate of `keyPath` (PEM) at `certPath`.
inline bool makeSelfSigned(const QString& dir, const QString& keyPath, const CertFields& fields,
                           const QString& certPath) {
    QString t = QStringLiteral(
                    "cn = \"%1\"\nunit = \"%2\"\norganization = \"测试企业\"\n"
                    "serial = 0x%3\nsigning_key\n")
                    .arg(fields.cn, fields.unit, fields.serialHex);
    t += fields.activation.isEmpty()
             ? QString()
             : QStringLiteral("activation_date = \"%1\"\n").arg(fields.activation);
    t += fields.expiration.isEmpty()
             ? QStringLiteral("expiration_days = 365\n")
             : QStringLiteral("expiration_date = \"%1\"\n").arg(fields.expiration);
    const QString tmpl = QDir(dir).filePath(QStringLiteral("cert.tmpl"));
    return writeFile(tmpl, t.toUtf8()) &&
           run(QStringLiteral("certtool"), {"--generate-self-signed", "--load-privkey", keyPath,
                                            "--template", tmpl, "--outfile", certPath});
}

// A certificate for `publicKeyPath` issued by the CA certificate and key.
inline bool makeIssued(const QString& dir, const QString& publicKeyPath, const QString& caCert,
                       const QString& caKey, const CertFields& fields, const QString& certPath) {
    const QString t = QStringLiteral(
                          "cn = \"%1\"\nunit = \"%2\"\norganization = \"测试企业\"\n"
                          "serial = 0x%3\nsigning_key\nexpiration_days = 365\n")
                          .arg(fields.cn, fields.unit, fields.serialHex);
    const QString tmpl = QDir(dir).filePath(QStringLiteral("issued.tmpl"));
    return writeFile(tmpl, t.toUtf8()) &&
           run(QStringLiteral("certtool"),
               {"--generate-certificate", "--load-pubkey", publicKeyPath, "--load-ca-certificate",
                caCert, "--load-ca-privkey", caKey, "--template", tmpl, "--outfile", certPath});
}

// A PKCS#12 file. With `openCertificates` the certificate bag is not
// encrypted (it can be listed without the password); the key always is.
inline bool makePkcs12(const QString& keyPath, const QString& certPath, const QString& password,
                       bool openCertificates, const QString& p12Path) {
    QStringList args{"pkcs12", "-export",  "-inkey",           keyPath, "-in",
                     certPath, "-passout", "pass:" + password, "-out",  p12Path};
    if (openCertificates)
        args << "-certpbe"
             << "NONE";
    return run(QStringLiteral("openssl"), args);
}

// openssl's verdict on a DER SignedData with attached content, trusting
// `caCert`; the signed content on success.
inline bool opensslVerifies(const QByteArray& der, const QString& caCert, QByteArray* content) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("sig.der"));
    const QString out = dir.filePath(QStringLiteral("content"));
    if (!writeFile(in, der)) return false;
    QProcess p;
    p.start(QStringLiteral("openssl"), {"cms", "-verify", "-binary", "-inform", "DER", "-in", in,
                                        "-CAfile", caCert, "-purpose", "any", "-out", out});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (content) *content = readFile(out);
    return true;
}

// The printed structure of a SignedData.
inline QByteArray opensslPrint(const QByteArray& der) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("sig.der"));
    QByteArray out;
    if (!writeFile(in, der) ||
        !run(QStringLiteral("openssl"), {"cms", "-cmsout", "-print", "-inform", "DER", "-in", in},
             &out))
        return {};
    return out;
}

// "812345678901" for a certificate file, as openssl reads its serial number.
inline QString opensslSerial(const QString& certPath) {
    QByteArray out;
    if (!run(QStringLiteral("openssl"), {"x509", "-in", certPath, "-noout", "-serial"}, &out))
        return {};
    return QString::fromLatin1(out.trimmed()).section(QLatin1Char('='), 1);
}

// The content of the first element `name` of an upload file's text.
inline QString elementOf(const QByteArray& file, const QString& name) {
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
    return re.match(QString::fromLatin1(file)).captured(1);
}

// A small batch for the signing runs.
inline void addPayments(TestStore& store) {
    store.exec(QStringLiteral(
        "insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_no, rec_acc_name, "
        "pay_amt, remark, enter_no) values "
        "('S1', '1234567890123456789012', '恒川&商贸', '6222020000000000001', '张三', 123450, "
        "'货款', 1), "
        "('S2', '1234567890123456789012', '恒川&商贸', '6222020000000000002', '李四', 1, "
        "'费用', 2)"));
}

}  // namespace fixtures

#include "uploadfile/WriterRun.h"

namespace fixtures {

inline const QString kPrompt =
    QStringLiteral("请使用证书对生成的批量文件数字签名确认，如果是USBKEY证书，请先插入电脑");
inline const QString kDone = QStringLiteral("批量转账文件生成完毕");
inline const QString kFailure = QStringLiteral("文件读写错误，批量转账文件生成失败");
inline const QString kSignFailed = QStringLiteral("数据签名失败");

// A writer modelled on the transfer one, over the batch of addPayments().
inline WriterProfile profile() {
    WriterProfile p;
    p.rootElement = QStringLiteral("BPFile");
    p.extension = QStringLiteral("plz");
    p.nothingToWrite = QStringLiteral("无指令需要生成批量转账文件");
    p.completion = kDone;
    p.failure = kFailure;
    p.signingPrompt = kPrompt;
    p.query = QStringLiteral(
        "select pay_acc_no, pay_acc_name, rec_acc_no, rec_acc_name, "
        "fen_to_yuan(pay_amt) as pay_amt from payment order by enter_no");
    p.recordElements = [](const DBAccess::RawRow& r, int orderNo,
                          const QString& date) -> std::optional<QList<QPair<QString, QString>>> {
        return QList<QPair<QString, QString>>{
            {QStringLiteral("Date"), date},
            {QStringLiteral("OrderNo"), QString::number(orderNo)},
            {QStringLiteral("PayAcc"), r.text(QStringLiteral("pay_acc_no"))},
            {QStringLiteral("PayAccName"), r.text(QStringLiteral("pay_acc_name"))},
            {QStringLiteral("RecAcc"), r.text(QStringLiteral("rec_acc_no"))},
            {QStringLiteral("RecAccName"), r.text(QStringLiteral("rec_acc_name"))},
            {QStringLiteral("Money"), r.text(QStringLiteral("pay_amt"))},
        };
    };
    return p;
}

inline WriterInput input(const QString& path) {
    WriterInput in;
    in.gridRows = 3;
    in.firstCell = QStringLiteral("S1");
    in.panelCount = QStringLiteral("2");
    in.panelTotal = QStringLiteral("1,234.51");
    in.presetPath = path;
    return in;
}

// The digest text the file's own bytes call for.
inline QByteArray expectedDigestText(const QByteArray& document) {
    const QByteArray digest =
        QCryptographicHash::hash(document, QCryptographicHash::Sha256).toBase64();
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><T><D><M><k>总金额:</k>"
               "<v>1,234.51</v></M><M><k>总笔数:</k><v>2</v></M></D><E><M>"
               "<k>digestedData:</k><v>")
               .toUtf8() +
           digest + "</v></M></E></T>";
}

}  // namespace fixtures
