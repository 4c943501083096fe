#pragma once

#include <QString>
#include <functional>

struct AppContext;

// Replacing the whole batch: from a comma-separated list (payees only, the payer
// chosen afterwards) or from an upload file written by the transfer writer.
namespace transfer {

// The steps a person takes part in, in the order they come. The desktop asks
// its chooser and reloads its grid here; the command-line companion passes a
// fixed path and prints.
struct ImportSteps {
    // The list shows instructions: ask before they are replaced.
    bool listShowsData = false;
    // After the question: the file to read; the empty text when none was chosen.
    std::function<QString()> chooseFile;
    // List import only: there is no payer account yet; runs after the message
    // (the desktop shows the payer-account tab).
    std::function<void()> noPayerAccount;
    // List import only: the batch payer chosen beforehand (the companion's
    // --payer). It gets the payer dialog's checks before the batch is cleared,
    // and the records are stored with it in the import's transaction. Empty:
    // the placeholder payer, replaced by the dialog afterCommit opens.
    QString payerAccNo;
    // After the commit, before the closing message: reload the list (and, after
    // a list import, choose the batch payer).
    std::function<void()> afterCommit;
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
