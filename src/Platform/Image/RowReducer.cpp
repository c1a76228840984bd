#include "Platform/Image/RowReducer.h"

#include "Platform/Image/ImageErrors.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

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

// The black pixels of each of the 8 / R blocks of R pixels that one byte of a 1-bit row holds, one count a
// byte of the lane word, first block first in memory: adding the lanes of a byte counts all its blocks at once.
template <int R>
struct CBlockLanes
{
    static constexpr int PerByte = 8 / R;
    using Lanes = std::conditional_t<PerByte == 4, uint32_t, std::conditional_t<PerByte == 2, uint16_t, uint8_t>>;
    static constexpr auto Table = [] {
        std::array<Lanes, 256> table{};
        for (int value = 0; value < 256; ++value) {
            std::array<uint8_t, sizeof(Lanes)> counts{};
            for (int k = 0; k < PerByte; ++k)
                counts[size_t(k)] = BitsSet[size_t((value >> (8 - R * (k + 1))) & ((1 << R) - 1))];
            table[size_t(value)] = std::bit_cast<Lanes>(counts);
        }
        return table;
    }();
};

// Counts the black pixels of the blocks that whole bytes of a 1-bit row hold, 8 / R blocks a byte; returns
// the blocks done. No count passes 255: a block holds at most 64 pixels.
template <int R, class TByteAt>
int32_t AddWholeBytes(TByteAt byteAt, uint8_t* counts, int32_t blocks)
{
    using Lanes = typename CBlockLanes<R>::Lanes;
    constexpr int32_t perByte = CBlockLanes<R>::PerByte;
    const int32_t bytes = blocks / perByte;
    for (int32_t i = 0; i < bytes; ++i, counts += perByte) {
        Lanes lanes;
        std::memcpy(&lanes, counts, sizeof lanes);
        lanes = Lanes(lanes + CBlockLanes<R>::Table[byteAt(i)]);
        std::memcpy(counts, &lanes, sizeof lanes);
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
        m_blackCounts.assign(size_t(reducedWidth), 0);
    else
        m_columns.assign(size_t(width) * (bitsPerPixel == 24 ? 3 : 1), 0);
}

void CRowReducer::AddRow(const uint8_t* row)
{
    PY_ASSERT(m_rowsAdded < m_height);
    if (m_bits == 1) {
        AddBitRow([row](int32_t i) { return row[i]; });
    } else {
        // Columns add up first, which vectorises; the blocks take their columns once per row of blocks.
        uint16_t* column = m_columns.data();
        const size_t count = m_columns.size();
        for (size_t i = 0; i < count; ++i)
            column[i] = uint16_t(column[i] + row[i]);
    }
    RowDone();
}

template <class TByteAt>
void CRowReducer::AddBitRow(TByteAt byteAt)
{
    // A block's bits lie within one byte.
    const int32_t reduction = 1 << m_shift;
    const int32_t fullBlocks = m_width >> m_shift;
    uint8_t* count = m_blackCounts.data();
    const uint32_t blockMask = (1u << reduction) - 1;
    const int32_t done = reduction == 2   ? AddWholeBytes<2>(byteAt, count, fullBlocks)
                         : reduction == 4 ? AddWholeBytes<4>(byteAt, count, fullBlocks)
                                          : AddWholeBytes<8>(byteAt, count, fullBlocks);
    for (int32_t block = done; block < fullBlocks; ++block) {
        const int32_t bit = block << m_shift;
        const uint32_t bits = uint32_t(byteAt(bit >> 3) >> (8 - reduction - (bit & 7))) & blockMask;
        count[block] = uint8_t(count[block] + BitsSet[bits]);
    }
    const int32_t edge = m_width - (fullBlocks << m_shift);
    if (edge > 0) {
        const int32_t bit = fullBlocks << m_shift;
        const uint32_t bits = uint32_t(byteAt(bit >> 3) >> (8 - reduction - (bit & 7))) & blockMask;
        const uint32_t edgeMask = blockMask & ~((1u << (reduction - edge)) - 1);
        count[fullBlocks] = uint8_t(count[fullBlocks] + BitsSet[bits & edgeMask]);
    }
}

void CRowReducer::AddPixRow(const uint32_t* line)
{
    PY_ASSERT(m_rowsAdded < m_height && (m_bits == 24 || m_bits == 1));
    if (m_bits == 1) {
        // Leptonica keeps the first pixel in a word's most significant byte.
        AddBitRow([line](int32_t i) { return uint8_t(line[i >> 2] >> (24 - 8 * (i & 3))); });
        RowDone();
        return;
    }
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
        // A block's level is the mean of 255 for each pixel that is not black: one per count of black.
        const uint32_t pixels = uint32_t(reduction * m_rowsInBlock);
        std::array<uint8_t, 65> levels{};
        for (uint32_t black = 0; black <= pixels; ++black)
            levels[black] = uint8_t(fullMean(255u * (pixels - black)));
        const uint8_t* count = m_blackCounts.data();
        // Four blocks a word, the first in its most significant byte.
        const int32_t words = fullBlocks / 4;
        for (int32_t i = 0; i < words; ++i, count += 4)
            line[i] = l_uint32(levels[count[0]]) << 24 | l_uint32(levels[count[1]]) << 16 |
                      l_uint32(levels[count[2]]) << 8 | l_uint32(levels[count[3]]);
        for (int32_t block = words * 4; block < fullBlocks; ++block)
            SET_DATA_BYTE(line, block, levels[*count++]);
        if (edge > 0)
            edgeSums[0] = 255u * (uint32_t(edge * m_rowsInBlock) - *count);
        std::fill(m_blackCounts.begin(), m_blackCounts.end(), uint8_t(0));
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
