/*
 * Keeps the records that lead moved items back and hands them to ExecuteMoveRecords on undo,
 * without keeping the selection.
 */
#include "Workspace/Edits/WorkspaceItemMoveEvent.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Workspace.h"

CWorkspaceItemMoveEvent::CWorkspaceItemMoveEvent(CWorkspace& workspace, const CArray<CItemMoveRecord>& records)
    : m_workspace(workspace), m_records(records)
{
}

void CWorkspaceItemMoveEvent::Undo()
{
    PY_ASSERT(!m_records.IsEmpty());
    m_workspace.ExecuteMoveRecords(m_records, false);
}
