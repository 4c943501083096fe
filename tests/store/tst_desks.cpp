#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "batch/BatchChange.h"
#include "batch/BatchImport.h"
#include "batch/BatchList.h"
#include "batch/ReplacedBatches.h"
#include "batch/WrittenFiles.h"
#include "common/ListData.h"
#include "shell/NewBatch.h"
#include "signing/SigningComponent.h"
#include "store/DBAccess.h"
#include "store/PgBackend.h"
#include "store/Schema.h"
#include "support/PgTestServer.h"
#include "support/ScriptedUi.h"
#include "support/TestBackend.h"
#include "team/Audit.h"
#include "team/Team.h"
#include "transfer/TransferWriter.h"
#include "uploadfile/WriterRun.h"

// Several desks on one store at once: every desk a connection of its own,
// driven step by step. Where one desk must act in the middle of another's
// step, a hook of that step (the save chooser, a record stored, a row
// written, the clock read inside a transaction) runs the other desk's step
// there. A writing step meets the write lock of the step it interrupts: it
// runs on a thread of its own (OtherDesk), and the hook returns once the
// server shows it waiting for that lock, so that the order is the server's
// and no sleep decides it.
namespace {

const QString kPassword = QStringLiteral("Abc12345");
const QString kTransfers = QStringLiteral("transfers");
const QString kPayer = QStringLiteral("6222000011112222");

// One store on the back end the row names; `approvals` 0 makes a single
// user's store, 1 or 2 a team store with that many approvals: administrator
// "admin", makers "zhang" and "wang", checkers "li" and "zhao".
struct Desks {
    Desks(const QString& backend, int approvals) {
        QString error;
        location =
            testbackend::freshLocationOn(backend, dir.path() + QStringLiteral("/userdb.mdb"), pg);
        team::setPasswordIterations(1000);
        const bool made =
            approvals == 0 ? schema::createStore(location, schema::kDefaultPassword, &error, 1000)
                           : team::createTeamStore(location, QStringLiteral("admin"), kPassword,
                                                   approvals, &error);
        if (!made) QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        if (approvals == 0) return;
        auto admin = desk(QStringLiteral("admin"), setup);
        using R = team::Role;
        const QList<std::pair<QString, R>> users{{QStringLiteral("zhang"), R::Maker},
                                                 {QStringLiteral("wang"), R::Maker},
                                                 {QStringLiteral("li"), R::Checker},
                                                 {QStringLiteral("zhao"), R::Checker}};
        for (const auto& [name, role] : users)
            if (!team::addUser(*admin, setup, name, {role}, kPassword, name))
                QTest::qFail(qPrintable(setup.texts().join(u'\n')), __FILE__, __LINE__);
    }
    // A desk: a connection of its own, its user logged in (none on a single
    // user's store).
    std::unique_ptr<DBAccess> desk(const QString& user, UserInterface& ui) {
        auto db = std::make_unique<DBAccess>(location, &ui);
        db->setFatalHandler([] {});
        db->connect();
        int wait = 0;
        if (!user.isEmpty() &&
            team::logIn(*db, user, kPassword, &wait) != team::TeamLogin::Accepted)
            QTest::qFail(qPrintable(QStringLiteral("cannot log in as ") + user), __FILE__,
                         __LINE__);
        return db;
    }
    QStringList rows(const QString& sql) {
        auto db = desk({}, setup);
        auto rs = db->query(sql);
        if (!rs) return {QStringLiteral("<query failed>")};
        QStringList out;
        for (const auto& row : rs->rows()) {
            QStringList cells;
            for (const QVariant& v : row) cells << v.toString();
            out << cells.join(u'|');
        }
        return out;
    }

    // Whether a session waits for a writer's lock on the store, asked of the
    // server through a connection of the test's own until one does (false
    // after a minute: the wait never came).
    bool waitsForWriteLock() {
        if (!watch) watch = pg->connect();
        QString error;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < until) {
            auto r = pgtest::exec(watch.get(),
                                  "select count(*) from pg_locks where not granted and "
                                  "locktype = 'relation' and relation = 'store_version'::regclass",
                                  {}, &error);
            if (!r) return false;
            if (QByteArray(PQgetvalue(r.get(), 0, 0)) != "0") return true;
            std::this_thread::yield();
        }
        return false;
    }

    QTemporaryDir dir;
    std::unique_ptr<PgTestDatabase> pg;
    pgtest::Connection watch;
    QString location;
    ScriptedUi setup;
};

// Another desk's steps on a thread of their own, joined at the latest when
// this goes. The steps check nothing themselves (the test's checks belong to
// its own thread): they leave what came out in variables of the test.
class OtherDesk {
public:
    explicit OtherDesk(std::function<void()> steps) : m_thread(std::move(steps)) {}
    ~OtherDesk() { join(); }
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};

// A statement of another program on the store that changes rows without the
// program's write lock: what a writing transaction's retry is there for.
void changeWithoutTheLock(Desks& desks, const char* sql) {
    if (!desks.watch) desks.watch = desks.pg->connect();
    // One or more statements, no values: as a plain query.
    const pgtest::Result r(PQexec(desks.watch.get(), sql));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        QTest::qFail(PQerrorMessage(desks.watch.get()), __FILE__, __LINE__);
}

// The transfer import's replace, with the records given: `during(index)` runs
// after each record is stored, inside the import's transaction.
batchimport::ReplaceOutcome importPayments(DBAccess& db, UserInterface& ui,
                                           const QStringList& amounts,
                                           const std::function<void(int)>& during = {}) {
    batchimport::ReplacePlan plan;
    plan.clearStatement = QStringLiteral("delete from payment");
    plan.readFailure = QStringLiteral("文件读写错误，导入批量付款文件失败");
    plan.dataSet = kTransfers;
    plan.action = QStringLiteral("import");
    return batchimport::replaceDataSet(db, ui, plan, int(amounts.size()), [&](int i) {
        const bool stored = db.insert(
            QStringLiteral("insert into payment(serial_no,pay_acc_no,pay_acc_name,rec_acc_type,"
                           "rec_acc_no,rec_acc_name,rec_bank_id,rec_area_no,rec_net_no,pay_amt,"
                           "remark,user_remark,enter_no) "
                           "values(?,?,'恒川商贸',0,?,?,'','','',yuan_to_fen(?),'货款','',?)"),
            {QStringLiteral("S%1").arg(i + 1), kPayer, QStringLiteral("62220200%1").arg(i + 1),
             QStringLiteral("收款人%1").arg(i + 1), amounts[i], i + 1});
        if (stored && during) during(i);
        return stored ? batchimport::RecordVerdict::stored()
                      : batchimport::RecordVerdict::unexpected();
    });
}

QString totalFen(Desks& desks) {
    return desks.rows(QStringLiteral("select coalesce(sum(pay_amt),0) from payment")).value(0);
}

// A signing component that signs nothing real; `onSign` runs when it is asked
// to sign, after the records were read and before the register entry.
struct SignLog {
    QStringList calls;
    std::function<void()> onSign;
};
class FakeSigner : public SigningComponent {
public:
    explicit FakeSigner(SignLog& log) : m_log(log) {}
    bool prepare() override { return note("prepare"); }
    bool digest(const QByteArray&, QString* digestText) override {
        *digestText = QStringLiteral("q1w2e3r4t5y6u7i8o9p0");
        return note("digest");
    }
    bool selectCertificate(const QString&, const QString&) override { return note("select"); }
    bool sign(const QString&, int, int* result) override {
        *result = 0;
        if (m_log.onSign) std::exchange(m_log.onSign, {})();
        return note("sign");
    }
    bool getSignedData(QString* signedData) override {
        *signedData = QStringLiteral("MIIBfake");
        return note("signedData");
    }
    bool getCertCode(QString* certCode) override {
        *certCode = QStringLiteral("8123456789AB");
        return note("certCode");
    }

private:
    bool note(const char* call) {
        m_log.calls << QLatin1String(call);
        return true;
    }
    SignLog& m_log;
};
SigningComponentFactory factoryFor(SignLog& log) {
    return [&log] { return std::make_unique<FakeSigner>(log); };
}

// What the desk's list shows of the batch, as its last reload left it.
WriterInput shownList(DBAccess& db) {
    WriterInput in;
    auto totals = db.query(QStringLiteral(
        "select count(serial_no) as totalNum,fen_to_yuan(sum(pay_amt)) as totalAmt from payment"));
    const StatusPanels panels = batchPanels(totals->text(QStringLiteral("totalNum")),
                                            totals->text(QStringLiteral("totalAmt")));
    in.panelCount = panels[1];
    in.panelTotal = panels[3];
    in.gridRows = 1 + totals->value(QStringLiteral("totalNum")).toInt();
    in.firstCell = QStringLiteral("S1");
    in.date = QDate(2027, 1, 2);
    in.guid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    return in;
}

// The save chooser's moment: the list was shown and checked, the writer's
// snapshot is not taken yet.
class ChooserUi : public ScriptedUi {
public:
    std::function<void()> atChooser;
    QString chooseSaveFile(const QString& description, const QString& pattern) override {
        if (atChooser) std::exchange(atChooser, {})();
        return ScriptedUi::chooseSaveFile(description, pattern);
    }
};

// Runs `hook` the first time the clock is read from now on: inside the next
// step's transaction, when it stamps its row. `reads` earlier ones pass.
void atNextClockRead(std::function<void()> hook, int reads = 0) {
    auto pending = std::make_shared<std::function<void()>>(std::move(hook));
    auto passing = std::make_shared<int>(reads);
    team::setClock([pending, passing] {
        if (*pending && (*passing)-- == 0) std::exchange(*pending, {})();
        return QDateTime::currentDateTime();
    });
}

// The audit trail is one chain: numbered from 1, each entry's hash over its
// fields and the one before. The actions in order.
QStringList chainedActions(DBAccess& db) {
    const auto trail = audit::entries(db, {});
    if (!trail) return {QStringLiteral("<unreadable>")};
    QStringList actions;
    QString previous;
    qint64 id = 0;
    for (const audit::Entry& e : *trail) {
        if (e.id != ++id || e.prevHash != previous || audit::entryHash(e) != e.hash)
            return {QStringLiteral("<broken at %1>").arg(e.id)};
        previous = e.hash;
        actions << e.user + QLatin1Char(' ') + e.action;
    }
    return actions;
}

using testbackend::bothBackends;

}  // namespace

class TestDesks : public QObject {
    Q_OBJECT
private slots:
    // Long enough that a desk waiting for another's write never gives up
    // while this one's step goes on, however slow the machine.
    void initTestCase() { PgBackend::setWriteLockTimeout(60000); }
    void cleanup() {
        team::setClock({});
        PgBackend::setWriteLockTimeout(60000);
    }
    void importWhileWriterRuns_data();
    void importWhileWriterRuns();
    void twoCheckersAtOnce_data();
    void twoCheckersAtOnce();
    void approvalWhileMakerImports_data();
    void approvalWhileMakerImports();
    void registerHoldsUnderTwoWriters_data();
    void registerHoldsUnderTwoWriters();
    void importWhileAnotherUserLogsIn_data();
    void importWhileAnotherUserLogsIn();
    void writerGivesUpAfterWaiting_data();
    void writerGivesUpAfterWaiting();
    void conflictIsRunAgain_data();
    void conflictIsRunAgain();
    void conflictingChangeIsNotHalfApplied();
    void importMeetingAConflictKeepsNothing();
    void failedStatementEndsTheTransaction();
};

void TestDesks::importWhileWriterRuns_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("duringRows");
    QTest::newRow("sqlite, import before the snapshot") << "sqlite" << false;
    QTest::newRow("postgresql, import before the snapshot") << "postgresql" << false;
    // SQLite's readers keep its one writer waiting: only a server lets the
    // import commit while the rows are read.
    QTest::newRow("postgresql, import while the rows are read") << "postgresql" << true;
}

// The writer signs one state of the store, the one the user was shown: an
// import committed from another desk after the list was shown makes it say
// so and write nothing; one committed while it reads leaves the file as the
// batch was shown, whole.
void TestDesks::importWhileWriterRuns() {
    QFETCH(QString, backend);
    QFETCH(bool, duringRows);
    Desks desks(backend, 0);
    ScriptedUi makerUi;
    ChooserUi writerUi;
    auto maker = desks.desk({}, makerUi);
    auto writer = desks.desk({}, writerUi);
    QCOMPARE(importPayments(*maker, makerUi, {"100.00", "200.00", "300.00"}),
             batchimport::ReplaceOutcome::Committed);
    const QString path = desks.dir.filePath(QStringLiteral("out.plz"));
    WriterInput in = shownList(*writer);
    int reloads = 0;
    in.listChanged = [&reloads] { ++reloads; };
    const auto otherImport = [&] {
        QCOMPARE(importPayments(*maker, makerUi, {"100.00", "200.00", "300.01"}),
                 batchimport::ReplaceOutcome::Committed);
    };
    WriterProfile profile = transfer::transferWriterProfile(kPayer);
    if (duringRows) {
        auto elements = profile.recordElements;
        profile.recordElements = [&, elements](const DBAccess::RawRow& row, int orderNo,
                                               const QString& date) {
            if (orderNo == 2) otherImport();
            return elements(row, orderNo, date);
        };
    } else {
        writerUi.atChooser = otherImport;
    }
    writerUi.answerSaveFile(path);
    SignLog log;

    const WriterOutcome outcome = runWriter(*writer, writerUi, profile, in, factoryFor(log));

    QCOMPARE(totalFen(desks), QStringLiteral("60001"));
    QVERIFY(!writer->inTransaction());
    if (duringRows) {
        QCOMPARE(outcome, WriterOutcome::Written);
        QCOMPARE(writerUi.lastText(), QStringLiteral("批量转账文件生成完毕"));
        const QByteArray file = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(file.contains("<SumMoney>600.00</SumMoney>"));
        QCOMPARE(file.count("<Money>"), 3);
        QVERIFY(file.contains("<Money>300.00</Money>"));
        QVERIFY(!file.contains("300.01"));
        QCOMPARE(desks.rows(QStringLiteral("select record_count, total_amt from written_file")),
                 QStringList{"3|60000"});
    } else {
        QCOMPARE(outcome, WriterOutcome::ListChanged);
        QCOMPARE(reloads, 1);
        QCOMPARE(writerUi.texts(), QStringList{kListChangedMessage});
        QCOMPARE(log.calls, QStringList{"prepare"});
        QVERIFY(!QFile::exists(path));
        QCOMPARE(desks.rows(QStringLiteral("select count(*) from written_file")), QStringList{"0"});
    }
}

void TestDesks::twoCheckersAtOnce_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("atOnce");
    QTest::addColumn<QString>("second");  // the checker at the other desk
    QTest::newRow("sqlite, one after the other") << "sqlite" << false << "zhao";
    QTest::newRow("postgresql, one after the other") << "postgresql" << false << "zhao";
    QTest::newRow("postgresql, at once") << "postgresql" << true << "zhao";
    QTest::newRow("postgresql, one checker at two desks") << "postgresql" << true << "li";
}

// With two approvals needed, two checkers approving at the same moment both
// count, each once, and the batch is checked; one checker at two desks counts
// once. The step that came second waits for the first one's write, reads its
// approval and goes on.
void TestDesks::twoCheckersAtOnce() {
    QFETCH(QString, backend);
    QFETCH(bool, atOnce);
    QFETCH(QString, second);
    Desks desks(backend, 2);
    ScriptedUi makerUi, firstUi, secondUi;
    auto maker = desks.desk(QStringLiteral("zhang"), makerUi);
    QCOMPARE(importPayments(*maker, makerUi, {"100.00", "200.00"}),
             batchimport::ReplaceOutcome::Committed);
    QVERIFY(team::submit(*maker, makerUi, kTransfers));
    auto first = desks.desk(QStringLiteral("li"), firstUi);
    auto other = desks.desk(second, secondUi);

    bool otherDone = false;
    if (atOnce) {
        // The first desk has read the batch in its transaction; the second
        // approves meanwhile, and waits for the first one's write.
        std::optional<OtherDesk> otherDesk;
        bool waited = false;
        atNextClockRead([&] {
            otherDesk.emplace([&] { otherDone = team::approve(*other, secondUi, kTransfers); });
            waited = desks.waitsForWriteLock();
        });
        QVERIFY(team::approve(*first, firstUi, kTransfers));
        otherDesk->join();
        QVERIFY(waited);
    } else {
        QVERIFY(team::approve(*first, firstUi, kTransfers));
        otherDone = team::approve(*other, secondUi, kTransfers);
    }
    QCOMPARE(otherDone, second != QLatin1String("li"));

    const QStringList approvals =
        desks.rows(QStringLiteral("select user_name from batch_approval order by user_name"));
    const QStringList state = desks.rows(QStringLiteral("select state from batch_state"));
    const QStringList entries =
        desks.rows(QStringLiteral("select user_name from audit_log where action='approve' "
                                  "order by id"));
    for (const QString& text : firstUi.texts() + secondUi.texts()) {
        QVERIFY2(!text.contains(QLatin1String("serializ")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("无法保存")), qPrintable(text));
    }
    if (second == QLatin1String("li")) {
        QCOMPARE(approvals, QStringList{"li"});
        QCOMPARE(state, QStringList{"awaiting"});
        QCOMPARE(entries, QStringList{"li"});
        QCOMPARE(secondUi.texts(),
                 QStringList{QStringLiteral("批量转账的状态刚被其他用户改变，请查看后重试")});
        return;
    }
    QCOMPARE(approvals, (QStringList{"li", "zhao"}));
    QCOMPARE(state, QStringList{"checked"});
    QCOMPARE(entries, (QStringList{"li", "zhao"}));
    // The second made it checked, and was told so.
    QCOMPARE(secondUi.texts(), QStringList{"批量转账已复核通过"});
    QCOMPARE(firstUi.texts(), QStringList{"已记录您对批量转账的复核，还须1位复核人员复核"});
    ScriptedUi writerUi;
    QVERIFY(team::mayWrite(*desks.desk(QStringLiteral("li"), writerUi), writerUi, kTransfers, {}));
}

void TestDesks::approvalWhileMakerImports_data() {
    QTest::addColumn<bool>("importFirst");
    QTest::newRow("the import waits for the approval") << false;
    QTest::newRow("the approval waits for the import") << true;
}

// An approval stands only for the content its checker saw, whichever of it
// and another desk's import begins first: an import begun while the approval
// is being written waits for it and then finds the batch checked; a submit
// and an approval begun while the import stores its records wait for it and
// then find the content other than their desks showed: nothing is submitted
// or approved.
void TestDesks::approvalWhileMakerImports() {
    QFETCH(bool, importFirst);
    Desks desks(QStringLiteral("postgresql"), 1);
    ScriptedUi makerUi, otherMakerUi, checkerUi;
    auto maker = desks.desk(QStringLiteral("zhang"), makerUi);
    auto otherMaker = desks.desk(QStringLiteral("wang"), otherMakerUi);
    auto checker = desks.desk(QStringLiteral("li"), checkerUi);
    QCOMPARE(importPayments(*maker, makerUi, {"100.00", "200.00"}),
             batchimport::ReplaceOutcome::Committed);
    makerUi.clear();
    const QString shown = *team::batchDigest(*checker, kTransfers);
    std::optional<OtherDesk> otherDesk;
    bool waited = false;

    if (!importFirst) {
        QVERIFY(team::submit(*otherMaker, otherMakerUi, kTransfers));
        // The checker's step has read the batch awaiting its check; the maker
        // imports another meanwhile.
        auto imported = batchimport::ReplaceOutcome::Committed;
        atNextClockRead([&] {
            otherDesk.emplace([&] {
                imported = importPayments(*maker, makerUi, {"100.00", "200.01"});
            });
            waited = desks.waitsForWriteLock();
        });
        QVERIFY(team::approve(*checker, checkerUi, kTransfers));
        otherDesk->join();
        QVERIFY(waited);
        QCOMPARE(imported, batchimport::ReplaceOutcome::Refused);
        QCOMPARE(makerUi.texts(),
                 QStringList{QStringLiteral(
                     "批量转账处于已复核状态，不能修改。如需修改，请先将其退回制单中（退回）")});
        QCOMPARE(totalFen(desks), QStringLiteral("30000"));
        QCOMPARE(desks.rows(QStringLiteral("select state, content_sha256 from batch_state")),
                 QStringList{QStringLiteral("checked|") + shown});
        QCOMPARE(desks.rows(QStringLiteral("select user_name, content_sha256 from batch_approval")),
                 QStringList{QStringLiteral("li|") + shown});
        QVERIFY(team::mayWrite(*checker, checkerUi, kTransfers, {}));
        return;
    }
    // While the maker's import stores its records, another maker submits the
    // batch as it stood and the checker approves it: both wait for the import.
    bool submitted = false, approved = false;
    const batchimport::ReplaceOutcome imported =
        importPayments(*maker, makerUi, {"100.00", "200.01"}, [&](int index) {
            if (index != 0) return;
            otherDesk.emplace([&] {
                submitted = team::submit(*otherMaker, otherMakerUi, kTransfers);
                approved = submitted && team::approve(*checker, checkerUi, kTransfers);
            });
            waited = desks.waitsForWriteLock();
        });
    otherDesk->join();
    QVERIFY(waited);
    QCOMPARE(imported, batchimport::ReplaceOutcome::Committed);
    QCOMPARE(makerUi.texts(), QStringList{});
    QVERIFY(!submitted);
    QVERIFY(!approved);
    QCOMPARE(otherMakerUi.texts(),
             QStringList{QStringLiteral("批量转账的内容刚被其他用户改变，请查看后重试")});
    QCOMPARE(totalFen(desks), QStringLiteral("30001"));
    QCOMPARE(team::batchStatus(*checker, kTransfers)->state, team::BatchState::Making);
    QCOMPARE(desks.rows(QStringLiteral("select count(*) from batch_approval")), QStringList{"0"});
    QVERIFY(!team::mayWrite(*checker, checkerUi, kTransfers, {}));
}

void TestDesks::registerHoldsUnderTwoWriters_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("inTheEntry");
    QTest::newRow("sqlite, one signs while the other writes") << "sqlite" << false;
    QTest::newRow("postgresql, one signs while the other writes") << "postgresql" << false;
    QTest::newRow("postgresql, inside the other's entry") << "postgresql" << true;
}

// Two desks write the same approved batch: each file is in the register once,
// each entry on the audit trail once and in order, and each register row
// names the point of the trail its own entry reached.
void TestDesks::registerHoldsUnderTwoWriters() {
    QFETCH(QString, backend);
    QFETCH(bool, inTheEntry);
    Desks desks(backend, 1);
    ScriptedUi makerUi, checkerUi, firstUi, secondUi;
    auto maker = desks.desk(QStringLiteral("zhang"), makerUi);
    QCOMPARE(importPayments(*maker, makerUi, {"100.00", "200.00"}),
             batchimport::ReplaceOutcome::Committed);
    QVERIFY(team::submit(*maker, makerUi, kTransfers));
    QVERIFY(team::approve(*desks.desk(QStringLiteral("li"), checkerUi), checkerUi, kTransfers));
    auto first = desks.desk(QStringLiteral("zhang"), firstUi);
    auto second = desks.desk(QStringLiteral("wang"), secondUi);
    const QString firstPath = desks.dir.filePath(QStringLiteral("a.plz"));
    const QString secondPath = desks.dir.filePath(QStringLiteral("b.plz"));
    firstUi.answerSaveFile(firstPath);
    secondUi.answerSaveFile(secondPath);
    const WriterProfile profile = transfer::transferWriterProfile(kPayer);
    SignLog firstLog, secondLog;
    WriterOutcome secondOutcome = WriterOutcome::Failed;
    const auto secondWriter = [&] {
        secondOutcome =
            runWriter(*second, secondUi, profile, shownList(*second), factoryFor(secondLog));
    };
    std::optional<OtherDesk> otherDesk;
    bool waited = false;
    if (inTheEntry) {
        // The first desk's entry has read the trail's last entry; the
        // second desk's run reads and signs meanwhile, and its entry waits
        // for the first one's.
        firstLog.onSign = [&] {
            atNextClockRead([&] {
                otherDesk.emplace(secondWriter);
                waited = desks.waitsForWriteLock();
            });
        };
    } else {
        firstLog.onSign = secondWriter;
    }

    const WriterOutcome firstOutcome =
        runWriter(*first, firstUi, profile, shownList(*first), factoryFor(firstLog));
    if (otherDesk) otherDesk->join();
    QCOMPARE(waited, inTheEntry);

    QCOMPARE(secondOutcome, WriterOutcome::Written);
    QCOMPARE(firstOutcome, WriterOutcome::Written);
    QCOMPARE(firstUi.lastText(), QStringLiteral("批量转账文件生成完毕"));
    const QStringList files = desks.rows(
        QStringLiteral("select file_path, audit_hash from written_file order by file_path"));
    QCOMPARE(files.size(), 2);
    QVERIFY(files[0].startsWith(QDir(desks.dir.path()).absoluteFilePath(QStringLiteral("a.plz"))));
    QVERIFY(files[1].startsWith(QDir(desks.dir.path()).absoluteFilePath(QStringLiteral("b.plz"))));
    // The trail is one chain, and each file's row names its own entry.
    const auto trail = audit::entries(*first, {});
    QVERIFY(trail);
    QString previous;
    qint64 id = 0;
    QStringList written;
    for (const audit::Entry& e : *trail) {
        QCOMPARE(e.id, ++id);
        QCOMPARE(e.prevHash, previous);
        QCOMPARE(audit::entryHash(e), e.hash);
        previous = e.hash;
        if (e.action == QLatin1String("write")) written << e.key + QLatin1Char('|') + e.hash;
    }
    QCOMPARE(written.size(), 2);
    // In the order the entries were made: the one that waited came second.
    QCOMPARE(written[0].section(u'|', 0, 0), inTheEntry ? "a.plz" : "b.plz");
    for (const QString& file : files) {
        const QString name = QFileInfo(file.section(u'|', 0, 0)).fileName();
        QVERIFY2(written.contains(name + QLatin1Char('|') + file.section(u'|', 1)),
                 qPrintable(file));
    }
}

void TestDesks::importWhileAnotherUserLogsIn_data() {
    QTest::addColumn<bool>("importFirst");
    QTest::newRow("the login waits for the import") << true;
    QTest::newRow("the import waits for the login") << false;
}

// A checker logging in to look at the batches while a maker imports: every
// login and every change append to the one audit trail, and the two take
// turns. The import succeeds whichever began first, the login too, and the
// trail stays one chain. Reading never waits for either.
void TestDesks::importWhileAnotherUserLogsIn() {
    QFETCH(bool, importFirst);
    Desks desks(QStringLiteral("postgresql"), 1);
    ScriptedUi makerUi, checkerUi, readerUi;
    auto maker = desks.desk(QStringLiteral("zhang"), makerUi);
    auto reader = desks.desk(QStringLiteral("zhao"), readerUi);
    auto checker = std::make_unique<DBAccess>(desks.location, &checkerUi);
    checker->setFatalHandler([] {});
    QVERIFY(checker->connect());
    const QStringList before = chainedActions(*reader);

    auto login = team::TeamLogin::Refused;
    std::optional<team::BatchStatus> status;
    const auto checkerSteps = [&] {
        int wait = 0;
        login = team::logIn(*checker, QStringLiteral("li"), kPassword, &wait);
        status = team::batchStatus(*checker, kTransfers);
    };
    auto imported = batchimport::ReplaceOutcome::Failed;
    const auto importSteps = [&](const std::function<void(int)>& during) {
        imported = importPayments(*maker, makerUi, {"100.00", "200.00"}, during);
    };
    std::optional<OtherDesk> otherDesk;
    bool waited = false;
    std::optional<team::BatchStatus> readMeanwhile;
    if (importFirst) {
        importSteps([&](int index) {
            if (index != 0) return;
            otherDesk.emplace(checkerSteps);
            waited = desks.waitsForWriteLock();
            readMeanwhile = team::batchStatus(*reader, kTransfers);
        });
    } else {
        // The login's first clock read is before its transaction, the second
        // stamps its entry on the trail inside it.
        atNextClockRead(
            [&] {
                otherDesk.emplace([&] { importSteps({}); });
                waited = desks.waitsForWriteLock();
                readMeanwhile = team::batchStatus(*reader, kTransfers);
            },
            1);
        checkerSteps();
    }
    otherDesk->join();

    QVERIFY(waited);
    QVERIFY(readMeanwhile);
    QCOMPARE(imported, batchimport::ReplaceOutcome::Committed);
    QCOMPARE(login, team::TeamLogin::Accepted);
    QVERIFY(status);
    QCOMPARE(makerUi.texts(), QStringList{});
    QCOMPARE(checkerUi.texts(), QStringList{});
    QCOMPARE(totalFen(desks), QStringLiteral("30000"));
    const QStringList after = chainedActions(*reader);
    QCOMPARE(after.mid(0, before.size()), before);
    QCOMPARE(after.mid(before.size()), importFirst ? (QStringList{"zhang import", "li login"})
                                                   : (QStringList{"li login", "zhang import"}));
}

void TestDesks::writerGivesUpAfterWaiting_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("step");
    // A store file waits for its lock as long as it always does.
    QTest::newRow("sqlite, an import") << "sqlite"
                                       << "import";
    QTest::newRow("postgresql, an import") << "postgresql"
                                           << "import";
    QTest::newRow("postgresql, a statement of its own") << "postgresql"
                                                        << "statement";
    QTest::newRow("postgresql, a step of the team's rules") << "postgresql"
                                                            << "submit";
    QTest::newRow("postgresql, a change of a record") << "postgresql"
                                                      << "edit";
    QTest::newRow("postgresql, the writer's register entry") << "postgresql"
                                                             << "write";
    QTest::newRow("postgresql, 新建") << "postgresql"
                                      << "new";
    QTest::newRow("postgresql, a kept batch brought back") << "postgresql"
                                                           << "restore";
}

// A writer that waits for another desk's write longer than a store waits is
// told that the store is in use, not of a file or an engine's error, and
// nothing of its step is applied. Its reads go on meanwhile.
void TestDesks::writerGivesUpAfterWaiting() {
    QFETCH(QString, backend);
    QFETCH(QString, step);
    Desks desks(backend, 1);
    ScriptedUi makerUi, holderUi;
    auto maker = desks.desk(QStringLiteral("zhang"), makerUi);
    QCOMPARE(importPayments(*maker, makerUi, {"100.00", "200.00"}),
             batchimport::ReplaceOutcome::Committed);
    auto holder = desks.desk(QStringLiteral("wang"), holderUi);
    if (step == QLatin1String("write")) {
        QVERIFY(team::submit(*holder, holderUi, kTransfers));
        QVERIFY(team::approve(*desks.desk(QStringLiteral("li"), holderUi), holderUi, kTransfers));
        makerUi.clear();
    }
    std::optional<qint64> kept;
    if (step == QLatin1String("restore")) {
        // The same batch again: the one it replaces is kept.
        QCOMPARE(importPayments(*maker, makerUi, {"100.00", "200.00"}),
                 batchimport::ReplaceOutcome::Committed);
        const auto batches =
            batch::keptBatches(*maker, batch::dataSet(batch::DataSetId::Transfers));
        QVERIFY(batches && batches->size() == 1);
        kept = batches->first().id;
        makerUi.clear();
        makerUi.answerQuestion(true);
    }
    const QString state = stateCaption(team::batchStatus(*maker, kTransfers)->state);
    const QStringList trail = chainedActions(*holder);
    const QStringList keptRows = desks.rows(QStringLiteral("select count(*) from replaced_record"));
    PgBackend::setWriteLockTimeout(100);

    bool done = true;
    if (step == QLatin1String("write")) {
        // The other desk begins its write once the file is read and signed.
        SignLog log;
        log.onSign = [&] { QVERIFY(holder->beginTrans()); };
        const QString path = desks.dir.filePath(QStringLiteral("a.plz"));
        makerUi.answerSaveFile(path);
        QCOMPARE(runWriter(*maker, makerUi, transfer::transferWriterProfile(kPayer),
                           shownList(*maker), factoryFor(log)),
                 WriterOutcome::WrittenUnrecorded);
        QVERIFY(QFile::exists(path));
        QVERIFY(holder->rollback());
        QCOMPARE(makerUi.lastText(), kUnrecordedMessage + kStoreInUseMessage);
        QCOMPARE(desks.rows(QStringLiteral("select count(*) from written_file")), QStringList{"0"});
        QCOMPARE(chainedActions(*holder), trail);
        return;
    }
    QVERIFY(holder->beginTrans());
    QVERIFY(team::batchStatus(*maker, kTransfers));
    if (step == QLatin1String("import"))
        done = importPayments(*maker, makerUi, {"5.00"}) == batchimport::ReplaceOutcome::Committed;
    else if (step == QLatin1String("edit"))
        done = batch::changeBatch(
            *maker, kTransfers, QStringLiteral("edit"), QStringLiteral("S1"), [&] {
                return maker->update(
                    QStringLiteral("update payment set pay_amt=1 where serial_no='S1'"));
            });
    else if (step == QLatin1String("new"))
        done = newBatch(*maker, makerUi, BatchKind::Transfer, false) == NewBatchOutcome::Emptied;
    else if (step == QLatin1String("restore"))
        done = batch::restoreBatch(*maker, makerUi, batch::dataSet(batch::DataSetId::Transfers),
                                   *kept) == batch::RestoreOutcome::Restored;
    else if (step == QLatin1String("statement"))
        // Laid out over lines, as statements often are.
        done = maker->insert(
            QStringLiteral("\n  insert\n  into chooser_folder(kind, folder) values('x', 'y')"));
    else
        done = team::submit(*maker, makerUi, kTransfers);
    QVERIFY(holder->rollback());

    QVERIFY(!done);
    QVERIFY(maker->busy());
    QVERIFY(!maker->inTransaction());
    QCOMPARE(makerUi.texts().size(), 1);
    QVERIFY2(makerUi.lastText().startsWith(kStoreInUseMessage), qPrintable(makerUi.lastText()));
    QCOMPARE(totalFen(desks), QStringLiteral("30000"));
    QCOMPARE(desks.rows(QStringLiteral("select count(*) from chooser_folder")), QStringList{"0"});
    QCOMPARE(desks.rows(QStringLiteral("select count(*) from replaced_record")), keptRows);
    QCOMPARE(stateCaption(team::batchStatus(*maker, kTransfers)->state), state);
    QCOMPARE(chainedActions(*holder), trail);
}

void TestDesks::conflictIsRunAgain_data() {
    QTest::addColumn<int>("conflicts");  // attempts that meet another desk's change
    QTest::addColumn<bool>("done");
    QTest::newRow("once") << 1 << true;
    QTest::newRow("up to the last attempt") << DBAccess::kWriteAttempts - 1 << true;
    QTest::newRow("every attempt") << DBAccess::kWriteAttempts << false;
}

// A real serialization failure: the step reads a row, another program that
// does not take the store's write lock changes and commits it, the step
// changes it too. The whole step runs again on what the other left; when
// every attempt meets such a change nothing of the step stays, and no engine
// text is shown.
void TestDesks::conflictIsRunAgain() {
    QFETCH(int, conflicts);
    QFETCH(bool, done);
    Desks desks(QStringLiteral("postgresql"), 0);
    ScriptedUi ui;
    auto db = desks.desk({}, ui);
    QVERIFY(
        db->insert(QStringLiteral("insert into chooser_folder(kind, folder) values('x', '0')")));
    int attempts = 0;
    const DBAccess::Written written = db->writeTransaction([&] {
        ++attempts;
        auto before = db->query(QStringLiteral("select folder from chooser_folder where kind='x'"));
        if (!before) return false;
        if (attempts <= conflicts)
            changeWithoutTheLock(desks,
                                 "update chooser_folder set folder=folder||'o' where kind='x'");
        return db->update(QStringLiteral("update chooser_folder set folder=?||'m' where kind='x'"),
                          {before->text(QStringLiteral("folder"))});
    });

    QCOMPARE(attempts, done ? conflicts + 1 : DBAccess::kWriteAttempts);
    QCOMPARE(written, done ? DBAccess::Written::Done : DBAccess::Written::Busy);
    QVERIFY(!db->inTransaction());
    QCOMPARE(ui.texts(), QStringList{});
    QCOMPARE(desks.rows(QStringLiteral("select folder from chooser_folder where kind='x'")),
             QStringList{QStringLiteral("0") + QString(conflicts, u'o') + (done ? "m" : "")});
}

// A batch edit that keeps meeting another program's change is undone whole,
// its note on the trail with it, and the user is told plainly.
void TestDesks::conflictingChangeIsNotHalfApplied() {
    Desks desks(QStringLiteral("postgresql"), 0);
    ScriptedUi ui;
    auto db = desks.desk({}, ui);
    QCOMPARE(importPayments(*db, ui, {"100.00", "200.00"}), batchimport::ReplaceOutcome::Committed);
    const QStringList trail = desks.rows(QStringLiteral("select id from audit_log"));
    int attempts = 0;
    const bool changed = batch::changeBatch(
        db.operator*(), kTransfers, QStringLiteral("edit"), QStringLiteral("S1"), [&] {
            ++attempts;
            auto read =
                db->query(QStringLiteral("select pay_amt from payment where serial_no='S1'"));
            if (read)
                changeWithoutTheLock(desks,
                                     "update payment set pay_amt=pay_amt+1 where serial_no='S1'");
            return read &&
                   db->update(QStringLiteral("update payment set pay_amt=? where serial_no='S1'"),
                              {read->value(QStringLiteral("pay_amt")).toLongLong() + 100});
        });

    QVERIFY(!changed);
    QCOMPARE(attempts, DBAccess::kWriteAttempts);
    QCOMPARE(ui.texts(), QStringList{kBusyMessage});
    QCOMPARE(desks.rows(QStringLiteral("select pay_amt from payment where serial_no='S1'")),
             QStringList{QString::number(10000 + DBAccess::kWriteAttempts)});
    QCOMPARE(desks.rows(QStringLiteral("select id from audit_log")), trail);
}

// An import reads its file as it stores it and is not run again: when
// another program's transaction at the same moment, one that does not take
// the store's write lock, makes a record's statement fail, nothing of it
// stays and the user is told plainly, not of a file error.
void TestDesks::importMeetingAConflictKeepsNothing() {
    Desks desks(QStringLiteral("postgresql"), 1);
    ScriptedUi makerUi;
    auto maker = desks.desk(QStringLiteral("zhang"), makerUi);
    QCOMPARE(importPayments(*maker, makerUi, {"100.00", "200.00"}),
             batchimport::ReplaceOutcome::Committed);
    makerUi.clear();
    const QStringList trail = desks.rows(QStringLiteral("select id from audit_log"));
    // The other reads the batch as it stood and changes a row the import has
    // read: neither saw the other's change.
    const batchimport::ReplaceOutcome imported =
        importPayments(*maker, makerUi, {"100.00", "200.01", "5.00"}, [&](int index) {
            if (index != 0) return;
            changeWithoutTheLock(desks,
                                 "begin isolation level serializable; "
                                 "select count(*) from payment; "
                                 "update team_setting set value=value where key='team'; commit");
        });
    QCOMPARE(imported, batchimport::ReplaceOutcome::Failed);
    QCOMPARE(makerUi.texts(), QStringList{kBusyMessage});
    QVERIFY(!maker->inTransaction());
    QCOMPARE(totalFen(desks), QStringLiteral("30000"));
    QCOMPARE(desks.rows(QStringLiteral("select id from audit_log")), trail);
}

// On a server a failed statement ends the transaction: a commit after it is
// no commit, and says so, rather than reporting what the server rolled back
// as saved.
void TestDesks::failedStatementEndsTheTransaction() {
    Desks desks(QStringLiteral("postgresql"), 0);
    ScriptedUi ui;
    auto db = desks.desk({}, ui);
    QVERIFY(db->beginTrans());
    QVERIFY(
        db->insert(QStringLiteral("insert into chooser_folder(kind, folder) values('a', 'x')")));
    QVERIFY(
        !db->insert(QStringLiteral("insert into chooser_folder(kind, folder) values('a', 'y')")));
    QVERIFY(!db->commit());
    QVERIFY(!db->inTransaction());
    QCOMPARE(desks.rows(QStringLiteral("select count(*) from chooser_folder")), QStringList{"0"});
}

QTEST_GUILESS_MAIN(TestDesks)
#include "tst_desks.moc"
