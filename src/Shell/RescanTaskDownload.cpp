/*
 * Builds local batches from rescan tasks by copying documents, pages, images and attachments from
 * the server. CreateRescanTaskBatch fetches the documents at once only if they are a part of the
 * server batch; otherwise LoadInitialDocuments can fill the empty batch later in a session of its
 * own. Both go through DownloadTaskDocuments, which adds items in server order. Local IDs are
 * allocated before each download, because the target file paths are built from them.
 */
#include "Shell/RescanTaskDownload.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Warning.h"
#include "Services/Server/RescanTaskRules.h"
#include "Services/Server/ServerLogin.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Shell/RescanTaskBatches.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

namespace
{
// The task's registration value that names the batch type of its local batch.
const QString BatchTypeProperty = u"Pellary_BatchTypeUID"_s;

// Keeps the order of the pairs and marks each value read-only, so CommitRegParamValue refuses to
// change it.
CRegistrationParams ReadOnlyValues(const CArray<CStringPair>& pairs)
{
    CRegistrationParams params;
    for (const CStringPair& pair : pairs) {
        CRegistrationParam param;
        param.Name = pair.first;
        param.Value = pair.second;
        param.IsReadOnly = true;
        params.Add(param);
    }
    return params;
}

// Downloads the attachments of a server object into new attachment files of the item.
void DownloadAttachments(CWorkspace& workspace, CServerSession& session, CWorkspaceItem& item, int32_t ownerKind,
                         int32_t objectId, int32_t batchId, int32_t projectId)
{
    CArray<CUnicodeString> names;
    session.GetAttachmentNames(ownerKind, objectId, batchId, projectId, names);
    for (const CUnicodeString& name : names) {
        // The ID comes first because the file path depends on it. It is recorded on the item only
        // after a successful download, and given back when the download reports failure.
        const int32_t id = workspace.AllocateAttachmentID();
        const CUnicodeString path = GetAttachmentFilePath(id);
        FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
        if (session.DownloadAttachment(ownerKind, objectId, batchId, projectId, name, path)) {
            item.AttachmentIDs.Change([&](CMap<CUnicodeString, int32_t>& ids) { ids.SetAt(name, id); });
        } else {
            workspace.FreeAttachmentID(id);
        }
    }
}

// Fills either the source details or the file path, name and page number, never both.
CPageSourceInfo SourceOf(const CTaskPageInfo& page)
{
    CPageSourceInfo source;
    if (page.imageSourceDetails.isEmpty()) {
        source.SourcePath = FileSystem::GetDrivePath(page.imageFileName);
        source.SourceFile = FileSystem::GetFileName(page.imageFileName);
        source.SourceFilePageIndex = page.imageSourcePageNumber;
    } else {
        source.SourceDetails = page.imageSourceDetails;
    }
    return source;
}
} // namespace

CTaskDocuments ReadTaskDocuments(CServerSession& session, int32_t taskId)
{
    CTaskDocuments read;
    session.GetTaskDocuments(taskId, read.documents);
    if (!read.documents.IsEmpty()) {
        CArray<int32_t> batchDocuments;
        session.GetDocuments(read.documents[0].batchId, batchDocuments);
        // Only the counts are compared, and the server batch is taken from the first document. A
        // task with 3 documents of a batch of 5 gives false; a task without documents also leaves
        // it false.
        read.all = batchDocuments.GetSize() == read.documents.GetSize();
    }
    return read;
}

CBatch* CreateRescanTaskBatch(CWorkspace& workspace, CServerSession& session, const CRescanTaskRecord& task,
                              bool smallThumbnails)
{
    CArray<CStringPair> values;
    CUnicodeString typeUID;
    for (const CStringPair& pair : task.properties) {
        // The batch type goes to AddBatch as its own argument and is kept out of the registration
        // values.
        if (pair.first == BatchTypeProperty)
            typeUID = pair.second;
        else
            values.Add(pair);
    }
    const CRegistrationParams params = ReadOnlyValues(values);
    const CUnicodeString name = MakeRescanBatchName(workspace, task.batchName);
    const int32_t priority = ToLocalServerState(task.priority);
    // Read before the batch is made, because AddBatch needs to know whether the task covers the
    // whole server batch.
    CTaskDocuments read = ReadTaskDocuments(session, task.taskId);
    CBatch* batch =
        workspace.AddBatch(static_cast<CBatch*>(workspace.Last()), workspace.AllocateBatchItemID(), typeUID,
                           task.taskId, read.all, task.comment, &params, name, {}, &priority, nullptr, false);
    if (!batch)
        return nullptr;
    // The task record is not used for the server batch ID; it comes from the first document, so a
    // task without documents sets none here.
    if (!read.documents.IsEmpty())
        batch->QVBatchID = read.documents[0].batchId;
    batch->QVProjectID = task.projectId;
    // Attachments are requested by server batch ID, so this must follow the assignment above.
    if (batch->QVBatchID != -1)
        DownloadAttachments(workspace, session, *batch, AttachmentOwner::Batch, batch->QVBatchID, batch->QVBatchID,
                            task.projectId);
    // This also runs for an empty document list, where the loop inside simply does nothing.
    if (!read.all)
        DownloadTaskDocuments(workspace, session, *batch, task.projectId, read.documents, smallThumbnails);
    return batch;
}

void DownloadTaskDocuments(CWorkspace& workspace, CServerSession& session, CBatch& batch, int32_t projectId,
                           const CArray<CTaskDocumentInfo>& documents, bool smallThumbnails)
{
    // The last document made, after which the next one is placed. While it is null, the batch
    // itself is the anchor and the document becomes its first child.
    CWorkspaceItem* previousDocument = nullptr;
    for (const CTaskDocumentInfo& info : documents) {
        // A document without pages would end empty: it is not made at all.
        if (info.pages.IsEmpty())
            continue;
        const CRegistrationParams params = ReadOnlyValues(info.properties);
        CDocument* document = batch.AddDocument(previousDocument ? previousDocument : &batch, !previousDocument, true,
                                                {}, ToLocalServerState(info.priority), &params, {}, {}, info.documentId,
                                                info.comment, info.templateName);
        // previousDocument stays unchanged here, so the next document follows the last one that
        // was really made.
        if (!document)
            continue;
        previousDocument = document;
        DownloadAttachments(workspace, session, *document, AttachmentOwner::Document, info.documentId, info.batchId,
                            projectId);
        // Pages are chained the same way: the first goes inside the document, each later one after
        // the page before it.
        CWorkspaceItem* previous = document;
        for (const CTaskPageInfo& pageInfo : info.pages) {
            const int32_t pageId = workspace.AllocatePageID();
            const int32_t rawId = workspace.AllocateRawImageID(1);
            bool downloaded = false;
            // Catching per page lets the remaining pages go on, and the page below is still added
            // without its file.
            try {
                if (smallThumbnails) {
                    // The thumbnail is stored under the page ID, while the full image in the other
                    // branch is stored under the raw image ID. LoadServerPageImage later writes to
                    // that same raw file.
                    const CUnicodeString path = GetWorkspaceItemFilePath(pageId, PageFileServerThumbnail);
                    FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
                    downloaded = DownloadPageThumbnail(session.GetAddress(), projectId, session.GetSessionId(),
                                                       info.batchId, pageInfo.pageId, pageInfo.version, path);
                } else {
                    const CUnicodeString path = GetWorkspaceItemFilePath(rawId, PageFileRaw);
                    FileSystem::CreateFolder(FileSystem::GetDrivePath(path));
                    downloaded = DownloadPageImage(session.GetAddress(), projectId, session.GetSessionId(),
                                                   info.batchId, pageInfo.pageId, pageInfo.version, path, true);
                }
            } catch (const CException& failure) {
                Warning(failure);
            }
            CPage* page = batch.AddPage(previous, previous == document, rawId, 0, pageId, SourceOf(pageInfo),
                                        pageInfo.pageId, pageInfo.version, true);
            if (page) {
                // The page takes its own reference before the loop gives up the one from the
                // allocation, so the raw image of a page that was made stays referenced.
                workspace.AddRawImageRef(rawId);
                // Only a thumbnail that arrived marks the full image as missing; after a failed
                // download the page is not marked.
                if (smallThumbnails && downloaded)
                    page->MarkImageMissing();
                previous = page;
                DownloadAttachments(workspace, session, *page, AttachmentOwner::Page, pageInfo.pageId, info.batchId,
                                    projectId);
            }
            // Runs whether or not a page was made, so an ID without a page does not stay held by
            // this loop.
            workspace.ReleaseRawImage(rawId);
        }
    }
}

void LoadInitialDocuments(CWorkspace& workspace, CBatch& batch, const CUnicodeString& rescanTaskServer,
                          bool smallThumbnails)
{
    // The batch must be empty because DownloadTaskDocuments puts its first document at the start
    // of the batch.
    PY_ASSERT(batch.QVTaskID != -1 && !batch.First());
    CUnicodeString user;
    CUnicodeString password;
    LoadServersAuth(user, password);
    CServerSession session(GetRescanServerRoot(rescanTaskServer), user, password);
    // Only the project ID is taken from the task here; the batch's name, values and priority are
    // not touched again.
    const CRescanTaskRecord task = session.GetTaskInfo(batch.QVTaskID);
    const CTaskDocuments read = ReadTaskDocuments(session, batch.QVTaskID);
    DownloadTaskDocuments(workspace, session, batch, task.projectId, read.documents, smallThumbnails);
}
