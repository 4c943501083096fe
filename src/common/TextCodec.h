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

// The one decision for every list: a byte-order mark decides; without one,
// bytes valid only one way are read that way. Bytes valid both ways (GBK names
// such as 濮峰波 are valid UTF-8, UTF-8 names such as 王喆 valid GB18030), or
// neither, are read the way whose characters are the likelier text: the
// common GB2312 ideographs above the rarer ones, symbols and characters beyond
// GB2312 least; UTF-8 on a tie. Give it all record bytes of a list so that
// every line is read the same way.
ListEncoding detectListEncoding(const QByteArray& bytes);

// `bytes` read as `encoding` (a leading mark is dropped only for
// Utf8WithMark); Gb18030 is code page 936 as Windows writes it, the byte 0x80
// alone being the euro sign. `ok` is false on malformed bytes; the text then
// holds replacement characters where they were.
QString decodeListAs(const QByteArray& bytes, ListEncoding encoding, bool* ok = nullptr);

// Text of an imported list, read as detectListEncoding decides. `ok` is false
// when the bytes fit no reading; the text then holds replacement characters
// where the bytes were malformed.
QString decodeList(const QByteArray& bytes, bool* ok = nullptr);

// Strict GB18030 decoding; `ok` false on any malformed byte sequence.
QString fromGb18030(const QByteArray& bytes, bool* ok = nullptr);

}  // namespace textcodec
