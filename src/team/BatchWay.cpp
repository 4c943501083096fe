/*
 * Moves a batch from making to awaiting check to checked, and guards the operations that change
 * batches, master data or upload files. submit, approve and reject share one path: teamFor, the
 * actor, the stored status, a refusal text, the digest of the rows, then one transaction that
 * writes the new state and an audit entry. The digest bound at submit is compared with the rows
 * again in approve and in mayWrite, so content altered in between does not pass. The guards run
 * before a change and return true on a single-user store; batchChanged runs after it, notes who
 * made it and voids approvals.
 */
#include <QStringList>

#include "common/UserInterface.h"
#include "store/DBAccess.h"
#include "team/Audit.h"
#include "team/Team.h"

// A batch's way from 制单中 through 待复核 to 已复核, and the guards the core
// operations ask before and after a change.
namespace team {

using namespace detail;

// --- a batch's way -----------------------------------------------------------

QStringList dataSets() {
    // These must be the names tableOf in Team.cpp knows: teamFor refuses a name that has no table
    // there.
    return {QStringLiteral("transfers"), QStringLiteral("payroll"),
            QStringLiteral("bills-received"), QStringLiteral("bills-issued")};
}

// An unknown name comes back as it is, so a message still shows what was asked for.
QString dataSetCaption(const QString& dataSet) {
    if (dataSet == QLatin1String("transfers")) return QStringLiteral("批量转账");
    if (dataSet == QLatin1String("payroll")) return QStringLiteral("代发工资");
    if (dataSet == QLatin1String("bills-received")) return QStringLiteral("票据池托管/质押");
    if (dataSet == QLatin1String("bills-issued")) return QStringLiteral("票据池出票");
    return dataSet;
}

QString stateCaption(BatchState s) {
    switch (s) {
        case BatchState::AwaitingCheck:
            return QStringLiteral("待复核");
        case BatchState::Checked:
            return QStringLiteral("已复核");
        default:
            return QStringLiteral("制单中");
    }
}

// Puts the status together from three tables and gives nothing if one of the reads fails. A data
// set without a row in batch_state is no failure: it keeps the defaults of BatchStatus.
std::optional<BatchStatus> batchStatus(DBAccess& db, const QString& dataSet) {
    BatchStatus s;
    s.dataSet = dataSet;
    auto rows = db.query(QStringLiteral("select state, submitted_by, submitted_at, content_sha256,"
                                        " reject_reason, rejected_by, rejected_at"
                                        " from batch_state where data_set=?"),
                         {dataSet});
    if (!rows) return std::nullopt;
    if (!rows->eof()) {
        s.state = stateOf(rows->text(QStringLiteral("state")));
        s.submittedBy = rows->text(QStringLiteral("submitted_by"));
        s.submittedAt = timeOf(rows->text(QStringLiteral("submitted_at")));
        s.contentSha256 = rows->text(QStringLiteral("content_sha256"));
        s.rejectReason = rows->text(QStringLiteral("reject_reason"));
        s.rejectedBy = rows->text(QStringLiteral("rejected_by"));
        s.rejectedAt = timeOf(rows->text(QStringLiteral("rejected_at")));
    }
    // Two changes can carry the same changed_at text, so the order of insertion settles the tie.
    // The approvals below are sorted in the same way.
    auto changers = db.query(QStringLiteral("select user_name from batch_changer where data_set=?"
                                            " order by changed_at, ") +
                                 db.insertionOrder(),
                             {dataSet});
    if (!changers) return std::nullopt;
    for (; !changers->eof(); changers->moveNext())
        s.changedBy << changers->text(QStringLiteral("user_name"));
    auto approvals = db.query(QStringLiteral("select user_name, approved_at from batch_approval"
                                             " where data_set=? order by approved_at, ") +
                                  db.insertionOrder(),
                              {dataSet});
    if (!approvals) return std::nullopt;
    for (; !approvals->eof(); approvals->moveNext())
        s.approvals << qMakePair(approvals->text(QStringLiteral("user_name")),
                                 timeOf(approvals->text(QStringLiteral("approved_at"))));
    return s;
}

// The same digest that submit binds and mayWrite compares. Nothing for an unknown data set or a
// failed read.
std::optional<QString> batchDigest(DBAccess& db, const QString& dataSet) {
    const auto d = digestOf(db, dataSet);
    if (!d) return std::nullopt;
    return d->sha256;
}

namespace {

// Must stay in step with the order of the values in stateRow, since upsert gets the two lists side
// by side.
const QStringList kStateColumns{QStringLiteral("data_set"),       QStringLiteral("state"),
                                QStringLiteral("submitted_by"),   QStringLiteral("submitted_at"),
                                QStringLiteral("content_sha256"), QStringLiteral("reject_reason"),
                                QStringLiteral("rejected_by"),    QStringLiteral("rejected_at")};

// Gives the whole row, not only what changed, so a caller has to start from a status it has read
// and alter that; otherwise the submitter, digest or rejection would be overwritten. A time that
// is not valid goes in as an empty string, which timeOf turns back into an invalid time.
QVariantList stateRow(const BatchStatus& s) {
    return {s.dataSet,       stateWord(s.state),
            s.submittedBy,   s.submittedAt.isValid() ? audit::timeText(s.submittedAt) : QString(),
            s.contentSha256, s.rejectReason,
            s.rejectedBy,    s.rejectedAt.isValid() ? audit::timeText(s.rejectedAt) : QString()};
}

// Leaves the entry's user empty, so that audit::append fills in the acting user. Callers return
// its result from their transaction step: if the entry cannot be written, the change is not kept
// either.
bool batchEntry(DBAccess& db, const QString& action, const QString& dataSet, const QString& key,
                const QString& after, const QString& digest) {
    audit::Entry e;
    e.action = action;
    e.dataSet = dataSet;
    e.key = key;
    e.after = after;
    e.contentSha256 = digest;
    return audit::append(db, e);
}

}  // namespace

// An empty text means the step is allowed; otherwise it is the reason to show. The two functions
// below answer in the same way, and none of them touches the store.
QString submitRefusal(const Actor& a, const BatchStatus& s, const QString& caption) {
    if (!a.has(Role::Maker)) return QStringLiteral("只有制单人员可以提交复核");
    if (s.state != BatchState::Making)
        return QStringLiteral("%1处于%2状态，不能再次提交复核").arg(caption, stateCaption(s.state));
    return {};
}

QString approvalRefusal(const Actor& a, const BatchStatus& s, const QString& caption) {
    if (!a.has(Role::Checker)) return QStringLiteral("只有复核人员可以复核");
    if (s.state != BatchState::AwaitingCheck)
        return QStringLiteral("%1处于%2状态，不能复核：须先由制单人员提交复核")
            .arg(caption, stateCaption(s.state));
    // Nobody checks a batch they changed or submitted.
    if (s.changedBy.contains(a.name) || s.submittedBy == a.name)
        return QStringLiteral("您制作、修改或提交了%1，不能复核自己经手的批量").arg(caption);
    // Approvals count by different people: when two are needed, the first checker cannot give the
    // second one as well.
    for (const auto& approval : s.approvals)
        if (approval.first == a.name)
            return QStringLiteral("您已复核过%1，还须另一位复核人员复核").arg(caption);
    return {};
}

QString rejectRefusal(const Actor& a, const BatchStatus& s, const QString& caption) {
    // Any user may reopen it: a maker to withdraw it, a checker to send it back.
    if (a.roles.isEmpty()) return QStringLiteral("请先以本数据库的用户登录");
    // Both later states can be reopened, so a batch already checked can go back too. The reason
    // typed by the user is checked in reject, not here.
    if (s.state == BatchState::Making) return QStringLiteral("%1处于制单中，无需退回").arg(caption);
    return {};
}

// Asks the same rules that the steps themselves apply, so what is offered and what is refused
// agree. The caption may be empty because only whether a text came back matters.
OfferedSteps offeredSteps(const Actor& a, const BatchStatus& s) {
    return {submitRefusal(a, s, {}).isEmpty(), approvalRefusal(a, s, {}).isEmpty(),
            rejectRefusal(a, s, {}).isEmpty()};
}

bool submit(DBAccess& db, UserInterface& ui, const QString& dataSet) {
    if (!teamFor(db, ui, dataSet)) return false;
    const Actor a = actor(db);
    const QString caption = dataSetCaption(dataSet);
    auto s = batchStatus(db, dataSet);
    if (!s) return false;
    if (const QString why = submitRefusal(a, *s, caption); !why.isEmpty()) return refuse(ui, why);
    // Taken before the transaction as the reference: the step digests the rows again and goes on
    // only if both are equal.
    const auto d = digestOf(db, dataSet);
    if (!d) return false;
    if (d->records == 0)
        return refuse(ui, QStringLiteral("%1中没有记录，不能提交复核").arg(caption));
    // Tells a conflict from a failed write. inTransaction returns false for both and shows no
    // message when the step itself fails, so the conflict gets its message after the transaction
    // has ended.
    bool moved = false;
    const bool done = inTransaction(db, ui, [&] {
        // Read again under the write lock: the digest bound is the one of
        // what the maker saw, or nothing is submitted. Another desk's import
        // or submit may have come in between.
        const auto current = batchStatus(db, dataSet);
        const auto content = digestOf(db, dataSet);
        if (!current || !content) return false;
        // The state alone is not enough: a batch submitted and sent back in the meantime is in the
        // making state again, but its submittedAt has changed, because reject keeps that field.
        if (current->state != s->state || current->submittedAt != s->submittedAt ||
            content->sha256 != d->sha256) {
            moved = true;
            return false;
        }
        s->state = BatchState::AwaitingCheck;
        s->submittedBy = a.name;
        s->submittedAt = now();
        s->contentSha256 = d->sha256;
        // The old rejection belongs to the previous round and must not be shown with the new
        // submission. It remains in the audit trail.
        s->rejectReason.clear();
        s->rejectedBy.clear();
        s->rejectedAt = {};
        // Approvals of an earlier round are deleted, or they would count towards this one. The
        // chain stops at the first write that fails, and the transaction then undoes those before
        // it.
        return db.upsert(QStringLiteral("batch_state"), kStateColumns, stateRow(*s)) &&
               db.remove(QStringLiteral("delete from batch_approval where data_set=?"),
                         {dataSet}) &&
               batchEntry(db, QStringLiteral("submit"), dataSet, {},
                          QStringLiteral("%1笔").arg(d->records), d->sha256);
    });
    if (moved)
        return refuse(ui, QStringLiteral("%1的内容刚被其他用户改变，请查看后重试").arg(caption));
    if (done) say(ui, QStringLiteral("%1已提交复核").arg(caption));
    return done;
}

bool approve(DBAccess& db, UserInterface& ui, const QString& dataSet) {
    if (!teamFor(db, ui, dataSet)) return false;
    const Actor a = actor(db);
    const QString caption = dataSetCaption(dataSet);
    auto s = batchStatus(db, dataSet);
    if (!s) return false;
    if (const QString why = approvalRefusal(a, *s, caption); !why.isEmpty()) return refuse(ui, why);
    const auto d = digestOf(db, dataSet);
    if (!d) return false;
    // Catches rows that were altered without the state being put back. The checker must approve
    // exactly the content that was submitted, so the only way on is to send the batch back.
    if (d->sha256 != s->contentSha256)
        return refuse(
            ui,
            QStringLiteral("%1的内容在提交复核后已改变，不能复核：请退回后重新提交").arg(caption));
    const int needed = approvalsNeeded(db);
    // Set inside the step from what is read under the lock, and used again for the message after
    // the commit.
    int have = 0;
    bool moved = false;
    const bool done = inTransaction(db, ui, [&] {
        // Read again under the write lock: another checker, or a rejection,
        // may have come in between.
        const auto current = batchStatus(db, dataSet);
        if (!current) return false;
        bool mine = false;
        for (const auto& approval : std::as_const(current->approvals))
            mine = mine || approval.first == a.name;
        // The conditions of approvalRefusal were tested on an earlier read, so those that another
        // desk can alter are tested again here, including an approval the same user has given at
        // another desk.
        if (current->state != BatchState::AwaitingCheck ||
            current->contentSha256 != s->contentSha256 || current->submittedAt != s->submittedAt ||
            mine) {
            moved = true;
            return false;
        }
        // The list does not hold this user's approval yet, hence the 1. With two needed, the first
        // checker gets have = 1 and the batch goes on waiting; the second gets have = 2 and the
        // batch becomes checked.
        have = int(current->approvals.size()) + 1;
        // The digest is stored with each approval, so that mayWrite can find one that was given
        // for other content.
        if (!db.upsert(QStringLiteral("batch_approval"),
                       {QStringLiteral("data_set"), QStringLiteral("user_name"),
                        QStringLiteral("approved_at"), QStringLiteral("content_sha256")},
                       {dataSet, a.name, nowText(), d->sha256}, 2))
            return false;
        // Starts from the status read under the lock, so only the state changes and the submitter
        // and digest stay as they are.
        if (have >= needed) {
            BatchStatus checked = *current;
            checked.state = BatchState::Checked;
            if (!db.upsert(QStringLiteral("batch_state"), kStateColumns, stateRow(checked)))
                return false;
        }
        return batchEntry(db, QStringLiteral("approve"), dataSet, {},
                          QStringLiteral("第%1位复核，共须%2位").arg(have).arg(needed), d->sha256);
    });
    if (moved)
        return refuse(ui, QStringLiteral("%1的状态刚被其他用户改变，请查看后重试").arg(caption));
    if (!done) return false;
    if (have >= needed)
        say(ui, QStringLiteral("%1已复核通过").arg(caption));
    else
        say(ui, QStringLiteral("已记录您对%1的复核，还须%2位复核人员复核")
                    .arg(caption)
                    .arg(needed - have));
    return true;
}

bool reject(DBAccess& db, UserInterface& ui, const QString& dataSet, const QString& reason) {
    if (!teamFor(db, ui, dataSet)) return false;
    const Actor a = actor(db);
    const QString caption = dataSetCaption(dataSet);
    // Asked before the reason, so someone who is not logged in hears that first and not that a
    // reason is missing.
    if (a.roles.isEmpty()) return refuse(ui, QStringLiteral("请先以本数据库的用户登录"));
    if (reason.trimmed().isEmpty()) return refuse(ui, QStringLiteral("请输入退回原因"));
    auto s = batchStatus(db, dataSet);
    if (!s) return false;
    if (const QString why = rejectRefusal(a, *s, caption); !why.isEmpty()) return refuse(ui, why);
    // Goes only into the audit entry, to record which content was sent back. It is not compared
    // with the submitted digest, so a batch whose rows have changed can still be returned.
    const auto d = digestOf(db, dataSet);
    if (!d) return false;
    const bool done = inTransaction(db, ui, [&] {
        // The submitter, time and digest of the last submission stay in the row; the state alone
        // closes the way to approval and to the upload file.
        s->state = BatchState::Making;
        s->rejectReason = reason.trimmed();
        s->rejectedBy = a.name;
        s->rejectedAt = now();
        return db.upsert(QStringLiteral("batch_state"), kStateColumns, stateRow(*s)) &&
               db.remove(QStringLiteral("delete from batch_approval where data_set=?"),
                         {dataSet}) &&
               batchEntry(db, QStringLiteral("reject"), dataSet, {}, s->rejectReason, d->sha256);
    });
    if (done) say(ui, QStringLiteral("%1已退回制单中").arg(caption));
    return done;
}

// --- guards --------------------------------------------------------------------

bool mayChangeBatch(DBAccess& db, UserInterface& ui, const QString& dataSet) {
    if (!isTeamStore(db)) return true;
    const Actor a = actor(db);
    const QString caption = dataSetCaption(dataSet);
    // On a team store with nobody logged in, actor gives an Actor without roles, and it empties
    // the roles of a disabled user. The test for empty roles covers both.
    if (!a.team || a.roles.isEmpty()) return refuse(ui, QStringLiteral("请先以本数据库的用户登录"));
    if (!a.has(Role::Maker))
        return refuse(ui, QStringLiteral("您的角色（%1）不能修改%2，只有制单人员可以修改")
                              .arg(roleCaptions(a.roles), caption));
    const auto s = batchStatus(db, dataSet);
    if (!s) return false;
    // Applies to every maker, even the one who submitted the batch: it has to be sent back before
    // it can be edited.
    if (s->state != BatchState::Making)
        return refuse(ui,
                      QStringLiteral("%1处于%2状态，不能修改。如需修改，请先将其退回制单中（退回）")
                          .arg(caption, stateCaption(s->state)));
    return true;
}

// Call it after the rows have been changed, because the digest it records is that of the new
// content. On a single-user store only the audit entry is written.
bool batchChanged(DBAccess& db, const QString& dataSet, const QString& action,
                  const QString& detail) {
    const auto d = digestOf(db, dataSet);
    if (!d) return false;
    const Actor a = actor(db);
    if (a.team) {
        // These actions count as replacing the batch, so the earlier changers are dropped and may
        // check the new one. Any other action, such as an edit, adds its user to the list, and
        // approvalRefusal turns away everyone on it.
        const bool whole = action == QLatin1String("import") || action == QLatin1String("load") ||
                           action == QLatin1String("new") ||
                           action == QLatin1String("restore-batch");
        if (whole &&
            !db.remove(QStringLiteral("delete from batch_changer where data_set=?"), {dataSet}))
            return false;
        if (!db.upsert(QStringLiteral("batch_changer"),
                       {QStringLiteral("data_set"), QStringLiteral("user_name"),
                        QStringLiteral("changed_at")},
                       {dataSet, a.name, nowText()}, 2) ||
            !db.remove(QStringLiteral("delete from batch_approval where data_set=?"), {dataSet}))
            return false;
        // A change that got past the guard (none should) still voids what
        // was submitted or approved.
        auto s = batchStatus(db, dataSet);
        if (!s) return false;
        if (s->state != BatchState::Making) {
            s->state = BatchState::Making;
            if (!db.upsert(QStringLiteral("batch_state"), kStateColumns, stateRow(*s)))
                return false;
        }
    }
    // The detail becomes the entry's key, and the number of rows left after the change its "after"
    // text, such as 3笔 for three.
    return batchEntry(db, action, dataSet, detail, QStringLiteral("%1笔").arg(d->records),
                      d->sha256);
}

// The role alone decides here; no batch state is asked.
bool mayChangeMasterData(DBAccess& db, UserInterface& ui) {
    if (!isTeamStore(db)) return true;
    const Actor a = actor(db);
    if (!a.team || a.roles.isEmpty()) return refuse(ui, QStringLiteral("请先以本数据库的用户登录"));
    if (!a.has(Role::Maker))
        return refuse(ui, QStringLiteral("您的角色（%1）不能修改基础资料，只有制单人员可以修改")
                              .arg(roleCaptions(a.roles)));
    return true;
}

// Asks for the admin role only: a maker or checker without it is refused, and so is an admin who
// has been disabled, since actor leaves that user no roles.
bool mayRestoreStore(DBAccess& db, UserInterface& ui) {
    if (!isTeamStore(db)) return true;
    const Actor a = actor(db);
    if (!a.team || !a.has(Role::Admin))
        return refuse(ui, QStringLiteral("只有管理员可以恢复多用户数据库"));
    return true;
}

// The table name takes the place of the data set in the entry. No batch's approvals are touched.
bool masterDataChanged(DBAccess& db, const QString& action, const QString& table,
                       const QString& key, const QString& before, const QString& after) {
    audit::Entry e;
    e.action = action;
    e.dataSet = table;
    e.key = key;
    e.before = before;
    e.after = after;
    return audit::append(db, e);
}

bool mayWrite(DBAccess& db, UserInterface& ui, const QString& dataSet,
              const QString& contentSha256) {
    Q_UNUSED(contentSha256);
    if (!isTeamStore(db)) return true;
    const Actor a = actor(db);
    const QString caption = dataSetCaption(dataSet);
    if (!a.team || a.roles.isEmpty()) return refuse(ui, QStringLiteral("请先以本数据库的用户登录"));
    const auto s = batchStatus(db, dataSet);
    if (!s) return false;
    // Any role may write the file, because it is the batch that must qualify and not the person.
    if (s->state != BatchState::Checked)
        return refuse(
            ui, QStringLiteral("%1处于%2状态，不能生成上传文件：须经复核通过（已复核）后才能生成")
                    .arg(caption, stateCaption(s->state)));
    const auto d = digestOf(db, dataSet);
    if (!d) return false;
    // The number needed is read now, not taken from the time of approval: if the setting has gone
    // from 1 to 2 since, a batch checked by one person no longer passes.
    bool approved = d->sha256 == s->contentSha256 && s->approvals.size() >= approvalsNeeded(db);
    if (approved) {
        // Enough approvals do not suffice if one of them is bound to a different digest. A row
        // found here therefore means refusal, which is why the result is negated below.
        auto bound = db.hasRow(QStringLiteral("select 1 from batch_approval where data_set=? and "
                                              "content_sha256<>?"),
                               {dataSet, d->sha256});
        if (!bound) return false;
        approved = !*bound;
    }
    if (!approved)
        return refuse(
            ui, QStringLiteral(
                    "%1的内容在复核后已改变，复核已失效，不能生成上传文件：请退回后重新提交复核")
                    .arg(caption));
    return true;
}

}  // namespace team
