#include "masterdata/UserRemarks.h"

#include <QFileInfo>

#include "common/SaveTarget.h"
#include "common/UserInterface.h"
#include "common/XmlEscape.h"
#include "store/DBAccess.h"
#include "team/Team.h"

using namespace masterdata;

ListData userRemarkList(DBAccess& db) {
    ListData list;
    list.headers = QStringList{QStringLiteral("序号"), QStringLiteral("用途")};
    list.widthsTwips = {420, 8000};
    list.find = {{1}, {}};
    fillCountPanels(db, QStringLiteral("select count(remark) as totalNum from user_remark"), list);
    fillRows(db, QStringLiteral("select remark as 用途 from user_remark order by remark"), list);
    return list;
}

CheckResult UserRemarkList_checkForm(const QString& remark) {
    if (remark.trimmed().isEmpty())
        return FieldError{QStringLiteral("请输入用途"), Field::Remark, false};
    return std::nullopt;
}

// A query that yields no answer counts as "not stored", so false does not prove that the purpose
// is absent.
bool hasUserRemark(DBAccess& db, const QString& remark) {
    return db.hasRow(QStringLiteral("select 1 from user_remark where remark=?"), {remark.trimmed()})
        .value_or(false);
}

EditResult addUserRemark(DBAccess& db, UserInterface& ui, const QString& remark) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (auto stop = refuseForm(ui, UserRemarkList_checkForm(remark))) return *stop;
    const QString text = remark.trimmed();
    auto existing =
        db.query(QStringLiteral("select remark from user_remark where remark=?"), {text});
    if (!existing) return fail(ui, QStringLiteral("新增用途失败"));
    if (!existing->eof()) return refuse(ui, QStringLiteral("该用途已存在"));
    if (runNoted(db, {QStringLiteral("add"), QStringLiteral("user_remark"), text, QString(), text},
                 {[&] {
                     return db.insert(QStringLiteral("insert into user_remark(remark) values(?)"),
                                      {text});
                 }}) >= 0)
        return fail(ui, QStringLiteral("新增用途失败"));
    return succeed(ui, QStringLiteral("新增用途成功"));
}

EditResult updateUserRemark(DBAccess& db, UserInterface& ui, const QString& remark,
                            const std::optional<QString>& selectedRemark) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (!selectedRemark) return refuse(ui, QStringLiteral("请先选择要修改的用途"));
    if (auto stop = refuseForm(ui, UserRemarkList_checkForm(remark))) return *stop;
    const QString old = selectedRemark->trimmed();
    if (old.isEmpty()) return EditResult{EditResult::Refused, {}, Field::None, {}};
    const QString text = remark.trimmed();

    if (!db.beginTrans()) return fail(ui, QStringLiteral("修改用途失败"));
    if (!db.remove(QStringLiteral("delete from user_remark where remark=?"), {old})) {
        db.rollback();
        return fail(ui, QStringLiteral("修改用途失败"));
    }
    // The old purpose is gone at this point, so saving it unchanged passes.
    auto existing =
        db.query(QStringLiteral("select remark from user_remark where remark=?"), {text});
    if (!existing) {
        db.rollback();
        return fail(ui, QStringLiteral("修改用途失败"));
    }
    if (!existing->eof()) {
        db.rollback();
        EditResult result = refuse(ui, QStringLiteral("新的用途用途已存在"));
        result.restoreField = Field::Remark;
        result.restoreText = old;
        return result;
    }
    if (!db.insert(QStringLiteral("insert into user_remark(remark) values(?)"), {text}) ||
        !team::masterDataChanged(db, QStringLiteral("edit"), QStringLiteral("user_remark"), old,
                                 old, text) ||
        !db.commit()) {
        db.rollback();
        return fail(ui, QStringLiteral("修改用途失败"));
    }
    return succeed(ui, QStringLiteral("修改用途成功"));
}

EditResult deleteUserRemark(DBAccess& db, UserInterface& ui, const QString& remark,
                            const std::optional<QString>& selectedRemark) {
    if (!team::mayChangeMasterData(db, ui)) return refusedByTeam();
    if (!selectedRemark) return refuse(ui, QStringLiteral("请先选择要删除的用途"));
    if (auto stop = refuseForm(ui, UserRemarkList_checkForm(remark))) return *stop;
    // Only the selected purpose is deleted: a field that shows another text
    // (typed over after the selection) is refused, and shows the selected one
    // again.
    const QString selected = selectedRemark->trimmed();
    if (remark.trimmed() != selected) {
        EditResult result = refuse(ui, QStringLiteral("请先选择要删除的用途"));
        result.restoreField = Field::Remark;
        result.restoreText = selected;
        return result;
    }
    if (!ui.question(QStringLiteral("是否确认要删除用途?")))
        return EditResult{EditResult::Cancelled, {}, Field::None, {}};
    // A delete that matched no purpose removed nothing: not a success.
    if (runNoted(db,
                 {QStringLiteral("delete"), QStringLiteral("user_remark"), selected, selected,
                  QString()},
                 {[&] {
                     return db.remove(QStringLiteral("delete from user_remark where remark=?"),
                                      {selected}) &&
                            db.changes() > 0;
                 }}) >= 0)
        return fail(ui, QStringLiteral("删除用途失败"));
    return succeed(ui, QStringLiteral("删除用途成功"));
}

// Cuts the chosen path into base and extension, then numbers the files if one is not enough. With
// 25 purposes, "out.xml" becomes "out-1.xml", "out-2.xml" and "out-3.xml".
QStringList userRemarkExportPaths(const QString& path, int count) {
    // Only a real extension of the chosen file is cut: cutting four characters
    // of a name without one could leave a path in another folder.
    QString base = path;
    QString extension = QStringLiteral(".xml");
    const QString name = QFileInfo(path).fileName();
    // The dot must be the fourth character from the end, with at least one character before it.
    // "a.txt" gives "a.xml", "A.XML" keeps its capitals, and "a.html" has no dot in that place, so
    // it becomes "a.html.xml". The test looks at the file name alone, so a dot in a folder name is
    // not taken for an extension.
    if (name.size() > 4 && name.at(name.size() - 4) == QLatin1Char('.')) {
        if (name.endsWith(extension, Qt::CaseInsensitive)) extension = name.right(4);
        base.chop(4);
    }
    // Division rounded up: 10 purposes give 19 / 10 = 1 file, 11 give 20 / 10 = 2. A count of 0
    // gives 0 files and still returns the single path below.
    const int files = (count + kRemarksPerFile - 1) / kRemarksPerFile;
    if (files <= 1) return QStringList{base + extension};
    QStringList paths;
    for (int k = 1; k <= files; ++k)
        paths << base + QLatin1Char('-') + QString::number(k) + extension;
    return paths;
}

// Goes through the same naming function as the export, so both arrive at the same names as long as
// the number of stored purposes does not change in between.
QStringList userRemarkExportFiles(DBAccess& db, const QString& path) {
    return userRemarkExportPaths(path, static_cast<int>(userRemarkList(db).rows.size()));
}

FileResult exportUserRemarks(DBAccess& db, UserInterface& ui, const QString& path) {
    const ListData list = userRemarkList(db);
    // Tested before the path, so an empty list is reported even when no path was chosen.
    if (list.rows.empty()) {
        ui.message(QStringLiteral("没有记录可以导出"));
        return FileResult::Nothing;
    }
    if (path.isEmpty()) return FileResult::Nothing;
    const int count = static_cast<int>(list.rows.size());
    const QStringList paths = userRemarkExportPaths(path, count);
    // All targets are checked before the first one is written, so a refused target does not leave
    // a partial set of files.
    if (!checkSaveTargets(ui, db.databasePath(), paths)) return FileResult::Failed;
    for (int k = 0; k < paths.size(); ++k) {
        QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>"),
                          QStringLiteral("<UserRemark>")};
        // The last file takes what is left: with 25 purposes and k = 2, the rows run from 20 to
        // 24.
        const int last = std::min(count, (k + 1) * kRemarksPerFile);
        for (int r = k * kRemarksPerFile; r < last; ++r) {
            lines << QStringLiteral("\t<Remark>")
                  << QStringLiteral("\t\t<Value>%1</Value>").arg(xmlEscape(list.rows[r].value(0)))
                  << QStringLiteral("\t</Remark>");
        }
        lines << QStringLiteral("</UserRemark>");
        // The first failed write ends the export; files already written in this run are not
        // removed.
        if (!writeXmlLines(paths[k], lines)) {
            ui.message(QStringLiteral("文件读写错误，导出用途失败"));
            return FileResult::Failed;
        }
    }
    ui.message(QStringLiteral("导出用途完毕"));
    return FileResult::Done;
}

FileResult importUserRemarks(DBAccess& db, UserInterface& ui, const QString& path,
                             const std::function<void()>& reloaded) {
    const ItemFile file{QStringLiteral("Remark"),
                        {QStringLiteral("Value")},
                        QStringLiteral("文件读写错误，导入用途失败"),
                        QStringLiteral("导入用途完毕"),
                        QStringLiteral("导入用途失败"),
                        QStringLiteral("user_remark")};
    auto storeRemark = [&](const QStringList& values) -> std::optional<QString> {
        const QString& value = values[0];
        if (value.isEmpty()) return QStringLiteral("用途文件中有空白的用途，导入文件中止");
        // Replaced as a unit, so a failed insert keeps the purpose stored.
        if (!replaceRow(db, QStringLiteral("delete from user_remark where remark=?"), {value},
                        QStringLiteral("insert into user_remark(remark) values(?)"), {value}))
            return QStringLiteral("导入用途发生错误[") + value + QStringLiteral("]");
        return std::nullopt;
    };
    return importItemFile(db, ui, path, file, storeRemark, reloaded);
}
