#pragma once

#include <QString>

// The check of a written upload file before it is taken to the bank: well-formed,
// signature valid, the signer one the writer would choose (a subject with
// OU=KWN, valid at the signing time the signature carries and on the file's
// date; a signing time between that date and now), the signed digest
// equal to the digest of the upload document rebuilt from the file, the
// certificate code that of the signer, and the summary's count and total equal
// to the records. The file is read as a stream and the document hashed as it
// goes by. The signer's certificate chain is not checked: the bank's root
// certificate is not at hand offline, so this is no check of the bank's own.
struct UploadFileCheck {
    bool ok = false;
    QString failure;  // the first thing that does not hold
    QString signerSubject;
    QString signerSerialHex;
    int records = 0;
    QString total;  // the records' amounts added up, "1234.50"
};

UploadFileCheck checkUploadFile(const QString& path);

// The upload document as the writer digested it, rebuilt from the file's bytes:
// every line from the declaration through "</RecordList>" and the root closing
// tag, without indentation and line ends. Empty when the file lacks them.
QByteArray rebuildUploadDocument(const QByteArray& fileBytes);
