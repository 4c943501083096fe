/*
 * Lets a signing run succeed with the same results each time: every override fills its
 * out-parameter if it has one, notes its own name in the caller's list and returns true.
 */
#pragma once

#include <QStringList>

#include "signing/SigningComponent.h"

// A signing component that returns fixed texts and records the calls made to
// it, for tests of the tabs' writer runs.
class FixedSigner : public SigningComponent {
public:
    // The list is borrowed and must outlive the signer; null turns recording off.
    explicit FixedSigner(QStringList* calls) : m_calls(calls) {}
    bool prepare() override { return log("prepare"); }
    bool digest(const QByteArray&, QString* digestText) override {
        *digestText = QStringLiteral("ZGlnZXN0");
        return log("digest");
    }
    bool selectCertificate(const QString&, const QString&) override {
        return log("selectCertificate");
    }
    bool sign(const QString&, int, int* result) override {
        *result = 0;
        return log("sign");
    }
    bool getSignedData(QString* signedData) override {
        *signedData = QStringLiteral("U0lHTkVE");
        return log("getSignedData");
    }
    bool getCertCode(QString* certCode) override {
        *certCode = QStringLiteral("0A1B2C");
        return log("getCertCode");
    }

private:
    // The shared ending of all overrides; returning true here is what makes each step succeed.
    bool log(const char* call) {
        if (m_calls) *m_calls << QString::fromLatin1(call);
        return true;
    }
    QStringList* m_calls;
};
