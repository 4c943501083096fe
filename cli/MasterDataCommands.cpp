#include "MasterDataCommands.h"

#include <functional>

#include "TerminalUi.h"
#include "common/XmlRecordReader.h"
#include "masterdata/PayAccounts.h"
#include "masterdata/UserRemarks.h"

namespace cli {

namespace {

int fileResultExit(masterdata::FileResult r) {
    return r == masterdata::FileResult::Done ? kOk : kFailed;
}

// The XML imports: the desktop stops silently at a file that is not an XML
// document; a script is told why.
int runXmlImport(TerminalUi& ui, const QString& path,
                 const std::function<masterdata::FileResult()>& import) {
    const int said = ui.messageCount();
    const masterdata::FileResult result = import();
    if (result == masterdata::FileResult::Nothing && ui.messageCount() == said) {
        XmlRecordReader reader(path, QString(), {});
        reader.readToEnd();
        err() << "huidantong-cli: " << path << " is not an XML document (" << reader.error() << ")"
              << Qt::endl;
    }
    return fileResultExit(result);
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
    if (importPayers)
        return runXmlImport(ui, path, [&] { return importPayAccounts(db, ui, path); });
    if (exportPurposes) {
        const QString chosen =
            chosenSavePath(ui, path, QStringLiteral("xml"),
                           [&db](const QString& p) { return userRemarkExportFiles(db, p); });
        return chosen.isEmpty() ? kDeclined : fileResultExit(exportUserRemarks(db, ui, chosen));
    }
    return runXmlImport(ui, path, [&] { return importUserRemarks(db, ui, path); });
}

}  // namespace cli
