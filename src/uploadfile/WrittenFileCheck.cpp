/*
 * Settles the state first and runs the upload-file check only for a file that is not missing, so a
 * missing one gets its message from the default verified and failure.
 */
#include "uploadfile/WrittenFileCheck.h"

#include "uploadfile/UploadFileCheck.h"

writtenfiles::Recheck recheckWrittenFile(const writtenfiles::WrittenFile& file) {
    writtenfiles::Recheck result;
    result.state = writtenfiles::fileState(file);
    if (result.state != writtenfiles::FileState::Missing) {
        const UploadFileCheck check = checkUploadFile(file.path);
        result.verified = check.ok;
        result.failure = check.failure;
    }
    result.message =
        writtenfiles::recheckMessage(file, result.state, result.verified, result.failure);
    return result;
}
