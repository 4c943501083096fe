/*
 * Runs the commands that treat a store as a whole, working from its path and opening a connection
 * only where one is needed. Backup, restore and copy first do their work and then record it
 * through enterInTrail, so an entry is never made for an operation that failed. If the entry
 * itself fails, the command returns kFailed although the work is already done. Messages for the
 * user go through say, while paths and tables meant for a script go to stdout.
 */
#include "StoreCommands.h"

#include <QDir>
#include <QFileInfo>

#include "TerminalUi.h"
#include "common/UserInterface.h"
#include "shell/LoginPassword.h"
#include "shell/StoreBackups.h"
#include "signing/DemoCertificate.h"
#include "store/AutoBackup.h"
#include "store/DBAccess.h"
#include "store/PgUri.h"
#include "store/Schema.h"
#include "store/StoreCopy.h"
#include "store/StoreLocation.h"
#include "team/Audit.h"
#include "team/Team.h"

namespace cli {

namespace {

// Returns the given code unchanged, so that a command can report and finish in one statement.
int say(TerminalUi& ui, const QString& text, int exitCode) {
    ui.message(text, kAppCaption, MsgIcon::None);
    return exitCode;
}

// On a team store under the user who logged in for the command (--user);
// on a single store its one user.
bool enterInTrail(const StoreLocation& where, TerminalUi& ui, const QString& user,
                  const QString& action, const QString& file, const QString& after = QString()) {
    // Opens whatever store lies at the path at this moment; after a restore that is the restored
    // store, so the entry goes into it. If the connection fails, no entry is tried and the result
    // is false.
    DBAccess db(where.storePath, &ui);
    return db.connect() && enterStoreCopyInTrail(db, action, file, after, user);
}

int runBackup(const StoreLocation& where, TerminalUi& ui, const QString& path,
              const QString& user) {
    const QString target = chosenSavePath(ui, path, QStringLiteral("mdb"));
    if (target.isEmpty()) return kDeclined;
    QString error;
    // The copy is taken before the trail entry is written, so a backup does not contain the entry
    // about itself.
    if (!backupStore(where.storePath, target, &error)) return say(ui, error, kFailed);
    if (!enterInTrail(where, ui, user, QStringLiteral("backup"), target)) return kFailed;
    return say(ui, backedUpText(where.storePath, target), kOk);
}

int runRestore(const StoreLocation& where, TerminalUi& ui, const QString& source,
               const QString& user) {
    QString kept, error;
    // The question is handed over as a callback, so restoreStore decides when to ask it. `kept`
    // and `error` are filled in by that call and are read only afterwards.
    const bool restored = restoreStore(
        where.storePath, source,
        [&] { return ui.question(restoreQuestionText(source, where.storePath), kAppCaption); },
        &kept, &error);
    // restoreStore returns false both for a refusal and for an error; ui.declined() tells them
    // apart, and a refusal ends without a further message.
    if (!restored) return ui.declined() ? kDeclined : say(ui, error, kFailed);
    if (!enterInTrail(where, ui, user, QStringLiteral("restore"), source,
                      kept.isEmpty() ? QString() : shownStore(kept)))
        return kFailed;
    return say(ui, restoredText(where.storePath, source, kept), kOk);
}

int runDemoCert(const StoreLocation& where, TerminalUi& ui) {
    // Only the first certificate folder is used. With no folder configured, value(0) yields an
    // empty string instead of failing.
    const democert::Outcome made = democert::make(where.certsDirs.value(0));
    const QString password =
        QStringLiteral("（密码 %1，仅供试用，银行不接受演示证书）").arg(democert::kPassword);
    switch (made.status) {
        case democert::Outcome::Made:
            out() << shownStore(made.path) << Qt::endl;
            return say(ui, QStringLiteral("演示证书：%1%2").arg(shownStore(made.path), password),
                       kOk);
        case democert::Outcome::Present:
            // Present covers two cases, told apart by the file name. The demo certificate from an
            // earlier run counts as success and its password is shown again; for another
            // certificate that password would be wrong, so the command fails and names the file.
            if (QFileInfo(made.path).fileName() == democert::kFileName) {
                out() << shownStore(made.path) << Qt::endl;
                return say(
                    ui, QStringLiteral("已有演示证书：%1%2").arg(shownStore(made.path), password),
                    kOk);
            }
            return say(
                ui,
                QStringLiteral("证书文件夹中已有证书%1，未生成演示证书").arg(shownStore(made.path)),
                kFailed);
        default:
            return say(ui, QStringLiteral("未能生成演示证书：") + made.error, kFailed);
    }
}

// Where the store is, for a newcomer as for a helpdesk; while the store still
// opens with the initial password, that password too: a fresh build's store
// says it nowhere else, and the login window gives no hint.
int runStoreInfo(const StoreLocation& where, TerminalUi& ui) {
    DBAccess db(where.storePath, &ui);
    if (!db.connect()) return kFailed;
    const std::optional<bool> initial = loginPasswordMatches(db, schema::kDefaultPassword);
    // An empty optional means the password could not be compared, which is neither yes nor no. It
    // has to be ruled out before *initial is read below.
    if (!initial) return kFailed;
    out() << shownStore(where.storePath) << Qt::endl;
    QString text = storeInUseText(where);
    // Once the password has been changed, the text ends with the store's location and says nothing
    // about a password.
    if (*initial)
        text += QStringLiteral(
                    "\n初始登录密码为 %1。首次登录后请立即点击“修改密码”，"
                    "改为只有您知道的密码。")
                    .arg(schema::kDefaultPassword);
    return say(ui, text, kOk);
}

// The desktop program's automatic copies, oldest first, each checked: the
// one to restore from is the newest that reads "正常".
int runBackups(const StoreLocation& where, TerminalUi& ui) {
    const QString folder = autoBackupFolder(where.storePath);
    const QList<AutoBackupCopy> copies = autoBackups(where.storePath);
    // Having no copies yet is not an error: the folder is named and the command ends with kOk.
    if (copies.isEmpty())
        return say(ui, QStringLiteral("备份文件夹%1中没有自动备份").arg(shownStore(folder)), kOk);
    bool sound = true;
    for (const AutoBackupCopy& c : copies) {
        out() << c.written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << '\t' << c.size << '\t'
              << shownStore(c.path) << '\t'
              << (c.problem.isEmpty() ? QStringLiteral("正常") : c.problem) << Qt::endl;
        // One bad copy makes the command fail, but the loop goes on. With three copies and a
        // problem in the second, all three lines are printed and the exit code is 1.
        sound = sound && c.problem.isEmpty();
    }
    return sound ? kOk : kFailed;
}

}  // namespace

int runCopyStore(TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 3) return kUsage;
    const QString from = args.positional[1], to = args.positional[2];
    StoreCopyReport report;
    QString error;
    if (!copyStore(from, to, &report, &error)) return say(ui, error, kFailed);
    // In the trail of the store copied from, as a backup is: who took the
    // whole store where. The copy holds the trail as it was before.
    StoreLocation source;
    // The path is the only field filled in, because enterInTrail reads nothing else of the
    // location.
    source.storePath = from;
    if (!enterInTrail(source, ui, args.user, QStringLiteral("copy-store"), to)) return kFailed;
    return say(ui, copyReportText(from, to, report), kOk);
}

std::optional<int> runStoreCommand(const StoreLocation& where, TerminalUi& ui, const Args& args) {
    const QString name = args.positional.value(0);
    // The command name is included, so backup and restore need 2 and the commands without an
    // argument need 1. A wrong count gives kUsage; only an unknown name reaches the nullopt at the
    // end.
    const int argc = int(args.positional.size());
    if (name == QLatin1String("backup"))
        return argc == 2 ? runBackup(where, ui, args.positional[1], args.user) : kUsage;
    if (name == QLatin1String("restore"))
        return argc == 2 ? runRestore(where, ui, args.positional[1], args.user) : kUsage;
    if (name == QLatin1String("backups")) return argc == 1 ? runBackups(where, ui) : kUsage;
    if (name == QLatin1String("demo-cert")) return argc == 1 ? runDemoCert(where, ui) : kUsage;
    if (name == QLatin1String("store-info")) return argc == 1 ? runStoreInfo(where, ui) : kUsage;
    return std::nullopt;
}

}  // namespace cli
