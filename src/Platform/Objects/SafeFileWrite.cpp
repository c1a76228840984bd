#include "Platform/Objects/SafeFileWrite.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem
{
namespace
{
CUnicodeString FolderOf(const CUnicodeString& path)
{
    const CUnicodeString folder = GetDrivePath(path);
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// Syncs a folder's entries (fsync), or the whole file system it lies on (syncfs).
void SyncFolder(const CUnicodeString& folder, int (*sync)(int) = ::fsync)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ThrowSystemError(errno, folder);
    const int result = sync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename is then as durable as they make it.
    if (result < 0 && error != EINVAL && error != EROFS)
        ThrowSystemError(error, folder);
}

// Creates the new file beside the target under a name no one else uses; the umask applies as for any new file.
QByteArray CreateNewFile(const CUnicodeString& path)
{
    const QByteArray prefix = QFile::encodeName(FolderOf(path)) + "/." + QFile::encodeName(GetFileName(path)) + '.';
    for (;;) {
        const QByteArray name = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST && errno != EINTR)
            ThrowSystemError(errno, path);
    }
}

// An error about the new file is told with the target's path, so that the operator learns which file
// could not be written; other errors (a source that could not be read) pass as they are.
[[noreturn]] void RethrowForTarget(const CFileException& error, const CUnicodeString& temporary,
                                   const CUnicodeString& path)
{
    if (error.Path() == temporary)
        ThrowFileException(error.ErrorCode(), path, error.Text());
    throw;
}
} // namespace

CUnicodeString NewFileBeside(const CUnicodeString& path)
{
    return QFile::decodeName(CreateNewFile(path));
}

void RenameFileDurably(const CUnicodeString& destination, const CUnicodeString& source)
{
    RenameFile(destination, source);
    SyncFolder(FolderOf(destination));
}

namespace
{
enum class TSync
{
    File,
    FileSystem,
    Later
};

void WriteFileReplacing(const CUnicodeString& path, const std::function<void(CFile& file)>& write,
                        std::optional<unsigned> permissions, TSync sync)
{
    const CUnicodeString temporaryPath = NewFileBeside(path);
    const QByteArray temporary = QFile::encodeName(temporaryPath);
    try {
        try {
            CFile file(temporaryPath, CFile::OpenWrite);
            write(file);
            if (sync == TSync::File)
                file.Flush();
            else if (sync == TSync::Later)
                file.StartWriteBack();
            file.Close();
            if (sync == TSync::FileSystem)
                SyncFolder(FolderOf(temporaryPath), ::syncfs);
            // A replaced file keeps its permissions (settings stay private to the user).
            struct stat info {};
            if (!permissions && ::stat(QFile::encodeName(path).constData(), &info) == 0)
                permissions = info.st_mode & 07777;
            if (permissions && ::chmod(temporary.constData(), mode_t(*permissions)) < 0)
                ThrowSystemError(errno, temporaryPath);
        } catch (const CFileException& error) {
            RethrowForTarget(error, temporaryPath, path);
        }
        if (sync == TSync::Later)
            RenameFile(path, temporaryPath);
        else
            RenameFileDurably(path, temporaryPath);
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
}
} // namespace

void WriteFileSafely(const CUnicodeString& path, const std::function<void(CFile& file)>& write,
                     std::optional<unsigned> permissions, TDurable durable)
{
    WriteFileReplacing(path, write, permissions, durable == TDurable::FileSystem ? TSync::FileSystem : TSync::File);
}

void WriteFileWhole(const CUnicodeString& path, const std::function<void(CFile& file)>& write,
                    std::optional<unsigned> permissions)
{
    WriteFileReplacing(path, write, permissions, TSync::Later);
}

void WriteFileSafely(const CUnicodeString& path, const QByteArray& content, std::optional<unsigned> permissions)
{
    WriteFileSafely(path, [&content](CFile& file) { file.Write(content.constData(), content.size()); },
                    permissions);
}
} // namespace FileSystem
