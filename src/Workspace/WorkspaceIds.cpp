#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Shared/AppFolders.h"
#include "Shared/SharedDefs.h"
#include "Shared/ValueText.h"
#include "Shared/WorkspaceFiles.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Batch.h"
#include "Workspace/BatchTypeFiles.h"
#include "Workspace/Document.h"
#include "Workspace/Page.h"

#include <QDateTime>
#include <QDir>

#include <functional>


using namespace Qt::StringLiterals;

namespace
{
// A workspace or batch-types file that was kept aside after it could not be read may still name page,
// profile or attachment files. Until the operator has dealt with it, nothing is purged, in any run.
bool KeptAsideFilesExist()
{
    try {
        return !FileSystem::ListFiles(GetApplicationDataPath(), WorkspaceFileName + u".damaged*"_s).isEmpty() ||
               FileSystem::Exists(GetBatchTypesPath() + u".damaged"_s);
    } catch (const CException&) {
        return true;
    }
}

constexpr TPageFileKind kPageFileKinds[] = {PageFileImage,          PageFileRaw,
                                            PageFileProcessed,      PageFileTinyThumbnail,
                                            PageFileSmallThumbnail, PageFileServerThumbnail};

// A folder of files named by identifiers of one space.
struct CIdentifierFolder
{
    CUnicodeString Folder;
    CUnicodeString Extension;
    CIdentifierSpace* Space;
};

CUnicodeString ToolbarBitmapPath(int32_t id)
{
    return FileSystem::MergePath(GetScanProfilesFolder({}), QString::number(id), u"tlb"_s);
}

// The identifier a file is named by, when its name is one.
std::optional<int32_t> IdentifierOfFile(const CUnicodeString& name)
{
    return ValueText::ToInt(FileSystem::GetFileTitle(name));
}

// The files of the folder with the extension; none when the folder cannot be listed.
QStringList ListIdentifierFiles(const CIdentifierFolder& folder)
{
    if (!FileSystem::IsFolder(folder.Folder))
        return {};
    try {
        return FileSystem::ListFiles(folder.Folder, u"*."_s + folder.Extension);
    } catch (const CException&) {
        return {};
    }
}

void ForEachPage(const CWorkspaceItem* root, const std::function<void(CPage*)>& action)
{
    for (CWorkspaceItem* child = root->First(); child; child = child->Next()) {
        if (child->GetType() == ItemType::Page)
            action(static_cast<CPage*>(child));
        else
            ForEachPage(child, action);
    }
}

void CollectAttachmentIDs(const CWorkspaceItem* item, CIdentifierSpace& space)
{
    const CMap<CUnicodeString, int32_t>& ids = item->AttachmentIDs;
    for (int32_t p = ids.GetFirstPosition(); p >= 0; p = ids.GetNextPosition(p)) {
        const int32_t id = ids.GetValueAt(p);
        if (!space.IsUsed(id))
            space.AddReference(id);
    }
    for (const CWorkspaceItem* child = item->First(); child; child = child->Next())
        CollectAttachmentIDs(child, space);
}
} // namespace

void CWorkspace::SetCurrentTaskID(int32_t taskId)
{
    if (taskId == m_currentTaskID)
        return;
    m_currentTaskID = taskId;
    Modified = true;
}

int32_t CWorkspace::AllocateTaskID()
{
    if (m_currentTaskID > 2147483646)
        m_currentTaskID = 1;
    Modified = true;
    return m_currentTaskID++;
}

CWorkspaceItem* CWorkspace::FindItem(int32_t batchId, int32_t documentId, int32_t pageId, bool searchAll) const
{
    PY_ASSERT(!(searchAll && documentId == -1 && pageId == -1));
    if (batchId == -1)
        return const_cast<CWorkspace*>(this);
    const auto lookUp = [documentId, pageId](const CBatch* batch) -> CWorkspaceItem* {
        if (pageId != -1)
            return batch->FindPage(pageId);
        return batch->FindDocument(documentId);
    };
    CBatch* batch = FindBatchByID(batchId);
    if (batch && (pageId != -1 || documentId != -1)) {
        if (CWorkspaceItem* item = lookUp(batch))
            return item;
        if (!searchAll)
            return nullptr;
    }
    if (!searchAll)
        return batch;
    for (CWorkspaceItem* other = First(); other; other = other->Next()) {
        if (other == batch)
            continue;
        if (CWorkspaceItem* item = lookUp(CheckedCast<CBatch>(other)))
            return item;
    }
    return batch;
}

CWorkspaceItem* CWorkspace::FindItem(const CWorkspaceItemKey& key, bool searchAll) const
{
    return FindItem(key.BatchId, key.DocumentId, key.PageId, searchAll);
}

CBatch* CWorkspace::FindBatchByID(int32_t batchId) const
{
    CBatch* batch = nullptr;
    m_batchesByID.Lookup(batchId, batch);
    return batch;
}

void CWorkspace::RegisterBatch(CBatch* batch)
{
    PY_ASSERT(batch);
    m_batchesByID.SetAt(batch->GetId(), batch);
}

void CWorkspace::UnregisterBatch(CBatch* batch)
{
    PY_ASSERT(batch);
    m_batchesByID.Delete(batch->GetId());
}

CBatch* CWorkspace::FindBatchByServerTaskID(int32_t qvTaskId) const
{
    PY_ASSERT(qvTaskId != -1);
    for (CWorkspaceItem* child = First(); child; child = child->Next()) {
        CBatch* batch = CheckedCast<CBatch>(child);
        if (batch->QVTaskID == qvTaskId)
            return batch;
    }
    return nullptr;
}

CBatch* CWorkspace::FindBatchByPartlyExportTask(int32_t taskId) const
{
    for (CWorkspaceItem* child = First(); child; child = child->Next()) {
        CBatch* batch = CheckedCast<CBatch>(child);
        if (batch->HasPartlyExportTask(taskId))
            return batch;
    }
    return nullptr;
}

int32_t CWorkspace::AllocatePageID()
{
    return m_pageIDs.Allocate();
}

int32_t CWorkspace::AllocateRawImageID(int32_t references)
{
    return m_rawImageIDs.Allocate(references);
}

void CWorkspace::AddRawImageRef(int32_t rawId)
{
    PY_ASSERT(m_rawImageIDs.IsUsed(rawId));
    m_rawImageIDs.AddReference(rawId);
}

void CWorkspace::ReleaseRawImage(int32_t rawId)
{
    if (m_rawImageIDs.Release(rawId))
        RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(rawId, PageFileRaw));
}

void CWorkspace::FreePageID(int32_t pageId)
{
    m_pageIDs.Unregister(pageId);
    for (const TPageFileKind kind :
         {PageFileProcessed, PageFileImage, PageFileSmallThumbnail, PageFileTinyThumbnail, PageFileServerThumbnail})
        RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(pageId, kind));
}

int32_t CWorkspace::AllocateScanProfileID()
{
    return m_scanProfileIDs.Allocate();
}

void CWorkspace::FreeScanProfileID(int32_t id)
{
    m_scanProfileIDs.Unregister(id);
    RemoveFileIgnoreErrors(GetScanProfilePath(id, 0));
    RemoveFileIgnoreErrors(GetScanProfilePath(id, 1));
    RemoveFileIgnoreErrors(GetScanPreviewPath(id));
}

int32_t CWorkspace::AllocateToolbarBitmapID()
{
    return m_toolbarBitmapIDs.Allocate();
}

void CWorkspace::FreeToolbarBitmapID(int32_t id)
{
    m_toolbarBitmapIDs.Unregister(id);
    RemoveFileIgnoreErrors(ToolbarBitmapPath(id));
}

int32_t CWorkspace::AllocateAttachmentID()
{
    return m_attachmentIDs.Allocate();
}

void CWorkspace::FreeAttachmentID(int32_t id)
{
    m_attachmentIDs.Unregister(id);
    RemoveFileIgnoreErrors(GetAttachmentFilePath(id));
}

bool CWorkspace::AreBatchTypesWriteLocked() const
{
    return GetApplicationShell().AreBatchTypesWriteLocked();
}

void CWorkspace::RebuildIdentifiers()
{
    RegisterPageIdentifiers();
    if (m_scanProfileIDs.IsEmpty()) {
        for (const CBatchType* type : BatchTypes.Types) {
            if (type->ScanSource.ScanID != -1)
                m_scanProfileIDs.AddReference(type->ScanSource.ScanID);
        }
    }
    for (const CBatchType* type : BatchTypes.Types) {
        if (type->ScriptToolbar.BitmapID != -1 && !m_toolbarBitmapIDs.IsUsed(type->ScriptToolbar.BitmapID))
            m_toolbarBitmapIDs.AddReference(type->ScriptToolbar.BitmapID);
    }
    CollectAttachmentIDs(this, m_attachmentIDs);

    // A file that could not be read may name any file: keep them all, and keep their identifiers from
    // being handed out again.
    if (m_workspaceFileUnreadable || BatchTypes.HasLoadFailed() || KeptAsideFilesExist())
        ReserveIdentifiersOfFilesOnDisk();
    else
        KeepUnusedFilesAside();
}

void CWorkspace::RegisterPageIdentifiers()
{
    CArray<CPage*> repeated;
    ForEachPage(this, [this, &repeated](CPage* page) {
        if (m_pageIDs.IsUsed(page->Id))
            repeated.Add(page);
        else
            m_pageIDs.AddReference(page->Id);
        if (page->RawId != -1)
            m_rawImageIDs.AddReference(page->RawId);
    });
    // Two pages with one identifier would share their files, and freeing one would delete the other's:
    // the later page gets copies under a free identifier.
    for (CPage* page : repeated) {
        const int32_t id = m_pageIDs.Allocate();
        try {
            for (const TPageFileKind kind : kPageFileKinds) {
                if (kind == PageFileRaw)
                    continue;
                const CUnicodeString source = GetWorkspaceItemFilePath(page->Id, kind);
                if (FileSystem::Exists(source))
                    CopyFileKeepWritable(GetWorkspaceItemFilePath(id, kind), source);
            }
        } catch (const CException& e) {
            Warning(e);
        }
        page->Id = id;
    }
}

namespace
{
// The folders of files named by identifiers, with the space each one is judged against.
CArray<CIdentifierFolder> IdentifierFolders(CIdentifierSpace& pages, CIdentifierSpace& raws,
                                            CIdentifierSpace& scanProfiles, CIdentifierSpace& toolbarBitmaps,
                                            CIdentifierSpace& attachments)
{
    CArray<CIdentifierFolder> folders;
    for (const TPageFileKind kind : kPageFileKinds) {
        folders.Add({FileSystem::MergePath(GetApplicationDataPath(), GetWorkspaceItemSubfolder(kind)),
                     GetWorkspaceItemFileExtension(kind), kind == PageFileRaw ? &raws : &pages});
    }
    const CUnicodeString profiles = GetScanProfilesFolder({});
    for (const char16_t* extension : {u"prf", u"prv", u"ntp"})
        folders.Add({profiles, QString::fromUtf16(extension), &scanProfiles});
    folders.Add({profiles, u"tlb"_s, &toolbarBitmaps});
    folders.Add({FileSystem::GetDrivePath(GetAttachmentFilePath(0)), u"att"_s, &attachments});
    return folders;
}
} // namespace

namespace
{
// Keeps the identifier of a file that stays where it is from being handed out again.
void ReserveIdentifierOfFile(CIdentifierSpace& space, const CUnicodeString& name)
{
    const std::optional<int32_t> id = IdentifierOfFile(name);
    if (id && *id >= 0 && *id <= CIdentifierSpace::MaxId && !space.IsUsed(*id))
        space.AddReference(*id);
}

// Where the files that nothing names are kept instead of being deleted: a folder of this run below the
// application-data folder, made at the first file, with the files' own folders inside it.
class CKeptFiles
{
public:
    // Moves the file there; false when it could not be moved (it then stays where it is).
    bool Keep(const CUnicodeString& folder, const CUnicodeString& name)
    {
        try {
            if (m_folder.isEmpty()) {
                const CUnicodeString base = FileSystem::MergePath(
                    FileSystem::MergePath(GetApplicationDataPath(), KeptFilesFolderName),
                    QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh.mm.ss"_s));
                m_folder = base;
                for (int32_t n = 1; FileSystem::Exists(m_folder); ++n)
                    m_folder = base + u'-' + QString::number(n);
            }
            CUnicodeString relative = QDir(GetApplicationDataPath()).relativeFilePath(folder);
            if (relative.startsWith(u".."_s))
                relative = FileSystem::GetFileName(folder);
            const CUnicodeString target = FileSystem::MergePath(FileSystem::MergePath(m_folder, relative), name);
            FileSystem::CreateFolder(FileSystem::GetDrivePath(target));
            MoveFileSafe(target, FileSystem::MergePath(folder, name));
            ++m_count;
            return true;
        } catch (const CException&) {
            return false;
        }
    }

    int32_t GetCount() const { return m_count; }
    const CUnicodeString& GetFolder() const { return m_folder; }

private:
    CUnicodeString m_folder;
    int32_t m_count = 0;
};
} // namespace

void CWorkspace::KeepUnusedFilesAside()
{
    // A file that nothing names may be the file of an item whose identifier was damaged in the workspace
    // file: nothing is deleted at start. The files are kept aside, where the operator can get them back;
    // a preview goes with its page's files, so that it is not shown for another page.
    CKeptFiles kept;
    for (const CIdentifierFolder& folder :
         IdentifierFolders(m_pageIDs, m_rawImageIDs, m_scanProfileIDs, m_toolbarBitmapIDs, m_attachmentIDs)) {
        const bool plainImages = folder.Extension == GetWorkspaceItemFileExtension(PageFileImage) &&
                                 folder.Space == &m_pageIDs;
        for (const CUnicodeString& name : ListIdentifierFiles(folder)) {
            const std::optional<int32_t> id = IdentifierOfFile(name);
            bool keep = !folder.Space->IsEmpty() && id && folder.Space->IsUsed(*id);
            // The processed image supersedes the plain page image.
            if (keep && plainImages && FileSystem::Exists(GetWorkspaceItemFilePath(*id, PageFileProcessed)))
                keep = false;
            if (keep)
                continue;
            if (!kept.Keep(folder.Folder, name))
                ReserveIdentifierOfFile(*folder.Space, name);
        }
    }
    if (kept.GetCount() > 0)
        WarnAndLog(Messages::Format(u"MSG_PY_UNUSED_FILES_KEPT"_s, {QString::number(kept.GetCount()), kept.GetFolder()}));
}

void CWorkspace::ReserveIdentifiersOfFilesOnDisk()
{
    for (const CIdentifierFolder& folder :
         IdentifierFolders(m_pageIDs, m_rawImageIDs, m_scanProfileIDs, m_toolbarBitmapIDs, m_attachmentIDs)) {
        for (const CUnicodeString& name : ListIdentifierFiles(folder))
            ReserveIdentifierOfFile(*folder.Space, name);
    }
}
