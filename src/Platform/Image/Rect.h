#pragma once

#include <algorithm>
#include <cstdint>

namespace Image
{
// A rectangle in pixels of an image. Left and top lie inside, right and bottom just outside, so that
// (0, 0, width, height) is the whole image. All four 0 is the null rectangle.
struct CRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsNull() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }

    // The part that lies in both rectangles; empty when they do not meet.
    CRect Intersected(const CRect& other) const
    {
        return {std::max(Left, other.Left), std::max(Top, other.Top), std::min(Right, other.Right),
                std::min(Bottom, other.Bottom)};
    }

    friend bool operator==(const CRect&, const CRect&) = default;
};
} // namespace Image
