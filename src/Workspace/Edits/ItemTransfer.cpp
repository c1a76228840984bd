/*
 * Wraps the workspace's move, page insertion and image import with the checks and tidying around
 * them. A move tidies the batch the items left, a copy the batch they arrive in.
 */
#include "Workspace/Edits/ItemTransfer.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QFileInfo>

void MoveItemsTo(const CWorkspaceItemArray& items, CWorkspaceItem* target, bool inside)
{
    PY_ASSERT(!items.IsEmpty() && target);
    CWorkspace& workspace = target->GetWorkspace();
    CUndoGroupGuard group(workspace.UndoStack);
    // Taken before the move, after which the items may belong to another batch.
    CBatch* source = items[0]->GetBatch();
    PY_ASSERT(source);
    source->BusyFlag.Lock();
    try {
        workspace.MoveItems(items, target, inside, false);
    } catch (...) {
        // Without this a failed move would leave the batch locked.
        source->BusyFlag.Unlock();
        throw;
    }
    source->BusyFlag.Unlock();
    // Runs after the unlock but inside the undo group, so it belongs to the move's step.
    source->RemoveEmptyDocuments(false, false);
    if (workspace.GetSelectionCount() == 0)
        workspace.SelectItem(source, false, false);
}

void CopyItemsTo(const CWorkspaceItemArray& items, CWorkspaceItem* target, bool inside)
{
    PY_ASSERT(!items.IsEmpty() && target);
    CWorkspace& workspace = target->GetWorkspace();
    workspace.InsertPages(items, target, inside, false);
    CBatch* batch = target->GetBatch();
    batch->RemoveEmptyDocuments(false, false);
    if (workspace.GetSelectionCount() == 0)
        workspace.SelectItem(batch, false, false);
}

bool AddImageFilesTo(CWorkspace& workspace, const CArray<CUnicodeString>& paths, CWorkspaceItem* target, bool inside)
{
    CArray<CUnicodeString> names;
    for (const CUnicodeString& path : paths) {
        // A path that does not exist is not a folder either, so it is passed on.
        if (!QFileInfo(path).isDir())
            names.Add(path);
    }
    if (names.IsEmpty())
        return false;
    // Natural order puts page2 before page10.
    names.QuickSort(CompareFileNamesLogical);
    workspace.AddImageFiles(names, target, inside);
    return true;
}
