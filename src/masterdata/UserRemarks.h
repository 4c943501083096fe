#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/ListData.h"
#include "masterdata/MasterData.h"

class DBAccess;
class UserInterface;

// The payment purposes offered by the transfer editor (table user_remark), one
// unique text each.

// Purposes per export file.
constexpr int kRemarksPerFile = 10;

// The list of purposes.
ListData userRemarkList(DBAccess& db);

// The form check: the purpose must not be blank.
masterdata::CheckResult UserRemarkList_checkForm(const QString& remark);

// Whether the purpose (trimmed) is stored.
bool hasUserRemark(DBAccess& db, const QString& remark);

// Add, change and delete. `selectedRemark` is the purpose of the selected grid
// row, or nothing when no row is selected. The change replaces the selected
// purpose in one transaction; the delete removes the selected purpose, and is
// refused when the field no longer shows it.
masterdata::EditResult addUserRemark(DBAccess& db, UserInterface& ui, const QString& remark);
masterdata::EditResult updateUserRemark(DBAccess& db, UserInterface& ui, const QString& remark,
                                        const std::optional<QString>& selectedRemark);
masterdata::EditResult deleteUserRemark(DBAccess& db, UserInterface& ui, const QString& remark,
                                        const std::optional<QString>& selectedRemark);

// The files an export of `count` purposes to the chosen `path` writes: the path
// itself for up to ten purposes, else "name-1.xml", "name-2.xml" ... beside it.
QStringList userRemarkExportPaths(const QString& path, int count);

// The files an export to `path` writes with the purposes stored now: what the
// save chooser asks about before anything is overwritten.
QStringList userRemarkExportFiles(DBAccess& db, const QString& path);

// Writes every purpose, ten to a file, as UserRemark files.
masterdata::FileResult exportUserRemarks(DBAccess& db, UserInterface& ui, const QString& path);

// Reads one UserRemark file and stores its purposes one by one; the first blank
// purpose or failed insert stops the import (the purposes before it stay).
// `reloaded` runs after the last purpose, before the closing message.
masterdata::FileResult importUserRemarks(DBAccess& db, UserInterface& ui, const QString& path,
                                         const std::function<void()>& reloaded = {});
