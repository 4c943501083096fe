// The batch-transfer work that handles whole batches, without any dialog:
//
//   bench_transfer make-store STORE RECORDS   a store with RECORDS instructions
//   bench_transfer reload STORE RUNS          rebuilds the tab's grid RUNS times
//                                             and prints the median in ms
//   bench_transfer write STORE P12 OUT        writes and signs the batch into OUT
//                                             (certificate password in
//                                             HDT_BENCH_PASSWORD: a throwaway
//                                             benchmark certificate)
//   bench_transfer load STORE FILE            replaces the batch by FILE's records
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "../support/BenchMain.h"
#include "../support/BenchUi.h"
#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "common/UserInterface.h"
#include "common/ui/DataGrid.h"
#include "common/ui/MainForm.h"
#include "signing/CertificateSigner.h"
#include "store/DBAccess.h"
#include "store/Schema.h"
#include "transfer/TransferImport.h"
#include "transfer/TransferList.h"
#include "transfer/TransferWriter.h"
#include "transfer/ui/TransferTab.h"

namespace {

// Creates the store file first, then opens it through DBAccess and fills the payment table with
// one recursive insert, the record count being its bound parameter. The recursion emits n = 1
// before it tests the limit, so a count of 0, which toInt() also gives for text that is no number,
// still yields one row.
int makeStore(const QString& path, int records, BenchUi& ui) {
    QString error;
    if (!schema::createStore(path, schema::kDefaultPassword, &error, 1000)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Row n = 2 becomes an in-bank payee: type 0, account 62220200000 followed by 10000002, no
    // area or clearing number, amount 2 * 7919 + 1 = 15839. Row n = 1 becomes an other-bank payee:
    // type 1, account 6222-1, area 0571, clearing number 10 followed by 3000000001, amount 7920.
    DBAccess db(path, &ui);
    if (!db.connect()) return 1;
    // Alternately in-bank and other-bank payees, with amounts that vary and
    // names that need escaping.
    const bool ok = db.insert(
        QStringLiteral(
            "with recursive c(n) as (select 1 union all select n + 1 from c where n < ?) "
            "insert into payment(serial_no, pay_acc_no, pay_acc_name, rec_acc_type, rec_acc_no, "
            "rec_acc_name, rec_bank_id, rec_area_no, rec_net_no, pay_amt, remark, user_remark, "
            "enter_no) select '2024030510101' || n, '1234567890123456789012', "
            "'恒川贸易有限公司', n % 2, "
            "case n % 2 when 0 then '62220200000' || (10000000 + n) else '6222-' || n end, "
            "'收款单位' || n || '号 & 分部', "
            "case n % 2 when 0 then '000000000' else '' end, "
            "case n % 2 when 0 then '' else '0571' end, "
            "case n % 2 when 0 then '' else '10' || (3000000000 + n % 991) end, "
            "(n * 7919) % 100000000 + 1, '货款', '', n from c"),
        {records});
    return ok ? 0 : 1;
}

// Measures the reload and the paint after it together, on a single tab that lives through all
// runs. BenchMain copies the panels the tab sets into `ctx`, which is where the printed record
// count comes from.
int reloadRuns(AppContext& ctx, int runs) {
    BenchMain main(ctx);
    TransferTab tab(ctx, main);
    tab.resize(1200, 700);
    // repaint() has no effect on a hidden widget, so the tab has to be shown before the timed
    // loop.
    tab.show();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        tab.reload();
        // Until the grid has been drawn once with the new rows.
        tab.grid()->viewport()->repaint();
        // Events still queued after the repaint are handled inside the timed span, not left to the
        // next run.
        QCoreApplication::processEvents();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Once sorted, the ends are min and max, and index size / 2 is the median: index 2 for 5 runs,
    // and index 2 again for 4 runs, the upper of the middle two.
    std::sort(ms.begin(), ms.end());
    printf("reload of %s instructions: median %.1f ms (min %.1f, max %.1f, %d runs)\n",
           qPrintable(ctx.panels[1]), ms[ms.size() / 2], ms.front(), ms.back(), runs);
    return tab.grid()->rows() > 1 ? 0 : 1;
}

int write(AppContext& ctx, const QString& p12, const QString& out) {
    const ListData list = transfer::transferList(ctx.db);
    WriterInput input;
    input.gridRows = static_cast<int>(list.rows.size()) + 1;
    input.firstCell = list.rows.empty() ? QString() : list.rows.front().value(0);
    // Taken from the list itself because no reload has filled `ctx.panels` on this path.
    input.panelCount = list.panels[1];
    input.panelTotal = list.panels[3];
    input.presetPath = out;
    ctx.batchPayerAccNo = list.rows.empty() ? QString() : list.rows.front().value(1);
    const WriterOutcome outcome = transfer::writeTransferFile(
        ctx, input, signingComponentFactory(SigningConfig::pkcs12File(p12), ctx.ui));
    return outcome == WriterOutcome::Written ? 0 : 1;
}

int load(AppContext& ctx, const QString& file) {
    transfer::ImportSteps steps;
    steps.chooseFile = [file] { return file; };
    return transfer::loadTransferFile(ctx, steps) == transfer::ImportResult::Imported ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is built, so this has to come first. A
    // value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    BenchUi ui;
    if (args.size() == 4 && args[1] == QLatin1String("make-store"))
        return makeStore(args[2], args[3].toInt(), ui);
    if (args.size() < 4) {
        fprintf(stderr,
                "usage: bench_transfer make-store STORE RECORDS | reload STORE RUNS | "
                "write STORE P12 OUT | load STORE FILE\n");
        return 2;
    }
    DBAccess db(args[2], &ui);
    db.setFatalHandler([] {});
    if (!db.connect()) return 1;
    AppContext ctx(db, ui, QString());
    // Stays 2 for an unknown command, and for `write` without OUT, which passes the count test
    // above but lacks the fifth argument.
    int rc = 2;
    if (args[1] == QLatin1String("reload")) rc = reloadRuns(ctx, args[3].toInt());
    if (args[1] == QLatin1String("write") && args.size() == 5) rc = write(ctx, args[3], args[4]);
    if (args[1] == QLatin1String("load")) rc = load(ctx, args[3]);
    if (rc == 1) fprintf(stderr, "%s\n", qPrintable(ui.messages.join(QLatin1Char('\n'))));
    return rc;
}
