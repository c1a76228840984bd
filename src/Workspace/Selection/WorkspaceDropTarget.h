#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"

#include <QPoint>

class CWorkspace;
class CWorkspaceItem;

// What a view that shows workspace items tells the drop target about itself: whether and where a drop lands
// and its insertion mark. The batch tree and the page view implement it.
class IViewDropTarget
{
public:
    virtual ~IViewDropTarget() = default;
    // Null when the view shows nothing.
    virtual CWorkspace* GetWorkspace() = 0;
    virtual bool CanAcceptDrop() = 0;
    virtual bool IsPointInView(const QPoint& point) = 0;
    // Moves the insertion mark to the place under the point; true when a drop may land there.
    virtual bool TrackDropPosition(const QPoint& point) = 0;
    virtual void ClearDropPosition() = 0;
    // Item null when there is no mark; asFirstChild: the items become the item's first children, else they
    // follow it.
    virtual void GetDropPosition(CWorkspaceItem*& item, bool& asFirstChild) = 0;
    virtual void OnBeginDragScroll() = 0;
    virtual void OnEndDragScroll() = 0;
};

namespace DropEffect
{
enum : int32_t
{
    None = 0,
    Copy = 1,
    Move = 2
};
}

// The drop logic both views share: items dragged inside the program are moved (copied with Ctrl) with undo,
// image files dragged in are added as pages. The view's widget forwards its drag events here.
class CWorkspaceDropTarget
{
public:
    explicit CWorkspaceDropTarget(IViewDropTarget* view);

    // The effect a drag over the point would have; moves the view's mark.
    int32_t OnDragOver(bool offersFiles, bool ctrl, const QPoint& point);
    void OnDragLeave();
    // Carries out the drop of the workspace's dragged selection, or of the files; returns the final effect.
    // Failures of the workspace's operations are raised; the workspace is saved after a drop that ran.
    int32_t OnDrop(const CArray<CUnicodeString>& files, bool ctrl, int32_t proposedEffect);

private:
    void MoveOrCopyDraggedItems(CWorkspace& workspace, CWorkspaceItem* target, bool asFirstChild, bool copy);
    static int32_t AddDroppedFiles(CWorkspace& workspace, const CArray<CUnicodeString>& files, CWorkspaceItem* target,
                                   bool asFirstChild);

    IViewDropTarget* m_view;
};
