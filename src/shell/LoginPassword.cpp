#include "shell/LoginPassword.h"

#include "common/PasswordHash.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Audit.h"
#include "team/Team.h"

std::optional<bool> loginPasswordMatches(DBAccess& db, const QString& password) {
    // The rows are few (normally one); each is verified with its own salt.
    auto rows = db.query(QStringLiteral("select passwd from logon_info"));
    if (!rows) return std::nullopt;
    bool found = false;
    for (; !rows->eof() && !found; rows->moveNext())
        found = passwordhash::verify(password, rows->text(QStringLiteral("passwd")));
    rows->close();
    return found;
}

namespace {

// Logins enter the trail on a single store too; a trail that cannot be written
// does not keep the one user out.
void logLogin(DBAccess& db, bool accepted) {
    audit::Entry e;
    e.action = accepted ? QStringLiteral("login") : QStringLiteral("login-failed");
    if (!accepted) e.after = QStringLiteral("登录密码错误");
    audit::append(db, e);
}

const QString kTeamLogin = QStringLiteral("本数据库是多用户数据库，请以用户名和密码登录");

}  // namespace

namespace {

// The form checks of a typed password, the same for both logins; nothing when
// the form is right.
std::optional<LoginOutcome> refusedForm(UserInterface& ui, const QString& typed) {
    const QString error = QStringLiteral("Error");
    if (typed.isEmpty()) {
        ui.message(QStringLiteral("请输入密码!"), error, MsgIcon::Warning);
        return LoginOutcome::Empty;
    }
    if (!isLoginPassword(typed)) {
        ui.message(QStringLiteral("密码输入错误"), error, MsgIcon::Warning);
        return LoginOutcome::BadForm;
    }
    return std::nullopt;
}

}  // namespace

LoginOutcome checkLogin(DBAccess& db, UserInterface& ui, const QString& typed) {
    // The one password of a team store is nobody's: its users log in by name.
    if (team::isTeamStore(db)) {
        ui.message(kTeamLogin, QStringLiteral("登录"), MsgIcon::Warning);
        return LoginOutcome::Refused;
    }
    if (const auto refused = refusedForm(ui, typed)) return *refused;
    const std::optional<bool> match = loginPasswordMatches(db, typed);
    // A failed lookup was reported by the store; refuse without a second box.
    if (!match) return LoginOutcome::Refused;
    if (!*match) {
        logLogin(db, false);
        ui.message(QStringLiteral("无效的登录密码，请重试!"), QStringLiteral("登录"),
                   MsgIcon::None);
        return LoginOutcome::Refused;
    }
    logLogin(db, true);
    return LoginOutcome::Accepted;
}

LoginOutcome checkTeamLogin(DBAccess& db, UserInterface& ui, const QString& name,
                            const QString& typed, bool* nameEmpty) {
    const QString error = QStringLiteral("Error");
    if (nameEmpty) *nameEmpty = false;
    if (name.trimmed().isEmpty()) {
        if (nameEmpty) *nameEmpty = true;
        ui.message(QStringLiteral("请输入用户名!"), error, MsgIcon::Warning);
        return LoginOutcome::Empty;
    }
    if (const auto refused = refusedForm(ui, typed)) return *refused;
    int wait = 0;
    const team::TeamLogin result = team::logIn(db, name.trimmed(), typed, &wait);
    if (result == team::TeamLogin::Accepted) return LoginOutcome::Accepted;
    // The companion's words: an unknown name and a wrong password read alike.
    ui.message(team::loginRefusal(result, wait), QStringLiteral("登录"),
               result == team::TeamLogin::Refused ? MsgIcon::None : MsgIcon::Warning);
    return LoginOutcome::Refused;
}

namespace {

PasswordChangeResult refuse(UserInterface& ui, const char* text, PasswordField focus,
                            bool clearCurrent, bool clearNew, bool clearRepeat) {
    ui.message(QString::fromUtf8(text));
    PasswordChangeResult r;
    r.outcome = PasswordChangeResult::Outcome::Refused;
    r.focus = focus;
    r.clearCurrent = clearCurrent;
    r.clearNew = clearNew;
    r.clearRepeat = clearRepeat;
    return r;
}

PasswordChangeResult outcome(PasswordChangeResult::Outcome o, PasswordField focus) {
    PasswordChangeResult r;
    r.outcome = o;
    r.focus = focus;
    return r;
}

}  // namespace

PasswordChangeResult changeLoginPassword(DBAccess& db, UserInterface& ui, const QString& current,
                                         const QString& newPassword, const QString& repeat) {
    using F = PasswordField;
    using O = PasswordChangeResult::Outcome;
    // Checked, compared and stored as typed, as the login takes them: a
    // trimmed "abc1 " would be stored as "abc1" while the login refuses what
    // the user typed. Only the emptiness tests look past blanks.
    const QString& cur = current;
    const QString& neu = newPassword;
    const QString& rep = repeat;

    // On a team store the same form checks hold; the user's own password is
    // changed below.
    if (cur.trimmed().isEmpty())
        return refuse(ui, "请输入当前登录密码", F::Current, false, false, false);
    if (!isLoginPassword(cur))
        return refuse(ui, "当前密码中存在非数字与字母,请重新输入", F::Current, true, false, false);
    if (neu.trimmed().isEmpty()) return refuse(ui, "请输入新登录密码", F::New, false, false, false);
    if (!isLoginPassword(neu))
        return refuse(ui, "新登录中存在非数字与字母,请重新输入", F::New, false, true, true);
    if (rep.trimmed().isEmpty())
        return refuse(ui, "请输入确认新登录密码", F::Repeat, false, false, false);
    if (rep != neu)
        return refuse(ui, "两次新登录密码不一致，请重新输入新密码", F::Repeat, false, false, true);
    if (neu == cur)
        return refuse(ui, "新密码与当前登录密码一致，请重新输入新密码", F::New, false, true, true);

    if (team::isTeamStore(db)) {
        // On a team store each user changes their own password; the current
        // one is checked as a login is, failures counted and slowed alike.
        const QString name = team::actor(db).name;
        int wait = 0;
        const team::TeamLogin check = team::logIn(db, name, cur, &wait);
        if (check == team::TeamLogin::Throttled) {
            ui.message(team::loginRefusal(check, wait));
            return outcome(O::WrongCurrent, F::Current);
        }
        if (check != team::TeamLogin::Accepted) {
            ui.message(QStringLiteral("当前密码错误，请从新输入当前登录密码"));
            return outcome(O::WrongCurrent, F::Current);
        }
        // The rules say that it was changed, or why not.
        if (!team::setPassword(db, ui, name, neu)) return outcome(O::Failed, F::Current);
        return outcome(O::Changed, F::Current);
    }

    const std::optional<bool> match = loginPasswordMatches(db, cur);
    if (!match) return outcome(O::LookupFailed, F::Current);
    if (!*match) {
        ui.message(QStringLiteral("当前密码错误，请从新输入当前登录密码"));
        return outcome(O::WrongCurrent, F::Current);
    }

    // A hash that could not be made (no randomness) must never replace the
    // stored one: nobody could log in afterwards.
    const QString hashed = passwordhash::hash(neu);
    if (hashed.isEmpty() ||
        !db.update(QStringLiteral("update logon_info set passwd=?"), {hashed})) {
        ui.message(QStringLiteral("修改密码失败"));
        return outcome(O::Failed, F::Current);
    }
    audit::Entry e;
    e.action = QStringLiteral("user");
    e.dataSet = QStringLiteral("logon_info");
    e.after = QStringLiteral("修改登录密码");
    audit::append(db, e);
    ui.message(QStringLiteral("密码修改成功"));
    return outcome(O::Changed, F::Current);
}
