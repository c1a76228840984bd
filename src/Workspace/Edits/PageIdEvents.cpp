#include "Workspace/Edits/PageIdEvents.h"

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

namespace
{
// The steps shared by both identifier changes. The record holds the old values; assign sets the new ones.
template <class TRecord, class TAssign>
void ChangeImageIdentifiers(CPage& page, TRecord record, int32_t modificationNumber, TAssign assign)
{
    CBatch* batch = page.GetBatch();
    batch->CheckNotExporting();
    page.IsGeometryKnown = false;
    if (modificationNumber == -1)
        modificationNumber = page.ModificationNumber + 1;

    batch->UnregisterItem(&page);
    assign();
    page.ModificationNumber = modificationNumber;
    page.IsImageMissing = false;
    page.FreeThumbnailBitmap();
    batch->RegisterItem(&page);

    CWorkspace& workspace = page.GetWorkspace();
    record.Key = page.GetItemKey();
    workspace.UndoStack.AddEvent(new CPageIdentifiersRestoreEvent<TRecord>(workspace, record));
    // The new identifier has no previews yet: make them before the view asks.
    page.MakeSmallPreview();
    workspace.OnItemModified(&page);
    workspace.OnItemModified(batch);
    page.CheckPageSize();
}
} // namespace

void CPage::SetID(int32_t id, int32_t modificationNumber)
{
    CPageIdRecord record;
    record.Id = Id;
    record.ModificationNumber = ModificationNumber;
    // The event gives the old identifier away when it is dropped, so it must not be the new one.
    PY_ASSERT(id != Id);
    ChangeImageIdentifiers(*this, record, modificationNumber, [this, id] { Id = id; });
}

void CPage::SetRawID(int32_t rawId, int32_t rawIndex, int32_t id, const CPageSourceInfo& sourceInfo,
                     int32_t modificationNumber)
{
    PY_ASSERT(id != Id);
    CPageRawIdRecord record;
    record.RawId = RawId;
    record.RawIndex = RawIndex;
    record.Id = Id;
    record.SourceInfo = SourceInfo;
    record.ModificationNumber = ModificationNumber;
    ChangeImageIdentifiers(*this, record, modificationNumber, [&] {
        RawId = rawId;
        RawIndex = rawIndex;
        Id = id;
        SourceInfo = sourceInfo;
    });
}

void CPageIdRecord::Release(CWorkspace& workspace) const
{
    workspace.FreePageID(Id);
}

void CPageRawIdRecord::Release(CWorkspace& workspace) const
{
    if (RawId != -1)
        workspace.ReleaseRawImage(RawId);
    workspace.FreePageID(Id);
}

template <class TRecord>
CPageIdentifiersRestoreEvent<TRecord>::CPageIdentifiersRestoreEvent(CWorkspace& workspace, const TRecord& record)
    : m_workspace(workspace)
{
    m_records.Add(record);
}

template <class TRecord>
CPageIdentifiersRestoreEvent<TRecord>::~CPageIdentifiersRestoreEvent()
{
    for (const TRecord& record : m_records)
        record.Release(m_workspace);
}

template <class TRecord>
void CPageIdentifiersRestoreEvent<TRecord>::Undo()
{
    PY_ASSERT(!m_records.IsEmpty());
    // Every page is found before any changes, so that a missing one leaves the event whole.
    CArray<CPage*> pages;
    CWorkspaceItemArray selection;
    for (const TRecord& record : m_records) {
        CWorkspaceItem* item = m_workspace.FindItem(record.Key, false);
        PY_ASSERT(item && item->GetType() == ItemType::Page);
        pages.Add(CheckedCast<CPage>(item));
        if (!selection.Has(item))
            selection.Add(item);
    }
    // The last change first: a page changed twice in a row must end with its first identifiers. A record
    // leaves the event as soon as its page has taken its identifiers back, so that the event never gives
    // away identifiers that a page uses, should a later page fail.
    for (int32_t i = m_records.GetSize() - 1; i >= 0; --i) {
        const TRecord record = m_records[i];
        m_records.DeleteAt(i);
        try {
            record.Restore(*pages[i]);
        } catch (...) {
            // Refused before the page changed: the event keeps the record.
            if (pages[i]->Id != record.Id)
                m_records.Add(record);
            throw;
        }
    }
    m_workspace.ToggleSelection(selection);
}

template <class TRecord>
bool CPageIdentifiersRestoreEvent<TRecord>::TryMerge(CUndoEvent* event)
{
    auto* other = dynamic_cast<CPageIdentifiersRestoreEvent*>(event);
    if (!other || other->m_records.IsEmpty() || m_records.IsEmpty() ||
        other->m_records[0].Key.BatchId != m_records[m_records.GetSize() - 1].Key.BatchId)
        return false;
    for (TRecord& record : other->m_records)
        m_records.Add(std::move(record));
    other->m_records.DeleteAt(0, other->m_records.GetSize());
    return true;
}

template class CPageIdentifiersRestoreEvent<CPageIdRecord>;
template class CPageIdentifiersRestoreEvent<CPageRawIdRecord>;
