#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace VexaBarcodes
{
// Runs calls in a worker: a program of its own that serves them with ServeIsolatedCalls, started at the first
// call and kept for the calls after it. It is started afresh, not copied from this process, so it holds no
// lock that another thread of this process held at that moment and no copy of this process's memory; it
// inherits no file but the standard ones and its connection back. It dies with this process, even in the
// middle of a call, and when the object goes.
// Whatever a call makes the worker do, only the worker suffers: when it ends before answering, has not
// answered within the deadline, answers another request or announces an answer longer than
// MaxIsolatedAnswerSize (then it is ended), the call raises "ERR_BARCODE_SEARCH_FAILED" naming `what` and what
// the worker did, and the next call starts a new worker. A worker that ended, or said anything, while it had
// no call is ended and replaced before the next call is handed to it.
// A call hands the worker a few bytes of request and a block of data (a page), which goes through memory
// shared with the worker rather than through the socket.
class CIsolatedWorker
{
public:
    CIsolatedWorker(const char* what, std::string program, std::chrono::milliseconds deadline);
    ~CIsolatedWorker();
    CIsolatedWorker(const CIsolatedWorker&) = delete;
    CIsolatedWorker& operator=(const CIsolatedWorker&) = delete;

    // The worker's answer. Thread-safe: calls from several threads take turns.
    std::string Run(std::string_view request, std::span<const uint8_t> data = {});

    // The running worker's process id, 0 while none runs.
    pid_t WorkerId() const;

private:
    void Start();
    int Reap();
    void Stop();
    void Forget();
    void Reserve(size_t size);

    const char* m_what;
    const std::string m_program;
    const std::chrono::milliseconds m_deadline;
    mutable std::mutex m_lock;
    pid_t m_owner = 0;   // the process that started the worker: a forked copy of this one starts its own
    pid_t m_starter = 0; // the thread that started the worker, whose end also ends the worker
    pid_t m_worker = 0;
    uint64_t m_requests = 0; // the requests made to the running worker
    int m_socket = -1;
    int m_shared = -1;
    uint8_t* m_mapped = nullptr;
    size_t m_capacity = 0;
};

// A worker program's connection to its owner.
constexpr int IsolatedWorkerConnection = 3;

// What goes ahead of each request and each answer on a worker's connection. The requests to a worker are
// numbered from 1 on; an answer carries the number of the request it answers.
struct CIsolatedRequestHeader
{
    uint64_t Number;
    uint64_t RequestSize;
    uint64_t DataSize;
    uint64_t Capacity; // the size of the shared memory, which grows between calls
};

struct CIsolatedAnswerHeader
{
    uint64_t Number;
    uint64_t Size;
};

// The longest answer a worker may give.
constexpr uint64_t MaxIsolatedAnswerSize = uint64_t(64) << 20;

// What a worker program does with a call.
using TIsolatedHandler = std::function<std::string(std::string_view request, std::span<const uint8_t> data)>;

// The whole of a worker program: serves the calls of the CIsolatedWorker that started it (with the arguments
// it was given) until that closes the connection or its process ends, and returns the program's exit code.
// A handler that raises ends the worker abnormally.
int ServeIsolatedCalls(int argc, char** argv, const TIsolatedHandler& handler);
} // namespace VexaBarcodes
