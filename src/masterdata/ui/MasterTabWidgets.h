#pragma once

#include <QString>
#include <functional>

#include "common/ListData.h"

class QAction;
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
