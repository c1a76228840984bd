/*
 * Builds the paths of the batch-types file and its companion files, and copies the companions from
 * one identifier to another. The path set by SetBatchTypesPath is shared state: an empty folder or
 * path argument leads back to it through GetBatchTypesPath, so changing it also moves the default
 * profiles folder. The copy functions build source and destination with the same path functions,
 * which keeps the naming in one place.
 */
#include "Workspace/BatchTypes/BatchTypeFiles.h"

#include "Platform/Objects/FileSystem.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/ScriptToolbar.h"

using namespace Qt::StringLiterals;

namespace
{
CUnicodeString& BatchTypesPathSwitch()
{
    // Created on first use, so it is ready even if it is called during static initialisation. The
    // setter writes through the returned reference.
    static CUnicodeString path;
    return path;
}

CUnicodeString ProfilesFolderOrDefault(const CUnicodeString& folder)
{
    return folder.isEmpty() ? GetScanProfilesFolder({}) : folder;
}

void CopyIfExists(const CUnicodeString& destination, const CUnicodeString& source)
{
    // A destination file that already exists is left as it is when the source is missing.
    if (!FileSystem::Exists(source))
        return;
    // Created only once there is something to copy, so a type without files leaves no empty folder
    // behind.
    if (const CUnicodeString folder = FileSystem::GetDrivePath(destination); !folder.isEmpty())
        FileSystem::CreateFolder(folder);
    CopyFileKeepWritable(destination, source);
}
} // namespace

void SetBatchTypesPath(const CUnicodeString& path)
{
    BatchTypesPathSwitch() = path;
}

CUnicodeString GetBatchTypesPath()
{
    const CUnicodeString& path = BatchTypesPathSwitch();
    return path.isEmpty() ? GetDefaultBatchTypesPath() : path;
}

CUnicodeString GetDefaultBatchTypesPath()
{
    return FileSystem::MergePath(GetApplicationDataPath(), u"BatchTypes"_s, u"xml"_s);
}

CUnicodeString GetScanProfilesFolder(const CUnicodeString& batchTypesPath)
{
    const CUnicodeString path = batchTypesPath.isEmpty() ? GetBatchTypesPath() : batchTypesPath;
    // D:\Scan\Types.xml gives D:\Scan\Types.spr, so two batch-types files in one folder keep
    // separate profiles.
    return FileSystem::MergePath(FileSystem::GetDrivePath(path), FileSystem::GetFileTitle(path), u"spr"_s);
}

CUnicodeString GetScanProfilePath(int32_t scanId, int part, const CUnicodeString& folder)
{
    // Any part other than 0 yields the native profile: identifier 12 gives 12.prf for part 0 and
    // 12.ntp for part 1.
    return FileSystem::MergePath(ProfilesFolderOrDefault(folder), QString::number(scanId),
                                 part == 0 ? u"prf"_s : u"ntp"_s);
}

CUnicodeString GetScanPreviewPath(int32_t scanId, const CUnicodeString& folder)
{
    return FileSystem::MergePath(ProfilesFolderOrDefault(folder), QString::number(scanId), u"prv"_s);
}

void CopyScanProfileFiles(const CUnicodeString& destinationFolder, int32_t destinationId,
                          const CUnicodeString& sourceFolder, int32_t sourceId)
{
    // The files are copied independently, so a profile may lack any of them. Nothing is rolled
    // back: files copied before an error stay.
    for (int part = 0; part < 2; ++part)
        CopyIfExists(GetScanProfilePath(destinationId, part, destinationFolder),
                     GetScanProfilePath(sourceId, part, sourceFolder));
    CopyIfExists(GetScanPreviewPath(destinationId, destinationFolder), GetScanPreviewPath(sourceId, sourceFolder));
}

void CopyToolbarBitmapFile(const CUnicodeString& destinationFolder, int32_t destinationId,
                           const CUnicodeString& sourceFolder, int32_t sourceId)
{
    CopyIfExists(GetScriptToolbarBitmapPath(destinationId, destinationFolder),
                 GetScriptToolbarBitmapPath(sourceId, sourceFolder));
}
