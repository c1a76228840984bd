#pragma once

#include "Platform/Image/Rect.h"
#include "Platform/Scanner/ScanSettings.h"

#include <QPoint>
#include <QSize>

#include <cstdint>

// The geometry of the scan preview's selection, free of widgets, in the preview's pixels.
using CPixelRect = Image::CRect;

// The rectangle with its left and top edges above and left of its right and bottom ones.
CPixelRect NormalizedRect(const CPixelRect& rect);
bool RectContains(const CPixelRect& rect, QPoint point);

// The selection as parts of the scanner's whole area: the left and top offsets and the right and bottom
// insets, each divided by the width or height. All zero is the whole area.
struct CSelectionFractions
{
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    friend bool operator==(const CSelectionFractions&, const CSelectionFractions&) = default;
};

// The selection's handles: what a press on it drags.
namespace SelectionHandle
{
enum : int
{
    None = -1,
    TopLeft = 0,
    Top = 1,
    TopRight = 2,
    Left = 3,
    Inside = 4,
    Right = 5,
    BottomLeft = 6,
    Bottom = 7,
    BottomRight = 8,
};
constexpr int Size = 4;
} // namespace SelectionHandle

// Where the picture of the given size is drawn in the client area: scaled to fit 20 pixels inside it,
// centred. An empty picture gives an empty rectangle.
CPixelRect FitPreviewImage(QSize picture, QSize client);

// Negative fractions are an internal error.
CPixelRect FractionsToPixels(const CSelectionFractions& fractions, const CPixelRect& image);
// An empty image gives the whole area.
CSelectionFractions PixelsToFractions(const CPixelRect& selection, const CPixelRect& image);
// The scanner's maximum size in thousandths of an inch; an empty maximum gives the whole area.
CSelectionFractions AreaToFractions(const Imbrel::CArea& area, QSize maximum);
Imbrel::CArea FractionsToArea(const CSelectionFractions& fractions, QSize maximum);

// The handle under the point; None outside the selection.
int HitTestSelection(const CPixelRect& selection, QPoint point);
// The rectangle of a corner handle.
CPixelRect HandleRect(const CPixelRect& selection, int handle);

// One drag of a handle: it starts at the press, follows the pointer and keeps the selection inside the
// image.
class CSelectionDrag
{
public:
    CSelectionDrag(const CPixelRect& selection, int handle, QPoint press);
    // Moves to the pointer; true when the dragged rectangle changed.
    bool MoveTo(QPoint point, const CPixelRect& image);
    // Moves the whole selection by the offset (the arrow keys); true when it changed.
    bool MoveBy(QPoint offset, const CPixelRect& image);
    // The rectangle as dragged so far; a resize may have turned it inside out.
    const CPixelRect& Rect() const { return m_rect; }
    // 1 moved, 2 resized.
    int ChangeKind() const { return m_handle == SelectionHandle::Inside ? 1 : 2; }

private:
    CPixelRect m_start;
    CPixelRect m_rect;
    int m_handle;
    QPoint m_anchor;
};
