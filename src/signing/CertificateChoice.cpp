/*
 * Turns certificates into candidates with displayable details and picks the one to sign with.
 * chooseCandidate narrows the list in two steps, first by subject attribute and then by validity
 * period, and keeps both results so that it can tell the user which step left nothing. The subject
 * rule runs through attributeOid and subjectHas, which subjectHasAttribute also offers outside the
 * namespace.
 */
#include "signing/CertificateChoice.h"

#include <QDateTime>
#include <QPair>
#include <QRegularExpression>
#include <ctime>

namespace signing {

namespace {

QString dnText(gnutls_x509_crt_t crt, bool issuer) {
    gnutls_datum_t dn{};
    const int ret =
        issuer ? gnutls_x509_crt_get_issuer_dn3(crt, &dn, 0) : gnutls_x509_crt_get_dn3(crt, &dn, 0);
    if (ret < 0) return {};
    return QString::fromUtf8(takeDatum(dn));
}

QDateTime utcTime(time_t t) { return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC); }

// The OID of a subject attribute given by its short name, or the dotted OID
// itself.
QByteArray attributeOid(const QString& field) {
    static const QList<QPair<QString, const char*>> names = {
        {QStringLiteral("CN"), GNUTLS_OID_X520_COMMON_NAME},
        {QStringLiteral("OU"), GNUTLS_OID_X520_ORGANIZATIONAL_UNIT_NAME},
        {QStringLiteral("O"), GNUTLS_OID_X520_ORGANIZATION_NAME},
        {QStringLiteral("C"), GNUTLS_OID_X520_COUNTRY_NAME},
        {QStringLiteral("L"), GNUTLS_OID_X520_LOCALITY_NAME},
        {QStringLiteral("ST"), GNUTLS_OID_X520_STATE_OR_PROVINCE_NAME},
        {QStringLiteral("SERIALNUMBER"), "2.5.4.5"},
        {QStringLiteral("E"), GNUTLS_OID_PKCS9_EMAIL},
        {QStringLiteral("EMAIL"), GNUTLS_OID_PKCS9_EMAIL},
    };
    // Case and surrounding blanks do not matter: " ou " finds OU. A field that is neither a listed
    // name nor dotted digits ends as an empty OID, which subjectHas takes as no match.
    const QString key = field.trimmed().toUpper();
    for (const auto& [name, oid] : names)
        if (name == key) return QByteArray(oid);
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)+$"));
    if (dotted.match(key).hasMatch()) return key.toLatin1();
    return {};
}

// A subject may hold the same attribute several times, such as two OU entries, so index walks
// through the occurrences until one equals the value or none is left. The comparison is exact,
// case included.
bool subjectHas(gnutls_x509_crt_t crt, const QByteArray& oid, const QString& value) {
    if (oid.isEmpty()) return false;
    for (unsigned index = 0;; ++index) {
        char buffer[1024];
        // Set anew on each round, because GnuTLS overwrites it with the length of the value it
        // returned.
        size_t size = sizeof buffer;
        const int ret =
            gnutls_x509_crt_get_dn_by_oid(crt, oid.constData(), index, 0, buffer, &size);
        if (ret == GNUTLS_E_REQUESTED_DATA_NOT_AVAILABLE) return false;
        if (ret < 0) continue;
        if (QString::fromUtf8(buffer, static_cast<qsizetype>(size)) == value) return true;
    }
}

}  // namespace

// Bytes 00 9A 3F give "9A3F". The last byte is always kept, so a serial of a single zero gives
// "00"; empty text means that the serial could not be read.
QString serialHex(gnutls_x509_crt_t crt) {
    unsigned char serial[128];
    size_t size = sizeof serial;
    if (gnutls_x509_crt_get_serial(crt, serial, &size) < 0 || size == 0) return {};
    // The DER integer may carry a leading zero byte to stay positive; the
    // number is the same without it.
    size_t from = 0;
    while (from + 1 < size && serial[from] == 0) ++from;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(serial + from),
                                          static_cast<qsizetype>(size - from))
                                   .toHex()
                                   .toUpper());
}

// Fills only certDer and info; where the certificate came from and how to reach its key are left
// to the caller. On false, `out` may be partly filled and should be dropped.
bool candidateFromCrt(gnutls_x509_crt_t crt, Candidate* out) {
    out->certDer = exportCrt(crt);
    out->info.subject = dnText(crt, false);
    out->info.issuer = dnText(crt, true);
    out->info.serialHex = serialHex(crt);
    const time_t notBefore = gnutls_x509_crt_get_activation_time(crt);
    const time_t notAfter = gnutls_x509_crt_get_expiration_time(crt);
    if (notBefore == time_t(-1) || notAfter == time_t(-1)) return false;
    out->info.notBefore = utcTime(notBefore);
    out->info.notAfter = utcTime(notAfter);
    return !out->certDer.isEmpty();
}

QString CertificateFilter::wantedText() const {
    // Both texts go in with one arg call, so a "%2" inside the field name is not taken for a
    // placeholder.
    return selected ? QStringLiteral("主题中含有%1=%2的").arg(field, value) : QString();
}

std::optional<Candidate> chooseCandidate(const QList<Candidate>& all,
                                         const CertificateFilter& filter, const QString& noneText,
                                         UserInterface& ui) {
    const QByteArray oid = attributeOid(filter.field);
    QList<Candidate> matching;
    for (const Candidate& c : all) {
        if (!filter.selected) {
            matching << c;
            continue;
        }
        // A candidate carries no parsed certificate, so it is decoded again here; one that does
        // not decode cannot match.
        Crt crt = importCrt(c.certDer);
        if (crt && subjectHas(crt.get(), oid, filter.value)) matching << c;
    }
    // Read once, so that all candidates are measured against the same instant; both ends of the
    // period count as valid.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Candidate> valid;
    for (const Candidate& c : matching)
        if (c.info.notBefore <= now && now <= c.info.notAfter) valid << c;
    // Tested before `valid`, which is empty too in this case: the user should hear that nothing
    // matched, not that it expired.
    if (matching.isEmpty()) {
        ui.message(noneText);
        return std::nullopt;
    }
    if (valid.isEmpty()) {
        ui.message(QStringLiteral("%1证书都不在有效期内（已过期或尚未生效），不能用于签名")
                       .arg(filter.wantedText()));
        return std::nullopt;
    }

    // A single valid certificate is used without asking. The infos are in the order of `valid`, so
    // the returned index fits that list; an index outside it counts as a cancelled choice.
    int chosenIndex = 0;
    if (valid.size() > 1) {
        QList<CertificateInfo> infos;
        for (const Candidate& c : valid) infos << c.info;
        chosenIndex = ui.chooseCertificate(infos);
        if (chosenIndex < 0 || chosenIndex >= valid.size()) return std::nullopt;
    }
    return valid.at(chosenIndex);
}

}  // namespace signing

bool subjectHasAttribute(gnutls_x509_crt_t crt, const QString& field, const QString& value) {
    return signing::subjectHas(crt, signing::attributeOid(field), value);
}
