// The decoding libraries run in a worker process: whatever ends the worker, the caller goes on, and the
// next call is served by a new worker; one worker serves call after call.
#include "Platform/Barcode/IsolatedWorker.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace VexaBarcodes;

namespace
{
// Answers by what it is asked: the sum of the data's bytes, a given text, or an abnormal end.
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
    return std::string(request);
}

std::string Sum(const std::vector<uint8_t>& data)
{
    return std::to_string(std::accumulate(data.begin(), data.end(), uint64_t(0))) + " of " +
           std::to_string(data.size());
}

TEST(IsolatedWorkerTest, GivesBackTheAnswerOrNothingWhenTheWorkerEndsAbnormally)
{
    CIsolatedWorker worker("test", Handle);
    const struct
    {
        const char* Request;
        std::optional<std::string> Expected;
    } cases[] = {
        {"EAN13 4006381333931", std::string("EAN13 4006381333931")},
        {"", std::string()},
        {"large", std::string(3 * 1024 * 1024 + 7, 'x')},
        {"abort", std::nullopt},
        {"after abort", std::string("after abort")},
        {"killed", std::nullopt},
        {"exception", std::nullopt},
        {"killed", std::nullopt},
        {"after two ends", std::string("after two ends")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Request);
        const std::optional<std::string> answer = worker.Run(c.Request);
        ASSERT_EQ(answer.has_value(), c.Expected.has_value());
        if (answer) {
            EXPECT_TRUE(*answer == *c.Expected) << answer->size() << " bytes";
        } else {
            EXPECT_EQ(worker.WorkerId(), 0) << "the ended worker is reaped";
        }
    }
}

TEST(IsolatedWorkerTest, OneWorkerReadsPagesOfEverySize)
{
    CIsolatedWorker worker("test", Handle);
    const auto first = worker.Run("pid");
    ASSERT_TRUE(first);
    EXPECT_NE(*first, std::to_string(::getpid()));
    // Pages larger and smaller than the ones before, so that the shared memory grows between calls.
    for (const size_t size : {size_t(0), size_t(1), size_t(100), size_t(9) << 20, size_t(5000), size_t(13) << 20 | 3}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> page(size);
        for (size_t i = 0; i < size; ++i)
            page[i] = uint8_t(i * 31 + size);
        EXPECT_EQ(worker.Run("sum", page), Sum(page));
    }
    EXPECT_EQ(worker.Run("pid"), first) << "every page went to the same worker";
}

TEST(IsolatedWorkerTest, AForkedCopyOfTheProcessStartsItsOwnWorker)
{
    CIsolatedWorker worker("test", Handle);
    const auto parentWorker = worker.Run("pid");
    ASSERT_TRUE(parentWorker);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent's worker is not this process's to talk to.
        const std::vector<uint8_t> page(1000, 7);
        const auto own = worker.Run("pid");
        const bool ok = own && *own != *parentWorker && worker.Run("sum", page) == Sum(page);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(worker.Run("pid"), parentWorker) << "the parent's worker still serves it alone";
}
} // namespace
