#include "Platform/Objects/SafeFileWrite.h"

#include "Platform/Objects/DiskStepWatch.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/FileSystem.h"

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace FileSystem
{
namespace
{
CUnicodeString FolderOf(const CUnicodeString& path)
{
    const CUnicodeString folder = GetDrivePath(path);
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// Syncs a folder's entries (fsync) or a file's data (fdatasync). A file that is gone is passed over when
// missingIsFine.
void SyncPath(const CUnicodeString& path, bool folder, bool missingIsFine = false)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && missingIsFine && errno == ENOENT)
        return;
    if (fd < 0)
        ThrowSystemError(errno, path);
    const int result = folder ? ::fsync(fd) : ::fdatasync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename is then as durable as they make it.
    if (result < 0 && error != EINVAL && error != EROFS)
        ThrowSystemError(error, path);
    TellDiskStep(folder ? TDiskStep::SyncFolder : TDiskStep::SyncFile, path);
}

void SyncFolder(const CUnicodeString& folder)
{
    SyncPath(folder, true);
}

// Syncs the paths as SyncPath does (missing ones passed over), several at once: the disk then works on
// them together instead of one after the other. The first failure is raised once all are done.
void SyncAll(const QStringList& paths, bool folders)
{
    constexpr qsizetype kPathsPerThread = 16;
    constexpr qsizetype kMostThreads = 8;
    std::atomic<qsizetype> next = 0;
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++) {
            try {
                SyncPath(paths[i], folders, true);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    const qsizetype threads = std::min(kMostThreads, (paths.size() + kPathsPerThread - 1) / kPathsPerThread);
    // A helper that cannot be started leaves its share to the others.
    try {
        for (qsizetype i = 1; i < threads; ++i)
            helpers.emplace_back(work);
    } catch (const std::exception&) {
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

// The files written or moved without syncing since the last SyncWrittenFiles.
struct CWrittenFiles
{
    QMutex Mutex;
    QStringList Paths;
};

CWrittenFiles& WrittenFiles()
{
    static CWrittenFiles files;
    return files;
}

// The base of the new file's random suffix: digits and small letters.
constexpr int kSuffixBase = 36;

CUnicodeString NameBeside(const CUnicodeString& targetName, quint64 suffix)
{
    return u'.' + targetName + u'.' + QString::number(suffix, kSuffixBase);
}

// Creates the new file beside the target under a name no one else uses; the umask applies as for any new file.
QByteArray CreateNewFile(const CUnicodeString& path)
{
    const CUnicodeString folder = FolderOf(path);
    for (;;) {
        const QByteArray name = QFile::encodeName(
            MergePath(folder, NameBeside(GetFileName(path), QRandomGenerator::global()->generate64())));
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

void NoteWrittenFile(const CUnicodeString& path)
{
    CWrittenFiles& files = WrittenFiles();
    const QMutexLocker lock(&files.Mutex);
    files.Paths.append(path);
}

void SyncWrittenFiles()
{
    CWrittenFiles& files = WrittenFiles();
    QStringList paths;
    {
        const QMutexLocker lock(&files.Mutex);
        paths.swap(files.Paths);
    }
    try {
        SyncAll(paths, false);
        SyncFoldersOf(paths);
    } catch (...) {
        // Left for the next attempt.
        const QMutexLocker lock(&files.Mutex);
        files.Paths = paths + files.Paths;
        throw;
    }
}

void SyncFoldersOf(const QStringList& paths)
{
    QSet<CUnicodeString> folders;
    for (const CUnicodeString& path : paths)
        folders.insert(FolderOf(path));
    SyncAll(folders.values(), true);
}

CUnicodeString NewFileBeside(const CUnicodeString& path)
{
    return QFile::decodeName(CreateNewFile(path));
}

CUnicodeString TargetOfFileBeside(const CUnicodeString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (!name.startsWith(u'.') || dot < 2)
        return {};
    bool isNumber = false;
    const quint64 suffix = name.mid(dot + 1).toULongLong(&isNumber, kSuffixBase);
    const CUnicodeString target = name.mid(1, dot - 1);
    return isNumber && NameBeside(target, suffix) == name ? target : CUnicodeString();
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
    WithWrittenFiles,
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
            if (sync == TSync::WithWrittenFiles)
                SyncWrittenFiles();
            if (sync != TSync::Later)
                file.Flush();
            else if (sync == TSync::Later)
                file.StartWriteBack();
            file.Close();
            // A replaced file keeps its permissions (settings stay private to the user).
            struct stat info
            {
            };
            if (!permissions && ::stat(QFile::encodeName(path).constData(), &info) == 0)
                permissions = info.st_mode & 07777;
            if (permissions && ::chmod(temporary.constData(), mode_t(*permissions)) < 0)
                ThrowSystemError(errno, temporaryPath);
        } catch (const CFileException& error) {
            RethrowForTarget(error, temporaryPath, path);
        }
        if (sync == TSync::Later) {
            RenameFile(path, temporaryPath);
            NoteWrittenFile(path);
        } else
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
    WriteFileReplacing(path, write, permissions,
                       durable == TDurable::WithWrittenFiles ? TSync::WithWrittenFiles : TSync::File);
}

void WriteFileWhole(const CUnicodeString& path, const std::function<void(CFile& file)>& write,
                    std::optional<unsigned> permissions)
{
    WriteFileReplacing(path, write, permissions, TSync::Later);
}

void WriteFileSafely(const CUnicodeString& path, const QByteArray& content, std::optional<unsigned> permissions)
{
    WriteFileSafely(
        path, [&content](CFile& file) { file.Write(content.constData(), content.size()); }, permissions);
}
} // namespace FileSystem
