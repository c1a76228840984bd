/*
 * Keeps the earlier value of one batch property per event and puts it back on undo. Constructors
 * copy the values from the live batch, so an event must be built before the change it covers. Undo
 * finds the batch by its stored key, because the events hold no batch pointer, then restores the
 * value and selects the batch. Registration values are a plain field, so that event adds its own
 * opposite to the undo stack.
 */
#include "Workspace/Edits/BatchEvents.h"

#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

namespace
{
// Called from the initializer lists, where m_workspace comes first, so a null batch is caught
// before the other initializers read from it.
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

CBatchChangeTypeEvent::CBatchChangeTypeEvent(CBatch* batch)
    : m_workspace(WorkspaceOf(batch)), m_key(batch->GetItemKey()), m_typeUID(batch->GetTypeUID(true)),
      m_registrationParameters(batch->RegistrationParameters), m_nameSchema(batch->GetNameSchema())
{
}

void CBatchChangeTypeEvent::Undo()
{
    CBatch* batch = FindEventBatch(m_workspace, m_key);
    batch->ChangeType(m_typeUID, &m_registrationParameters, m_nameSchema);
    m_workspace.SelectItem(batch, false, false);
}

CBatchChangeRegParamsEvent::CBatchChangeRegParamsEvent(CBatch* batch)
    : m_workspace(WorkspaceOf(batch)), m_key(batch->GetItemKey()),
      m_registrationParameters(batch->RegistrationParameters)
{
}

void CBatchChangeRegParamsEvent::Undo()
{
    CBatch* batch = FindEventBatch(m_workspace, m_key);
    CUndoGroupGuard group(m_workspace.UndoStack);
    // The opposite event copies the current values in its constructor, so it must be built before
    // the assignment below.
    m_workspace.UndoStack.AddEvent(new CBatchChangeRegParamsEvent(batch));
    batch->RegistrationParameters = m_registrationParameters;
    // Only a batch with a name schema has its name made unique again, and the group opened above
    // still spans this call.
    if (!batch->GetNameSchema().isEmpty())
        m_workspace.MakeUniqueName(batch);
    m_workspace.OnItemModified(batch);
    m_workspace.SelectItem(batch, false, false);
}

CBatchChangePriorityEvent::CBatchChangePriorityEvent(CBatch* batch)
    : m_workspace(WorkspaceOf(batch)), m_key(batch->GetItemKey()), m_priority(batch->GetPriority())
{
}

void CBatchChangePriorityEvent::Undo()
{
    CBatch* batch = FindEventBatch(m_workspace, m_key);
    batch->SetPriority(m_priority);
    m_workspace.SelectItem(batch, false, false);
}
