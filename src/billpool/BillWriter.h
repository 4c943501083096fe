#pragma once

#include <QString>

#include "billpool/BillLists.h"
#include "uploadfile/WriterRun.h"

struct AppContext;

// The bill-pool upload files ("pjz", root BPFile): one layout for both
// batches, which differ in which record elements carry values.
namespace billpool {

WriterProfile billWriterProfile(BillKind kind);

// Writes the whole batch of `kind` into one signed upload file. `input`
// carries what the tab shows (grid rows, row 1 column 1, panels 2 and 4). The
// store is not changed.
WriterOutcome writeBillFile(AppContext& ctx, BillKind kind, const WriterInput& input,
                            const SigningComponentFactory& factory, QString* writtenPath = nullptr);

}  // namespace billpool
