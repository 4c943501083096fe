/*
 * Writes and reads the rows that tell which upload files were produced, and later compares a file
 * on disk with its row. record() and the two query functions share one column list, and readRow()
 * turns a row back into a WrittenFile. fileState() hashes the file again, and its verdict drives
 * the recheck message and the refusal to load a file back. The functions keep no state between
 * calls: what lasts is in the table and on the disk.
 */
#include "batch/WrittenFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "batch/DataSets.h"
#include "common/Sha256.h"
#include "common/UserInterface.h"
#include "store/DBAccess.h"

namespace writtenfiles {

namespace {

// Both record() and readRow() use this format. Rows stored in another one would no longer parse
// and would come back with an invalid time.
const QString kStoredTime = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// The order counts for record(), whose nine placeholders and nine values follow it; readRow()
// fetches by name, so a column added here must be added in both.
const QString kColumns = QStringLiteral(
    "data_set,file_path,written_at,record_count,total_amt,file_sha256,digest_text,"
    "content_sha256,audit_hash");

// Expects `rs` to stand on a row.
WrittenFile readRow(const RecordSet& rs) {
    WrittenFile file;
    file.dataSet = rs.text(QStringLiteral("data_set"));
    file.path = rs.text(QStringLiteral("file_path"));
    file.writtenAt = QDateTime::fromString(rs.text(QStringLiteral("written_at")), kStoredTime);
    file.recordCount = rs.value(QStringLiteral("record_count")).toInt();
    // A NULL total leaves totalFen unset, which is different from a recorded total of 0.
    if (!rs.isNull(QStringLiteral("total_amt")))
        file.totalFen = rs.value(QStringLiteral("total_amt")).toLongLong();
    file.fileSha256 = rs.text(QStringLiteral("file_sha256"));
    file.digestText = rs.text(QStringLiteral("digest_text"));
    file.contentSha256 = rs.text(QStringLiteral("content_sha256"));
    file.auditHash = rs.text(QStringLiteral("audit_hash"));
    return file;
}

// Keeps the order the query gave; an empty result gives an empty list.
QList<WrittenFile> readRows(RecordSet& rs) {
    QList<WrittenFile> files;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) files << readRow(rs);
    return files;
}

}  // namespace

// A relative path is resolved against the current folder at the time of this call, so that must
// still be the folder the file was written from.
bool record(DBAccess& db, const WrittenFile& file) {
    // An unset total and an empty audit hash are stored as typed NULLs, so "not known" is not
    // mixed up with 0 or with a hash.
    return db.insert(
        QStringLiteral("insert into written_file(") + kColumns +
            QStringLiteral(") values(?,?,?,?,?,?,?,?,?)"),
        {file.dataSet, QFileInfo(file.path).absoluteFilePath(),
         file.writtenAt.toString(kStoredTime), file.recordCount,
         file.totalFen ? QVariant(*file.totalFen) : QVariant(QMetaType(QMetaType::LongLong)),
         file.fileSha256, file.digestText, file.contentSha256,
         file.auditHash.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                  : QVariant(file.auditHash)});
}

// Latest means the highest id, not the latest written_at, so a clock set back between two runs
// does not change the answer.
std::optional<WrittenFile> lastWithContent(DBAccess& db, const QString& dataSet,
                                           const QString& contentSha256) {
    auto rs = db.query(QStringLiteral("select ") + kColumns +
                           QStringLiteral(" from written_file where data_set=? and "
                                          "content_sha256=? order by id desc limit 1"),
                       {dataSet, contentSha256});
    if (!rs || rs->eof()) return std::nullopt;
    return readRow(*rs);
}

// A readable register without matching rows gives an empty list; nullopt is kept for a failed
// query.
std::optional<QList<WrittenFile>> history(DBAccess& db, const QString& dataSet) {
    auto rs = dataSet.isEmpty()
                  ? db.query(QStringLiteral("select ") + kColumns +
                             QStringLiteral(" from written_file order by id desc"))
                  : db.query(QStringLiteral("select ") + kColumns +
                                 QStringLiteral(" from written_file where data_set=? order by "
                                                "id desc"),
                             {dataSet});
    if (!rs) return std::nullopt;
    return readRows(*rs);
}

// Reads in pieces of 256 KiB, so memory use does not grow with the file. A folder under the
// recorded name counts as Missing.
FileState fileState(const WrittenFile& file) {
    QFile bytes(file.path);
    if (!QFileInfo(file.path).isFile() || !bytes.open(QIODevice::ReadOnly))
        return FileState::Missing;
    Sha256 hash;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = bytes.read(chunk.data(), chunk.size());
        // A read that breaks off says nothing about the remaining bytes, so the file is not called
        // Changed.
        if (got < 0) return FileState::Missing;
        if (got == 0) break;
        // Only the first `got` bytes are valid: a 600 KiB file may come as 256, 256 and 88 KiB,
        // and the rest of the buffer is left from the round before.
        hash.addData(QByteArrayView(chunk.constData(), got));
    }
    // The digest computed here is lower-case hex; the recorded one may be in either case.
    return QString::fromLatin1(hash.result().toHex())
                       .compare(file.fileSha256, Qt::CaseInsensitive) == 0
               ? FileState::Present
               : FileState::Changed;
}

QString fileStateText(FileState state) {
    switch (state) {
        case FileState::Present:
            return QStringLiteral("存在");
        case FileState::Changed:
            return QStringLiteral("已改变");
        case FileState::Missing:
            return QStringLiteral("已不存在");
    }
    return {};
}

// `failure` is used only when `verified` is false, and a missing file makes both irrelevant.
QString recheckMessage(const WrittenFile& file, FileState state, bool verified,
                       const QString& failure) {
    const QString path = QDir::toNativeSeparators(file.path);
    switch (state) {
        case FileState::Present:
            return verified ? QStringLiteral("文件与生成时一致，签名验证通过")
                            : QStringLiteral("文件与生成时一致，但签名验证未通过：") + failure;
        case FileState::Changed:
            // A valid signature does not make it the file that was written:
            // another signed file may have been put in its place.
            return QStringLiteral("文件已改变：") + path +
                   QStringLiteral("\n文件的SHA-256与生成时记录的不同；") +
                   (verified ? QStringLiteral("签名验证通过，但已不是当时生成的文件")
                             : QStringLiteral("签名验证未通过：") + failure);
        case FileState::Missing:
            return QStringLiteral("文件已不存在：") + path;
    }
    return {};
}

// Checks the folder and not the file, so the folder still opens after the file itself was moved
// away.
bool openFolder(UserInterface& ui, const WrittenFile& file) {
    const QString folder = QFileInfo(file.path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        ui.message(QStringLiteral("文件夹已不存在：") + QDir::toNativeSeparators(folder));
        return false;
    }
    if (!ui.openUrl(QUrl::fromLocalFile(folder))) {
        ui.message(QStringLiteral("无法打开文件夹：") + QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}

// A name that findDataSet() does not know is refused with the same text.
QString noLoadReason(const QString& dataSet) {
    const batch::DataSet* set = batch::findDataSet(dataSet);
    if (set && (set->id == batch::DataSetId::Transfers || set->id == batch::DataSetId::Payroll))
        return {};
    return QStringLiteral("票据池的上传文件不能导入到批次，票据批次请从清单导入");
}

// The data set is judged first: for a bill file the reason is the same whatever `state` says.
QString loadRefusal(const WrittenFile& file, FileState state) {
    if (const QString why = noLoadReason(file.dataSet); !why.isEmpty()) return why;
    const QString path = QDir::toNativeSeparators(file.path);
    switch (state) {
        case FileState::Present:
            return {};
        case FileState::Changed:
            return QStringLiteral("文件已改变，不能导入到批次：") + path;
        case FileState::Missing:
            return QStringLiteral("文件已不存在，不能导入到批次：") + path;
    }
    return {};
}

// The seconds are dropped, and an invalid time gives an empty text.
QString shownTime(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

QString repeatQuestion(const WrittenFile& earlier) {
    return QStringLiteral("该批次已于 ") + shownTime(earlier.writtenAt) +
           QStringLiteral(" 生成过上传文件 ") + QDir::toNativeSeparators(earlier.path) +
           QStringLiteral("，是否再次生成？");
}

}  // namespace writtenfiles
