#include "MasterDataCommands.h"

#include "TerminalUi.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/UserRemarks.h"

namespace cli {

namespace {

int fileResultExit(masterdata::FileResult r) {
    return r == masterdata::FileResult::Done ? kOk : kFailed;
}

}  // namespace

std::optional<int> runMasterDataCommand(DBAccess& db, TerminalUi& ui, const Args& args) {
    const QString name = args.positional.value(0);
    const bool exportPayers = name == QLatin1String("export-payers");
    const bool importPayers = name == QLatin1String("import-payers");
    const bool exportPurposes = name == QLatin1String("export-purposes");
    const bool importPurposes = name == QLatin1String("import-purposes");
    if (!exportPayers && !importPayers && !exportPurposes && !importPurposes) return std::nullopt;
    if (args.positional.size() != 2) return kUsage;

    const QString path = args.positional[1];
    if (exportPayers) {
        const QString chosen = chosenSavePath(ui, path, QStringLiteral("xml"));
        return chosen.isEmpty() ? kDeclined : fileResultExit(exportPayAccounts(db, ui, chosen));
    }
    // The imports say themselves why a file is refused.
    if (importPayers) return fileResultExit(importPayAccounts(db, ui, path));
    if (exportPurposes) {
        const QString chosen =
            chosenSavePath(ui, path, QStringLiteral("xml"),
                           [&db](const QString& p) { return userRemarkExportFiles(db, p); });
        return chosen.isEmpty() ? kDeclined : fileResultExit(exportUserRemarks(db, ui, chosen));
    }
    return fileResultExit(importUserRemarks(db, ui, path));
}

}  // namespace cli
