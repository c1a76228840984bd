/*
 * Checks that packing a pix row into file bytes and unpacking it again keeps each pixel. For each
 * width and depth a pattern is drawn, packed and compared with a separate reading of the bytes,
 * then unpacked into a fresh pix and compared with the source. The work is done on the middle one
 * of three rows, so a wrong row offset shows.
 */
#include "Platform/Image/PixRows.h"

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using TPix = std::unique_ptr<Pix, void (*)(Pix*)>;

TPix MakePix(int width, int depth)
{
    return TPix(pixCreate(width, 3, depth), [](Pix* pix) { pixDestroy(&pix); });
}

// A file row's pixel at x, as the codecs read and write it.
uint32_t PackedPixel(const std::vector<uint8_t>& row, int x, int depth)
{
    // The leftmost pixel is the highest bit: x = 10 is read from byte 1, shifted down by 5.
    if (depth == 1)
        return (row[size_t(x / 8)] >> (7 - x % 8)) & 1u;
    if (depth == 8)
        return row[size_t(x)];
    return uint32_t(row[size_t(3 * x)]) << 16 | uint32_t(row[size_t(3 * x + 1)]) << 8 | row[size_t(3 * x + 2)];
}
} // namespace

// Widths around the word edges: the packed rows end inside a word, on one, or hold none whole.
TEST(PixRowsTest, RowsGoAcrossPixelForPixelAndBackWithCleanPadding)
{
    struct CCase
    {
        int width;
        int depth;
    };
    for (const CCase c : {CCase{1, 1},
                          {7, 1},
                          {31, 1},
                          {32, 1},
                          {33, 1},
                          {95, 1},
                          {2479, 1},
                          {1, 8},
                          {3, 8},
                          {4, 8},
                          {5, 8},
                          {1001, 8},
                          {3, 32},
                          {17, 32}}) {
        SCOPED_TRACE(testing::Message() << c.width << " pixels of " << c.depth << " bits");
        const TPix source = MakePix(c.width, c.depth);
        for (int x = 0; x < c.width; ++x) {
            // The one-bit pattern repeats every 5 pixels (0, 1, 0, 0, 1), out of step with bytes
            // and words. The low byte of a 32-bit pixel is cleared because the packed row has no
            // place for it.
            const uint32_t value = c.depth == 1   ? uint32_t((x * 7 + 3) % 5 < 2)
                                   : c.depth == 8 ? uint32_t((x * 37 + 11) % 256)
                                                  : uint32_t(x * 2654435761u) & 0xffffff00u;
            pixSetPixel(source.get(), x, 1, value);
        }
        std::vector<uint8_t> row(Image::PackedRowSize(source.get()));
        Image::PackRow(source.get(), 1, row.data());
        for (int x = 0; x < c.width; ++x) {
            l_uint32 value = 0;
            pixGetPixel(source.get(), x, 1, &value);
            ASSERT_EQ(PackedPixel(row, x, c.depth), c.depth == 32 ? value >> 8 : value) << "pixel " << x;
        }

        const TPix back = MakePix(c.width, c.depth);
        // Set bits past the width must not survive in the row read back.
        if (c.depth == 1 && c.width % 8 != 0)
            row.back() |= uint8_t(0xff >> (c.width % 8));
        Image::UnpackRow(back.get(), 1, row.data());
        for (int x = 0; x < c.width; ++x) {
            l_uint32 expected = 0;
            l_uint32 value = 0;
            pixGetPixel(source.get(), x, 1, &expected);
            pixGetPixel(back.get(), x, 1, &value);
            ASSERT_EQ(value & (c.depth == 32 ? 0xffffff00u : ~0u), expected) << "pixel " << x;
        }
        if (c.depth == 1) {
            const l_int32 wpl = pixGetWpl(back.get());
            const l_uint32 last = pixGetData(back.get())[wpl + wpl - 1];
            // At 33 pixels wpl is 2 and one bit of the last word is used, so the mask 0x7fffffff
            // covers the 31 padding bits. A full word has none, and shifting by 32 would be
            // undefined.
            const int used = c.width - (wpl - 1) * 32;
            EXPECT_EQ(used == 32 ? 0u : last & (~0u >> used), 0u) << "padding";
        }
    }
}
