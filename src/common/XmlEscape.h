#pragma once

#include <QString>
#include <QStringView>

// What XML 1.0 element content can carry, and how our writers put text into it.

// "&", "<" and ">" written as entity references (XML 1.0 element content).
QString xmlEscape(const QString& text);

// True when XML 1.0 can carry every character of `text`: no C0 control but TAB,
// LF and CR, no U+FFFE or U+FFFF, no surrogate without its partner. Not even a
// character reference can carry the others, and no reader accepts them.
bool isXmlText(QStringView text);

// `text` without the characters XML 1.0 cannot carry (TAB, LF and CR stay).
QString removeNonXmlChars(const QString& text);
