#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

#include "common/FileChooser.h"
#include "common/ListData.h"
#include "uploadfile/WriterRun.h"

struct AppContext;
class TerminalUi;

// What every command of the companion shares: exit codes, the two streams,
// the arguments, printing a list as its tab shows it, the save chooser's rules
// for a path on the line, and writing an upload file with the signing options.
namespace cli {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2, kDeclined = 3 };

QTextStream& out();
QTextStream& err();

// Options that take a value, and flags.
struct Args {
    QString db;
    bool yes = false;
    bool help = false;
    bool version = false;
    QString payer, cert, token, module, pinFile, kind, areaNo, netNo;
    // A team store's login, and what the team commands take.
    QString user, userPasswordFile, passwordFile, display, reason, since, approvals;
    QString find;  // list: the rows holding this text, as the tab's find box shows them
    bool verify = false;
    bool check = false;  // history: check every file again
    QStringList positional;
};

bool parseArgs(const QStringList& argv, Args* args, QString* error);

// Prints the tab's visible columns tab-separated, one line per row, and the
// six status-bar panels as the last line. With `find`, only the rows the tab's
// find box would show, with their running numbers and the panels of the whole
// batch.
void printList(const ListData& list, const QString& find = QString());

// The save chooser's rules for a path given on the line: the extension added
// when none was typed, and the overwrite question (for `writtenFiles`, as
// getSaveFileName takes them). Empty when declined.
QString chosenSavePath(TerminalUi& ui, const QString& path, const QString& ext,
                       const WrittenFiles& writtenFiles = {});

// The writer run of one data set for `write-*` commands: `list` is the batch
// as the reload left it (its first row at least: the grid's row count and first
// cell are taken from it); the panels come from `ctx`. A blank batch says so
// (the desktop ends silently there), the output path follows the save
// chooser's rules and the signer follows --cert, --token/--module and
// --pin-file.
using WriteFunction =
    std::function<WriterOutcome(AppContext&, const WriterInput&, const SigningComponentFactory&)>;
int writeUploadFile(AppContext& ctx, TerminalUi& ui, const Args& args, const ListData& list,
                    const QString& extension, const QString& nothingToWrite,
                    const WriteFunction& write);

}  // namespace cli
