#pragma once

#include "Platform/Objects/Array.h"
#include "Workspace/Edits/UndoEvent.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Items/WorkspaceItemKey.h"

class CWorkspace;

// What a page's identifier change replaced, for CPagesIDRestoreEvent. Key: the page after the change.
class CPageIdRecord
{
public:
    int32_t Id = -1;
    int32_t ModificationNumber = 0;
    CWorkspaceItemKey Key;

    // Points the page back at the old identifier.
    void Restore(CPage& page) const { page.SetID(Id, ModificationNumber); }
    // The record is dropped: the old identifier and its files go.
    void Release(CWorkspace& workspace) const;
};

// What a page's raw image change replaced, for CPagesRawIDRestoreEvent.
class CPageRawIdRecord
{
public:
    int32_t RawId = -1;
    int32_t RawIndex = 0;
    int32_t Id = -1;
    CPageSourceInfo SourceInfo;
    int32_t ModificationNumber = 0;
    CWorkspaceItemKey Key;

    void Restore(CPage& page) const { page.SetRawID(RawId, RawIndex, Id, SourceInfo, ModificationNumber); }
    // The old raw image loses a reference, and the old page identifier and its files go.
    void Release(CWorkspace& workspace) const;
};

// The old identifiers of pages whose image changed. The event owns them: they are given back to the
// workspace, which deletes their files, when the event is dropped with its records. Undoing points the
// pages back at them (which records the opposite event) and leaves the event owning nothing. Changes of
// pages of one batch made in a row merge into one event.
template <class TRecord>
class CPageIdentifiersRestoreEvent : public CUndoEvent
{
public:
    CPageIdentifiersRestoreEvent(CWorkspace& workspace, const TRecord& record);
    ~CPageIdentifiersRestoreEvent() override;

    void Undo() override;
    bool TryMerge(CUndoEvent* event) override;

    const CArray<TRecord>& GetRecords() const { return m_records; }

private:
    CWorkspace& m_workspace;
    CArray<TRecord> m_records;
};

using CPagesIDRestoreEvent = CPageIdentifiersRestoreEvent<CPageIdRecord>;
using CPagesRawIDRestoreEvent = CPageIdentifiersRestoreEvent<CPageRawIdRecord>;

extern template class CPageIdentifiersRestoreEvent<CPageIdRecord>;
extern template class CPageIdentifiersRestoreEvent<CPageRawIdRecord>;
