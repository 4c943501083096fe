/*
 * Logs a user in on a team store and carries out the commands on users, batch states and the audit
 * trail. The two login functions come first: they give nothing when the caller may go on and an
 * exit code when it must stop. runTeamCommand then picks a handler by the first positional word;
 * the handler checks its arguments, calls the team or audit operation on the open store and turns
 * the result into an exit code. Result rows go to out() separated by tabs, refusals to standard
 * error. The handlers keep no state between calls.
 */
#include "TeamCommands.h"

#include "TerminalUi.h"
#include "common/BoundedInput.h"
#include "store/DBAccess.h"
#include "store/StoreLocation.h"
#include "team/Audit.h"
#include "team/Team.h"

namespace cli {

namespace {

// The port of the probe before a store command: the store's own messages
// belong to the command that opens it next.
using Quiet = CollectingUserInterface;

// Hands back the code it was given, so a handler can explain and return in one statement. Going
// through ui.message also raises the message count, which keeps main from adding its own "failed"
// line.
int say(TerminalUi& ui, const QString& text, int exitCode) {
    ui.message(text, kAppCaption, MsgIcon::None);
    return exitCode;
}

std::optional<QString> newPassword(TerminalUi& ui, const Args& args, const QString& name) {
    return ui.readPassword(args.passwordFile, QStringLiteral("用户%1的密码").arg(name),
                           QStringLiteral("--password-file"));
}

QString shownTime(const QDateTime& at) {
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

// Keeps free text inside one field of a tab-separated row. It works on its own copy and swaps each
// character for one space, so "a\r\nb" becomes "a", two spaces, "b".
QString oneLine(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

bool isDataSet(const QString& word) { return team::dataSets().contains(word); }

int runEnableTeam(DBAccess& db, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    int approvals = 1;
    if (!args.approvals.isEmpty()) {
        // Comparing the text before converting it means toInt can only yield 1 or 2 here; "02" or
        // "3" is a usage error.
        if (args.approvals != QLatin1String("1") && args.approvals != QLatin1String("2"))
            return kUsage;
        approvals = args.approvals.toInt();
    }
    const QString name = args.positional[1];
    std::optional<QString> password = newPassword(ui, args, name);
    if (!password) return kFailed;
    const bool done = team::enableTeam(db, ui, name, *password, approvals);
    // Runs on success and on refusal alike; an early return added between the read and this line
    // would skip it.
    wipeSecret(*password);
    return done ? kOk : kFailed;
}

int runAddUser(DBAccess& db, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 3) return kUsage;
    const auto roles = team::parseRoles(args.positional[2]);
    if (!roles)
        return say(ui,
                   QStringLiteral("角色须为maker（制单）、checker（复核）、admin（管理）中的一个或"
                                  "几个，以逗号分隔"),
                   kUsage);
    const QString name = args.positional[1];
    std::optional<QString> password = newPassword(ui, args, name);
    if (!password) return kFailed;
    const bool done = team::addUser(db, ui, name, *roles, *password, args.display);
    wipeSecret(*password);
    return done ? kOk : kFailed;
}

int runSetPassword(DBAccess& db, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    const QString name = args.positional[1];
    std::optional<QString> password = newPassword(ui, args, name);
    if (!password) return kFailed;
    const bool done = team::setPassword(db, ui, name, *password);
    wipeSecret(*password);
    return done ? kOk : kFailed;
}

int runListUsers(DBAccess& db, TerminalUi& ui) {
    if (!team::isTeamStore(db))
        return say(ui, QStringLiteral("本数据库是单用户数据库，没有用户"), kOk);
    const auto users = team::users(db);
    if (!users) return kFailed;
    out() << "用户名\t显示名\t角色\t状态\n";
    for (const team::User& u : *users)
        out() << u.name << '\t' << u.display << '\t' << team::roleCaptions(u.roles) << '\t'
              << (u.enabled ? "启用" : "停用") << '\n';
    out().flush();
    return kOk;
}

// On a single store this prints the caption, one fixed state line and the digest. On a team store
// the submitter, approval and rejection rows appear only when the status holds them. The parameter
// `team` does not hide the namespace in `team::`, because a name before `::` is looked up among
// namespaces, types and templates only.
void printStatus(DBAccess& db, const QString& dataSet, bool team) {
    const auto s = team::batchStatus(db, dataSet);
    const auto digest = team::batchDigest(db, dataSet);
    out() << "数据集\t" << team::dataSetCaption(dataSet) << " (" << dataSet << ")\n";
    if (!team) {
        out() << "状态\t单用户数据库，无需复核\n";
    } else if (s) {
        out() << "状态\t" << team::stateCaption(s->state) << '\n';
        QStringList makers;
        for (const QString& name : s->changedBy) makers << team::shownName(db, name);
        out() << "制单\t" << makers.join(QStringLiteral("、")) << '\n';
        if (!s->submittedBy.isEmpty())
            out() << "提交\t" << team::shownName(db, s->submittedBy) << '\t'
                  << shownTime(s->submittedAt) << '\n';
        for (const auto& approval : s->approvals)
            out() << "复核\t" << team::shownName(db, approval.first) << '\t'
                  << shownTime(approval.second) << '\n';
        if (!s->rejectReason.isEmpty())
            out() << "退回\t" << team::shownName(db, s->rejectedBy) << '\t'
                  << shownTime(s->rejectedAt) << '\t' << oneLine(s->rejectReason) << '\n';
        // While the state is Making no submitted digest is shown. In the other states it stands
        // beside the current digest, and two different values show that the content is no longer
        // what was submitted.
        if (s->state != team::BatchState::Making)
            out() << "提交时内容摘要\t" << s->contentSha256 << '\n';
    }
    if (digest) out() << "当前内容摘要\t" << *digest << '\n';
}

int runStatus(DBAccess& db, const Args& args) {
    if (args.positional.size() > 2) return kUsage;
    QStringList sets = team::dataSets();
    if (args.positional.size() == 2) {
        if (!isDataSet(args.positional[1])) return kUsage;
        sets = {args.positional[1]};
    }
    const bool team = team::isTeamStore(db);
    for (int i = 0; i < sets.size(); ++i) {
        if (i) out() << '\n';
        printStatus(db, sets[i], team);
    }
    out().flush();
    return kOk;
}

// Three outcomes: empty text gives an optional holding an invalid QDateTime, a readable value
// gives its time, and unreadable text gives nothing, which the caller turns into a usage error. A
// plain day such as 2027-01-31 means the first moment of that day in local time.
std::optional<QDateTime> sinceOf(const QString& text) {
    if (text.isEmpty()) return QDateTime();
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) return day.startOfDay();
    const QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (at.isValid()) return at;
    return std::nullopt;
}

int runAudit(DBAccess& db, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 1) return kUsage;
    const auto since = sinceOf(args.since);
    if (!since) return kUsage;
    if (args.verify) {
        // An engaged result has two meanings: a negative number is a failure with no entry to
        // name, any other number is the first entry that fails. The negative case must be tested
        // first, or it would be reported as an entry number.
        const auto broken = audit::firstBroken(db);
        if (broken && *broken < 0) return kFailed;
        if (broken)
            return say(
                ui,
                QStringLiteral("审计日志自第%1条起校验失败：该条记录或其前一条已被修改或删除")
                    .arg(*broken),
                kFailed);
        // A trail cut at its end still links up from entry to entry, so the check above passes it.
        // This one looks for hashes that the register of written files recorded and the trail no
        // longer holds.
        const auto missing = audit::filesMissingFromTrail(db);
        if (!missing) return kFailed;
        if (!missing->isEmpty())
            return say(
                ui,
                QStringLiteral(
                    "审计日志末尾的记录已被删除：生成记录中%1所记的审计散列值在审计日志中找不到")
                    .arg(missing->first()),
                kFailed);
        const auto all = audit::entries(db);
        if (!all) return kFailed;
        return say(ui,
                   QStringLiteral("审计日志校验通过：共%1条，最后的散列值%2")
                       .arg(all->size())
                       .arg(audit::lastHash(db)),
                   kOk);
    }
    const auto entries = audit::entries(db, *since);
    if (!entries) return kFailed;
    out() << "序号\t时间\t用户\t操作\t对象\t记录\t修改前\t修改后\t内容摘要\t散列值\n";
    for (const audit::Entry& e : *entries)
        out() << e.id << '\t' << audit::timeText(e.at) << '\t'
              << (e.user.isEmpty() ? QStringLiteral("本机用户") : e.user) << '\t' << e.action
              << '\t' << e.dataSet << '\t' << oneLine(e.key) << '\t' << oneLine(e.before) << '\t'
              << oneLine(e.after) << '\t' << e.contentSha256 << '\t' << e.hash << '\n';
    out().flush();
    return kOk;
}

int logIn(DBAccess& db, TerminalUi& ui, const Args& args) {
    if (args.user.isEmpty()) {
        // The reason has to be written here: main returns this kUsage at once and does not print
        // the command's help for it.
        err() << "本数据库是多用户数据库，须以用户登录：请用 --user 用户名 和 "
                 "--user-password-file 文件（第一行为密码）给出，或在终端中输入密码"
              << Qt::endl;
        return kUsage;
    }
    std::optional<QString> password =
        ui.readPassword(args.userPasswordFile, QStringLiteral("用户%1的登录密码").arg(args.user),
                        QStringLiteral("--user-password-file"));
    if (!password) return kFailed;
    int wait = 0;
    const team::TeamLogin outcome = team::logIn(db, args.user, *password, &wait);
    wipeSecret(*password);
    if (outcome == team::TeamLogin::Accepted) return kOk;
    return say(ui, team::loginRefusal(outcome, wait), kFailed);
}

}  // namespace

// Turns the login's code round: kOk becomes nothing, so the caller goes on. Returning kOk itself
// would end main with success and the command not run.
std::optional<int> logInIfTeam(DBAccess& db, TerminalUi& ui, const Args& args) {
    if (!team::isTeamStore(db)) return std::nullopt;
    const int rc = logIn(db, ui, args);
    if (rc != kOk) return rc;
    return std::nullopt;
}

std::optional<int> logInForStoreCommand(const StoreLocation& where, TerminalUi& ui,
                                        const Args& args) {
    Quiet quiet;
    DBAccess db(where.storePath, &quiet);
    // The empty handler replaces an exit such as main's, so that a store that fails to open comes
    // back as a failed connect and is left to the command that follows.
    db.setFatalHandler([] {});
    if (!db.connect() || !team::isTeamStore(db)) return std::nullopt;
    // Switched only after the probe: login messages must reach the user, those of the probe must
    // not.
    db.setUserInterface(&ui);
    const int rc = logIn(db, ui, args);
    if (rc != kOk) return rc;
    // Only restore needs this further right; backup and copy-store also come through here and go
    // on after the login.
    if (args.positional.value(0) == QLatin1String("restore") && !team::mayRestoreStore(db, ui))
        return kFailed;
    return std::nullopt;
}

// Nothing means the name is not a team command and main tries the next group. An engaged kUsage
// means the name matched but its arguments did not.
std::optional<int> runTeamCommand(DBAccess& db, TerminalUi& ui, const Args& args) {
    const QString name = args.positional.value(0);
    const int argc = int(args.positional.size());
    if (name == QLatin1String("enable-team")) return runEnableTeam(db, ui, args);
    if (name == QLatin1String("add-user")) return runAddUser(db, ui, args);
    if (name == QLatin1String("disable-user") || name == QLatin1String("enable-user")) {
        if (argc != 2) return kUsage;
        return team::setUserEnabled(db, ui, args.positional[1],
                                    name == QLatin1String("enable-user"))
                   ? kOk
                   : kFailed;
    }
    if (name == QLatin1String("set-password")) return runSetPassword(db, ui, args);
    if (name == QLatin1String("list-users")) return argc == 1 ? runListUsers(db, ui) : kUsage;
    if (name == QLatin1String("submit") || name == QLatin1String("approve")) {
        if (argc != 2 || !isDataSet(args.positional[1])) return kUsage;
        const bool done = name == QLatin1String("submit")
                              ? team::submit(db, ui, args.positional[1])
                              : team::approve(db, ui, args.positional[1]);
        return done ? kOk : kFailed;
    }
    if (name == QLatin1String("reject")) {
        if (argc != 2 || !isDataSet(args.positional[1])) return kUsage;
        return team::reject(db, ui, args.positional[1], args.reason) ? kOk : kFailed;
    }
    if (name == QLatin1String("status")) return runStatus(db, args);
    if (name == QLatin1String("audit")) return runAudit(db, ui, args);
    return std::nullopt;
}

}  // namespace cli
