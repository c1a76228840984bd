#pragma once

#include <cstddef>

// Storage of equal-sized cells for the hash tables: cells come from blocks that double in size up to
// 1 MiB, freed cells go to a free list for reuse, and blocks are given back only all at once. Cells never
// move, so the address of a table's entry stays valid until the entry is deleted.
class CFixedSizeAllocator
{
public:
    CFixedSizeAllocator(size_t cellSize, size_t alignment) noexcept;
    ~CFixedSizeAllocator() { FreeAll(); }
    CFixedSizeAllocator(const CFixedSizeAllocator&) = delete;
    CFixedSizeAllocator& operator=(const CFixedSizeAllocator&) = delete;

    void Swap(CFixedSizeAllocator& other) noexcept;

    // A raw cell of at least the cell size; throws std::bad_alloc when memory is exhausted.
    void* Allocate();
    // Puts a cell handed out by this allocator on the free list.
    void Free(void* cell) noexcept;
    // Gives back every block; all cells handed out become invalid.
    void FreeAll() noexcept;

    size_t GetCellSize() const noexcept { return m_cellSize; }
    int GetBlockCount() const noexcept;

private:
    struct Block
    {
        Block* next;
        size_t dataSize;
    };
    static constexpr size_t kCellsInFirstBlock = 16;
    static constexpr size_t kMaxBlockSize = 1048576;

    std::byte* Data(Block* block) const noexcept { return reinterpret_cast<std::byte*>(block) + m_headerSize; }

    size_t m_alignment;
    size_t m_cellSize;
    size_t m_headerSize;
    Block* m_blocks = nullptr;
    void* m_freeList = nullptr;
    size_t m_used = 0;
    size_t m_nextBlockSize;
};
