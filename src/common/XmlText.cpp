/*
 * Parses a whole XML document into a libxml2 tree, which XmlDocument owns, and searches the tree
 * by element name. load() reads the file and passes its bytes to parse(), which leaves a message
 * in m_error when it refuses them. root() gives the starting node for elementsByName() and
 * getNodeText(); these nodes belong to the document and end with it. The remaining functions
 * escape, check or strip text for XML and need no document.
 */
#include "common/XmlText.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <QFile>
#include <QRegularExpression>
#include <limits>
#include <mutex>

namespace {

void initLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// What one parse collects from libxml2's error reporting. libxml2 would print
// its messages on stderr; we keep them for error() instead.
struct ParseState {
    QString firstError;
    bool doctype = false;
};
thread_local ParseState* t_parse = nullptr;

void collectStructured(void*, xmlErrorPtr error) {
    if (!t_parse || !error || !t_parse->firstError.isEmpty()) return;
    QString text = QString::fromUtf8(error->message ? error->message : "").trimmed();
    if (error->line > 0) text = QStringLiteral("line %1: %2").arg(error->line).arg(text);
    t_parse->firstError = text;
}

void collectGeneric(void*, const char*, ...) {
    if (t_parse && t_parse->firstError.isEmpty())
        t_parse->firstError = QStringLiteral("the XML text cannot be read");
}

// A DOCTYPE is where external entities and entity expansion come in: stop
// before its internal subset is read.
void refuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    // parse() reads this flag to tell a refused DOCTYPE from other failures. The context is the
    // parser itself, as no other user data is set.
    if (t_parse) t_parse->doctype = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Puts our collectors in place for this thread during one parse.
class ErrorCapture {
public:
    // Saves the present handlers before replacing them; the destructor puts them back, so captures
    // may nest.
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
    // A declaration that does not end within these 256 bytes counts as missing, and so does one
    // after a byte-order mark.
    const QByteArray head = bytes.left(256);
    if (!head.startsWith("<?xml")) return QString();
    const int end = head.indexOf("?>");
    if (end < 0) return QString();
    static const QRegularExpression re(
        QStringLiteral(R"(encoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
    const auto match = re.match(QString::fromLatin1(head.left(end)));
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

// One pass over the input, so the "&" of a replacement is not escaped again. Quotes stay as they
// are.
QString xmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

namespace {

// The length of the run of characters at `i` that XML 1.0 can carry: 1, or 2
// for a surrogate pair; 0 when the character at `i` is one it cannot carry.
int xmlCharLength(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\r' ? 1 : 0;
    if (c < 0xD800) return 1;
    // U+1F600 is stored as D83D DE00 and gives 2; D83D at the end of the text, or before anything
    // but a low surrogate, gives 0.
    if (c <= 0xDBFF)
        return i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()) ? 2 : 0;
    // A low surrogate met here has no partner, because the callers step over a valid pair as a
    // whole.
    if (c <= 0xDFFF) return 0;
    return c == 0xFFFE || c == 0xFFFF ? 0 : 1;
}

}  // namespace

bool isXmlText(QStringView text) {
    for (qsizetype i = 0; i < text.size();) {
        const int length = xmlCharLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

QString removeNonXmlChars(const QString& text) {
    // Text with nothing to remove comes back shared, not copied.
    if (isXmlText(text)) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const int length = xmlCharLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        out += QStringView(text).mid(i, length);
        i += length;
    }
    return out;
}

void XmlDocument::Free::operator()(_xmlDoc* doc) const {
    if (doc) xmlFreeDoc(doc);
}

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

XmlDocument XmlDocument::parse(const QByteArray& bytes) {
    initLibxml();
    XmlDocument result;
    if (bytes.isEmpty()) {
        result.m_error = QStringLiteral("the file is empty");
        return result;
    }
    // xmlCtxtReadMemory() takes the length as an int, so a larger size would not survive the cast
    // below.
    if (bytes.size() > std::numeric_limits<int>::max()) {
        result.m_error = QStringLiteral("the file is too large");
        return result;
    }

    // Files declared GB2312 or GBK often hold characters of GBK beyond GB2312;
    // GB18030 reads both.
    const QString declared = declaredEncoding(bytes).toUpper();
    // Null leaves the choice to libxml2, which goes by the byte-order mark or the declaration.
    const char* encoding = nullptr;
    if (declared == QLatin1String("GB2312") || declared == QLatin1String("GBK") ||
        declared == QLatin1String("CP936"))
        encoding = "GB18030";

    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        result.m_error = QStringLiteral("out of memory");
        return result;
    }
    // Changes this context's own handler table, so it must come before the parse and affects no
    // other context.
    ctxt->sax->internalSubset = refuseDoctype;

    ParseState state;
    xmlDocPtr doc = nullptr;
    {
        ErrorCapture capture(&state);
        // No entity substitution, no DTD loading or validation, no XInclude,
        // no network, no size limits lifted, no recovery from errors.
        const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
        doc = xmlCtxtReadMemory(ctxt, bytes.constData(), static_cast<int>(bytes.size()), nullptr,
                                encoding, options);
    }
    // Freeing the context does not free the tree, so each path below must free `doc` or hand it
    // over.
    xmlFreeParserCtxt(ctxt);

    // Comes before the test for a missing tree, as a stopped parse may give none and the real
    // reason would be lost. The subsets are a second sign of a DOCTYPE.
    if (state.doctype || (doc && (doc->intSubset || doc->extSubset))) {
        if (doc) xmlFreeDoc(doc);
        result.m_error = QStringLiteral("documents with a DOCTYPE are not accepted");
        return result;
    }
    if (!doc) {
        result.m_error = state.firstError.isEmpty() ? QStringLiteral("the XML text cannot be read")
                                                    : state.firstError;
        return result;
    }
    result.m_doc.reset(doc);
    if (!xmlDocGetRootElement(doc)) result.m_error = QStringLiteral("no document element");
    return result;
}

XmlDocument XmlDocument::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        XmlDocument result;
        result.m_error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return parse(bytes);
}

bool XmlDocument::isValid() const { return m_doc && xmlDocGetRootElement(m_doc.get()); }

_xmlNode* XmlDocument::root() const { return m_doc ? xmlDocGetRootElement(m_doc.get()) : nullptr; }

namespace {

// Visits the element descendants of `node` in document order without
// recursion, until `visit` returns false.
template <typename Visit>
void walkElements(xmlNodePtr node, Visit visit) {
    // `node` itself is not visited. Children come before siblings: for A holding B, followed by C,
    // the order is A, B, C.
    if (!node) return;
    xmlNodePtr cur = node->children;
    while (cur && cur != node) {
        if (cur->type == XML_ELEMENT_NODE) {
            if (!visit(cur)) return;
            if (cur->children) {
                cur = cur->children;
                continue;
            }
        }
        while (cur && cur != node && !cur->next) cur = cur->parent;
        // The climb above stops at the nearest ancestor with a next sibling; coming back to `node`
        // means its subtree is done, and its own siblings are left out.
        if (!cur || cur == node) return;
        cur = cur->next;
    }
}

}  // namespace

QList<_xmlNode*> elementsByName(_xmlNode* node, const QString& name) {
    QList<_xmlNode*> out;
    const QByteArray wanted = name.toUtf8();
    walkElements(node, [&](xmlNodePtr element) {
        // Matches the local name without a prefix, at any depth, also inside another match.
        if (qstrcmp(reinterpret_cast<const char*>(element->name), wanted.constData()) == 0)
            out.append(element);
        return true;
    });
    return out;
}

QString getNodeText(_xmlNode* node, const QString& name, const QString& defaultText) {
    const QByteArray wanted = name.toUtf8();
    xmlNodePtr found = nullptr;
    walkElements(node, [&](xmlNodePtr element) {
        if (qstrcmp(reinterpret_cast<const char*>(element->name), wanted.constData()) != 0)
            return true;
        // Returning false ends the walk, so the first match in document order counts.
        found = element;
        return false;
    });
    // The default stands for a missing element; an empty one gives the empty text. Nothing is
    // trimmed.
    if (!found) return defaultText;
    xmlChar* content = xmlNodeGetContent(found);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
    // xmlNodeGetContent() returns a copy the caller must free; the QString above holds its own
    // text.
    xmlFree(content);
    return text;
}
