#pragma once

#include <QString>
#include <array>

class DBAccess;
class UserInterface;

// The six panels of the main window's status bar. The list reloads write them;
// the upload-file writers read the count (panel 2) and the total (panel 4).
// Index 0 is panel 1.
using StatusPanels = std::array<QString, 6>;

// The application's shared state, owned by whoever runs the program (the main
// window or the command-line companion) and lost at exit.
struct AppContext {
    AppContext(DBAccess& store, UserInterface& port, QString applicationDir)
        : db(store), ui(port), appDir(std::move(applicationDir)) {}

    DBAccess& db;
    UserInterface& ui;
    QString appDir;

    StatusPanels panels;

    // The batch payer account: follows the transfer list's first row after
    // every reload and is set by the batch payer dialog.
    QString batchPayerAccNo;
    QString batchPayerAccName;

    // 1 while a list import runs, else 0; the batch payer dialog reads it.
    int importInProgress = 0;

    // The store's count of rows this run changed (DBAccess::rowsChangedInRun)
    // when the first main window opened; -1 until then. What the login wrote
    // (its entry in the audit trail) is no reason for an automatic copy.
    qint64 rowsChangedAtLogin = -1;
};

// Sets the import-in-progress flag while a list import runs and clears it on
// every way out (or earlier, with clear()).
class ImportFlag {
public:
    explicit ImportFlag(AppContext& ctx) : m_ctx(ctx) { m_ctx.importInProgress = 1; }
    ~ImportFlag() { clear(); }
    ImportFlag(const ImportFlag&) = delete;
    ImportFlag& operator=(const ImportFlag&) = delete;
    void clear() { m_ctx.importInProgress = 0; }

private:
    AppContext& m_ctx;
};
