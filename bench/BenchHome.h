#pragma once

#include "BenchSupport.h"
#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"

#include <QTemporaryDir>

// The benchmark's own home: HOME and the XDG folders point below this temporary folder, so that a
// benchmark never touches the operator's settings and workspace; the program's data folder exists in it.
class CBenchHome : public QTemporaryDir
{
public:
    CBenchHome()
    {
        PointXdgAt(path());
        qputenv("HOME", QFile::encodeName(path()));
        FileSystem::SetRelativeApplicationPath(RelativeApplicationPath);
        FileSystem::CreateFolder(GetApplicationDataPath());
    }
};
