/*
 * Limits a folder's disk space by mounting a tmpfs over it in the constructor and detaching it in
 * the destructor; a failed mount only leaves m_mounted false. FillLeaving grows one filler file,
 * guided by fresh statvfs readings, and Free unlinks that same file to undo it.
 */
#include "Support/SmallFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
const char* const kFillerName = ".filler";

int64_t FreeBytes(const QString& root)
{
    struct statvfs info
    {
    };
    if (::statvfs(QFile::encodeName(root).constData(), &info) < 0)
        return -1;
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}
} // namespace

CSmallFileSystem::CSmallFileSystem(int64_t bytes, const QString& mountPoint)
{
    m_root = mountPoint.isEmpty() ? m_folder.path() : mountPoint;
    QDir().mkpath(m_root);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_root).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
}

CSmallFileSystem::~CSmallFileSystem()
{
    // This body runs before m_folder is destroyed, so the mount is detached before QTemporaryDir
    // removes the folder. MNT_DETACH works even while a file there is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH);
}

void CSmallFileSystem::FillLeaving(int64_t bytes)
{
    const QByteArray path = QFile::encodeName(Path(QLatin1String(kFillerName)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'f');
    // Free space is read again before each write because tmpfs allocates whole pages: a write of
    // 100 bytes can lower it by 4096.
    while (FreeBytes(m_root) > bytes) {
        const int64_t room = FreeBytes(m_root) - bytes;
        const ssize_t n = ::write(fd, block.constData(), size_t(std::min<int64_t>(room, block.size())));
        if (n <= 0)
            break;
    }
    ::close(fd);
}

void CSmallFileSystem::Free()
{
    ::unlink(QFile::encodeName(Path(QLatin1String(kFillerName))).constData());
}
