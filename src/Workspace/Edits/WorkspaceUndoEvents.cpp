/*
 * Captures the state of a batch when an event is constructed and puts it back when Undo runs. The
 * events keep item keys or identifiers rather than item pointers, and look the items up again in
 * the workspace at undo time. Removal deletes the batch, while restoring passes the copied fields
 * and document records to AddBatch and then hands over the tables. Export state is put back on
 * items that already exist, so it has to be undone after the batch and its pages are back.
 */
#include "Workspace/Edits/WorkspaceUndoEvents.h"

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Edits/BatchEvents.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"

namespace
{
CWorkspace& WorkspaceOf(CBatch* batch)
{
    PY_ASSERT(batch);
    return batch->GetWorkspace();
}

CBatchDocumentRecord MakeDocumentRecord(const CDocument& document)
{
    CBatchDocumentRecord record;
    record.ItemId = document.GetId();
    record.Name = document.GetName();
    record.NameSchema = document.GetNameSchema();
    record.Priority = document.GetPriority();
    record.Barcode = document.GetBarcode();
    record.RegistrationParameters = document.RegistrationParameters;
    record.QVDocumentID = document.QVDocumentID;
    record.Comment = document.Comment;
    record.TemplateName = document.TemplateName;
    record.CustomProperties = document.CustomProperties;
    record.AttachmentIDs = document.AttachmentIDs;
    record.LoadedAttachments = document.LoadedAttachments;
    return record;
}

// Releases each attachment in the workspace, then empties the map so that a second call with it
// releases nothing.
void FreeAttachments(CWorkspace& workspace, CMap<CUnicodeString, int32_t>& attachmentIDs)
{
    for (int32_t p = attachmentIDs.GetFirstPosition(); p >= 0; p = attachmentIDs.GetNextPosition(p))
        workspace.FreeAttachmentID(attachmentIDs.GetValueAt(p));
    attachmentIDs.FreeAll();
}

CArray<int32_t> TasksOf(const CHashTable<int32_t>& tasks)
{
    CArray<int32_t> list;
    for (int32_t p = tasks.GetFirstPosition(); p >= 0; p = tasks.GetNextPosition(p))
        list.Add(tasks.GetKeyAt(p));
    return list;
}

// The item must be a document or a page: whatever is not a document is cast to CPage without a
// check.
const CHashTable<int32_t>& ExportMarksOf(const CWorkspaceItem& item)
{
    if (item.GetType() == ItemType::Document)
        return static_cast<const CDocument&>(item).GetExportedByTasks();
    return static_cast<const CPage&>(item).GetExportedByTasks();
}
} // namespace

// m_workspace is declared first, so the assert in WorkspaceOf runs before the batch is
// dereferenced for its key.
CBatchRemoveEvent::CBatchRemoveEvent(CBatch* batch) : m_workspace(WorkspaceOf(batch)), m_batchKey(batch->GetItemKey())
{
}

void CBatchRemoveEvent::Undo()
{
    m_workspace.DeleteBatch(FindEventBatch(m_workspace, m_batchKey), false);
}

CBatchRestoreEvent::CBatchRestoreEvent(CBatch* batch)
    : m_workspace(WorkspaceOf(batch)), m_itemId(batch->GetId()), m_typeUID(batch->GetTypeUID(true)),
      m_qvTaskId(batch->QVTaskID), m_qvBatchId(batch->QVBatchID), m_qvProjectId(batch->QVProjectID),
      m_needRescanEntirely(batch->NeedRescanEntirely), m_comment(batch->Comment),
      m_registrationParameters(batch->RegistrationParameters), m_name(batch->GetName()),
      m_nameSchema(batch->GetNameSchema()), m_priority(batch->GetPriority()),
      m_customProperties(batch->CustomProperties), m_attachmentIDs(batch->AttachmentIDs),
      m_loadedAttachments(batch->LoadedAttachments)
{
    // With no previous item the key keeps its default value; Undo reads a BatchId of -1 as no
    // predecessor.
    if (const CWorkspaceItem* previous = batch->Prev())
        m_previousKey = previous->GetItemKey();
    for (CDocument* document = batch->GetFirstDocument(); document; document = batch->GetNextDocument(document))
        m_documents.Add(MakeDocumentRecord(*document));
}

// After a successful Undo both lists are empty and nothing is released here; otherwise this frees
// the attachments the event still holds.
CBatchRestoreEvent::~CBatchRestoreEvent()
{
    for (CBatchDocumentRecord& record : m_documents)
        FreeAttachments(m_workspace, record.AttachmentIDs);
    FreeAttachments(m_workspace, m_attachmentIDs);
}

void CBatchRestoreEvent::Undo()
{
    CBatch* predecessor = nullptr;
    if (m_previousKey.BatchId != -1) {
        // The predecessor may be gone by now; AddBatch then gets null, as it does when there was
        // none.
        CWorkspaceItem* item = m_workspace.FindItem(m_previousKey);
        predecessor = item ? CheckedCast<CBatch>(item) : nullptr;
    }
    CBatch* batch = nullptr;
    try {
        batch = m_workspace.AddBatch(predecessor, m_itemId, m_typeUID, m_qvTaskId, m_needRescanEntirely, m_comment,
                                     &m_registrationParameters, m_name, m_nameSchema, &m_priority,
                                     m_documents.IsEmpty() ? nullptr : &m_documents, true);
    } catch (...) {
        // The documents that are back in the tree own their attachments again.
        if (const CBatch* made = m_workspace.FindBatchByID(m_itemId)) {
            // Runs backwards because DeleteAt shifts later records down: deleting index 1 of 3
            // moves record 2 to index 1, and that one has already been checked.
            for (int32_t i = m_documents.GetSize() - 1; i >= 0; --i) {
                if (made->FindDocument(m_documents[i].ItemId))
                    m_documents.DeleteAt(i);
            }
        }
        throw;
    }
    if (!batch)
        return;
    // -1 means no value was recorded, so the batch keeps what AddBatch gave it.
    if (m_qvBatchId != -1)
        batch->QVBatchID = m_qvBatchId;
    if (m_qvProjectId != -1)
        batch->QVProjectID = m_qvProjectId;
    // Must come before the FreeAll below, which would otherwise leave no attachment table to hand
    // over.
    batch->TakeOverTables(m_customProperties, m_attachmentIDs, m_loadedAttachments);
    // The restored batch and its documents own the attachment files from here on.
    m_documents.FreeBuffer();
    // Drops the identifiers without releasing them in the workspace, or the destructor would free
    // files the batch now uses.
    m_attachmentIDs.FreeAll();
    m_workspace.SelectItem(batch, true, false);
}

CBatchExportStateEvent::CBatchExportStateEvent(CBatch* batch)
    : m_workspace(WorkspaceOf(batch)), m_key(batch->GetItemKey()), m_stage(batch->GetExportStage()),
      m_result(batch->ExportResult), m_time(batch->ExportTime), m_partlyExportTasks(batch->PartlyExportTasks)
{
    // Only items with at least one task get an entry, so a missing entry stands for no marks.
    for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item)) {
        const CHashTable<int32_t>& tasks = ExportMarksOf(*item);
        if (!tasks.IsEmpty())
            m_marks.Add({item->GetItemKey(), TasksOf(tasks)});
    }
}

bool CBatchExportStateEvent::HasExportState(const CBatch& batch)
{
    // Any one of the three is enough: a batch still at stage Before counts if it has a partly
    // exported task or a result text.
    return batch.GetExportStage() != ExportStage::Before || !batch.PartlyExportTasks->IsEmpty() ||
           !batch.ExportResult->isEmpty();
}

void CBatchExportStateEvent::Undo()
{
    CBatch* batch = FindEventBatch(m_workspace, m_key);
    // Comes before any change, so an exception here leaves the marks and the undo stack as they
    // were.
    batch->CheckNotExporting();
    // Records the current state as the inverse step, so it must be built before the marks are
    // cleared.
    m_workspace.UndoStack.AddEvent(new CBatchExportStateEvent(batch));
    // Clears every item, since m_marks lists only those that had marks: a page first marked by
    // task 5 after the capture has no entry and would otherwise keep it.
    for (CWorkspaceItem* item = batch->GetNextItem(batch); item; item = batch->GetNextItem(item))
        item->ClearExportedByTasks();
    for (const CItemMarks& marks : m_marks) {
        // An item that did not come back keeps no marks.
        if (CWorkspaceItem* item = m_workspace.FindItem(marks.Key)) {
            for (int32_t task : marks.Tasks)
                item->SetExportedByTask(task, true);
        }
    }
    batch->RestoreExportState(m_stage, m_result, m_time, m_partlyExportTasks);
}
