/*
 * Keeps an audit trail in audit_log in which each row's hash covers its own fields and the hash of
 * the row before it. Appending reads the last row, chains the new entry to it and stores both
 * hashes; checking walks the rows by id and recomputes the same hash. Both go through one hash
 * function, so a change to its fields or their order makes rows already stored fail the check.
 */
#include "team/Audit.h"

#include "common/Sha256.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"

namespace audit {

namespace {

// A function-local static is built on first use, so other static initialisers may call this
// safely. While it holds no function, now() takes the system time.
std::function<QDateTime()>& clock() {
    static std::function<QDateTime()> c;
    return c;
}

}  // namespace

void setClock(std::function<QDateTime()> c) { clock() = std::move(c); }
QDateTime now() { return clock() ? clock()() : QDateTime::currentDateTime(); }

namespace {

// The byte length goes in front so that field boundaries count: "ab", "c" hashes as 2:ab1:c, but
// "a", "bc" as 1:a2:bc.
void addField(Sha256& hash, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    hash.addData(QByteArray::number(utf8.size()));
    hash.addData(":");
    hash.addData(utf8);
}

// append() binds its values by position, so this order must match its value list; entryOf() reads
// by name.
const QString kColumns = QStringLiteral(
    "id, at, user_name, action, data_set, record_key, before_value, after_value, "
    "content_sha256, prev_hash, hash");

Entry entryOf(const RecordSet& rows) {
    Entry e;
    e.id = rows.value(QStringLiteral("id")).toLongLong();
    e.at = QDateTime::fromString(rows.text(QStringLiteral("at")), Qt::ISODate);
    e.user = rows.text(QStringLiteral("user_name"));
    e.action = rows.text(QStringLiteral("action"));
    e.dataSet = rows.text(QStringLiteral("data_set"));
    e.key = rows.text(QStringLiteral("record_key"));
    e.before = rows.text(QStringLiteral("before_value"));
    e.after = rows.text(QStringLiteral("after_value"));
    e.contentSha256 = rows.text(QStringLiteral("content_sha256"));
    e.prevHash = rows.text(QStringLiteral("prev_hash"));
    e.hash = rows.text(QStringLiteral("hash"));
    return e;
}

// The stored text of the entry's time: what the hash covers, so that an
// entry read back hashes as it was written.
QString storedAt(const RecordSet& rows) { return rows.text(QStringLiteral("at")); }

QString hashOver(const Entry& e, const QString& at) {
    Sha256 hash;
    addField(hash, e.prevHash);
    addField(hash, QString::number(e.id));
    addField(hash, at);
    addField(hash, e.user);
    addField(hash, e.action);
    addField(hash, e.dataSet);
    addField(hash, e.key);
    addField(hash, e.before);
    addField(hash, e.after);
    addField(hash, e.contentSha256);
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

QString timeText(const QDateTime& at) {
    // With the offset: a trail read in another time zone still orders and
    // names the moment.
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODate);
}

QString entryHash(const Entry& entry) { return hashOver(entry, timeText(entry.at)); }

// Joins a transaction the caller has open and then leaves its commit or rollback to the caller,
// also on false.
bool append(DBAccess& db, const Entry& entry) {
    const bool own = !db.inTransaction();
    if (own && !db.beginTrans()) {
        if (UserInterface* ui = db.userInterface())
            ui->message(QStringLiteral("无法写入审计日志：%1").arg(db.lastError()), kAppCaption,
                        MsgIcon::Warning);
        return false;
    }
    bool ok = false;
    auto last = db.query(QStringLiteral("select id, hash from audit_log order by id desc limit 1"));
    if (last) {
        Entry e = entry;
        // An empty table starts the chain with id 1 and an empty prevHash, the value firstBroken()
        // expects first; after id 41 comes 42.
        e.id = last->eof() ? 1 : last->value(QStringLiteral("id")).toLongLong() + 1;
        e.prevHash = last->eof() ? QString() : last->text(QStringLiteral("hash"));
        e.at = now();
        if (e.user.isEmpty()) e.user = db.actingUserName();
        // The same text is hashed and stored, so the check can hash the column as read.
        const QString at = timeText(e.at);
        e.hash = hashOver(e, at);
        ok = db.insert(QStringLiteral("insert into audit_log(") + kColumns +
                           QStringLiteral(") values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {e.id, at, e.user, e.action, e.dataSet, e.key, e.before, e.after,
                        e.contentSha256, e.prevHash, e.hash});
    }
    if (own) {
        if (ok)
            ok = db.commit();
        else
            db.rollback();
    }
    return ok;
}

std::optional<QList<Entry>> entries(DBAccess& db, const QDateTime& since) {
    auto rows = db.query(QStringLiteral("select ") + kColumns +
                         QStringLiteral(" from audit_log order by id"));
    if (!rows) return std::nullopt;
    QList<Entry> out;
    for (; !rows->eof(); rows->moveNext()) {
        Entry e = entryOf(*rows);
        // An entry whose time cannot be parsed is kept whatever the limit; one exactly at `since`
        // is kept too.
        if (since.isValid() && e.at.isValid() && e.at < since) continue;
        out << e;
    }
    return out;
}

// Gives nullopt for an intact or empty trail, -1 when it cannot be read, otherwise the id of the
// first row that fails.
std::optional<qint64> firstBroken(DBAccess& db) {
    auto rows = db.query(QStringLiteral("select ") + kColumns +
                         QStringLiteral(" from audit_log order by id"));
    if (!rows) return -1;
    QString previous;
    for (; !rows->eof(); rows->moveNext()) {
        const Entry e = entryOf(*rows);
        // An altered field breaks its own row's hash; with rows 1, 2, 3, deleting 2 is reported at
        // 3, whose prevHash no longer matches.
        if (e.prevHash != previous || e.hash != hashOver(e, storedAt(*rows))) return e.id;
        previous = e.hash;
    }
    return std::nullopt;
}

// Empty both for an empty trail and for a failed query.
QString lastHash(DBAccess& db) {
    auto last = db.query(QStringLiteral("select hash from audit_log order by id desc limit 1"));
    if (!last || last->eof()) return {};
    return last->text(QStringLiteral("hash"));
}

std::optional<QStringList> filesMissingFromTrail(DBAccess& db) {
    auto rows = db.query(
        QStringLiteral("select file_path from written_file w where audit_hash is not null and"
                       " audit_hash<>'' and not exists (select 1 from audit_log a"
                       " where a.hash=w.audit_hash) order by id"));
    if (!rows) return std::nullopt;
    QStringList out;
    for (; !rows->eof(); rows->moveNext()) out << rows->text(QStringLiteral("file_path"));
    return out;
}

}  // namespace audit
