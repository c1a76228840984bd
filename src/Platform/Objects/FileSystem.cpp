#include "Platform/Objects/FileSystem.h"

#include "Platform/Objects/DiskStepWatch.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/File.h"
#include "Platform/Objects/SafeFileWrite.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace FileSystem
{
namespace
{
QByteArray Native(const CUnicodeString& path)
{
    return QFile::encodeName(path);
}

qsizetype LastSeparator(const CUnicodeString& path)
{
    return path.lastIndexOf(u'/');
}

// The position of the extension's dot in the file name part, or -1. A leading dot (".profile") is not one.
qsizetype ExtensionDot(const CUnicodeString& path)
{
    const qsizetype nameStart = LastSeparator(path) + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > nameStart ? dot : -1;
}

struct CFdCloser
{
    int fd;
    ~CFdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int OpenNoIntr(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether a failed clone or in-kernel copy only says that this way is not open here (another file system,
// one that cannot do it, an older kernel, a filter of system calls); the next way is then taken from where
// the copy stands.
bool NotOfferedHere(int error)
{
    return error == EXDEV || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS || error == EPERM ||
           error == ENOTTY;
}

// An error of an in-kernel copy, told with the file that caused it: a full disk or quota the copy's, any
// other the source's.
[[noreturn]] void ThrowCopyError(int error, const CFile& to, const CUnicodeString& source)
{
    ThrowSystemError(error, error == ENOSPC || error == EDQUOT || error == EFBIG ? to.GetPath() : source);
}

// Gives the empty file the source's content as a copy of its own, never a second name of the same data:
// what writes the source afterwards leaves the copy as it was. A clone of the source's blocks (copy on
// write) where the file system offers it, else a copy inside the kernel, else a copy through a buffer.
void CopyContent(int from, CFile& to, const CUnicodeString& source)
{
    const int target = to.GetDescriptor();
    if (target >= 0 && ::ioctl(target, FICLONE, from) == 0)
        return;
    for (bool inKernel = target >= 0; inKernel;) {
        const ssize_t n = ::copy_file_range(from, nullptr, target, nullptr, size_t(1) << 30, 0);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !NotOfferedHere(errno))
            ThrowCopyError(errno, to, source);
        // The end, as the kernel sees it; a file that tells no size (of a pseudo file system) is read on.
        inKernel = false;
    }
    auto buffer = std::make_unique<char[]>(1 << 16);
    for (;;) {
        const ssize_t n = ::read(from, buffer.get(), 1 << 16);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowSystemError(errno, source);
        }
        if (n == 0)
            return;
        to.Write(buffer.get(), n);
    }
}

struct CRelativePath
{
    QMutex mutex;
    CUnicodeString path;
};

CRelativePath& RelativePath()
{
    static CRelativePath relativePath;
    return relativePath;
}
} // namespace

void ThrowSystemError(int error, const CUnicodeString& path)
{
    ThrowFileException(error, path, QString::fromStdString(std::generic_category().message(error)));
}

CUnicodeString MergePath(const CUnicodeString& folder, const CUnicodeString& name, const CUnicodeString& extension)
{
    CUnicodeString result = folder;
    if (!name.isEmpty()) {
        if (!result.isEmpty() && !result.endsWith(u'/'))
            result += u'/';
        result += name;
    }
    if (!extension.isEmpty()) {
        if (!extension.startsWith(u'.'))
            result += u'.';
        result += extension;
    }
    return result;
}

CUnicodeString GetDrivePath(const CUnicodeString& path)
{
    return path.left(LastSeparator(path) + 1);
}

CUnicodeString GetFileName(const CUnicodeString& path)
{
    return path.mid(LastSeparator(path) + 1);
}

CUnicodeString GetFileTitle(const CUnicodeString& path)
{
    const qsizetype dot = ExtensionDot(path);
    const qsizetype start = LastSeparator(path) + 1;
    return dot < 0 ? path.mid(start) : path.mid(start, dot - start);
}

CUnicodeString GetExtension(const CUnicodeString& path)
{
    const qsizetype dot = ExtensionDot(path);
    return dot < 0 ? CUnicodeString() : path.mid(dot + 1);
}

bool Exists(const CUnicodeString& path)
{
    struct stat info
    {
    };
    return !path.isEmpty() && ::stat(Native(path).constData(), &info) == 0;
}

bool IsFolder(const CUnicodeString& path)
{
    struct stat info
    {
    };
    return !path.isEmpty() && ::stat(Native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CopyFile(const CUnicodeString& destination, const CUnicodeString& source)
{
    const int from = OpenNoIntr(Native(source).constData(), O_RDONLY);
    if (from < 0)
        ThrowSystemError(errno, source);
    CFdCloser closeFrom{from};
    struct stat info
    {
    };
    if (::fstat(from, &info) < 0)
        ThrowSystemError(errno, source);
    if (S_ISDIR(info.st_mode))
        ThrowSystemError(EISDIR, source);

    WriteFileWhole(
        destination, [&](CFile& file) { CopyContent(from, file, source); }, info.st_mode & 07777);
}

// A failed rename names the source when that is missing, else the destination.
[[noreturn]] void ThrowRenameError(int error, const CUnicodeString& destination, const CUnicodeString& source)
{
    struct stat info
    {
    };
    ThrowSystemError(error, ::lstat(Native(source).constData(), &info) < 0 ? source : destination);
}

void RenameFile(const CUnicodeString& destination, const CUnicodeString& source)
{
    if (::rename(Native(source).constData(), Native(destination).constData()) < 0)
        ThrowRenameError(errno, destination, source);
}

void MoveFile(const CUnicodeString& destination, const CUnicodeString& source)
{
    if (::rename(Native(source).constData(), Native(destination).constData()) == 0) {
        NoteWrittenFile(destination);
        // The source is gone: the sync passes over it and syncs its folder, where it no longer is.
        NoteWrittenFile(source);
        return;
    }
    if (errno != EXDEV)
        ThrowRenameError(errno, destination, source);
    CopyFile(destination, source);
    RemoveFile(source);
}

void RemoveFile(const CUnicodeString& path)
{
    if (::unlink(Native(path).constData()) < 0)
        ThrowSystemError(errno, path);
    TellDiskStep(TDiskStep::Remove, path);
}

void CreateFolder(const CUnicodeString& path)
{
    PY_ASSERT(!path.isEmpty());
    const QByteArray native = Native(path);
    for (qsizetype end = 1; end <= native.size(); ++end) {
        if (end < native.size() && native[end] != '/')
            continue;
        const QByteArray part = native.left(end);
        if (::mkdir(part.constData(), 0777) == 0)
            continue;
        const int error = errno;
        struct stat info
        {
        };
        if (error == EEXIST && ::stat(part.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        ThrowSystemError(error == EEXIST ? ENOTDIR : error, QFile::decodeName(part));
    }
}

namespace
{
// Calls visit with the folder's descriptor and the name of each entry of the folder but "." and "..".
void VisitEntries(const CUnicodeString& folder, const std::function<void(int dirFd, const char* name)>& visit)
{
    DIR* dir = ::opendir(Native(folder).constData());
    if (!dir)
        ThrowSystemError(errno, folder);
    std::unique_ptr<DIR, int (*)(DIR*)> closeDir(dir, ::closedir);
    const int dirFd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                ThrowSystemError(errno, folder);
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            visit(dirFd, entry->d_name);
    }
}

QStringList ListNames(const CUnicodeString& folder, const CUnicodeString& mask, bool filesOnly)
{
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask),
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    VisitEntries(folder, [&](int dirFd, const char* entry) {
        const QString name = QFile::decodeName(entry);
        if (!pattern.match(name).hasMatch())
            return;
        struct stat info
        {
        };
        if (!filesOnly || (::fstatat(dirFd, entry, &info, 0) == 0 && S_ISREG(info.st_mode)))
            names.append(name);
    });
    names.sort();
    return names;
}
} // namespace

QStringList ListHiddenEntries(const CUnicodeString& folder)
{
    QStringList names;
    VisitEntries(folder, [&names](int, const char* entry) {
        if (entry[0] == '.')
            names.append(QFile::decodeName(entry));
    });
    return names;
}

QStringList ListFiles(const CUnicodeString& folder, const CUnicodeString& mask)
{
    return ListNames(folder, mask, true);
}

QStringList ListEntries(const CUnicodeString& folder, const CUnicodeString& mask)
{
    return ListNames(folder, mask, false);
}

int64_t GetFreeDiskSpace(const CUnicodeString& path)
{
    struct statvfs info
    {
    };
    if (::statvfs(Native(path).constData(), &info) < 0)
        ThrowSystemError(errno, path);
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

bool IsReadOnly(const CUnicodeString& path)
{
    struct stat info
    {
    };
    if (::stat(Native(path).constData(), &info) < 0)
        ThrowSystemError(errno, path);
    return (info.st_mode & S_IWUSR) == 0;
}

bool CanCreateFilesIn(const CUnicodeString& folder)
{
    QTemporaryFile probe(MergePath(folder, QStringLiteral(".write-probe-XXXXXX")));
    return probe.open();
}

bool CanListFolder(const CUnicodeString& folder)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void SetReadOnly(const CUnicodeString& path, bool readOnly)
{
    const QByteArray native = Native(path);
    struct stat info
    {
    };
    if (::stat(native.constData(), &info) < 0)
        ThrowSystemError(errno, path);
    mode_t mode = info.st_mode & 07777;
    mode = readOnly ? mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : mode | S_IWUSR;
    if (::chmod(native.constData(), mode) < 0)
        ThrowSystemError(errno, path);
}

CUnicodeString GetModuleFileName()
{
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n < 0)
        ThrowSystemError(errno, QStringLiteral("/proc/self/exe"));
    return QFile::decodeName(QByteArray(buffer, n));
}

void SetRelativeApplicationPath(const CUnicodeString& relativePath)
{
    PY_ASSERT(!relativePath.isEmpty() && !relativePath.startsWith(u'/'));
    QMutexLocker lock(&RelativePath().mutex);
    RelativePath().path = relativePath;
}

CUnicodeString GetRelativeApplicationPath()
{
    QMutexLocker lock(&RelativePath().mutex);
    PY_ASSERT(!RelativePath().path.isEmpty());
    return RelativePath().path;
}
} // namespace FileSystem
