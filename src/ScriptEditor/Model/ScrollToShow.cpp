#include "ScriptEditor/Model/ScrollToShow.h"

namespace
{
// One direction: the view [v0, v1), the rectangle [r0, r1).
int Scroll(int v0, int v1, int r0, int r1, bool horizontal)
{
    if (r1 - r0 < v1 - v0) {
        if (r0 < v0)
            return r0 - v0;
        if (r1 > v1)
            return r1 - v1;
        return 0;
    }
    const bool startInside = r0 >= v0 && r0 < v1;
    const bool endInside = r1 > v0 && r1 <= v1;
    const int rectCentre = (r0 + r1) / 2;
    const int viewCentre = (v0 + v1) / 2;
    if (horizontal) {
        if (startInside || (!endInside && rectCentre >= viewCentre))
            return r0 - v0;
        return r1 - v1;
    }
    if (startInside)
        return r0 - v0;
    if (endInside)
        return r1 - v1;
    return rectCentre < viewCentre ? r1 - v1 : r0 - v0;
}
} // namespace

QPoint ComputeScrollToShow(const QRect& view, const QRect& rect)
{
    if (view.contains(rect))
        return {0, 0};
    // QRect's right and bottom are inclusive; the arithmetic works on exclusive ends.
    return {Scroll(view.left(), view.left() + view.width(), rect.left(), rect.left() + rect.width(), true),
            Scroll(view.top(), view.top() + view.height(), rect.top(), rect.top() + rect.height(), false)};
}
