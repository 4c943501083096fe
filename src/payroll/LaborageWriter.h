#pragma once

#include <QString>

#include "uploadfile/WriterRun.h"

struct AppContext;

// The payroll upload file ("dfz", root GZFile): the writer profile of the
// batch and the run that writes and signs it.
namespace payroll {

WriterProfile laborageWriterProfile();

// Writes every payroll row into one signed upload file. `input` carries what
// the list shows (grid rows, row 1 column 1, panels 2 and 4). A row whose
// account has no employee in the register stops the run before any file is
// created: the file's summary would count a record the file does not carry.
// The store is not changed.
WriterOutcome writeLaborageFile(AppContext& ctx, const WriterInput& input,
                                const SigningComponentFactory& factory,
                                QString* writtenPath = nullptr);

}  // namespace payroll
