#pragma once

#include <QByteArray>
#include <QStringView>

// Code page 936 bytes of `text`, characters it cannot hold as numeric
// character references: the same bytes as textcodec::toGbk(text, true), which
// decides every mapping, but with one table lookup per character, since an
// upload file of 32,767 records runs to some 20 million characters, written
// once and digested once.
QByteArray gbkBytes(QStringView text);
// The same bytes appended to `out`; a buffer used again keeps its capacity.
void appendGbkBytes(QStringView text, QByteArray& out);
