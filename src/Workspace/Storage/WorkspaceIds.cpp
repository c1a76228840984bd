/*
 * Keeps the identifiers that name the workspace's items and files: finds items by them, hands out
 * new ones, frees them along with their files and, in RebuildIdentifiers, registers those already
 * in use. Identifiers that name files are counted in one space per kind of file, while batches are
 * found through a map and task numbers come from a plain counter. The rebuild first registers what
 * the items use, then gives items that share an identifier copies of the files, and last starts
 * the file check. While that check is pending, allocation also asks it whether a free identifier
 * still names a file.
 */
#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/AppFolders.h"
#include "Services/Settings/SharedDefs.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{
constexpr TPageFileKind kPageFileKinds[] = {PageFileImage,          PageFileRaw,
                                            PageFileProcessed,      PageFileTinyThumbnail,
                                            PageFileSmallThumbnail, PageFileServerThumbnail};

// The folder and extension are those that StartFileChecks lists for ToolbarBitmapSpace; if they
// differed, the check would look for these bitmaps elsewhere.
CUnicodeString ToolbarBitmapPath(int32_t id)
{
    return FileSystem::MergePath(GetScanProfilesFolder({}), QString::number(id), u"tlb"_s);
}

// A free identifier of the space under which no file lies, registered. An identifier that no item has may
// still name files: those of an item whose identifier was damaged. They are passed over, and stay free for
// the look at the files, which keeps them aside.
int32_t AllocateIDWithoutFiles(CIdentifierSpace& space, const std::function<QStringList(int32_t)>& filesOf)
{
    return space.Allocate(1, [&filesOf](int32_t id) {
        const QStringList files = filesOf(id);
        // One file left under the identifier is enough to refuse it, so a lone thumbnail of an
        // otherwise lost page keeps its number from going to a new page.
        return std::none_of(files.begin(), files.end(), [](const QString& file) { return FileSystem::Exists(file); });
    });
}

// Copies the files of the identifier that are there to a free identifier of the space that names no file;
// that identifier. A copy that failed is told.
int32_t CopyFilesToFreeID(CIdentifierSpace& space, int32_t id, const std::function<QStringList(int32_t)>& filesOf)
{
    const int32_t copy = AllocateIDWithoutFiles(space, filesOf);
    // The first copy that fails ends the loop, and the files after it are not copied. The new
    // identifier stays registered and is returned all the same, so the item stops sharing files
    // even when some of its own are missing.
    try {
        const QStringList sources = filesOf(id);
        const QStringList targets = filesOf(copy);
        // Sources and targets pair up by position: filesOf must list the kinds of file in the same
        // order for every identifier.
        for (qsizetype i = 0; i < sources.size(); ++i) {
            if (FileSystem::Exists(sources[i]))
                CopyFileKeepWritable(targets[i], sources[i]);
        }
    } catch (const CException& e) {
        Warning(e);
    }
    return copy;
}

// A page's own files (not the raw image, which the pages cut from one file share, counted by reference).
QStringList PageFiles(int32_t id)
{
    QStringList files;
    for (const TPageFileKind kind : kPageFileKinds) {
        if (kind != PageFileRaw)
            files << GetWorkspaceItemFilePath(id, kind);
    }
    return files;
}

QStringList AttachmentFiles(int32_t id)
{
    return {GetAttachmentFilePath(id)};
}
} // namespace

void CWorkspace::SetCurrentTaskID(int32_t taskId)
{
    // Setting the value it already has must not mark the workspace as modified.
    if (taskId == m_currentTaskID)
        return;
    m_currentTaskID = taskId;
    Modified = true;
}

int32_t CWorkspace::AllocateTaskID()
{
    // Restarts before the increment below could overflow: 2147483646 is still handed out and
    // leaves 2147483647 in the counter, and the next call then hands out 1.
    if (m_currentTaskID > 2147483646)
        m_currentTaskID = 1;
    Modified = true;
    return m_currentTaskID++;
}

// Without searchAll, a page or document that its batch lacks gives null. With it, the named batch
// is tried first and then the others, and when none has the item the result is the named batch
// itself, or null if that is not there either. A batchId of -1 gives the workspace, whatever the
// other identifiers are.
CWorkspaceItem* CWorkspace::FindItem(int32_t batchId, int32_t documentId, int32_t pageId, bool searchAll) const
{
    PY_ASSERT(!(searchAll && documentId == -1 && pageId == -1));
    if (batchId == -1)
        return const_cast<CWorkspace*>(this);
    // A page identifier wins over a document identifier: when both are given, the document is not
    // looked at.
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
    // Reached without searchAll when the batch was not found, which gives null, or when the batch
    // alone was asked for.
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

// FindBatchByID answers from this map alone, so a batch that is among the items but not registered
// is not found by its identifier.
void CWorkspace::RegisterBatch(CBatch* batch)
{
    PY_ASSERT(batch);
    m_batchesByID.SetAt(batch->GetId(), batch);
}

// The entry is removed by the identifier the batch has now, so this must come before any change of
// that identifier.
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

// The value of space is an index into FileSpaces, so the enumeration and that array must keep the
// same order. Noting runs from StartFileChecks until the result is weighed or the check is
// dropped; m_fileCheck is there for that whole time, which the call below relies on.
int32_t CWorkspace::AllocateFileID(TFileSpace space, int32_t references)
{
    CIdentifierSpace& ids = *FileSpaces()[space];
    if (!ids.IsNoting())
        return ids.Allocate(references);
    // Until what the start's file check found is weighed, a free identifier that names a file may be one
    // whose file the check keeps aside: it is passed over, and the new item's files are its own.
    return ids.Allocate(references, [this, space](int32_t id) { return !m_fileCheck->NamesFile(space, id); });
}

int32_t CWorkspace::AllocatePageID()
{
    return AllocateFileID(PageSpace, 1);
}

int32_t CWorkspace::AllocateRawImageID(int32_t references)
{
    return AllocateFileID(RawImageSpace, references);
}

void CWorkspace::AddRawImageRef(int32_t rawId)
{
    // AddReference would also register an identifier that is not in use, as the rebuild does, so a
    // reference to a raw image already released is caught here.
    PY_ASSERT(m_rawImageIDs.IsUsed(rawId));
    m_rawImageIDs.AddReference(rawId);
}

void CWorkspace::ReleaseRawImage(int32_t rawId)
{
    if (m_rawImageIDs.Release(rawId))
        RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(rawId, PageFileRaw));
}

// The raw image is not touched, since other pages may share it; ReleaseRawImage gives up the
// page's reference. RemoveFilesOfDroppedBatches calls this for identifiers no longer in use, just
// to remove their files.
void CWorkspace::FreePageID(int32_t pageId)
{
    m_pageIDs.Unregister(pageId);
    for (const TPageFileKind kind :
         {PageFileProcessed, PageFileImage, PageFileSmallThumbnail, PageFileTinyThumbnail, PageFileServerThumbnail})
        RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(pageId, kind));
}

int32_t CWorkspace::AllocateScanProfileID()
{
    return AllocateFileID(ScanProfileSpace, 1);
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
    return AllocateFileID(ToolbarBitmapSpace, 1);
}

void CWorkspace::FreeToolbarBitmapID(int32_t id)
{
    m_toolbarBitmapIDs.Unregister(id);
    RemoveFileIgnoreErrors(ToolbarBitmapPath(id));
}

int32_t CWorkspace::AllocateAttachmentID()
{
    return AllocateFileID(AttachmentSpace, 1);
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
    // One walk over the items, which in a large workspace no longer fit the caches: the identifiers they
    // use, and the pages whose files the check looks for.
    std::vector<CRepeatedPage> repeatedPages;
    std::vector<CRepeatedAttachment> repeatedAttachments;
    std::vector<CStartupFileCheck::CPageFiles> filePages;
    // The workspace can have attachments of its own, and the walk below starts at its children.
    RegisterAttachmentIDs(this, repeatedAttachments);
    for (CWorkspaceItem* child = First(); child; child = child->Next())
        RegisterItemIdentifiers(child, *CheckedCast<CBatch>(child), repeatedPages, repeatedAttachments, filePages);
    // Has to wait for the whole walk: before that, an identifier that looks free may belong to an
    // item not yet reached. It also has to come before StartFileChecks, which copies the spaces
    // and takes the page list as they are then.
    GiveFilesOfTheirOwn(repeatedPages, repeatedAttachments, filePages);
    // Each batch type adds a reference, so a profile shared by two types is counted twice; toolbar
    // bitmaps below are registered once, however many types name them.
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
    StartFileChecks(std::move(filePages));
}

void CWorkspace::RegisterItemIdentifiers(CWorkspaceItem* item, const CBatch& batch,
                                         std::vector<CRepeatedPage>& repeatedPages,
                                         std::vector<CRepeatedAttachment>& repeatedAttachments,
                                         std::vector<CStartupFileCheck::CPageFiles>& filePages)
{
    RegisterAttachmentIDs(item, repeatedAttachments);
    if (item->GetType() != ItemType::Page) {
        for (CWorkspaceItem* child = item->First(); child; child = child->Next())
            RegisterItemIdentifiers(child, batch, repeatedPages, repeatedAttachments, filePages);
        return;
    }
    CPage* page = static_cast<CPage*>(item);
    // A page already marked as having no image is not looked for again.
    const bool looked = batch.MayMarkImageMissing(*page) && !page->IsImageMissing;
    if (m_pageIDs.IsUsed(page->Id))
        repeatedPages.push_back({page, looked ? filePages.size() : CRepeatedPage::kNotLooked});
    else
        m_pageIDs.AddReference(page->Id);
    // Counted for every page, repeated ones too: three pages cut from one file give three
    // references, and the file stays until the last is released.
    if (page->RawId != -1)
        m_rawImageIDs.AddReference(page->RawId);
    if (looked)
        filePages.push_back({batch.GetId(), page->GetId(), page->Id, page->RawId});
}

// The first item met with an identifier keeps it. Later ones are only noted, by item and name,
// because the map cannot be changed while it is walked and free identifiers are not known yet.
void CWorkspace::RegisterAttachmentIDs(CWorkspaceItem* item, std::vector<CRepeatedAttachment>& repeated)
{
    const CMap<CUnicodeString, int32_t>& ids = item->AttachmentIDs;
    for (int32_t p = ids.GetFirstPosition(); p >= 0; p = ids.GetNextPosition(p)) {
        const int32_t id = ids.GetValueAt(p);
        if (m_attachmentIDs.IsUsed(id))
            repeated.push_back({item, ids.GetKeyAt(p)});
        else
            m_attachmentIDs.AddReference(id);
    }
}

void CWorkspace::GiveFilesOfTheirOwn(const std::vector<CRepeatedPage>& repeatedPages,
                                     const std::vector<CRepeatedAttachment>& repeatedAttachments,
                                     std::vector<CStartupFileCheck::CPageFiles>& filePages)
{
    for (const auto& [page, fileEntry] : repeatedPages) {
        const int32_t id = CopyFilesToFreeID(m_pageIDs, page->Id, PageFiles);
        // The check must look for the files under the new identifier; the entry's PageItemId
        // stays, as ReportPagesWithoutImages finds the page by it.
        if (fileEntry != CRepeatedPage::kNotLooked)
            filePages[fileEntry].Id = id;
        page->Id = id;
    }
    for (const auto& [item, name] : repeatedAttachments) {
        int32_t shared = -1;
        item->AttachmentIDs->Lookup(name, shared);
        const int32_t id = CopyFilesToFreeID(m_attachmentIDs, shared, AttachmentFiles);
        item->AttachmentIDs.Change([&](CMap<CUnicodeString, int32_t>& ids) { ids.SetAt(name, id); });
    }
}
