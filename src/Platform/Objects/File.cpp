/*
 * Wraps a POSIX descriptor in unbuffered calls and turns their failures into exceptions that carry
 * the path. Open stores the descriptor in m_fd only after its checks and lock have succeeded;
 * reading, writing and positioning assert that it is set, and Close resets it to -1, after which
 * the object can be opened again. Reads, writes and seeks share the one file position the kernel
 * keeps for the descriptor.
 */
#include "Platform/Objects/File.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

CFile::CFile(const CUnicodeString& path, unsigned flags)
{
    Open(path, flags);
}

CFile::~CFile()
{
    // Calls ::close directly because Close can throw, which a destructor must not.
    if (m_fd >= 0)
        ::close(m_fd);
}

void CFile::Open(const CUnicodeString& path, unsigned flags)
{
    PY_ASSERT(m_fd < 0 && (flags & OpenReadWrite) != 0);
    // Set before anything can fail, since ThrowErrno takes the path from here.
    m_path = path;
    int oflags = O_CLOEXEC;
    // Compares both bits, as a plain mask test would also accept read or write alone.
    if ((flags & OpenReadWrite) == OpenReadWrite)
        oflags |= O_RDWR;
    else
        oflags |= (flags & OpenWrite) ? O_WRONLY : O_RDONLY;
    if (flags & OpenCreate) {
        PY_ASSERT(flags & OpenWrite);
        oflags |= O_CREAT;
        if (!(flags & OpenNoTruncate))
            oflags |= O_TRUNC;
    }
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ThrowErrno(errno);

    struct stat info
    {
    };
    // Opening a folder for reading succeeds on Linux, so it is refused here rather than at the
    // first read.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        ThrowErrno(EISDIR);
    }
    if (flags & (ShareDenyWrite | ShareExclusive)) {
        // Readers that deny writing share a lock and can coexist; a writer takes an exclusive one
        // even with ShareDenyWrite alone.
        const int lock = (flags & ShareExclusive) || (flags & OpenWrite) ? LOCK_EX : LOCK_SH;
        int result;
        do {
            result = ::flock(fd, lock | LOCK_NB);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            // Saved first because ::close may overwrite errno.
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                ThrowFileException(error, path, Messages::Text(QStringLiteral("ERR_FILE_LOCKED")));
            ThrowErrno(error);
        }
    }
    // Every failure above has closed fd itself, so a throwing Open leaves the object closed.
    m_fd = fd;
}

bool CFile::IsOpen() const
{
    return m_fd >= 0;
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    // Cleared before closing, so that after a throw the destructor does not close a number the
    // system may have reused.
    const int fd = std::exchange(m_fd, -1);
    // The descriptor is gone after close() even when it reports an error, so it is never retried.
    if (::close(fd) < 0 && errno != EINTR)
        ThrowErrno(errno);
}

int64_t CFile::Read(void* buffer, int64_t count)
{
    PY_ASSERT(m_fd >= 0 && count >= 0 && (buffer || count == 0));
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // The kernel may deliver less than asked: for 10 bytes it may give 6, and the next round
        // asks for 4 at out + 6.
        const ssize_t n = ::read(m_fd, out + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void CFile::ReadExact(void* buffer, int64_t count)
{
    // Read is virtual, so a derived class's storage serves this too; after a short read the
    // position has already moved.
    if (Read(buffer, count) != count)
        ThrowFileException(0, m_path, Messages::Text(QStringLiteral("ERR_FILE_END_OF_FILE")));
}

void CFile::Write(const void* buffer, int64_t count)
{
    PY_ASSERT(m_fd >= 0 && count >= 0 && (buffer || count == 0));
    const auto* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, size_t(count - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        // Without this a write that makes no progress would loop forever.
        if (n == 0)
            ThrowErrno(EIO);
        done += n;
    }
}

int64_t CFile::Seek(int64_t offset, TSeekFrom from)
{
    PY_ASSERT(m_fd >= 0);
    const int whence = from == SeekBegin ? SEEK_SET : from == SeekCurrent ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(m_fd, off_t(offset), whence);
    if (position < 0)
        ThrowErrno(errno);
    return position;
}

int64_t CFile::GetPosition() const
{
    PY_ASSERT(m_fd >= 0);
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0)
        ThrowErrno(errno);
    return position;
}

int64_t CFile::GetLength() const
{
    PY_ASSERT(m_fd >= 0);
    struct stat info
    {
    };
    if (::fstat(m_fd, &info) < 0)
        ThrowErrno(errno);
    return info.st_size;
}

void CFile::SetLength(int64_t length)
{
    PY_ASSERT(m_fd >= 0 && length >= 0);
    int result;
    do {
        result = ::ftruncate(m_fd, off_t(length));
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        ThrowErrno(errno);
}

void CFile::Flush()
{
    PY_ASSERT(m_fd >= 0);
    // EINVAL and EROFS mean that the descriptor does not support syncing, which is not treated as
    // a failure.
    if (::fsync(m_fd) < 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

void CFile::StartWriteBack()
{
    PY_ASSERT(m_fd >= 0);
    // Only a hint to the kernel: a failure here leaves the data to the later sync.
    ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void CFile::ThrowErrno(int error) const
{
    FileSystem::ThrowSystemError(error, m_path);
}
