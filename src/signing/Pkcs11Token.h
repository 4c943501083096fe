#pragma once

#include <QList>
#include <QString>

#include "signing/CertificateChoice.h"
#include "signing/GnutlsHandles.h"

class UserInterface;

// USB keys and other PKCS#11 tokens: their modules, the certificates they hold
// and the private key that signs, unlocked with a PIN that is asked once.
namespace signing {

// Loads the PKCS#11 modules: the one at `modulePath`, or those of the p11-kit
// registry when it is empty. Every call, whatever its result, is balanced by
// gnutls_pkcs11_deinit, which finalises the modules and logs the tokens out.
// The error text when the tokens cannot be used; a registry that fails to load
// is an error only when `required`.
QString initTokenModules(const QString& modulePath, bool required);

// Adds the certificates on the tokens, or on the one labelled `tokenLabel`
// when it is not empty, that have a private key's ID beside them.
void addTokenCandidates(const QString& tokenLabel, QList<Candidate>* out);

// The PIN prompt of one signing: asked at most once. A second call means the
// token refused the PIN; trying again would count towards locking it.
class PinPrompt {
public:
    PinPrompt(UserInterface& ui, QString tokenLabel);
    bool refused() const { return m_calls > 1; }
    bool cancelled() const { return m_cancelled; }
    // What the token last said of the tries left (GnuTLS's GNUTLS_PIN_* flags
    // of the callback), for the message after a refused PIN.
    unsigned tokenFlags() const { return m_flags; }

    // The PIN callback of GnuTLS, `userdata` being the prompt.
    static int callback(void* userdata, int attempt, const char* tokenUrl, const char* label,
                        unsigned flags, char* pin, size_t pinMax);

private:
    UserInterface& m_ui;
    QString m_tokenLabel;
    int m_calls = 0;
    bool m_cancelled = false;
    unsigned m_flags = 0;
};

// What a token reports of the PIN tries it has left (the GNUTLS_PIN_FINAL_TRY
// and GNUTLS_PIN_COUNT_LOW flags of the PIN callback), as a sentence; empty
// when it reports nothing. Tokens tell no exact number.
QString pinTriesText(unsigned flags);

// The private key of a chosen token certificate, unlocked through `pin`, which
// must outlive the key. False when it cannot be had (the user has been told,
// unless they cancelled).
bool keyOnToken(const Candidate& chosen, PinPrompt& pin, UserInterface& ui, PrivKey* key);

// The message for a signing the token refused; empty when the user cancelled
// the PIN prompt and needs no word.
QString tokenFailureText(const PinPrompt& pin, const QString& otherwise);

}  // namespace signing
