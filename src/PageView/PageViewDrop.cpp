#include "PageView/PageView.h"

#include "PageView/Model/PageThumbnail.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Warning.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Batch.h"
#include "Workspace/Document.h"
#include "Workspace/Page.h"
#include "Workspace/UndoStack.h"
#include "Workspace/Workspace.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollBar>

using namespace PageViewGeometry;

QString CPageView::GetItemsMimeType()
{
    return QStringLiteral("application/x-pellary-workspace-items");
}

void CPageView::StartDrag()
{
    CWorkspace* workspace = GetWorkspace();
    const int32_t kind = workspace->GetSelectionType();
    PY_ASSERT(kind == ItemType::Page || kind == ItemType::Document);
    m_captured = false;
    // The dragged items are the workspace's selection; the drop targets know the drag by its flag.
    workspace->SetDragInProgress(true);
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(GetItemsMimeType(), QByteArray());
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    workspace->SetDragInProgress(false);
}

bool CPageView::CanAcceptDrop() const
{
    CBatch* batch = GetBatch();
    if (!batch)
        return false;
    if (GetApplicationShell().AreBatchTypesLocked())
        return !batch->GetTypeUID(false).isEmpty();
    return true;
}

CViewRect CPageView::GetInsertMarkRect() const
{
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

bool CPageView::TrackDropPosition(QPoint point)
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
    InvalidateInsertMark();
    m_insertTile = nullptr;
    m_insertKind = InsertMark::None;
}

bool CPageView::GetDropPosition(CWorkspaceItem*& target, bool& inside) const
{
    target = nullptr;
    inside = false;
    CPage* item = m_insertTile ? m_insertTile->GetItem() : nullptr;
    const bool placeholder = m_insertTile && m_insertTile->IsPlaceholder();
    CDocument* document = item ? item->GetDocument() : nullptr;
    switch (m_insertKind) {
    case InsertMark::None:
        return false;
    case InsertMark::Before: {
        PY_ASSERT(item);
        CWorkspaceItem* before = item;
        if (document && (placeholder || !item->Prev()))
            before = document;
        if (before->Prev()) {
            target = before->Prev();
        } else {
            target = GetBatch();
            inside = true;
        }
        return true;
    }
    case InsertMark::After:
        if (!item) {
            target = GetBatch();
            inside = true;
        } else {
            target = document && (placeholder || !item->Next()) ? static_cast<CWorkspaceItem*>(document) : item;
        }
        return true;
    case InsertMark::DocumentStart:
        PY_ASSERT(document);
        target = document;
        inside = true;
        return true;
    case InsertMark::DocumentEnd:
        PY_ASSERT(document);
        if (placeholder) {
            target = document;
            inside = true;
        } else {
            target = item;
        }
        return true;
    }
    PY_INTERNAL_ERROR();
}

void CPageView::dragEnterEvent(QDragEnterEvent* event)
{
    CWorkspace* workspace = GetWorkspace();
    if (!event->mimeData()->hasFormat(GetItemsMimeType()) || !workspace || !workspace->IsDragInProgress() ||
        !CanAcceptDrop()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CPageView::dragMoveEvent(QDragMoveEvent* event)
{
    if (TrackDropPosition(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPageView::dragLeaveEvent(QDragLeaveEvent* event)
{
    ClearDropPosition();
    QAbstractScrollArea::dragLeaveEvent(event);
}

void CPageView::dropEvent(QDropEvent* event)
{
    if (DropSelection(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool CPageView::DropSelection(QPoint point)
{
    CWorkspaceItem* target = nullptr;
    bool inside = false;
    const bool placed = TrackDropPosition(point) && GetDropPosition(target, inside);
    ClearDropPosition();
    CWorkspace* workspace = GetWorkspace();
    if (!placed || !workspace || !workspace->IsDragInProgress())
        return false;
    CWorkspaceItemArray items;
    workspace->GetSelection(items);
    try {
        // One undo step; a refusal is shown by the workspace and leaves the tree as it was.
        const CUndoGroupGuard group(workspace->UndoStack);
        if (workspace->MoveItems(items, target, inside, true))
            workspace->Save();
    } catch (const CException& e) {
        Warning(e);
    }
    return true;
}
