#pragma once

#include <QString>

// A PostgreSQL store is named by a libpq connection URI,
// postgresql://USER@HOST[:PORT]/DBNAME, wherever a store's path can be given.
// A password never travels in it: a command line is readable by every user of
// the machine (ps), and a URI in a file would lie there in clear. The password
// comes from libpq's password file or from the prompt.
//
// An empty HOST is the server on this machine, through its Unix socket; a
// host=FOLDER query parameter names that socket's folder. Other query
// parameters are libpq's to judge, all but password.
struct PgUri {
    QString user;    // percent-decoded
    QString host;    // a name, an address, a socket folder, or empty
    int port = 0;    // 0: libpq's default
    QString dbName;  // percent-decoded
};

// Whether `store` names a PostgreSQL store rather than a SQLite file.
bool isPgUri(const QString& store);

// Reads `uri`; on an error says why in `error` (a message for the user, which
// never repeats the URI: it may hold a password) and returns false.
bool parsePgUri(const QString& uri, PgUri* out, QString* error);

// `uri` as a message may show it: a password in the user part or in a
// password= parameter (which parsePgUri refuses) is replaced by "***".
QString shownPgUri(const QString& uri);
