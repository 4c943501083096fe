/*
 * Finds signing certificates on PKCS#11 tokens and opens the private key belonging to the chosen
 * one. The modules are loaded first; the listing then turns each usable certificate into a
 * Candidate carrying a URI for its key, and keyOnToken later opens that URI. While the key is
 * imported, GnuTLS calls back into a PinPrompt, which records the number of calls, a cancel and
 * the token's flags. The failure text is derived from that record, so the same PinPrompt has to be
 * passed to both.
 */
#include "signing/Pkcs11Token.h"

#include <gnutls/pkcs11.h>

#include <QFile>
#include <cstring>

#include "common/UserInterface.h"

namespace signing {

namespace {

// An object ID is binary and may contain zero bytes, so its full reported size is kept; the other
// values are text and end at the first NUL. A failed query, including a value too big for the
// 512-byte buffer, gives an empty array.
QByteArray objectInfo(gnutls_pkcs11_obj_t obj, gnutls_pkcs11_obj_info_t what) {
    char buffer[512];
    size_t size = sizeof buffer;
    if (gnutls_pkcs11_obj_get_info(obj, what, buffer, &size) < 0) return {};
    if (what == GNUTLS_PKCS11_OBJ_ID) return QByteArray(buffer, static_cast<qsizetype>(size));
    return QByteArray(buffer, static_cast<qsizetype>(qstrnlen(buffer, size)));
}

// Percent-encoding keeps a separator or a raw byte in the value from breaking the URI: the ID
// bytes 01 3B become "id=%01%3B", not a stray ';'.
QByteArray uriPart(const char* name, const QByteArray& value) {
    return QByteArray(name) + '=' + value.toPercentEncoding();
}

}  // namespace

QString initTokenModules(const QString& modulePath, bool required) {
    const bool manual = !modulePath.isEmpty();
    const int ret =
        gnutls_pkcs11_init(manual ? GNUTLS_PKCS11_FLAG_MANUAL : GNUTLS_PKCS11_FLAG_AUTO, nullptr);
    if (manual) {
        // A module named by path has to load whatever `required` says; that flag only matters for
        // the registry.
        const int added =
            gnutls_pkcs11_add_provider(QFile::encodeName(modulePath).constData(), nullptr);
        if (added < 0)
            return QStringLiteral("PKCS#11 module %1: %2").arg(modulePath, errorText(added));
    } else if (ret < 0 && required) {
        return QStringLiteral("PKCS#11: %1").arg(errorText(ret));
    }
    return QString();
}

void addTokenCandidates(const QString& tokenLabel, QList<Candidate>* out) {
    QByteArray url = "pkcs11:";
    if (!tokenLabel.isEmpty()) url += uriPart("token", tokenLabel.toUtf8());
    gnutls_pkcs11_obj_t* list = nullptr;
    unsigned count = 0;
    // On failure `out` stays as it was, just as when no certificate is found.
    if (gnutls_pkcs11_obj_list_import_url4(&list, &count, url.constData(),
                                           GNUTLS_PKCS11_OBJ_FLAG_CRT) < 0)
        return;
    for (unsigned i = 0; i < count; ++i) {
        gnutls_pkcs11_obj_t obj = list[i];
        gnutls_datum_t der{};
        if (gnutls_pkcs11_obj_get_type(obj) == GNUTLS_PKCS11_OBJ_X509_CRT &&
            gnutls_pkcs11_obj_export2(obj, &der) >= 0) {
            const QByteArray certDer = takeDatum(der);
            Crt crt = importCrt(certDer);
            Candidate candidate;
            const QByteArray id = objectInfo(obj, GNUTLS_PKCS11_OBJ_ID);
            // The ID is what ties a certificate to its private key; without one no key URI could
            // be built, so the certificate is passed over.
            if (crt && !id.isEmpty() && candidateFromCrt(crt.get(), &candidate)) {
                const QByteArray label = objectInfo(obj, GNUTLS_PKCS11_OBJ_TOKEN_LABEL);
                candidate.onToken = true;
                candidate.source = QString::fromUtf8(label);
                // The four token attributes pin down one device, while the ID and "type=private"
                // pick the key on it instead of the certificate sharing that ID.
                candidate.keyUrl =
                    "pkcs11:" + uriPart("model", objectInfo(obj, GNUTLS_PKCS11_OBJ_TOKEN_MODEL)) +
                    ';' +
                    uriPart("manufacturer", objectInfo(obj, GNUTLS_PKCS11_OBJ_TOKEN_MANUFACTURER)) +
                    ';' + uriPart("serial", objectInfo(obj, GNUTLS_PKCS11_OBJ_TOKEN_SERIAL)) + ';' +
                    uriPart("token", label) + ';' + uriPart("id", id) + ";type=private";
                out->push_back(candidate);
            }
        }
        // Released whether or not it became a candidate, since the candidate keeps only copied
        // bytes and text.
        gnutls_pkcs11_obj_deinit(obj);
    }
    gnutls_free(list);
}

PinPrompt::PinPrompt(UserInterface& ui, QString tokenLabel)
    : m_ui(ui), m_tokenLabel(std::move(tokenLabel)) {}

QString pinTriesText(unsigned flags) {
    // Tested first because both flags may be set together, and the last-try warning is the one
    // that must win.
    if (flags & GNUTLS_PIN_FINAL_TRY)
        return QStringLiteral("USBKEY只剩最后一次输入PIN码的机会，再输错一次将被锁定");
    if (flags & GNUTLS_PIN_COUNT_LOW)
        return QStringLiteral("USBKEY的PIN码已多次输错，剩余的尝试次数不多");
    return QString();
}

int PinPrompt::callback(void* userdata, int /*attempt*/, const char* /*tokenUrl*/,
                        const char* /*label*/, unsigned flags, char* pin, size_t pinMax) {
    auto* self = static_cast<PinPrompt*>(userdata);
    // Stored before the call count is checked, so that after a refused PIN the message reflects
    // the token's newest state.
    self->m_flags = flags;
    // The first call raises the count to 1 and asks; a second raises it to 2, which makes
    // refused() true, and returns without prompting.
    if (++self->m_calls > 1) return GNUTLS_E_PKCS11_PIN_ERROR;
    // The user is warned before typing when the token already counts wrong
    // PINs against locking.
    QString prompt = QStringLiteral("请输入USBKEY的PIN码");
    const QString tries = pinTriesText(flags);
    if (!tries.isEmpty()) prompt += QStringLiteral("（") + tries + QStringLiteral("）");
    std::optional<QString> secret = self->m_ui.askSecret(prompt, self->m_tokenLabel);
    if (!secret) {
        self->m_cancelled = true;
        return GNUTLS_E_PKCS11_PIN_ERROR;
    }
    QByteArray bytes = secret->toUtf8();
    wipe(*secret);
    // The extra byte is for the terminating NUL: a pinMax of 32 takes at most 31 UTF-8 bytes. A
    // longer PIN is rejected here, as a truncated one would reach the token as a wrong try.
    if (static_cast<size_t>(bytes.size()) + 1 > pinMax) {
        wipe(bytes);
        return GNUTLS_E_PKCS11_PIN_ERROR;
    }
    memcpy(pin, bytes.constData(), static_cast<size_t>(bytes.size()));
    pin[bytes.size()] = '\0';
    wipe(bytes);
    return 0;
}

QString tokenFailureText(const PinPrompt& pin, const QString& otherwise) {
    if (pin.refused()) {
        QString text = QStringLiteral("PIN码错误，签名未完成。为防止USBKEY被锁定，不会自动重试");
        const QString tries = pinTriesText(pin.tokenFlags());
        if (!tries.isEmpty()) text += QStringLiteral("。") + tries;
        return text;
    }
    // Neither refused nor cancelled means the failure lay elsewhere, such as a missing key, so the
    // caller's own text is used.
    return pin.cancelled() ? QString() : otherwise;
}

bool keyOnToken(const Candidate& chosen, PinPrompt& pin, UserInterface& ui, PrivKey* key) {
    gnutls_privkey_t raw = nullptr;
    if (gnutls_privkey_init(&raw) < 0) return false;
    key->reset(raw);
    // Set before the import, because importing the URL may already log in to the token and need
    // the PIN.
    gnutls_privkey_set_pin_function(key->get(), &PinPrompt::callback, &pin);
    const int imported = gnutls_privkey_import_url(key->get(), chosen.keyUrl.constData(), 0);
    if (imported >= 0) return true;
    const QString text = tokenFailureText(
        pin, QStringLiteral("无法使用USBKEY中的私钥：%1").arg(errorText(imported)));
    if (!text.isEmpty()) ui.message(text);
    return false;
}

}  // namespace signing
