#include "Platform/Image/RowReducer.h"

#include "Platform/Image/ImageErrors.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <bit>

namespace Image
{
namespace
{
// The black pixels of each byte of a 1-bit row: a lookup, since a baseline x86-64 build has no popcount
// instruction and would call a library routine for every block.
constexpr auto BitsSet = [] {
    std::array<uint8_t, 256> counts{};
    for (int value = 0; value < 256; ++value)
        counts[size_t(value)] = uint8_t(std::popcount(unsigned(value)));
    return counts;
}();

// The white of the blocks of R pixels that whole bytes of a 1-bit row hold, 8 / R blocks a byte; returns
// the blocks done.
template <int R>
int32_t AddWholeBytes(const uint8_t* row, uint32_t* sum, int32_t blocks)
{
    constexpr int32_t perByte = 8 / R;
    constexpr uint32_t mask = (1u << R) - 1;
    const int32_t bytes = blocks / perByte;
    for (int32_t i = 0; i < bytes; ++i, sum += perByte) {
        const uint32_t byte = row[i];
        for (int32_t k = 0; k < perByte; ++k)
            sum[k] += 255u * uint32_t(R - BitsSet[(byte >> (8 - R * (k + 1))) & mask]);
    }
    return bytes * perByte;
}
} // namespace

CRowReducer::CRowReducer(int32_t width, int32_t height, int bitsPerPixel, int32_t reduction)
    : m_width(width), m_height(height), m_bits(bitsPerPixel), m_shift(std::countr_zero(uint32_t(reduction)))
{
    PY_ASSERT(width > 0 && height > 0 && (bitsPerPixel == 1 || bitsPerPixel == 8 || bitsPerPixel == 24));
    PY_ASSERT(reduction == 2 || reduction == 4 || reduction == 8);
    const int32_t reducedWidth = (width + reduction - 1) >> m_shift;
    const int32_t reducedHeight = (height + reduction - 1) >> m_shift;
    m_result.reset(pixCreateNoInit(reducedWidth, reducedHeight, bitsPerPixel == 24 ? 32 : 8));
    if (!m_result)
        ThrowMemoryException();
    if (bitsPerPixel == 24)
        pixSetSpp(m_result.get(), 3);
    if (bitsPerPixel == 1)
        m_sums.assign(size_t(reducedWidth), 0);
    else
        m_columns.assign(size_t(width) * (bitsPerPixel == 24 ? 3 : 1), 0);
}

void CRowReducer::AddRow(const uint8_t* row)
{
    PY_ASSERT(m_rowsAdded < m_height);
    const int32_t reduction = 1 << m_shift;
    const int32_t fullBlocks = m_width >> m_shift;
    uint32_t* sum = m_sums.data();
    if (m_bits == 1) {
        // A block's bits lie within one byte: white counts 255 for each pixel that is not black.
        const uint32_t blockMask = (1u << reduction) - 1;
        const int32_t done = reduction == 2   ? AddWholeBytes<2>(row, sum, fullBlocks)
                             : reduction == 4 ? AddWholeBytes<4>(row, sum, fullBlocks)
                                              : AddWholeBytes<8>(row, sum, fullBlocks);
        for (int32_t block = done; block < fullBlocks; ++block) {
            const int32_t bit = block << m_shift;
            const uint32_t bits = uint32_t(row[bit >> 3] >> (8 - reduction - (bit & 7))) & blockMask;
            sum[block] += 255u * uint32_t(reduction - BitsSet[bits]);
        }
        const int32_t edge = m_width - (fullBlocks << m_shift);
        if (edge > 0) {
            const int32_t bit = fullBlocks << m_shift;
            const uint32_t bits = uint32_t(row[bit >> 3] >> (8 - reduction - (bit & 7))) & blockMask;
            const uint32_t edgeMask = blockMask & ~((1u << (reduction - edge)) - 1);
            sum[fullBlocks] += 255u * uint32_t(edge - BitsSet[bits & edgeMask]);
        }
    } else {
        // Columns add up first, which vectorises; the blocks take their columns once per row of blocks.
        uint16_t* column = m_columns.data();
        const size_t count = m_columns.size();
        for (size_t i = 0; i < count; ++i)
            column[i] = uint16_t(column[i] + row[i]);
    }
    RowDone();
}

void CRowReducer::AddPixRow(const uint32_t* line)
{
    PY_ASSERT(m_rowsAdded < m_height && m_bits == 24);
    uint16_t* column = m_columns.data();
    for (int32_t x = 0; x < m_width; ++x, column += 3) {
        const uint32_t word = line[x];
        column[0] = uint16_t(column[0] + (word >> 24));
        column[1] = uint16_t(column[1] + (word >> 16 & 0xff));
        column[2] = uint16_t(column[2] + (word >> 8 & 0xff));
    }
    RowDone();
}

void CRowReducer::RowDone()
{
    ++m_rowsAdded;
    if (++m_rowsInBlock == (1 << m_shift) || m_rowsAdded == m_height)
        EmitRow();
}

namespace
{
void Put(l_uint32* line, int32_t x, const uint32_t* means, int channels)
{
    if (channels == 3)
        line[x] = means[0] << 24 | means[1] << 16 | means[2] << 8;
    else
        SET_DATA_BYTE(line, x, means[0]);
}

// The pixels of the whole blocks from the column sums, with the loops known to the compiler.
template <int Channels, int Reduction>
void PutBlocks(const uint16_t* column, l_uint32* line, int32_t blocks, const CRoundedMean& mean)
{
    for (int32_t block = 0; block < blocks; ++block) {
        uint32_t sums[Channels] = {};
        for (int i = 0; i < Reduction; ++i, column += Channels)
            for (int c = 0; c < Channels; ++c)
                sums[c] += column[c];
        for (int c = 0; c < Channels; ++c)
            sums[c] = mean(sums[c]);
        Put(line, block, sums, Channels);
    }
}

template <int Channels>
void PutBlocks(const uint16_t* column, l_uint32* line, int32_t blocks, int32_t reduction, const CRoundedMean& mean)
{
    switch (reduction) {
    case 2:
        return PutBlocks<Channels, 2>(column, line, blocks, mean);
    case 4:
        return PutBlocks<Channels, 4>(column, line, blocks, mean);
    default:
        return PutBlocks<Channels, 8>(column, line, blocks, mean);
    }
}
} // namespace

void CRowReducer::EmitRow()
{
    const int32_t reduction = 1 << m_shift;
    const int32_t fullBlocks = m_width >> m_shift;
    const int32_t edge = m_width - (fullBlocks << m_shift);
    const int channels = m_bits == 24 ? 3 : 1;
    const CRoundedMean fullMean(uint32_t(reduction * m_rowsInBlock));
    l_uint32* line = pixGetData(m_result.get()) + size_t(m_outputRow) * size_t(pixGetWpl(m_result.get()));
    uint32_t edgeSums[3] = {};
    if (m_bits == 1) {
        // The blocks' sums are ready.
        for (int32_t block = 0; block < fullBlocks; ++block)
            SET_DATA_BYTE(line, block, fullMean(m_sums[size_t(block)]));
        if (edge > 0)
            edgeSums[0] = m_sums[size_t(fullBlocks)];
        std::fill(m_sums.begin(), m_sums.end(), 0);
    } else {
        if (channels == 3)
            PutBlocks<3>(m_columns.data(), line, fullBlocks, reduction, fullMean);
        else
            PutBlocks<1>(m_columns.data(), line, fullBlocks, reduction, fullMean);
        for (int32_t x = fullBlocks << m_shift; x < m_width; ++x)
            for (int c = 0; c < channels; ++c)
                edgeSums[c] += m_columns[size_t(x * channels + c)];
        std::fill(m_columns.begin(), m_columns.end(), 0);
    }
    if (edge > 0) {
        const CRoundedMean edgeMean(uint32_t(edge * m_rowsInBlock));
        for (int c = 0; c < channels; ++c)
            edgeSums[c] = edgeMean(edgeSums[c]);
        Put(line, fullBlocks, edgeSums, channels);
    }
    // The padding of the last word stays clear, so that whole lines compare.
    if (channels == 1)
        for (int32_t x = pixGetWidth(m_result.get()); x < pixGetWpl(m_result.get()) * 4; ++x)
            SET_DATA_BYTE(line, x, 0);
    m_rowsInBlock = 0;
    ++m_outputRow;
}

CPixPtr CRowReducer::TakeResult()
{
    PY_ASSERT(m_result && m_rowsAdded == m_height);
    return std::move(m_result);
}
} // namespace Image
