#pragma once

#include <QString>

class UserInterface;

// The system's file choosers over the UI port. `ext` is given without the
// point ("plz", "csv", "xml"); the filter reads "PLZ (*.PLZ)" with the pattern
// "*.plz".

// The save chooser: adds ".ext" when the chosen name has no extension, asks
// "该文件名已经存在，是否覆盖原有文件?" for an existing file, and returns the
// empty text when cancelled or when overwriting is declined.
QString getSaveFileName(UserInterface& ui, const QString& ext);

// The open chooser: the chosen path, or the empty text when cancelled. The file
// need not exist; the caller reports its own read failure.
QString getOpenFileName(UserInterface& ui, const QString& ext);

// "PLZ (*.PLZ)" and "*.plz" for "plz".
QString fileFilterDescription(const QString& ext);
QString fileFilterPattern(const QString& ext);
