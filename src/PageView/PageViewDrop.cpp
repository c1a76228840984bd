/*
 * Lets items and files be dropped between the tiles, and starts drags of the view's own selection.
 * Qt's drag events go through WorkspaceDrops to the shared drop target, which calls back here to
 * move the insertion mark and to ask where a drop lands. The mark is the pair m_insertTile and
 * m_insertKind: tracking sets both, clearing resets both, and painting and the drop position are
 * derived from them.
 */
#include "PageView/PageView.h"

#include "PageView/Model/PageThumbnail.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Warning.h"
#include "ViewSupport/WorkspaceDrops.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QScrollBar>

#include <utility>

using namespace PageViewGeometry;

void CPageView::StartDrag()
{
    m_captured = false;
    WorkspaceDrops::RunItemDrag(this, *GetWorkspace());
}

CWorkspace* CPageView::GetWorkspace()
{
    // as_const picks the private const overload; without it this function would call itself
    // without end.
    return std::as_const(*this).GetWorkspace();
}

bool CPageView::CanAcceptDrop()
{
    CBatch* batch = GetBatch();
    if (!batch)
        return false;
    // While batch types are locked, a batch without a type UID takes no drops.
    if (GetApplicationShell().AreBatchTypesLocked())
        return !batch->GetTypeUID(false).isEmpty();
    return true;
}

bool CPageView::IsPointInView(const QPoint& point)
{
    return viewport()->rect().contains(point);
}

CViewRect CPageView::GetInsertMarkRect() const
{
    // A mark can exist without a tile; it then gets the height of an ordinary tile.
    if (!m_insertTile)
        return PageViewGeometry::GetInsertMarkRect(m_insertKind, nullptr, GetTileSize().height());
    const CViewRect tile = m_insertTile->GetTileRect();
    return PageViewGeometry::GetInsertMarkRect(m_insertKind, &tile, tile.Height());
}

void CPageView::InvalidateInsertMark()
{
    if (IsDragOver())
        InvalidateDocumentRect(GetInsertMarkRect().Inflated(2, 2));
}

bool CPageView::TrackDropPosition(const QPoint& point)
{
    const QPoint document = ToDocument(point);
    const CArray<CTilePlace> places = m_tiles.GetTilePlaces();
    CInsertPosition position = GetInsertPosition(m_tiles.GetTileRects(), places, m_totalSize, document);
    CWorkspace* workspace = GetWorkspace();
    // Documents are never dropped into documents: only a document's outer edges count.
    if (workspace && workspace->IsDragInProgress() && workspace->GetSelectionType() == ItemType::Document &&
        position.tile >= 0)
        position = RestrictForDocuments(position, places[position.tile]);
    CPageThumbnail* tile = position.tile >= 0 ? m_tiles.GetTile(position.tile) : nullptr;
    if (tile != m_insertTile || position.kind != m_insertKind) {
        // Invalidated twice: first the old mark's area, while the members still describe it, then
        // the new one's.
        InvalidateInsertMark();
        m_insertTile = tile;
        m_insertKind = position.kind;
        InvalidateInsertMark();
    }
    return IsDragOver();
}

void CPageView::ClearDropPosition()
{
    if (!IsDragOver())
        return;
    // Must precede the reset, since the area to repaint is computed from the mark being cleared.
    InvalidateInsertMark();
    m_insertTile = nullptr;
    m_insertKind = InsertMark::None;
}

// Turns the mark into "after target" or "first child of target". A mark at a document's outer edge
// means the document, not its page: before page 1 of the second document gives the first document
// as target, before page 1 of the first document gives the batch with inside set, and after a
// document's last page gives that document.
void CPageView::GetDropPosition(CWorkspaceItem*& target, bool& inside)
{
    target = nullptr;
    inside = false;
    CPage* item = m_insertTile ? m_insertTile->GetItem() : nullptr;
    const bool placeholder = m_insertTile && m_insertTile->IsPlaceholder();
    CDocument* document = item ? item->GetDocument() : nullptr;
    switch (m_insertKind) {
    case InsertMark::None:
        return;
    case InsertMark::Before: {
        PY_ASSERT(item);
        CWorkspaceItem* before = item;
        if (document && (placeholder || !item->Prev()))
            before = document;
        // There is no "before" in the result, so the previous sibling becomes the target, or the
        // batch when there is none.
        if (before->Prev()) {
            target = before->Prev();
        } else {
            target = GetBatch();
            inside = true;
        }
        return;
    }
    case InsertMark::After:
        if (!item) {
            target = GetBatch();
            inside = true;
        } else {
            target = document && (placeholder || !item->Next()) ? static_cast<CWorkspaceItem*>(document) : item;
        }
        return;
    case InsertMark::DocumentStart:
        PY_ASSERT(document);
        target = document;
        inside = true;
        return;
    case InsertMark::DocumentEnd:
        PY_ASSERT(document);
        // A placeholder stands for no page to drop after, so the items become the document's first
        // children.
        if (placeholder) {
            target = document;
            inside = true;
        } else {
            target = item;
        }
        return;
    }
    PY_INTERNAL_ERROR();
}

void CPageView::dragEnterEvent(QDragEnterEvent* event)
{
    WorkspaceDrops::DragEnter(m_dropTarget, GetWorkspace(), event);
}

void CPageView::dragMoveEvent(QDragMoveEvent* event)
{
    WorkspaceDrops::DragMove(m_dropTarget, event);
}

void CPageView::dragLeaveEvent(QDragLeaveEvent*)
{
    WorkspaceDrops::DragLeave(m_dropTarget);
}

void CPageView::dropEvent(QDropEvent* event)
{
    WorkspaceDrops::Drop(m_dropTarget, GetWorkspace(), IsDragOver(), event);
}
