// The payroll work that handles whole batches, without any dialog:
//
//   bench_payroll make-store STORE RECORDS   a store with RECORDS employees and
//                                            as many payroll rows
//   bench_payroll write STORE P12 OUT        writes and signs the batch into OUT
//                                            (certificate password in
//                                            HDT_BENCH_PASSWORD: a throwaway
//                                            benchmark certificate)
//   bench_payroll load STORE FILE            replaces the batch by FILE's records
#include <QCoreApplication>
#include <cstdio>

#include "common/AppContext.h"
#include "common/UserInterface.h"
#include "payroll/LaborageImport.h"
#include "payroll/LaborageList.h"
#include "payroll/LaborageWriter.h"
#include "signing/CertificateSigner.h"
#include "store/DBAccess.h"
#include "store/Schema.h"

namespace {

// Runs the payroll batch code from the command line, with a user interface that answers at once
// instead of opening dialogs. A run either creates and fills a store, or opens an existing one in
// main and hands it, wrapped in a context, to the writer or the importer. Both get their file
// paths from the arguments, not from the file choosers here, which return empty paths. Messages
// collect in the interface object, and main prints them when a command returns 1.
class BenchUi : public UserInterface {
public:
    QStringList messages;
    void message(const QString& text, const QString&, MsgIcon) override { messages << text; }
    bool question(const QString&, const QString&) override { return true; }
    QString chooseOpenFile(const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&) override { return {}; }
    int chooseCertificate(const QList<CertificateInfo>&) override { return 0; }
    std::optional<QString> askSecret(const QString&, const QString&) override {
        // An unset variable still gives an engaged optional, holding a null string, and not the
        // nullopt of an absent answer.
        return qEnvironmentVariable("HDT_BENCH_PASSWORD");
    }
};

// Fills the employees first, because the payroll rows are selected from them; if the first insert
// fails, the second is not run. Employee 1 gets account 6222021000010000000001 and code P1,
// employee 2 an 18-digit code ending in 2. Amounts stay within 1 to 10000000: row 1 gives 7920,
// row 1263 wraps round to 1698. The recursion starts with a row of its own, so a count of 0 still
// makes one employee.
int makeStore(const QString& path, int records, BenchUi& ui) {
    QString error;
    if (!schema::createStore(path, schema::kDefaultPassword, &error, 1000)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    DBAccess db(path, &ui);
    if (!db.connect()) return 1;
    // Every row its own employee: identity cards and passports, names that
    // need escaping, amounts that vary.
    const bool ok =
        db.insert(QStringLiteral(
                      "with recursive c(n) as (select 1 union all select n + 1 from c where n < ?) "
                      "insert into person_payee_acc(acc_no, acc_name, cert_type, cert_code) "
                      "select '62220210000' || (10000000000 + n), '员工' || n || ' & 家属', "
                      "case n % 2 when 0 then '1' else '2' end, "
                      "case n % 2 when 0 then '110101' || (100000000000 + n) else 'P' || n end "
                      "from c"),
                  {records}) &&
        db.insert(QStringLiteral(
                      "insert into laborage(serial_no, acc_no, pay_amount, remark, enter_no) "
                      "select '2024030510101' || rowid, acc_no, (rowid * 7919) % 10000000 + 1, "
                      "'代发', rowid from person_payee_acc order by acc_no"));
    return ok ? 0 : 1;
}

int write(AppContext& ctx, const QString& p12, const QString& out) {
    const ListData list = payroll::laborageList(ctx.db);
    WriterInput input;
    // One more than the records: an empty list gives 1, with an empty first cell because front()
    // needs a row.
    input.gridRows = static_cast<int>(list.rows.size()) + 1;
    input.firstCell = list.rows.empty() ? QString() : list.rows.front().value(0);
    input.panelCount = list.panels[1];
    input.panelTotal = list.panels[3];
    input.presetPath = out;
    const WriterOutcome outcome = payroll::writeLaborageFile(
        ctx, input, signingComponentFactory(SigningConfig::pkcs12File(p12), ctx.ui));
    return outcome == WriterOutcome::Written ? 0 : 1;
}

int load(AppContext& ctx, const QString& file) {
    payroll::ImportSteps steps;
    // Replaces only the choice of the file; the other steps keep what ImportSteps sets by default.
    steps.chooseFile = [file] { return file; };
    return payroll::loadLaborageFile(ctx, steps) == payroll::ImportResult::Imported ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    BenchUi ui;
    // Handled before main opens a store, since makeStore creates the file and opens it itself.
    if (args.size() == 4 && args[1] == QLatin1String("make-store"))
        return makeStore(args[2], args[3].toInt(), ui);
    if (args.size() < 4) {
        fprintf(stderr,
                "usage: bench_payroll make-store STORE RECORDS | write STORE P12 OUT | "
                "load STORE FILE\n");
        return 2;
    }
    DBAccess db(args[2], &ui);
    // Does nothing, so a failed connect comes back here as false and ends in exit code 1.
    db.setFatalHandler([] {});
    if (!db.connect()) return 1;
    AppContext ctx(db, ui, QString());
    // Stays 2 when no command matches.
    int rc = 2;
    if (args[1] == QLatin1String("write") && args.size() == 5) rc = write(ctx, args[3], args[4]);
    if (args[1] == QLatin1String("load")) rc = load(ctx, args[3]);
    if (rc == 1) fprintf(stderr, "%s\n", qPrintable(ui.messages.join(QLatin1Char('\n'))));
    return rc;
}
