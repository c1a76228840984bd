/*
 * Translates Qt's drag events into calls of the drop target and the target's DropEffect answers
 * back into Qt actions. The workspace's drag flag links the two ends: RunItemDrag sets it before
 * the drag starts, DragEnter and Drop read it to recognise workspace items, and whichever of Drop
 * and RunItemDrag finishes first clears it.
 */
#include "ViewSupport/WorkspaceDrops.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"
#include "Workspace/Workspace.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace
{
bool CtrlHeld(const QDropEvent* event)
{
    return event->modifiers() & Qt::ControlModifier;
}

Qt::DropAction ToDropAction(int32_t effect)
{
    return effect == DropEffect::Move ? Qt::MoveAction : effect == DropEffect::Copy ? Qt::CopyAction : Qt::IgnoreAction;
}
} // namespace

namespace WorkspaceDrops
{
void RunItemDrag(QWidget* source, CWorkspace& workspace)
{
    const int32_t kind = workspace.GetSelectionType();
    if ((kind != ItemType::Page && kind != ItemType::Document) || workspace.IsCallbackChangingItems())
        return;
    workspace.SetDragInProgress(true);
    auto* drag = new QDrag(source);
    // Qt does not start a drag without a mime data object, so an empty one is set; the drag object
    // owns it.
    drag->setMimeData(new QMimeData);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // exec returns only when the drag has ended. A drop on a view has cleared the flag by then,
    // but a cancelled drag never reaches Drop.
    if (workspace.IsDragInProgress())
        workspace.SetDragInProgress(false);
}

void DragEnter(CWorkspaceDropTarget& target, CWorkspace* workspace, QDragEnterEvent* event)
{
    if ((workspace && workspace->IsDragInProgress()) || event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        // The target is asked at once, so the enter event may still end up ignored.
        DragMove(target, event);
    } else {
        event->ignore();
    }
}

bool DragMove(CWorkspaceDropTarget& target, QDragMoveEvent* event)
{
    const int32_t effect =
        target.OnDragOver(event->mimeData()->hasUrls(), CtrlHeld(event), event->position().toPoint());
    if (effect == DropEffect::None) {
        event->ignore();
        return false;
    }
    event->setDropAction(ToDropAction(effect));
    // Plain accept keeps the action just set; acceptProposedAction would put the proposed one
    // back.
    event->accept();
    return true;
}

void DragLeave(CWorkspaceDropTarget& target)
{
    target.OnDragLeave();
}

void Drop(CWorkspaceDropTarget& target, CWorkspace* workspace, bool markShown, QDropEvent* event)
{
    CArray<CUnicodeString> files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files.Add(url.toLocalFile());
    }
    const bool items = workspace && workspace->IsDragInProgress();
    // Items move unless Ctrl is held; files are always proposed as a copy.
    const int32_t proposed = items && !CtrlHeld(event) ? DropEffect::Move : DropEffect::Copy;
    int32_t effect = DropEffect::None;
    try {
        // If this raises a CException, effect stays None, the drag source is told that nothing
        // happened, and the flag is still cleared below.
        effect = target.OnDrop(files, CtrlHeld(event), markShown ? proposed : DropEffect::None);
    } catch (const CException& exception) {
        Warning(exception);
    }
    if (workspace && workspace->IsDragInProgress())
        workspace->SetDragInProgress(false);
    event->setDropAction(ToDropAction(effect));
    event->accept();
}
} // namespace WorkspaceDrops
