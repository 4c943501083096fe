#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "team/Team.h"

class DBAccess;
class UserInterface;

// What the users' part (Team.cpp) and the batches' part (BatchWay.cpp) of the
// team core share; not for callers outside src/team.
namespace team::detail {

Clock& clock();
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
