/*
 * Drives the multi-user rules of a payment store directly through the team and audit functions:
 * login, roles, the steps of a batch from making to approved, and the hash chain of the trail. The
 * batch cases build a fresh TeamStore, switch the acting user on its one connection, and compare
 * the returned value with the last message text. A second DBAccess on the same path stands for
 * another program. What a step leaves in the store is what the next step starts from, so the order
 * of calls within a case matters. The clock is set outside the stores and is therefore reset
 * around the cases.
 */
#include <QtTest/QTest>

#include "shell/LoginPassword.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "team/Audit.h"
#include "team/Team.h"

using team::BatchState;
using team::Role;
using team::TeamLogin;

// A team store with an administrator (boss), a maker (li), a checker (wang),
// a second checker (chen) and one who is both (zhao); the transfer batch holds
// one record. Passwords are their names' first letters and "1234".
struct TeamStore {
    // Builds the whole cast on one connection. addUser refuses whoever is not an administrator, so
    // the four adds depend on enableTeam having left boss as the acting user.
    explicit TeamStore(int approvals = 1) : store(&ui) {
        // Must come before enableTeam, which stores the first password: boss and the four users
        // after him are hashed with this iteration count.
        team::setPasswordIterations(1000);
        ok = team::enableTeam(*store.db, ui, QStringLiteral("boss"), QStringLiteral("b1234"),
                              approvals);
        // The && chain stops at the first refusal and leaves ok false. A constructor returns
        // nothing, so a case has to check ok before it relies on the users.
        ok = ok && add("li", {Role::Maker}) && add("wang", {Role::Checker}) &&
             add("chen", {Role::Checker}) && add("zhao", {Role::Maker, Role::Checker});
        // Plain SQL goes round batchChanged, so the batch starts in 制单中 with one record and nobody
        // listed as having changed it. The changer lists expected in the cases depend on that.
        store.exec(
            QStringLiteral("insert into payment(serial_no, rec_acc_no, pay_amt, enter_no)"
                           " values('1', '6222021234567890123', 150000, 1)"));
        // Drops what the setup said, so that lastMessage() speaks of the case's own calls.
        ui.messages.clear();
    }
    // Hands back addUser's verdict, so it serves for expected refusals too, as when li tries to
    // add sun in administration(). The empty last argument is the display name.
    bool add(const char* name, const QList<Role>& roles) {
        const QString n = QString::fromLatin1(name);
        return team::addUser(*store.db, ui, n, roles, n.left(1) + QStringLiteral("1234"), {});
    }
    DBAccess& db() { return *store.db; }
    // Acts as `name` (the roles as stored), as after a login.
    void as(const QString& name) {
        // No password is checked here: the stored roles are copied into the connection's actor,
        // and the final true marks it as a team actor. A name that matches no user sets nothing,
        // and the case would go on as the previous user.
        const auto all = team::users(db());
        for (const team::User& u : *all)
            if (u.name == name) team::setActor(db(), {u.name, u.display, u.roles, true});
    }
    // Reads the store anew at each call, so it shows what the step just before has done to the
    // transfer batch.
    BatchState state() { return team::batchStatus(db(), QStringLiteral("transfers"))->state; }
    QString lastMessage() const {
        return ui.messages.isEmpty() ? QString() : ui.messages.last().text;
    }

    // Stands before store because the constructor passes its address to store. Members are
    // destroyed in reverse order, so it outlives the store that was given the pointer.
    ScriptedUi ui;
    TestStore store;
    bool ok = false;
};

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name, which then runs once per row, with init() and cleanup() around each
// row.
class TestTeam : public QObject {
    Q_OBJECT
private slots:
    void init() { team::setClock({}); }
    // The clock set in repeatedFailuresWait refers to a local variable of that case, so it must be
    // gone before another case asks for the time.
    void cleanup() { team::setClock({}); }
    void singleStorePassesEveryGuard();
    void enableTeamIsForGood();
    void singleLoginEntersTheTrail();
    void logIn_data();
    void logIn();
    void repeatedFailuresWait();
    void makerCannotApproveOwnBatch();
    void stateRefusesChanges();
    void changeAfterApprovalVoidsIt();
    void twoApprovals();
    void rolesHoldInTheCore();
    void administration();
    void auditChainFindsTheBrokenEntry_data();
    void auditChainFindsTheBrokenEntry();
    void auditEncodingIsUnambiguous();
};

// A store without users has to accept the same guard calls that a team store judges. The two
// ...Changed calls still append to the trail, while submit, which needs a maker and a checker, is
// refused.
void TestTeam::singleStorePassesEveryGuard() {
    ScriptedUi ui;
    TestStore store(&ui);
    DBAccess& db = *store.db;
    QVERIFY(!team::isTeamStore(db));
    // The display name is for showing. The trail entry of the same user carries an empty name, as
    // checked further down.
    QCOMPARE(team::actor(db).display, QStringLiteral("本机用户"));
    QVERIFY(team::mayChangeBatch(db, ui, QStringLiteral("transfers")));
    QVERIFY(team::mayChangeMasterData(db, ui));
    QVERIFY(team::mayWrite(db, ui, QStringLiteral("transfers"), QStringLiteral("x")));
    QVERIFY(team::batchChanged(db, QStringLiteral("transfers"), QStringLiteral("import"),
                               QStringLiteral("list.csv")));
    QVERIFY(team::masterDataChanged(db, QStringLiteral("edit"), QStringLiteral("pay_acc"),
                                    QStringLiteral("6222"), QStringLiteral("旧"),
                                    QStringLiteral("新")));
    QVERIFY(ui.messages.isEmpty());
    // Nothing of a team store is kept, but the trail grows and holds.
    QCOMPARE(store.count(QStringLiteral("batch_changer")), 0);
    const auto entries = audit::entries(db);
    QVERIFY(entries);
    QCOMPARE(entries->size(), 2);
    QCOMPARE(entries->at(0).user, QString());
    // The batch was not touched after batchChanged, so a digest taken now must equal the one in
    // the entry. The master data entry carries the old and new values instead.
    QCOMPARE(entries->at(0).contentSha256, *team::batchDigest(db, QStringLiteral("transfers")));
    QCOMPARE(entries->at(1).before, QStringLiteral("旧"));
    QVERIFY(!audit::firstBroken(db));
    // The batch way belongs to team stores.
    QVERIFY(!team::submit(db, ui, QStringLiteral("transfers")));
    QCOMPARE(ui.messages.size(), 1);
}

// Turning a store into a team store goes one way: the single password stops working and a second
// enableTeam is refused, even with another name and another approval count.
void TestTeam::enableTeamIsForGood() {
    ScriptedUi ui;
    TestStore store(&ui);
    team::setPasswordIterations(1000);
    QVERIFY(team::enableTeam(*store.db, ui, QStringLiteral("boss"), QStringLiteral("b1234"), 2));
    QVERIFY(team::isTeamStore(*store.db));
    QCOMPARE(team::approvalsNeeded(*store.db), 2);
    // The one password no longer opens it, not even in a build that knows
    // only that login.
    QCOMPARE(loginPasswordMatches(*store.db, schema::kDefaultPassword), std::optional<bool>(false));
    QVERIFY(!team::enableTeam(*store.db, ui, QStringLiteral("other"), QStringLiteral("o1234"), 1));
    QCOMPARE(ui.messages.last().text, QStringLiteral("本数据库已是多用户数据库"));
    // A new connection knows nobody until a login.
    DBAccess again(store.path, &ui);
    // The actor belongs to a connection, not to the store. boss acts on *store.db after
    // enableTeam, but this second connection to the same path has no roles, and the guards refuse
    // it.
    QVERIFY(again.connect());
    QVERIFY(team::actor(again).roles.isEmpty());
    QVERIFY(!team::mayChangeBatch(again, ui, QStringLiteral("transfers")));
}

void TestTeam::singleLoginEntersTheTrail() {
    ScriptedUi ui;
    TestStore store(&ui);
    // The failure comes first, which fixes the order of the two entries read below: at(0) is the
    // failed login, at(1) the good one.
    QCOMPARE(checkLogin(*store.db, ui, QStringLiteral("wrong1")), LoginOutcome::Refused);
    QCOMPARE(checkLogin(*store.db, ui, schema::kDefaultPassword), LoginOutcome::Accepted);
    auto entries = audit::entries(*store.db);
    QCOMPARE(entries->size(), 2);
    QCOMPARE(entries->at(0).action, QStringLiteral("login-failed"));
    QCOMPARE(entries->at(1).action, QStringLiteral("login"));
    // On a team store the one password opens nothing, and is not changed: 修改密码
    // is the user's own password, whose current one "x" is not.
    team::setPasswordIterations(1000);
    QVERIFY(team::enableTeam(*store.db, ui, QStringLiteral("boss"), QStringLiteral("b1234"), 1));
    ui.messages.clear();
    QCOMPARE(checkLogin(*store.db, ui, schema::kDefaultPassword), LoginOutcome::Refused);
    QCOMPARE(ui.messages.last().text,
             QStringLiteral("本数据库是多用户数据库，请以用户名和密码登录"));
    // The acting user is boss, whose password is "b1234", so "x" fails as the current password
    // before the new one is considered for storing.
    QCOMPARE(changeLoginPassword(*store.db, ui, QStringLiteral("x"), QStringLiteral("abc1"),
                                 QStringLiteral("abc1"))
                 .outcome,
             PasswordChangeResult::Outcome::WrongCurrent);
    // The rejected change left nothing behind. The result is an optional: a contained false means
    // the password was compared and did not match, which differs from an empty optional.
    QCOMPARE(loginPasswordMatches(*store.db, QStringLiteral("abc1")), std::optional<bool>(false));
}

// The expected outcome travels as int, so the enum needs no registration as a Qt metatype to be a
// table column.
void TestTeam::logIn_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("disable");
    QTest::addColumn<int>("outcome");
    QTest::newRow("right password") << "li"
                                    << "l1234" << false << int(TeamLogin::Accepted);
    QTest::newRow("wrong password") << "li"
                                    << "l9999" << false << int(TeamLogin::Refused);
    QTest::newRow("unknown user") << "nobody"
                                  << "l1234" << false << int(TeamLogin::Refused);
    // Being told that the account is disabled takes the right password; the next row gives a wrong
    // one and gets the plain refusal.
    QTest::newRow("disabled user") << "li"
                                   << "l1234" << true << int(TeamLogin::Disabled);
    // A wrong password does not tell that the user is disabled.
    QTest::newRow("disabled, wrong password") << "li"
                                              << "x" << true << int(TeamLogin::Refused);
}

// Logs in over a second connection that starts without an actor, so the roles and the name found
// there afterwards can come from this login alone.
void TestTeam::logIn() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, disable);
    QFETCH(int, outcome);
    TeamStore t;
    QVERIFY(t.ok);
    // Runs on t.db(), where boss is still acting; disabling a user needs an administrator.
    if (disable) QVERIFY(team::setUserEnabled(t.db(), t.ui, QStringLiteral("li"), false));
    DBAccess db(t.store.path, &t.ui);
    QVERIFY(db.connect());
    // Starts at -1, a value no wait can have, so the 0 expected below proves that logIn wrote it.
    int wait = -1;
    QCOMPARE(int(team::logIn(db, name, password, &wait)), outcome);
    QCOMPARE(wait, 0);
    const audit::Entry last = audit::entries(db)->last();
    // The entry carries the name as typed, so an attempt as "nobody" is recorded too, although no
    // such user exists.
    QCOMPARE(last.user, name);
    if (outcome == int(TeamLogin::Accepted)) {
        QCOMPARE(last.action, QStringLiteral("login"));
        QCOMPARE(team::actor(db).name, name);
        QVERIFY(team::mayChangeBatch(db, t.ui, QStringLiteral("transfers")));
    } else {
        QCOMPARE(last.action, QStringLiteral("login-failed"));
        QVERIFY(team::actor(db).roles.isEmpty());
        QVERIFY(!team::mayChangeBatch(db, t.ui, QStringLiteral("transfers")));
    }
    QVERIFY(!audit::firstBroken(db));
}

// Follows one user's failures on a clock moved by hand. With T as the start: three failures at T,
// then a wait of 2 seconds; a fourth failure at T+2, then a wait of 4; the right password is
// accepted at T+6.
void TestTeam::repeatedFailuresWait() {
    TeamStore t;
    QVERIFY(t.ok);
    QDateTime at = QDateTime::currentDateTime();
    // Captured by reference: changing at moves the store's time, and between changes time stands
    // still, which makes the waits exact.
    team::setClock([&at] { return at; });
    int wait = 0;
    // Three failures are free, each from another connection (another program).
    for (int i = 0; i < team::kFreeFailures; ++i) {
        // The count has to live in the store. The attempt after this loop comes over t.db(), which
        // made none of these failures, and is held up all the same.
        DBAccess db(t.store.path, &t.ui);
        QVERIFY(db.connect());
        QCOMPARE(team::logIn(db, QStringLiteral("li"), QStringLiteral("bad"), &wait),
                 TeamLogin::Refused);
        QCOMPARE(wait, 0);
    }
    // Then even the right password waits, without being checked.
    QCOMPARE(team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("l1234"), &wait),
             TeamLogin::Throttled);
    QCOMPARE(wait, 2);
    at = at.addSecs(1);
    QCOMPARE(team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("l1234"), &wait),
             TeamLogin::Throttled);
    // One of the two seconds has passed. The wait runs from the last real failure, so the
    // throttled attempt in between did not lengthen it.
    QCOMPARE(wait, 1);
    QCOMPARE(team::loginRefusal(TeamLogin::Throttled, wait),
             QStringLiteral("登录失败次数过多，请1秒后再试"));
    // Each further failure doubles the wait.
    at = at.addSecs(1);
    // Exactly two seconds after the third failure the password is looked at again: the answer is
    // Refused, not Throttled, and it counts as the fourth failure.
    QCOMPARE(team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("bad"), &wait),
             TeamLogin::Refused);
    QCOMPARE(team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("l1234"), &wait),
             TeamLogin::Throttled);
    QCOMPARE(wait, 4);
    // Other users are not held up.
    QCOMPARE(team::logIn(t.db(), QStringLiteral("wang"), QStringLiteral("w1234"), &wait),
             TeamLogin::Accepted);
    // Exactly the full wait is enough; no further second is needed.
    at = at.addSecs(4);
    QCOMPARE(team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("l1234"), &wait),
             TeamLogin::Accepted);
    // A success clears the count.
    QCOMPARE(team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("bad"), &wait),
             TeamLogin::Refused);
    // Had the count survived the login, the bad attempt just before would be the fifth failure and
    // this one would be held up. It is accepted at the same instant.
    QCOMPARE(team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("l1234"), &wait),
             TeamLogin::Accepted);
    // Failures long ago do not count.
    for (int i = 0; i < team::kFreeFailures; ++i)
        team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("bad"), &wait);
    // The window is given in minutes, so it is turned into seconds, and one more second puts the
    // failures outside it.
    at = at.addSecs(team::kFailureWindowMinutes * 60 + 1);
    QCOMPARE(team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("l1234"), &wait),
             TeamLogin::Accepted);
    QVERIFY(!audit::firstBroken(t.db()));
}

// Who may approve depends on who touched the batch, not just on the role. zhao holds both roles
// and imports, li edits and submits, so it takes wang to approve.
void TestTeam::makerCannotApproveOwnBatch() {
    TeamStore t;
    QVERIFY(t.ok);
    const QString set = QStringLiteral("transfers");
    t.as(QStringLiteral("zhao"));  // maker and checker
    QVERIFY(team::mayChangeBatch(t.db(), t.ui, set));
    QVERIFY(team::batchChanged(t.db(), set, QStringLiteral("import"), QStringLiteral("a.csv")));
    t.as(QStringLiteral("li"));
    QVERIFY(team::batchChanged(t.db(), set, QStringLiteral("edit"), QStringLiteral("1")));
    QVERIFY(team::submit(t.db(), t.ui, set));
    QCOMPARE(t.state(), BatchState::AwaitingCheck);
    // zhao changed it: not theirs to approve, although a checker.
    t.as(QStringLiteral("zhao"));
    QVERIFY(!team::approve(t.db(), t.ui, set));
    QCOMPARE(t.lastMessage(),
             QStringLiteral("您制作、修改或提交了批量转账，不能复核自己经手的批量"));
    QCOMPARE(t.state(), BatchState::AwaitingCheck);
    t.as(QStringLiteral("wang"));
    QVERIFY(team::approve(t.db(), t.ui, set));
    QCOMPARE(t.state(), BatchState::Checked);
    const auto s = team::batchStatus(t.db(), set);
    // The list comparison includes the order: zhao's import came before li's edit.
    QCOMPARE(s->changedBy, QStringList({QStringLiteral("zhao"), QStringLiteral("li")}));
    QCOMPARE(s->submittedBy, QStringLiteral("li"));
    QCOMPARE(s->approvals.size(), 1);
    QCOMPARE(s->approvals[0].first, QStringLiteral("wang"));
    // The status keeps a digest of the approved content. It equals a fresh digest as long as the
    // records are untouched, and that is what lets mayWrite pass on the next line.
    QCOMPARE(s->contentSha256, *team::batchDigest(t.db(), set));
    QVERIFY(team::mayWrite(t.db(), t.ui, set, {}));

    // A batch replaced whole by an import counts only its importer.
    t.as(QStringLiteral("li"));
    // The batch is approved at this point, and li, a maker, may send it back. That has to happen
    // before the import, since an approved batch is closed to changes.
    QVERIFY(team::reject(t.db(), t.ui, set, QStringLiteral("重做")));
    QVERIFY(team::batchChanged(t.db(), set, QStringLiteral("import"), QStringLiteral("b.csv")));
    QCOMPARE(team::batchStatus(t.db(), set)->changedBy, QStringList({QStringLiteral("li")}));
}

// Takes one batch from making to awaiting check, back by a rejection, and to awaiting check again,
// with the guards asked in each state.
void TestTeam::stateRefusesChanges() {
    TeamStore t;
    QVERIFY(t.ok);
    const QString set = QStringLiteral("transfers");
    t.as(QStringLiteral("li"));
    QVERIFY(!team::mayWrite(t.db(), t.ui, set, {}));
    QCOMPARE(t.lastMessage(),
             QStringLiteral(
                 "批量转账处于制单中状态，不能生成上传文件：须经复核通过（已复核）后才能生成"));
    QVERIFY(team::submit(t.db(), t.ui, set));
    QVERIFY(!team::mayChangeBatch(t.db(), t.ui, set));
    QCOMPARE(
        t.lastMessage(),
        QStringLiteral("批量转账处于待复核状态，不能修改。如需修改，请先将其退回制单中（退回）"));
    // Submitting works from 制单中 alone; a batch already waiting is refused a second time.
    QVERIFY(!team::submit(t.db(), t.ui, set));
    // Other data sets go their own way.
    QVERIFY(team::mayChangeBatch(t.db(), t.ui, QStringLiteral("payroll")));
    // Each data set has a state of its own: payroll is still open for changes while the transfers
    // wait. It has no records, and an empty batch cannot be submitted.
    QVERIFY(!team::submit(t.db(), t.ui, QStringLiteral("payroll")));
    QCOMPARE(t.lastMessage(), QStringLiteral("代发工资中没有记录，不能提交复核"));
    // A reason is needed, and kept until the next submit.
    QVERIFY(!team::reject(t.db(), t.ui, set, QStringLiteral("  ")));
    t.as(QStringLiteral("wang"));
    QVERIFY(team::reject(t.db(), t.ui, set, QStringLiteral("收款人账号有误")));
    auto s = team::batchStatus(t.db(), set);
    QCOMPARE(s->state, BatchState::Making);
    QCOMPARE(s->rejectReason, QStringLiteral("收款人账号有误"));
    QCOMPARE(s->rejectedBy, QStringLiteral("wang"));
    t.as(QStringLiteral("li"));
    QVERIFY(team::mayChangeBatch(t.db(), t.ui, set));
    QVERIFY(team::submit(t.db(), t.ui, set));
    QCOMPARE(team::batchStatus(t.db(), set)->rejectReason, QString());
    QCOMPARE(audit::entries(t.db())->last().action, QStringLiteral("submit"));
}

// Two defences are told apart here. Plain SQL leaves the state alone, so just the digest can
// notice it; batchChanged resets the state itself.
void TestTeam::changeAfterApprovalVoidsIt() {
    TeamStore t;
    QVERIFY(t.ok);
    const QString set = QStringLiteral("transfers");
    t.as(QStringLiteral("li"));
    QVERIFY(team::submit(t.db(), t.ui, set));
    // Changed behind the rules' back (another program) before the approval.
    t.store.exec(QStringLiteral("update payment set pay_amt=150001"));
    t.as(QStringLiteral("wang"));
    QVERIFY(!team::approve(t.db(), t.ui, set));
    QCOMPARE(t.lastMessage(),
             QStringLiteral("批量转账的内容在提交复核后已改变，不能复核：请退回后重新提交"));
    // The digest depends on the content, not on when it was written. With the amount back at
    // 150000 it matches the submitted one again, and wang can approve without a new submit.
    t.store.exec(QStringLiteral("update payment set pay_amt=150000"));
    QVERIFY(team::approve(t.db(), t.ui, set));
    QVERIFY(team::mayWrite(t.db(), t.ui, set, {}));
    // After the approval: the writer refuses, naming why.
    t.store.exec(QStringLiteral("update payment set rec_acc_no='6222021234567890124'"));
    // One digit of the payee's account differs. The state has not moved, as the restored digit
    // below makes the batch writable again, so this refusal rests on the digest.
    QVERIFY(!team::mayWrite(t.db(), t.ui, set, {}));
    QCOMPARE(t.lastMessage(), QStringLiteral("批量转账的内容在复核后已改变，复核已失效，不能"
                                             "生成上传文件：请退回后重新提交复核"));
    // A change that enters through the rules voids the approval outright.
    t.store.exec(QStringLiteral("update payment set rec_acc_no='6222021234567890123'"));
    QVERIFY(team::mayWrite(t.db(), t.ui, set, {}));
    t.as(QStringLiteral("li"));
    // The records are the same as when approved, yet the reported change alone takes the batch
    // back to making and drops the approval.
    QVERIFY(team::batchChanged(t.db(), set, QStringLiteral("edit"), QStringLiteral("1")));
    QCOMPARE(t.state(), BatchState::Making);
    QVERIFY(team::batchStatus(t.db(), set)->approvals.isEmpty());
    QVERIFY(!team::mayWrite(t.db(), t.ui, set, {}));
}

// With two approvals required the first one is recorded but leaves the batch waiting, so it still
// cannot be written. The second has to come from another person: wang's repeat is refused, chen's
// completes the check.
void TestTeam::twoApprovals() {
    TeamStore t(2);
    QVERIFY(t.ok);
    const QString set = QStringLiteral("transfers");
    t.as(QStringLiteral("li"));
    QVERIFY(team::submit(t.db(), t.ui, set));
    t.as(QStringLiteral("wang"));
    QVERIFY(team::approve(t.db(), t.ui, set));
    QCOMPARE(t.lastMessage(), QStringLiteral("已记录您对批量转账的复核，还须1位复核人员复核"));
    QCOMPARE(t.state(), BatchState::AwaitingCheck);
    QVERIFY(!team::mayWrite(t.db(), t.ui, set, {}));
    QVERIFY(!team::approve(t.db(), t.ui, set));
    QCOMPARE(t.lastMessage(), QStringLiteral("您已复核过批量转账，还须另一位复核人员复核"));
    t.as(QStringLiteral("chen"));
    QVERIFY(team::approve(t.db(), t.ui, set));
    QCOMPARE(t.state(), BatchState::Checked);
    QVERIFY(team::mayWrite(t.db(), t.ui, set, {}));
}

// The functions themselves refuse by role, without a window or command in front of them. Being an
// administrator gives no right to change batches or master data.
void TestTeam::rolesHoldInTheCore() {
    TeamStore t;
    QVERIFY(t.ok);
    const QString set = QStringLiteral("transfers");
    t.as(QStringLiteral("wang"));
    QVERIFY(!team::mayChangeBatch(t.db(), t.ui, set));
    QCOMPARE(t.lastMessage(),
             QStringLiteral("您的角色（复核）不能修改批量转账，只有制单人员可以修改"));
    QVERIFY(!team::mayChangeMasterData(t.db(), t.ui));
    QVERIFY(!team::submit(t.db(), t.ui, set));
    t.as(QStringLiteral("boss"));
    QVERIFY(!team::mayChangeBatch(t.db(), t.ui, set));
    QVERIFY(!team::mayChangeMasterData(t.db(), t.ui));
    t.as(QStringLiteral("li"));
    QVERIFY(team::mayChangeMasterData(t.db(), t.ui));
    QVERIFY(team::submit(t.db(), t.ui, set));
    // li both submitted the batch and lacks the checker role. The message names the role, so that
    // is judged before the question of whose batch it is.
    QVERIFY(!team::approve(t.db(), t.ui, set));
    QCOMPARE(t.lastMessage(), QStringLiteral("只有复核人员可以复核"));
    // An actor of a single store carries nothing over to a team store.
    team::setActor(
        t.db(),
        {QString(), QStringLiteral("本机用户"), {Role::Maker, Role::Checker, Role::Admin}, false});
    // The actor set above lists three roles including maker, but its last field, false, says it is
    // not a team actor, and that decides.
    QVERIFY(!team::mayChangeMasterData(t.db(), t.ui));
}

// User management in one long story; later steps need earlier ones, such as qian becoming
// administrator before boss can be disabled.
void TestTeam::administration() {
    TeamStore t;
    QVERIFY(t.ok);
    t.as(QStringLiteral("li"));
    QVERIFY(!t.add("sun", {Role::Maker}));
    QCOMPARE(t.lastMessage(), QStringLiteral("只有管理员可以管理用户"));
    // A user may set their own password, as the next line shows, but wang's is not li's to set.
    QVERIFY(!team::setPassword(t.db(), t.ui, QStringLiteral("wang"), QStringLiteral("x1")));
    QVERIFY(team::setPassword(t.db(), t.ui, QStringLiteral("li"), QStringLiteral("new1")));
    int wait = 0;
    QCOMPARE(team::logIn(t.db(), QStringLiteral("li"), QStringLiteral("new1"), &wait),
             TeamLogin::Accepted);
    t.as(QStringLiteral("boss"));
    QVERIFY(!t.add("li", {Role::Maker}));
    QCOMPARE(t.lastMessage(), QStringLiteral("用户li已存在"));
    QVERIFY(!team::addUser(t.db(), t.ui, QStringLiteral("a b"), {Role::Maker}, QStringLiteral("a1"),
                           {}));
    // "toolong123" has ten characters where eight are the limit. sun was not added at the earlier
    // attempt either, so the name is still free and the password is what fails.
    QVERIFY(!team::addUser(t.db(), t.ui, QStringLiteral("sun"), {Role::Maker},
                           QStringLiteral("toolong123"), {}));
    QCOMPARE(t.lastMessage(), QStringLiteral("密码须为1至8位字母或数字"));
    QVERIFY(!team::setUserEnabled(t.db(), t.ui, QStringLiteral("boss"), false));
    QCOMPARE(t.lastMessage(), QStringLiteral("boss是最后一位管理员，不能停用"));
    QVERIFY(team::addUser(t.db(), t.ui, QStringLiteral("qian"), {Role::Admin}, QStringLiteral("q1"),
                          QStringLiteral("钱经理")));
    // A user disabled while logged in elsewhere can do nothing more there.
    DBAccess elsewhere(t.store.path, &t.ui);
    QVERIFY(elsewhere.connect());
    QCOMPARE(team::logIn(elsewhere, QStringLiteral("li"), QStringLiteral("new1"), &wait),
             TeamLogin::Accepted);
    QVERIFY(team::mayChangeBatch(elsewhere, t.ui, QStringLiteral("transfers")));
    QVERIFY(team::setUserEnabled(t.db(), t.ui, QStringLiteral("li"), false));
    // The actor on this connection is the same as two lines above. The guard must therefore look
    // up the user in the store at each call and not rely on what the login found.
    QVERIFY(!team::mayChangeBatch(elsewhere, t.ui, QStringLiteral("transfers")));
    QVERIFY(team::setUserEnabled(t.db(), t.ui, QStringLiteral("boss"), false));
    // boss, disabled, is nobody now.
    QVERIFY(!team::setUserEnabled(t.db(), t.ui, QStringLiteral("boss"), true));
    QCOMPARE(t.lastMessage(), QStringLiteral("只有管理员可以管理用户"));
    t.as(QStringLiteral("qian"));
    // boss still exists but is disabled, and a disabled administrator does not count: qian is the
    // last one.
    QVERIFY(!team::setUserEnabled(t.db(), t.ui, QStringLiteral("qian"), false));
    QCOMPARE(t.lastMessage(), QStringLiteral("qian是最后一位管理员，不能停用"));
    QCOMPARE(team::shownName(t.db(), QStringLiteral("qian")), QStringLiteral("钱经理（qian）"));
    // The roles come back as maker, checker whatever order the text has. One unknown word or an
    // empty text gives no list at all, not a partial one.
    QCOMPARE(team::parseRoles(QStringLiteral("checker,maker")),
             std::optional<QList<Role>>({Role::Maker, Role::Checker}));
    QVERIFY(!team::parseRoles(QStringLiteral("maker,boss")));
    QVERIFY(!team::parseRoles(QString()));
    // No password material enters the trail.
    const auto entries = audit::entries(t.db());
    // li's password was changed to "new1" above. Neither it nor text naming the pbkdf2 hash may
    // appear in an entry's new value.
    for (const audit::Entry& e : *entries)
        QVERIFY(!e.after.contains(QLatin1String("new1")) && !e.after.contains("pbkdf2"));
}

// The broken column is the id of the first entry that does not hold, which is not necessarily the
// one tampered with.
void TestTeam::auditChainFindsTheBrokenEntry_data() {
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<qint64>("broken");  // 0: the chain holds
    QTest::newRow("untouched") << "" << qint64(0);
    QTest::newRow("a field edited")
        << "update audit_log set after_value='改' where id=3" << qint64(3);
    QTest::newRow("a time edited")
        << "update audit_log set at='2020-01-01T00:00:00Z' where id=2" << qint64(2);
    // With entry 2 gone, entry 3 is intact but names a previous hash that no longer stands before
    // it, so 3 is reported. Removing entry 1 exposes entry 2 in the same way.
    QTest::newRow("an entry removed") << "delete from audit_log where id=2" << qint64(3);
    QTest::newRow("the first removed") << "delete from audit_log where id=1" << qint64(2);
    // Swaps the first character of the stored hash: '0' becomes '1', anything else becomes '0', so
    // the hash is sure to differ. Entry 2 then no longer matches its own fields and is reported
    // before the broken link at 3.
    QTest::newRow("rehashed but not relinked")
        << "update audit_log set hash=(case when substr(hash, 1, 1)='0' then '1' else '0' end)"
           " || substr(hash, 2) where id=2"
        << qint64(2);
}

void TestTeam::auditChainFindsTheBrokenEntry() {
    QFETCH(QString, tamper);
    QFETCH(qint64, broken);
    ScriptedUi ui;
    TestStore store(&ui);
    for (int i = 1; i <= 4; ++i) {
        // Just the content is filled in. The id, the time and both hashes found in the stored
        // entries are added by append.
        audit::Entry e;
        e.action = QStringLiteral("edit");
        e.dataSet = QStringLiteral("transfers");
        e.key = QString::number(i);
        e.after = QStringLiteral("第%1次").arg(i);
        QVERIFY(audit::append(*store.db, e));
    }
    const auto entries = audit::entries(*store.db);
    QCOMPARE(entries->size(), 4);
    QCOMPARE(entries->at(1).prevHash, entries->at(0).hash);
    QCOMPARE(audit::lastHash(*store.db), entries->at(3).hash);
    // An entry's hash can be computed again from its stored fields, which is what makes an edited
    // field detectable.
    QCOMPARE(audit::entryHash(entries->at(2)), entries->at(2).hash);
    if (!tamper.isEmpty()) store.exec(tamper);
    const auto found = audit::firstBroken(*store.db);
    if (broken == 0)
        QVERIFY(!found);
    else
        QCOMPARE(found, std::optional<qint64>(broken));
}

// "ab" followed by "c" and "a" followed by "bc" both join to "abc". The hash must differ all the
// same, or text could be moved from one field to the next unnoticed.
void TestTeam::auditEncodingIsUnambiguous() {
    audit::Entry a;
    a.id = 1;
    a.at = QDateTime(QDate(2027, 1, 2), QTime(9, 0));
    a.key = QStringLiteral("ab");
    a.before = QStringLiteral("c");
    audit::Entry b = a;
    b.key = QStringLiteral("a");
    b.before = QStringLiteral("bc");
    QVERIFY(audit::entryHash(a) != audit::entryHash(b));
    // Differs from a in the previous hash alone. That field has to enter the hash, since it ties
    // an entry to the one before.
    audit::Entry c = a;
    c.prevHash = QStringLiteral("x");
    QVERIFY(audit::entryHash(a) != audit::entryHash(c));
    // 64 characters: 32 bytes written in hex.
    QCOMPARE(audit::entryHash(a).size(), 64);
}

// No window is needed, so a core application is enough. The .moc file is included below because a
// class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestTeam)
#include "tst_team.moc"
