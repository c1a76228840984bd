/*
 * Carves equal cells out of large blocks and recycles freed ones. Allocate takes from the free
 * list first, then from the unused end of the newest block, and only then requests a new block.
 * Older blocks are reached again only through freed cells, and FreeAll returns the allocator to
 * its starting state.
 */
#include "Platform/Objects/FixedSizeAllocator.h"

#include <algorithm>
#include <new>
#include <utility>

namespace
{
size_t RoundUp(size_t size, size_t alignment)
{
    // For example, 13 with alignment 8 gives 20 / 8 * 8 = 16.
    return (size + alignment - 1) / alignment * alignment;
}
} // namespace

CFixedSizeAllocator::CFixedSizeAllocator(size_t cellSize, size_t alignment) noexcept
{
    // Free cells are linked through their first word.
    alignment = std::max(alignment, alignof(void*));
    m_alignment = alignment;
    // A cell must hold the free-list link; rounding keeps each following cell aligned as well.
    m_cellSize = RoundUp(std::max(cellSize, sizeof(void*)), alignment);
    m_headerSize = RoundUp(sizeof(Block), alignment);
    m_nextBlockSize = kCellsInFirstBlock * m_cellSize;
}

void CFixedSizeAllocator::Swap(CFixedSizeAllocator& other) noexcept
{
    // The sizes go along with the blocks, whose layout and release depend on them.
    std::swap(m_cellSize, other.m_cellSize);
    std::swap(m_alignment, other.m_alignment);
    std::swap(m_headerSize, other.m_headerSize);
    std::swap(m_blocks, other.m_blocks);
    std::swap(m_freeList, other.m_freeList);
    std::swap(m_used, other.m_used);
    std::swap(m_nextBlockSize, other.m_nextBlockSize);
}

void* CFixedSizeAllocator::Allocate()
{
    if (m_freeList) {
        void* cell = m_freeList;
        m_freeList = *static_cast<void**>(cell);
        return cell;
    }
    if (!m_blocks || m_blocks->dataSize < m_used + m_cellSize) {
        // A block always holds at least one cell, also for cells larger than the block size limit.
        const size_t dataSize = std::max(m_nextBlockSize, m_cellSize);
        // The members change only after this succeeds, so std::bad_alloc leaves the allocator as
        // it was.
        auto* block = static_cast<Block*>(::operator new(m_headerSize + dataSize, std::align_val_t(m_alignment)));
        block->next = m_blocks;
        block->dataSize = dataSize;
        m_blocks = block;
        m_used = 0;
        m_nextBlockSize = std::min(dataSize * 2, kMaxBlockSize);
    }
    void* cell = Data(m_blocks) + m_used;
    m_used += m_cellSize;
    return cell;
}

void CFixedSizeAllocator::Free(void* cell) noexcept
{
    *static_cast<void**>(cell) = m_freeList;
    // The last cell freed is the first reused; freeing one twice would make the list circular.
    m_freeList = cell;
}

void CFixedSizeAllocator::FreeAll() noexcept
{
    while (m_blocks)
        ::operator delete(std::exchange(m_blocks, m_blocks->next), std::align_val_t(m_alignment));
    m_freeList = nullptr;
    m_used = 0;
    m_nextBlockSize = kCellsInFirstBlock * m_cellSize;
}

int CFixedSizeAllocator::GetBlockCount() const noexcept
{
    int count = 0;
    for (const Block* block = m_blocks; block; block = block->next)
        ++count;
    return count;
}
