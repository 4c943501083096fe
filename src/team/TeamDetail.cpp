/*
 * Holds the helpers the users' and the batches' code of the team core share: store words and
 * times, input checks, refusals, transactions and the batch digest. The checks take the
 * UserInterface, show their own refusal and return false, so a caller can pass the result straight
 * on without a second message. teamFor and digestOf both rest on tableOf, whose empty answer marks
 * a word that names no data set. The clock and the hash iterations are shared by the whole
 * process, while users and batches are read from the store at each call.
 */
#include "team/TeamDetail.h"

#include <QRandomGenerator>
#include <charconv>

#include "common/PasswordHash.h"
#include "common/PublicSub.h"
#include "common/Sha256.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Audit.h"

namespace team::detail {

// The static is built on the first call, so the order in which source files initialise does not
// matter. The reference lets a caller replace the clock in place; it starts as an empty function.
Clock& clock() {
    static Clock c;
    return c;
}

// A writable reference to one process-wide value: hashPassword takes any value above 0 and falls
// back to the default for 0 or less.
int& iterations() {
    static int n = 0;
    return n;
}

QString hashPassword(const QString& password) {
    return passwordhash::hash(password,
                              iterations() > 0 ? iterations() : passwordhash::kDefaultIterations);
}

void say(UserInterface& ui, const QString& text) { ui.message(text, kAppCaption, MsgIcon::None); }
bool refuse(UserInterface& ui, const QString& text) {
    ui.message(text, kAppCaption, MsgIcon::Warning);
    return false;
}

// The words kept for a state; stateOf is the inverse, so a word changed here must change there
// too. A new BatchState without its own case would be written as "making" and read back as Making.
QString stateWord(BatchState s) {
    switch (s) {
        case BatchState::AwaitingCheck:
            return QStringLiteral("awaiting");
        case BatchState::Checked:
            return QStringLiteral("checked");
        default:
            return QStringLiteral("making");
    }
}

// An empty or unknown word reads as Making, the state that carries no approval.
BatchState stateOf(const QString& word) {
    if (word == QLatin1String("awaiting")) return BatchState::AwaitingCheck;
    if (word == QLatin1String("checked")) return BatchState::Checked;
    return BatchState::Making;
}

// digestOf puts the result into its SQL text, where a table name cannot be a bound parameter, so
// nothing but these fixed names may come out.
QString tableOf(const QString& dataSet) {
    if (dataSet == QLatin1String("transfers")) return QStringLiteral("payment");
    if (dataSet == QLatin1String("payroll")) return QStringLiteral("laborage");
    if (dataSet == QLatin1String("bills-received")) return QStringLiteral("billpayment");
    if (dataSet == QLatin1String("bills-issued")) return QStringLiteral("billoutpayment");
    return {};
}

// Empty or unparsable text gives an invalid QDateTime, so a caller tests isValid() before using
// it.
QDateTime timeOf(const QString& text) {
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
}

QString nowText() { return audit::timeText(now()); }

// 1 to 20 characters, none a blank, a comma or a control character: names
// are shown in lists and joined with commas.
bool isUserName(const QString& name) {
    const int n = charCount(name);
    if (n < 1 || n > 20) return false;
    // The loop sees UTF-16 units; Chinese letters pass, as they are neither blanks nor control
    // characters.
    for (const QChar c : name)
        if (c.isSpace() || c == QLatin1Char(',') || c == QChar(0xFF0C) ||
            c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool checkPassword(UserInterface& ui, const QString& password) {
    if (isLoginPassword(password)) return true;
    return refuse(ui, QStringLiteral("密码须为1至8位字母或数字"));
}

// Runs `step` in a transaction of its own; a failure leaves the store as it was.
bool inTransaction(DBAccess& db, UserInterface& ui, const std::function<bool()>& step) {
    // Inside an outer transaction the step becomes a savepoint: its failure undoes the step alone,
    // and the outer transaction still decides whether anything is kept.
    if (db.inTransaction()) return db.inSavepoint(step);
    if (!db.beginTrans())
        return refuse(ui,
                      QStringLiteral("数据库正被其他程序使用，请稍后再试：%1").arg(db.lastError()));
    // No message is shown here: a step that returns false must have told the user why itself.
    if (!step()) {
        db.rollback();
        return false;
    }
    if (db.commit()) return true;
    db.rollback();
    return refuse(ui, QStringLiteral("无法保存到数据库：%1").arg(db.lastError()));
}

std::optional<User> findUser(DBAccess& db, const QString& name, QString* passwd) {
    auto rows = db.query(
        QStringLiteral("select name, display, roles, passwd, enabled from app_user where name=?"),
        {name});
    // A failed query and an unknown name give the same empty result, and *passwd is then left
    // untouched.
    if (!rows || rows->eof()) return std::nullopt;
    User u;
    u.name = rows->text(QStringLiteral("name"));
    u.display = rows->text(QStringLiteral("display"));
    // Roles that do not parse become an empty list, so the user is still found but holds no role.
    u.roles = parseRoles(rows->text(QStringLiteral("roles"))).value_or(QList<Role>());
    u.enabled = rows->value(QStringLiteral("enabled")).toLongLong() != 0;
    if (passwd) *passwd = rows->text(QStringLiteral("passwd"));
    return u;
}

// The store kind is tested first so that a single store gets the hint to enable users instead of
// the administrator refusal.
bool requireAdmin(DBAccess& db, UserInterface& ui) {
    if (!isTeamStore(db))
        return refuse(
            ui, QStringLiteral(
                    "本数据库是单用户数据库，没有用户可以管理：请先启用多用户（enable-team）"));
    const Actor a = actor(db);
    if (!a.team || !a.has(Role::Admin)) return refuse(ui, kAdminOnly);
    return true;
}

// A password nobody knows: the one login of a store that became a team store.
QString unusablePassword() {
    QString text;
    // bounded(36) yields 0 to 35, the indexes of the 26 letters and 10 digits; 36 would pick the
    // literal's closing zero. Eight characters stay within the length checkPassword names.
    for (int i = 0; i < 8; ++i)
        text += QLatin1Char(
            "abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::system()->bounded(36)]);
    return text;
}

// The name is checked before the store is asked, so a mistyped data set is reported as such on any
// kind of store.
bool teamFor(DBAccess& db, UserInterface& ui, const QString& dataSet) {
    if (tableOf(dataSet).isEmpty())
        return refuse(ui, QStringLiteral("没有名为%1的批量").arg(dataSet));
    if (!isTeamStore(db))
        return refuse(ui, QStringLiteral("本数据库是单用户数据库，批量无需提交复核"));
    if (!actor(db).team) return refuse(ui, QStringLiteral("请先以本数据库的用户登录"));
    return true;
}

std::optional<Digest> digestOf(DBAccess& db, const QString& dataSet) {
    const QString table = tableOf(dataSet);
    if (table.isEmpty()) return std::nullopt;
    Sha256 hash;
    // Every change of a batch digests it whole (32,767 rows after a large
    // load): a row's fields are laid out in one buffer, kept between rows,
    // and hashed in one piece, never a string per field.
    QByteArray bytes;
    // Appends a value as length, colon, bytes, so that field borders count: "ab","c" becomes
    // 2:ab1:c while "a","bc" becomes 1:a2:bc. Without the length both would hash alike.
    auto field = [&bytes](QByteArrayView value) {
        char length[24];
        const auto end = std::to_chars(length, length + sizeof length, value.size()).ptr;
        bytes.append(length, end - length);
        bytes.append(':');
        bytes.append(value);
    };
    // The data set's name goes in first, so two empty batches of different sets still have
    // different digests.
    field(dataSet.toUtf8());
    hash.addData(bytes);
    Digest d;
    // "select *" takes the columns as the table has them, so adding or reordering columns changes
    // the digest of a batch with rows. The fixed insertion order keeps the digest of unchanged
    // rows the same from one read to the next.
    const bool read = db.queryRawRows(
        QStringLiteral("select * from %1 order by %2").arg(table, db.insertionOrder()),
        [&](const DBAccess::RawRow& row) {
            ++d.records;
            // resize(0) keeps the allocated memory for the next row, which clear() would give up.
            bytes.resize(0);
            for (int c = 0; c < row.columnCount(); ++c) {
                const DBAccess::RawRow::Kind kind = row.kind(c);
                // The kind goes before the value so that equal bytes of different kinds differ.
                bytes.append(char('0' + int(kind)));
                // A value of this kind without bytes is hashed as a number; 17 significant digits
                // tell any two different doubles apart.
                if (kind == DBAccess::RawRow::Other && !row.bytes(c).size())
                    field(QByteArray::number(row.value(c).toDouble(), 'g', 17));
                else
                    field(row.bytes(c));
            }
            hash.addData(bytes);
            return true;
        });
    // A read that broke off gives no digest, rather than one over part of the rows.
    if (!read) return std::nullopt;
    d.sha256 = QString::fromLatin1(hash.result().toHex());
    return d;
}

}  // namespace team::detail
