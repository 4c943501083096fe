#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "signing/SigningComponent.h"

// What the tests of the batch tabs share: a signing component that returns
// fixed texts, and a script for the modal dialogs a command opens.
namespace batchtest {

class FixedSigner : public SigningComponent {
public:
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
    bool log(const char* call) {
        if (m_calls) *m_calls << QString::fromLatin1(call);
        return true;
    }
    QStringList* m_calls;
};

// Answers the modal dialogs that open while it lives, one action per dialog in
// order. Whatever an action leaves open is closed afterwards, and a dialog
// without an action is closed at once and counted, so a wrong turn fails the
// test's checks instead of hanging it.
class ModalScript {
public:
    ModalScript() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ModalScript& then(std::function<void(QDialog*)> action) {
        m_actions.push_back(std::move(action));
        return *this;
    }
    int handled() const { return m_handled; }
    int unexpected() const { return m_unexpected; }
    QStringList names;  // objectName of every dialog met

private:
    void poll() {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible()) return;
        QPointer<QDialog> guard(modal);
        names << modal->objectName();
        if (m_actions.isEmpty()) {
            ++m_unexpected;
        } else {
            ++m_handled;
            auto action = m_actions.takeFirst();
            action(modal);
        }
        if (guard && guard->isVisible()) guard->done(QDialog::Rejected);
    }
    QTimer m_timer;
    QList<std::function<void(QDialog*)>> m_actions;
    int m_handled = 0;
    int m_unexpected = 0;
};

inline QPushButton* dialogButton(QDialog* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

}  // namespace batchtest
