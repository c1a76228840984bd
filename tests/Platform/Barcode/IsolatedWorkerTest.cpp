// The decoding libraries run in a worker program: whatever ends the worker or keeps it from answering, the
// caller goes on, and the next call is served by a new worker; one worker serves call after call. The worker
// takes nothing over from its owner and does not outlive it.
#include "Platform/Barcode/IsolatedWorker.h"
#include "Platform/Objects/Exceptions.h"
#include "Support/RoundsWithinBudget.h"
#include "Support/ScaledUntilReached.h"
#include "Support/TestChildren.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <link.h>
#include <memory>
#include <numeric>
#include <optional>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace VexaBarcodes;

namespace
{
constexpr const char* Program = PELLARY_BARCODE_TEST_WORKER;
// Long enough for any call that is answered on a busy machine.
constexpr std::chrono::seconds Generous{60};

std::string Sum(const std::vector<uint8_t>& data)
{
    return std::to_string(std::accumulate(data.begin(), data.end(), uint64_t(0))) + " of " +
           std::to_string(data.size());
}

// The answer, or the failure's text prefixed with "failed: ".
std::string Outcome(CIsolatedWorker& worker, std::string_view request, std::span<const uint8_t> data = {})
{
    try {
        return worker.Run(request, data);
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), QStringLiteral("ERR_BARCODE_SEARCH_FAILED"));
        return "failed: " + e.GetMessage().toStdString();
    }
}

bool Exists(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

// The deadline ends the hangs soon; a case that it ended although the worker should have answered or ended
// otherwise shows nothing of the case, and the cases are tried again with a longer deadline.
TEST(IsolatedWorkerTest, GivesBackTheAnswerOrFailsWhenTheWorkerEndsOrDoesNotAnswer)
{
    int late = 0; // answers of the last attempt that the deadline ended
    const int scale = ScaledUntilReached([&late](int scale) {
        const int seconds = 2 * scale;
        CIsolatedWorker worker("reading in the test", Program, std::chrono::seconds(seconds));
        const std::string hang = "reading in the test did not answer within " + std::to_string(seconds) + " s";
        const struct
        {
            const char* Request;
            std::string Expected; // the answer, or what the failure says
            bool Fails;
        } cases[] = {
            {"EAN13 4006381333931", "EAN13 4006381333931", false},
            {"", "", false},
            {"large", std::string(3 * 1024 * 1024 + 7, 'x'), false},
            {"abort", "reading in the test ended with signal 6", true},
            {"after abort", "after abort", false},
            {"killed", "reading in the test ended with signal 9", true},
            {"exception", "reading in the test ended with signal 6", true},
            {"hang", hang + " and was ended", true},
            {"after a hang", "after a hang", false},
            {"hang", hang + " and was ended", true},
            {"killed", "reading in the test ended with signal 9", true},
            {"after three ends", "after three ends", false},
            {"abort", "reading in the test ended with signal 6", true},
            // The worker's requests are "ready" (1) and the one of the case (2).
            {"another", "reading in the test answered request 3 when asked request 2 and was ended", true},
            {"announce 1099511627776", "reading in the test announced an answer of 1099511627776 bytes and was ended",
             true},
            {"announce 67108865", "reading in the test announced an answer of 67108865 bytes and was ended", true},
            {"announce 18446744073709551615",
             "reading in the test announced an answer of 18446744073709551615 bytes and was ended", true},
            {"after wrong answers", "after wrong answers", false},
        };
        late = 0;
        // Whether the deadline ended what should have been answered or have failed otherwise: the attempt then
        // shows nothing more. Any other outcome than the expected one fails the test.
        const auto endedLate = [&late, &hang](const std::string& outcome, const std::string& expected, bool fails) {
            if (fails ? outcome.find(expected) != std::string::npos : outcome == expected)
                return false;
            if (outcome.find(hang) != std::string::npos) {
                ++late;
                return true;
            }
            ADD_FAILURE() << outcome.substr(0, 200) << " (" << outcome.size() << " bytes)";
            return false;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Request);
            if (endedLate(Outcome(worker, "ready"), "ready", false))
                return false;
            const pid_t asked = worker.WorkerId();
            if (endedLate(Outcome(worker, c.Request), c.Expected, c.Fails))
                return false;
            if (c.Fails) {
                EXPECT_EQ(worker.WorkerId(), 0);
                EXPECT_FALSE(Exists(asked)) << "the worker is ended and reaped";
            } else {
                EXPECT_EQ(worker.WorkerId(), asked) << "the worker goes on";
            }
        }
        return true;
    });
    EXPECT_EQ(late, 0) << "with a deadline of " << 2 * scale << " s";
}

// The worker sends its answer a second time: the next call gets its own answer or fails, never that one.
TEST(IsolatedWorkerTest, AnAnswerSentTwiceNeverAnswersTheNextCall)
{
    CIsolatedWorker worker("test", Program, Generous);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Outcome(worker, "twice"), "twice");
        const std::string next = "next " + std::to_string(round);
        const std::string outcome = Outcome(worker, next);
        if (outcome != next) {
            EXPECT_NE(outcome.find("test answered request "), std::string::npos) << outcome;
        }
        EXPECT_EQ(Outcome(worker, "after"), "after");
    }
}

// A worker that ended while it had no call is replaced by the next call, which is answered.
TEST(IsolatedWorkerTest, AWorkerEndedBetweenCallsIsReplacedBeforeTheNextCall)
{
    CIsolatedWorker worker("test", Program, Generous);
    for (const int signal : {SIGKILL, SIGTERM, SIGABRT}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string before = worker.Run("pid");
        const pid_t ended = worker.WorkerId();
        ASSERT_EQ(before, std::to_string(ended));
        const int end = int(::syscall(SYS_pidfd_open, ended, 0));
        ASSERT_GE(end, 0);
        ASSERT_EQ(::kill(ended, signal), 0);
        pollfd gone{end, POLLIN, 0};
        ASSERT_EQ(::poll(&gone, 1, int(std::chrono::milliseconds(Generous).count())), 1);
        ::close(end);

        EXPECT_EQ(Outcome(worker, "after"), "after");
        EXPECT_NE(worker.Run("pid"), before);
        EXPECT_FALSE(Exists(ended)) << "the ended worker is reaped";
    }
}

TEST(IsolatedWorkerTest, OneWorkerReadsPagesOfEverySize)
{
    CIsolatedWorker worker("test", Program, Generous);
    const std::string first = worker.Run("pid");
    EXPECT_NE(first, std::to_string(::getpid()));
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

TEST(IsolatedWorkerTest, AMissingProgramFailsTheCall)
{
    CIsolatedWorker worker("test", std::string(Program) + "-missing", Generous);
    const std::string outcome = Outcome(worker, "pid");
    EXPECT_NE(outcome.find("could not start"), std::string::npos) << outcome;
    EXPECT_EQ(worker.WorkerId(), 0);
}

TEST(IsolatedWorkerTest, AForkedCopyOfTheProcessStartsItsOwnWorker)
{
    CIsolatedWorker worker("test", Program, Generous);
    const std::string parentWorker = worker.Run("pid");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The parent's worker is not this process's to talk to.
        const std::vector<uint8_t> page(1000, 7);
        bool ok = false;
        try {
            ok = worker.Run("pid") != parentWorker && worker.Run("sum", page) == Sum(page);
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(worker.Run("pid"), parentWorker) << "the parent's worker still serves it alone";
}

// Another thread holds the loader's lock (it walks the loaded objects) while the worker starts.
class CLoaderLockHeld
{
public:
    CLoaderLockHeld()
        : m_thread([this] {
              ::dl_iterate_phdr(
                  [](dl_phdr_info*, size_t, void* self) {
                      static_cast<CLoaderLockHeld*>(self)->HoldUntilReleased();
                      return 1;
                  },
                  this);
          })
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~CLoaderLockHeld()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    void HoldUntilReleased()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    std::thread m_thread;
};

TEST(IsolatedWorkerTest, AWorkerStartedWhileAnotherThreadHoldsALockCanTakeIt)
{
    CIsolatedWorker worker("test", Program, Generous);
    std::string pid;
    {
        const CLoaderLockHeld held;
        pid = worker.Run("pid");
        EXPECT_EQ(Outcome(worker, "loader"), "loader");
    }
    EXPECT_EQ(worker.Run("loader"), "loader");
    EXPECT_EQ(worker.Run("pid"), pid);
}

// A line of what the process writes to `fd`, waiting for it no longer than the bound.
std::optional<std::string> ReadLine(int fd, std::chrono::seconds bound)
{
    std::string line;
    char c = 0;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, int(std::chrono::milliseconds(bound).count())) <= 0 || ::read(fd, &c, 1) != 1)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
}

TEST(IsolatedWorkerTest, AWorkerStuckInACallDiesWithItsOwner)
{
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    ::posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    // The owner hangs until it is killed, and its worker until the owner is gone.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setpgroup(&attributes, TestChildrenGroup());
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    char owner[] = "owner";
    char* arguments[] = {const_cast<char*>(Program), owner, nullptr};
    pid_t ownerId = 0;
    ASSERT_EQ(::posix_spawn(&ownerId, Program, &files, &attributes, arguments, environ), 0);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);

    const std::optional<std::string> workerText = ReadLine(out[0], Generous);
    ASSERT_TRUE(workerText);
    const pid_t workerId = pid_t(std::stol(*workerText));
    const int workerEnd = int(::syscall(SYS_pidfd_open, workerId, 0));
    ASSERT_GE(workerEnd, 0);
    EXPECT_EQ(ReadLine(out[0], Generous), "hanging");

    ::kill(ownerId, SIGKILL);
    ASSERT_EQ(::waitpid(ownerId, nullptr, 0), ownerId);
    pollfd ended{workerEnd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, int(std::chrono::milliseconds(Generous).count())), 1)
        << "the worker " << workerId << " lives on";
    ::close(workerEnd);
    ::close(out[0]);
}

// A round of calls from three threads that end once they made theirs (drawn from the round's number), some
// before the others; a few calls end their worker or never return. Every call is answered rightly or fails as
// it should. The number of calls that should have been answered and that the deadline ended: after one, and
// after a wrong outcome, the threads make no more calls.
int CallsFromThreads(CIsolatedWorker& worker, unsigned round)
{
    std::atomic<int> late{0};
    std::atomic<bool> wrong{false};
    const auto fails = [&wrong](const std::string& outcome) {
        wrong = true;
        ADD_FAILURE() << outcome.substr(0, 200);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t)
        threads.emplace_back([&, seed = round * 3 + t] {
            std::mt19937 random(seed);
            const unsigned calls = 2 + random() % 10;
            for (unsigned i = 0; i < calls && late == 0 && !wrong; ++i) {
                const unsigned pick = random() % 32;
                if (pick < 3) {
                    const std::string outcome = Outcome(worker, pick == 2 ? "hang" : "abort");
                    if (!outcome.starts_with("failed: "))
                        fails(outcome);
                    continue;
                }
                std::vector<uint8_t> page(random() % (3 << 20));
                for (size_t b = 0; b < page.size(); b += 4096)
                    page[b] = uint8_t(random());
                const std::string outcome = Outcome(worker, "sum", page);
                if (outcome.find("(test did not answer within ") != std::string::npos)
                    ++late;
                else if (outcome != Sum(page))
                    fails(outcome);
            }
        });
    for (auto& thread : threads)
        thread.join();
    return late;
}

// How long a call with the largest page of CallsFromThreads takes on this machine now, once its worker runs.
std::chrono::milliseconds TimeOfALargeCall()
{
    CIsolatedWorker worker("test", Program, Generous);
    EXPECT_EQ(Outcome(worker, "ready"), "ready");
    const std::vector<uint8_t> page(3 << 20, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Outcome(worker, "sum", page), Sum(page));
    return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Rounds of threads that come and go call one worker, as many as fit the budget. The deadline is short, since
// each call that never returns waits for it all: ten times what a large call takes now, a second at the least.
// A round in which it ended a call that should have been answered shows nothing of that, and runs again on a
// new worker with twice the deadline, up to four times the first, which only a fault outlasts.
TEST(IsolatedWorkerTest, CallsFromThreadsThatComeAndGoAreAllServed)
{
    const std::chrono::milliseconds first =
        std::max<std::chrono::milliseconds>(std::chrono::seconds(1), 10 * TimeOfALargeCall());
    if (HasFailure())
        return;
    std::chrono::milliseconds deadline = first;
    auto worker = std::make_unique<CIsolatedWorker>("test", Program, deadline);
    for (CRoundsWithinBudget rounds(2, 8, std::chrono::seconds(20)); rounds.Another();) {
        const unsigned round = unsigned(rounds.Started()) - 1;
        SCOPED_TRACE(round);
        for (int late = CallsFromThreads(*worker, round); late > 0 && !HasFailure();
             late = CallsFromThreads(*worker, round)) {
            ASSERT_LT(deadline, 4 * first) << late << " calls did not answer within " << deadline.count() << " ms";
            deadline *= 2;
            worker = std::make_unique<CIsolatedWorker>("test", Program, deadline);
        }
        if (HasFailure())
            return;
    }
    EXPECT_EQ(Outcome(*worker, "after"), "after");
}

// Threads call at once while workers die at random moments, between calls or in the middle of one, and
// answer twice. Every call gets its own answer or fails as it should. Each thread makes as many calls as fit
// the budget, and none after a wrong outcome.
TEST(IsolatedWorkerTest, CallsAreAnsweredRightlyWhileWorkersDieAtRandomAndAnswerTwice)
{
    CIsolatedWorker worker("test", Program, Generous);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t)
        threads.emplace_back([&worker, &wrong, seed = t] {
            std::mt19937 random(seed);
            for (CRoundsWithinBudget calls(20, 60, std::chrono::seconds(20)); wrong == 0 && calls.Another();) {
                const unsigned pick = random() % 8;
                std::string request;
                std::vector<uint8_t> page;
                if (pick == 0) {
                    request = "die soon " + std::to_string(random() % 3000);
                } else if (pick == 1) {
                    request = "twice";
                } else {
                    request = "sum";
                    page.resize(random() % (1 << 20));
                    for (size_t b = 0; b < page.size(); b += 512)
                        page[b] = uint8_t(random());
                }
                const std::string outcome = Outcome(worker, request, page);
                const std::string expected = pick == 0 ? "dying" : pick == 1 ? "twice" : Sum(page);
                if (outcome != expected && outcome.rfind("failed: ", 0) != 0) {
                    ++wrong;
                    ADD_FAILURE() << request << ": " << outcome.substr(0, 100);
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(worker.Run("after"), "after");
}
} // namespace
