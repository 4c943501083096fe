#pragma once

#include <QString>
#include <functional>

#include "batch/BatchImport.h"
#include "batch/ListCheck.h"
#include "batch/ListExport.h"

struct AppContext;
class DBAccess;
class UserInterface;

// Replacing the whole batch: from a comma-separated list (payees only, the payer
// chosen afterwards) or from an upload file written by the transfer writer.
namespace transfer {

// The shared steps, and for the list import the step without a payer account.
struct ImportSteps : batchimport::ImportSteps {
    // List import only: there is no payer account yet; runs after the message
    // (the desktop shows the payer-account tab). After a list import,
    // `afterCommit` also chooses the batch payer.
    std::function<void()> noPayerAccount;
    // List import only: the batch payer chosen beforehand (the companion's
    // --payer). It gets the payer dialog's checks before the batch is cleared,
    // and the records are stored with it in the import's transaction. Empty:
    // the placeholder payer, replaced by the dialog afterCommit opens.
    QString payerAccNo;
};

enum class ImportResult {
    Imported,        // committed; "导入批量付款文件完毕" has been shown
    Cancelled,       // the question was answered with Cancel
    NoFile,          // no file chosen
    NoPayerAccount,  // list import: no payer account to pay from
    PayerRefused,    // list import: the payer chosen beforehand was refused
    Unreadable,      // file load: not an XML document ("文本错误")
    Stopped,         // a record was refused; the previous batch is unchanged
    Failed,  // "文件读写错误，导入批量付款文件失败"; the previous batch is unchanged
    Refused,  // the team store keeps the batch as it is (its state, the role); said why
};

// The transfer list: 7 columns, records up to line 200.
const batchimport::ListLayout& transferListFileLayout();

// "导出清单": the batch as a transfer list (.csv or .xlsx by the name), in entry
// order. The payer is not part of the list: it is chosen again on import.
batchimport::ExportResult exportTransferList(DBAccess& db, UserInterface& ui,
                                             const std::function<QString()>& choosePath);

// "导入批量转账清单（.csv）": every record of the list becomes an instruction with
// the placeholder payer, payees not yet maintained are added, all in one
// transaction. At most 199 records (a record on line 201 or later aborts).
// The import-in-progress flag of `ctx` is set while it runs.
ImportResult importTransferList(AppContext& ctx, const ImportSteps& steps);

// "上传文件导入": every `Record` of a transfer upload file becomes an instruction,
// payer accounts not yet maintained are added, all in one transaction. At most
// 32,767 records.
ImportResult loadTransferFile(AppContext& ctx, const ImportSteps& steps);

// "检查清单…": every record of a transfer list through the import's own
// checks, each refusal reported with the import's message; the store is only
// read.
batchimport::ListCheckReport checkTransferList(DBAccess& db, const QString& path);

}  // namespace transfer
