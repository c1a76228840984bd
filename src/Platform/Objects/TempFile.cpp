/*
 * Creates uniquely named temporary files and keeps a set of their paths, so that those left over
 * can be unlinked together. NewFile registers a path once its file exists; Delete and
 * MakePermanent drop it only after the removal or move succeeded, so a throw leaves it registered.
 * The mutex guards the set alone and is not held during file system calls.
 */
#include "Platform/Objects/TempFile.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CTempFileRegistry::~CTempFileRegistry()
{
    DeleteAll();
}

CUnicodeString CTempFileRegistry::NewFile(const CUnicodeString& folder, const CUnicodeString& prefix,
                                          const CUnicodeString& extension)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const CUnicodeString name =
            prefix + QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFull, 36);
        const CUnicodeString path = FileSystem::MergePath(folder, name, extension);
        // O_EXCL fails with EEXIST on a taken name, so an existing file is never adopted.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            QMutexLocker lock(&m_mutex);
            m_files.insert(path);
            return path;
        }
        error = errno;
        // An interrupted open also uses up one of the 100 attempts.
        if (error == EINTR)
            error = EEXIST;
    }
    FileSystem::ThrowSystemError(error, FileSystem::MergePath(folder, prefix, extension));
}

void CTempFileRegistry::Delete(const CUnicodeString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) < 0 && errno != ENOENT)
        FileSystem::ThrowSystemError(errno, path);
    QMutexLocker lock(&m_mutex);
    m_files.remove(path);
}

void CTempFileRegistry::MakePermanent(const CUnicodeString& destination, const CUnicodeString& path)
{
    // IsTempFile takes the non-recursive mutex itself, so it must run before the lock below.
    PY_ASSERT(IsTempFile(path));
    FileSystem::MoveFile(destination, path);
    QMutexLocker lock(&m_mutex);
    m_files.remove(path);
}

bool CTempFileRegistry::IsTempFile(const CUnicodeString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_files.contains(path);
}

void CTempFileRegistry::DeleteAll()
{
    QSet<CUnicodeString> files;
    {
        // Swapping empties the registry at once; a path registered during the unlinking waits for
        // the next call.
        QMutexLocker lock(&m_mutex);
        files.swap(m_files);
    }
    for (const CUnicodeString& path : files)
        ::unlink(QFile::encodeName(path).constData());
}

CTempFileRegistry& TempFiles()
{
    static CTempFileRegistry registry;
    return registry;
}

void DeleteTempFileQuietly(CUnicodeString& path)
{
    if (path.isEmpty())
        return;
    try {
        DeleteTempFile(path);
    } catch (const CException&) {
    }
    // Reached after a caught failure too.
    path.clear();
}
