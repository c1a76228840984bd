#pragma once

#include "Platform/Objects/Array.h"
#include "Workspace/Edits/ItemMoveRecord.h"
#include "Workspace/Edits/UndoEvent.h"

class CWorkspace;

// Undoes a move of documents or pages: each record leads from an item's new place back to its old one.
// Its undo is the same move with these records, which records the reverse move for redo.
class CWorkspaceItemMoveEvent : public CUndoEvent
{
public:
    CWorkspaceItemMoveEvent(CWorkspace& workspace, const CArray<CItemMoveRecord>& records);
    void Undo() override;

    const CArray<CItemMoveRecord>& GetRecords() const { return m_records; }

private:
    CWorkspace& m_workspace;
    CArray<CItemMoveRecord> m_records;
};
