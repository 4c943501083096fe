/*
 * Holds the steps the commands share between the raw words of the command line and an exit code.
 * parseArgs sorts the words into Args, whose signing options writeUploadFile later turns into a
 * signer configuration. printList writes a batch to stdout as tab-separated text, while usage
 * errors go to stderr, so a script can read the one without the other. writeUploadFile checks the
 * options and the batch first, then settles the output path, and only then calls the write
 * function it was given. It reads the panels from the context, so the batch must have been
 * reloaded before the call.
 */
#include "CliSupport.h"

#include <algorithm>

#include "TerminalUi.h"
#include "common/AppContext.h"
#include "common/FileChooser.h"
#include "signing/CertificateSigner.h"

namespace cli {

// One stream for the whole process, created on first use, so text from different commands stays in
// order. QTextStream buffers: nothing is sure to appear before flush() or Qt::endl.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}
QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// Reads from left to right: a repeated option keeps its last value, and after a failure `args`
// still holds what was read before the bad word.
bool parseArgs(const QStringList& argv, Args* args, QString* error) {
    // Moves the caller's index onto the value, so the loop does not read that word again as an
    // option. The next word is taken whatever it looks like: "--db --yes" sets db to "--yes" and
    // leaves the yes flag off.
    auto value = [&](int& i, QString* target) {
        if (i + 1 >= argv.size()) {
            *error = argv[i] + QLatin1String(" needs a value");
            return false;
        }
        *target = argv[++i];
        return true;
    };
    for (int i = 0; i < argv.size(); ++i) {
        const QString& a = argv[i];
        if (a == QLatin1String("--db")) {
            if (!value(i, &args->db)) return false;
        } else if (a == QLatin1String("--yes")) {
            args->yes = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            args->help = true;
        } else if (a == QLatin1String("--version")) {
            args->version = true;
        } else if (a == QLatin1String("--payer")) {
            if (!value(i, &args->payer)) return false;
        } else if (a == QLatin1String("--cert")) {
            if (!value(i, &args->cert)) return false;
        } else if (a == QLatin1String("--token")) {
            if (!value(i, &args->token)) return false;
        } else if (a == QLatin1String("--module")) {
            if (!value(i, &args->module)) return false;
        } else if (a == QLatin1String("--pin-file")) {
            if (!value(i, &args->pinFile)) return false;
        } else if (a == QLatin1String("--kind")) {
            if (!value(i, &args->kind)) return false;
        } else if (a == QLatin1String("--area-no")) {
            if (!value(i, &args->areaNo)) return false;
        } else if (a == QLatin1String("--net-no")) {
            if (!value(i, &args->netNo)) return false;
        } else if (a == QLatin1String("--user")) {
            if (!value(i, &args->user)) return false;
        } else if (a == QLatin1String("--user-password-file")) {
            if (!value(i, &args->userPasswordFile)) return false;
        } else if (a == QLatin1String("--password-file")) {
            if (!value(i, &args->passwordFile)) return false;
        } else if (a == QLatin1String("--display")) {
            if (!value(i, &args->display)) return false;
        } else if (a == QLatin1String("--reason")) {
            if (!value(i, &args->reason)) return false;
        } else if (a == QLatin1String("--since")) {
            if (!value(i, &args->since)) return false;
        } else if (a == QLatin1String("--find")) {
            if (!value(i, &args->find)) return false;
        } else if (a == QLatin1String("--approvals")) {
            if (!value(i, &args->approvals)) return false;
        } else if (a == QLatin1String("--verify")) {
            args->verify = true;
        } else if (a == QLatin1String("--check")) {
            args->check = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            *error = QLatin1String("unknown option ") + a;
            return false;
        } else {
            // Words with a single dash other than -h land here too, as positional arguments. The
            // command name is the first of them, so options may stand before or after it.
            args->positional << a;
        }
    }
    return true;
}

void printList(const ListData& list, const QString& find) {
    const RowFinder finder(list.find, find);
    // Hidden columns (width 0) are not shown by the tab, so not printed.
    QList<int> shown;
    // A column beyond the end of widthsTwips has no width given and counts as shown; only an
    // explicit 0 hides it.
    for (int c = 0; c < list.headers.size(); ++c)
        if (c >= list.widthsTwips.size() || list.widthsTwips[c] != 0) shown << c;
    QStringList header;
    for (int c : shown) header << list.headers[c];
    out() << header.join(QLatin1Char('\t')) << '\n';
    for (size_t r = 0; r < list.rows.size(); ++r) {
        if (!finder.matches(list.rows[r])) continue;
        QStringList line;
        for (int c : shown) {
            if (c == 0) {
                // Column 0 is the running number, which the rows do not store. It comes from the
                // position in the whole batch, so a filter leaves gaps: matches at indexes 0 and 4
                // print as 1 and 5.
                line << QString::number(r + 1);
            } else {
                const QStringList& row = list.rows[r];
                // Data starts at header column 1, hence c - 1: column 3 reads row[2]. A row that
                // is too short gives an empty cell, which keeps later cells under their headers.
                QString cell = c - 1 < row.size() ? row[c - 1] : QString();
                // A tab or line break inside a cell would otherwise split it into further columns
                // or lines.
                cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
                cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
                cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
                line << cell;
            }
        }
        out() << line.join(QLatin1Char('\t')) << '\n';
    }
    QStringList panels;
    for (const QString& p : list.panels) panels << p;
    out() << panels.join(QLatin1Char('\t')) << '\n';
    out().flush();
}

// The save chooser's rules for a path given on the line: the extension added
// when none was typed, and the overwrite question. Empty when declined.
QString chosenSavePath(TerminalUi& ui, const QString& path, const QString& ext,
                       const WrittenFiles& writtenFiles) {
    // getSaveFileName takes no path argument, so the path has to be placed in `ui` before the
    // call.
    ui.setSavePath(path);
    return getSaveFileName(ui, ext, writtenFiles);
}

int writeUploadFile(AppContext& ctx, TerminalUi& ui, const Args& args, const ListData& list,
                    const QString& extension, const QString& nothingToWrite,
                    const WriteFunction& write) {
    if (!args.cert.isEmpty() && !args.token.isEmpty()) {
        err() << "huidantong-cli: --cert and --token cannot be used together" << Qt::endl;
        return kUsage;
    }
    if (!args.pinFile.isEmpty()) ui.setPinFile(args.pinFile);
    WriterInput input;
    // One more than the number of rows, and at least 2: an empty list gives 2, one row also gives
    // 2, five rows give 6. The emptiness of a batch therefore shows in firstCell, not here.
    input.gridRows = 1 + std::max<int>(1, int(list.rows.size()));
    input.firstCell = list.rows.empty() ? QString() : list.rows.front().value(0);
    input.panelCount = ctx.panels[1];
    input.panelTotal = ctx.panels[3];
    // Tested before the path is settled, so a blank batch never leads to an overwrite question. An
    // empty list and a first row with a blank first cell are treated alike.
    if (input.firstCell.trimmed().isEmpty()) {
        // The desktop ends silently on a blank list; a script needs to know.
        ui.message(nothingToWrite, kAppCaption, MsgIcon::None);
        return kFailed;
    }
    const QString path = chosenSavePath(ui, args.positional.value(1), extension);
    if (path.isEmpty()) return kDeclined;
    input.presetPath = path;

    // The installed configuration is the default and is replaced by at most one of the next two
    // lines, since both options together were refused above. --module has an effect only along
    // with --token.
    SigningConfig config = SigningConfig::installed(ctx.appDir);
    if (!args.cert.isEmpty()) config = SigningConfig::pkcs12File(args.cert);
    if (!args.token.isEmpty()) config = SigningConfig::token(args.token, args.module);
    const WriterOutcome outcome = write(ctx, input, signingComponentFactory(config, ui));
    // A question about duplicates or an earlier file, unanswered without --yes.
    if (outcome == WriterOutcome::Cancelled && ui.declined()) return kDeclined;
    // A run cancelled for a reason other than a declined question ends as kFailed, like every
    // outcome except Written.
    return outcome == WriterOutcome::Written ? kOk : kFailed;
}

}  // namespace cli
