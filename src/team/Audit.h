#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class DBAccess;

// The audit trail of every store: an append-only table in which each entry
// carries the SHA-256 of the previous entry's hash together with its own
// fields, so that an entry edited or removed breaks the chain from there on.
namespace audit {

struct Entry {
    qint64 id = 0;
    QDateTime at;
    QString user;     // the login name; "" on a single store
    QString action;   // "import", "load", "edit", "delete", "new", "submit", "approve",
                      // "reject", "write", "backup", "restore", "user", "login",
                      // "login-failed", "master-data", "team"
    QString dataSet;  // the data set, or the master-data table
    QString key;      // record / master-data key
    QString before, after;
    QString contentSha256;
    QString prevHash, hash;  // hash = SHA-256 over prevHash and the fields (entryHash)
};

// The time entries are made at (and logins are counted by); tests set a clock
// of their own, so that nothing waits.
void setClock(std::function<QDateTime()> clock);
QDateTime now();

// Appends `entry` with the time (now()), the acting user when
// entry.user is empty, and the chain's hashes; id, at, prevHash and hash of
// `entry` are ignored. Inside the caller's transaction when there is one,
// else in one of its own, so that two programs never chain to the same entry.
// False after the store's message.
bool append(DBAccess& db, const Entry& entry);
// The entries from `since` on (all when invalid), oldest first. Nothing after
// the store's message.
std::optional<QList<Entry>> entries(DBAccess& db, const QDateTime& since = {});
// The first entry whose hash or link to the previous entry does not hold;
// nothing when the chain holds. On a failed read, -1.
std::optional<qint64> firstBroken(DBAccess& db);
// The hash of the last entry ("" for an empty trail), for the review sheet
// and the register.
QString lastHash(DBAccess& db);
// The register's written files whose recorded last hash (written_file's
// audit_hash) no entry of the trail carries any more: entries at the end,
// which the chain alone cannot miss, were removed. Their file paths; nothing
// after the store's message.
std::optional<QStringList> filesMissingFromTrail(DBAccess& db);

// The hash an entry must carry: SHA-256 (hexadecimal) over its id, every field
// and prevHash, each as its UTF-8 length in decimal, ':' and its bytes, so no
// two different entries give the same input.
QString entryHash(const Entry& entry);
// How the trail stores and shows a time ("2027-01-02T09:30:00+08:00").
QString timeText(const QDateTime& at);

}  // namespace audit
