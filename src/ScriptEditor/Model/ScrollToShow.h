#pragma once

#include <QPoint>
#include <QRect>

// The scroll that brings rect into the view (both in the text's coordinates); (0, 0) when it is inside.
// A rectangle larger than the view shows its start, or the end that already lies within the view.
QPoint ComputeScrollToShow(const QRect& view, const QRect& rect);
