#pragma once

#include "Workspace/Items/WorkspaceItemKey.h"

// One item of a move: where it is and where it goes. A destination of all -1 means right after the item
// that the record before placed; the first record of a list always has one. inside: the item becomes the
// first child of the destination rather than its next sibling. A move keeps the records, turned round,
// as its undo.
class CItemMoveRecord
{
public:
    CWorkspaceItemKey Source;
    CWorkspaceItemKey Destination;
    bool Inside = false;

    bool HasDestination() const { return Destination.BatchId != -1; }
};
