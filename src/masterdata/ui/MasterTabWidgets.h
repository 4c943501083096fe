#pragma once

#include <QString>
#include <functional>

#include "common/ListData.h"

class QAction;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class DataGrid;
class MainForm;

// Building blocks shared by the four master-data tabs.
namespace mastertab {

// A command of a tab: the hidden action `name` (caption `caption`) holds the
// logic in `click`; the visible button `name` + "2" (caption `buttonCaption`)
// only triggers the action.
QPushButton* addCommand(QWidget* tab, const QString& name, const QString& caption,
                        const QString& buttonCaption, std::function<void()> click);

// The four edit commands of a tab, `prefix` + "_cmdAdd", "_cmdUpdate",
// "_cmdDelete" and "_cmdReflush", in a row; the visible captions carry a
// leading blank where `blankCaptions` (the payer and purpose tabs).
struct EditCommands {
    std::function<void()> add, update, remove, reload;
};
QHBoxLayout* addEditCommands(QWidget* tab, const QString& prefix, bool blankCaptions,
                             const EditCommands& commands);
// "导出" and "导入": `prefix` + "_cmdExport" and "_cmdImport", in a row.
QHBoxLayout* addFileCommands(QWidget* tab, const QString& prefix, std::function<void()> exportFile,
                             std::function<void()> importFile);
// The update and delete hints, named `prefix` + "_lblNotice" + the numbers.
void addNotices(QWidget* tab, QVBoxLayout* side, const QString& prefix, int updateNumber,
                int deleteNumber);
// The find box above the grid, in one column.
QVBoxLayout* gridWithFind(QWidget* tab, DataGrid* grid);
// The grid and its find box on the left, the fields and commands on the right.
void placeBesideGrid(QWidget* tab, DataGrid* grid, QVBoxLayout* side);

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text);
// A fixed hint, wrapped to the column it sits in.
QLabel* makeNotice(QWidget* parent, const QString& name, const QString& text);
QLineEdit* makeEdit(QWidget* parent, const QString& name, int maxLength);

// After a failed check: optionally empty the field, then give it the focus with
// its whole text selected.
void focusField(QLineEdit* edit, bool empty);

// Lays the grid out and fills it from `list`, and writes the status panels
// when the count could be read.
void showList(DataGrid* grid, MainForm& main, const ListData& list);

// The hints every master-data tab shows under its fields.
extern const char* const kUpdateNotice;
extern const char* const kDeleteNotice;

}  // namespace mastertab
