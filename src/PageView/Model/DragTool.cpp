/*
 * Turns mouse positions into a rectangle on one tile and then into a change of its page. Track
 * hit-tests the point while the tool is idle and keeps the resulting operation; BeginDrag starts
 * that operation, further Track calls move it, and EndDrag stores its rectangle as the selection.
 * Apply hands the selection to the tile's Erase or Crop. The operation outlives the drag until the
 * next idle Track, so the state, not the pointer, tells whether a band is shown. Track must
 * therefore see the press point before BeginDrag.
 */
#include "PageView/Model/DragTool.h"

#include "PageView/Model/PageThumbnail.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"

#include <algorithm>

namespace
{
bool IsNone(const CViewRect& rect)
{
    return rect == CViewRect{};
}
} // namespace

CRectDragOperation::CRectDragOperation(QPoint start, const CViewRect& bounds)
    : m_start(start), m_current(start), m_bounds(bounds)
{
}

// A side without extent is widened by one before normalizing, so a click without movement at (10,
// 10) gives 10..11 both ways instead of an empty rectangle. The cut to the bounds comes last, so
// that pixel cannot stick out either.
CViewRect CRectDragOperation::GetRect() const
{
    CViewRect rect{m_start.x(), m_start.y(), m_current.x(), m_current.y()};
    if (rect.left == rect.right)
        ++rect.right;
    if (rect.top == rect.bottom)
        ++rect.bottom;
    return rect.Normalized().Intersected(m_bounds);
}

CRectMoveOperation::CRectMoveOperation(QPoint start, const CViewRect& bounds, const CViewRect& rect)
    : CRectDragOperation(start, bounds), m_rect(rect)
{
}

// Limits the offset, not the edges, so the size stays the same. With bounds 0..100 and a rectangle
// 20..50, an offset of 70 is cut to 100 - 50 = 50 and gives 70..100. The left and top limits are
// applied last and win if the rectangle is larger than the bounds.
CViewRect CRectMoveOperation::GetRect() const
{
    QPoint d = Offset();
    d.setX(std::max(std::min(d.x(), m_bounds.right - m_rect.right), m_bounds.left - m_rect.left));
    d.setY(std::max(std::min(d.y(), m_bounds.bottom - m_rect.bottom), m_bounds.top - m_rect.top));
    return m_rect.Translated(d.x(), d.y());
}

CRectResizeOperation::CRectResizeOperation(QPoint start, const CViewRect& bounds, const CViewRect& rect)
    : CRectDragOperation(start, bounds), m_rect(rect)
{
    const int32_t h = CDragTool::HandleHalfSize;
    // For a rectangle 20..50 a start below 23 takes the left edge, one from 47 on the right edge,
    // and one between them neither. In a very narrow rectangle both tests can hold; then the left
    // edge wins.
    m_horizontal = start.x() < rect.left + h ? LeftOrTop : start.x() >= rect.right - h ? RightOrBottom : None;
    m_vertical = start.y() < rect.top + h ? LeftOrTop : start.y() >= rect.bottom - h ? RightOrBottom : None;
}

// Works from the original rectangle and the whole offset each time, so clamping leaves no drift
// when the mouse comes back. With 20..50, moving the left edge by 40 gives 60, cut to 50: the
// width can fall to zero but the edges never cross.
CViewRect CRectResizeOperation::GetRect() const
{
    const QPoint d = Offset();
    CViewRect rect = m_rect;
    if (m_horizontal == LeftOrTop)
        rect.left = std::min(std::max(m_rect.left + d.x(), m_bounds.left), m_rect.right);
    else if (m_horizontal == RightOrBottom)
        rect.right = std::max(std::min(m_rect.right + d.x(), m_bounds.right), m_rect.left);
    if (m_vertical == LeftOrTop)
        rect.top = std::min(std::max(m_rect.top + d.y(), m_bounds.top), m_rect.bottom);
    else if (m_vertical == RightOrBottom)
        rect.bottom = std::max(std::min(m_rect.bottom + d.y(), m_bounds.bottom), m_rect.top);
    return rect;
}

QString CRectResizeOperation::GetCursorName() const
{
    if (m_horizontal == None)
        return QStringLiteral("IDC_PY_RESIZE_NS");
    if (m_vertical == None)
        return QStringLiteral("IDC_PY_RESIZE_WE");
    // Equal codes mean left with top or right with bottom, two corners on the same diagonal, which
    // share a cursor.
    return m_horizontal == m_vertical ? QStringLiteral("IDC_PY_RESIZE_NW") : QStringLiteral("IDC_PY_RESIZE_NE");
}

CDragTool::CDragTool(CPageThumbnail* tile, int32_t command, IDragToolHost* host)
    : m_tile(tile), m_command(command), m_host(host)
{
    PY_ASSERT(host && tile);
    // Copied once: a later layout of the tile does not reach this tool or its operations.
    m_bounds = tile->GetImageRect();
}

std::unique_ptr<CDragTool> CDragTool::Create(int32_t command, CPageThumbnail* tile, IDragToolHost* host)
{
    if (command == CropCommand)
        return std::make_unique<CCropTool>(tile, command, host);
    PY_ASSERT(command == EraseCommand);
    return std::make_unique<CEraseTool>(tile, command, host);
}

CViewRect CDragTool::GetBand() const
{
    return m_state == Dragging && m_operation ? m_operation->GetRect() : CViewRect{};
}

void CDragTool::InvalidateBand()
{
    if (m_state == Dragging && m_operation)
        m_host->InvalidateDocumentRect(m_operation->GetRect().Inflated(1, 1));
}

void CDragTool::Track(QPoint point)
{
    PY_ASSERT(m_state != Applied);
    if (m_state == Dragging) {
        PY_ASSERT(m_operation);
        // The band is repainted at its old place before the move and at its new place after it;
        // leaving out the first call would leave traces of the old band.
        InvalidateBand();
        m_operation->MoveTo(point);
        InvalidateBand();
        return;
    }
    m_operation = HitTest(point);
}

void CDragTool::BeginDrag()
{
    PY_ASSERT(m_state == Idle);
    if (!m_operation)
        return;
    m_state = Dragging;
    InvalidateBand();
}

void CDragTool::EndDragCore()
{
    PY_ASSERT(m_state == Dragging && m_operation);
    m_selection = m_operation->GetRect();
    // InvalidateBand works only while the state is Dragging, so the state changes after it.
    InvalidateBand();
    m_state = Idle;
}

void CDragTool::EndDrag()
{
    EndDragCore();
}

void CDragTool::Cancel()
{
    if (m_state != Dragging)
        return;
    PY_ASSERT(m_operation);
    InvalidateBand();
    m_state = Idle;
}

// Ends a running drag through EndDragCore instead of the virtual EndDrag, because the erase tool's
// EndDrag calls Apply itself. Without a selection nothing happens. After success the state stays
// Applied, and a further Track or Apply asserts; after a CException it returns to Idle with the
// selection kept.
void CDragTool::Apply()
{
    PY_ASSERT(m_state != Applied);
    if (m_state == Dragging)
        EndDragCore();
    if (IsNone(m_selection))
        return;
    m_state = Applied;
    try {
        DoApply();
    } catch (const CException& e) {
        Warning(e);
        m_state = Idle;
    }
}

QString CDragTool::GetCursor() const
{
    return m_operation ? m_operation->GetCursorName() : GetCursorName();
}

std::unique_ptr<CRectDragOperation> CEraseTool::HitTest(QPoint point) const
{
    if (!m_bounds.Contains(point))
        return nullptr;
    return std::make_unique<CRectDragOperation>(point, m_bounds);
}

void CEraseTool::EndDrag()
{
    EndDragCore();
    Apply();
}

void CEraseTool::DoApply()
{
    m_tile->Erase(m_selection);
}

// Repaints the place of the selection, so the host must still be alive when the tool is destroyed.
CCropTool::~CCropTool()
{
    if (!IsNone(m_selection))
        InvalidateSelection();
}

// Without a selection a point in the bounds starts a new rectangle. With one, the inner part moves
// it and the rim resizes it. For a selection 20..50 the inner part is 23..47 and the rim reaches
// out to 15..55. A side shorter than 9 is not inset, so it can still be moved and is resized only
// from outside. Null beyond the rim is what makes BeginDrag crop.
std::unique_ptr<CRectDragOperation> CCropTool::HitTest(QPoint point) const
{
    if (IsNone(m_selection)) {
        if (!m_bounds.Contains(point))
            return nullptr;
        return std::make_unique<CRectDragOperation>(point, m_bounds);
    }
    const CViewRect& s = m_selection;
    const int32_t h = HandleHalfSize;
    CViewRect move = s;
    if (s.Width() >= 3 * h) {
        move.left += h;
        move.right -= h;
    }
    if (s.Height() >= 3 * h) {
        move.top += h;
        move.bottom -= h;
    }
    if (move.Contains(point))
        return std::make_unique<CRectMoveOperation>(point, m_bounds, s);
    if (s.Inflated(ResizeReach, ResizeReach).Contains(point))
        return std::make_unique<CRectResizeOperation>(point, m_bounds, s);
    return nullptr;
}

QString CCropTool::GetCursorName() const
{
    return IsNone(m_selection) ? QStringLiteral("IDC_PY_STOP") : QStringLiteral("IDC_PY_CROP");
}

void CCropTool::BeginDrag()
{
    if (m_operation) {
        CDragTool::BeginDrag();
    } else if (!IsNone(m_selection)) {
        // A click away from the selection and its handles crops.
        m_host->ReleaseMouse();
        Apply();
    }
}

void CCropTool::EndDrag()
{
    // The first call covers the old selection with its handles, the second the new one, since
    // EndDragCore replaces m_selection between them.
    InvalidateSelection();
    EndDragCore();
    InvalidateSelection();
}

void CCropTool::InvalidateSelection()
{
    m_host->InvalidateDocumentRect(m_selection.Inflated(ResizeReach, ResizeReach));
}

void CCropTool::DoApply()
{
    m_tile->Crop(m_selection);
}
