#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

class UserInterface;

// Where the upload-file writers and the master-data exports put what they
// save. Two rules hold for every save:
// - the store itself is never a target: writing over it would destroy every
//   batch and all master data at once;
// - an existing file is replaced only by a complete new one, so a run that
//   fails or is killed leaves the previous file as it was.

// "所选文件是正在使用的数据库文件…": the refusal of a save over the store.
extern const QString kSaveOverStoreRefused;

// True when both paths name one existing file, however they are spelt: through
// symbolic or hard links, relative parts or doubled separators.
bool isSameFile(const QString& path, const QString& other);

// False, after showing kSaveOverStoreRefused, when one of `paths` is the store
// at `storePath`. Called before anything is opened.
bool checkSaveTargets(UserInterface& ui, const QString& storePath, const QStringList& paths);

// A file written beside its target and renamed over it by commit(), with mode
// 0600. Until then
// the target keeps its old content; cancel() (also on destruction without a
// commit) removes only what this file wrote aside. A target that exists and is
// not a plain file (a device or a pipe) cannot be renamed over: it is written
// in place, and never removed.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // `buffered` for a writer of many small pieces (the PDF writer); the
    // upload writers hand over large chunks and write them unbuffered.
    bool open(bool buffered = false);
    // The file being written, for a writer that takes a device; valid while
    // open.
    QFileDevice& device();
    // False when not every byte was written.
    bool write(QByteArrayView bytes);
    // False once opening or a write has failed.
    bool ok() const { return m_ok; }
    // Puts the new content in place; false when anything failed on the way.
    bool commit();
    void cancel();

private:
    QString m_path;
    QSaveFile m_aside;
    QFile m_inPlace;
    bool m_writeInPlace = false;
    bool m_open = false;
    bool m_ok = false;
};
