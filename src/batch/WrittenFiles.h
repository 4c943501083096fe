#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class DBAccess;
class UserInterface;

// The register of written upload files (table written_file): every file a
// writer run completed, recorded after it was put in place. It tells when a
// batch was already written, so that one batch is not uploaded twice.
namespace writtenfiles {

struct WrittenFile {
    QString dataSet;  // "transfers", "payroll", "bills-received", "bills-issued"
    QString path;
    QDateTime writtenAt;
    int recordCount = 0;
    std::optional<qint64> totalFen;
    QString fileSha256;     // of the file's bytes, hexadecimal
    QString digestText;     // the text that was signed
    QString contentSha256;  // of the batch's records and totals (batch::scanBatch)
    // The audit trail's last hash once the file was entered there: the
    // register names the point of the trail it belongs to. Empty for files
    // registered before the trail.
    QString auditHash;
};

// Adds a file to the register under its absolute path, as it names the file
// from any folder later; false when the store refused (its lastError() says
// why).
bool record(DBAccess& db, const WrittenFile& file);

// The latest file written from a batch with this content; nothing when none
// was, or when the register cannot be read.
std::optional<WrittenFile> lastWithContent(DBAccess& db, const QString& dataSet,
                                           const QString& contentSha256);

// The register, newest first; only `dataSet`'s files when it is not empty.
// Nothing when it cannot be read.
std::optional<QList<WrittenFile>> history(DBAccess& db, const QString& dataSet = {});

// What became of a registered file: still there with the bytes written, there
// with other bytes, or gone (also when it cannot be read).
enum class FileState { Present, Changed, Missing };
FileState fileState(const WrittenFile& file);
// "存在", "已改变", "已不存在"
QString fileStateText(FileState state);

// What checking a registered file again found: its state against the
// register and, where it could be read, the upload-file check (the one the
// companion's verify runs), told in one message.
struct Recheck {
    FileState state = FileState::Missing;
    bool verified = false;  // the upload-file check passed
    QString failure;        // else the first thing it found that does not hold
    QString message;
    // The file is the one written and its signature holds.
    bool passed() const { return state == FileState::Present && verified; }
};
// "文件与生成时一致，签名验证通过", "文件已改变：PATH…", "文件已不存在：PATH".
QString recheckMessage(const WrittenFile& file, FileState state, bool verified,
                       const QString& failure);

// Opens the folder the file was written to in the desktop's file manager; a
// folder that is gone or cannot be opened is said. False then.
bool openFolder(UserInterface& ui, const WrittenFile& file);

// Why the data set's files cannot be loaded back into its batch (a bill
// batch is loaded from its list only); empty for transfers and payroll.
QString noLoadReason(const QString& dataSet);
// Why this file must not be loaded back: its data set has no file load, or
// the file is no longer the one written (`state`). Empty when it may.
QString loadRefusal(const WrittenFile& file, FileState state);

// "该批次已于 yyyy-mm-dd hh:mm 生成过上传文件 NAME，是否再次生成？"
QString repeatQuestion(const WrittenFile& earlier);

// The time as the register and its lists show it: yyyy-MM-dd hh:mm.
QString shownTime(const QDateTime& time);

}  // namespace writtenfiles
