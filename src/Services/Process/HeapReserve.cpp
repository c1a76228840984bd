#include "Services/Process/HeapReserve.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr size_t kMegabyte = size_t(1) << 20;
constexpr size_t kReserve = 256 * kMegabyte;
// What glibc takes above each growth of the heap by default.
constexpr size_t kDefaultTopPad = 128 * 1024;
// The largest block glibc will keep on the heap instead of mapping it on its own.
constexpr size_t kLargestHeapBlock = 32 * kMegabyte;
} // namespace

void ReserveHugePageHeap()
{
    ::mallopt(M_MMAP_THRESHOLD, int(kLargestHeapBlock));
    ::mallopt(M_TRIM_THRESHOLD, int(kReserve + kLargestHeapBlock));
    // One block taken from the heap with the whole reserve as padding grows the heap by the reserve at once.
    ::mallopt(M_TOP_PAD, int(kReserve));
    const auto* before = static_cast<const char*>(::sbrk(0));
    void* block = std::malloc(16 * kMegabyte);
    ::mallopt(M_TOP_PAD, int(kDefaultTopPad));
    const auto* after = static_cast<const char*>(::sbrk(0));
    const auto* start = static_cast<const char*>(block);
    if (block && after > before && start < after) {
        const auto pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
        auto* from = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(start) & ~(pageSize - 1));
        ::madvise(from, size_t(after - from), MADV_HUGEPAGE);
    }
    std::free(block);
}
