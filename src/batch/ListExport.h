#pragma once

#include <QString>
#include <functional>

#include "batch/ListSource.h"

class DBAccess;
class UserInterface;

// A batch going back out as the list it could have come from: exactly what
// the data set's list import reads, so that importing the export gives the
// same batch. Only the layout and a fixed query differ per data set.
namespace batchimport {

enum class ExportResult {
    Exported,  // "导出清单完毕" has been shown
    Nothing,   // the batch is empty ("没有记录可以导出"), or no name was chosen
    Refused,   // the name, the target or a record cannot be written; said why
    Failed,    // "文件读写错误，导出清单失败"; a file already there is unchanged
};

// The list formats an export writes, by the name's extension.
enum class ListFormat { Csv, Xlsx, Unknown };
ListFormat listFormat(const QString& path);

// Writes the rows of `query` (one column per layout column, in its order;
// amounts as yuan with two decimals, as fen_to_yuan gives them) to `path`
// under the layout's headings:
// - ".csv": code page 936, CR LF, fields separated by "," without quoting; a
//   record that such a list cannot carry (a comma, quote or line break in a
//   field, a character outside code page 936) is refused by its number;
// - ".xlsx": one worksheet, identifiers and other texts as text cells in
//   text-formatted columns, amounts as numbers shown with two decimals.
// Never over the store; written aside and renamed into place, readable by the
// owner only.
// `choosePath` is asked once the batch is known to hold records; the empty
// text ends the export without a word (the chooser was closed).
ExportResult exportList(DBAccess& db, UserInterface& ui, const std::function<QString()>& choosePath,
                        const ListLayout& layout, const QString& query);

}  // namespace batchimport
