#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "batch/BatchImport.h"
#include "batch/ListSource.h"

// The whole-list check: every record of a list handed to the import's own
// handler against a CheckTarget, every refusal collected instead of stopping
// at the first. Nothing is stored.
namespace batchimport {

struct ListProblem {
    int n = 0;        // the record's number, as the import's messages give it
    int lineNo = 0;   // the line of the file
    QString message;  // what the import would show (several joined by a line end)
};

struct ListCheckReport {
    bool read = false;  // false: the file could not be read, see `failure`
    QString failure;
    int records = 0;      // records looked at
    int fileRecords = 0;  // records the file holds, also beyond the limit
    int maxRecords = 0;   // records a list may hold when it has no empty line
    QString sheet;        // the worksheet read; empty for a text list
    QList<ListProblem> problems;
    bool passed() const { return read && problems.isEmpty(); }
};

// The closing line of a check: how many records were checked and how many
// were refused, the records of a list beyond its limit and the worksheet
// read. The desktop and the companion show the same words.
QString checkSummary(const ListCheckReport& report);

// How a data set numbers its records in its messages.
enum class RecordNumbering { ByRecord, ByLine };

// Reads the whole list and hands every record to `checkRecord` (the import's
// handler of one record, against a CheckTarget), collecting every refusal
// instead of stopping at the first. A record the import would not expect (an
// amount that is no number at all) is reported with `readFailure`. The list is
// read as the import reads it, so the check ends where the import's limit of
// lines does, with the same message.
ListCheckReport checkList(
    const QString& path, const ListLayout& layout, const QString& readFailure,
    RecordNumbering numbering,
    const std::function<RecordVerdict(const ListRecord&, int n)>& checkRecord);

}  // namespace batchimport
