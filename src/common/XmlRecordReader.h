#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;

// Reading goes through libxml2 with no network, no entity substitution, no DTD
// loading, and documents with a DOCTYPE are refused where the DOCTYPE starts:
// external entities and entity expansion never run. Declared encodings are
// honoured; GB2312, GBK and CP936 are read as GB18030, their superset, because
// files declared GB2312 often hold GBK characters.
//
// Reads the records of an XML file as a stream: the upload files read back, and
// the payer-account and purpose files. Only what the caller asks for is kept,
// so memory grows with the largest record, never with the file.
//
// A record is an element of the record name at any depth below the document
// element, in document order (a record inside a record comes after it). Of
// each record the reader keeps the text content of the first descendant
// element of each field name, trimmed, or the empty text where there is none.
// Document fields are the same for the whole document below the document
// element.
class XmlRecordReader {
public:
    enum class Status {
        Reading,        // records may follow
        Complete,       // the whole document was read and is well formed
        CannotRead,     // the file could not be opened or read
        NotWellFormed,  // not an XML document, or broken somewhere
        Doctype,        // a DOCTYPE, refused before its declarations
        TooLarge,       // the text kept for the open records exceeds the limit
        TooDeep,        // elements nested deeper than kMaxDepth
    };

    // The deepest element a document may hold. Records and their fields sit
    // a few levels down; a deeper document is refused as unreadable, before
    // nested records could make the reading quadratic.
    static constexpr int kMaxDepth = 32;

    // The text kept at one time for the records not yet handed out and the
    // document fields: far above any valid record. libxml2's own limits on
    // names, text nodes and look-ahead (about 10 MB) bound the rest.
    static constexpr qsizetype kMaxKeptBytes = 4 * 1024 * 1024;

    // Reads the file at `path`.
    XmlRecordReader(const QString& path, const QString& recordElement, const QStringList& fields,
                    const QStringList& documentFields = {});
    // Reads `device`, which is open and outlives the reader.
    XmlRecordReader(QIODevice* device, const QString& recordElement, const QStringList& fields,
                    const QStringList& documentFields = {});
    ~XmlRecordReader();
    XmlRecordReader(const XmlRecordReader&) = delete;
    XmlRecordReader& operator=(const XmlRecordReader&) = delete;

    // Sees every byte of the file in order as it is read, before it is parsed.
    void setByteObserver(std::function<void(const char* data, qsizetype size)> observer);

    // The next record's field values, in the order of `fields`. False at the
    // end of the document or when reading stopped; status() says which.
    bool next(QStringList* values);

    // Reads the rest of the document without handing out records. True when
    // the whole document is well formed. A caller that stops at a record asks
    // this to learn whether the file was readable at all, as a reader of the
    // whole document would have known before the first record.
    bool readToEnd();

    Status status() const;
    // What went wrong, in English, for logs and tests; empty while all is well.
    QString error() const;
    // The document element's name, once read.
    QString rootName() const;
    // The document fields, in the order asked for; final once the document
    // has been read to its end.
    QStringList documentFields() const;

    // Bytes read so far and the file's size (0 when unknown), for progress.
    qint64 bytesRead() const;
    qint64 size() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// Why a file was refused at `status`, for the user: a failure to read it, or
// what about its content is wrong. Empty while all is well.
QString xmlRefusalReason(XmlRecordReader::Status status);
