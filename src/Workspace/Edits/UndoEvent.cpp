/*
 * Base behaviour: undo runs through the children backwards, and merging is declined.
 */
#include "Workspace/Edits/UndoEvent.h"

void CUndoEvent::Undo()
{
    while (CUndoEvent* child = Last()) {
        child->Undo();
        delete child->Detach();
    }
}

bool CUndoEvent::TryMerge(CUndoEvent* /*event*/)
{
    return false;
}
