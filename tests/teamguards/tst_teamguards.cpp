/*
 * Calls the core operations in one process on a Desk, a store with a payer account and, if asked
 * for, a team. The cases set the acting user, run an operation and compare its outcome, the
 * messages, the payment rows and the trail with what stood before. The operations on the transfer
 * batch form one table used by two cases, once with the wrong role and once in the wrong state.
 * Import and writer share the AppContext: reload() copies the list's panels and payer into it, and
 * write() does so before it calls the writer.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "batch/DataSets.h"
#include "batch/ReviewSheet.h"
#include "billpool/BillImport.h"
#include "common/AppContext.h"
#include "masterdata/Employees.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/PayeeAccounts.h"
#include "masterdata/UserRemarks.h"
#include "payroll/LaborageImport.h"
#include "payroll/LaborageInstruction.h"
#include "payroll/LaborageList.h"
#include "shell/NewBatch.h"
#include "signing/SigningComponent.h"
#include "store/DBAccess.h"
#include "support/ScriptedUi.h"
#include "support/TestStore.h"
#include "team/Audit.h"
#include "team/Team.h"
#include "transfer/PayerChoice.h"
#include "transfer/PaymentInstruction.h"
#include "transfer/TransferImport.h"
#include "transfer/TransferList.h"
#include "transfer/TransferWriter.h"

// The team store's rules as the core operations keep them: who may change a
// batch or master data, a batch held while it is checked, the writer bound to
// the approved content, and the audit trail every change leaves; and the
// single store, on which all of this passes unseen.

namespace {

const QString kPayer = QStringLiteral("6222000000011111111111");
const QString kPayerName = QStringLiteral("恒川贸易有限公司");
const QString kPassword = QStringLiteral("abc12345");
const QString kTransfers = QStringLiteral("transfers");

// Stands in for a certificate and its device: each step succeeds and returns fixed text whatever
// it is given, so a refused write in these cases cannot come from signing.
class FixedSigner : public SigningComponent {
public:
    bool prepare() override { return true; }
    bool digest(const QByteArray&, QString* digestText) override {
        *digestText = QStringLiteral("ZGlnZXN0");
        return true;
    }
    bool selectCertificate(const QString&, const QString&) override { return true; }
    bool sign(const QString&, int, int* result) override {
        *result = 0;
        return true;
    }
    bool getSignedData(QString* signedData) override {
        *signedData = QStringLiteral("U0lHTkVE");
        return true;
    }
    bool getCertCode(QString* certCode) override {
        *certCode = QStringLiteral("0A1B2C");
        return true;
    }
};

// Builds the actor by hand instead of reading the stored user, so name and roles must agree with
// what Desk stored. team is set because an actor without it is refused on a team store.
team::Actor user(const QString& name, QList<team::Role> roles) {
    team::Actor a;
    a.name = name;
    a.display = name;
    a.roles = std::move(roles);
    a.team = true;
    return a;
}

// A store with a payer account, on which lists are imported and batches
// written as the companion does it. A team store has the administrator
// "admin", the maker "zhang" and the checkers "li" and "wang".
struct Desk {
    // The order is fixed: the store must exist before the connection opens, the context needs the
    // connection, and the users need an acting administrator.
    explicit Desk(bool teamStore) {
        // What comes back is the place to use from here on; it need not be the file name passed
        // in, since pg is handed over as well.
        path = testbackend::freshLocation(dir.path() + QStringLiteral("/userdb.mdb"), pg);
        if (teamStore) {
            // Before createTeamStore, so that the administrator's password is already hashed with
            // this count.
            team::setPasswordIterations(1000);
            QString error;
            // qFail records the failure but does not leave the constructor.
            if (!team::createTeamStore(path, QStringLiteral("admin"), kPassword, 1, &error))
                QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        } else {
            QString error;
            if (!schema::createStore(path, schema::kDefaultPassword, &error, 1000))
                QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        }
        db = std::make_unique<DBAccess>(path, &ui);
        db->setFatalHandler([] {});
        db->connect();
        ctx = std::make_unique<AppContext>(*db, ui, QString());
        // Entered by SQL and not by addPayAcc, so the trail gets no entry for it.
        // singleStoreUnchanged expects exactly an import and a write there.
        db->update(QStringLiteral("insert into pay_acc(acc_no,acc_name) values(?,?)"),
                   {kPayer, kPayerName});
        if (teamStore) {
            // addUser asks for an administrator. admin remains the acting user after the
            // constructor, so a case picks its own user before it tests a role.
            act(QStringLiteral("admin"), {team::Role::Admin});
            using R = team::Role;
            // Stops at the first user that cannot be added; the failure then shows the messages
            // collected so far. wang gets no display name.
            const bool added =
                team::addUser(*db, ui, QStringLiteral("zhang"), {R::Maker}, kPassword,
                              QStringLiteral("张会计")) &&
                team::addUser(*db, ui, QStringLiteral("li"), {R::Checker}, kPassword,
                              QStringLiteral("李复核")) &&
                team::addUser(*db, ui, QStringLiteral("wang"), {R::Checker}, kPassword, {});
            if (!added) QTest::qFail(qPrintable(ui.texts().join('\n')), __FILE__, __LINE__);
            // The checks below count messages, so those from the setup have to go.
            ui.messages.clear();
        }
    }

    void act(const QString& name, QList<team::Role> roles) {
        team::setActor(*db, user(name, std::move(roles)));
    }
    void actAsMaker() { act(QStringLiteral("zhang"), {team::Role::Maker}); }
    void actAsChecker(const QString& name = QStringLiteral("li")) {
        act(name, {team::Role::Checker});
    }

    // Writes the header and then the lines as UTF-8. A line has seven fields: in
    // "0,6222000000012222222222,张三,,,100,工资" the payee bank's name and number are the two empty
    // ones.
    QString writeList(const QString& name, const QStringList& lines) {
        const QString file = dir.path() + QLatin1Char('/') + name;
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("行别,收款人账号,收款人户名,收款行行名,现代化支付行号,金额,用途\n")
                    .toUtf8());
        for (const QString& line : lines) f.write((line + QLatin1Char('\n')).toUtf8());
        return file;
    }

    // The list import as the companion runs it; the chooser is scripted only
    // when the import gets that far.
    transfer::ImportResult importList(const QString& file, bool* chooserAsked = nullptr) {
        transfer::ImportSteps steps;
        steps.listShowsData = false;
        // The flag is set when the chooser is called, not when it is handed over. A refusal that
        // leaves it false therefore came before a file was asked for.
        steps.chooseFile = [file, chooserAsked] {
            if (chooserAsked) *chooserAsked = true;
            return file;
        };
        steps.payerAccNo = kPayer;
        // Brings the context up to date after a successful import, as the writer takes its count,
        // total and payer from there.
        steps.afterCommit = [this] { reload(); };
        return transfer::importTransferList(*ctx, steps);
    }
    // The usual starting batch: two payments, 100 and 50.5, so a total of 150.50.
    transfer::ImportResult importTwo() {
        return importList(writeList(QStringLiteral("two.csv"),
                                    {QStringLiteral("0,6222000000012222222222,张三,,,100,工资"),
                                     QStringLiteral("0,6222000000013333333333,李四,,,50.5,工资")}));
    }

    // Reads the list from the store and copies what the writer needs into the context. Panels are
    // taken over only when valid. The payer comes from the first row and becomes empty when there
    // is none.
    ListData reload() {
        ListData list = transfer::transferList(*db);
        if (list.panelsValid) ctx->panels = list.panels;
        const QStringList first = list.rows.empty() ? QStringList() : list.rows.front();
        // The column constants count from 1 and the row from 0, hence the - 1. value() gives an
        // empty string for an index outside the row, which covers the empty list.
        ctx->batchPayerAccNo = first.value(transfer::ColPayAccNo - 1);
        ctx->batchPayerAccName = first.value(transfer::ColPayAccName - 1);
        return list;
    }

    WriterOutcome write(const QString& name) {
        // First of all, since it refreshes the panels read below. Without it a change made by SQL
        // would leave the old count and total in the context.
        const ListData list = reload();
        WriterInput input;
        // A header row plus at least one row, as a grid without data still shows an empty one: two
        // payments give 3, none gives 2.
        input.gridRows = 1 + std::max<int>(1, int(list.rows.size()));
        input.firstCell = list.rows.empty() ? QString() : list.rows.front().value(0);
        input.panelCount = ctx->panels[1];
        input.panelTotal = ctx->panels[3];
        // Path, date and identifier are fixed in advance, so the outcome depends on the store and
        // the acting user alone.
        input.presetPath = dir.path() + QLatin1Char('/') + name;
        input.date = QDate(2027, 1, 2);
        input.guid = QStringLiteral("00000000-0000-0000-0000-000000000001");
        return transfer::writeTransferFile(
            *ctx, input, [] { return std::unique_ptr<SigningComponent>(new FixedSigner); });
    }

    // A snapshot as "account|amount" in order of entry, taken before and after an operation to
    // show that nothing changed. A failed query gives an empty list.
    QStringList paymentRows() {
        QStringList out;
        auto rs =
            db->query(QStringLiteral("select rec_acc_no, pay_amt from payment order by enter_no"));
        for (; rs && !rs->eof(); rs->moveNext())
            out << rs->text(QStringLiteral("rec_acc_no")) + QLatin1Char('|') +
                       rs->text(QStringLiteral("pay_amt"));
        return out;
    }
    // A trail that cannot be read counts as empty, so the cases that expect entries fail on it.
    QList<audit::Entry> trail() { return audit::entries(*db).value_or(QList<audit::Entry>()); }
    QStringList actions() {
        QStringList out;
        for (const audit::Entry& e : trail()) out << e.action;
        return out;
    }

    // Declared first and so destroyed last, when the connection to a store inside it is already
    // closed.
    QTemporaryDir dir;
    std::unique_ptr<PgTestDatabase> pg;  // before db: dropped after its connection
    QString path;
    // Before db and ctx, which are both given it and are destroyed earlier.
    ScriptedUi ui;
    std::unique_ptr<DBAccess> db;
    std::unique_ptr<AppContext> ctx;
};

// A complete payment to an account that importTwo does not use, so it can be told from the two
// imported ones.
transfer::PaymentFields newPayment() {
    transfer::PaymentFields f;
    f.payAccNo = kPayer;
    f.payAccName = kPayerName;
    f.recAccNo = QStringLiteral("6222000000014444444444");
    f.recAccName = QStringLiteral("王五");
    f.branchId = transfer::kInBankBranchId;
    f.amount = QStringLiteral("12.34");
    f.remark = QStringLiteral("工资");
    return f;
}

}  // namespace

class TestTeamGuards : public QObject {
    Q_OBJECT

private slots:
    void checkerCannotChangeBatch_data();
    void checkerCannotChangeBatch();
    void checkerCannotChangeOtherData_data();
    void checkerCannotChangeOtherData();
    void heldBatchRefusesEveryChange_data();
    void heldBatchRefusesEveryChange();
    void makerImportEntersTrailInTransaction();
    void approvedBatchWritesOnlyUnchanged();
    void writerRefusesUnapprovedBatch();
    void masterDataByRole();
    void singleStoreUnchanged();
    void trailHoldsEveryChangeWithDigests();
    void reviewSheetNamesMakerAndChecker();
};

// The operations that change the transfer batch, each run on a desk whose
// batch holds two instructions. True when it was refused.
using Operation = std::function<bool(Desk&)>;
// Lets a std::function travel as a column of Qt's test table.
Q_DECLARE_METATYPE(Operation)

namespace {

// An operation judges its own refusal, and where a chooser or a question could come first it also
// checks that none did. It says nothing about who is acting; the case decides that.
void addOperations() {
    QTest::addColumn<Operation>("operation");
    QTest::newRow("list import") << Operation([](Desk& d) {
        bool asked = false;
        const auto r =
            d.importList(d.writeList(QStringLiteral("other.csv"),
                                     {QStringLiteral("0,6222000000015555555555,赵六,,,1,工资")}),
                         &asked);
        // Refused before the chooser: nothing asked, nothing read.
        return r == transfer::ImportResult::Refused && !asked && d.ui.questions.isEmpty();
    });
    QTest::newRow("file load") << Operation([](Desk& d) {
        transfer::ImportSteps steps;
        bool asked = false;
        // Returning an empty name would end the load as well, so the flag is needed to tell a
        // refusal from a chooser that was reached.
        steps.chooseFile = [&asked] {
            asked = true;
            return QString();
        };
        return transfer::loadTransferFile(*d.ctx, steps) == transfer::ImportResult::Refused &&
               !asked;
    });
    QTest::newRow("editor add") << Operation([](Desk& d) {
        transfer::PaymentFields f = newPayment();
        return transfer::addInstruction(*d.db, d.ui, f, kPayer, {}).status ==
               transfer::EditOutcome::Refused;
    });
    QTest::newRow("editor change") << Operation([](Desk& d) {
        transfer::PaymentFields f = newPayment();
        // Takes the serial of a stored payment, so the refusal concerns a record that exists. This
        // is why the batch must not be empty.
        const QString serial = d.reload().rows.front().value(0);
        return transfer::changeInstruction(*d.db, d.ui, f, kPayer, {}, serial).status ==
               transfer::EditOutcome::Refused;
    });
    // Deleting normally asks for confirmation. No question may appear when the answer could not
    // matter.
    QTest::newRow("list delete") << Operation([](Desk& d) {
        const QString serial = d.reload().rows.front().value(0);
        return transfer::deleteInstruction(*d.db, d.ui, serial) ==
                   transfer::DeleteOutcome::Refused &&
               d.ui.questions.isEmpty();
    });
    // This operation has no outcome named Refused. It is recognised by the dialog neither closing
    // nor reloading the list, and by both payments still carrying the old payer.
    QTest::newRow("batch payer") << Operation([](Desk& d) {
        d.reload();
        const transfer::PayerSave saved = transfer::savePayerChoice(
            *d.ctx, QStringLiteral("6222000000019999999999"), QStringLiteral("另一公司"), 2);
        auto rs = d.db->query(
            QStringLiteral("select count(*) as n from payment where pay_acc_no=?"), {kPayer});
        return !saved.close && !saved.reloadList && rs->value(QStringLiteral("n")).toInt() == 2;
    });
    QTest::newRow("new batch") << Operation([](Desk& d) {
        return newBatch(*d.db, d.ui, BatchKind::Transfer, true) == NewBatchOutcome::Refused &&
               d.ui.questions.isEmpty();
    });
}

}  // namespace

void TestTeamGuards::checkerCannotChangeBatch_data() { addOperations(); }

// A checker only reads batches: every change is refused, naming the role,
// and the batch and the trail stay as they were.
void TestTeamGuards::checkerCannotChangeBatch() {
    QFETCH(Operation, operation);
    Desk desk(true);
    desk.actAsMaker();
    QCOMPARE(desk.importTwo(), transfer::ImportResult::Imported);
    const QStringList rows = desk.paymentRows();
    // Taken after the import, so the maker's own entries are already counted and the checker's
    // attempt must add none.
    const int entries = desk.trail().size();
    desk.ui.messages.clear();

    desk.actAsChecker();
    QVERIFY(operation(desk));
    // Exactly one message: the refusal is told once and not repeated by a second guard further
    // down.
    QCOMPARE(desk.ui.texts().size(), 1);
    QVERIFY2(desk.ui.texts().first().contains(QStringLiteral("复核")) &&
                 desk.ui.texts().first().contains(QStringLiteral("只有制单人员可以修改")),
             qPrintable(desk.ui.texts().first()));
    QCOMPARE(desk.paymentRows(), rows);
    QCOMPARE(desk.trail().size(), entries);
}

void TestTeamGuards::checkerCannotChangeOtherData_data() {
    QTest::addColumn<Operation>("operation");
    // The steps of an import whose chooser must not be reached.
    struct Unasked {
        // Local to an operation and captured by address in its chooser, so it has to stay alive
        // until the import returns.
        bool asked = false;
        batchimport::ImportSteps steps() {
            batchimport::ImportSteps s;
            s.listShowsData = true;
            s.chooseFile = [this] {
                asked = true;
                return QString();
            };
            return s;
        }
    };
    QTest::newRow("payroll list import") << Operation([](Desk& d) {
        Unasked u;
        return payroll::importLaborageList(*d.ctx, u.steps()) == payroll::ImportResult::Refused &&
               !u.asked && d.ui.questions.isEmpty();
    });
    QTest::newRow("payroll file load") << Operation([](Desk& d) {
        Unasked u;
        return payroll::loadLaborageFile(*d.ctx, u.steps()) == payroll::ImportResult::Refused &&
               !u.asked && d.ui.questions.isEmpty();
    });
    QTest::newRow("payroll editor add") << Operation([](Desk& d) {
        const payroll::LaborageFields f{QStringLiteral("6222000000012222222222"),
                                        QStringLiteral("10.00"), QStringLiteral("工资")};
        return payroll::addLaborage(*d.db, d.ui, f).status == payroll::LaborageOutcome::Refused;
    });
    // The desk was given no payroll record, yet the answer is Refused: the role is judged before
    // the record matters.
    QTest::newRow("payroll delete") << Operation([](Desk& d) {
        return payroll::deleteLaborage(*d.db, d.ui, QStringLiteral("1")) ==
                   payroll::DeleteOutcome::Refused &&
               d.ui.questions.isEmpty();
    });
    QTest::newRow("new payroll batch") << Operation([](Desk& d) {
        return newBatch(*d.db, d.ui, BatchKind::Payroll, true) == NewBatchOutcome::Refused;
    });
    for (const auto& [name, kind] :
         {std::pair{"bills received import", billpool::BillKind::Received},
          std::pair{"bills issued import", billpool::BillKind::Issued}}) {
        // Copied because a structured binding cannot be captured by a lambda before C++20. The
        // copy is then captured by value, as the row runs long after this loop.
        const billpool::BillKind k = kind;
        QTest::newRow(name) << Operation([k](Desk& d) {
            Unasked u;
            return billpool::importBillList(*d.ctx, k, u.steps()) ==
                       billpool::BillImportResult::Refused &&
                   !u.asked && d.ui.questions.isEmpty();
        });
    }
    QTest::newRow("purpose add") << Operation([](Desk& d) {
        return addUserRemark(*d.db, d.ui, QStringLiteral("差旅费")).status ==
               masterdata::EditResult::Refused;
    });
    // The named file does not exist. The answer is still Refused, so the role is judged before the
    // file is opened.
    QTest::newRow("purpose file import") << Operation([](Desk& d) {
        return importUserRemarks(*d.db, d.ui, d.dir.path() + QStringLiteral("/none.xml"), {}) ==
               masterdata::FileResult::Refused;
    });
    QTest::newRow("payee add") << Operation([](Desk& d) {
        const PayeeForm f{QStringLiteral("6222000000018888888888"), QStringLiteral("孙八"), {}, {}};
        return addPayee(*d.db, d.ui, PayeeKind::InBank, f).status ==
               masterdata::EditResult::Refused;
    });
    // No such employee was added either, and no confirmation is asked for; the refusal comes
    // first.
    QTest::newRow("employee delete") << Operation([](Desk& d) {
        const EmployeeForm f{QStringLiteral("6222000000012222222222"), QStringLiteral("张三"), 0,
                             QStringLiteral("110101199001011234")};
        return deleteEmployee(*d.db, d.ui, f, f.accNo).status == masterdata::EditResult::Refused &&
               d.ui.questions.isEmpty();
    });
}

// The payroll and bill batches and the master data are held to the same
// rule: a checker changes none of them, and the trail gets nothing.
void TestTeamGuards::checkerCannotChangeOtherData() {
    QFETCH(Operation, operation);
    Desk desk(true);
    // Counted after the setup, so whatever creating the store and its users entered does not
    // disturb the comparison.
    const int entries = desk.trail().size();
    desk.actAsChecker();
    QVERIFY(operation(desk));
    QCOMPARE(desk.ui.texts().size(), 1);
    QVERIFY2(desk.ui.texts().first().contains(QStringLiteral("只有制单人员可以修改")),
             qPrintable(desk.ui.texts().first()));
    QCOMPARE(desk.trail().size(), entries);
}

void TestTeamGuards::heldBatchRefusesEveryChange_data() { addOperations(); }

// While 待复核 even the maker cannot change the batch; the refusal names the
// state and how to reopen the batch.
void TestTeamGuards::heldBatchRefusesEveryChange() {
    QFETCH(Operation, operation);
    Desk desk(true);
    desk.actAsMaker();
    QCOMPARE(desk.importTwo(), transfer::ImportResult::Imported);
    // From here the actor is still the maker, who passes the role check, so a refusal can come
    // from the state alone. This is the difference from checkerCannotChangeBatch, which runs the
    // same table.
    QVERIFY(team::submit(*desk.db, desk.ui, kTransfers));
    const QStringList rows = desk.paymentRows();
    desk.ui.messages.clear();

    QVERIFY(operation(desk));
    QCOMPARE(desk.ui.texts().size(), 1);
    const QString said = desk.ui.texts().first();
    QVERIFY2(said.contains(QStringLiteral("待复核")) && said.contains(QStringLiteral("退回")),
             qPrintable(said));
    QCOMPARE(desk.paymentRows(), rows);
    // A refused change must not reopen the batch as a side effect.
    QCOMPARE(team::batchStatus(*desk.db, kTransfers)->state, team::BatchState::AwaitingCheck);
}

// A maker's import is entered with the batch's digest; an import rolled back
// at a bad record leaves the batch and the trail as they were.
void TestTeamGuards::makerImportEntersTrailInTransaction() {
    Desk desk(true);
    desk.actAsMaker();
    QCOMPARE(desk.importTwo(), transfer::ImportResult::Imported);
    const audit::Entry last = desk.trail().last();
    QCOMPARE(last.action, QStringLiteral("import"));
    QCOMPARE(last.user, QStringLiteral("zhang"));
    QCOMPARE(last.dataSet, kTransfers);
    // The digest is taken again from the stored batch, so the entry has to describe the batch
    // after the import, not before.
    QCOMPARE(last.contentSha256, *team::batchDigest(*desk.db, kTransfers));
    QCOMPARE(team::batchStatus(*desk.db, kTransfers)->changedBy, QStringList{"zhang"});

    const QStringList rows = desk.paymentRows();
    const int entries = desk.trail().size();
    // The first record is good and the second has "abc" as its amount. The import thus fails after
    // it has met a usable record, and the unchanged rows show that nothing of it was kept.
    const auto r = desk.importList(desk.writeList(
        QStringLiteral("bad.csv"), {QStringLiteral("0,6222000000015555555555,赵六,,,1,工资"),
                                    QStringLiteral("0,6222000000016666666666,钱七,,,abc,工资")}));
    // Stopped, not Refused: the maker was allowed to import, and it was the file that failed.
    QCOMPARE(r, transfer::ImportResult::Stopped);
    QCOMPARE(desk.paymentRows(), rows);
    QCOMPARE(desk.trail().size(), entries);
}

// The writer writes an approved batch as approved, with the trail's entry
// and its hash in the register; a change after the approval (another program
// editing the store, or the batch reopened and edited) is not written.
void TestTeamGuards::approvedBatchWritesOnlyUnchanged() {
    Desk desk(true);
    desk.actAsMaker();
    QCOMPARE(desk.importTwo(), transfer::ImportResult::Imported);
    QVERIFY(team::submit(*desk.db, desk.ui, kTransfers));
    desk.actAsChecker();
    QVERIFY(team::approve(*desk.db, desk.ui, kTransfers));
    QCOMPARE(team::batchStatus(*desk.db, kTransfers)->state, team::BatchState::Checked);

    // Changed behind the rules' back: the digest no longer matches.
    desk.db->update(QStringLiteral("update payment set pay_amt=pay_amt+1 where enter_no=1"));
    desk.ui.messages.clear();
    QCOMPARE(desk.write(QStringLiteral("changed.plz")), WriterOutcome::Refused);
    QVERIFY(!QFile::exists(desk.dir.path() + QStringLiteral("/changed.plz")));
    QCOMPARE(desk.ui.texts().size(), 1);
    // Takes the added 1 off again. The digest matches the approved one once more, so the write
    // below succeeds without a second approval.
    desk.db->update(QStringLiteral("update payment set pay_amt=pay_amt-1 where enter_no=1"));

    // Unchanged again: written, entered, the register holding the hash.
    desk.ui.messages.clear();
    QCOMPARE(desk.write(QStringLiteral("approved.plz")), WriterOutcome::Written);
    // The writer's entry names the acting checker, and its key is the bare file name without the
    // directory.
    const audit::Entry last = desk.trail().last();
    QCOMPARE(last.action, QStringLiteral("write"));
    QCOMPARE(last.user, QStringLiteral("li"));
    QCOMPARE(last.key, QStringLiteral("approved.plz"));
    QVERIFY(!last.contentSha256.isEmpty());
    auto reg = desk.db->query(QStringLiteral("select audit_hash from written_file"));
    QVERIFY(reg && !reg->eof());
    // The register of written files holds the hash of the trail entry, which ties a file to one
    // place in the chain. The next check shows that nothing was appended after it.
    QCOMPARE(reg->text(QStringLiteral("audit_hash")), last.hash);
    QCOMPARE(audit::lastHash(*desk.db), last.hash);

    // Reopened and edited: the approval is void and the writer says so.
    QVERIFY(team::reject(*desk.db, desk.ui, kTransfers, QStringLiteral("金额有误")));
    // li, who approved the batch, has just sent it back; editing it takes the maker.
    desk.actAsMaker();
    transfer::PaymentFields f = newPayment();
    QVERIFY(transfer::addInstruction(*desk.db, desk.ui, f, kPayer, {}).done());
    const auto status = team::batchStatus(*desk.db, kTransfers);
    QCOMPARE(status->state, team::BatchState::Making);
    QVERIFY(status->approvals.isEmpty());
    desk.ui.messages.clear();
    // The message must name the state 制单中. After the reopening it is the missing approval that
    // stops the writer, not a digest that differs.
    QCOMPARE(desk.write(QStringLiteral("edited.plz")), WriterOutcome::Refused);
    QVERIFY2(desk.ui.texts().value(0).contains(QStringLiteral("制单中")),
             qPrintable(desk.ui.texts().join('\n')));
    QVERIFY(!QFile::exists(desk.dir.path() + QStringLiteral("/edited.plz")));
}

// Before the approval nothing is written, whatever the role.
void TestTeamGuards::writerRefusesUnapprovedBatch() {
    // Tries the writer in both states that come before an approval, making and awaiting check, and
    // expects no row in the register of written files.
    Desk desk(true);
    desk.actAsMaker();
    QCOMPARE(desk.importTwo(), transfer::ImportResult::Imported);
    desk.ui.messages.clear();
    QCOMPARE(desk.write(QStringLiteral("early.plz")), WriterOutcome::Refused);
    QVERIFY(team::submit(*desk.db, desk.ui, kTransfers));
    desk.ui.messages.clear();
    QCOMPARE(desk.write(QStringLiteral("submitted.plz")), WriterOutcome::Refused);
    QVERIFY2(desk.ui.texts().value(0).contains(QStringLiteral("待复核")),
             qPrintable(desk.ui.texts().join('\n')));
    auto reg = desk.db->query(QStringLiteral("select count(*) as n from written_file"));
    QCOMPARE(reg->value(QStringLiteral("n")).toInt(), 0);
}

// Payers, payees, employees and purposes: a checker is refused before
// anything is asked; a maker's changes enter the trail with before and after.
void TestTeamGuards::masterDataByRole() {
    Desk desk(true);
    const QString other = QStringLiteral("6222000000017777777777");
    desk.actAsChecker();
    const PayAccForm form{other, QStringLiteral("恒川分公司")};
    QCOMPARE(addPayAcc(*desk.db, desk.ui, form).status, masterdata::EditResult::Refused);
    QVERIFY2(desk.ui.texts().value(0).contains(QStringLiteral("不能修改基础资料")),
             qPrintable(desk.ui.texts().join('\n')));
    // Asks the store itself, since a refusal in the outcome would not show whether the account had
    // been written.
    QVERIFY(!storedPayAcc(*desk.db, other));

    desk.actAsMaker();
    QVERIFY(addPayAcc(*desk.db, desk.ui, form).done());
    const PayAccForm renamed{other, QStringLiteral("恒川第二分公司")};
    // The last argument is the account as stored, the form holds the new values. The account stays
    // the same and the name changes, so the entry's key is the account and before and after are
    // the two names.
    QVERIFY(updatePayAcc(*desk.db, desk.ui, renamed, other).done());
    const audit::Entry last = desk.trail().last();
    QCOMPARE(last.action, QStringLiteral("edit"));
    QCOMPARE(last.dataSet, QStringLiteral("pay_acc"));
    QCOMPARE(last.key, other);
    QCOMPARE(last.before, QStringLiteral("恒川分公司"));
    QCOMPARE(last.after, QStringLiteral("恒川第二分公司"));
    QCOMPARE(last.user, QStringLiteral("zhang"));

    // Renaming the payer of a batch under review would change the batch.
    QCOMPARE(desk.importTwo(), transfer::ImportResult::Imported);
    QVERIFY(team::submit(*desk.db, desk.ui, kTransfers));
    desk.ui.messages.clear();
    // The maker may edit master data, as shown above, so just the waiting batch that uses this
    // account stands in the way. The account number is unchanged; the new name alone would alter
    // what the checker sees.
    const PayAccForm payer{kPayer, QStringLiteral("恒川贸易股份有限公司")};
    QCOMPARE(updatePayAcc(*desk.db, desk.ui, payer, kPayer).status,
             masterdata::EditResult::Refused);
    QVERIFY2(desk.ui.texts().value(0).contains(QStringLiteral("待复核")),
             qPrintable(desk.ui.texts().join('\n')));
    QCOMPARE(storedPayAcc(*desk.db, kPayer)->accName, kPayerName);
}

// On a single store every guard passes: import, edit and write as before,
// the one user's changes entered in the trail under "".
void TestTeamGuards::singleStoreUnchanged() {
    // No actor is set in this case; the connection acts as the one local user.
    Desk desk(false);
    QCOMPARE(desk.importTwo(), transfer::ImportResult::Imported);
    // The completion message is the sole one, so none of the guards spoke.
    QCOMPARE(desk.ui.texts(), QStringList{QStringLiteral("导入批量付款文件完毕")});
    desk.ui.messages.clear();
    QCOMPARE(desk.write(QStringLiteral("single.plz")), WriterOutcome::Written);
    QVERIFY(QFile::exists(desk.dir.path() + QStringLiteral("/single.plz")));
    QCOMPARE(desk.ui.texts().size(), 2);  // the signing prompt and the completion
    // The exact list also shows that the guards themselves enter nothing.
    QCOMPARE(desk.actions(), (QStringList{"import", "write"}));
    for (const audit::Entry& e : desk.trail()) QCOMPARE(e.user, QString());
    auto reg = desk.db->query(QStringLiteral("select audit_hash from written_file"));
    QCOMPARE(reg->text(QStringLiteral("audit_hash")), audit::lastHash(*desk.db));
    // Emptying the batch works without a maker and is entered as "new".
    QCOMPARE(newBatch(*desk.db, desk.ui, BatchKind::Transfer, false), NewBatchOutcome::Emptied);
    QCOMPARE(desk.actions().last(), QStringLiteral("new"));
}

// Import, edit, delete, submit, approve and write, in order, each batch
// entry with the digest of the batch it left; the chain holds.
void TestTeamGuards::trailHoldsEveryChangeWithDigests() {
    Desk desk(true);
    desk.actAsMaker();
    // The setup may have made entries of its own; mid(before) below cuts them off, so index 0 is
    // the import.
    const int before = desk.trail().size();
    QCOMPARE(desk.importTwo(), transfer::ImportResult::Imported);
    transfer::PaymentFields f = newPayment();
    QVERIFY(transfer::addInstruction(*desk.db, desk.ui, f, kPayer, {}).done());
    // The list runs in order of entry, so the payment just added is the last row, and its first
    // cell is the serial.
    const QString added = desk.reload().rows.back().value(0);
    // The answer has to be laid ready before the removal, which asks for confirmation while it
    // runs.
    desk.ui.answerQuestion(true);
    QVERIFY(transfer::removeInstruction(*desk.db, desk.ui, added).done());
    QVERIFY(team::submit(*desk.db, desk.ui, kTransfers));
    desk.actAsChecker();
    QVERIFY(team::approve(*desk.db, desk.ui, kTransfers));
    QCOMPARE(desk.write(QStringLiteral("trail.plz")), WriterOutcome::Written);

    const QList<audit::Entry> trail = desk.trail().mid(before);
    QStringList actions;
    for (const audit::Entry& e : trail) actions << e.action;
    QCOMPARE(actions, (QStringList{"import", "edit", "delete", "submit", "approve", "write"}));
    QCOMPARE(trail[1].key, added);
    QCOMPARE(trail[2].key, added);
    // The edit and the delete of the same instruction: the delete leaves the
    // batch as imported.
    QVERIFY(trail[0].contentSha256 != trail[1].contentSha256);
    // The digest depends on the records alone: two payments, then three, then the same two again,
    // so the third entry repeats the first one's digest.
    QCOMPARE(trail[2].contentSha256, trail[0].contentSha256);
    QVERIFY(!trail[5].contentSha256.isEmpty());
    QVERIFY(!audit::firstBroken(*desk.db));
}

// On a team store the sheet's 制单 and 复核 lines carry who made and who
// approved the batch, with the times, and the sheet names the trail's last
// hash; 审批 stays for the pen.
void TestTeamGuards::reviewSheetNamesMakerAndChecker() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the sheet back");
    Desk desk(true);
    // Submit, approval and printing get three different times, 9:15, 10:40 and 11:00, so each line
    // on the sheet shows which one it took.
    team::setClock([] { return QDateTime(QDate(2027, 1, 2), QTime(9, 15)); });
    desk.actAsMaker();
    QCOMPARE(desk.importTwo(), transfer::ImportResult::Imported);
    QVERIFY(team::submit(*desk.db, desk.ui, kTransfers));
    team::setClock([] { return QDateTime(QDate(2027, 1, 2), QTime(10, 40)); });
    desk.actAsChecker();
    QVERIFY(team::approve(*desk.db, desk.ui, kTransfers));
    // Both times are stored by now. The clock is not tied to this desk, so it is given back here.
    team::setClock({});

    const QString pdf = desk.dir.path() + QStringLiteral("/sheet.pdf");
    batch::ReviewRequest request;
    request.printedAt = QDateTime(QDate(2027, 1, 2), QTime(11, 0));
    QCOMPARE(batch::writeReviewPdf(*desk.db, desk.ui, batch::dataSet(batch::DataSetId::Transfers),
                                   pdf, request),
             batch::ReviewOutcome::Made);
    QProcess p;
    // The "-" sends the text to standard output, and -layout keeps what stands on one line of the
    // sheet together.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    // How many blanks pdftotext puts between words depends on the layout, so white space is
    // removed entirely. The expected texts are written to match: "2027-01-02 09:15" becomes
    // "2027-01-0209:15".
    const QString text = QString::fromUtf8(p.readAllStandardOutput())
                             .remove(QRegularExpression(QStringLiteral("\\s")));
    // The sheet shows users as shownName gives them, display name and login name together, so the
    // expected text is built with the same function.
    const QString maker = team::shownName(*desk.db, QStringLiteral("zhang"));
    const QString checker = team::shownName(*desk.db, QStringLiteral("li"));
    QVERIFY2(
        text.contains(QStringLiteral("制单：") + maker + QStringLiteral("日期：2027-01-0209:15")),
        qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("复核：") + checker + QStringLiteral("日期：2027-01-0210:40")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("审批：________________")), qPrintable(text));
    // The chain's last hash must equal the printed one, so making the sheet may not append an
    // entry after reading it. A hash broken over two lines still matches, as the line break was
    // removed.
    QVERIFY2(text.contains(QStringLiteral("审计日志末条哈希：") + audit::lastHash(*desk.db)),
             qPrintable(text));
}

QTEST_MAIN(TestTeamGuards)
#include "tst_teamguards.moc"
