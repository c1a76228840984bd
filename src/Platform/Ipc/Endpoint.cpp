/*
 * Turns an endpoint name into the paths of its socket and its lock file. Both check the name first
 * and then ask GetEndpointFolder, which makes or examines the user's folder on each call, so
 * asking for a path touches the disk and can raise.
 */
#include "Platform/Ipc/Endpoint.h"

#include "Platform/Objects/Exceptions.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace TarnNet
{
namespace
{
[[noreturn]] void ThrowFolderError(const CUnicodeString& folder, int error)
{
    GenerateCheck(QStringLiteral("ERR_IPC_FOLDER_FAILED"), folder, QString::fromLocal8Bit(std::strerror(error)));
}

// Makes the folder when it is missing and checks that it is a folder of ours that nobody else may open.
void CheckFolder(const CUnicodeString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info
    {
    };
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test below.
    if (::lstat(path.constData(), &info) != 0) {
        if (errno != ENOENT)
            ThrowFolderError(folder, errno);
        // Another process may make the folder between the two calls; EEXIST is accepted and the
        // second lstat judges what is there.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            ThrowFolderError(folder, errno);
        if (::lstat(path.constData(), &info) != 0)
            ThrowFolderError(folder, errno);
    }
    // A single group or other permission bit is enough to refuse: 0700 & 077 is 0, but 0750 & 077
    // is 050.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        GenerateCheck(QStringLiteral("ERR_IPC_FOLDER_UNSAFE"), folder);
}

void CheckEndpointName(const CUnicodeString& endpoint)
{
    // Lock files start with a dot, so refusing one here keeps a socket from taking a lock file's
    // name.
    if (endpoint.isEmpty() || endpoint.startsWith(QLatin1Char('.')) || endpoint.contains(QLatin1Char('/')) ||
        endpoint.contains(QChar(0)))
        GenerateCheck(QStringLiteral("ERR_IPC_ENDPOINT_NAME"), endpoint);
}
} // namespace

CUnicodeString GetEndpointFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = QDir::isAbsolutePath(runtime)
                               ? QDir(runtime).filePath(QStringLiteral("pellary"))
                               : QDir(QDir::tempPath()).filePath(QStringLiteral("pellary-%1").arg(::geteuid()));
    CheckFolder(folder);
    return folder;
}

CUnicodeString GetEndpointPath(const CUnicodeString& endpoint)
{
    CheckEndpointName(endpoint);
    const CUnicodeString path = GetEndpointFolder() + QLatin1Char('/') + endpoint;
    // Measured in encoded bytes, with one left for the closing zero: a 108-byte sun_path takes at
    // most 107.
    if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        GenerateCheck(QStringLiteral("ERR_IPC_ENDPOINT_NAME"), endpoint);
    return path;
}

CUnicodeString GetEndpointLockPath(const CUnicodeString& endpoint)
{
    CheckEndpointName(endpoint);
    return GetEndpointFolder() + QStringLiteral("/.") + endpoint + QStringLiteral(".lock");
}
} // namespace TarnNet
