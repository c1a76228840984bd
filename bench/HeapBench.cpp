// Frees large amounts of memory in a process whose heap is prepared as the workstation prepares it (the
// reserve taken first in main and ended with the start) and in one with glibc's heap as it comes, and
// prints the resident memory before, at the peak and after, once everything is freed: 64 MB in blocks of
// 64 KB taken and freed by the main thread, then 48 MB taken and freed by each of four threads at once.
// Each run is a new process (forked), prepared and plain taking turns round after round. Goal: what stays
// resident at most 50 MB above what was before, with the prepared heap.
// Then what a heap keeps of what was freed below a block still in use: 200 MB in blocks of 1 KB taken by a
// thread, which then takes one more block and frees the others, before and after the free heap is given back.
// Last, the give-back of a heap that large work left fragmented (400 MB in blocks of mixed sizes, two of
// three freed), while its caller goes on allocating as the window does once an import is over: how long the
// call kept its caller (goal: at most 1 ms), how long the give-back ran, the longest that one allocation of
// the caller waited meanwhile, and what stayed resident.

#include "ResidentMemory.h"
#include "Services/Process/HeapReserve.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr size_t kMegabyte = size_t(1) << 20;
constexpr size_t kBlock = 64 * 1024;
constexpr int kThreads = 4;
constexpr size_t kHeldBelow = 200 * kMegabyte;
constexpr size_t kSmallBlock = 1024;
constexpr size_t kFragmented = 400 * kMegabyte;
constexpr double kMostCallMilliseconds = 1;

using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Takes blocks of the given total, writes into each, and frees them all.
void TakeAndFree(size_t total)
{
    std::vector<void*> blocks;
    blocks.reserve(total / kBlock);
    for (size_t taken = 0; taken < total; taken += kBlock) {
        void* block = std::malloc(kBlock);
        std::memset(block, 1, kBlock);
        blocks.push_back(block);
    }
    for (void* block : blocks)
        std::free(block);
}

// A thread takes blocks of 1 KB, then one block it keeps, and frees the others; the block it kept is returned.
void* FreeBelowAHeldBlock()
{
    void* held = nullptr;
    std::thread thread([&held] {
        std::vector<void*> blocks;
        blocks.reserve(kHeldBelow / kSmallBlock);
        for (size_t taken = 0; taken < kHeldBelow; taken += kSmallBlock) {
            void* block = std::malloc(kSmallBlock);
            std::memset(block, 1, kSmallBlock);
            blocks.push_back(block);
        }
        held = std::malloc(kSmallBlock);
        std::memset(held, 1, kSmallBlock);
        for (void* block : blocks)
            std::free(block);
    });
    thread.join();
    return held;
}

struct CGiveBackRun
{
    double Call = 0;
    double GiveBack = 0;
    double LongestAllocation = 0;
    // Resident before the fragmented heap was made, before its give-back and after it.
    double Before = 0;
    double Fragmented = 0;
    double GivenBack = 0;
};

// Leaves the heap fragmented as large work does: blocks of mixed sizes, mostly small, two of three freed.
std::vector<void*> FragmentHeap()
{
    std::mt19937 random(3);
    std::vector<void*> blocks;
    for (size_t taken = 0; taken < kFragmented;) {
        const size_t size = 16 + random() % (random() % 8 == 0 ? 20000 : 600);
        void* block = std::malloc(size);
        std::memset(block, 1, size);
        blocks.push_back(block);
        taken += size;
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        if (i % 3 != 0) {
            std::free(blocks[i]);
            blocks[i] = nullptr;
        }
    return blocks;
}

// Gives the fragmented heap back while the caller goes on taking and freeing blocks of up to 4 KB, until the
// give-back has ended.
CGiveBackRun GiveBackWhileAllocating()
{
    CGiveBackRun run;
    run.Before = ResidentMegabytes();
    const std::vector<void*> kept = FragmentHeap();
    run.Fragmented = ResidentMegabytes();
    std::atomic<bool> givenBack{false};
    const auto start = TClock::now();
    GiveBackFreeHeap();
    run.Call = MillisecondsSince(start);
    std::thread waiter([&] {
        WaitForFreeHeapGivenBack();
        run.GiveBack = MillisecondsSince(start);
        givenBack = true;
    });
    std::mt19937 random(5);
    std::vector<void*> churn(1000, nullptr);
    while (!givenBack) {
        const auto allocation = TClock::now();
        void*& slot = churn[random() % churn.size()];
        std::free(slot);
        slot = std::malloc(16 + random() % 4000);
        run.LongestAllocation = std::max(run.LongestAllocation, MillisecondsSince(allocation));
    }
    waiter.join();
    for (void* block : churn)
        std::free(block);
    run.GivenBack = ResidentMegabytes();
    for (void* block : kept)
        std::free(block);
    return run;
}

struct CRun
{
    CResidentSpan MainThread;
    CResidentSpan Threads;
    CResidentSpan HeldBelow;
    // Of the prepared heap only: what stays of the memory freed below the held block once the free heap is
    // given back, and the give-back of a fragmented heap.
    double HeldBelowGivenBack = 0;
    CGiveBackRun GiveBack;
};

// One run in a new process; the child hands its figures back through a pipe.
CRun RunInChild(bool prepared)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        Fail("pipe failed");
    const pid_t child = ::fork();
    if (child < 0)
        Fail("fork failed");
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (prepared) {
            ReserveHugePageHeap();
            // The start is over.
            GiveBackFreeHeap();
            WaitForFreeHeapGivenBack();
        }
        CRun run;
        run.MainThread = MeasureResident([] { TakeAndFree(64 * kMegabyte); });
        run.Threads = MeasureResident([] {
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([] { TakeAndFree(48 * kMegabyte); });
            for (std::thread& thread : threads)
                thread.join();
        });
        void* held = nullptr;
        run.HeldBelow = MeasureResident([&held] { held = FreeBelowAHeldBlock(); });
        if (prepared) {
            GiveBackFreeHeap();
            WaitForFreeHeapGivenBack();
            run.HeldBelowGivenBack = ResidentMegabytes() - run.HeldBelow.Before;
        }
        std::free(held);
        if (prepared)
            run.GiveBack = GiveBackWhileAllocating();
        const bool written = ::write(pipeEnds[1], &run, sizeof run) == ssize_t(sizeof run);
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    CRun run;
    const bool read = ::read(pipeEnds[0], &run, sizeof run) == ssize_t(sizeof run);
    ::close(pipeEnds[0]);
    int status = 0;
    if (!read || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("a run failed");
    return run;
}

void PrintRow(const char* what, const CResidentSpan& prepared, const CResidentSpan& plain)
{
    const double kept = prepared.After - prepared.Before;
    const double plainKept = plain.After - plain.Before;
    std::printf("%s: prepared heap: before %.1f MB, peak %.1f MB, after %.1f MB, kept %.1f MB; glibc's heap as it "
                "comes: before %.1f MB, peak %.1f MB, after %.1f MB, kept %.1f MB; ratio of what stays %.2f "
                "(goal: kept <= %.0f MB: %s) [the round that kept the most of %d]\n",
                what, prepared.Before, prepared.Peak, prepared.After, kept, plain.Before, plain.Peak, plain.After,
                plainKept, prepared.After / plain.After, kMostKeptMegabytes,
                kept <= kMostKeptMegabytes ? "met" : "missed", kMemoryRounds);
}

// The round whose call kept its caller longest.
void PrintGiveBackRow(const std::vector<CGiveBackRun>& runs)
{
    const CGiveBackRun& run = *std::max_element(
        runs.begin(), runs.end(), [](const CGiveBackRun& a, const CGiveBackRun& b) { return a.Call < b.Call; });
    std::printf("a fragmented heap of %zu MB given back: the call kept its caller %.3f ms (goal: <= %.0f ms: %s); "
                "the give-back ran %.1f ms; one allocation of the caller waited at most %.1f ms meanwhile; resident "
                "before the heap was made %.1f MB, before the give-back %.1f MB, after it %.1f MB [the round whose "
                "call took the longest of %d]\n",
                kFragmented / kMegabyte, run.Call, kMostCallMilliseconds,
                run.Call <= kMostCallMilliseconds ? "met" : "missed", run.GiveBack, run.LongestAllocation, run.Before,
                run.Fragmented, run.GivenBack, kMemoryRounds);
}

} // namespace

int main()
{
    std::vector<CResidentSpan> mainThread[2], threads[2], heldBelow[2];
    std::vector<double> heldBelowGivenBack;
    std::vector<CGiveBackRun> giveBacks;
    for (int round = 0; round < kMemoryRounds; ++round) {
        // Prepared first in even rounds, plain first in odd ones.
        for (int turn = 0; turn < 2; ++turn) {
            const int prepared = (round + turn + 1) % 2;
            const CRun run = RunInChild(prepared == 1);
            mainThread[prepared].push_back(run.MainThread);
            threads[prepared].push_back(run.Threads);
            heldBelow[prepared].push_back(run.HeldBelow);
            if (prepared == 1) {
                heldBelowGivenBack.push_back(run.HeldBelowGivenBack);
                giveBacks.push_back(run.GiveBack);
            }
        }
    }
    PrintRow("64 MB freed by the main thread", MostKept(mainThread[1]), MostKept(mainThread[0]));
    PrintRow("48 MB freed by each of four threads", MostKept(threads[1]), MostKept(threads[0]));
    const CResidentSpan prepared = MostKept(heldBelow[1]);
    const CResidentSpan plain = MostKept(heldBelow[0]);
    std::printf("%zu MB of 1 KB blocks freed by a thread below a block it still holds: kept %.1f MB by the prepared "
                "heap, %.1f MB by glibc's heap as it comes; once the prepared heap's free memory is given back: "
                "%.1f MB [the rounds that kept the most of %d]\n",
                kHeldBelow / kMegabyte, prepared.After - prepared.Before, plain.After - plain.Before,
                *std::max_element(heldBelowGivenBack.begin(), heldBelowGivenBack.end()), kMemoryRounds);
    PrintGiveBackRow(giveBacks);
    return 0;
}
