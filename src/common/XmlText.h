#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

// XML in and out. Reading goes through libxml2 from memory, with no network,
// no entity substitution, no DTD loading, and documents with a DOCTYPE are
// refused: external entities and entity expansion never run.

struct _xmlDoc;
struct _xmlNode;

// "&", "<" and ">" written as entity references (XML 1.0 element content).
QString xmlEscape(const QString& text);

// True when XML 1.0 can carry every character of `text`: no C0 control but TAB,
// LF and CR, no U+FFFE or U+FFFF, no surrogate without its partner. Not even a
// character reference can carry the others, and no reader accepts them.
bool isXmlText(QStringView text);

// `text` without the characters XML 1.0 cannot carry (TAB, LF and CR stay).
QString removeNonXmlChars(const QString& text);

class XmlDocument {
public:
    // Parses `bytes`, honouring the declared encoding (GB2312 and GBK are read
    // as GB18030, their superset). Check isValid() afterwards.
    static XmlDocument parse(const QByteArray& bytes);
    // Reads the file and parses it; invalid when it cannot be read.
    static XmlDocument load(const QString& path);

    XmlDocument();
    ~XmlDocument();
    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;

    // True when the document has a document element.
    bool isValid() const;
    _xmlNode* root() const;
    QString error() const { return m_error; }

private:
    struct Free {
        void operator()(_xmlDoc* doc) const;
    };
    std::unique_ptr<_xmlDoc, Free> m_doc;
    QString m_error;
};

// Every element named `name` at any depth below `node`, in document order.
// A null node gives an empty list.
QList<_xmlNode*> elementsByName(_xmlNode* node, const QString& name);

// The text content of the first descendant element of `node` named `name`
// (document order, any depth), or `defaultText` when there is none. Not trimmed.
QString getNodeText(_xmlNode* node, const QString& name, const QString& defaultText);
