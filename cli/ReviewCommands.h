#pragma once

#include <QCoreApplication>
#include <memory>
#include <optional>

#include "CliSupport.h"

struct AppContext;
class TerminalUi;

// The companion's commands that look at a batch before it is signed: the
// review sheet as a PDF file, the register of written upload files, the
// whole-list check of an import list, and the batches replaced lately, one of
// which can come back.
namespace cli {

// The application object for the command line: the review sheet paints with
// fonts, which need the GUI application class (without any display); every
// other command makes do with the core one.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv);

// Runs review, history, check-list, batches or restore-batch; nothing when `args` names another
// command.
std::optional<int> runReviewCommand(AppContext& ctx, TerminalUi& ui, const Args& args);

}  // namespace cli
