#pragma once

#include "Platform/Image/Rect.h"

#include <cstdint>
#include <vector>

struct Pix;

namespace VexaBarcodes
{
// The runs of one scan line from its start: white and black alternate, white first and white last (either
// possibly empty), so that even indices are spaces, odd indices bars, and the count is odd.
struct CRunLine
{
    std::vector<int32_t> Widths;
};

// A black-and-white image seen for one reading axis: either as it is (lines are rows, read left to right)
// or turned a quarter counter-clockwise (lines are columns, read top to bottom), so that a barcode that
// reads along the lines stands upright in the frame. "Along" runs along a line, "across" counts lines
// from the top of the frame.
class CScanFrame
{
public:
    // `binary`: 1 bit per pixel, 1 for black; it must outlive the frame. Lines are read at `firstLine` and
    // every `lineStep` lines after it.
    CScanFrame(Pix* binary, bool turned, int32_t firstLine, int32_t lineStep);

    bool IsTurned() const { return m_turned; }
    int32_t Length() const { return m_turned ? m_height : m_width; }
    int32_t LineCount() const { return m_turned ? m_width : m_height; }

    // The pixel at a place of the frame; outside the image is white.
    bool IsBlack(int32_t along, int32_t across) const;
    // The runs of the line at `across` (one of the lines to read). Each pixel is the majority of itself and
    // its two neighbours across the line, which removes isolated specks without changing the widths of bars
    // crossing the line.
    void ReadLine(int32_t across, CRunLine& line) const;
    // The image rectangle of a frame rectangle (half-open ranges).
    Image::CRect ToImageRect(int32_t along0, int32_t along1, int32_t across0, int32_t across1) const;

private:
    bool ImageBit(int32_t x, int32_t y) const;
    // The lines of a turned frame are image columns; they are gathered in one pass over the rows.
    void GatherColumns();

    const uint32_t* m_data;
    int32_t m_wpl;
    int32_t m_width;
    int32_t m_height;
    bool m_turned;
    int32_t m_firstLine;
    int32_t m_lineStep;
    std::vector<uint32_t> m_columns;       // turned: the bits of each line to read, one after the other
    int32_t m_columnWords = 0;             // words per gathered line
    mutable std::vector<uint32_t> m_words; // scratch for one line
};
} // namespace VexaBarcodes
