#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace VexaBarcodes
{
// Runs a handler in a worker process: a copy of this one, made at the first call and kept for the calls
// after it. The decoding libraries keep their assertions: whatever a page makes them do, an abort or a
// crash ends the worker only. Then the call writes a log line naming `what` and returns nothing, and the
// next call starts a new worker. The worker touches nothing but what it is handed and its socket back,
// keeps no other file of this process open, ends when this process ends or the object goes, and never
// runs exit handlers.
// A call hands the worker a few bytes of request and a block of data (a page), which goes through memory
// shared with the worker rather than through the socket.
class CIsolatedWorker
{
public:
    using Handler = std::function<std::string(std::string_view request, std::span<const uint8_t> data)>;

    CIsolatedWorker(const char* what, Handler handler);
    ~CIsolatedWorker();
    CIsolatedWorker(const CIsolatedWorker&) = delete;
    CIsolatedWorker& operator=(const CIsolatedWorker&) = delete;

    // Thread-safe: calls from several threads take turns.
    std::optional<std::string> Run(std::string_view request, std::span<const uint8_t> data = {});

    // The running worker's process id, 0 while none runs.
    pid_t WorkerId() const;

private:
    void Start();
    void Stop();
    void Forget();
    void Reserve(size_t size);
    std::optional<std::string> Lost();

    const char* m_what;
    Handler m_handler;
    mutable std::mutex m_lock;
    pid_t m_owner = 0; // the process that started the worker: a forked copy of this one starts its own
    pid_t m_worker = 0;
    int m_socket = -1;
    int m_shared = -1;
    uint8_t* m_mapped = nullptr;
    size_t m_capacity = 0;
};
} // namespace VexaBarcodes
