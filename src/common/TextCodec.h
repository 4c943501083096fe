#pragma once

#include <QByteArray>
#include <QString>

// Code page 936 (GBK) out, and the reading rules for lists and XML files in.
namespace textcodec {

// Whether a character can be written in code page 936.
bool isGbkEncodable(char32_t codePoint);

// GBK bytes of `text`. Characters GBK cannot hold become numeric character
// references "&#x1F600;" when `xmlReferences` is true (lossless inside XML);
// otherwise the encoding fails and `ok` is set to false.
QByteArray toGbk(const QString& text, bool xmlReferences, bool* ok = nullptr);

// How the bytes of an imported list are read.
enum class ListEncoding {
    Utf8WithMark,  // a UTF-8 byte-order mark leads; it is dropped
    Utf8,
    Gb18030,  // the local code page; a superset of GBK and GB2312
};

// The one decision for every list: a byte-order mark decides; without one the
// bytes are UTF-8 only when they are valid UTF-8 and every non-ASCII character
// of that reading is Chinese text (ideographs, CJK and full-width punctuation).
// Short GBK texts are often valid UTF-8 by accident ("茅台" reads as "ę́"), so
// anything else is GB18030, unless only the UTF-8 reading is valid. Give it
// all bytes of a list (or as many as are at hand) so that every line is read
// the same way.
ListEncoding detectListEncoding(const QByteArray& bytes);

// `bytes` read as `encoding` (a leading mark is dropped only for
// Utf8WithMark). `ok` is false on malformed bytes; the text then holds
// replacement characters where they were.
QString decodeListAs(const QByteArray& bytes, ListEncoding encoding, bool* ok = nullptr);

// Text of an imported list, read as detectListEncoding decides. `ok` is false
// when the bytes fit no reading; the text then holds replacement characters
// where the bytes were malformed.
QString decodeList(const QByteArray& bytes, bool* ok = nullptr);

// Strict GB18030 decoding; `ok` false on any malformed byte sequence.
QString fromGb18030(const QByteArray& bytes, bool* ok = nullptr);

}  // namespace textcodec
