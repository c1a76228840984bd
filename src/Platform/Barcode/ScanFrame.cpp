/*
 * Cuts the lines of a 1-bit image into run lengths, along rows or, for a turned frame, along
 * columns. The constructor takes pixel pointer and size from the image, and for a turned frame
 * gathers the wanted columns into words packed like a row. From there both axes take the same
 * path: ReadLine hands one smoothed line of bits to BitsToRuns.
 */
#include "Platform/Barcode/ScanFrame.h"

#include "Platform/Objects/Exceptions.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace VexaBarcodes
{
namespace
{
inline uint32_t Majority(uint32_t a, uint32_t b, uint32_t c)
{
    return (a & b) | (a & c) | (b & c);
}

// Appends the runs of `length` bits, packed from the highest bit of each word on, to the line.
void BitsToRuns(const uint32_t* words, int32_t length, CRunLine& line)
{
    line.Widths.clear();
    uint32_t color = 0;
    int32_t runStart = 0;
    for (int32_t base = 0; base < length; base += 32) {
        const int32_t bits = std::min(32, length - base);
        // The last word may be partly used: at length 40 its mask is 0xFF000000, which hides the
        // bits behind the end of the line.
        const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
        const uint32_t word = words[base >> 5] & mask;
        // A whole word in the current colour only lengthens the open run.
        if (word == (color ? mask : 0u))
            continue;
        for (int32_t b = 0; b < bits; ++b) {
            const uint32_t v = (word >> (31 - b)) & 1u;
            if (v != color) {
                line.Widths.push_back(base + b - runStart);
                runStart = base + b;
                color = v;
            }
        }
    }
    line.Widths.push_back(length - runStart);
    // A line that ends in black gets an empty white run, which keeps the count odd: 00110001 gives
    // 2, 2, 3, 1, 0.
    if (color)
        line.Widths.push_back(0);
}
} // namespace

CScanFrame::CScanFrame(Pix* binary, bool turned, int32_t firstLine, int32_t lineStep)
    : m_turned(turned), m_firstLine(firstLine), m_lineStep(lineStep)
{
    PY_ASSERT(binary && pixGetDepth(binary) == 1 && firstLine >= 0 && lineStep > 0);
    m_data = pixGetData(binary);
    m_wpl = pixGetWpl(binary);
    m_width = pixGetWidth(binary);
    m_height = pixGetHeight(binary);
    if (m_turned)
        GatherColumns();
}

void CScanFrame::GatherColumns()
{
    std::vector<int32_t> columns;
    // The top line of the frame is the rightmost image column: at width 100, across 0 is column
    // 99.
    for (int32_t across = m_firstLine; across < m_width; across += m_lineStep)
        columns.push_back(m_width - 1 - across);
    m_columnWords = (m_height + 31) / 32;
    m_columns.assign(columns.size() * size_t(m_columnWords), 0u);
    // Rows of 32 at a time: each pixel the majority of itself and its left and right neighbours.
    std::vector<uint32_t> block(size_t(32) * size_t(m_wpl));
    for (int32_t top = 0; top < m_height; top += 32) {
        const int32_t rows = std::min(32, m_height - top);
        for (int32_t r = 0; r < rows; ++r) {
            const uint32_t* row = m_data + size_t(top + r) * size_t(m_wpl);
            uint32_t* target = block.data() + size_t(r) * size_t(m_wpl);
            for (int32_t k = 0; k < m_wpl; ++k) {
                // The highest bit is the leftmost pixel, so the word before lends its lowest bit
                // and the word after its highest. Beyond the row counts as white.
                const uint32_t previous = k > 0 ? row[k - 1] : 0u;
                const uint32_t next = k + 1 < m_wpl ? row[k + 1] : 0u;
                const uint32_t left = (row[k] >> 1) | (previous << 31);
                const uint32_t right = (row[k] << 1) | (next >> 31);
                target[k] = Majority(left, row[k], right);
            }
        }
        for (size_t c = 0; c < columns.size(); ++c) {
            const int32_t word = columns[c] >> 5;
            const int32_t shift = 31 - (columns[c] & 31);
            uint32_t bits = 0;
            // Row top + r goes to bit 31 - r, the packing of an image row, so that BitsToRuns can
            // read columns too.
            for (int32_t r = 0; r < rows; ++r)
                bits |= ((block[size_t(r) * size_t(m_wpl) + size_t(word)] >> shift) & 1u) << (31 - r);
            m_columns[c * size_t(m_columnWords) + size_t(top / 32)] = bits;
        }
    }
}

bool CScanFrame::ImageBit(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    return (m_data[size_t(y) * size_t(m_wpl) + size_t(x >> 5)] >> (31 - (x & 31))) & 1u;
}

// Looks at the raw pixel, without the majority of ReadLine, so the two may differ at a speck.
bool CScanFrame::IsBlack(int32_t along, int32_t across) const
{
    return m_turned ? ImageBit(m_width - 1 - across, along) : ImageBit(along, across);
}

void CScanFrame::ReadLine(int32_t across, CRunLine& line) const
{
    PY_ASSERT(across >= 0 && across < LineCount());
    if (!m_turned) {
        const uint32_t* row = m_data + size_t(across) * size_t(m_wpl);
        // At the image edge the row stands in for its missing neighbour; two equal votes leave it
        // unchanged.
        const uint32_t* above = across > 0 ? row - m_wpl : row;
        const uint32_t* below = across + 1 < m_height ? row + m_wpl : row;
        // Calls share this scratch, so two threads must not read lines of one unturned frame at
        // once.
        m_words.resize(size_t(m_wpl));
        for (int32_t k = 0; k < m_wpl; ++k)
            m_words[size_t(k)] = Majority(above[k], row[k], below[k]);
        BitsToRuns(m_words.data(), m_width, line);
        return;
    }
    PY_ASSERT(across >= m_firstLine && (across - m_firstLine) % m_lineStep == 0);
    const size_t index = size_t((across - m_firstLine) / m_lineStep);
    BitsToRuns(m_columns.data() + index * size_t(m_columnWords), m_height, line);
}

Image::CRect CScanFrame::ToImageRect(int32_t along0, int32_t along1, int32_t across0, int32_t across1) const
{
    if (!m_turned)
        return {along0, across0, along1, across1};
    // Across runs against x, so the ends swap: at width 100, across 10 to 20 becomes x 80 to 90.
    return {m_width - across1, along0, m_width - across0, along1};
}
} // namespace VexaBarcodes
