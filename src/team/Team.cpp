/*
 * Keeps the users of a team store, logs them in and tells who is acting; its detail helpers also
 * serve BatchWay.cpp. logIn puts the actor on the DBAccess, and actor reads that user's roles from
 * app_user again on each call, so rights follow the store and not the moment of login. A store
 * becomes a team store through makeTeam, which writes the setting and the first admin together.
 * The administrative steps check rights and input first, hash any password next, then write the
 * change and its audit entry in one transaction. digestOf computes the content hash that approvals
 * are bound to.
 */
#include "team/Team.h"

#include <QFile>
#include <QRandomGenerator>
#include <any>
#include <charconv>

#include "common/PasswordHash.h"
#include "common/PublicSub.h"
#include "common/Sha256.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "store/Schema.h"
#include "team/Audit.h"

namespace team {

using namespace detail;

// --- the clock ---------------------------------------------------------------

void setClock(Clock c) { audit::setClock(std::move(c)); }
// Batch times, login waits and audit entries all take their time from the one clock in audit, so a
// clock set by a test moves them together.
QDateTime now() { return audit::now(); }

// --- roles ---------------------------------------------------------------

QString roleWord(Role r) {
    // These words are stored in app_user.roles. parseRoles compares with them, and setUserEnabled
    // searches for "admin" in its SQL, so changing a word would strand the users already stored.
    switch (r) {
        case Role::Maker:
            return QStringLiteral("maker");
        case Role::Checker:
            return QStringLiteral("checker");
        default:
            return QStringLiteral("admin");
    }
}

QString roleCaption(Role r) {
    switch (r) {
        case Role::Maker:
            return QStringLiteral("制单");
        case Role::Checker:
            return QStringLiteral("复核");
        default:
            return QStringLiteral("管理");
    }
}

// One unknown word makes the whole list invalid, and so does an empty one. For example "checker,
// maker,maker" gives two roles: blanks are trimmed, the duplicate is dropped, and sorting makes
// the result independent of the order typed.
std::optional<QList<Role>> parseRoles(const QString& words) {
    QList<Role> roles;
    for (const QString& w : words.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = w.trimmed();
        std::optional<Role> r;
        for (Role each : {Role::Maker, Role::Checker, Role::Admin})
            if (word == roleWord(each)) r = each;
        if (!r) return std::nullopt;
        if (!roles.contains(*r)) roles << *r;
    }
    if (roles.isEmpty()) return std::nullopt;
    std::sort(roles.begin(), roles.end());
    return roles;
}

// Joined without blanks, as the search for ",admin," in setUserEnabled needs it.
QString roleWords(const QList<Role>& roles) {
    QStringList words;
    for (Role r : roles) words << roleWord(r);
    return words.join(QLatin1Char(','));
}

QString roleCaptions(const QList<Role>& roles) {
    QStringList words;
    for (Role r : roles) words << roleCaption(r);
    return words.join(QStringLiteral("、"));
}

// The row's presence counts, not its value. A failed read counts as a team store, so the guards
// that let everything through on a single-user store do not open because of an error.
bool isTeamStore(DBAccess& db) {
    auto rows = db.query(QStringLiteral("select value from team_setting where key='team'"));
    return !rows || !rows->eof();
}

// Only the text "2" asks for two checkers; makeTeam stores nothing but "1" or "2".
int approvalsNeeded(DBAccess& db) {
    auto rows = db.query(QStringLiteral("select value from team_setting where key='approvals'"));
    if (!rows || rows->eof()) return 1;
    return rows->text(QStringLiteral("value")) == QLatin1String("2") ? 2 : 1;
}

// --- who acts ----------------------------------------------------------------

void setActor(DBAccess& db, const Actor& a) { db.setActingUser(a, a.team ? a.name : QString()); }

// Tells on whose behalf the store is used now. The guards ask it on each call, so the result
// should not be kept across steps.
Actor actor(DBAccess& db) {
    const bool team = isTeamStore(db);
    // The pointer form of any_cast gives null when no Actor has been set. One whose team flag does
    // not match the store is ignored, so the local user of a single store does not keep all roles
    // once the store has become a team store.
    if (const auto* set = std::any_cast<Actor>(&db.actingUser()); set && set->team == team) {
        if (!team) return *set;
        // Read again each time: a user disabled, or given other roles, while
        // logged in (a desktop left open) acts as the store now says.
        Actor a = *set;
        const auto user = findUser(db, a.name);
        // A user who is disabled or no longer found keeps the name but loses all roles, which the
        // guards treat like not being logged in.
        a.roles = user && user->enabled ? user->roles : QList<Role>();
        return a;
    }
    // Reached when no fitting actor is set. On a single-user store that is the local user, who
    // holds all three roles; on a team store the result has neither name nor roles.
    Actor a;
    a.team = team;
    if (!team) {
        a.display = QStringLiteral("本机用户");
        a.roles = {Role::Maker, Role::Checker, Role::Admin};
    }
    return a;
}

// An empty name stands for the local user. With the name "li" and the display name "Li" the result
// is "Li（li）"; the login name is shown alone when there is no other display name or the user
// cannot be found.
QString shownName(DBAccess& db, const QString& name) {
    if (name.isEmpty()) return QStringLiteral("本机用户");
    const auto u = findUser(db, name);
    if (!u || u->display.isEmpty() || u->display == name) return name;
    return QStringLiteral("%1（%2）").arg(u->display, name);
}

// --- login -----------------------------------------------------------------

TeamLogin logIn(DBAccess& db, const QString& name, const QString& password, int* waitSeconds) {
    // Only a throttled login sets this to something else, so the caller never sees a leftover
    // value.
    if (waitSeconds) *waitSeconds = 0;
    // Read once, so that the window, the wait and the stored time of a failure all refer to the
    // same moment.
    const QDateTime at = now();
    // Puts the name as typed into the entry: this person is not the acting user, whom
    // audit::append would fill in for an empty name.
    auto failed = [&](const QString& why) {
        audit::Entry e;
        e.user = name;
        e.action = QStringLiteral("login-failed");
        e.after = why;
        audit::append(db, e);
    };
    int failures = 0;
    QDateTime last;
    if (auto rows = db.query(
            QStringLiteral("select failures, last_at from login_failure where name=?"), {name});
        rows && !rows->eof()) {
        failures = int(rows->value(QStringLiteral("failures")).toLongLong());
        last = timeOf(rows->text(QStringLiteral("last_at")));
        // A failure longer ago than the window, or one without a readable time, no longer counts,
        // so the next wrong password is stored as the first.
        if (!last.isValid() || last.secsTo(at) > kFailureWindowMinutes * 60) failures = 0;
    }
    if (failures >= kFreeFailures) {
        // Once kFreeFailures is reached, each further failure doubles the wait: 5 failures give a
        // shift of 3 and 8 seconds, 6 give 16, up to kMaxWaitSeconds. The limit of 20 keeps the
        // shift from overflowing however large the count grows. kFreeFailures must be at least 2,
        // or the shift could become negative.
        const int shift = std::min(failures - 2, 20);
        const qint64 wait = std::min<qint64>(qint64(1) << shift, kMaxWaitSeconds);
        // With a wait of 8 seconds and the last failure 3 seconds ago, 5 are left. At 0 or less
        // the password is checked again.
        const qint64 left = wait - last.secsTo(at);
        if (left > 0) {
            if (waitSeconds) *waitSeconds = int(left);
            // Returns before the password is looked at and leaves login_failure alone, so trying
            // again during the wait does not make it longer.
            failed(QStringLiteral("失败次数过多，须等待%1秒").arg(left));
            return TeamLogin::Throttled;
        }
    }
    QString stored;
    const auto user = findUser(db, name, &stored);
    // An unknown name costs the same slow hash as a known one: the time
    // taken does not tell which names exist.
    static const QString unknownName = hashPassword(unusablePassword());
    // The test for the user has to stand last: placed first, it would skip the slow hash for an
    // unknown name. It also makes sure that such a name cannot match.
    const bool match = passwordhash::verify(password, user ? stored : unknownName) && user;
    if (match && user->enabled) {
        db.remove(QStringLiteral("delete from login_failure where name=?"), {name});
        // Must come before the entry below, which names no user and so gets the acting one.
        setActor(db, Actor{user->name, user->display, user->roles, true});
        audit::Entry e;
        e.action = QStringLiteral("login");
        audit::append(db, e);
        return TeamLogin::Accepted;
    }
    // Only someone who gave the right password learns that the user is disabled; with a wrong one
    // the answer is the same as for an unknown name. It is not counted as a failure.
    if (match) {
        failed(QStringLiteral("用户已停用"));
        return TeamLogin::Disabled;
    }
    // Unknown names are counted too, so they run into the same waits as existing ones. failures is
    // 0 here if the window has passed, and the row then starts again at 1.
    db.upsert(QStringLiteral("login_failure"),
              {QStringLiteral("name"), QStringLiteral("failures"), QStringLiteral("last_at")},
              {name, failures + 1, audit::timeText(at)});
    failed(QStringLiteral("用户名或密码错误"));
    return TeamLogin::Refused;
}

// The seconds matter only for a throttled login. An accepted one gives an empty text.
QString loginRefusal(TeamLogin outcome, int waitSeconds) {
    switch (outcome) {
        case TeamLogin::Disabled:
            return QStringLiteral("该用户已停用，不能登录，请与管理员联系");
        case TeamLogin::Throttled:
            return QStringLiteral("登录失败次数过多，请%1秒后再试").arg(waitSeconds);
        case TeamLogin::Refused:
            return QStringLiteral("用户名或密码错误，请重试");
        default:
            return {};
    }
}

// --- administration ------------------------------------------------------------

void setPasswordIterations(int n) { iterations() = n; }

namespace {

// The port of a store made without a window: its messages become the error.
using Collected = CollectingUserInterface;

// Shared by createTeamStore and enableTeam. The first user gets the admin role alone, so makers
// and checkers must be added before a batch can be made and approved.
bool makeTeam(DBAccess& db, UserInterface& ui, const QString& adminName, const QString& password,
              int approvals) {
    if (!isUserName(adminName))
        return refuse(ui, QStringLiteral("用户名须为1至20个字符，不含空格和逗号"));
    if (!checkPassword(ui, password)) return false;
    if (approvals != 1 && approvals != 2) return refuse(ui, QStringLiteral("复核次数只能是1或2"));
    // Both hashes are made before the transaction, as hashing is slow and would hold up other
    // writers. An empty result means that hashing failed.
    const QString hashed = hashPassword(password);
    const QString unusable = hashPassword(unusablePassword());
    if (hashed.isEmpty() || unusable.isEmpty())
        return refuse(ui, QStringLiteral("无法生成密码的散列值"));
    // All or nothing: with the team setting but no admin, nobody could log in or add users; with
    // the old password still valid, the store would have a second way in.
    const bool made = inTransaction(db, ui, [&] {
        const QStringList setting{QStringLiteral("key"), QStringLiteral("value")};
        if (!db.insert(QStringLiteral("insert into app_user(name, display, roles, passwd, enabled)"
                                      " values(?, ?, ?, ?, 1)"),
                       {adminName, adminName, roleWord(Role::Admin), hashed}) ||
            !db.upsert(QStringLiteral("team_setting"), setting,
                       {QStringLiteral("team"), QStringLiteral("1")}) ||
            !db.upsert(QStringLiteral("team_setting"), setting,
                       {QStringLiteral("approvals"), QString::number(approvals)}) ||
            // The one password must not open the store any more: not even
            // a build that still knows only it.
            !db.update(QStringLiteral("update logon_info set passwd=?"), {unusable}))
            return false;
        audit::Entry e;
        e.action = QStringLiteral("team");
        e.key = adminName;
        e.after =
            QStringLiteral("启用多用户，管理员%1，每批须%2人复核").arg(adminName).arg(approvals);
        return audit::append(db, e);
    });
    // Only after the commit. The person who set up the team goes on as its admin without logging
    // in; an actor set earlier for the single-user store would no longer be accepted by actor.
    if (made) setActor(db, Actor{adminName, adminName, {Role::Admin}, true});
    return made;
}

}  // namespace

bool createTeamStore(const QString& path, const QString& adminName, const QString& password,
                     int approvals, QString* error) {
    // The store gets a random password at first, which makeTeam replaces with the hash of another
    // one. If this call fails, the function returns without removing any file at the path.
    if (!schema::createStore(path, unusablePassword(), error, iterations())) return false;
    Collected ui;
    bool ok = false;
    {
        // Lives in a block of its own, so that it is destroyed before the file may have to be
        // removed.
        DBAccess db(path, &ui);
        db.setFatalHandler([] {});
        ok = db.connect() && makeTeam(db, ui, adminName, password, approvals);
    }
    if (!ok) {
        // A store without its team setup would have a password nobody knows, so it is not left
        // behind. The messages collected on the way become the error text.
        QFile::remove(path);
        if (error) *error = ui.texts.join(QLatin1Char('\n'));
    }
    return ok;
}

// Turns an existing single-user store into a team store. There is no admin to ask for yet, so it
// does not call requireAdmin.
bool enableTeam(DBAccess& db, UserInterface& ui, const QString& adminName, const QString& password,
                int approvals) {
    if (isTeamStore(db)) return refuse(ui, QStringLiteral("本数据库已是多用户数据库"));
    if (!makeTeam(db, ui, adminName, password, approvals)) return false;
    say(ui, QStringLiteral(
                "已启用多用户：管理员为%1，每批须经%2位复核人员复核。此后须以用户名和密码登录，"
                "原登录密码不再可用。")
                .arg(adminName)
                .arg(approvals));
    return true;
}

bool addUser(DBAccess& db, UserInterface& ui, const QString& name, const QList<Role>& roles,
             const QString& password, const QString& display) {
    if (!requireAdmin(db, ui)) return false;
    if (!isUserName(name))
        return refuse(ui, QStringLiteral("用户名须为1至20个字符，不含空格和逗号"));
    if (roles.isEmpty()) return refuse(ui, QStringLiteral("请为用户%1指定角色").arg(name));
    // A blank display name falls back to the login name. The limit of 20 is checked on the trimmed
    // text.
    const QString shown = display.trimmed().isEmpty() ? name : display.trimmed();
    if (charCount(shown) > 20) return refuse(ui, QStringLiteral("显示名不能超过20个字符"));
    if (!checkPassword(ui, password)) return false;
    // Looked up before the slow hash, so that a name already taken gets a message of its own and
    // not a failed insert.
    auto existing = db.hasRow(QStringLiteral("select 1 from app_user where name=?"), {name});
    if (!existing) return false;
    if (*existing) return refuse(ui, QStringLiteral("用户%1已存在").arg(name));
    const QString hashed = hashPassword(password);
    if (hashed.isEmpty()) return refuse(ui, QStringLiteral("无法生成密码的散列值"));
    const bool added = inTransaction(db, ui, [&] {
        if (!db.insert(QStringLiteral("insert into app_user(name, display, roles, passwd, enabled)"
                                      " values(?, ?, ?, ?, 1)"),
                       {name, shown, roleWords(roles), hashed}))
            return false;
        audit::Entry e;
        e.action = QStringLiteral("user");
        e.dataSet = QStringLiteral("app_user");
        e.key = name;
        // The entry tells the display name and the roles; the password stays out of it.
        e.after = QStringLiteral("添加用户，显示名%1，角色%2").arg(shown, roleWords(roles));
        return audit::append(db, e);
    });
    if (added) say(ui, QStringLiteral("已添加用户%1（%2）").arg(name, roleCaptions(roles)));
    return added;
}

bool setUserEnabled(DBAccess& db, UserInterface& ui, const QString& name, bool enabled) {
    if (!requireAdmin(db, ui)) return false;
    const auto user = findUser(db, name);
    if (!user) return refuse(ui, QStringLiteral("没有用户%1").arg(name));
    // Only disabling an enabled admin can leave the store without one, so the other cases skip the
    // query.
    if (!enabled && user->enabled && user->roles.contains(Role::Admin)) {
        // Commas around both sides make it match whole words: "maker,admin" becomes
        // ",maker,admin,", which contains ",admin,". Disabled admins do not count as others.
        auto others = db.hasRow(QStringLiteral("select 1 from app_user where enabled<>0 and "
                                               "name<>? and ','||roles||',' like '%,admin,%'"),
                                {name});
        if (!others) return false;
        if (!*others) return refuse(ui, QStringLiteral("%1是最后一位管理员，不能停用").arg(name));
    }
    // Takes effect on a session already open at the user's next step, since actor reads the
    // enabled flag again.
    const bool changed = inTransaction(db, ui, [&] {
        if (!db.update(QStringLiteral("update app_user set enabled=? where name=?"),
                       {enabled ? 1 : 0, name}))
            return false;
        audit::Entry e;
        e.action = QStringLiteral("user");
        e.dataSet = QStringLiteral("app_user");
        e.key = name;
        e.before = user->enabled ? QStringLiteral("启用") : QStringLiteral("停用");
        e.after = enabled ? QStringLiteral("启用") : QStringLiteral("停用");
        return audit::append(db, e);
    });
    if (changed)
        say(ui,
            (enabled ? QStringLiteral("已启用用户%1") : QStringLiteral("已停用用户%1")).arg(name));
    return changed;
}

bool setPassword(DBAccess& db, UserInterface& ui, const QString& name, const QString& password) {
    if (!isTeamStore(db))
        return refuse(ui, QStringLiteral("本数据库是单用户数据库，请用“修改密码”修改登录密码"));
    const Actor a = actor(db);
    // An admin may set anyone's password, every other user only their own.
    if (!a.team || (!a.has(Role::Admin) && a.name != name))
        return refuse(ui, QStringLiteral("只有管理员可以修改其他用户的密码"));
    if (!findUser(db, name)) return refuse(ui, QStringLiteral("没有用户%1").arg(name));
    if (!checkPassword(ui, password)) return false;
    const QString hashed = hashPassword(password);
    if (hashed.isEmpty()) return refuse(ui, QStringLiteral("无法生成密码的散列值"));
    const bool changed = inTransaction(db, ui, [&] {
        // The failure count goes along with the old password, so a user who has been locked out
        // for a while can log in with the new one at once.
        if (!db.update(QStringLiteral("update app_user set passwd=? where name=?"),
                       {hashed, name}) ||
            !db.remove(QStringLiteral("delete from login_failure where name=?"), {name}))
            return false;
        audit::Entry e;
        e.action = QStringLiteral("user");
        e.dataSet = QStringLiteral("app_user");
        e.key = name;
        e.after = QStringLiteral("修改密码");
        return audit::append(db, e);
    });
    if (changed) say(ui, QStringLiteral("用户%1的密码已修改").arg(name));
    return changed;
}

std::optional<QList<User>> users(DBAccess& db) {
    auto rows = db.query(
        QStringLiteral("select name, display, roles, enabled from app_user order by name"));
    if (!rows) return std::nullopt;
    QList<User> out;
    for (; !rows->eof(); rows->moveNext()) {
        User u;
        u.name = rows->text(QStringLiteral("name"));
        u.display = rows->text(QStringLiteral("display"));
        // Role words that cannot be read give a user without roles, so one bad row does not hide
        // the whole list from the admin. findUser does the same.
        u.roles = parseRoles(rows->text(QStringLiteral("roles"))).value_or(QList<Role>());
        u.enabled = rows->value(QStringLiteral("enabled")).toLongLong() != 0;
        out << u;
    }
    return out;
}

}  // namespace team

namespace team::detail {

int& iterations() {
    // 0 means that nothing was set, and hashPassword then takes the library's default. It is
    // returned by reference so that setPasswordIterations can write to it.
    static int n = 0;
    return n;
}

QString hashPassword(const QString& password) {
    return passwordhash::hash(password,
                              iterations() > 0 ? iterations() : passwordhash::kDefaultIterations);
}

void say(UserInterface& ui, const QString& text) { ui.message(text, kAppCaption, MsgIcon::None); }
// Always returns false, so that a caller can show the reason and leave in one statement.
bool refuse(UserInterface& ui, const QString& text) {
    ui.message(text, kAppCaption, MsgIcon::Warning);
    return false;
}

// These words are stored in batch_state and read back by stateOf, so the two functions must be
// changed together.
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

// An unknown word reads as the making state, from which a batch can be neither approved nor
// written to an upload file.
BatchState stateOf(const QString& word) {
    if (word == QLatin1String("awaiting")) return BatchState::AwaitingCheck;
    if (word == QLatin1String("checked")) return BatchState::Checked;
    return BatchState::Making;
}

// An empty result is how teamFor and digestOf recognise an unknown name. digestOf puts the result
// straight into its SQL text, so only these fixed names may be returned, never the argument.
QString tableOf(const QString& dataSet) {
    if (dataSet == QLatin1String("transfers")) return QStringLiteral("payment");
    if (dataSet == QLatin1String("payroll")) return QStringLiteral("laborage");
    if (dataSet == QLatin1String("bills-received")) return QStringLiteral("billpayment");
    if (dataSet == QLatin1String("bills-issued")) return QStringLiteral("billoutpayment");
    return {};
}

QDateTime timeOf(const QString& text) {
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODate);
}

QString nowText() { return audit::timeText(now()); }

// 1 to 20 characters, none a blank, a comma or a control character: names
// are shown in lists and joined with commas.
bool isUserName(const QString& name) {
    const int n = charCount(name);
    if (n < 1 || n > 20) return false;
    // QChar(0xFF0C) is the full-width comma, which is refused like the plain one.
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
    // Another desk's step on the same batch at the same moment makes the
    // whole step run again, reading what that one left.
    switch (db.writeTransaction(step)) {
        case DBAccess::Written::Done:
            return true;
        // Silent on purpose of the callers: a step that returns false because of a conflict sets a
        // flag, and the caller shows the fitting message.
        case DBAccess::Written::StepFailed:
            return false;
        case DBAccess::Written::Busy:
            return refuse(ui, kBusyMessage);
        case DBAccess::Written::NotBegun:
            return refuse(
                ui, QStringLiteral("数据库正被其他程序使用，请稍后再试：%1").arg(db.lastError()));
        case DBAccess::Written::NotCommitted:
            // Leaves the switch for the message below, so a commit that failed is reported with
            // the store's own error.
            break;
    }
    return refuse(ui, QStringLiteral("无法保存到数据库：%1").arg(db.lastError()));
}

// Nothing is returned both when there is no such user and when the read fails. passwd is written
// only when a user is found, so the caller's string otherwise stays as it was.
std::optional<User> findUser(DBAccess& db, const QString& name, QString* passwd) {
    auto rows = db.query(
        QStringLiteral("select name, display, roles, passwd, enabled from app_user where name=?"),
        {name});
    if (!rows || rows->eof()) return std::nullopt;
    User u;
    u.name = rows->text(QStringLiteral("name"));
    u.display = rows->text(QStringLiteral("display"));
    u.roles = parseRoles(rows->text(QStringLiteral("roles"))).value_or(QList<Role>());
    u.enabled = rows->value(QStringLiteral("enabled")).toLongLong() != 0;
    if (passwd) *passwd = rows->text(QStringLiteral("passwd"));
    return u;
}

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
    // Eight letters and digits, the longest form the password rule in checkPassword allows. The
    // bound of 36 must match the number of characters in the literal.
    QString text;
    for (int i = 0; i < 8; ++i)
        text += QLatin1Char(
            "abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::system()->bounded(36)]);
    return text;
}

// Only settles that the batch exists and that this is a team store; roles are left to the refusal
// functions. The name is tested first, so a mistyped one is reported as such on either kind of
// store.
bool teamFor(DBAccess& db, UserInterface& ui, const QString& dataSet) {
    if (tableOf(dataSet).isEmpty())
        return refuse(ui, QStringLiteral("没有名为%1的批量").arg(dataSet));
    if (!isTeamStore(db))
        return refuse(ui, QStringLiteral("本数据库是单用户数据库，批量无需提交复核"));
    if (!actor(db).team) return refuse(ui, QStringLiteral("请先以本数据库的用户登录"));
    return true;
}

// Hashes the rows in their order of insertion, so the same rows in another order give another
// digest. Nothing for an unknown data set or a failed read.
std::optional<Digest> digestOf(DBAccess& db, const QString& dataSet) {
    const QString table = tableOf(dataSet);
    if (table.isEmpty()) return std::nullopt;
    Sha256 hash;
    // Every change of a batch digests it whole (32,767 rows after a large
    // load): a row's fields are laid out in one buffer, kept between rows,
    // and hashed in one piece, never a string per field.
    QByteArray bytes;
    // Writes the length before the value, so that neighbouring fields cannot run into each other:
    // "ab" and "c" become 2:ab1:c, while "a" and "bc" become 1:a2:bc.
    auto field = [&bytes](QByteArrayView value) {
        char length[24];
        const auto end = std::to_chars(length, length + sizeof length, value.size()).ptr;
        bytes.append(length, end - length);
        bytes.append(':');
        bytes.append(value);
    };
    // The name of the data set goes in first, so that two batches with equal rows, or with none,
    // still differ.
    field(dataSet.toUtf8());
    hash.addData(bytes);
    Digest d;
    // Where the engine keeps the order of insertion in a column of its own,
    // that column is no content: the same rows digest alike on every engine,
    // and again after they were inserted anew.
    int orderColumn = -2;
    const bool read = db.queryRawRows(
        QStringLiteral("select * from %1 order by %2").arg(table, db.insertionOrder()),
        [&](const DBAccess::RawRow& row) {
            ++d.records;
            // -2 marks that the column has not been looked up yet. That needs a row, so it happens
            // at the first one and the result holds for the rest.
            if (orderColumn == -2) orderColumn = row.columnIndex(db.insertionOrder());
            // resize(0) empties the buffer but keeps its memory for the next row.
            bytes.resize(0);
            for (int c = 0; c < row.columnCount(); ++c) {
                if (c == orderColumn) continue;
                const DBAccess::RawRow::Kind kind = row.kind(c);
                // The kind goes in front of the value, so values of different kinds differ in the
                // digest even where their bytes are alike.
                bytes.append(char('0' + int(kind)));
                // A value of this kind without bytes of its own is hashed as a decimal number. 17
                // significant digits are enough to tell any two doubles apart.
                if (kind == DBAccess::RawRow::Other && !row.bytes(c).size())
                    field(QByteArray::number(row.value(c).toDouble(), 'g', 17));
                else
                    field(row.bytes(c));
            }
            hash.addData(bytes);
            return true;
        });
    // A read that broke off has hashed only some of the rows, so its digest is dropped and not
    // returned.
    if (!read) return std::nullopt;
    d.sha256 = QString::fromLatin1(hash.result().toHex());
    return d;
}

}  // namespace team::detail
