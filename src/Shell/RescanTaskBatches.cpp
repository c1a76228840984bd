/*
 * Keeps local batches in step with the rescan tasks they were made for, and picks the documents
 * that await confirmation. QVTaskID links a batch to its task and QVBatchID to a server batch,
 * with -1 meaning no link. Syncing works from those links and a task list supplied by the caller,
 * while the document searches only read the active batch and the selection.
 */
#include "Shell/RescanTaskBatches.h"

#include "Platform/Objects/Messages.h"
#include "Services/Server/RescanTaskRules.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/WorkspaceItemKey.h"
#include "Workspace/Workspace.h"

using namespace Qt::StringLiterals;

// The number is always added to the base and not to the last attempt: with "Mail" and "Mail 1"
// present, the result is "Mail 2".
CUnicodeString MakeRescanBatchName(const CWorkspace& workspace, const CUnicodeString& taskBatchName)
{
    CUnicodeString base = taskBatchName.trimmed();
    CUnicodeString message;
    if (base.isEmpty() || !CWorkspace::CheckItemName(base, true, message))
        base = Messages::Text(u"MSG_PY_BATCH_NAME"_s);
    CUnicodeString name = base;
    for (int32_t counter = 1; workspace.HasBatchNamed(name); ++counter)
        name = base + u' ' + QString::number(counter);
    return name;
}

void SyncRescanTaskBatches(CWorkspace& workspace, const CArray<CRescanTaskRecord>& tasks)
{
    // Doomed batches are collected first, because the walk still needs item->Next() of the batch
    // it stands on.
    CArray<CBatch*> doomed;
    for (CWorkspaceItem* item = workspace.First(); item; item = item->Next()) {
        auto* batch = static_cast<CBatch*>(item);
        // Batches made without a task are left alone, whatever the list holds.
        if (batch->QVTaskID == -1)
            continue;
        const CRescanTaskRecord* task = nullptr;
        for (const CRescanTaskRecord& listed : tasks) {
            if (listed.taskId == batch->QVTaskID)
                task = &listed;
        }
        if (!task) {
            doomed.Add(batch);
        } else if (batch->QVBatchID != -1 && task->state != RescanTaskState::Sending &&
                   task->state != RescanTaskState::Returned && task->state != RescanTaskState::Taken) {
            batch->QVBatchID = -1;
        }
    }
    if (!doomed.IsEmpty()) {
        const CUndoGroupGuard group(workspace.UndoStack);
        for (CBatch* batch : doomed)
            workspace.DeleteBatch(batch, true);
    }
    // Saved even when nothing was deleted, since the walk may have cleared a QVBatchID.
    workspace.Save();
}

bool IsWaitingServerDocument(const CDocument* document)
{
    return document && document->QVDocumentID != -1 && !document->IsRescanConfirmed();
}

namespace
{
CDocument* AsDocument(CWorkspaceItem* item)
{
    return item && item->GetType() == ItemType::Document ? static_cast<CDocument*>(item) : nullptr;
}

// The top-level item of the batch that holds the item (a page in a document counts as its document).
CWorkspaceItem* TopLevelItem(CWorkspaceItem* item)
{
    // Stops at the item whose parent is the batch. An item without a parent is returned as it is.
    while (item && item->Parent() && item->Parent()->GetType() != ItemType::Batch)
        item = item->Parent();
    return item;
}
} // namespace

CDocument* FindWaitingDocument(const CWorkspace& workspace, bool forward)
{
    CBatch* batch = workspace.GetActiveBatch();
    if (!batch || !batch->First())
        return nullptr;
    // The walk starts beside the selection, else at the first (last) item.
    CWorkspaceItem* start = nullptr;
    // Without a selection the kind is 0, so the walk starts at the end chosen below.
    const int32_t kind = workspace.GetSelectionCount() > 0 ? workspace.GetSelectionType() : 0;
    if (kind == ItemType::Document || kind == ItemType::Page) {
        CWorkspaceItemArray selection;
        workspace.GetSelection(selection);
        if (!selection.IsEmpty()) {
            CWorkspaceItem* edge = TopLevelItem(forward ? selection[selection.GetSize() - 1] : selection[0]);
            // An edge in another batch, or one with no neighbour on that side, leaves start null,
            // and the walk then begins at first.
            if (edge && edge->GetBatch() == batch)
                start = forward ? edge->Next() : edge->Prev();
        }
    }
    CWorkspaceItem* first = forward ? batch->First() : batch->Last();
    if (!start)
        start = first;
    CWorkspaceItem* item = start;
    // The test comes before the step, so start itself is checked and each item is visited once.
    // With A, B, C and B selected, going forward checks C, A and finally B.
    do {
        if (CDocument* document = AsDocument(item); IsWaitingServerDocument(document))
            return document;
        item = forward ? item->Next() : item->Prev();
        if (!item)
            item = first;
    } while (item != start);
    return nullptr;
}

CDocument* GetRescanConfirmTarget(const CWorkspace& workspace)
{
    const int32_t count = workspace.GetSelectionCount();
    if (count == 0)
        return nullptr;
    CWorkspaceItemArray selection;
    workspace.GetSelection(selection);
    if (workspace.GetSelectionType() == ItemType::Document)
        return count == 1 ? AsDocument(selection[0]) : nullptr;
    if (workspace.GetSelectionType() != ItemType::Page)
        return nullptr;
    CDocument* common = nullptr;
    for (CWorkspaceItem* page : selection) {
        // A page lying directly in the batch has no document, which rules out a common target.
        CDocument* document = AsDocument(page->Parent());
        if (!document || (common && common != document))
            return nullptr;
        common = document;
    }
    return common;
}
