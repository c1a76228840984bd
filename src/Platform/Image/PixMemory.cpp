#include "Platform/Image/PixMemory.h"

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <unordered_map>

namespace Image
{
namespace
{
constexpr size_t kPageSized = size_t(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

// The mapped blocks and their lengths; what is not among them came from the heap (before the memory was
// installed, or small).
std::mutex g_mutex;
std::unordered_map<void*, size_t>* g_mapped = nullptr;

void* Allocate(size_t size)
{
    if (size < kPageSized)
        return std::malloc(size);
    size_t length = 0;
    void* memory = MapPageMemory(size, length);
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
        }
    }
    if (length)
        UnmapPageMemory(data, length);
    else
        std::free(data);
}
} // namespace

void* MapPageMemory(size_t size, size_t& length)
{
    length = (size + kHugePage - 1) / kHugePage * kHugePage;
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
        setPixMemoryManager(Allocate, Release);
    });
}
} // namespace Image
