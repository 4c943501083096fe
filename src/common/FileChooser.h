#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "common/UserInterface.h"

// The system's file choosers over the UI port. `ext` is given without the
// point ("plz", "csv", "xml"); the filter reads "PLZ (*.PLZ)" with the pattern
// "*.plz".

// The files a save to the chosen name will write; by default the name itself.
using WrittenFiles = std::function<QStringList(const QString& chosen)>;

// The save chooser: adds ".ext" when the chosen name has no extension, asks
// "该文件名已经存在，是否覆盖原有文件?" once when any of the files the save
// will write exists, and returns the empty text when cancelled or when
// overwriting is declined. `writtenFiles` names those files for a save that
// writes others than the chosen one (the numbered purpose files).
QString getSaveFileName(UserInterface& ui, const QString& ext,
                        const WrittenFiles& writtenFiles = {});

// The save chooser's rules for a name chosen elsewhere (typed on the command
// line, or as the print dialog's output file): ".ext" added when it has no
// extension, and the overwrite question. The empty text for an empty name or
// when overwriting is declined.
QString completeSaveName(UserInterface& ui, QString name, const QString& ext,
                         const WrittenFiles& writtenFiles = {});

// The open chooser: the chosen path, or the empty text when cancelled. The file
// need not exist; the caller reports its own read failure.
QString getOpenFileName(UserInterface& ui, const QString& ext);

// The open chooser of the list imports: comma-separated lists and workbooks
// ("CSV/XLSX (*.CSV *.XLSX)", "*.csv *.xlsx").
QString getOpenListFileName(UserInterface& ui);

// The save chooser of the list exports: workbooks and comma-separated lists
// ("XLSX/CSV (*.XLSX *.CSV)", "*.xlsx *.csv"); a name without an extension
// becomes a workbook. The overwrite question as for getSaveFileName.
QString getSaveListFileName(UserInterface& ui);

// The kind of file a chooser of `ext` is for: upload files ("plz", "dfz",
// "pjz"), review sheets ("pdf"), copies of the store ("mdb"); lists when
// opened ("csv", "xlsx"); anything
// else the program writes and reads back (list exports, payer and purpose
// files) is an export.
FileKind fileKindOf(const QString& ext, bool save);

// Where the choosers of each kind of file were last pointed, kept where the
// user's data is: an installed program's own folder is no place to start,
// and a clerk should not have to find the same folder again every day.
class ChooserFolders {
public:
    virtual ~ChooserFolders() = default;
    // The folder last chosen for `kind`; empty when none is known.
    virtual QString folder(FileKind kind) = 0;
    virtual void remember(FileKind kind, const QString& folder) = 0;
};

// "PLZ (*.PLZ)" and "*.plz" for "plz".
QString fileFilterDescription(const QString& ext);
QString fileFilterPattern(const QString& ext);
