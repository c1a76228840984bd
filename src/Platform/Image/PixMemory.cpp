#include "Platform/Image/PixMemory.h"

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <sys/mman.h>
#include <unordered_map>
#include <vector>

namespace Image
{
namespace
{
constexpr size_t kPageSized = size_t(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

struct CBlock
{
    void* Memory;
    size_t Length;
};

// The mapped blocks and their lengths; what is not among them came from the heap (before the memory was
// installed, or small). The blocks kept for reuse, while anyone wants them.
std::mutex g_mutex;
std::unordered_map<void*, size_t>* g_mapped = nullptr;
std::vector<CBlock>* g_kept = nullptr;
size_t g_keptBytes = 0;
// The bounds of the reusers that live.
std::multiset<size_t>* g_bounds = nullptr;

size_t MappedLength(size_t size)
{
    return (size + kHugePage - 1) / kHugePage * kHugePage;
}

// Under the lock: a kept block of the length, taken out of the kept ones.
void* TakeKept(size_t length)
{
    for (auto block = g_kept->begin(); block != g_kept->end(); ++block) {
        if (block->Length == length) {
            void* memory = block->Memory;
            g_kept->erase(block);
            g_keptBytes -= length;
            return memory;
        }
    }
    return nullptr;
}

void* Allocate(size_t size)
{
    if (size < kPageSized)
        return std::malloc(size);
    size_t length = MappedLength(size);
    void* memory = nullptr;
    {
        const std::lock_guard lock(g_mutex);
        memory = TakeKept(length);
    }
    if (!memory)
        memory = MapPageMemory(size, length);
    if (!memory)
        return nullptr;
    try {
        const std::lock_guard lock(g_mutex);
        g_mapped->emplace(memory, length);
    } catch (...) {
        UnmapPageMemory(memory, length);
        return nullptr;
    }
    return memory;
}

void Release(void* data)
{
    size_t length = 0;
    {
        const std::lock_guard lock(g_mutex);
        if (const auto found = g_mapped->find(data); found != g_mapped->end()) {
            length = found->second;
            g_mapped->erase(found);
            if (g_bounds && !g_bounds->empty() && g_keptBytes + length <= *g_bounds->begin()) {
                try {
                    g_kept->push_back({data, length});
                    g_keptBytes += length;
                    return;
                } catch (const std::bad_alloc&) {
                }
            }
        }
    }
    if (length)
        UnmapPageMemory(data, length);
    else
        std::free(data);
}
} // namespace

namespace
{
// Under the lock: the kept blocks beyond the smallest bound of the reusers that live (all of them when none
// lives), taken out of the kept ones.
std::vector<CBlock> TakeKeptBeyondBound()
{
    std::vector<CBlock> beyond;
    const size_t bound = g_bounds->empty() ? 0 : *g_bounds->begin();
    while (g_kept && g_keptBytes > bound) {
        beyond.push_back(g_kept->back());
        g_kept->pop_back();
        g_keptBytes -= beyond.back().Length;
    }
    return beyond;
}

void Unmap(const std::vector<CBlock>& blocks)
{
    for (const CBlock& block : blocks)
        UnmapPageMemory(block.Memory, block.Length);
}
} // namespace

CPixMemoryReuse::CPixMemoryReuse(size_t mostKeptBytes) : m_mostKeptBytes(mostKeptBytes)
{
    std::vector<CBlock> beyond;
    {
        const std::lock_guard lock(g_mutex);
        if (!g_bounds)
            g_bounds = new std::multiset<size_t>;
        g_bounds->insert(mostKeptBytes);
        beyond = TakeKeptBeyondBound();
    }
    Unmap(beyond);
}

CPixMemoryReuse::~CPixMemoryReuse()
{
    std::vector<CBlock> beyond;
    {
        const std::lock_guard lock(g_mutex);
        g_bounds->erase(g_bounds->find(m_mostKeptBytes));
        beyond = TakeKeptBeyondBound();
    }
    Unmap(beyond);
}

size_t CPixMemoryReuse::KeptBytes()
{
    const std::lock_guard lock(g_mutex);
    return g_keptBytes;
}

void* MapPageMemory(size_t size, size_t& length)
{
    length = MappedLength(size);
    void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    ::madvise(memory, length, MADV_HUGEPAGE);
    return memory;
}

void UnmapPageMemory(void* memory, size_t length)
{
    ::munmap(memory, length);
}

void UsePageSizedPixMemory()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept for the life of the process: pix may outlive every static object.
        g_mapped = new std::unordered_map<void*, size_t>();
        g_kept = new std::vector<CBlock>();
        setPixMemoryManager(Allocate, Release);
    });
}
} // namespace Image
