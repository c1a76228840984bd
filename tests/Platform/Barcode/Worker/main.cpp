// The worker program of the barcode worker's tests: it answers by what it is asked, and breaks the rules of
// the connection when it is asked to.
// Started with "owner" as its argument, it is instead a process that starts a worker of its own, says that
// worker's process id on a line of its standard output, and waits for it on a call that never returns.
#include "Platform/Barcode/IsolatedWorker.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <link.h>
#include <numeric>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace VexaBarcodes;

namespace
{
// Sends an answer of its own ahead of the one that the worker's loop sends.
void SendAnswer(uint64_t number, uint64_t size, std::string_view text = {})
{
    const CIsolatedAnswerHeader header{number, size};
    std::string frame(reinterpret_cast<const char*>(&header), sizeof header);
    frame += text;
    for (size_t sent = 0; sent < frame.size();) {
        const ssize_t n = ::send(IsolatedWorkerConnection, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            std::abort();
        sent += size_t(n);
    }
}

std::string Handle(std::string_view request, std::span<const uint8_t> data)
{
    static uint64_t requests = 0; // the number of this request
    ++requests;
    if (request == "twice") {
        SendAnswer(requests, 5, "twice");
        return "twice";
    }
    if (request == "another") {
        SendAnswer(requests + 1, 7, "another");
        return "another";
    }
    if (request.starts_with("announce ")) {
        SendAnswer(requests, std::stoull(std::string(request.substr(9))));
        return {};
    }
    if (request.starts_with("die soon ")) {
        // Killed while it waits for the next call, or in the middle of one.
        std::thread([after = std::chrono::microseconds(std::stol(std::string(request.substr(9))))] {
            std::this_thread::sleep_for(after);
            std::raise(SIGKILL);
        }).detach();
        return "dying";
    }
    if (request == "sum")
        return std::to_string(std::accumulate(data.begin(), data.end(), uint64_t(0))) + " of " +
               std::to_string(data.size());
    if (request == "pid")
        return std::to_string(::getpid());
    if (request == "large")
        return std::string(3 * 1024 * 1024 + 7, 'x'); // more than a socket holds at once
    if (request == "abort")
        std::abort();
    if (request == "killed")
        std::raise(SIGKILL);
    if (request == "exception")
        throw std::runtime_error("failed");
    if (request == "loader") {
        // The list of loaded objects is walked under the loader's lock.
        int objects = 0;
        ::dl_iterate_phdr([](dl_phdr_info*, size_t, void* count) { return ++*static_cast<int*>(count), 0; }, &objects);
        return objects > 0 ? "loader" : "no objects";
    }
    if (request == "hang") {
        std::printf("hanging\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    return std::string(request);
}

int Own(const char* self)
{
    CIsolatedWorker worker("test", self, std::chrono::hours(1));
    const std::string pid = worker.Run("pid");
    std::printf("%s\n", pid.c_str());
    std::fflush(stdout);
    worker.Run("hang");
    return 1;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::string_view(argv[1]) == "owner")
        return Own(argv[0]);
    return ServeIsolatedCalls(argc, argv, Handle);
}
