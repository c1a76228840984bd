#pragma once

#include "Workspace/Items/WorkspaceItem.h"

class CWorkspace;

// Moving and copying documents or pages to a place as the operator does it (dragging, pasting): a move is
// one undo step with the batch the items come from held busy, and in both the documents left without
// pages go; when nothing is selected afterwards the batch is. Refusals of a move are shown as warnings;
// failures of a copy are raised. Neither saves the workspace.
void MoveItemsTo(const CWorkspaceItemArray& items, CWorkspaceItem* target, bool inside);
void CopyItemsTo(const CWorkspaceItemArray& items, CWorkspaceItem* target, bool inside);
// Adds the files among the paths (folders are passed over) as pages at the place, in the natural order of
// their names; false when there was none. Every list of files the operator adds goes through here.
bool AddImageFilesTo(CWorkspace& workspace, const CArray<CUnicodeString>& paths, CWorkspaceItem* target, bool inside);
