#include "Services/Settings/AppFolders.h"

#include "Platform/Objects/FileSystem.h"

#include <QDir>

namespace
{
// A variable that is unset, empty or not an absolute path is ignored, as the XDG rules ask.
CUnicodeString UserFolder(const char* variable, const char* belowHome)
{
    CUnicodeString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = FileSystem::MergePath(QDir::homePath(), QString::fromLatin1(belowHome));
    return FileSystem::MergePath(base, FileSystem::GetRelativeApplicationPath());
}
} // namespace

CUnicodeString GetApplicationDataPath()
{
    return UserFolder("XDG_DATA_HOME", ".local/share");
}

CUnicodeString GetLogFolderPath()
{
    return UserFolder("XDG_STATE_HOME", ".local/state");
}
