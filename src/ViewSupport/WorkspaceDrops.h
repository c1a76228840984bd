#pragma once

#include "Workspace/Selection/WorkspaceDropTarget.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QWidget;

// The Qt side of the views' drag and drop of workspace items: a view forwards its drag events here, to its
// CWorkspaceDropTarget, and starts drags of the workspace's selection here. A drag of workspace items carries
// no data: the workspace's drag flag marks it from its start to its drop or end.
namespace WorkspaceDrops
{
// Runs a drag of the workspace's selection (pages or documents) from the widget until it ends.
void RunItemDrag(QWidget* source, CWorkspace& workspace);

// A drag that carries workspace items or files is taken on to DragMove; others are refused.
void DragEnter(CWorkspaceDropTarget& target, CWorkspace* workspace, QDragEnterEvent* event);
// True when a drop would land here (the view's mark shows where).
bool DragMove(CWorkspaceDropTarget& target, QDragMoveEvent* event);
void DragLeave(CWorkspaceDropTarget& target);
// markShown: the view shows a mark (the last DragMove accepted). Failures of the workspace's operations are
// shown as warnings.
void Drop(CWorkspaceDropTarget& target, CWorkspace* workspace, bool markShown, QDropEvent* event);
} // namespace WorkspaceDrops
