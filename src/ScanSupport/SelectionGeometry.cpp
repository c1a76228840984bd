/*
 * Converts a scan selection between pixels of the drawn preview image, fractions of the scanner's
 * area and the scanner's own units, and drags it with the pointer. Fractions are the middle form:
 * their right and bottom values are insets from the far edges, so those conversions subtract. For
 * a drag, HitTestSelection names the handle under the press, a CSelectionDrag is built from it,
 * and MoveTo follows the pointer.
 */
#include "ScanSupport/SelectionGeometry.h"

#include "Platform/Objects/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Imbrel;

namespace
{
constexpr int kImageMargin = 20;

int Trunc(double value)
{
    return int(std::trunc(value));
}

// Shifts the rectangle, keeping its size, to lie inside the bounds (left and top win when it is larger).
CPixelRect ShiftInside(CPixelRect rect, const CPixelRect& bounds)
{
    const int width = rect.Width();
    const int height = rect.Height();
    if (rect.Right > bounds.Right)
        rect.Left = bounds.Right - width;
    if (rect.Bottom > bounds.Bottom)
        rect.Top = bounds.Bottom - height;
    // Left and top are corrected last, so they win: a rectangle 130 wide in bounds 0 to 100 goes
    // to -30, then back to 0, and its right edge stays at 130.
    rect.Left = std::max(rect.Left, bounds.Left);
    rect.Top = std::max(rect.Top, bounds.Top);
    rect.Right = rect.Left + width;
    rect.Bottom = rect.Top + height;
    return rect;
}
} // namespace

CPixelRect NormalizedRect(const CPixelRect& rect)
{
    return {std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom), std::max(rect.Left, rect.Right),
            std::max(rect.Top, rect.Bottom)};
}

// The right and bottom edges lie outside, so adjoining handles share no pixel, and an empty or
// inverted rectangle contains no point.
bool RectContains(const CPixelRect& rect, QPoint point)
{
    return point.x() >= rect.Left && point.x() < rect.Right && point.y() >= rect.Top && point.y() < rect.Bottom;
}

// The smaller scale wins and the other direction is centred: a 200 by 100 picture in a 140 by 240
// client has 100 by 200 available, so it is drawn 100 by 50 at left 20, top 95.
CPixelRect FitPreviewImage(QSize picture, QSize client)
{
    if (picture.isEmpty())
        return {};
    // A client under 40 pixels gives 0 here, hence an empty rectangle and not a negative size.
    const int availableWidth = std::max(0, client.width() - 2 * kImageMargin);
    const int availableHeight = std::max(0, client.height() - 2 * kImageMargin);
    const double scale = std::min(double(availableWidth) / picture.width(), double(availableHeight) / picture.height());
    const int width = Trunc(picture.width() * scale);
    const int height = Trunc(picture.height() * scale);
    const int left = kImageMargin + std::max(0, availableWidth - width) / 2;
    const int top = kImageMargin + std::max(0, availableHeight - height) / 2;
    return {left, top, left + width, top + height};
}

// In an image from 20 to 120, a left and a right fraction of 0.25 give the edges 45 and 95.
CPixelRect FractionsToPixels(const CSelectionFractions& fractions, const CPixelRect& image)
{
    PY_ASSERT(fractions.Left >= 0 && fractions.Top >= 0 && fractions.Right >= 0 && fractions.Bottom >= 0);
    return {image.Left + Trunc(image.Width() * fractions.Left), image.Top + Trunc(image.Height() * fractions.Top),
            image.Right - Trunc(image.Width() * fractions.Right),
            image.Bottom - Trunc(image.Height() * fractions.Bottom)};
}

// The selection must lie inside the image: an edge beyond it gives a negative fraction, on which
// FractionsToPixels asserts.
CSelectionFractions PixelsToFractions(const CPixelRect& selection, const CPixelRect& image)
{
    if (image.IsEmpty())
        return {};
    const double width = image.Width();
    const double height = image.Height();
    return {(selection.Left - image.Left) / width, (selection.Top - image.Top) / height,
            (image.Right - selection.Right) / width, (image.Bottom - selection.Bottom) / height};
}

CSelectionFractions AreaToFractions(const CArea& area, QSize maximum)
{
    if (maximum.width() <= 0 || maximum.height() <= 0)
        return {};
    const double width = maximum.width();
    const double height = maximum.height();
    // The area's right edge is a coordinate and becomes an inset: 6000 of 8000 gives 0.25. An edge
    // beyond the maximum gives 0, so no fraction is negative.
    return {std::clamp(area.Left / width, 0.0, 1.0), std::clamp(area.Top / height, 0.0, 1.0),
            std::max(0.0, 1 - area.Right / width), std::max(0.0, 1 - area.Bottom / height)};
}

CArea FractionsToArea(const CSelectionFractions& fractions, QSize maximum)
{
    return {Trunc(fractions.Left * maximum.width()), Trunc(fractions.Top * maximum.height()),
            Trunc(maximum.width() * (1 - fractions.Right)), Trunc(maximum.height() * (1 - fractions.Bottom))};
}

// The sides fill the strips between the corner squares: on a selection from 0 to 20, Top runs from
// 4 to 16. On one narrower than 8, Top and Bottom come out inverted and cannot be hit.
CPixelRect HandleRect(const CPixelRect& s, int handle)
{
    constexpr int h = SelectionHandle::Size;
    switch (handle) {
    case SelectionHandle::TopLeft:
        return {s.Left, s.Top, s.Left + h, s.Top + h};
    case SelectionHandle::Top:
        return {s.Left + h, s.Top, s.Right - h, s.Top + h};
    case SelectionHandle::TopRight:
        return {s.Right - h, s.Top, s.Right, s.Top + h};
    case SelectionHandle::Left:
        return {s.Left, s.Top + h, s.Left + h, s.Bottom - h};
    case SelectionHandle::Inside:
        return s;
    case SelectionHandle::Right:
        return {s.Right - h, s.Top + h, s.Right, s.Bottom - h};
    case SelectionHandle::BottomLeft:
        return {s.Left, s.Bottom - h, s.Left + h, s.Bottom};
    case SelectionHandle::Bottom:
        return {s.Left + h, s.Bottom - h, s.Right - h, s.Bottom};
    case SelectionHandle::BottomRight:
        return {s.Right - h, s.Bottom - h, s.Right, s.Bottom};
    default:
        PY_INTERNAL_ERROR();
    }
}

int HitTestSelection(const CPixelRect& selection, QPoint point)
{
    using namespace SelectionHandle;
    // Inside is the whole selection, border included, so it must be tried last. Where handles
    // overlap on a small selection, the earlier one wins.
    for (const int handle : {Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Inside}) {
        if (RectContains(HandleRect(selection, handle), point))
            return handle;
    }
    return None;
}

// The anchor is the distance from the press to the dragged edge, which keeps the edge from jumping
// to the pointer: a press at 98 on a right edge at 100 keeps 2, and a pointer at 110 then puts the
// edge at 112.
CSelectionDrag::CSelectionDrag(const CPixelRect& selection, int handle, QPoint press)
    : m_start(selection), m_rect(selection), m_handle(handle)
{
    using namespace SelectionHandle;
    const CPixelRect& s = selection;
    const int x = press.x();
    const int y = press.y();
    switch (handle) {
    case TopLeft:
    case Inside:
        m_anchor = {s.Left - x, s.Top - y};
        break;
    case Top:
        m_anchor = {0, s.Top - y};
        break;
    case TopRight:
        m_anchor = {s.Right - x, s.Top - y};
        break;
    case Left:
        m_anchor = {s.Left - x, 0};
        break;
    case Right:
        m_anchor = {s.Right - x, 0};
        break;
    case BottomLeft:
        m_anchor = {s.Left - x, s.Bottom - y};
        break;
    case Bottom:
        m_anchor = {0, s.Bottom - y};
        break;
    case BottomRight:
        m_anchor = {s.Right - x, s.Bottom - y};
        break;
    default:
        PY_INTERNAL_ERROR();
    }
}

// Works from the pointer and the fixed anchor, not from the last step, so a pointer that leaves
// the image and comes back finds the dragged edge where it was.
bool CSelectionDrag::MoveTo(QPoint point, const CPixelRect& image)
{
    using namespace SelectionHandle;
    const QPoint p = point + m_anchor;
    const CPixelRect before = m_rect;
    CPixelRect& r = m_rect;
    switch (m_handle) {
    case TopLeft:
        r.Left = p.x(), r.Top = p.y();
        break;
    case Top:
        r.Top = p.y();
        break;
    case TopRight:
        r.Right = p.x(), r.Top = p.y();
        break;
    case Left:
        r.Left = p.x();
        break;
    case Inside:
        r = {p.x(), p.y(), p.x() + m_start.Width(), p.y() + m_start.Height()};
        break;
    case Right:
        r.Right = p.x();
        break;
    case BottomLeft:
        r.Left = p.x(), r.Bottom = p.y();
        break;
    case Bottom:
        r.Bottom = p.y();
        break;
    case BottomRight:
        r.Right = p.x(), r.Bottom = p.y();
        break;
    default:
        PY_INTERNAL_ERROR();
    }
    // A move shifts the whole rectangle to keep its size; a resize cuts off each edge at the image
    // by itself.
    if (m_handle == Inside) {
        r = ShiftInside(r, image);
    } else {
        r.Left = std::clamp(r.Left, image.Left, image.Right);
        r.Right = std::clamp(r.Right, image.Left, image.Right);
        r.Top = std::clamp(r.Top, image.Top, image.Bottom);
        r.Bottom = std::clamp(r.Bottom, image.Top, image.Bottom);
    }
    return !(r == before);
}

// Steps from the current rectangle and leaves the anchor alone, so a later MoveTo places the
// dragged edges by the pointer again.
bool CSelectionDrag::MoveBy(QPoint offset, const CPixelRect& image)
{
    const CPixelRect before = m_rect;
    CPixelRect moved{m_rect.Left + offset.x(), m_rect.Top + offset.y(), m_rect.Right + offset.x(),
                     m_rect.Bottom + offset.y()};
    m_rect = ShiftInside(moved, image);
    return !(m_rect == before);
}
