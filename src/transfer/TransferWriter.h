#pragma once

#include <QString>

#include "uploadfile/WriterRun.h"

struct AppContext;

// The transfer upload file ("plz", root BPFile): the writer profile of the batch
// and the run that writes and signs it.
namespace transfer {

// The refusal of a batch whose instructions still have the import's
// placeholder payer.
inline const QString kChoosePayerFirst = QStringLiteral(
    "批量付款人账号尚未选择，请先点击“付款人账号选择”选择付款人账号，再生成上传文件");

// The signing prompt for a batch paid from `batchPayerAccNo`: personal accounts
// (19 characters) and 22-character accounts with "1" in 12th place sign with
// any certificate, other accounts with the enterprise's bookkeeper certificate.
QString signingPrompt(const QString& batchPayerAccNo);

// The profile for the batch paid from `batchPayerAccNo`: the data set's
// writer and totals queries, and the refusal of a batch still paid from the
// import's placeholder (kChoosePayerFirst).
WriterProfile transferWriterProfile(const QString& batchPayerAccNo);

// Writes every instruction of the batch into one signed upload file. `input`
// carries what the list shows (grid rows, row 1 column 1, panels 2 and 4); the
// signing prompt follows the batch payer account of `ctx`. A batch still paid
// from the import's placeholder is refused (kChoosePayerFirst) before anything
// is asked. The store is not changed.
WriterOutcome writeTransferFile(AppContext& ctx, const WriterInput& input,
                                const SigningComponentFactory& factory,
                                QString* writtenPath = nullptr);

}  // namespace transfer
