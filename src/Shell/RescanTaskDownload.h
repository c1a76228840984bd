#pragma once

#include "Platform/Objects/Array.h"
#include "Services/Server/ServerSession.h"

class CBatch;
class CWorkspace;

// The documents of a rescan task, and whether they are all the documents of the task's server batch.
struct CTaskDocuments
{
    CArray<CTaskDocumentInfo> documents;
    bool all = false;
};
CTaskDocuments ReadTaskDocuments(CServerSession& session, int32_t taskId);

// Makes the local batch of a rescan task after the last batch, with the task's registration values,
// comment and priority, and its batch type when the task names one; downloads the server batch's
// attachments, and its documents when they are not all of the server batch (else the batch stays empty
// until the operator loads them). Runs inside the caller's undo group. Null when the batch-creation
// script removed the batch.
CBatch* CreateRescanTaskBatch(CWorkspace& workspace, CServerSession& session, const CRescanTaskRecord& task,
                              bool smallThumbnails);

// Makes a local document per task document that has pages, at the start of the batch and in order, with
// their pages and attachments. A page whose image (or, with smallThumbnails, thumbnail) fails to download
// is still made, and the failure shown as a warning.
void DownloadTaskDocuments(CWorkspace& workspace, CServerSession& session, CBatch& batch, int32_t projectId,
                           const CArray<CTaskDocumentInfo>& documents, bool smallThumbnails);

// Fills the empty batch of a rescan task with its task's documents from the rescan server.
void LoadInitialDocuments(CWorkspace& workspace, CBatch& batch, const CUnicodeString& rescanTaskServer,
                          bool smallThumbnails);
