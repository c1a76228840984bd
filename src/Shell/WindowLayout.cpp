/*
 * Turns stored window settings into the ones to use at start, and the window's state back into a
 * stored number. The functions work on their arguments alone, so they can be called in any order.
 */
#include "Shell/WindowLayout.h"

QRect PlaceMainWindowRect(const QRect& stored, const QRect& workArea)
{
    if (stored.isEmpty())
        return stored;
    // Right and bottom edges are exclusive, as the stored rectangles' are.
    QRect rect = stored.translated(workArea.topLeft());
    // Computed from the width because QRect::right() is one less. With a work area from 0 to 1920,
    // a window at 1920 is moved to 0, while one at 1919 stays.
    const int workRight = workArea.left() + workArea.width();
    const int workBottom = workArea.top() + workArea.height();
    const int rectRight = rect.left() + rect.width();
    const int rectBottom = rect.top() + rect.height();
    if (workArea.left() >= rectRight || rect.left() >= workRight)
        rect.moveLeft(workArea.left());
    if (workArea.top() >= rectBottom || rect.top() >= workBottom)
        rect.moveTop(workArea.top());
    return rect;
}

int32_t InitialBatchListWidth(int32_t stored, int32_t clientWidth)
{
    if (stored != -1)
        return stored;
    // Adding 2 before the division rounds: 1002 gives 200, 1003 gives 201.
    return clientWidth > 0 ? (clientWidth + 2) / 5 : 0;
}

int32_t StoredShowCommand(bool minimised, bool maximised, bool restoresMaximised)
{
    if (minimised)
        return restoresMaximised ? 3 : 1;
    return maximised ? 3 : 1;
}

CArray<CReBarBandPosition> ApplyBandPositions(CArray<CReBarBandPosition> bands,
                                              const CArray<CReBarBandPosition>& stored)
{
    for (int32_t i = 0; i < stored.GetSize() && i < bands.GetSize(); ++i) {
        int32_t index = -1;
        for (int32_t j = 0; j < bands.GetSize(); ++j)
            if (bands[j].id == stored[i].id) {
                index = j;
                break;
            }
        if (index < 0)
            continue;
        // Bands A B C with stored order C A B become C A B at i = 0, and the later steps move
        // nothing.
        if (index > i) {
            const CReBarBandPosition band = bands[index];
            bands.DeleteAt(index);
            bands.InsertAt(band, i);
        }
        bands[i].width = stored[i].width;
        bands[i].visible = stored[i].visible;
        bands[i].lineBreak = stored[i].lineBreak;
    }
    return bands;
}
