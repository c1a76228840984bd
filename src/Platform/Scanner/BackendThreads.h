#pragma once

#include <chrono>
#include <vector>

#include <sys/types.h>

namespace Imbrel
{
// Threads that SANE backends start from the SANE worker, as many start a reader thread for each page. They
// are told by their name: a new thread takes the name of the thread that starts it, and the worker has a name
// of its own.
class CBackendThreads
{
public:
    // Gives the calling thread, the worker, that name.
    static void NameWorker();
    // Those that run now; the worker is not one of them.
    static CBackendThreads Running();

    // Those of this set that were not in the earlier one.
    CBackendThreads StartedSince(const CBackendThreads& earlier) const;
    bool IsEmpty() const { return m_ids.empty(); }
    // Waits until every thread of the set has ended, up to the limit; whether they did.
    bool WaitForEnd(std::chrono::milliseconds limit) const;

private:
    // Sorted.
    std::vector<pid_t> m_ids;
};
} // namespace Imbrel
