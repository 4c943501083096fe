/*
 * Pulls records out of an XML stream piece by piece, so that a large file need not be in memory at
 * once. next() calls feed() until the oldest pending record is complete; feed() reads a chunk and
 * pushes it through libxml2, whose SAX callbacks fill the shared Private state. The callbacks do
 * not report failure themselves: they set flags and stop the parser, and checkAfterParse() turns
 * the flags into a status once libxml2 has returned. Reading goes on while the status is Reading.
 * Records are handed out before the end of the file has been checked, so a caller must look at
 * status() after next() returns false.
 */
#include "common/XmlRecordReader.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// libxml2 wants its global set-up done before several threads parse; call_once makes a second
// thread wait until the first has finished it.
void initLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// What one parse collects from libxml2's error reporting. libxml2 would print
// its messages on stderr; we keep them for error() instead.
struct ParseState {
    // The first message is kept because later ones are mostly consequences of it.
    QString firstError;
    bool doctype = false;
};
// The collectors are registered with a null context, so this pointer tells them where to write.
// While it is null, their messages are dropped.
thread_local ParseState* t_parse = nullptr;

void collectStructured(void*, xmlErrorPtr error) {
    if (!t_parse || !error || !t_parse->firstError.isEmpty()) return;
    QString text = QString::fromUtf8(error->message ? error->message : "").trimmed();
    if (error->line > 0) text = QStringLiteral("line %1: %2").arg(error->line).arg(text);
    t_parse->firstError = text;
}

// The format and its arguments are not expanded; a fixed sentence marks the failure if nothing was
// stored before it.
void collectGeneric(void*, const char*, ...) {
    if (t_parse && t_parse->firstError.isEmpty())
        t_parse->firstError = QStringLiteral("the XML text cannot be read");
}

// Puts our collectors in place for this thread during one parse.
class ErrorCapture {
public:
    // The handlers in force are read in the initialiser list, before the body replaces them, so
    // that the destructor can put back exactly what the surrounding code had installed.
    explicit ErrorCapture(ParseState* state)
        : m_prev(t_parse),
          m_structured(xmlStructuredError),
          m_structuredCtx(xmlStructuredErrorContext),
          m_generic(xmlGenericError),
          m_genericCtx(xmlGenericErrorContext) {
        t_parse = state;
        xmlSetStructuredErrorFunc(nullptr, collectStructured);
        xmlSetGenericErrorFunc(nullptr, collectGeneric);
    }
    ~ErrorCapture() {
        xmlSetStructuredErrorFunc(m_structuredCtx, m_structured);
        xmlSetGenericErrorFunc(m_genericCtx, m_generic);
        t_parse = m_prev;
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

private:
    ParseState* m_prev;
    xmlStructuredErrorFunc m_structured;
    void* m_structuredCtx;
    xmlGenericErrorFunc m_generic;
    void* m_genericCtx;
};

// The encoding named in the XML declaration, or the empty text.
QString declaredEncoding(const QByteArray& bytes) {
    // A declaration that does not close within these 256 bytes counts as none. So does one behind
    // a byte-order mark or in UTF-16, as the text then does not start with these plain bytes;
    // libxml2's own detection decides in those cases.
    const QByteArray head = bytes.left(256);
    if (!head.startsWith("<?xml")) return QString();
    const int end = head.indexOf("?>");
    if (end < 0) return QString();
    static const QRegularExpression re(
        QStringLiteral(R"(encoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
    const auto match = re.match(QString::fromLatin1(head.left(end)));
    return match.hasMatch() ? match.captured(1) : QString();
}

constexpr qint64 kChunkBytes = 64 * 1024;

// A record whose end tag has not been read yet, or that waits to be handed out
// after a record that began before it.
struct PendingRecord {
    // `values` and `seen` run parallel to fieldNames. `seen` is separate from the text because an
    // empty first element still takes the field: after <a/>, a later <a>x</a> in the same record
    // is ignored.
    int depth = 0;
    std::vector<QByteArray> values;
    std::vector<bool> seen;
    bool complete = false;
};

// Text being collected: the first element of a wanted name, until its end tag.
struct Capture {
    int depth;
    // Points into a PendingRecord's values or into docValues and owns nothing, so those vectors
    // must not be resized or destroyed while a capture is open.
    QByteArray* target;
};

// A wanted element name, also as libxml2's dictionary holds it once parsing
// has begun. The parser hands out every element name from that dictionary, so
// a pointer comparison answers for a name the dictionary owns; sixteen string
// comparisons at each of half a million elements were a tenth of a load.
struct WantedName {
    QByteArray text;
    // Belongs to the dictionary of the parser context and is valid no longer than that.
    const xmlChar* atom = nullptr;
};

// `interned`: the dictionary owns `name`.
bool sameName(bool interned, const xmlChar* name, const WantedName& wanted) {
    // Unequal pointers prove unequal names only when both come from the same dictionary; any other
    // name is compared as text.
    if (interned && wanted.atom) return name == wanted.atom;
    return std::strcmp(reinterpret_cast<const char*>(name), wanted.text.constData()) == 0;
}

// Trimming waits until the whole text is there, so spaces where libxml2 split it into pieces
// survive. A field that was not found yields an empty string, which keeps each value at its
// field's index.
QStringList trimmedTexts(const std::vector<QByteArray>& values) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(values.size()));
    for (const QByteArray& v : values) out << QString::fromUtf8(v).trimmed();
    return out;
}

}  // namespace

struct XmlRecordReader::Private {
    std::unique_ptr<QFile> ownedFile;
    QIODevice* device = nullptr;
    WantedName recordName;
    std::vector<WantedName> fieldNames;
    bool distinctFields = true;  // no two fields of one name
    // Only a starting point for the search in fieldOf(); a wrong guess costs comparisons and does
    // not change the result.
    size_t nextField = 0;
    std::vector<WantedName> docNames;
    std::function<void(const char*, qsizetype)> observer;

    xmlParserCtxtPtr ctxt = nullptr;
    xmlSAXHandler sax{};
    ParseState parse;  // errors and the DOCTYPE, also those raised outside the context
    Status status = Status::Reading;
    QString error;
    bool tooLarge = false;
    bool tooDeep = false;
    bool collect = true;

    int depth = 0;
    QByteArray root;
    // A deque, because adding at the back and removing at the front leave the other elements where
    // they are, and openRecords points at them.
    std::deque<PendingRecord> pending;
    // The records whose end tag is still to come, outermost first: a chunk
    // completes a hundred records before they are handed out, and each
    // element looks only at the open ones.
    std::vector<PendingRecord*> openRecords;
    std::vector<QByteArray> docValues;
    std::vector<bool> docSeen;
    // Innermost last, since elements open in order of depth; endElement() can therefore close
    // captures from the back alone.
    std::vector<Capture> captures;
    // Bytes held for pending records and document fields together. next() subtracts what it hands
    // out, so the limit bounds the text held at one time, not the size of the file.
    qsizetype kept = 0;
    qint64 bytesRead = 0;
    QByteArray chunk;

    ~Private() {
        if (ctxt) xmlFreeParserCtxt(ctxt);
    }

    // Clears all three containers together, as the latter two hold pointers into the first.
    // Records completed in the failing chunk but not yet handed out are lost with it. The first
    // error text stays.
    void fail(Status why, const QString& text) {
        status = why;
        if (error.isEmpty()) error = text;
        pending.clear();
        openRecords.clear();
        captures.clear();
    }

    // The root has depth 1 and is neither a field nor a record. Fields are matched before a new
    // record is opened, so an element that starts a record can be a field of the records around it
    // but not of itself.
    void startElement(const xmlChar* name) {
        ++depth;
        if (depth > kMaxDepth) {
            tooDeep = true;
            xmlStopParser(ctxt);
            return;
        }
        if (depth == 1) {
            root = QByteArray(reinterpret_cast<const char*>(name));
            return;
        }
        const bool interned = xmlDictOwns(ctxt->dict, name) == 1;
        for (size_t i = 0; i < docNames.size(); ++i) {
            if (sameName(interned, name, docNames[i]) && !docSeen[i]) {
                docSeen[i] = true;
                captures.push_back({depth, &docValues[i]});
            }
        }
        if (!collect) return;
        if (distinctFields && !openRecords.empty()) {
            // At most one field has this name; a file names its fields in
            // the order declared, so the one after the last found is tried
            // first, not every field at every element.
            const size_t field = fieldOf(interned, name);
            if (field < fieldNames.size()) {
                // A nested record's element also serves each outer record that has not yet seen
                // that field, so one element may open several captures.
                for (PendingRecord* open : openRecords) {
                    if (open->seen[field]) continue;
                    open->seen[field] = true;
                    captures.push_back({depth, &open->values[field]});
                }
            }
        } else {
            // Every open record is an ancestor of this element.
            for (PendingRecord* open : openRecords) {
                PendingRecord& record = *open;
                // With two fields of one name, each gets the text; fieldOf() would stop at the
                // first of them.
                for (size_t i = 0; i < fieldNames.size(); ++i) {
                    if (sameName(interned, name, fieldNames[i]) && !record.seen[i]) {
                        record.seen[i] = true;
                        captures.push_back({depth, &record.values[i]});
                    }
                }
            }
        }
        if (sameName(interned, name, recordName)) {
            PendingRecord record;
            record.depth = depth;
            record.values.resize(fieldNames.size());
            record.seen.assign(fieldNames.size(), false);
            pending.push_back(std::move(record));
            // The address is taken after the move into the deque; the local record is gone when
            // this block ends.
            openRecords.push_back(&pending.back());
        }
    }

    // The field named `name`, or fieldNames.size() for none.
    size_t fieldOf(bool interned, const xmlChar* name) {
        // With three fields and nextField 1, the order tried is 1, 2, 0; a match at 2 sets
        // nextField back to 0. A miss leaves it unchanged. Without fields the loop does not run,
        // so there is no division by zero.
        const size_t count = fieldNames.size();
        for (size_t step = 0; step < count; ++step) {
            const size_t i = (nextField + step) % count;
            if (sameName(interned, name, fieldNames[i])) {
                nextField = i + 1 < count ? i + 1 : 0;
                return i;
            }
        }
        return count;
    }

    // Depth alone identifies what ends here, because libxml2 checks that the tags match. All
    // captures opened by this element share its depth and are closed together.
    void endElement() {
        while (!captures.empty() && captures.back().depth == depth) captures.pop_back();
        if (collect && !openRecords.empty() && openRecords.back()->depth == depth) {
            openRecords.back()->complete = true;
            openRecords.pop_back();
        }
        --depth;
    }

    // Captures stay open across child elements, so <a>x<b>y</b></a> gives "xy" for a.
    void characters(const xmlChar* text, int length) {
        if (captures.empty() || length <= 0) return;
        // Counted once per copy: 10 bytes going into two captures add 20.
        kept += length * static_cast<qsizetype>(captures.size());
        if (kept > kMaxKeptBytes) {
            tooLarge = true;
            xmlStopParser(ctxt);
            return;
        }
        // Mostly the one piece of a field's text: made in one go, without
        // the general insert that appending goes through.
        const char* bytes = reinterpret_cast<const char*>(text);
        for (const Capture& capture : captures) {
            if (capture.target->isEmpty())
                *capture.target = QByteArray(bytes, length);
            else
                capture.target->append(bytes, length);
        }
    }

    // Reads and parses the next piece of the file.
    void feed();
    bool start(const QByteArray& first);
    void checkAfterParse(bool terminate);
};

namespace {

XmlRecordReader::Private* readerOf(void* ctx) {
    return static_cast<XmlRecordReader::Private*>(ctx);
}

// Matching uses the local name alone, so <n:a> matches a wanted "a" whatever its prefix or
// namespace.
void onStartElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int, int, const xmlChar**) {
    readerOf(ctx)->startElement(localname);
}

void onEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    readerOf(ctx)->endElement();
}

void onCharacters(void* ctx, const xmlChar* text, int length) {
    readerOf(ctx)->characters(text, length);
}

// libxml2 reports the DOCTYPE before it reads the declarations inside it, so stopping here keeps
// entities from being defined at all.
void onDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    XmlRecordReader::Private* d = readerOf(ctx);
    d->parse.doctype = true;
    xmlStopParser(d->ctxt);
}

// Points t_parse at the reader that owns this context for the length of the call, so the message
// lands in the right state.
void onError(void* ctx, xmlErrorPtr error) {
    ParseState* previous = t_parse;
    t_parse = &readerOf(ctx)->parse;
    collectStructured(nullptr, error);
    t_parse = previous;
}

}  // namespace

bool XmlRecordReader::Private::start(const QByteArray& first) {
    // Without this mark libxml2 ignores the namespace-aware element callbacks and the structured
    // error callback set below.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStartElement;
    sax.endElementNs = onEndElement;
    sax.characters = onCharacters;
    // White space and CDATA take the same path as ordinary text, so a field's value does not
    // depend on how it was written.
    sax.ignorableWhitespace = onCharacters;
    sax.cdataBlock = onCharacters;
    sax.internalSubset = onDoctype;
    sax.serror = onError;
    // The first bytes tell libxml2 how the document is encoded.
    const int probe = static_cast<int>(std::min<qsizetype>(first.size(), 4));
    ctxt = xmlCreatePushParserCtxt(&sax, this, first.constData(), probe, nullptr);
    if (!ctxt) return false;
    const auto intern = [&](WantedName& wanted) {
        wanted.atom =
            xmlDictLookup(ctxt->dict, reinterpret_cast<const xmlChar*>(wanted.text.constData()),
                          static_cast<int>(wanted.text.size()));
    };
    // Must come before the rest of the document is parsed: the parser then finds these entries in
    // the dictionary and hands out the same pointers.
    intern(recordName);
    for (WantedName& wanted : fieldNames) intern(wanted);
    for (WantedName& wanted : docNames) intern(wanted);
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const QString declared = declaredEncoding(first).toUpper();
    if (declared == QLatin1String("GB2312") || declared == QLatin1String("GBK") ||
        declared == QLatin1String("CP936")) {
        // GB18030 contains GBK and GB2312, so a file that declares the narrower set but uses a
        // character beyond it can still be decoded.
        xmlCharEncodingHandlerPtr gb18030 = xmlFindCharEncodingHandler("GB18030");
        if (!gb18030 || xmlSwitchToEncoding(ctxt, gb18030) != 0) return false;
        // Keeps the parser from switching back to the declared encoding when it reaches the XML
        // declaration.
        options |= XML_PARSE_IGNORE_ENC;
    }
    xmlCtxtUseOptions(ctxt, options);
    return true;
}

void XmlRecordReader::Private::checkAfterParse(bool terminate) {
    // The flags are tested before the parser's own state, because xmlStopParser also disables SAX
    // and each deliberate stop would otherwise be reported as malformed XML.
    if (parse.doctype) {
        fail(Status::Doctype, QStringLiteral("documents with a DOCTYPE are not accepted"));
    } else if (tooDeep) {
        fail(Status::TooDeep, QStringLiteral("elements nested deeper than any record file has"));
    } else if (tooLarge) {
        fail(Status::TooLarge, QStringLiteral("a record holds more text than any record may"));
    } else if (!ctxt->wellFormed || ctxt->disableSAX) {
        // libxml2 halts without a well-formedness error on bytes that are not
        // valid in the document's encoding; halting always disables SAX.
        fail(Status::NotWellFormed, parse.firstError.isEmpty()
                                        ? QStringLiteral("the XML text cannot be read")
                                        : parse.firstError);
    } else if (terminate) {
        if (root.isEmpty())
            fail(Status::NotWellFormed, QStringLiteral("no document element"));
        else
            status = Status::Complete;
    }
}

void XmlRecordReader::Private::feed() {
    if (status != Status::Reading) return;
    if (chunk.size() != kChunkBytes) chunk.resize(kChunkBytes);
    const qint64 got = device->read(chunk.data(), kChunkBytes);
    if (got < 0) {
        fail(Status::CannotRead, device->errorString());
        return;
    }
    // The observer gets the raw bytes before they are parsed, including those of a chunk that then
    // fails.
    if (got > 0 && observer) observer(chunk.constData(), got);
    bytesRead += got;

    // In place before start(), so errors raised while the context is created are collected too.
    ErrorCapture capture(&parse);
    int offset = 0;
    if (!ctxt) {
        if (got == 0) {
            fail(Status::NotWellFormed, QStringLiteral("the file is empty"));
            return;
        }
        // Shares the chunk's memory without copying it; it must not outlive this block, since the
        // next read overwrites the buffer.
        const QByteArray first = QByteArray::fromRawData(chunk.constData(), got);
        if (!start(first)) {
            fail(Status::NotWellFormed, QStringLiteral("the XML text cannot be read"));
            return;
        }
        // start() has already given these bytes to the parser. Of a full chunk of 65536 bytes,
        // 65532 remain to be parsed; of a 3-byte file, none.
        offset = static_cast<int>(std::min<qint64>(got, 4));
    }
    // A read of zero bytes is the end of the document; told so, libxml2 reports elements still
    // open as an error.
    const bool terminate = got == 0;
    xmlParseChunk(ctxt, chunk.constData() + offset, static_cast<int>(got - offset), terminate);
    checkAfterParse(terminate);
}

// The device stays null until the file is open. If opening fails, the status is CannotRead from
// the start and next() returns false at once.
XmlRecordReader::XmlRecordReader(const QString& path, const QString& recordElement,
                                 const QStringList& fields, const QStringList& documentFields)
    : XmlRecordReader(static_cast<QIODevice*>(nullptr), recordElement, fields, documentFields) {
    d->ownedFile = std::make_unique<QFile>(path);
    if (!d->ownedFile->open(QIODevice::ReadOnly)) {
        d->fail(Status::CannotRead, d->ownedFile->errorString());
        return;
    }
    d->device = d->ownedFile.get();
}

// The device is borrowed and must outlive the reader. Nothing is read from it here.
XmlRecordReader::XmlRecordReader(QIODevice* device, const QString& recordElement,
                                 const QStringList& fields, const QStringList& documentFields)
    : d(std::make_unique<Private>()) {
    initLibxml();
    d->device = device;
    d->recordName.text = recordElement.toUtf8();
    for (const QString& f : fields) d->fieldNames.push_back({f.toUtf8()});
    // Fields a, b, a make a set of 2 against a list of 3, which selects the slower matching in
    // startElement().
    d->distinctFields = QSet<QString>(fields.begin(), fields.end()).size() == fields.size();
    for (const QString& f : documentFields) d->docNames.push_back({f.toUtf8()});
    // Sized once, here, because captures point at the elements.
    d->docValues.resize(d->docNames.size());
    d->docSeen.assign(d->docNames.size(), false);
}

XmlRecordReader::~XmlRecordReader() = default;

// Set it before the first next() or readToEnd(); bytes already read are not repeated.
void XmlRecordReader::setByteObserver(std::function<void(const char*, qsizetype)> observer) {
    d->observer = std::move(observer);
}

// Only the front record is handed out, so records come in the order of their start tags: one
// nested in another waits until the outer one has ended. `values` is left alone when the result is
// false.
bool XmlRecordReader::next(QStringList* values) {
    for (;;) {
        if (!d->pending.empty() && d->pending.front().complete) {
            PendingRecord& record = d->pending.front();
            // Takes off the untrimmed sizes, matching what characters() added.
            for (const QByteArray& v : record.values) d->kept -= v.size();
            *values = trimmedTexts(record.values);
            d->pending.pop_front();
            return true;
        }
        if (d->status != Status::Reading || !d->device) return false;
        d->feed();
    }
}

// Gives up all records not yet handed out; next() returns false afterwards.
bool XmlRecordReader::readToEnd() {
    // Only the document fields are still collected.
    d->collect = false;
    const auto recordCapture = [&](const Capture& c) {
        for (const QByteArray& v : d->docValues)
            if (c.target == &v) return false;
        return true;
    };
    // Captures into records must go before `pending` is cleared, or characters() would write
    // through dangling pointers. A document field that is half read keeps its capture.
    d->captures.erase(std::remove_if(d->captures.begin(), d->captures.end(), recordCapture),
                      d->captures.end());
    d->pending.clear();
    d->openRecords.clear();
    d->kept = 0;
    for (const QByteArray& v : d->docValues) d->kept += v.size();
    while (d->status == Status::Reading && d->device) d->feed();
    return d->status == Status::Complete;
}

XmlRecordReader::Status XmlRecordReader::status() const { return d->status; }
QString XmlRecordReader::error() const { return d->error; }
QString XmlRecordReader::rootName() const { return QString::fromUtf8(d->root); }
// May be incomplete until the status is Complete, as a document field can stand after the last
// record.
QStringList XmlRecordReader::documentFields() const { return trimmedTexts(d->docValues); }
qint64 XmlRecordReader::bytesRead() const { return d->bytesRead; }
// 0 stands for an unknown total, as with a sequential device.
qint64 XmlRecordReader::size() const {
    return d->device && !d->device->isSequential() ? d->device->size() : 0;
}

// The sentence for the user, chosen by status alone; error() carries the technical detail. Reading
// and Complete are no refusal and give an empty text.
QString xmlRefusalReason(XmlRecordReader::Status status) {
    switch (status) {
        case XmlRecordReader::Status::CannotRead:
            return QStringLiteral("文件无法读取");
        case XmlRecordReader::Status::NotWellFormed:
            return QStringLiteral(
                "文件不是格式正确的XML文件（可能不完整、含有不允许的控制字符，或根本不是XML）");
        case XmlRecordReader::Status::Doctype:
            return QStringLiteral("文件含有DOCTYPE声明，这样的文件不予读取");
        case XmlRecordReader::Status::TooLarge:
            return QStringLiteral("文件中的记录超过可以读取的大小");
        case XmlRecordReader::Status::TooDeep:
            return QStringLiteral("文件中的元素嵌套层数过多，不是可以读取的记录文件");
        case XmlRecordReader::Status::Reading:
        case XmlRecordReader::Status::Complete:
            break;
    }
    return {};
}
