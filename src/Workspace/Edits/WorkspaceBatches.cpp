/*
 * Adds and deletes the workspace's batches and keeps track of the active batch and the current
 * batch type. Adding records an event that removes the batch, while deleting records events that
 * restore it, gathered in one undo group. Deletion first chooses the batch to select next, then
 * lets go of the active batch if it is among those deleted, and only then takes the batches out
 * one by one. Changes set Modified, and the callback hears of a new batch count or active batch.
 */
#include "Workspace/Workspace.h"

#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Messages.h"
#include "Services/Log/Log.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Edits/BatchItemEvents.h"
#include "Workspace/Edits/WorkspaceUndoEvents.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/ItemNames.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/WorkspaceCallback.h"

#include <memory>

using namespace Qt::StringLiterals;

CBatch* CWorkspace::AddBatch(CBatch* predecessor, int32_t itemId, const CUnicodeString& typeUID, int32_t qvTaskId,
                             bool needRescanEntirely, const CUnicodeString& comment, const CRegistrationParams* params,
                             CUnicodeString name, CUnicodeString nameSchema, const int32_t* priority,
                             const CArray<CBatchDocumentRecord>* documents, bool recheckType)
{
    PY_ASSERT(!predecessor || predecessor->Parent() == this);
    const CBatchType* type = BatchTypes.FindByUID(typeUID);
    CRegistrationParams parameters;
    // Parameters passed in are taken as they stand; macros are substituted only in the defaults of
    // the batch type. With neither, the parameters stay empty.
    if (params) {
        parameters = *params;
    } else if (type) {
        parameters = type->RegistrationParameters;
        SubstituteRegParamMacros(parameters);
        if (HasEditableRegParam(parameters))
            GetApplicationShell().ShowRegParamsPanel(false);
    }
    if (name.isEmpty())
        name = MakeDefaultBatchName(type ? typeUID : CUnicodeString(), parameters, nameSchema);
    // The caller's priority wins, then the type's, then Normal when the type is unknown.
    const int32_t batchPriority = priority ? *priority : type ? type->Separation.BatchPriority : ItemPriority::Normal;

    auto owned = std::make_unique<CBatch>(itemId, typeUID, name, nameSchema, batchPriority, qvTaskId,
                                          needRescanEntirely, comment);
    CBatch* batch = owned.get();
    batch->RegistrationParameters = parameters;
    // The tree owns the batch from here on. A null predecessor makes it the first batch.
    InsertChildAfter(owned.release(), predecessor);
    RegisterBatch(batch);
    if (recheckType)
        batch->UpdateTypeExists();
    if (documents) {
        for (const CBatchDocumentRecord& record : *documents) {
            auto document = std::make_unique<CDocument>(record.ItemId, record.Name, record.NameSchema, record.Priority,
                                                        record.Barcode, &record.RegistrationParameters,
                                                        record.QVDocumentID, record.Comment, record.TemplateName);
            document->TakeOverTables(record.CustomProperties, record.AttachmentIDs, record.LoadedAttachments);
            CDocument* added = document.get();
            batch->AppendChild(document.release());
            batch->RegisterItem(added);
        }
        batch->UpdateDocumentIndices();
    }
    OnItemAdded(batch);
    UndoStack.AddEvent(new CBatchRemoveEvent(batch));
    WriteLogRecord(Messages::Format(u"MSG_PY_LOG_CREATE_BATCH"_s, {name}), {}, true, false);
    Modified = true;
    if (m_callback)
        m_callback->OnBatchCountChanged();
    // Replaying an undo or redo must not run the creation script again, so the script is left to
    // batches made outside a replay.
    if (UndoStack.IsReplaying())
        return batch;
    // The script may delete the new batch. Its key is taken beforehand and looked up afterwards,
    // and the caller gets null when the batch is gone.
    const CWorkspaceItemKey key = batch->GetItemKey();
    RunEventScript(ScriptEvent::OnBatchCreated, {}, {batch}, false);
    CWorkspaceItem* found = FindItem(key);
    return found ? CheckedCast<CBatch>(found) : nullptr;
}

int32_t CWorkspace::GetBatchCount() const
{
    int32_t count = 0;
    for (const CWorkspaceItem* child = First(); child; child = child->Next())
        ++count;
    return count;
}

void CWorkspace::DeleteBatch(CBatch* batch, bool keepSelection)
{
    PY_ASSERT(batch && batch->GetType() == ItemType::Batch);
    DeleteBatches({batch}, keepSelection);
}

void CWorkspace::DeleteBatches(const CWorkspaceItemArray& batchItems, bool keepSelection)
{
    PY_ASSERT(!batchItems.IsEmpty());
    for (CWorkspaceItem* item : batchItems)
        PY_ASSERT(item && item->GetType() == ItemType::Batch && item->Parent() == this);
    // All batches are checked before the first is touched, so one that is locked or exporting
    // stops the command with nothing deleted.
    for (CWorkspaceItem* item : batchItems) {
        CheckedCast<CBatch>(item)->CheckNotExporting();
        if (item->IsLocked())
            GenerateCheck(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s);
    }

    // One group: undo brings each batch back before its pages, and its export state after them.
    CUndoGroupGuard group(UndoStack);
    // Chosen while the batches are still linked to their neighbours, since the search walks along
    // the siblings.
    CBatch* next = keepSelection ? nullptr : FindNextBatchToSelect(batchItems);
    CWorkspaceItemArray batches = batchItems;
    // The active batch is let go before it is deleted, so m_activeBatch does not keep a dangling
    // pointer. The undo group is already open, which makes SetActiveBatch skip its tidying. Should
    // the batch no longer be found by its key afterwards, it leaves the working copy of the list
    // and the loop passes it by.
    if (const int32_t active = m_activeBatch ? batches.Find(m_activeBatch) : -1; active >= 0) {
        const CWorkspaceItemKey key = m_activeBatch->GetItemKey();
        ClearSelection();
        SetActiveBatch(nullptr);
        if (!FindItem(key))
            batches.DeleteAt(active);
    }

    for (CWorkspaceItem* item : batches) {
        CBatch* batch = CheckedCast<CBatch>(item);
        OnItemRemoving(batch, false);
        UnregisterBatch(batch);
        // Copied because the log record is written after the batch has been destroyed.
        const CUnicodeString name = batch->GetName();
        if (CBatchExportStateEvent::HasExportState(*batch))
            UndoStack.AddEvent(new CBatchExportStateEvent(batch));
        if (batch->GetFirstPage()) {
            auto pages = std::make_unique<CPagesRestoreEvent>(this, true);
            for (CPage* page = batch->GetFirstPage(); page; page = batch->GetNextPage(page))
                pages->AddPage(page);
            UndoStack.AddEvent(pages.release());
        }
        UndoStack.AddEvent(new CBatchRestoreEvent(batch));
        // Detached but still alive while OnItemDeleted receives it; the reset below destroys it.
        std::unique_ptr<CWorkspaceItem> removed(batch->Detach());
        OnItemDeleted(batch);
        removed.reset();
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_DELETE_BATCH"_s, {name}), {}, true, false);
        Modified = true;
    }
    if (next)
        SelectItem(next, false, false);
    if (m_callback)
        m_callback->OnBatchCountChanged();
}

// Looks forward from the last listed batch, then backward from the first. With batches 1 to 4 and
// 2 and 3 being deleted, it picks 4, or 1 if 4 is not shown. The array has to be in tree order, or
// a walk could meet a batch that is itself being deleted.
CBatch* CWorkspace::FindNextBatchToSelect(const CWorkspaceItemArray& batches) const
{
    const bool rescanTasks = m_callback && m_callback->IsRescanTaskTabActive();
    const bool typeFilter = m_callback && m_callback->IsBatchTypeFilterOn();
    const CUnicodeString typeUID = CheckedCast<CBatch>(batches[0])->GetTypeUID(false);
    // A batch with a QVTaskID other than -1 counts only while the rescan tab is active, and one
    // with -1 only while it is not. The type filter compares with the first batch of the array.
    const auto shown = [&](const CWorkspaceItem* item) {
        const CBatch* batch = CheckedCast<CBatch>(item);
        return (batch->QVTaskID != -1) == rescanTasks && (!typeFilter || batch->GetTypeUID(false) == typeUID);
    };
    for (CWorkspaceItem* item = batches[batches.GetSize() - 1]->Next(); item; item = item->Next()) {
        if (shown(item))
            return CheckedCast<CBatch>(item);
    }
    for (CWorkspaceItem* item = batches[0]->Prev(); item; item = item->Prev()) {
        if (shown(item))
            return CheckedCast<CBatch>(item);
    }
    return nullptr;
}

void CWorkspace::SetActiveBatch(CBatch* batch)
{
    if (batch == m_activeBatch)
        return;
    CBatch* old = m_activeBatch;
    // Changed before the tidying and the notifications, so that code they call already sees the
    // new active batch.
    m_activeBatch = batch;
    // The file names the active batch among several selected ones.
    Modified = true;
    if (old) {
        // Tidy the batch the operator leaves, unless a command or a replay is under way.
        if (!UndoStack.IsReplaying() && !UndoStack.IsGroupOpen() && old->GetExportStage() != ExportStage::Process) {
            old->MarkPagesWithoutImages();
            old->RemoveEmptyDocuments(false, false);
        }
        OnItemSelectionChanged(old, true);
    }
    if (m_callback)
        m_callback->OnActiveBatchChanged();
}

void CWorkspace::OnBatchTypeChanged(const CUnicodeString& typeUID)
{
    // Tested before the comparison with the current type, so an active batch of another type is
    // let go even when the current type stays the same.
    if (m_activeBatch && m_activeBatch->GetTypeUID(false) != typeUID) {
        ClearSelection();
        SetActiveBatch(nullptr);
    }
    if (m_currentBatchTypeUID == typeUID)
        return;
    SetCurrentBatchTypeUID(typeUID);
    GetApplicationShell().OnBatchTypesChanged();
}

void CWorkspace::SetCurrentBatchTypeUID(const CUnicodeString& uid)
{
    if (uid == m_currentBatchTypeUID)
        return;
    m_currentBatchTypeUID = uid;
    Modified = true;
}

void CWorkspace::UpdateAllBatchTypes()
{
    for (CWorkspaceItem* child = First(); child; child = child->Next())
        CheckedCast<CBatch>(child)->CheckPageSizes();
}
