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

// Text of an imported list: UTF-8 when it carries a byte-order mark (which is
// dropped) or is valid UTF-8, otherwise GB18030 (a superset of GBK). `ok` is
// false when the bytes fit neither reading; the text then holds replacement
// characters where the bytes were malformed.
QString decodeList(const QByteArray& bytes, bool* ok = nullptr);

// Strict GB18030 decoding; `ok` false on any malformed byte sequence.
QString fromGb18030(const QByteArray& bytes, bool* ok = nullptr);

}  // namespace textcodec
