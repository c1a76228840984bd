#pragma once

#include "Workspace/UndoEvent.h"
#include "Workspace/WorkspaceItemKey.h"

#include "Platform/Objects/UnicodeString.h"

class CBatch;
class CWorkspace;

// The name and name schema a batch had before it was renamed.
class CBatchRenameEvent : public CUndoEvent
{
public:
    explicit CBatchRenameEvent(CBatch* batch);
    void Undo() override;

private:
    CWorkspace& m_workspace;
    CWorkspaceItemKey m_key;
    CUnicodeString m_name;
    CUnicodeString m_nameSchema;
};

// The batch an event names, found again by its key; a missing item or another kind is an internal error.
CBatch* FindEventBatch(const CWorkspace& workspace, const CWorkspaceItemKey& key);
