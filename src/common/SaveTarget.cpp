#include "common/SaveTarget.h"

#include <sys/stat.h>

#include <QFileInfo>

#include "common/UserInterface.h"

const QString kSaveOverStoreRefused =
    QStringLiteral("所选文件是正在使用的数据库文件，不能用于保存，请选择其他文件名");

namespace {

// The file a path leads to, links followed.
bool fileIdentity(const QString& path, dev_t* device, ino_t* inode) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
}

}  // namespace

bool isSameFile(const QString& path, const QString& other) {
    dev_t device1 = 0, device2 = 0;
    ino_t inode1 = 0, inode2 = 0;
    return fileIdentity(path, &device1, &inode1) && fileIdentity(other, &device2, &inode2) &&
           device1 == device2 && inode1 == inode2;
}

bool checkSaveTargets(UserInterface& ui, const QString& storePath, const QStringList& paths) {
    for (const QString& path : paths) {
        if (isSameFile(path, storePath)) {
            ui.message(kSaveOverStoreRefused);
            return false;
        }
    }
    return true;
}

ReplacingFile::ReplacingFile(const QString& path) : m_path(path), m_aside(path), m_inPlace(path) {
    // Never fall back to writing the target directly: that is what lost the
    // previous file when a run failed half-way.
    m_aside.setDirectWriteFallback(false);
}

ReplacingFile::~ReplacingFile() { cancel(); }

QFileDevice& ReplacingFile::device() {
    if (m_writeInPlace) return m_inPlace;
    return m_aside;
}

bool ReplacingFile::open(bool buffered) {
    // Renaming over a device node would put a plain file in its place.
    const QFileInfo target(m_path);
    m_writeInPlace = target.exists() && !target.isFile() && !target.isDir();
    const QIODevice::OpenMode mode =
        buffered ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Unbuffered;
    m_open = m_writeInPlace ? m_inPlace.open(mode) : m_aside.open(mode);
    // Upload files and exports hold names, accounts and identity numbers:
    // readable by their owner only, whatever the umask or an older file's
    // mode (which QSaveFile would otherwise copy).
    if (m_open && !m_writeInPlace && ::fchmod(m_aside.handle(), S_IRUSR | S_IWUSR) != 0) {
        m_aside.cancelWriting();
        m_aside.commit();
        m_open = false;
    }
    m_ok = m_open;
    return m_ok;
}

bool ReplacingFile::write(QByteArrayView bytes) {
    if (!m_ok) return false;
    if (bytes.isEmpty()) return true;
    m_ok = device().write(bytes.data(), bytes.size()) == bytes.size();
    return m_ok;
}

bool ReplacingFile::commit() {
    if (!m_open) return false;
    m_open = false;
    if (m_writeInPlace) {
        if (m_ok) m_ok = m_inPlace.flush();
        m_inPlace.close();
        if (m_inPlace.error() != QFileDevice::NoError) m_ok = false;
        return m_ok;
    }
    if (!m_ok) {
        m_aside.cancelWriting();
        m_aside.commit();  // only discards what was written aside
        return false;
    }
    m_ok = m_aside.commit();
    return m_ok;
}

void ReplacingFile::cancel() {
    if (!m_open) return;
    m_open = false;
    m_ok = false;
    if (m_writeInPlace) {
        m_inPlace.close();
        return;
    }
    m_aside.cancelWriting();
    m_aside.commit();
}
