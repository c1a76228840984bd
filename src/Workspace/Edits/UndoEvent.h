#pragma once

#include "Platform/Objects/Tree.h"

// One recorded change that can be reversed. A plain event is a group: its children are the events of one
// command, and undoing it undoes them from the last to the first. Events reverse their change through the
// ordinary operations of the workspace, which record the opposite event as always.
class CUndoEvent : public CTree<CUndoEvent>
{
public:
    CUndoEvent() = default;
    ~CUndoEvent() override = default;

    // The group's undo: each child, last first, is undone and then deleted. An exception stops at once;
    // the failing child and those before it stay in the group.
    virtual void Undo();
    // Whether the event absorbed the following event (which the caller then deletes).
    virtual bool TryMerge(CUndoEvent* event);
};
