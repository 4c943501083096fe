#pragma once

#include <QString>
#include <functional>

#include "batch/BatchImport.h"

struct AppContext;

// Replacing the whole batch: from a comma-separated list (payees only, the payer
// chosen afterwards) or from an upload file written by the transfer writer.
namespace transfer {

// The shared steps, and for the list import the step without a payer account.
struct ImportSteps : batchimport::ImportSteps {
    // List import only: there is no payer account yet; runs after the message
    // (the desktop shows the payer-account tab). After a list import,
    // `afterCommit` also chooses the batch payer.
    std::function<void()> noPayerAccount;
};

enum class ImportResult {
    Imported,        // committed; "导入批量付款文件完毕" has been shown
    Cancelled,       // the question was answered with Cancel
    NoFile,          // no file chosen
    NoPayerAccount,  // list import: no payer account to pay from
    Unreadable,      // file load: not an XML document ("文本错误")
    Stopped,         // a record was refused; the previous batch is unchanged
    Failed,  // "文件读写错误，导入批量付款文件失败"; the previous batch is unchanged
};

// "导入批量转账清单（.csv）": every record of the list becomes an instruction with
// the placeholder payer, payees not yet maintained are added, all in one
// transaction. At most 199 records (a record on line 201 or later aborts).
// The import-in-progress flag of `ctx` is set while it runs.
ImportResult importTransferList(AppContext& ctx, const ImportSteps& steps);

// "上传文件导入": every `Record` of a transfer upload file becomes an instruction,
// payer accounts not yet maintained are added, all in one transaction. At most
// 32,767 records.
ImportResult loadTransferFile(AppContext& ctx, const ImportSteps& steps);

}  // namespace transfer
