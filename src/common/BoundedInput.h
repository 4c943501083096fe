#pragma once

#include <QByteArray>
#include <QString>

// Reading what a person hands the programs as a file (a certificate, a PIN or
// password line) with a fixed limit, so that /dev/zero or a huge file is
// refused at once instead of filling memory or reading forever; and keeping
// the secrets read that way out of memory and core dumps.

enum class BoundedRead { Ok, CannotRead, TooLarge };

// A certificate file holds a few kilobytes; a few MiB is far beyond any.
constexpr qint64 kMaxCertificateFileBytes = 4 * 1024 * 1024;
// A PIN or password line, line end not counted.
constexpr qint64 kMaxSecretLineBytes = 256;

// The whole file at `path`, at most `maxBytes` of it.
BoundedRead readBoundedFile(const QString& path, qint64 maxBytes, QByteArray* bytes);

// The first line of the file at `path` ("-" for standard input) without its
// line end (LF, CR LF), at most `maxBytes` long. Read unbuffered: no copy of
// the line is left in a buffer of the reader.
BoundedRead readSecretLine(const QString& path, qint64 maxBytes, QByteArray* line);

// Overwrites the text's characters, then empties it.
void wipeSecret(QByteArray& bytes);
void wipeSecret(QString& text);

// From here on the process cannot be dumped or attached to by other programs
// of the same user: it holds, or is about to hold, a PIN or password.
void keepSecretsFromDumps();
