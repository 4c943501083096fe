/*
 * Copies the open store to a file the user picks and puts such a copy back, each as one run of
 * steps that ends at the first cancel, refusal or failure. The backup writes the file first, then
 * the trail entry, then the success message. The restore hands its last question to restoreStore
 * as a callback and returns a RestoreOutcome, which tells the caller whether to read the store
 * again or ask for a new login. Both directions share the trail entry, while the texts are built
 * by functions that touch no store.
 */
#include "shell/StoreBackups.h"

#include <QDir>
#include <QFileInfo>

#include "common/FileChooser.h"
#include "common/SaveTarget.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "store/StoreCopy.h"
#include "store/StoreLocation.h"
#include "team/Audit.h"
#include "team/Team.h"

namespace {

const QString kCopyExt = QStringLiteral("mdb");

}  // namespace

QString restoreQuestionText(const QString& source, const QString& store) {
    return QStringLiteral("是否确认要用%1恢复数据库%2？恢复前的数据库将另存为带日期的副本。")
        .arg(shownStore(source), shownStore(store));
}

QString backedUpText(const QString& store, const QString& target) {
    return QStringLiteral("数据库%1已备份到%2").arg(shownStore(store), shownStore(target));
}

QString restoredText(const QString& store, const QString& source, const QString& kept) {
    QString text = QStringLiteral("数据库%1已从%2恢复").arg(shownStore(store), shownStore(source));
    if (!kept.isEmpty()) text += QStringLiteral("，恢复前的数据库保存为%1").arg(shownStore(kept));
    return text;
}

bool enterStoreCopyInTrail(DBAccess& db, const QString& action, const QString& file,
                           const QString& after, const QString& user) {
    audit::Entry entry;
    // A user name given for a store that is not a team store is dropped, and the entry goes in as
    // if none had been given.
    if (!user.isEmpty() && team::isTeamStore(db)) entry.user = user;
    entry.action = action;
    entry.key = shownStore(file);
    entry.after = after;
    return audit::append(db, entry);
}

bool backUpStoreFromDesktop(DBAccess& db, UserInterface& ui) {
    const QString target = getSaveFileName(ui, kCopyExt);
    if (target.isEmpty()) return false;
    if (!checkSaveTargets(ui, db.databasePath(), {target})) return false;
    QString error;
    if (!backupStore(db.databasePath(), target, &error)) {
        ui.message(error, kAppCaption, MsgIcon::Warning);
        return false;
    }
    // The copy has been written by now, so false from here means a failed trail entry and not a
    // missing file.
    if (!enterStoreCopyInTrail(db, QStringLiteral("backup"), target)) return false;
    ui.message(backedUpText(db.databasePath(), target), kAppCaption, MsgIcon::Information);
    return true;
}

RestoreOutcome restoreStoreFromDesktop(DBAccess& db, UserInterface& ui,
                                       const std::function<void(RestoreOutcome)>& onRestored) {
    if (!team::mayRestoreStore(db, ui)) return RestoreOutcome::NotDone;
    const QString source = getOpenFileName(ui, kCopyExt);
    if (source.isEmpty()) return RestoreOutcome::NotDone;
    const QString store = db.databasePath();
    QString kept, error;
    const bool restored = restoreStore(
        store, source, [&] { return ui.question(restoreQuestionText(source, store)); }, &kept,
        &error);
    // A false result with an empty error says nothing to the user; only a real error text is
    // shown.
    if (!restored) {
        if (!error.isEmpty()) ui.message(error, kAppCaption, MsgIcon::Warning);
        return RestoreOutcome::NotDone;
    }
    // The trail entry goes into the restored store; a failure to enter it has
    // been said, and the store is the copy's all the same.
    enterStoreCopyInTrail(db, QStringLiteral("restore"), source,
                          kept.isEmpty() ? QString() : shownStore(kept));
    QString text = restoredText(store, source, kept);
    // Asked after the contents were replaced, because the answer decides how the user goes on with
    // the copy's contents.
    const bool team = team::isTeamStore(db);
    text += team ? QStringLiteral("。用户和角色已是备份中的，请重新登录。")
                 : QStringLiteral("。登录密码已是备份中的密码。");
    const RestoreOutcome outcome = team ? RestoreOutcome::LogInAgain : RestoreOutcome::Restored;
    // The callback is optional: calling an empty std::function would throw.
    if (onRestored) onRestored(outcome);
    ui.message(text, kAppCaption, MsgIcon::Information);
    return outcome;
}
