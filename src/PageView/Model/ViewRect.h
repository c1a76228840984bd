/*
 * Provides the integer rectangle for tile and view geometry, whose operations return new values
 * and leave the original as it was.
 */
#pragma once

#include <QPoint>
#include <QSize>

#include <algorithm>
#include <cstdint>

// A rectangle whose right and bottom edges lie outside it, as the page view measures tiles and bands:
// (0, 0, 10, 10) holds the points 0 to 9 across and down.
struct CViewRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    static CViewRect FromPointSize(QPoint point, QSize size)
    {
        return {point.x(), point.y(), point.x() + size.width(), point.y() + size.height()};
    }

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    QSize Size() const { return {Width(), Height()}; }
    QPoint TopLeft() const { return {left, top}; }
    // The integer midpoint.
    QPoint Centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // A rectangle with swapped edges counts as empty too, not only one without area.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    // Rectangles that merely touch do not intersect: (0, 0, 10, 10) and (10, 0, 20, 10) share left
    // 10 and right 10, which is empty.
    bool Intersects(const CViewRect& other) const { return !Intersected(other).IsEmpty(); }
    CViewRect Intersected(const CViewRect& other) const
    {
        CViewRect result{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                         std::min(bottom, other.bottom)};
        // Every empty result becomes the zero rectangle, so that two of them compare equal.
        return result.IsEmpty() ? CViewRect{} : result;
    }
    CViewRect Inflated(int32_t dx, int32_t dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    CViewRect Translated(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    // Swaps edges that lie the wrong way round: (30, 5, 10, 20) becomes (10, 5, 30, 20).
    CViewRect Normalized() const
    {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
    bool operator==(const CViewRect&) const = default;
};
