/*
 * Wraps the UI port's choosers with filters, file kinds and a name check. Each get function first
 * sets the chooser kind, then opens the chooser; the save variants pass the answer through
 * completeSaveName, which can also take a name that came from no chooser. An empty string means no
 * file was chosen, or that overwriting was declined.
 */
#include "common/FileChooser.h"

#include <QFileInfo>
#include <algorithm>

#include "common/UserInterface.h"

QString fileFilterDescription(const QString& ext) {
    const QString upper = ext.trimmed().toUpper();
    return upper + QStringLiteral(" (*.") + upper + QLatin1Char(')');
}

QString fileFilterPattern(const QString& ext) {
    return QStringLiteral("*.") + ext.trimmed().toLower();
}

FileKind fileKindOf(const QString& ext, bool save) {
    const QString e = ext.trimmed().toLower();
    if (e == QLatin1String("plz") || e == QLatin1String("dfz") || e == QLatin1String("pjz"))
        return FileKind::UploadFile;
    if (e == QLatin1String("pdf")) return FileKind::ReviewSheet;
    if (e == QLatin1String("mdb")) return FileKind::Backup;
    // The direction matters here: "csv" is a List when opened, but falls through to Export when
    // saved.
    if (!save && (e == QLatin1String("csv") || e == QLatin1String("xlsx"))) return FileKind::List;
    return FileKind::Export;
}

QString completeSaveName(UserInterface& ui, QString name, const QString& ext,
                         const WrittenFiles& writtenFiles) {
    // A cancelled chooser ends here, before a suffix could turn the empty name into ".plz".
    if (name.isEmpty()) return QString();

    const QString suffix = ext.trimmed().toLower();
    // Looks at the last path part alone, so a point in a folder name does not count: "out.d/list"
    // with "xlsx" becomes "out.d/list.xlsx", while "list.v2" stays as it is. This must come before
    // the existence check, which has to see the final name.
    if (!suffix.isEmpty() && !QFileInfo(name).fileName().contains(QLatin1Char('.')))
        name += QLatin1Char('.') + suffix;

    // Any existing entry counts, readable or not: a file we cannot read may
    // still be one we would overwrite. Only the files the save writes count.
    const QStringList written = writtenFiles ? writtenFiles(name) : QStringList{name};
    const bool exists = std::any_of(written.begin(), written.end(), [](const QString& path) {
        // exists() follows links and is false for one whose target is gone; isSymLink() still
        // catches that entry.
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    });
    if (exists && !ui.question(QStringLiteral("该文件名已经存在，是否覆盖原有文件?")))
        return QString();
    return name;
}

QString getSaveFileName(UserInterface& ui, const QString& ext, const WrittenFiles& writtenFiles) {
    ui.setChooserKind(fileKindOf(ext, true));
    return completeSaveName(ui,
                            ui.chooseSaveFile(fileFilterDescription(ext), fileFilterPattern(ext)),
                            ext, writtenFiles);
}

QString getSaveListFileName(UserInterface& ui) {
    ui.setChooserKind(FileKind::Export);
    return completeSaveName(ui,
                            ui.chooseSaveFile(QStringLiteral("XLSX/CSV (*.XLSX *.CSV)"),
                                              QStringLiteral("*.xlsx *.csv")),
                            QStringLiteral("xlsx"), {});
}

QString getOpenFileName(UserInterface& ui, const QString& ext) {
    ui.setChooserKind(fileKindOf(ext, false));
    return ui.chooseOpenFile(fileFilterDescription(ext), fileFilterPattern(ext));
}

QString getOpenListFileName(UserInterface& ui) {
    ui.setChooserKind(FileKind::List);
    return ui.chooseOpenFile(QStringLiteral("CSV/XLSX (*.CSV *.XLSX)"),
                             QStringLiteral("*.csv *.xlsx"));
}
