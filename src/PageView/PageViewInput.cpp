/*
 * Turns mouse, wheel and keyboard input into selection, focus, scrolling, rubber band, item drags
 * and work with the crop or erase tool. A press decides what the gesture will be, and moves and
 * the release carry it on through m_captured, m_pressPoint and m_rubberBand. While a drag tool
 * exists it takes the mouse before any selection does. Selection changes are asked of the
 * workspace, while the view itself keeps the focus tile and the scroll position.
 */
#include "PageView/PageView.h"

#include "PageView/Model/PageThumbnail.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/ContextMenuTable.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

using namespace PageViewGeometry;

namespace
{
bool HasCtrl(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}

bool HasShift(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ShiftModifier);
}

// Tools name their cursor by a string; a name that is not in the table gives the arrow.
Qt::CursorShape ToolCursor(const QString& name)
{
    static const QHash<QString, Qt::CursorShape> shapes{{QStringLiteral("IDC_PY_STOP"), Qt::ForbiddenCursor},
                                                        {QStringLiteral("IDC_PY_CROP"), Qt::PointingHandCursor},
                                                        {QStringLiteral("IDC_PY_DRAW_RECT"), Qt::CrossCursor},
                                                        {QStringLiteral("IDC_PY_MOVE"), Qt::SizeAllCursor},
                                                        {QStringLiteral("IDC_PY_RESIZE_NS"), Qt::SizeVerCursor},
                                                        {QStringLiteral("IDC_PY_RESIZE_WE"), Qt::SizeHorCursor},
                                                        {QStringLiteral("IDC_PY_RESIZE_NW"), Qt::SizeFDiagCursor},
                                                        {QStringLiteral("IDC_PY_RESIZE_NE"), Qt::SizeBDiagCursor}};
    return shapes.value(name, Qt::ArrowCursor);
}

// Shared by item drags and the rubber band, both of which compare with "greater than": at a
// distance of 10, a move of 10 pixels is still a click and one of 11 is a drag.
QSize DragThreshold()
{
    const int distance = QApplication::startDragDistance();
    return {distance, distance};
}
} // namespace

// Sorts a point into page image, document or nothing. A placeholder counts as its document over
// its whole tile. On Nothing the tile may still be set, namely when the point lies on a tile's
// margin, so callers must go by the result and not by the pointer.
CPageView::Hit CPageView::HitItem(QPoint document, CPageThumbnail*& tile) const
{
    tile = m_tiles.HitTest(document, m_totalSize);
    if (!tile)
        return Hit::Nothing;
    if (!tile->IsPlaceholder() && tile->GetImageRect().Contains(document))
        return Hit::Page;
    if (tile->IsPlaceholder() || tile->IsOnLabelStrip(document, m_tiles.GetPrevious(tile), m_tiles.GetNext(tile)))
        return Hit::Document;
    return Hit::Nothing;
}

void CPageView::mousePressEvent(QMouseEvent* event)
{
    // Kept because the rubber band code runs without a mouse event of its own and reads the keys
    // from here.
    m_modifiers = event->modifiers();
    const QPoint document = ToDocument(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        // A band begun with the other button is finished first, as this press may start a new one.
        EndRubberBand();
        m_pressPoint.reset();
        setFocus(Qt::MouseFocusReason);
        m_captured = true;
        if (!GetBatch())
            return;
        // Tested before tool and selection, so a click on the link leaves both alone.
        if (ShowsRescanPrompt() && m_linkRect.contains(event->position().toPoint())) {
            if (LoadInitialDocuments)
                LoadInitialDocuments(*GetBatch());
            return;
        }
        if (m_dragTool) {
            CPageThumbnail* tile = m_tiles.HitTest(document, m_totalSize);
            if (tile && !tile->IsPlaceholder() && !tile->GetItem()->IsSelected()) {
                GetWorkspace()->SelectItem(tile->GetItem(), false, false);
                SetDragTool(m_dragTool->GetCommand());
            } else if (m_dragTool->GetState() != CDragTool::Applied) {
                // An applied tool waits for the page's change, which makes it anew.
                m_dragTool->Track(document);
                UpdateToolCursor(document);
                // Track has already given the tool the press point when the drag begins.
                m_dragTool->BeginDrag();
            }
            return;
        }
        ClickSelect(event->modifiers(), document);
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (m_dragTool) {
            m_dragTool->Cancel();
            return;
        }
        EndRubberBand();
        setFocus(Qt::MouseFocusReason);
        m_captured = true;
        if (!GetBatch())
            return;
        CWorkspace* workspace = GetWorkspace();
        workspace->RestoreFocus(false);
        const bool modified = HasCtrl(event->modifiers()) || HasShift(event->modifiers());
        CPageThumbnail* tile = nullptr;
        const Hit hit = HitItem(document, tile);
        if (hit == Hit::Nothing) {
            // The band starts empty at the press point; EndRubberBand later tells from its size
            // whether this was a click.
            m_rubberBand = CViewRect{document.x(), document.y(), document.x(), document.y()};
            if (!modified)
                workspace->ClearSelection();
        } else if (!modified) {
            CWorkspaceItem* item =
                hit == Hit::Page ? static_cast<CWorkspaceItem*>(tile->GetItem()) : tile->GetDocument();
            // A right click on a selected item keeps the whole selection, so that the menu applies
            // to all of it; an unselected item is first selected alone.
            if (!item->IsSelected())
                workspace->SelectItem(item, false, false);
            SetFocusTile(tile);
        }
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

// A hit on a page or document clicks it and may arm a drag by setting m_pressPoint; any other
// place starts a rubber band, which clears the selection unless Ctrl or Shift is held.
void CPageView::ClickSelect(Qt::KeyboardModifiers modifiers, QPoint document)
{
    CWorkspace* workspace = GetWorkspace();
    CPageThumbnail* tile = nullptr;
    switch (HitItem(document, tile)) {
    case Hit::Page:
        ClickItem(tile->GetItem(), modifiers);
        SetFocusTile(tile);
        // Armed only if the selection is now of the clicked kind, since a drag carries the
        // selection and not just this item.
        if (workspace->GetSelectionType() == ItemType::Page)
            m_pressPoint = document;
        return;
    case Hit::Document:
        ClickItem(tile->GetDocument(), modifiers);
        SetFocusTile(tile);
        if (workspace->GetSelectionType() == ItemType::Document)
            m_pressPoint = document;
        return;
    case Hit::Nothing:
        m_rubberBand = CViewRect{document.x(), document.y(), document.x(), document.y()};
        if (!HasShift(modifiers) && !HasCtrl(modifiers))
            workspace->ClearSelection();
        return;
    }
}

// Shift, or a plain click on an unselected item, selects at once. Ctrl alone, and a plain click on
// an item already selected, are only remembered: with five pages selected, pressing on one of them
// must not reduce the selection to it, because the user may be about to drag all five.
// RestoreFocus settles the remembered click at the release or when the drag starts.
void CPageView::ClickItem(CWorkspaceItem* item, Qt::KeyboardModifiers modifiers)
{
    PY_ASSERT(item);
    CWorkspace* workspace = GetWorkspace();
    if (HasCtrl(modifiers) && !HasShift(modifiers))
        workspace->RememberFocusItem(item, true);
    else if (HasShift(modifiers) || !item->IsSelected())
        workspace->SelectItem(item, HasCtrl(modifiers), HasShift(modifiers));
    else
        workspace->RememberFocusItem(item, false);
}

void CPageView::mouseReleaseEvent(QMouseEvent* event)
{
    m_modifiers = event->modifiers();
    // On a release, buttons() no longer holds the released button, so the capture lasts until both
    // left and right are up.
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton)))
        m_captured = false;
    if (event->button() == Qt::LeftButton)
        m_pressPoint.reset();
    if (!GetBatch())
        return;
    GetWorkspace()->RestoreFocus(false);
    if (m_dragTool) {
        if (event->button() == Qt::LeftButton && m_dragTool->GetState() == CDragTool::Dragging)
            m_dragTool->EndDrag();
        return;
    }
    EndRubberBand();
}

// The tool's cursor shows over the tool's own tile only; elsewhere the viewport goes back to its
// default.
void CPageView::UpdateToolCursor(QPoint document)
{
    if (m_dragTool && m_tiles.HitTest(document, m_totalSize) == m_dragTool->GetTile())
        viewport()->setCursor(ToolCursor(m_dragTool->GetCursor()));
    else
        viewport()->unsetCursor();
}

void CPageView::mouseMoveEvent(QMouseEvent* event)
{
    m_modifiers = event->modifiers();
    const QPoint document = ToDocument(event->position().toPoint());
    if (m_dragTool) {
        if (m_dragTool->GetState() != CDragTool::Applied) {
            m_dragTool->Track(document);
            UpdateToolCursor(document);
        }
        return;
    }
    // A hand over the prompt's link.
    if (ShowsRescanPrompt() && m_linkRect.contains(event->position().toPoint()))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    // The capture can end while a button is still down, as after a context menu; such moves must
    // not go on with a band or start a drag.
    if (!GetBatch() || !m_captured || !(event->buttons() & (Qt::LeftButton | Qt::RightButton)))
        return;
    if (m_rubberBand) {
        TrackRubberBand(document);
        return;
    }
    if ((event->buttons() & Qt::LeftButton) && m_pressPoint) {
        const QPoint moved = document - *m_pressPoint;
        const QSize threshold = DragThreshold();
        if (std::abs(moved.x()) > threshold.width() || std::abs(moved.y()) > threshold.height()) {
            // The drag of the selection: the remembered click becomes part of it.
            GetWorkspace()->RestoreFocus(true);
            // Reset before the drag runs, so that later moves of the same press can't start a
            // second one.
            m_pressPoint.reset();
            StartDrag();
        }
    }
}

// Scrolls when the mouse is above or below the visible part, moves the band's free corner to the
// mouse and toggles the pages this affects. Placeholders take no part.
void CPageView::TrackRubberBand(QPoint document)
{
    PY_ASSERT(m_rubberBand);
    CViewRect visible = GetVisibleRect();
    const int32_t tileHeight = m_tiles.IsEmpty() ? 0 : GetTileSize().height();
    // Each move scrolls by at most one tile height and not past the ends: with a total height of
    // 1000, a visible bottom of 900 and tiles 200 high, a mouse below the view scrolls min(100,
    // 200) = 100. At the very top or bottom dy stays 0.
    int32_t dy = 0;
    if (document.y() < visible.top)
        dy = -std::min(visible.top, tileHeight);
    else if (document.y() >= visible.bottom)
        dy = std::min(std::max(0, m_totalSize.height() - visible.bottom), tileHeight);
    if (dy) {
        ScrollBy(0, dy);
        // The scroll moved the visible part, and the clamping below needs the new one.
        visible = GetVisibleRect();
    }
    // Right and bottom are exclusive, hence the -1. The inner max keeps the upper bound from
    // falling below the lower one in an empty view, which std::clamp doesn't allow.
    const QPoint point(std::clamp(document.x(), visible.left, std::max(visible.left, visible.right - 1)),
                       std::clamp(document.y(), visible.top, std::max(visible.top, visible.bottom - 1)));
    // The stored band keeps the press point as left and top even when dragged up or to the left;
    // only the copies for comparing are normalized.
    const CViewRect oldBand = m_rubberBand->Normalized();
    m_rubberBand->right = point.x();
    m_rubberBand->bottom = point.y();
    const CViewRect newBand = m_rubberBand->Normalized();
    viewport()->update();

    // Three parallel arrays without the placeholders. The toggle indexes refer to them and not to
    // m_tiles: for the tiles page, placeholder, page, index 1 is the third tile.
    CArray<CViewRect> images;
    CArray<bool> selected;
    CArray<CWorkspaceItem*> pages;
    for (int32_t i = 0; i < m_tiles.GetCount(); ++i) {
        CPageThumbnail* tile = m_tiles.GetTile(i);
        if (tile->IsPlaceholder())
            continue;
        images.Add(tile->GetImageRect());
        selected.Add(tile->GetItem()->IsSelected());
        pages.Add(tile->GetItem());
    }
    const bool ctrl = HasCtrl(m_modifiers);
    // Both the old and the new band go in, because the result is the pages to flip since the last
    // move, not the whole selection.
    const CArray<int32_t> toggles = GetRubberBandToggles(images, selected, ctrl, oldBand, newBand, DragThreshold());
    if (toggles.IsEmpty())
        return;
    CWorkspaceItemArray items;
    for (int32_t index : toggles)
        items.Add(pages[index]);
    GetWorkspace()->ToggleSelection(items);
}

// Does nothing without a band, so any event that breaks off a gesture may call it. A real band has
// already selected its pages while it moved and only sets the focus here; a band within the drag
// threshold is treated as a click at its start.
void CPageView::EndRubberBand()
{
    if (!m_rubberBand)
        return;
    const CViewRect band = *m_rubberBand;
    // Cleared before the workspace is called, so that notifications caused by the selection below
    // no longer find a band.
    m_rubberBand.reset();
    viewport()->update();
    CWorkspace* workspace = GetWorkspace();
    if (!workspace)
        return;
    const QSize threshold = DragThreshold();
    const CViewRect normal = band.Normalized();
    if (normal.Width() > threshold.width() || normal.Height() > threshold.height()) {
        // Right and bottom are the corner where the mouse ended, so the focus goes to the last
        // tile reached.
        if (CPageThumbnail* tile = m_tiles.HitTest({band.right, band.bottom}, m_totalSize)) {
            ScrollToTile(tile);
            SetFocusTile(tile);
        }
    } else if (CPageThumbnail* tile = m_tiles.HitTest({band.left, band.top}, m_totalSize)) {
        // A click on a tile's margin clicks its item.
        SetFocusTile(tile);
        const Qt::KeyboardModifiers modifiers = m_modifiers;
        if (HasCtrl(modifiers) && !HasShift(modifiers))
            workspace->SetFocusItem(tile->GetKeyItem());
        else
            workspace->SelectItem(tile->GetKeyItem(), HasCtrl(modifiers), HasShift(modifiers));
    }
    // An empty selection falls back to the batch itself, for instance after a click beside all
    // tiles.
    if (workspace->GetSelectionCount() == 0)
        workspace->SelectItem(GetBatch(), false, false);
    if (CPageThumbnail* focus = m_tiles.GetFocus())
        InvalidateTile(focus);
}

// Applies the current tool, or else acts on the page under the mouse. If a pending server image
// can't be fetched, the page is reported as changed just like an ordinary one.
void CPageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (!GetBatch() || event->button() != Qt::LeftButton)
        return;
    if (m_dragTool) {
        if (m_dragTool->GetState() != CDragTool::Applied)
            m_dragTool->Apply();
        return;
    }
    const QPoint document = ToDocument(event->position().toPoint());
    CPageThumbnail* tile = m_tiles.HitTest(document, m_totalSize);
    if (!tile || tile->IsPlaceholder())
        return;
    CPage* page = tile->GetItem();
    // A page of the server that is here as a thumbnail only fetches its image.
    if (PageServerImage::IsPending(*page) && tile->GetImageRect().Contains(document)) {
        // Fetch works within this call, so the wait cursor covers it; override cursors stack, and
        // each one set needs its restore. The download must have been handed over through
        // SetServerImageDownload by then.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool fetched = PageServerImage::Fetch(*page, *m_serverImages);
        QApplication::restoreOverrideCursor();
        if (fetched) {
            tile->UpdateImageRect();
            InvalidateTile(tile);
            return;
        }
    }
    GetWorkspace()->NotifyItemChanged(page);
}

void CPageView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (HasCtrl(event->modifiers())) {
        // One zoom step per event, however large the delta is.
        if (delta != 0)
            Zoom(delta > 0);
        return;
    }
    // In the grid scales a tool's drag blocks scrolling; in free zoom the wheel still scrolls
    // during it.
    if (GetAppSettings().ThumbnailScale != Scale::Zoom && m_dragTool && m_dragTool->GetState() == CDragTool::Dragging)
        return;
    const bool across = HasShift(event->modifiers()) && GetAppSettings().ThumbnailScale == Scale::Zoom;
    QScrollBar* bar = across ? horizontalScrollBar() : verticalScrollBar();
    const int step = bar->singleStep();
    if (GetAppSettings().ThumbnailScale == Scale::Zoom) {
        const int lines = QApplication::wheelScrollLines();
        // Small deltas scroll in proportion and a full notch is capped at one step: with step 20
        // and 3 lines, a delta of -15 gives 7, while -120 gives 60 and is cut to 20.
        bar->setValue(bar->value() + std::clamp(-delta * step * lines / 120, -step, step));
    } else if (delta != 0) {
        // In the grid scales the size of the delta doesn't count: each event moves one whole step.
        bar->setValue(bar->value() + (delta < 0 ? step : -step));
    }
    event->accept();
}

void CPageView::keyPressEvent(QKeyEvent* event)
{
    // During a rubber band, or without a batch, keys are swallowed; Esc still ends the band.
    if (!GetBatch() || m_rubberBand) {
        if (event->key() == Qt::Key_Escape)
            EndRubberBand();
        return;
    }
    if (m_dragTool) {
        // The tool takes Enter and Esc; every other key is swallowed.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            m_dragTool->GetState() != CDragTool::Applied)
            m_dragTool->Apply();
        else if (event->key() == Qt::Key_Escape)
            DropDragTool();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        SelectFocusItem(event->modifiers());
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        MoveFocus(event->key(), event->modifiers());
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// Finds the target tile from the layout, then selects its key item unless Ctrl is held without
// Shift, which moves the focus alone and leaves the selection as it is.
void CPageView::MoveFocus(int key, Qt::KeyboardModifiers modifiers)
{
    static const QHash<int, NavigationKey> keys{
        {Qt::Key_PageUp, NavigationKey::PageUp}, {Qt::Key_PageDown, NavigationKey::PageDown},
        {Qt::Key_End, NavigationKey::End},       {Qt::Key_Home, NavigationKey::Home},
        {Qt::Key_Left, NavigationKey::Left},     {Qt::Key_Up, NavigationKey::Up},
        {Qt::Key_Right, NavigationKey::Right},   {Qt::Key_Down, NavigationKey::Down}};
    PY_ASSERT(keys.contains(key));
    CPageThumbnail* focus = m_tiles.GetFocus();
    const int32_t target = FindNavigationTarget(keys.value(key), m_tiles.GetTileRects(), m_totalSize,
                                                m_tiles.IndexOf(focus), viewport()->height());
    // No target, or the focus tile itself, as may happen at the edge of the layout: the selection
    // stays untouched.
    if (target < 0 || m_tiles.GetTile(target) == focus)
        return;
    CPageThumbnail* tile = m_tiles.GetTile(target);
    if (!(HasCtrl(modifiers) && !HasShift(modifiers)))
        GetWorkspace()->SelectItem(tile->GetKeyItem(), HasCtrl(modifiers), HasShift(modifiers));
    SetFocusTile(tile);
    ScrollToTile(tile);
}

// Shift extends the selection to the focus item, and Ctrl+Shift passes both flags on. Otherwise
// the item goes to SetFocusItem, except that plain Space on an already selected item does nothing.
void CPageView::SelectFocusItem(Qt::KeyboardModifiers modifiers)
{
    CPageThumbnail* focus = m_tiles.GetFocus();
    if (!focus)
        return;
    CWorkspaceItem* item = focus->GetKeyItem();
    if (HasShift(modifiers))
        GetWorkspace()->SelectItem(item, HasCtrl(modifiers), true);
    else if (HasCtrl(modifiers) || !item->IsSelected())
        GetWorkspace()->SetFocusItem(item);
}

void CPageView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (CPageThumbnail* focus = m_tiles.GetFocus())
        InvalidateTile(focus);
}

// Losing the focus breaks off whatever is under way: the remembered click is forgotten, the tool's
// drag cancelled and the band ended.
void CPageView::focusOutEvent(QFocusEvent* event)
{
    if (GetBatch()) {
        GetWorkspace()->ForgetFocusItem();
        if (m_dragTool)
            m_dragTool->Cancel();
        if (CPageThumbnail* focus = m_tiles.GetFocus())
            InvalidateTile(focus);
        EndRubberBand();
    }
    QAbstractScrollArea::focusOutEvent(event);
}

// Qt sends ShortcutOverride to the focused widget before it triggers shortcuts, and accepting it
// turns the key into an ordinary key press. That is how a band keeps the window's shortcuts from
// firing.
bool CPageView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Alt ends a rubber band and cancels a tool's drag; Esc ends a rubber band.
        if (key == Qt::Key_Alt) {
            EndRubberBand();
            if (m_dragTool)
                m_dragTool->Cancel();
        } else if (key == Qt::Key_Escape) {
            EndRubberBand();
        }
        // While a rubber band is dragged no key of the window fires: the view takes the key and drops it.
        if (m_rubberBand) {
            // Alt and Esc have ended the band above and don't get here; any other key comes back
            // as a key press, which keyPressEvent drops while the band lasts.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void CPageView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_dragTool && m_dragTool->GetState() == CDragTool::Dragging)
        return;
    // Must come before the menu is chosen: ending a band that was only a click can select the item
    // under it, or the batch, and the selection's type decides the menu.
    EndRubberBand();
    m_captured = false;
    if (!GetBatch() || !ShowContextMenu)
        return;
    if (const char* menu = ContextMenus::MenuOfSelection(GetWorkspace()->GetSelectionType(), false)) {
        // The menu key gives no point of its own: the menu opens at the mouse.
        ShowContextMenu(menu, event->reason() == QContextMenuEvent::Keyboard ? QCursor::pos() : event->globalPos());
    }
}

bool CPageView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A document label that does not fit shows its whole text.
        auto* help = static_cast<QHelpEvent*>(event);
        // The labels are stored in document coordinates, so they match only after the scroll
        // position is added.
        const QPoint document = ToDocument(help->pos());
        for (const auto& [rect, text] : std::as_const(m_cutLabels)) {
            if (rect.Contains(document)) {
                QToolTip::showText(help->globalPos(), text, viewport());
                return true;
            }
        }
        // Takes away the text of a label the mouse has left.
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
