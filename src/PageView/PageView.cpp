/*
 * Lays out, scrolls and zooms the tiles of one batch and turns workspace notifications into tile
 * updates. Tiles are placed in document coordinates, and the scroll bar values give the shift to
 * the viewport. A new layout keeps to an order: place the tiles, set the scroll ranges from the
 * total size, scroll to the anchor, then request pictures. The storage is driven by a timer whose
 * ticks call LoadNext until it has nothing more to start. A drag tool is made for one tile, so
 * changes of selection, page or layout renew or drop it.
 */
#include "PageView/PageView.h"

#include "PageView/Model/PageThumbnail.h"
#include "PageView/Model/PageViewGeometry.h"
#include "Platform/Objects/CheckedCast.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/AppSettings.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

using namespace PageViewGeometry;

namespace
{
constexpr int ImageTimerPeriodMs = 1;
} // namespace

// The view hands itself to the storage as host while still being built, which works because the
// storage's constructor only keeps the reference. m_tiles is given the storage, so m_storage has
// to be initialised before it.
CPageView::CPageView(QWidget* parent)
    : QAbstractScrollArea(parent), m_storage(std::make_unique<CThumbnailImageStorage>(*this, CreateThumbnailLoader())),
      m_serverImages(PageServerImage::CreateDownload()), m_tiles(*m_storage), m_dropTarget(this)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    // While a tile fits in the view, the thumb moves in whole rows and never past the last tile's row.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // Without tiles the height is 0 and the handler leaves before it asks for the last tile.
        const int32_t tileHeight = m_tiles.IsEmpty() ? 0 : GetTileSize().height();
        if (action != QAbstractSlider::SliderMove || tileHeight <= 0 || tileHeight > viewport()->height())
            return;
        const int32_t lastTop = m_tiles.GetTile(m_tiles.GetCount() - 1)->GetTileRect().top;
        QScrollBar* bar = verticalScrollBar();
        // Qt sends this signal after the slider position has moved but before the value follows,
        // so the position set here is the one that takes effect.
        bar->setSliderPosition(SnapThumbPosition(bar->sliderPosition(), tileHeight, lastTop));
    });
}

CPageView::~CPageView()
{
    // The tool was created with a tile and this view, so it goes while both still exist.
    m_dragTool.reset();
}

// Null without a batch; callers that don't test the result depend on a batch being set.
CWorkspace* CPageView::GetWorkspace() const
{
    CBatch* batch = GetBatch();
    return batch ? CheckedCast<CWorkspace>(batch->Parent()) : nullptr;
}

int32_t CPageView::GetScale() const
{
    return GetAppSettings().ThumbnailScale;
}

// Changes only the shared setting, which the storage reads too. The caller has to lay out the
// tiles afterwards.
void CPageView::SetScale(int32_t scale)
{
    GetAppSettings().ThumbnailScale = scale;
}

QPoint CPageView::GetScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

CViewRect CPageView::GetVisibleRect() const
{
    return CViewRect::FromPointSize(GetScrollPosition(), viewport()->size());
}

QSize CPageView::GetTileSize() const
{
    const QSize fit = GetFitTileSize(GetScale(), viewport()->size());
    if (GetScale() != Scale::Zoom)
        return fit;
    // A view that starts in free zoom has no zoomed size yet: one step in from the fit size.
    return m_zoomedSize.isValid() ? m_zoomedSize : GetZoomStepSize(fit, viewport()->size(), true);
}

// The scroll bars clamp the new value to their range, so the ranges must be up to date before this
// is called.
void CPageView::ScrollBy(int32_t dx, int32_t dy)
{
    if (dx)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    if (dy)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

// Layout.

void CPageView::LayoutFrom(int32_t from)
{
    m_tiles.Layout(from, GetTileSize(), viewport()->width());
    // Taken after the placement, on which the total size depends.
    m_totalSize = m_tiles.GetTotalSize(viewport()->width());
}

void CPageView::UpdateScrollSizes()
{
    const QSize client = viewport()->size();
    const QSize lines = GetLineSizes(m_tiles.IsEmpty() ? QSize(0, 0) : GetTileSize(), client);
    // The range ends where the last part of the content fills the view: a width of 2500 in a view
    // of 800 scrolls from 0 to 1700. Content smaller than the view gives a range of 0. A shrinking
    // range can pull the value back and so reach scrollContentsBy, which is why the tiles are
    // placed before.
    horizontalScrollBar()->setRange(0, std::max(0, m_totalSize.width() - client.width()));
    horizontalScrollBar()->setSingleStep(lines.width());
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_totalSize.height() - client.height()));
    verticalScrollBar()->setSingleStep(lines.height());
    // Outside free zoom a page moves by whole rows.
    verticalScrollBar()->setPageStep(GetScale() == Scale::Zoom ? std::max(1, client.height()) : lines.height());
}

void CPageView::ApplyRelayout(const CPageTiles::CRelayout& relayout)
{
    // A negative index means that no tile has to be placed again; only the total size is read
    // anew.
    if (relayout.from >= 0)
        LayoutFrom(relayout.from);
    else
        m_totalSize = m_tiles.GetTotalSize(viewport()->width());
    UpdateScrollSizes();
    RequestVisibleThumbnails();
    viewport()->update();
}

// Finds the tile that should stay in view over a new layout: the focus tile if visible, else the
// first selected one from the top left corner on, else the tile at that corner. Null when no tile
// is found at the corner.
CPageThumbnail* CPageView::FindAnchorTile() const
{
    const CViewRect visible = GetVisibleRect();
    CPageThumbnail* focus = m_tiles.GetFocus();
    if (focus && focus->GetTileRect().Intersects(visible))
        return focus;
    CPageThumbnail* anchor = m_tiles.HitTest(visible.TopLeft(), m_totalSize);
    if (!anchor)
        return nullptr;
    for (int32_t i = m_tiles.IndexOf(anchor); i < m_tiles.GetCount(); ++i) {
        CPageThumbnail* tile = m_tiles.GetTile(i);
        if (!tile->GetTileRect().Intersects(visible))
            break;
        if (tile->GetItem()->IsSelected())
            return tile;
    }
    return anchor;
}

// Runs after the scale setting has changed but while the tiles still have their old places, so the
// anchor is found in the old layout. In free zoom the anchor is a point of a page, in the other
// scales a whole tile.
void CPageView::Relayout()
{
    EndRubberBand();
    CPageThumbnail* anchor = nullptr;
    QPoint anchorPoint;
    QPoint reference;
    if (!m_tiles.IsEmpty()) {
        if (GetScale() == Scale::Zoom) {
            // In viewport coordinates: the mouse position, or the view's centre when the mouse is
            // elsewhere.
            reference = viewport()->mapFromGlobal(QCursor::pos());
            if (!viewport()->rect().contains(reference))
                reference = viewport()->rect().center();
            anchor = m_tiles.HitTest(ToDocument(reference), m_totalSize);
            if (anchor) {
                const CViewRect& image = anchor->GetImageRect();
                const QPoint document = ToDocument(reference);
                // A point beside the page's picture is moved to its nearest edge, and the
                // reference moves along by as much. With the picture starting at x 100 and the
                // point at 80, both move 20 to the right, so the anchor point is held where it
                // appears on the screen.
                anchorPoint = QPoint(std::clamp(document.x(), image.left, image.right),
                                     std::clamp(document.y(), image.top, image.bottom));
                reference += anchorPoint - document;
                // Kept in page coordinates, since those of the tile change with its size.
                anchorPoint = anchor->TileToPage(anchorPoint);
            }
        } else {
            anchor = FindAnchorTile();
        }
    }
    ApplyLayout(anchor, anchorPoint, reference);
}

void CPageView::ApplyLayout(CPageThumbnail* anchor, QPoint anchorPoint, QPoint referencePoint)
{
    LayoutFrom(0);
    UpdateScrollSizes();
    // Has to come before the new requests, as it drops the scaled pictures made for the old tile
    // size.
    m_storage->OnLayoutChanged();
    if (anchor) {
        if (GetScale() == Scale::Zoom) {
            // Where the page point lies now, less the document point under the reference. With the
            // point at y 900, the reference at 200 and a scroll position of 500, the view scrolls
            // by 200 to 700, and the point appears at 200 again.
            const QPoint moved = anchor->PageToTile(anchorPoint) - (referencePoint + GetScrollPosition());
            ScrollBy(moved.x(), moved.y());
        } else {
            ScrollBy(0, anchor->GetTileRect().top - GetScrollPosition().y());
        }
    }
    // Asked for explicitly, because scrolling requests pictures only when the vertical position
    // really changes.
    RequestVisibleThumbnails();
    viewport()->update();
    // The tool was made for the old placement. It is made again only where one page is selected
    // and the scale is single or free zoom.
    if (m_dragTool) {
        CWorkspace* workspace = GetWorkspace();
        const int32_t scale = GetScale();
        if ((scale == Scale::Single || scale == Scale::Zoom) && workspace && workspace->GetSelectionCount() == 1 &&
            workspace->GetSelectionType() == ItemType::Page)
            SetDragTool(m_dragTool->GetCommand());
        else
            DropDragTool();
    }
    emit ScaleChanged();
}

void CPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    CPageThumbnail* anchor = nullptr;
    if (GetScale() == Scale::Zoom) {
        const QSize fit = GetFitTileSize(Scale::Zoom, viewport()->size());
        // The free zoom stays as long as the zoomed tile is larger than the fit size in one
        // direction. With a zoomed size of 1200 x 1600, a fit size of 800 x 1000 keeps it; one of
        // 1300 x 1700 switches to the single scale, anchored at the tile in the view's centre.
        if (fit.width() < m_zoomedSize.width() || fit.height() < m_zoomedSize.height()) {
            UpdateScrollSizes();
            return;
        }
        anchor = m_tiles.HitTest(ToDocument(viewport()->rect().center()), m_totalSize);
        SetScale(Scale::Single);
    }
    if (!anchor && !m_tiles.IsEmpty())
        anchor = FindAnchorTile();
    // The scale cannot be free zoom here, so the two points are not used.
    ApplyLayout(anchor, {}, {});
}

void CPageView::ApplyThumbnailScale()
{
    // Entering free zoom by the setting starts one step in from the fit size, whatever size was
    // zoomed to before.
    if (GetScale() == Scale::Zoom)
        m_zoomedSize = GetZoomStepSize(GetFitTileSize(Scale::Zoom, viewport()->size()), viewport()->size(), true);
    Relayout();
}

void CPageView::Zoom(bool in)
{
    CZoomState state{GetScale(), GetTileSize()};
    if (!PageViewGeometry::Zoom(state, in, viewport()->size(), m_totalSize.height()))
        return;
    // GetTileSize reads both the scale and the zoomed size, so both are set before the layout.
    SetScale(state.scale);
    m_zoomedSize = state.zoomedSize;
    Relayout();
}

void CPageView::scrollContentsBy(int dx, int dy)
{
    // Moves the pixels already drawn, so that only the uncovered strip needs painting; in the
    // other scales the whole view is repainted.
    if (GetScale() == Scale::Zoom)
        viewport()->scroll(dx, dy);
    else
        viewport()->update();
    // A purely horizontal move keeps the loading direction and requests nothing.
    if (dy != 0) {
        // Contents moving up means the operator moves towards later pages.
        m_loadingForward = dy < 0;
        RequestVisibleThumbnails();
    }
}

// Thumbnail loading.

CViewRect CPageView::GetLoadingRect() const
{
    return PageViewGeometry::GetLoadingRect(GetVisibleRect(), m_loadingForward, m_totalSize);
}

void CPageView::StartImageTimer()
{
    m_imageTimer.start(ImageTimerPeriodMs, Qt::PreciseTimer, this);
}

void CPageView::InvalidateTile(CPageThumbnail* tile)
{
    PY_ASSERT(tile);
    const CViewRect& r = tile->GetTileRect();
    viewport()->update(QRect(QPoint(r.left, r.top) - GetScrollPosition(), r.Size()));
}

void CPageView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_imageTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Stopped first, so that the timer runs on only when a warning is shown or LoadNext answers
    // false.
    m_imageTimer.stop();
    // Loading waits while a warning is on the screen and goes on once it is closed.
    if (IsWarningShown() || !m_storage->LoadNext())
        m_imageTimer.start(ImageTimerPeriodMs, Qt::PreciseTimer, this);
}

void CPageView::RequestVisibleThumbnails()
{
    const CViewRect loading = GetLoadingRect();
    if (loading.IsEmpty())
        return;
    // Tiles lie in rows in display order: the walk stops past the loading rectangle's bottom.
    for (int32_t i = 0; i < m_tiles.GetCount(); ++i) {
        CPageThumbnail* tile = m_tiles.GetTile(i);
        if (tile->GetTileRect().top >= loading.bottom)
            break;
        if (tile->GetTileRect().Intersects(loading))
            tile->RequestImage();
    }
}

// Notifications.

void CPageView::SetBatch(CBatch* batch)
{
    if (batch == GetBatch())
        return;
    // The rubber band, the tool and the drop mark belong to the old batch's tiles and have to go
    // before those are replaced.
    EndRubberBand();
    DropDragTool();
    ClearDropPosition();
    m_tiles.SetBatch(batch);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    LayoutFrom(0);
    // Set after the scroll bars went to 0: scrolling up to the top runs through scrollContentsBy,
    // which turns the direction backward.
    m_loadingForward = true;
    UpdateScrollSizes();
    RequestVisibleThumbnails();
    viewport()->update();
}

void CPageView::OnPagesRemoved(const CWorkspaceItemArray& pages)
{
    // A mark may stand on a tile that goes.
    ClearDropPosition();
    ApplyRelayout(m_tiles.OnPagesRemoved(pages));
}

void CPageView::OnDocumentsRemoved(const CWorkspaceItemArray& documents)
{
    // A mark may stand on a tile that goes.
    ClearDropPosition();
    ApplyRelayout(m_tiles.OnDocumentsRemoved(documents));
}

void CPageView::OnPagesAdded(const CWorkspaceItemArray& pages)
{
    ApplyRelayout(m_tiles.OnPagesAdded(pages));
}

void CPageView::OnDocumentsAdded(const CWorkspaceItemArray& documents)
{
    ApplyRelayout(m_tiles.OnDocumentsAdded(documents));
}

void CPageView::OnDocumentsChanged(const CWorkspaceItemArray& documents)
{
    // A mark may stand on a tile that goes.
    ClearDropPosition();
    ApplyRelayout(m_tiles.OnDocumentsChanged(documents));
}

void CPageView::OnPagesChanged(const CWorkspaceItemArray& pages)
{
    PY_ASSERT(!pages.IsEmpty() && pages[0]->GetBatch() == GetBatch());
    for (CWorkspaceItem* item : pages) {
        CPageThumbnail* tile = m_tiles.Find(item);
        PY_ASSERT(tile);
        CPage* page = tile->GetItem();
        // With the same modification number and no missing image the picture is still right, and a
        // redraw is enough.
        if (!page->IsImageMissing && page->ModificationNumber == tile->GetModificationNumber()) {
            InvalidateTile(tile);
            continue;
        }
        tile->ReloadImage();
        if (GetScale() == Scale::Zoom)
            m_storage->ForgetPageBitmap(page->GetId());
        InvalidateTile(tile);
        // The tool was made for the page as it was before, so it is created again with the same
        // command.
        if (m_dragTool && GetWorkspace()->GetSelectionCount() == 1 && page->IsSelected())
            SetDragTool(m_dragTool->GetCommand());
    }
}

void CPageView::OnPagesSelectionChanged(const CWorkspaceItemArray& pages)
{
    PY_ASSERT(!pages.IsEmpty() && pages[0]->GetBatch() == GetBatch());
    for (int32_t i = 0; i < pages.GetSize(); ++i) {
        CPageThumbnail* tile = m_tiles.Find(pages[i]);
        PY_ASSERT(tile);
        // No scrolling and no change of focus while a rubber band is being drawn.
        if (!m_rubberBand && pages[i]->IsSelected()) {
            if (i == 0)
                ScrollToTile(tile);
            // Comes after the scroll to the first page, so the last one wins when both don't fit.
            // For pages 4, 5 and 6 the view goes to 4, then to 6, which gets the focus. A single
            // page passes through both branches.
            if (i == pages.GetSize() - 1) {
                ScrollToTile(tile);
                SetFocusTile(tile);
            }
        }
        InvalidateTile(tile);
    }
    RenewDragTool(true);
}

void CPageView::OnDocumentsSelectionChanged(const CWorkspaceItemArray& documents)
{
    PY_ASSERT(!documents.IsEmpty() && documents[0]->GetBatch() == GetBatch());
    DropDragTool();
    for (CWorkspaceItem* document : documents) {
        // A document without pages is represented by a tile of its own, found by the document
        // itself.
        if (!document->HasChildren()) {
            CPageThumbnail* tile = m_tiles.Find(document);
            if (!tile) {
                // A rescan task's empty document may have no tile yet.
                PY_ASSERT(document->GetBatch()->QVTaskID != -1);
                continue;
            }
            if (document->IsSelected()) {
                ScrollToTile(tile);
                SetFocusTile(tile);
            }
            InvalidateTile(tile);
            continue;
        }
        for (CWorkspaceItem* page = document->Last(); page; page = page->Prev()) {
            CPageThumbnail* tile = m_tiles.Find(page);
            PY_ASSERT(tile);
            InvalidateTile(tile);
        }
        if (document->IsSelected()) {
            // The last page first and then the first one, so that a document too long for the view
            // ends up showing its beginning.
            ScrollToTile(m_tiles.Find(document->Last()));
            CPageThumbnail* first = m_tiles.Find(document->First());
            ScrollToTile(first);
            SetFocusTile(first);
        }
    }
}

void CPageView::ShowPage(CPage* page)
{
    PY_ASSERT(page && GetBatch());
    // Selected before the layout, because FindAnchorTile goes by the focus and the selection.
    GetWorkspace()->SelectItem(page, false, false);
    if (GetScale() != Scale::Single) {
        SetScale(Scale::Single);
        Relayout();
    }
}

// Redraws both the tile that loses the focus and the one that gains it; with null only the old
// one.
void CPageView::SetFocusTile(CPageThumbnail* tile)
{
    CPageThumbnail* old = m_tiles.GetFocus();
    if (tile == old)
        return;
    if (old)
        InvalidateTile(old);
    m_tiles.SetFocus(tile);
    if (tile)
        InvalidateTile(tile);
}

void CPageView::ScrollToTile(CPageThumbnail* tile)
{
    if (tile)
        ScrollBy(0, GetScrollToTile(tile->GetTileRect(), GetVisibleRect()));
}

bool CPageView::IsBusy() const
{
    // A chosen tool counts as busy even when no mouse button is down.
    return m_dragTool || m_captured || m_rubberBand.has_value() || IsDragOver();
}

// Tools.

void CPageView::SetDragTool(int32_t command)
{
    // The command comes by value, so it still holds when the caller read it from the tool dropped
    // here. Dropping first also keeps ShowPage below from coming back here: its layout finds no
    // tool to renew.
    DropDragTool();
    if (command == 0)
        return;
    CWorkspace* workspace = GetWorkspace();
    PY_ASSERT(workspace && workspace->GetSelectionType() == ItemType::Page && workspace->GetSelectionCount() == 1);
    CWorkspaceItemArray selection;
    workspace->GetSelection(selection);
    CPage* page = CheckedCast<CPage>(selection[0]);
    if (GetScale() != Scale::Single && GetScale() != Scale::Zoom)
        ShowPage(page);
    CPageThumbnail* tile = m_tiles.Find(page);
    PY_ASSERT(tile);
    m_dragTool = CDragTool::Create(command, tile, this);
    viewport()->update();
}

void CPageView::DropDragTool()
{
    if (!m_dragTool)
        return;
    viewport()->unsetCursor();
    m_dragTool->Cancel();
    m_dragTool.reset();
    viewport()->update();
}

void CPageView::RenewDragTool(bool keepWithoutSelection)
{
    if (!m_dragTool)
        return;
    CWorkspace* workspace = GetWorkspace();
    // With an empty selection the caller decides: true leaves the tool on its tile, false drops
    // it.
    if (workspace->GetSelectionCount() == 0 && keepWithoutSelection)
        return;
    if (workspace->GetSelectionCount() == 1 && workspace->GetSelectionType() == ItemType::Page)
        SetDragTool(m_dragTool->GetCommand());
    else
        DropDragTool();
}

void CPageView::InvalidateDocumentRect(const CViewRect& rect)
{
    // Shifts document coordinates to the viewport: a top of 900 at a scroll position of 700 is
    // updated at 200.
    viewport()->update(QRect(QPoint(rect.left, rect.top) - GetScrollPosition(), rect.Size()));
}
