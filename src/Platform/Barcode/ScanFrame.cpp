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
        const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
        const uint32_t word = words[base >> 5] & mask;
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
    if (color)
        line.Widths.push_back(0);
}
} // namespace

CScanFrame::CScanFrame(Pix* binary, bool turned)
    : m_turned(turned)
{
    PY_ASSERT(binary && pixGetDepth(binary) == 1);
    m_data = pixGetData(binary);
    m_wpl = pixGetWpl(binary);
    m_width = pixGetWidth(binary);
    m_height = pixGetHeight(binary);
}

bool CScanFrame::ImageBit(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    return (m_data[size_t(y) * size_t(m_wpl) + size_t(x >> 5)] >> (31 - (x & 31))) & 1u;
}

bool CScanFrame::IsBlack(int32_t along, int32_t across) const
{
    return m_turned ? ImageBit(m_width - 1 - across, along) : ImageBit(along, across);
}

void CScanFrame::ReadLine(int32_t across, CRunLine& line) const
{
    PY_ASSERT(across >= 0 && across < LineCount());
    if (!m_turned) {
        const uint32_t* row = m_data + size_t(across) * size_t(m_wpl);
        const uint32_t* above = across > 0 ? row - m_wpl : row;
        const uint32_t* below = across + 1 < m_height ? row + m_wpl : row;
        m_words.resize(size_t(m_wpl));
        for (int32_t k = 0; k < m_wpl; ++k)
            m_words[size_t(k)] = Majority(above[k], row[k], below[k]);
        BitsToRuns(m_words.data(), m_width, line);
        return;
    }
    const int32_t x = m_width - 1 - across;
    const int32_t left = std::max(x - 1, 0);
    const int32_t right = std::min(x + 1, m_width - 1);
    m_words.assign(size_t((m_height + 31) / 32), 0u);
    const uint32_t* column = m_data;
    for (int32_t y = 0; y < m_height; ++y, column += m_wpl) {
        const uint32_t a = (column[left >> 5] >> (31 - (left & 31))) & 1u;
        const uint32_t b = (column[x >> 5] >> (31 - (x & 31))) & 1u;
        const uint32_t c = (column[right >> 5] >> (31 - (right & 31))) & 1u;
        if (a + b + c >= 2)
            m_words[size_t(y >> 5)] |= 0x80000000u >> (y & 31);
    }
    BitsToRuns(m_words.data(), m_height, line);
}

Image::CRect CScanFrame::ToImageRect(int32_t along0, int32_t along1, int32_t across0, int32_t across1) const
{
    if (!m_turned)
        return {along0, across0, along1, across1};
    return {m_width - across1, along0, m_width - across0, along1};
}
} // namespace VexaBarcodes
