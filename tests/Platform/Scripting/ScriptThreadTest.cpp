#include "Platform/Scripting/ScriptThread.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/ScriptWatchdog.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{
// Ends the test program when what it guards has not ended in time: a lost baton hangs both threads for good.
class CHangGuard
{
public:
    CHangGuard()
        : m_test(::testing::UnitTest::GetInstance()->current_test_info()->name()), m_thread([this] {
              std::unique_lock lock(m_mutex);
              if (!m_ended.wait_for(lock, std::chrono::minutes(3), [this] { return m_done; })) {
                  std::fprintf(stderr, "%s hangs\n", m_test.c_str());
                  std::abort();
              }
          })
    {
    }
    ~CHangGuard()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    CHangGuard(const CHangGuard&) = delete;
    CHangGuard& operator=(const CHangGuard&) = delete;

private:
    std::string m_test;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread;
};

// Waits for a flag another thread sets; the hang guard bounds the wait.
void WaitFor(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::yield();
}

// Gives the other thread time to go on: there is no telling from outside when it entered a host call.
void Yield(int times)
{
    for (int i = 0; i < times; ++i)
        std::this_thread::yield();
}

// The busy handler of the window, doing what a test asks at each poll.
class CBusyHandler : public IScriptBusyHandler
{
public:
    explicit CBusyHandler(std::function<void()> whileBusy) : m_whileBusy(std::move(whileBusy))
    {
        SetScriptBusyHandler(this);
    }
    ~CBusyHandler() { SetScriptBusyHandler(nullptr); }
    CBusyHandler(const CBusyHandler&) = delete;
    CBusyHandler& operator=(const CBusyHandler&) = delete;

    void WhileBusy() override { m_whileBusy(); }
    void BusyEnded() override {}

private:
    std::function<void()> m_whileBusy;
};

// Stands in for an engine that lives on the script thread: each of its runs is a run frame, entered and left
// on the host, that the watchdog stops through the engine's interruption; its code checks the interruption
// between its steps.
class CEngine
{
public:
    explicit CEngine(CScriptThread& thread) : m_thread(thread) {}

    // Runs the steps on the script thread as one run until a step answers false or the run is stopped;
    // whether it was stopped.
    bool Run(const std::function<bool()>& step)
    {
        return m_thread.Run([&] {
            if (!m_thread.IsCurrent())
                m_wrongThread.store(true);
            std::optional<CScriptRunFrame> frame;
            m_thread.RunOnHost([&] {
                frame.emplace(
                    this, [this](bool interrupted) { m_interrupted.store(interrupted); }, std::nullopt,
                    [this] { m_thread.RequestPoll(); });
            });
            while (!m_interrupted.load() && step()) {
            }
            const bool stopped = frame->TimedOut();
            m_thread.RunOnHost([&] { frame.reset(); });
            return stopped;
        });
    }

    // Calls the host from the engine's code, as a script's call of a host object does.
    void CallHost(const std::function<void()>& call)
    {
        m_thread.RunOnHost([&] {
            if (std::this_thread::get_id() != m_host)
                m_wrongThread.store(true);
            call();
        });
    }

    // Whether a step ran where it must not: the engine's code off the script thread, a host call off the host.
    bool WrongThread() const { return m_wrongThread.load(); }

private:
    CScriptThread& m_thread;
    const std::thread::id m_host = std::this_thread::get_id();
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_wrongThread{false};
};

class ScriptThreadTest : public ::testing::Test
{
protected:
    // The window is polled only when a test asks for it.
    void SetUp() override { SetScriptBusyAfter(std::chrono::hours(1)); }
    void TearDown() override { SetScriptBusyAfter(kScriptBusyAfter); }

    CScriptThread& thread = CScriptThread::Instance();
    CEngine engine{thread};
    CHangGuard guard;
};

bool IsNestingRefusal(const CException& e)
{
    const auto* check = dynamic_cast<const CCheckException*>(&e);
    return check && check->MessageId() == u"ERR_PY_SCRIPT_NESTED_TOO_DEEP"_s;
}
} // namespace

// The engine's code asks for a poll and then calls the host while the window polls; the window asks for a
// run of its own there. The run is refused or done whole, and the waiting host call is served all the same.
TEST_F(ScriptThreadTest, ARunAskedForFromAPollLosesNoWaitingHostCall)
{
    constexpr int kCalls = 40;
    const struct
    {
        const char* what;
        bool nestedCallsHost;
        int stopAt; // the poll at which the operator stops the run; -1 for none
    } cases[] = {
        {"a nested run that calls the host", true, -1},
        {"a nested run that only runs", false, -1},
        {"the operator stops the run at a poll", true, kCalls / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> polling{false};
        std::atomic<bool> calling{false};
        std::atomic<int> nestedStarted{0};
        std::atomic<int> nestedEnded{0};
        int polls = 0;
        int refused = 0;
        int hostCalls = 0;
        std::mt19937 random(7);
        const CBusyHandler handler([&] {
            polling.store(true);
            WaitFor(calling);
            Yield(int(random() % 2000));
            try {
                engine.Run([&] {
                    ++nestedStarted;
                    if (c.nestedCallsHost)
                        engine.CallHost([] {});
                    ++nestedEnded;
                    return false;
                });
            } catch (const CException& e) {
                EXPECT_TRUE(IsNestingRefusal(e)) << qPrintable(e.GetMessage());
                ++refused;
            }
            if (polls++ == c.stopAt)
                StopScriptRuns();
        });
        int steps = 0;
        const bool stopped = engine.Run([&] {
            polling.store(false);
            calling.store(false);
            thread.RequestPoll();
            WaitFor(polling);
            calling.store(true);
            engine.CallHost([&] { ++hostCalls; });
            return ++steps < kCalls;
        });
        EXPECT_EQ(stopped, c.stopAt >= 0);
        EXPECT_EQ(hostCalls, c.stopAt >= 0 ? c.stopAt + 1 : kCalls);
        EXPECT_EQ(polls, hostCalls);
        EXPECT_EQ(refused + nestedEnded.load(), polls);
        EXPECT_EQ(nestedStarted.load(), nestedEnded.load());
        EXPECT_FALSE(engine.WrongThread());
    }
}

// What the window's thread raises while the engine's code runs (a poll that lets a refusal through) reaches
// the caller of the run only once the run ended: the run's code goes on meanwhile, with its host calls
// served, and later runs are polled as before.
TEST_F(ScriptThreadTest, AnExceptionOnTheWindowThreadWaitsForTheRunsEnd)
{
    const struct
    {
        const char* what;
        std::function<void()> raise;
        std::function<bool(const std::exception_ptr&)> expected;
    } cases[] = {
        {"the refusal of a run asked for from a poll", [this] { engine.Run([] { return false; }); },
         [](const std::exception_ptr& error) {
             try {
                 std::rethrow_exception(error);
             } catch (const CException& e) {
                 return IsNestingRefusal(e);
             } catch (...) {
                 return false;
             }
         }},
        {"an error of the window's own", [] { throw std::runtime_error("window"); },
         [](const std::exception_ptr& error) {
             try {
                 std::rethrow_exception(error);
             } catch (const std::runtime_error& e) {
                 return std::string(e.what()) == "window";
             } catch (...) {
                 return false;
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> raised{false};
        std::atomic<bool> ended{false};
        int polls = 0;
        int hostCalls = 0;
        std::exception_ptr error;
        {
            const CBusyHandler handler([&] {
                if (polls++ == 0) {
                    raised.store(true);
                    c.raise();
                }
            });
            try {
                engine.Run([&] {
                    thread.RequestPoll();
                    WaitFor(raised);
                    for (int i = 0; i < 3; ++i)
                        engine.CallHost([&] { ++hostCalls; });
                    ended.store(true);
                    return false;
                });
            } catch (...) {
                error = std::current_exception();
                EXPECT_TRUE(ended.load());
            }
            EXPECT_EQ(hostCalls, 3);
            EXPECT_TRUE(error && c.expected(error));

            // The next run goes on as before, and later polls reach the window again.
            EXPECT_FALSE(engine.Run([&] {
                engine.CallHost([&] { ++hostCalls; });
                return false;
            }));
            EXPECT_EQ(hostCalls, 4);
            const CScriptRunFrame frame(
                &polls, [](bool) {}, std::nullopt);
            ScriptBusyPoll();
            EXPECT_EQ(polls, 2);
        }
        EXPECT_FALSE(engine.WrongThread());
    }
}

// The operator's stop ends a run wherever the window's thread is meanwhile: waiting for the engine's code,
// in a modal loop of a host call, or in the poll that shows the busy window.
TEST_F(ScriptThreadTest, AStopEndsTheRunWhereverTheWindowWaits)
{
    enum class Where
    {
        Waiting,
        ModalLoop,
        Poll,
        PollWithAHostCallWaiting
    };
    const struct
    {
        const char* what;
        Where where;
    } cases[] = {
        {"waiting for the engine's code", Where::Waiting},
        {"in a modal loop of a host call", Where::ModalLoop},
        {"polling", Where::Poll},
        {"polling while a host call waits, asking for a run", Where::PollWithAHostCallWaiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> running{false};
        std::atomic<bool> calling{false};
        const CBusyHandler handler([&] {
            if (c.where == Where::PollWithAHostCallWaiting) {
                WaitFor(calling);
                Yield(1000);
                try {
                    engine.Run([&] {
                        engine.CallHost([] {});
                        return false;
                    });
                } catch (const CException&) {
                }
            }
            StopScriptRuns();
        });
        std::thread operatorThread;
        if (c.where == Where::Waiting) {
            operatorThread = std::thread([&] {
                WaitFor(running);
                StopScriptRuns();
            });
        }
        const bool stopped = engine.Run([&] {
            running.store(true);
            switch (c.where) {
            case Where::Waiting:
                return true;
            case Where::ModalLoop:
                engine.CallHost([] {
                    QEventLoop loop;
                    QTimer::singleShot(0, &loop, [&loop] {
                        StopScriptRuns();
                        loop.quit();
                    });
                    loop.exec();
                });
                return true;
            case Where::Poll:
                thread.RequestPoll();
                return true;
            case Where::PollWithAHostCallWaiting:
                thread.RequestPoll();
                calling.store(true);
                engine.CallHost([] {});
                return true;
            }
            return false;
        });
        if (operatorThread.joinable())
            operatorThread.join();
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(ScriptRunStoppedByOperator());
    }
    EXPECT_FALSE(engine.WrongThread());
}

// Host calls that run modal loops, runs nested in them and in host calls, polls that ask for runs, and stops
// that come at any moment from the operator, the host and the window: every run ends, each on its thread.
TEST_F(ScriptThreadTest, RunsEndWhateverNestsInThemAndWhenTheyAreStopped)
{
    constexpr int kRounds = 30;
    std::atomic<bool> done{false};
    std::atomic<int> nestedStarted{0};
    std::atomic<int> nestedEnded{0};
    std::thread operatorThread([&] {
        std::mt19937 random(11);
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            StopScriptRuns();
        }
    });
    // One for the engine's code, one for the window's thread.
    std::mt19937 scriptRandom(5);
    std::mt19937 hostRandom(3);
    // A nested run: a few host calls, unless it is stopped first.
    const auto nested = [&] {
        int steps = 0;
        engine.Run([&] {
            if (steps++ == 0)
                ++nestedStarted;
            engine.CallHost([] {});
            return steps < 3;
        });
        if (steps > 0)
            ++nestedEnded;
    };
    const CBusyHandler handler([&] {
        switch (hostRandom() % 3) {
        case 0:
            Yield(int(hostRandom() % 1000));
            try {
                nested();
            } catch (const CException& e) {
                EXPECT_TRUE(IsNestingRefusal(e)) << qPrintable(e.GetMessage());
            }
            break;
        case 1:
            StopScriptRuns();
            break;
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const bool stopped = engine.Run([&] {
            switch (scriptRandom() % 10) {
            case 0:
                thread.RequestPoll();
                engine.CallHost([] {});
                break;
            case 1:
                engine.CallHost([&] {
                    QEventLoop loop;
                    QTimer::singleShot(0, &loop, [&] {
                        nested();
                        loop.quit();
                    });
                    loop.exec();
                });
                break;
            case 2:
                engine.CallHost(nested);
                break;
            case 3:
                engine.CallHost([&] {
                    if (hostRandom() % 8 == 0)
                        StopScriptRuns();
                });
                break;
            default:
                engine.CallHost([] {});
                break;
            }
            return true;
        });
        EXPECT_TRUE(stopped);
    }
    done.store(true);
    operatorThread.join();
    EXPECT_EQ(nestedStarted.load(), nestedEnded.load());
    EXPECT_FALSE(engine.WrongThread());
}
