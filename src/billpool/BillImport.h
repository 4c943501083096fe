#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "batch/BatchImport.h"
#include "batch/ListCheck.h"
#include "batch/ListExport.h"
#include "billpool/BillLists.h"

struct AppContext;
class DBAccess;
class UserInterface;

// "上传文件导入" of the two bill tabs: the whole batch is replaced by the records
// of a comma-separated list, in one transaction. Bills received fill
// billpayment (4 fields a line), bills issued billoutpayment (6 fields a line);
// the other batch is never touched.
namespace billpool {

// The steps a person takes part in, as for every batch import.
using BillImportSteps = batchimport::ImportSteps;

enum class BillImportResult {
    Imported,   // committed; "导入批量票据文件完毕" has been shown
    Cancelled,  // the question was answered with Cancel
    NoFile,     // "未选择导入文件"
    Stopped,    // a record was refused; the previous batch is unchanged
    Failed,  // "文件读写错误，导入批量票据文件失败"; the previous batch is unchanged
    Refused,  // the team store keeps the batch as it is (its state, the role); said why
};

// A record may stand at most on this line of the list, the heading and empty
// lines counted: 200 records when the list has no empty line.
constexpr int kLastBillListLine = 201;

// The list of bills received (4 columns) or issued (6 columns).
const batchimport::ListLayout& billListFileLayout(BillKind kind);

// "导出清单": the batch of `kind` as its list (.csv or .xlsx by the name), in
// list order.
batchimport::ExportResult exportBillList(DBAccess& db, UserInterface& ui, BillKind kind,
                                         const std::function<QString()>& choosePath);

// Checks and stores one record of the list, given as its cleaned fields,
// through `target`: into the import's transaction, or only checked (the
// whole-list check). `n` is the record's number among the records (1 for the
// first after the heading, empty lines not counted), `lineNo` its line in the
// file; `billNos` holds the bill numbers of the records taken so far in this
// run. Gives what the import does next: go on, stop with the numbered message,
// or end through the read-failure path (an amount that is no number).
batchimport::RecordVerdict storeBillRecord(batchimport::RecordTarget& target, BillKind kind,
                                           const QStringList& fields, int n, int lineNo,
                                           QSet<QString>& billNos);

// "检查清单…": every record of a bill list through the import's own checks,
// each refusal reported with the import's message. The store is not touched.
batchimport::ListCheckReport checkBillList(BillKind kind, const QString& path);

// Replaces the batch of `kind` by the list the person chooses. The
// import-in-progress flag of `ctx` is set while it runs.
BillImportResult importBillList(AppContext& ctx, BillKind kind, const BillImportSteps& steps);

}  // namespace billpool
