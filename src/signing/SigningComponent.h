#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

// The signing component as the upload-file writers use it: six operations,
// one instance per writer run. Each operation returns false when it raised an
// error; the writer then takes its failure path. Nothing is retried.
//
// Threads: digestAdd runs on the writer's second thread, which writes the
// file's chunks while the next records are read; the run waits for it
// before any other call, so calls never overlap and need no lock. Every other
// operation, prepare and digestFinish included, runs on the thread that
// called the writer run (for the desktop program, the GUI thread: sign and
// selectCertificate may ask through the UI port).
class SigningComponent {
public:
    virtual ~SigningComponent() = default;

    virtual bool prepare() = 0;
    // The digest of the upload document, given as its bytes exactly as written
    // (code page 936, characters it cannot hold as numeric character
    // references), as text that can stand inside an XML element.
    virtual bool digest(const QByteArray& uploadDocument, QString* digestText) = 0;
    // The same digest, of a document given in pieces as it is written, so that
    // the largest document is never held: digestAdd for each piece in order,
    // then digestFinish in digest's place. A component that only digests a
    // whole document gets the pieces gathered and handed to digest().
    virtual void digestAdd(QByteArrayView piece) { m_gathered.append(piece); }
    virtual bool digestFinish(QString* digestText) {
        const QByteArray document = std::exchange(m_gathered, QByteArray());
        return digest(document, digestText);
    }
    // Restricts the choice to certificates whose subject has `field` = `value`.
    virtual bool selectCertificate(const QString& field, const QString& value) = 0;
    // *result is 0 when signed, non-zero on any failure (no certificate,
    // cancelled, wrong PIN).
    virtual bool sign(const QString& digestText, int flags, int* result) = 0;
    virtual bool getSignedData(QString* signedData) = 0;
    virtual bool getCertCode(QString* certCode) = 0;

private:
    QByteArray m_gathered;
};

// Creates the instance of one writer run; nullptr when it cannot be created.
using SigningComponentFactory = std::function<std::unique_ptr<SigningComponent>()>;
