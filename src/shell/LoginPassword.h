#pragma once

#include <QString>
#include <optional>

class DBAccess;
class UserInterface;

// The login password lives in logon_info only as a salted slow hash (see
// common/PasswordHash.h); a typed password is checked by recomputing the hash
// of every stored row, never by looking a value up in SQL.

// True when some row of logon_info verifies `password`; nothing when the
// lookup itself failed (the store has then shown "SQL error").
std::optional<bool> loginPasswordMatches(DBAccess& db, const QString& password);

enum class LoginOutcome {
    Empty,     // "请输入密码!": the field is left as it is
    BadForm,   // "密码输入错误": the field is emptied
    Refused,   // "无效的登录密码，请重试!", or the lookup failed: the field is emptied
    Accepted,  // the main window may open
};

// The OK of the login window: form checks, then the stored password. Shows the
// messages itself; the window empties and focuses the field as the outcome says.
LoginOutcome checkLogin(DBAccess& db, UserInterface& ui, const QString& typed);

// The OK of the login window on a team store: the user name, the form of the
// password, then the user's stored password (team::logIn logs a failure and
// slows repeated ones). Shows the messages itself; on Accepted the user is
// the actor of this connection. Empty stands for an empty name or password:
// `nameEmpty` says which field to focus.
LoginOutcome checkTeamLogin(DBAccess& db, UserInterface& ui, const QString& name,
                            const QString& typed, bool* nameEmpty = nullptr);

enum class PasswordField { Current, New, Repeat };

struct PasswordChangeResult {
    enum class Outcome {
        Refused,  // a form check failed: empty the fields named, focus `focus`
        WrongCurrent,  // "当前密码错误，请从新输入当前登录密码": focus the current field
        LookupFailed,  // the store could not be read ("SQL error" shown); nothing stored
        Failed,        // "修改密码失败": nothing stored, the window stays open
        Changed,       // "密码修改成功": the window closes
    };
    Outcome outcome = Outcome::Refused;
    PasswordField focus = PasswordField::Current;
    bool clearCurrent = false;
    bool clearNew = false;
    bool clearRepeat = false;
};

// The Modify of the password-change window. The three texts are the fields as
// typed, and are checked and stored as typed (blanks are refused as the login
// refuses them). Shows the messages itself.
PasswordChangeResult changeLoginPassword(DBAccess& db, UserInterface& ui, const QString& current,
                                         const QString& newPassword, const QString& repeat);
