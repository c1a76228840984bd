// The worker program of the barcode worker's tests: it answers by what it is asked.
// Started with "owner" as its argument, it is instead a process that starts a worker of its own, says that
// worker's process id on a line of its standard output, and waits for it on a call that never returns.
#include "Platform/Barcode/IsolatedWorker.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <link.h>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace VexaBarcodes;

namespace
{
std::string Handle(std::string_view request, std::span<const uint8_t> data)
{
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
