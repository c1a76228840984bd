/*
 * Undoes a batch rename by putting the saved name and schema back and selecting the batch. The
 * event holds a key instead of a pointer, so the batch is looked up afresh at undo.
 */
#include "Workspace/BatchEvents.h"

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Batch.h"
#include "Workspace/Workspace.h"

namespace
{
// Runs before the other initialisers because m_workspace is declared first, so a null batch stops
// here.
CWorkspace& WorkspaceOf(CBatch* batch)
{
    PY_ASSERT(batch);
    return batch->GetWorkspace();
}
} // namespace

CBatch* FindEventBatch(const CWorkspace& workspace, const CWorkspaceItemKey& key)
{
    CWorkspaceItem* item = workspace.FindItem(key);
    PY_ASSERT(item && item->GetType() == ItemType::Batch);
    return CheckedCast<CBatch>(item);
}

CBatchRenameEvent::CBatchRenameEvent(CBatch* batch)
    : m_workspace(WorkspaceOf(batch)), m_key(batch->GetItemKey()), m_name(batch->GetName()),
      m_nameSchema(batch->GetNameSchema())
{
}

void CBatchRenameEvent::Undo()
{
    CBatch* batch = FindEventBatch(m_workspace, m_key);
    batch->SetName(m_name, m_nameSchema);
    m_workspace.SelectItem(batch, false, false);
}
