// Frees large amounts of memory in a process whose heap is prepared as the workstation prepares it (the
// reserve taken first in main and ended with the start) and in one with glibc's heap as it comes, and
// prints the resident memory before, at the peak and after, once everything is freed: 64 MB in blocks of
// 64 KB taken and freed by the main thread, then 48 MB taken and freed by each of four threads at once.
// Each run is a new process (forked), prepared and plain taking turns round after round. Goal: what stays
// resident at most 50 MB above what was before, with the prepared heap.

#include "ResidentMemory.h"
#include "Services/Process/HeapReserve.h"

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr size_t kMegabyte = size_t(1) << 20;
constexpr size_t kBlock = 64 * 1024;
constexpr int kThreads = 4;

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

struct CRun
{
    CResidentSpan MainThread;
    CResidentSpan Threads;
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

} // namespace

int main()
{
    std::vector<CResidentSpan> mainThread[2], threads[2];
    for (int round = 0; round < kMemoryRounds; ++round) {
        // Prepared first in even rounds, plain first in odd ones.
        for (int turn = 0; turn < 2; ++turn) {
            const int prepared = (round + turn + 1) % 2;
            const CRun run = RunInChild(prepared == 1);
            mainThread[prepared].push_back(run.MainThread);
            threads[prepared].push_back(run.Threads);
        }
    }
    PrintRow("64 MB freed by the main thread", MostKept(mainThread[1]), MostKept(mainThread[0]));
    PrintRow("48 MB freed by each of four threads", MostKept(threads[1]), MostKept(threads[0]));
    return 0;
}
