#pragma once

#include <QDialog>
#include <functional>

#include "batch/DataSets.h"
#include "batch/ListCheck.h"
#include "batch/WrittenFiles.h"

struct AppContext;
class DataGrid;
class QLabel;
class QPushButton;

// The screens of the checks before signing, shared by the batch tabs: the
// duplicate marks in a grid, the review sheet's print preview, the register
// of written files and the report of a whole-list check.
namespace batchui {

// Colours the rows of `grid` that look like the same payment as another row
// and notes it in their tooltip; the columns stay as they are. The duplicate
// fields are found by their captions in the grid's header.
void markDuplicateRows(DataGrid& grid, batch::DataSetId id);
// The same in the next turn of the event loop, after a fill: the rows are on
// screen first, and the window answers between the two steps. Several calls
// before that turn mark once, from what the grid then holds. A grid shows one
// data set: the `id` of its first call holds.
void markDuplicateRowsSoon(DataGrid& grid, batch::DataSetId id);

// Opens the print preview of the data set's review sheet (modal), from which
// it can be printed or saved as a PDF file. The sheet is of the batch the list
// shows (the status bar's count and total): when the store holds another, the
// writer's kListChangedMessage is shown, `listChanged` reloads the list, and
// no sheet is made.
void showReviewSheet(AppContext& ctx, batch::DataSetId id, QWidget* parent,
                     const std::function<void()>& listChanged);

// What the register's buttons do beyond this layer, given by the window that
// opens it: the check of an upload file, and the load back into a batch tab.
struct WrittenFileActions {
    // "重新检查": the file against the register and the upload-file check.
    std::function<writtenfiles::Recheck(const writtenfiles::WrittenFile&)> recheck;
    // "导入到批次": loads a file that is still the one written into its tab
    // (the tab's load, with its question), then shows the tab.
    std::function<void(const writtenfiles::WrittenFile&)> load;
};

// "生成记录": the register of written upload files, newest first. With the
// entry chosen: "打开所在文件夹", "重新检查" (the 文件状态 column follows) and
// "导入到批次" (transfers and payroll; a changed or missing file is refused
// with its state).
class WrittenFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit WrittenFilesDialog(AppContext& ctx, QWidget* parent = nullptr,
                                WrittenFileActions actions = {});
    DataGrid* grid() const { return m_grid; }

private:
    void fill();
    // The register entry of the grid's current row; -1 when none is current.
    int selected() const;
    void setState(int index, writtenfiles::FileState state);
    void updateButtons();
    void openSelectedFolder();
    void recheckSelected();
    void loadSelected();

    AppContext& m_ctx;
    WrittenFileActions m_actions;
    QList<writtenfiles::WrittenFile> m_files;
    QList<writtenfiles::FileState> m_states;
    DataGrid* m_grid;
    QPushButton* m_openFolder;
    QPushButton* m_recheck;
    QPushButton* m_load;
};

// The report of a whole-list check: every refused record with its number,
// its line and the import's message.
class ListCheckDialog : public QDialog {
    Q_OBJECT
public:
    ListCheckDialog(const QString& path, const batchimport::ListCheckReport& report,
                    QWidget* parent = nullptr);
    DataGrid* grid() const { return m_grid; }
    QString summary() const;

private:
    DataGrid* m_grid;
    QLabel* m_summary;
};

// Lets the user choose a list (csv), checks it with `check` and shows the
// report. Nothing happens when no file was chosen.
void checkListFile(AppContext& ctx, QWidget* parent,
                   const std::function<batchimport::ListCheckReport(const QString&)>& check);

}  // namespace batchui
