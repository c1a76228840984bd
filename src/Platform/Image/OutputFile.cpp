/*
 * Writes a file through its descriptor and turns failed system calls on the way into file errors.
 * Append is a WriteAt at m_size, the end of what has been written so far.
 */
#include "Platform/Image/OutputFile.h"

#include "Platform/Image/ImageErrors.h"
#include "Platform/Objects/SafeFileWrite.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Image
{
int OpenEmptyFile(const CUnicodeString& path, int access)
{
    const int fd = ::open(QFile::encodeName(path).constData(), access | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        ThrowSystemFileError(errno, path);
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || (status.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        ThrowSystemFileError(error, path);
    }
    // Not synced here: the safe write of the file that names it (the workspace) puts it on the disk.
    FileSystem::NoteWrittenFile(path);
    return fd;
}

COutputFile::COutputFile(const CUnicodeString& path) : m_path(path), m_fd(OpenEmptyFile(path, O_WRONLY))
{
}

COutputFile::~COutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void COutputFile::Append(const void* data, size_t size)
{
    WriteAt(m_size, data, size);
}

void COutputFile::WriteAt(int64_t offset, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, bytes, size, off_t(offset));
        // A signal came before anything was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno and would repeat for ever, so it is reported as a full disk.
        if (written <= 0)
            ThrowSystemFileError(written < 0 ? errno : ENOSPC, m_path);
        bytes += written;
        offset += written;
        size -= size_t(written);
        // Overwriting earlier bytes must not shrink the size: 4 bytes written at 8 into a file of
        // 100 leave it at 100.
        m_size = std::max(m_size, offset);
    }
}

void COutputFile::Truncate(int64_t size)
{
    PY_ASSERT(size >= 0 && size <= m_size);
    if (::ftruncate(m_fd, off_t(size)) != 0)
        ThrowSystemFileError(errno, m_path);
    m_size = size;
}
} // namespace Image
