#include "Services/Process/HeapReserve.h"

#include "Services/Process/HeapGiveBackThread.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr size_t kMegabyte = size_t(1) << 20;
constexpr size_t kReserve = 256 * kMegabyte;
// What glibc takes above each growth of the heap by default.
constexpr size_t kDefaultTopPad = 128 * 1024;
// The largest block glibc will keep on the heap instead of mapping it on its own while the reserve is held.
constexpr size_t kLargestReserveBlock = 32 * kMegabyte;
// Once the reserve has served: larger blocks are mapped on their own and given back as soon as they are
// freed (page images are anyway), and a heap gives back the free space above its last block in use once it
// reaches twice that size, as glibc keeps them once a program has freed blocks of that size.
constexpr size_t kLargestHeapBlock = 4 * kMegabyte;
constexpr size_t kKeptTop = 2 * kLargestHeapBlock;

enum class TReserve
{
    None,
    Held,
    Ended
};
std::atomic<TReserve> g_reserve{TReserve::None};
// Growth of the resident memory over a piece of work from which giving the free heap back is worth its cost.
constexpr size_t kWorthGivingBack = 16 * kMegabyte;

// The process's resident memory in bytes, 0 where it cannot be read.
size_t ResidentBytes()
{
    const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[128];
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (length <= 0)
        return 0;
    text[length] = 0;
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(text, "%llu %llu", &size, &resident) != 2)
        return 0;
    return size_t(resident) * size_t(::sysconf(_SC_PAGESIZE));
}

// The walk over the heaps runs on a thread of its own, which the program's end leaves to end on its own.
CHeapGiveBackThread& GiveBackThread()
{
    static CHeapGiveBackThread thread([] { ::malloc_trim(0); });
    return thread;
}
} // namespace

void ReserveHugePageHeap()
{
    TReserve none = TReserve::None;
    if (!g_reserve.compare_exchange_strong(none, TReserve::Held))
        return;
    ::mallopt(M_MMAP_THRESHOLD, int(kLargestReserveBlock));
    ::mallopt(M_TRIM_THRESHOLD, int(kReserve + kLargestReserveBlock));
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

void GiveBackFreeHeap()
{
    TReserve held = TReserve::Held;
    if (g_reserve.compare_exchange_strong(held, TReserve::Ended)) {
        ::mallopt(M_MMAP_THRESHOLD, int(kLargestHeapBlock));
        ::mallopt(M_TRIM_THRESHOLD, int(kKeptTop));
    }
    GiveBackThread().Request();
}

void WaitForFreeHeapGivenBack()
{
    GiveBackThread().WaitUntilIdle();
}

CFreeHeapGiveBack::CFreeHeapGiveBack() : m_residentBefore(ResidentBytes())
{
}

CFreeHeapGiveBack::~CFreeHeapGiveBack()
{
    if (g_reserve.load() == TReserve::Held || ResidentBytes() > m_residentBefore + kWorthGivingBack)
        GiveBackFreeHeap();
}
