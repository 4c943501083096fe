#pragma once

#include "batch/WrittenFiles.h"

// Checks a file of the register again: its bytes against the SHA-256 the
// register recorded when it was written, and, where it can still be read,
// the upload-file check of the companion's verify. A changed file is reported
// as changed even when its signature holds: another signed file in its place
// is not the file that was written.
writtenfiles::Recheck recheckWrittenFile(const writtenfiles::WrittenFile& file);
