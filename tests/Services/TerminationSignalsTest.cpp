#include "Services/Process/TerminationSignals.h"

#include "Support/SpinUntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// The signals the handler heard, and on which thread.
struct CHeard
{
    QList<int> numbers;
    bool offThread = false;

    std::function<void(int)> Handler()
    {
        return [this](int signal) {
            numbers.append(signal);
            offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        };
    }
};

std::atomic<int> g_previousHandlerHeard{0};

void PreviousHandler(int signal)
{
    g_previousHandlerHeard = signal;
}
} // namespace

// Each termination signal sent to the process becomes one call on the event loop's thread instead of ending
// the process; once the object is gone, the handler that was there before hears the signal again.
TEST(TerminationSignalsTest, EachSignalBecomesACallUntilTheObjectGoes)
{
    for (const int signal : TerminationSignals) {
        SCOPED_TRACE(signal);
        struct sigaction previous = {};
        previous.sa_handler = PreviousHandler;
        sigemptyset(&previous.sa_mask);
        struct sigaction saved = {};
        ASSERT_EQ(::sigaction(signal, &previous, &saved), 0);
        g_previousHandlerHeard = 0;
        CHeard heard;
        {
            CTerminationSignals catcher(heard.Handler());
            ASSERT_EQ(::kill(::getpid(), signal), 0);
            EXPECT_TRUE(SpinUntil([&] { return !heard.numbers.isEmpty(); }));
            EXPECT_EQ(heard.numbers, QList<int>{signal});
            EXPECT_FALSE(heard.offThread);
            EXPECT_EQ(g_previousHandlerHeard, 0);
        }
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        EXPECT_TRUE(SpinUntil([] { return g_previousHandlerHeard != 0; }));
        EXPECT_EQ(g_previousHandlerHeard, signal);
        EXPECT_EQ(heard.numbers, QList<int>{signal});
        ::sigaction(signal, &saved, nullptr);
    }
}

// A copy of the process made by fork (the barcode reader's worker) still ends by each signal, and its
// signal never reaches the handler of the process that made it.
TEST(TerminationSignalsTest, AForkedCopyEndsBySignalsAsBefore)
{
    CHeard heard;
    CTerminationSignals catcher(heard.Handler());
    for (const int signal : TerminationSignals) {
        SCOPED_TRACE(signal);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        const bool ended = SpinUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        EXPECT_TRUE(ended);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
    }
    // A signal of the process itself comes after anything the copies could have sent.
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    EXPECT_TRUE(SpinUntil([&] { return !heard.numbers.isEmpty(); }));
    EXPECT_EQ(heard.numbers, QList<int>{SIGHUP});
}

// Signals sent from another thread at random moments, while the handler sometimes runs a nested event loop
// of its own: every call is on the loop's thread and names a signal that was sent, and the last one sent is
// heard once.
TEST(TerminationSignalsTest, BurstsFromAnotherThreadWithNestedLoops)
{
    CHeard heard;
    int nested = 0;
    CTerminationSignals catcher([&](int signal) {
        heard.Handler()(signal);
        if (heard.numbers.size() % 7 == 0 && nested < 3) {
            ++nested;
            QCoreApplication::processEvents();
            --nested;
        }
    });
    std::atomic<bool> sent{false};
    std::thread sender([&sent] {
        std::mt19937 random(4711);
        for (int i = 0; i < 3000; ++i) {
            ::kill(::getpid(), random() % 2 ? SIGTERM : SIGINT);
            if (random() % 16 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        }
        ::kill(::getpid(), SIGHUP);
        sent = true;
    });
    const bool heardLast = SpinUntil([&] { return sent && heard.numbers.contains(SIGHUP); }, 5 * 60 * 1000);
    sender.join();
    EXPECT_TRUE(heardLast);
    EXPECT_FALSE(heard.offThread);
    EXPECT_GT(heard.numbers.size(), 1);
    for (const int signal : heard.numbers)
        EXPECT_TRUE(signal == SIGTERM || signal == SIGINT || signal == SIGHUP) << signal;
    EXPECT_EQ(heard.numbers.count(SIGHUP), 1);
}
