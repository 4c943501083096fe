/*
 * Carries out the commands that examine a batch or its records and the one that brings a replaced
 * batch back. runReviewCommand picks a function by the first positional word; each function checks
 * its argument count and data set name before it touches the store, and returns kUsage if they do
 * not fit. Tables go to stdout with tabs between the columns, and the exit code tells a script
 * whether the check passed. makeApplication belongs at the very start of the program, because the
 * kind of application object depends on the command.
 */
#include "ReviewCommands.h"

#include <QDir>
#include <QGuiApplication>

#include "TerminalUi.h"
#include "batch/DataSets.h"
#include "batch/ReplacedBatches.h"
#include "batch/ReviewSheet.h"
#include "batch/WrittenFiles.h"
#include "billpool/BillImport.h"
#include "common/Amount.h"
#include "common/AppContext.h"
#include "common/PublicSub.h"
#include "payroll/LaborageImport.h"
#include "store/DBAccess.h"
#include "team/Team.h"
#include "transfer/TransferImport.h"
#include "uploadfile/WrittenFileCheck.h"

namespace cli {

namespace {

int runReview(AppContext& ctx, TerminalUi& ui, const Args& args) {
    // The command name counts as a positional word, so 3 means the name, the data set and the
    // output path.
    if (args.positional.size() != 3) return kUsage;
    const batch::DataSet* set = batch::findDataSet(args.positional[1]);
    if (!set) return kUsage;
    const QString path = chosenSavePath(ui, args.positional[2], QStringLiteral("pdf"));
    if (path.isEmpty()) return kDeclined;
    batch::ReviewRequest request;
    request.printedAt = QDateTime::currentDateTime();
    if (batch::writeReviewPdf(ctx.db, ui, *set, path, request) != batch::ReviewOutcome::Made)
        return kFailed;
    // Goes to stderr, so this command leaves stdout empty.
    err() << "审核单已生成：" << QDir::toNativeSeparators(path) << Qt::endl;
    return kOk;
}

int runHistory(AppContext& ctx, const Args& args) {
    if (args.positional.size() > 2) return kUsage;
    QString key;
    if (args.positional.size() == 2) {
        const batch::DataSet* set = batch::findDataSet(args.positional[1]);
        if (!set) return kUsage;
        key = set->key;
    }
    const auto files = writtenfiles::history(ctx.db, key);
    if (!files) return kFailed;
    out() << "时间\t数据集\t笔数\t金额\t文件\t文件状态" << (args.check ? "\t检查结果\n" : "\n");
    // A file gone is no fault of the file (it may have been uploaded and
    // tidied away); a changed one, or one whose signature fails, is.
    int faulty = 0;
    for (const writtenfiles::WrittenFile& f : *files) {
        // A record without a total prints an empty cell, so that it cannot be mistaken for a total
        // of zero.
        const QString total = f.totalFen ? formatAmount(fenToYuanText(*f.totalFen)) : QString();
        out() << writtenfiles::shownTime(f.writtenAt) << '\t' << f.dataSet << '\t' << f.recordCount
              << '\t' << total << '\t' << QDir::toNativeSeparators(f.path) << '\t';
        // Without --check only the file's state is printed and `faulty` stays 0, so the command
        // ends with kOk even if a file is shown as changed.
        if (!args.check) {
            out() << writtenfiles::fileStateText(writtenfiles::fileState(f)) << '\n';
            continue;
        }
        const writtenfiles::Recheck check = recheckWrittenFile(f);
        // With one missing, one changed and one sound file, the count ends at 1 and the command
        // fails; with only the missing and the sound one it succeeds.
        if (check.state != writtenfiles::FileState::Missing && !check.passed()) ++faulty;
        out() << writtenfiles::fileStateText(check.state) << '\t'
              << QString(check.message).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
    }
    out().flush();
    if (!faulty) return kOk;
    ctx.ui.message(QStringLiteral("生成记录中有%1个文件已改变或签名验证未通过").arg(faulty));
    return kFailed;
}

QString keptTotalText(const batch::KeptBatch& kept) {
    return formatAmount(fenToYuanText(kept.totalFen));
}

int runBatches(AppContext& ctx, const Args& args) {
    if (args.positional.size() != 2) return kUsage;
    const batch::DataSet* set = batch::findDataSet(args.positional[1]);
    if (!set) return kUsage;
    const auto kept = batch::keptBatches(ctx.db, *set);
    if (!kept) return kFailed;
    // Operators are named only on a team store. On a single store the cell is left empty but still
    // printed, so the columns stay the same.
    const bool team = team::isTeamStore(ctx.db);
    out() << "序号\t时间\t原因\t操作员\t笔数\t金额合计\n";
    for (int i = 0; i < kept->size(); ++i) {
        const batch::KeptBatch& k = kept->at(i);
        // This 1-based number is what restore-batch expects as its argument; both commands count
        // along the result of keptBatches, so they must go on using the same order.
        out() << i + 1 << '\t' << batch::keptTimeText(k) << '\t' << batch::keptReasonText(k) << '\t'
              << (team ? team::shownName(ctx.db, k.userName) : QString()) << '\t' << k.count << '\t'
              << keptTotalText(k) << '\n';
    }
    out().flush();
    return kOk;
}

int runRestoreBatch(AppContext& ctx, TerminalUi& ui, const Args& args) {
    if (args.positional.size() != 3) return kUsage;
    const batch::DataSet* set = batch::findDataSet(args.positional[1]);
    bool number = false;
    const int n = args.positional[2].toInt(&number);
    // toInt clears `number` for text that is not a whole number, and n < 1 refuses 0 and negative
    // numbers, which would index before the start of the list. `set` is also checked here, before
    // its first use.
    if (!set || !number || n < 1) return kUsage;
    const auto kept = batch::keptBatches(ctx.db, *set);
    if (!kept) return kFailed;
    // The argument is well formed but the store holds fewer batches, so this is a failure with an
    // explanation and not a usage error.
    if (n > kept->size()) {
        err() << QStringLiteral("没有第%1个以前的批次（共%2个），请用 batches %3 查看")
                     .arg(n)
                     .arg(kept->size())
                     .arg(set->key)
              << Qt::endl;
        return kFailed;
    }
    // Number 1 is index 0. From here on the batch is identified by its id, no longer by its
    // position.
    const batch::KeptBatch chosen = kept->at(n - 1);
    switch (batch::restoreBatch(ctx.db, ui, *set, chosen.id)) {
        case batch::RestoreOutcome::Restored:
            return kOk;
        case batch::RestoreOutcome::Cancelled:
            return kDeclined;
        default:
            return kFailed;
    }
}

int runCheckList(AppContext& ctx, const Args& args) {
    if (args.positional.size() != 3) return kUsage;
    const batch::DataSet* set = batch::findDataSet(args.positional[1]);
    if (!set) return kUsage;
    const QString path = args.positional[2];
    batchimport::ListCheckReport report;
    // There is no default case: a new DataSetId needs its own case here, or `report` stays as it
    // was constructed. The bill checks work from the file alone, while transfers and payroll also
    // take the store.
    switch (set->id) {
        case batch::DataSetId::Transfers:
            report = transfer::checkTransferList(ctx.db, path);
            break;
        case batch::DataSetId::Payroll:
            report = payroll::checkLaborageList(ctx.db, path);
            break;
        case batch::DataSetId::BillsReceived:
            report = billpool::checkBillList(billpool::BillKind::Received, path);
            break;
        case batch::DataSetId::BillsIssued:
            report = billpool::checkBillList(billpool::BillKind::Issued, path);
            break;
    }
    // A list that could not be read at all gives its reason on stderr and no table, which keeps it
    // apart from a list that was read and has problems.
    if (!report.read) {
        err() << report.failure << Qt::endl;
        return kFailed;
    }
    out() << "记录\t行号\t检查结果\n";
    for (const batchimport::ListProblem& p : report.problems)
        out() << "第" << p.n << "条\t" << p.lineNo << '\t'
              << QString(p.message).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
    out() << batchimport::checkSummary(report) << '\n';
    out().flush();
    return report.passed() ? kOk : kFailed;
}

}  // namespace

// Runs before any Qt application exists, so the words come straight from argv, without the program
// name. `argc` is a reference because Qt keeps referring to it; it and argv must outlive the
// returned object.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
    QStringList words;
    for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
    Args args;
    QString error;
    // The full parser is used because options may come first: in "--db x review ..." the command
    // is the third word. A parse error is not reported here and simply leads to the core
    // application.
    if (parseArgs(words, &args, &error) && args.positional.value(0) == QLatin1String("review")) {
        // Painting needs no screen; the companion never shows a window.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform is chosen while QGuiApplication is being constructed, so the environment
        // variable has to be set before this line.
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

std::optional<int> runReviewCommand(AppContext& ctx, TerminalUi& ui, const Args& args) {
    const QString name = args.positional.value(0);
    if (name == QLatin1String("review")) return runReview(ctx, ui, args);
    if (name == QLatin1String("history")) return runHistory(ctx, args);
    if (name == QLatin1String("check-list")) return runCheckList(ctx, args);
    if (name == QLatin1String("batches")) return runBatches(ctx, args);
    if (name == QLatin1String("restore-batch")) return runRestoreBatch(ctx, ui, args);
    // Tells the caller that the command is not one of these. A known command with wrong arguments
    // returns kUsage instead, so the two cases stay distinct.
    return std::nullopt;
}

}  // namespace cli
