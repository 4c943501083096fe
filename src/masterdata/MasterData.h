#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

#include "common/ListData.h"

class DBAccess;
class UserInterface;

// What the four master-data tabs share: the outcome of a form check and of an
// add, change or delete, the count panels of a list, and the XML file writer.
namespace masterdata {

// The input fields of the master-data tabs, named for the focus after a
// failed check.
enum class Field { None, AccNo, AccName, BranchId, AreaNo, NetNo, CertCode, Remark };

// The first check that failed: its message, the field that gets the focus with
// its text selected, and whether that field is emptied first.
struct FieldError {
    QString message;
    Field field = Field::None;
    bool emptyField = false;
};

using CheckResult = std::optional<FieldError>;

// What an add, change or delete did. Every message has been shown through the
// port already; the screen only reloads, moves the focus or puts a text back.
struct EditResult {
    enum Status {
        Done,       // stored; the list is to be reloaded
        Refused,    // a check or a rule said no (the message has been shown)
        Failed,     // a statement failed; nothing was changed
        Cancelled,  // the user answered Cancel
    };
    Status status = Refused;
    std::optional<FieldError> fieldError;  // set when a form check failed
    Field restoreField = Field::None;      // put `restoreText` back into this field
    QString restoreText;

    bool done() const { return status == Done; }
};

// True when `text` is not empty and every character is "0" to "9". The shared
// numeric test also lets "," group separators through, which have no place in
// account, bank or certificate numbers.
bool isPlainDigits(const QString& text);

// An account number as the forms take it: isAccountNo, and nothing but digits
// apart from the "-" of the 29-character cash-management form.
bool isPlainAccountNo(const QString& text);

// Show `text` and return the outcome named.
EditResult refuse(UserInterface& ui, const QString& text);
EditResult fail(UserInterface& ui, const QString& text);
EditResult succeed(UserInterface& ui, const QString& text);
// Shows the check's message and returns it as a refusal; nothing when the
// check passed.
std::optional<EditResult> refuseForm(UserInterface& ui, const CheckResult& check);

// What an XML export or import did; every message has been shown.
enum class FileResult {
    Done,
    Nothing,  // nothing to export, no file chosen or not an XML document
    Stopped,  // a record was refused or could not be stored; earlier ones stay
    Failed,   // the file could not be read or written
    Refused,  // the team store lets only a maker change master data; said why
};

// The panels of a master-data list: "总笔数", the count, four empty panels.
// `panelsValid` stays false when the count query failed.
void fillCountPanels(DBAccess& db, const QString& countSql, ListData& list);

// Runs a fixed list query and puts its columns, trimmed, into `list.rows`.
// A failed query leaves the list empty (the store has reported it).
void fillRows(DBAccess& db, const QString& listSql, ListData& list);

// Writes `lines` as one XML text file: CR LF line ends, code page 936, and
// characters GBK cannot hold as numeric character references. The file is
// replaced only when it was written completely. False on any failure.
bool writeXmlLines(const QString& path, const QStringList& lines);

// Replaces one row as a unit: runs `deleteSql` and then `insertSql` under one
// savepoint, so that a failed insert leaves the old row in place. Inside an
// open transaction it stays part of it; outside, it is committed at once.
bool replaceRow(DBAccess& db, const QString& deleteSql, const QVariantList& deleteParams,
                const QString& insertSql, const QVariantList& insertParams);

// An XML file of master data read back: the element of one item and the
// fields read of it (trimmed texts, see XmlRecordReader), and the import's own
// messages.
struct ItemFile {
    QString itemElement;  // "Account", "Remark"
    QStringList fields;
    QString readFailure;  // "文件读写错误，导入付款人账号失败"
    QString done;         // "导入付款人账号完毕"
    // After the reason a file read but refused for its content is refused
    // for: "导入付款人账号失败".
    QString contentFailure;
    // The table the items go to, as the audit trail names it: "pay_acc".
    QString table;
};

// Reads the file as a stream and hands each item's values to `storeItem`,
// which stores it and returns nothing, or returns the message that stops the
// import. Everything runs in one transaction, committed at the end and also at
// a stop, so the items stored before the stop stay. A file that is not XML (or
// is refused: a DOCTYPE, a record beyond any size) stores nothing and says
// why, with `contentFailure`: the person chose it and must not see nothing
// happen; one that cannot be read shows the read failure. `reloaded` runs after the commit of a
// complete import, before the closing message. An empty path does nothing.
FileResult importItemFile(
    DBAccess& db, UserInterface& ui, const QString& path, const ItemFile& file,
    const std::function<std::optional<QString>(const QStringList& values)>& storeItem,
    const std::function<void()>& reloaded);

// Runs `steps` in one transaction: committed when every step returns true,
// rolled back at the first that returns false (the later ones do not run).
// Returns -1 when all were committed, the index of the failing step, or the
// number of steps when the commit failed. A failed begin counts as step 0.
int runInTransaction(DBAccess& db, const std::vector<std::function<bool()>>& steps);

// --- the team store's rules and the audit trail -------------------------------

// The refusal of a master-data change the team store does not let the actor
// make (team::mayChangeMasterData has said why).
EditResult refusedByTeam();

// A master-data change as the audit trail enters it: the table, the row's key
// and its fields before and after ("" for none), as fieldsText gives them.
struct ChangeNote {
    QString action;  // "add", "edit", "delete", "import"
    QString table;
    QString key;
    QString before;
    QString after;
};
QString fieldsText(const QStringList& fields);

// runInTransaction with the note entered (team::masterDataChanged) as the
// last step before the commit: a change that is rolled back leaves no entry.
// The note's failure counts as the commit's (steps.size()).
int runNoted(DBAccess& db, const ChangeNote& note, std::vector<std::function<bool()>> steps);

// Before a master-data change that also changes rows of a batch: when
// `rowsSql` (with `params`) finds a row of `dataSet`, the batch must be open
// to the actor too (team::mayChangeBatch), since the change would alter what
// was submitted or approved. False after the guard's message.
bool mayTouchBatch(DBAccess& db, UserInterface& ui, const QString& dataSet, const QString& rowsSql,
                   const QVariantList& params);
// The step after such a cascade: the batch's rows changed (db.changes() > 0)
// counts as a change of the batch (team::batchChanged).
bool noteBatchTouched(DBAccess& db, const QString& dataSet, const QString& key);

}  // namespace masterdata
