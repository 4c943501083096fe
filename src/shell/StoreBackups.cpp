#include "shell/StoreBackups.h"

#include <QDir>
#include <QFileInfo>

#include "common/FileChooser.h"
#include "common/SaveTarget.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "store/StoreCopy.h"
#include "team/Audit.h"
#include "team/Team.h"

namespace {

const QString kCopyExt = QStringLiteral("mdb");

QString shown(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Entered once the copy is done, under the user logged in: the copy does not
// hold its own backup's entry, and a restored store's trail goes on from the
// copy's with the restore.
bool enterInTrail(DBAccess& db, const QString& action, const QString& file,
                  const QString& after = QString()) {
    audit::Entry entry;
    entry.action = action;
    entry.key = shown(file);
    entry.after = after;
    return audit::append(db, entry);
}

}  // namespace

bool backUpStoreFromDesktop(DBAccess& db, UserInterface& ui) {
    const QString target = getSaveFileName(ui, kCopyExt);
    if (target.isEmpty()) return false;
    if (!checkSaveTargets(ui, db.databasePath(), {target})) return false;
    QString error;
    if (!backupStore(db.databasePath(), target, &error)) {
        ui.message(error, kAppCaption, MsgIcon::Warning);
        return false;
    }
    if (!enterInTrail(db, QStringLiteral("backup"), target)) return false;
    ui.message(QStringLiteral("数据库%1已备份到%2").arg(shown(db.databasePath()), shown(target)),
               kAppCaption, MsgIcon::Information);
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
        store, source,
        [&] {
            return ui.question(QStringLiteral("是否确认要用%1恢复数据库%2？恢复前的数据库将另存为"
                                              "带日期的副本。")
                                   .arg(shown(source), shown(store)));
        },
        &kept, &error);
    if (!restored) {
        if (!error.isEmpty()) ui.message(error, kAppCaption, MsgIcon::Warning);
        return RestoreOutcome::NotDone;
    }
    // The trail entry goes into the restored store; a failure to enter it has
    // been said, and the store is the copy's all the same.
    enterInTrail(db, QStringLiteral("restore"), source, kept.isEmpty() ? QString() : shown(kept));
    QString text = QStringLiteral("数据库%1已从%2恢复").arg(shown(store), shown(source));
    if (!kept.isEmpty()) text += QStringLiteral("，恢复前的数据库保存为%1").arg(shown(kept));
    const bool team = team::isTeamStore(db);
    text += team ? QStringLiteral("。用户和角色已是备份中的，请重新登录。")
                 : QStringLiteral("。登录密码已是备份中的密码。");
    const RestoreOutcome outcome = team ? RestoreOutcome::LogInAgain : RestoreOutcome::Restored;
    if (onRestored) onRestored(outcome);
    ui.message(text, kAppCaption, MsgIcon::Information);
    return outcome;
}
