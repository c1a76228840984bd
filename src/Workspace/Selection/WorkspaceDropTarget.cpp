/*
 * Turns a view's drag events into moves and copies of workspace items or into added image files.
 * OnDragOver has the view place its mark, and OnDrop later reads the target back from that mark.
 * The workspace's drag flag tells items dragged inside the program from files.
 */
#include "Workspace/Selection/WorkspaceDropTarget.h"

#include "Platform/Objects/Exceptions.h"
#include "Workspace/Edits/ItemTransfer.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

CWorkspaceDropTarget::CWorkspaceDropTarget(IViewDropTarget* view) : m_view(view)
{
    PY_ASSERT(view);
}

int32_t CWorkspaceDropTarget::OnDragOver(bool offersFiles, bool ctrl, const QPoint& point)
{
    CWorkspace* workspace = m_view->GetWorkspace();
    if (!workspace || workspace->GetBatchCount() == 0 || workspace->IsCallbackChangingItems() ||
        !m_view->CanAcceptDrop() || !m_view->IsPointInView(point))
        return DropEffect::None;
    const bool items = workspace->IsDragInProgress();
    // Tracking comes last because it moves the mark, which must not happen for a drag refused on
    // other grounds.
    if ((!items && !offersFiles) || !m_view->TrackDropPosition(point))
        return DropEffect::None;
    return items && !ctrl ? DropEffect::Move : DropEffect::Copy;
}

void CWorkspaceDropTarget::OnDragLeave()
{
    m_view->ClearDropPosition();
}

int32_t CWorkspaceDropTarget::OnDrop(const CArray<CUnicodeString>& files, bool ctrl, int32_t proposedEffect)
{
    CWorkspaceItem* target = nullptr;
    bool asFirstChild = false;
    // The mark is read before it is cleared, and cleared before any return, so it vanishes even
    // when nothing is dropped.
    m_view->GetDropPosition(target, asFirstChild);
    m_view->ClearDropPosition();
    CWorkspace* workspace = m_view->GetWorkspace();
    if (proposedEffect == DropEffect::None || !target || !workspace)
        return proposedEffect;
    if (workspace->IsCallbackChangingItems())
        return DropEffect::None;
    int32_t effect = proposedEffect;
    if (workspace->IsDragInProgress())
        MoveOrCopyDraggedItems(*workspace, target, asFirstChild, ctrl);
    else
        effect = AddDroppedFiles(*workspace, files, target, asFirstChild);
    workspace->Save();
    return effect;
}

void CWorkspaceDropTarget::MoveOrCopyDraggedItems(CWorkspace& workspace, CWorkspaceItem* target, bool asFirstChild,
                                                  bool copy)
{
    CWorkspaceItemArray items;
    workspace.GetSelection(items);
    // The drag ends before the items are touched, so an empty selection or an exception from the
    // move does not leave the flag set.
    workspace.SetDragInProgress(false);
    if (items.IsEmpty())
        return;
    if (copy)
        CopyItemsTo(items, target, asFirstChild);
    else
        MoveItemsTo(items, target, asFirstChild);
}

int32_t CWorkspaceDropTarget::AddDroppedFiles(CWorkspace& workspace, const CArray<CUnicodeString>& files,
                                              CWorkspaceItem* target, bool asFirstChild)
{
    return AddImageFilesTo(workspace, files, target, asFirstChild) ? DropEffect::Copy : DropEffect::None;
}
