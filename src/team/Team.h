#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class DBAccess;
class UserInterface;

// Team stores: personal logins with roles, a batch's way from 制单 to 复核, and
// the guards every core operation calls before and after a change. A single
// store (one password, no users) passes every guard; its changes still enter
// the audit trail (team/Audit.h).
namespace team {

// --- the clock ---------------------------------------------------------------
// What the rules take as now: logins wait by it and the trail records it.
// Tests put their own; an empty function restores the system clock.
using Clock = std::function<QDateTime()>;
void setClock(Clock clock);
QDateTime now();

// --- store kind, users, roles ----------------------------------------------
enum class Role { Maker, Checker, Admin };  // 制单, 复核, 管理
QString roleWord(Role);                     // "maker"
QString roleCaption(Role);                  // "制单"
// "maker,checker" -> roles; nothing for an unknown word or an empty list.
std::optional<QList<Role>> parseRoles(const QString& words);
QString roleWords(const QList<Role>& roles);     // "maker,checker"
QString roleCaptions(const QList<Role>& roles);  // "制单、复核"

struct User {
    QString name;     // login name
    QString display;  // 显示名 (name when none given)
    QList<Role> roles;
    bool enabled = true;
};

// A team store has users (app_user) and the mark in team_setting; a single
// store has neither and keeps the one-password login of logon_info. A store
// that cannot be read counts as a team store: every guard then refuses.
bool isTeamStore(DBAccess& db);
// How many approvals by different checkers a batch needs (1 or 2).
int approvalsNeeded(DBAccess& db);

// --- who acts ----------------------------------------------------------------
// The user acting on this connection, set after login. Without one a single
// store's actor is its one user (name "", display "本机用户", every role) and a
// team store's is nobody (no role): every guard refuses. A team store's actor
// has the roles the store gives the user now: none once disabled.
struct Actor {
    QString name;
    QString display;
    QList<Role> roles;
    bool team = false;
    bool has(Role r) const { return roles.contains(r); }
};
void setActor(DBAccess& db, const Actor& actor);  // kept with the DBAccess
Actor actor(DBAccess& db);
// How a user is named in texts: "显示名（name）", the display alone when equal
// to the name, "本机用户" for the single store's user.
QString shownName(DBAccess& db, const QString& name);

// --- login -----------------------------------------------------------------
enum class TeamLogin { Accepted, Refused, Disabled, Throttled };
// Checks name and password on a team store. A failure enters the audit trail
// and counts against the name: after kFreeFailures failures within
// kFailureWindowMinutes, each further try must wait 2^(failures-2) seconds (at
// most kMaxWaitSeconds) after the last failure, kept in the store so that it
// holds across programs; a try that must wait is not checked at all and says
// the seconds left in *waitSeconds. A disabled user's right password gives
// Disabled (a wrong one Refused, as for an unknown name). On Accepted sets the
// actor and enters the login.
constexpr int kFreeFailures = 3;
constexpr int kFailureWindowMinutes = 15;
constexpr int kMaxWaitSeconds = 900;
TeamLogin logIn(DBAccess& db, const QString& name, const QString& password, int* waitSeconds);
// The text the desktop and the companion show for a login that failed.
QString loginRefusal(TeamLogin outcome, int waitSeconds);

// --- administration (admin only; each shows its refusal through ui) -----------
// `passwordIterations` lets tests make the hashes cheap; 0 is the default.
void setPasswordIterations(int iterations);
// huidantong-initdb --team: a fresh store at `path` whose first user
// `adminName` is an administrator.
bool createTeamStore(const QString& path, const QString& adminName, const QString& password,
                     int approvals, QString* error);
// enable-team: a single store becomes a team store for good, with `adminName`
// as its administrator; the one login password no longer opens it.
bool enableTeam(DBAccess& db, UserInterface& ui, const QString& adminName, const QString& password,
                int approvals);
bool addUser(DBAccess& db, UserInterface& ui, const QString& name, const QList<Role>& roles,
             const QString& password, const QString& display);
// The last enabled administrator cannot be disabled.
bool setUserEnabled(DBAccess& db, UserInterface& ui, const QString& name, bool enabled);
// An administrator for anyone, every user for themself.
bool setPassword(DBAccess& db, UserInterface& ui, const QString& name, const QString& password);
std::optional<QList<User>> users(DBAccess& db);

// --- a batch's way -----------------------------------------------------------
// The data sets: "transfers", "payroll", "bills-received", "bills-issued".
QStringList dataSets();
QString dataSetCaption(const QString& dataSet);            // "批量转账"
enum class BatchState { Making, AwaitingCheck, Checked };  // 制单中, 待复核, 已复核
QString stateCaption(BatchState);
struct BatchStatus {
    QString dataSet;
    BatchState state = BatchState::Making;
    QStringList changedBy;  // users who changed it since it was last replaced whole
    QString submittedBy;
    QDateTime submittedAt;
    QList<QPair<QString, QDateTime>> approvals;  // checker, when
    QString rejectReason;                        // last reason, shown until the next submit
    QString rejectedBy;
    QDateTime rejectedAt;
    QString contentSha256;  // digest bound at submit (batchDigest)
};
std::optional<BatchStatus> batchStatus(DBAccess& db, const QString& dataSet);
// The digest approvals are bound to: SHA-256 over every stored field of every
// row of the data set, in insertion order. Nothing after the store's message.
std::optional<QString> batchDigest(DBAccess& db, const QString& dataSet);
// A maker submits a batch in 制单中 (待复核).
// Why the actor may not take a step of the batch in `status` ("" when they
// may), `caption` naming the batch: the one statement of each rule, asked by
// the step itself and by the screens that offer it.
QString submitRefusal(const Actor& actor, const BatchStatus& status, const QString& caption);
QString approvalRefusal(const Actor& actor, const BatchStatus& status, const QString& caption);
QString rejectRefusal(const Actor& actor, const BatchStatus& status, const QString& caption);
// The steps a screen may offer, so that a button is enabled only where the
// click can succeed (the step checks again, against the store as it is then).
struct OfferedSteps {
    bool submit = false;
    bool approve = false;
    bool reject = false;
};
OfferedSteps offeredSteps(const Actor& actor, const BatchStatus& status);
bool submit(DBAccess& db, UserInterface& ui, const QString& dataSet);
// A checker who neither changed nor submitted it approves a batch in 待复核
// whose content is still the submitted one; with the approvals needed it is
// 已复核.
bool approve(DBAccess& db, UserInterface& ui, const QString& dataSet);
// Back to 制单中 from 待复核 or 已复核, with a reason: any user may (a maker to
// withdraw, a checker to send back); approvals are void.
bool reject(DBAccess& db, UserInterface& ui, const QString& dataSet, const QString& reason);

// --- guards the core operations call (role checks live here, not in windows) ---
// Before any change to a data set (import, file load, editor add/change/delete,
// 新建): on a team store the actor must be a maker and the batch 制单中; shows
// why not and returns false. A single store always passes.
bool mayChangeBatch(DBAccess& db, UserInterface& ui, const QString& dataSet);
// After a change (inside the change's transaction where there is one): the
// actor counts as a changer (the only one after "import", "load", "new" and
// "restore-batch", which replace the batch whole), approvals are void, and the
// audit trail gets the entry with the batch's digest.
bool batchChanged(DBAccess& db, const QString& dataSet, const QString& action,
                  const QString& detail);
// Master data (payers, payees, employees, purposes): makers only on a team store.
bool mayChangeMasterData(DBAccess& db, UserInterface& ui);
// Replacing the whole store from a copy: on a team store administrators only,
// as it takes every user's batches and the users themselves back.
bool mayRestoreStore(DBAccess& db, UserInterface& ui);
bool masterDataChanged(DBAccess& db, const QString& action, const QString& table,
                       const QString& key, const QString& before, const QString& after);
// The writer on a team store writes only a batch in 已复核 whose digest
// (batchDigest, read again now) is still the approved one; shows the state
// otherwise. `contentSha256` is the writer's own digest of what it signs,
// for the message only. A single store always passes.
bool mayWrite(DBAccess& db, UserInterface& ui, const QString& dataSet,
              const QString& contentSha256);

}  // namespace team

// What the batches' part of the team core (BatchWay.cpp) takes from its
// users' part (Team.cpp); not for callers outside src/team.
namespace team::detail {

// The hash iterations of new passwords; 0 for the default (tests make it cheap).
int& iterations();
QString hashPassword(const QString& password);

inline const QString kAdminOnly = QStringLiteral("只有管理员可以管理用户");

void say(UserInterface& ui, const QString& text);
// Shows `text` as a warning; false, for `return refuse(...)`.
bool refuse(UserInterface& ui, const QString& text);

QString stateWord(BatchState s);
BatchState stateOf(const QString& word);
// The table of a data set's records; empty for a word that names none.
QString tableOf(const QString& dataSet);
QDateTime timeOf(const QString& text);
QString nowText();

bool isUserName(const QString& name);
bool checkPassword(UserInterface& ui, const QString& password);
// Runs `step` in a transaction of its own (a savepoint inside one); a failure
// leaves the store as it was.
bool inTransaction(DBAccess& db, UserInterface& ui, const std::function<bool()>& step);
std::optional<User> findUser(DBAccess& db, const QString& name, QString* passwd = nullptr);
bool requireAdmin(DBAccess& db, UserInterface& ui);
QString unusablePassword();
// The data set is one, the store a team store and the actor logged in.
bool teamFor(DBAccess& db, UserInterface& ui, const QString& dataSet);

struct Digest {
    QString sha256;
    int records = 0;
};
// Every stored field of the data set's records, in insertion order.
std::optional<Digest> digestOf(DBAccess& db, const QString& dataSet);

}  // namespace team::detail
