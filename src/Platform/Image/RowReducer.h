#pragma once

#include "Platform/Image/PixPtr.h"

#include <cstdint>
#include <vector>

namespace Image
{
// The rounded mean of a sum of `count` levels of at most 255, by a multiplication instead of a division.
struct CRoundedMean
{
    explicit CRoundedMean(uint32_t count) : Count(count), Inverse((uint64_t(1) << 32) / count + 1) {}
    uint32_t operator()(uint32_t sum) const { return uint32_t((uint64_t(sum + Count / 2) * Inverse) >> 32); }

    uint32_t Count;
    uint64_t Inverse;
};

// Shrinks an image by 2, 4 or 8 in both directions while its rows arrive one at a time, so that the whole
// image never needs to exist: each pixel of the result is the mean of a block of reduction by reduction
// pixels (rounded), and the blocks at the right and bottom edges average the pixels they hold. The result
// has ceil(width / reduction) by ceil(height / reduction) pixels, 8-bit gray (black and white becomes gray)
// or 32-bit RGB.
class CRowReducer
{
public:
    // Rows of `width` pixels in the byte order of PackRow: 1 bit each with 1 for black, 8 bits (gray) or 24
    // (red, green, blue).
    CRowReducer(int32_t width, int32_t height, int bitsPerPixel, int32_t reduction);

    // The next row, top down.
    void AddRow(const uint8_t* row);
    // The same from the line of a 32-bit image (for 24 bits per pixel) or of a 1-bit one.
    void AddPixRow(const uint32_t* line);
    // The reduced image, once every row has come; without a resolution.
    CPixPtr TakeResult();

private:
    // Adds a 1-bit row whose bytes, in the order of PackRow, byteAt(index) gives.
    template <class TByteAt>
    void AddBitRow(TByteAt byteAt);
    void RowDone();
    void EmitRow();

    int32_t m_width;
    int32_t m_height;
    int m_bits;
    int m_shift;
    int32_t m_rowsAdded = 0;
    int32_t m_rowsInBlock = 0;
    int32_t m_outputRow = 0;
    // Gray and colour: per column and channel the sum of the rows of the current row of blocks (at most 8
    // times 255). Black and white: per block of that row its black pixels.
    std::vector<uint16_t> m_columns;
    std::vector<uint8_t> m_blackCounts;
    CPixPtr m_result;
};
} // namespace Image
