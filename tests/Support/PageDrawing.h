#pragma once

#include "Platform/Image/Rect.h"

#include <leptonica/allheaders.h>

#include <cstdint>
#include <stdexcept>

// Drawing on black-and-white pages for tests and benchmarks: black rectangles, scanner specks and lines of
// text.
namespace PageDrawing
{
inline void FillRect(Pix* pix, const Image::CRect& rect)
{
    pixRasterop(pix, rect.Left, rect.Top, rect.Width(), rect.Height(), PIX_SET, nullptr, 0, 0);
}

// Square specks of 1 to `largest` pixels, spread by the seed, so that a page comes out the same every time.
inline void AddSpeckles(Pix* pix, int count, uint32_t seed, int largest)
{
    auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 8; };
    for (int i = 0; i < count; ++i) {
        const int size = 1 + int(next() % uint32_t(largest));
        const int x = int(next() % uint32_t(pixGetWidth(pix) - size));
        const int y = int(next() % uint32_t(pixGetHeight(pix) - size));
        FillRect(pix, {x, y, x + size, y + size});
    }
}

// A line of text in Leptonica's own font, its baseline at y; sizes are points at 300 dpi.
inline void AddText(Pix* pix, int x, int y, const char* text, int points = 10)
{
    L_BMF* font = bmfCreate(nullptr, points);
    if (!font)
        throw std::runtime_error("no font");
    pixSetTextline(pix, font, text, 1, x, y, nullptr, nullptr);
    bmfDestroy(&font);
}
} // namespace PageDrawing
