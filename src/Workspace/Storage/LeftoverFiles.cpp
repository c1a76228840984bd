#include "Workspace/Storage/LeftoverFiles.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/PageImages/PagePreviews.h"

namespace
{
// Whether the name, in the folder of the kind, is one that a write cut short leaves.
bool IsLeftover(const CUnicodeString& name, TPageFileKind kind)
{
    if (IsWorkspaceItemFileName(FileSystem::TargetOfFileBeside(name), kind))
        return true;
    return (kind == PageFileSmallThumbnail || kind == PageFileTinyThumbnail) &&
           IsWorkspaceItemFileName(PagePreviews::PreviewOfTemporaryName(name), kind);
}
} // namespace

namespace LeftoverFiles
{
int32_t RemoveAll()
{
    int32_t removed = 0;
    for (const TPageFileKind kind :
         {PageFileImage, PageFileRaw, PageFileProcessed, PageFileTinyThumbnail, PageFileSmallThumbnail}) {
        const CUnicodeString folder = FileSystem::GetDrivePath(GetWorkspaceItemFilePath(0, kind));
        QStringList names;
        try {
            names = FileSystem::ListHiddenEntries(folder);
        } catch (const CException&) {
            // No folder yet, or one that cannot be listed: the files stay for a later start.
            continue;
        }
        for (const CUnicodeString& name : names) {
            if (!IsLeftover(name, kind))
                continue;
            try {
                FileSystem::RemoveFile(folder + name);
                ++removed;
            } catch (const CException&) {
                // A folder of that name, or one where nothing may be removed: it stays.
            }
        }
    }
    return removed;
}
} // namespace LeftoverFiles
