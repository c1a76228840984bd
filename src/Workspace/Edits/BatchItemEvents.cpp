/*
 * Turns insertions and removals of documents or pages into events that can reverse them. The
 * remove event keeps only keys and asks the batch to remove the items they name. The restore
 * events are filled item by item through AddDocument or AddPage, before the removal, and their
 * Undo hands all records to the batch for insertion. The records also stand for ownership:
 * whatever is still in the list when the event is destroyed is released. So Undo empties the list
 * on success, and on failure drops just the records whose items are back.
 */
#include "Workspace/Edits/BatchItemEvents.h"

#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

namespace
{
CWorkspace& WorkspaceOf(CWorkspace* workspace)
{
    PY_ASSERT(workspace);
    return *workspace;
}

// Runs in the initializer list, ahead of the constructor body, so the check for an empty list or a
// null first item has to be made here.
CWorkspace& WorkspaceOfFirst(const CWorkspaceItemArray& items)
{
    PY_ASSERT(!items.IsEmpty() && items[0]);
    return items[0]->GetWorkspace();
}

// Works for both document and page records, which share no base class but have these three fields
// under the same names.
template <class Record>
void CopyItemTables(const CWorkspaceItem& item, Record& record)
{
    record.CustomProperties = item.CustomProperties;
    record.AttachmentIDs = item.AttachmentIDs;
    record.LoadedAttachments = item.LoadedAttachments;
}

void FreeAttachments(CWorkspace& workspace, const CMap<CUnicodeString, int32_t>& attachmentIDs)
{
    for (int32_t p = attachmentIDs.GetFirstPosition(); p >= 0; p = attachmentIDs.GetNextPosition(p))
        workspace.FreeAttachmentID(attachmentIDs.GetValueAt(p));
}

// The batch that the first record of a restore event goes back into.
template <class Record>
CBatch* FindTargetBatch(const CWorkspace& workspace, const CArray<Record>& records)
{
    // The first record has no earlier one to follow, so it must name a place of its own.
    PY_ASSERT(!records.IsEmpty() && records[0].Place.BatchId != -1);
    CWorkspaceItem* place = workspace.FindItem(records[0].Place);
    PY_ASSERT(place);
    return place->GetBatch();
}

// After an insertion that failed part of the way: the items that are back in the tree own their files
// again, so their records leave the event; a record that was to follow one of them is placed after it.
template <class Record, class Find>
void DropRestoredRecords(CArray<Record>& records, Find findRestored)
{
    // With records A (own place), B and C (both -1), and A and B back in the tree, A and B are
    // deleted and C is placed right after B. If just A is back, B is placed after A, while C keeps
    // -1 and follows B as before.
    CWorkspaceItemKey previous;
    bool previousRestored = false;
    for (int32_t i = 0; i < records.GetSize();) {
        if (const CWorkspaceItem* item = findRestored(records[i].ItemId)) {
            previous = item->GetItemKey();
            previousRestored = true;
            records.DeleteAt(i);
            continue;
        }
        // A record with a place of its own keeps it, even when the item before it was restored.
        if (previousRestored && records[i].Place.BatchId == -1) {
            records[i].Place = previous;
            records[i].Inside = false;
        }
        previousRestored = false;
        ++i;
    }
}

// Where a record puts its item back: after its previous sibling, or first in its parent.
template <class Record>
void SetPlace(const CWorkspaceItem& item, Record& record)
{
    if (const CWorkspaceItem* previous = item.Prev()) {
        record.Place = previous->GetItemKey();
        record.Inside = false;
    } else {
        // A first child has no sibling to name, so the parent's key is stored instead.
        record.Place = item.Parent()->GetItemKey();
        record.Inside = true;
    }
}
} // namespace

CBatchItemsRemoveEvent::CBatchItemsRemoveEvent(const CWorkspaceItemArray& items, bool quiet)
    : m_workspace(WorkspaceOfFirst(items)), m_quiet(quiet)
{
    const int32_t kind = items[0]->GetType();
    PY_ASSERT(kind == ItemType::Document || kind == ItemType::Page);
    const CBatch* batch = items[0]->GetBatch();
    for (const CWorkspaceItem* item : items) {
        PY_ASSERT(item && item->GetType() == kind && item->GetBatch() == batch);
        m_keys.Add(item->GetItemKey());
    }
}

// All keys are resolved and checked before the batch is asked to remove anything, and the items go
// in a single call.
void CBatchItemsRemoveEvent::Undo()
{
    PY_ASSERT(!m_keys.IsEmpty());
    CWorkspaceItemArray items;
    for (const CWorkspaceItemKey& key : m_keys) {
        CWorkspaceItem* item = m_workspace.FindItem(key);
        PY_ASSERT(item && item->GetType() == key.GetType());
        items.Add(item);
    }
    items[0]->GetBatch()->RemoveItems(items, m_quiet);
}

CDocumentsRestoreEvent::CDocumentsRestoreEvent(CWorkspace* workspace, bool quiet)
    : m_workspace(WorkspaceOf(workspace)), m_quiet(quiet)
{
}

// Frees the attachments of documents that were not brought back; after a successful undo there are
// no records left.
CDocumentsRestoreEvent::~CDocumentsRestoreEvent()
{
    for (const CDocumentRestoreInfo& record : m_records)
        FreeAttachments(m_workspace, record.AttachmentIDs);
}

// Copies attachment identifiers without taking anything extra, so a document added here must
// really be removed afterwards: otherwise the destructor would free attachments it still uses. Add
// documents in tree order, since both the run check and the stored places depend on it.
void CDocumentsRestoreEvent::AddDocument(CDocument* document)
{
    PY_ASSERT(document && document->Parent());
    CDocumentRestoreInfo record;
    record.ItemId = document->GetId();
    record.Name = document->GetName();
    record.NameSchema = document->GetNameSchema();
    record.Priority = document->GetPriority();
    record.RegistrationParameters = document->RegistrationParameters;
    record.QVDocumentID = document->QVDocumentID;
    record.Comment = document->Comment;
    record.TemplateName = document->TemplateName;
    record.Barcode = document->GetBarcode();
    CopyItemTables(*document, record);
    // For documents at indexes 3, 4 and 6, the first stores its own place, 4 leaves Place unset
    // because its previous sibling is the last one recorded, and 6 stores document 5 as its place.
    const CWorkspaceItem* previous = document->Prev();
    const bool followsLast = m_lastIndex != -1 && previous && previous->GetType() == ItemType::Document &&
                             static_cast<const CDocument*>(previous)->GetIndexInBatch() == m_lastIndex;
    if (!followsLast)
        SetPlace(*document, record);
    m_records.Add(std::move(record));
    m_lastIndex = document->GetIndexInBatch();
}

void CDocumentsRestoreEvent::Undo()
{
    // An earlier undo that failed part of the way may have brought every document back already.
    if (m_records.IsEmpty())
        return;
    CBatch* batch = FindTargetBatch(m_workspace, m_records);
    // Kept so that the batch can be looked up afresh after a failure instead of relying on the old
    // pointer.
    const int32_t batchId = batch->GetId();
    CWorkspaceItemArray created;
    try {
        batch->InsertDocuments(m_records, created, nullptr, m_quiet, false);
    } catch (...) {
        // If the batch is no longer found, the lookup yields null for each record and the event
        // keeps them all.
        const CBatch* target = m_workspace.FindBatchByID(batchId);
        DropRestoredRecords(
            m_records, [target](int32_t id) -> CWorkspaceItem* { return target ? target->FindDocument(id) : nullptr; });
        throw;
    }
    // The documents use these attachments again, so the records must go before the destructor can
    // free them.
    m_records.FreeBuffer();
    m_workspace.ToggleSelection(created);
}

CPagesRestoreEvent::CPagesRestoreEvent(CWorkspace* workspace, bool quiet)
    : m_workspace(WorkspaceOf(workspace)), m_quiet(quiet)
{
}

// An identifier of -1 means there is nothing to give back, so it is skipped.
CPagesRestoreEvent::~CPagesRestoreEvent()
{
    for (const CPageRestoreRecord& record : m_records) {
        if (record.Id != -1)
            m_workspace.FreePageID(record.Id);
        if (record.RawId != -1)
            m_workspace.ReleaseRawImage(record.RawId);
        FreeAttachments(m_workspace, record.AttachmentIDs);
    }
}

// As with documents, the page must really leave the tree after this call, because the destructor
// gives back its identifier, its raw image reference and its attachments.
void CPagesRestoreEvent::AddPage(CWorkspaceItem* item)
{
    PY_ASSERT(item && item->GetType() == ItemType::Page && item->Parent());
    const CPage* page = static_cast<const CPage*>(item);
    CPageRestoreRecord record;
    record.ItemId = page->GetId();
    record.RawId = page->RawId;
    record.RawIndex = page->RawIndex;
    record.Id = page->Id;
    record.SourceInfo = page->SourceInfo;
    record.ModificationNumber = page->ModificationNumber;
    record.QVPageID = page->QVPageID;
    record.QVPageVersion = page->QVPageVersion;
    CopyItemTables(*page, record);
    // Runs are recognised by item identifier here, not by index: a page leaves its place unset
    // only if its previous sibling is the page in the last record.
    const CWorkspaceItem* previous = page->Prev();
    const bool followsLast = !m_records.IsEmpty() && previous && previous->GetType() == ItemType::Page &&
                             previous->GetId() == m_records[m_records.GetSize() - 1].ItemId;
    if (!followsLast)
        SetPlace(*page, record);
    m_records.Add(std::move(record));
}

void CPagesRestoreEvent::Undo()
{
    // An earlier undo that failed part of the way may have brought every page back already.
    if (m_records.IsEmpty())
        return;
    CBatch* batch = FindTargetBatch(m_workspace, m_records);
    const int32_t batchId = batch->GetId();
    CWorkspaceItemArray created;
    try {
        batch->InsertPages(m_records, created, m_quiet);
    } catch (...) {
        // Pages already back must lose their records before the exception goes on, or the
        // destructor would release images they use. The other records stay for another undo.
        const CBatch* target = m_workspace.FindBatchByID(batchId);
        DropRestoredRecords(
            m_records, [target](int32_t id) -> CWorkspaceItem* { return target ? target->FindPage(id) : nullptr; });
        throw;
    }
    m_records.FreeBuffer();
    if (!m_quiet)
        m_workspace.ToggleSelection(created);
}
