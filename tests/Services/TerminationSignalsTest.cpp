#include "Services/Process/TerminationSignals.h"

#include "Platform/Objects/ThreadHandover.h"
#include "Support/SpinUntil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <functional>
#include <optional>
#include <pthread.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Sends a signal of a burst from another thread: to the process, which any thread that lets it through takes.
// Under ThreadSanitizer to the sending thread itself, which takes it at once: the sanitizer delivers a signal that
// comes to a thread outside its intercepted calls later, and one more that comes while it delivers those leaves
// the thread with every signal blocked (it keeps one saved mask per thread), so that a later signal is lost.
void SendInBurst(int signal)
{
#ifdef PELLARY_TSAN_BUILD
    ::pthread_kill(::pthread_self(), signal);
#else
    ::kill(::getpid(), signal);
#endif
}

void PreviousHandler(int signal)
{
    g_previousHandlerHeard = signal;
}

// The disposition of the signal now.
sighandler_t DispositionOf(int signal)
{
    struct sigaction now = {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// Sets the signal to its default action as a library's thread does (SANE's test backend in the reader thread of
// each scan): through sigaction as the library finds it, then with a mask that lets only that signal through;
// the thread stays until it is told to go. The library's call succeeds.
class CLibraryThread
{
public:
    explicit CLibraryThread(int signal)
        : m_thread([this, signal] {
              using Sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
              const auto found = reinterpret_cast<Sigaction>(::dlsym(RTLD_DEFAULT, "sigaction"));
              struct sigaction action = {};
              action.sa_handler = SIG_DFL;
              succeeded = found && found(signal, &action, nullptr) == 0;
              sigset_t mask;
              sigfillset(&mask);
              sigdelset(&mask, signal);
              ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
              ready = true;
              while (!go)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
          })
    {
        SpinUntil([this] { return ready.load(); });
    }
    ~CLibraryThread()
    {
        go = true;
        m_thread.join();
    }
    CLibraryThread(const CLibraryThread&) = delete;
    CLibraryThread& operator=(const CLibraryThread&) = delete;

    std::atomic<bool> succeeded{false};

private:
    std::atomic<bool> ready{false};
    std::atomic<bool> go{false};
    std::thread m_thread;
};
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

// While the object lives, a library of the process that sets a termination signal's disposition changes
// nothing: a thread that resets it to the default and lets only it through (as SANE's test backend's reader
// does), or a call of signal that ignores it. The library is told it succeeded, and each signal still becomes
// a call of the handler, whichever thread takes it. Other signals are set as asked, and once the object is
// gone the termination signals are too.
TEST(TerminationSignalsTest, ALibraryCannotTakeTheSignalsOver)
{
    const struct
    {
        const char* name;
        int signal;
        bool byThread;
    } cases[] = {
        {"SIGTERM reset in a thread of its own", SIGTERM, true},
        {"SIGINT reset in a thread of its own", SIGINT, true},
        {"SIGHUP ignored by signal", SIGHUP, false},
        {"SIGTERM ignored by signal", SIGTERM, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sighandler_t before = DispositionOf(c.signal);
        CHeard heard;
        {
            CTerminationSignals catcher(heard.Handler());
            const sighandler_t installed = DispositionOf(c.signal);
            std::optional<CLibraryThread> library;
            if (c.byThread) {
                library.emplace(c.signal);
                EXPECT_TRUE(library->succeeded);
            } else {
                EXPECT_EQ(::signal(c.signal, SIG_IGN), installed);
            }
            EXPECT_EQ(DispositionOf(c.signal), installed);
            ASSERT_EQ(::kill(::getpid(), c.signal), 0);
            EXPECT_TRUE(SpinUntil([&] { return !heard.numbers.isEmpty(); }));
            EXPECT_EQ(heard.numbers, QList<int>{c.signal});
            EXPECT_FALSE(heard.offThread);

            struct sigaction other = {};
            other.sa_handler = SIG_IGN;
            struct sigaction otherBefore = {};
            ASSERT_EQ(::sigaction(SIGUSR1, &other, &otherBefore), 0);
            EXPECT_EQ(DispositionOf(SIGUSR1), SIG_IGN);
            ::sigaction(SIGUSR1, &otherBefore, nullptr);
        }
        EXPECT_EQ(DispositionOf(c.signal), before);
        const sighandler_t previous = ::signal(c.signal, SIG_IGN);
        EXPECT_EQ(DispositionOf(c.signal), SIG_IGN);
        ::signal(c.signal, previous);
    }
}

// A call of the process's sigaction or signal that comes before the load-time look-up of the C library's (from an
// initializer that runs before the program's, or in a program linked statically) looks it up then: each call
// does what it would have done after the look-up, with the handling installed and without.
TEST(TerminationSignalsTest, CallsBeforeTheLoadTimeLookUpFindTheLibrarysDefinitions)
{
    // The tests after it start children with vfork semantics, which must find the definitions looked up.
    const auto foundAgain = qScopeGuard([] { CTerminationSignals::LookUpNextDefinitions(); });
    const auto viaSigaction = [](int signal, sighandler_t handler) {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        struct sigaction previous = {};
        return ::sigaction(signal, &action, &previous) == 0 ? previous.sa_handler : SIG_ERR;
    };
    const auto viaSignal = [](int signal, sighandler_t handler) { return ::signal(signal, handler); };
    const struct
    {
        const char* name;
        std::function<sighandler_t(int, sighandler_t)> set;
        int signal;
        bool held;
    } cases[] = {
        {"sigaction of another signal", viaSigaction, SIGUSR1, false},
        {"signal of another signal", viaSignal, SIGUSR1, false},
        {"sigaction of SIGTERM without the handling", viaSigaction, SIGTERM, false},
        {"sigaction of SIGTERM while it is held", viaSigaction, SIGTERM, true},
        {"signal of SIGHUP while it is held", viaSignal, SIGHUP, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHeard heard;
        std::optional<CTerminationSignals> catcher;
        if (c.held)
            catcher.emplace(heard.Handler());
        const sighandler_t before = DispositionOf(c.signal);

        CTerminationSignals::ForgetNextDefinitions();
        EXPECT_EQ(c.set(c.signal, SIG_IGN), before);
        EXPECT_EQ(DispositionOf(c.signal), c.held ? before : SIG_IGN);
        CTerminationSignals::ForgetNextDefinitions();
        EXPECT_EQ(c.set(c.signal, before), c.held ? before : SIG_IGN);
        EXPECT_EQ(DispositionOf(c.signal), before);
        if (c.held) {
            ASSERT_EQ(::kill(::getpid(), c.signal), 0);
            EXPECT_TRUE(SpinUntil([&] { return !heard.numbers.isEmpty(); }));
            EXPECT_EQ(heard.numbers, QList<int>{c.signal});
        }
    }
}

// Threads that set and ask for dispositions while the definitions are forgotten again and again: every call finds
// them, and none goes through a definition half found.
TEST(TerminationSignalsTest, BurstsOfCallsWhileTheDefinitionsAreLookedUpAgain)
{
    const auto foundAgain = qScopeGuard([] { CTerminationSignals::LookUpNextDefinitions(); });
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> calls{0};
    ASSERT_NE(::signal(SIGUSR2, SIG_IGN), SIG_ERR);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([i, &stop, &failures, &calls] {
            for (int turn = 0; !stop || turn < 100; ++turn) {
                const bool ok =
                    (i + turn) % 2 ? ::signal(SIGUSR2, SIG_IGN) == SIG_IGN : DispositionOf(SIGUSR2) == SIG_IGN;
                failures += ok ? 0 : 1;
                ++calls;
            }
        });
    }
    std::mt19937 random(2024);
    while (calls < 20000) {
        CTerminationSignals::ForgetNextDefinitions();
        for (int spin = int(random() % 64); spin > 0; --spin)
            std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    stop = true;
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(failures, 0);
    ::signal(SIGUSR2, SIG_DFL);
}

// Children started through QProcess (vfork semantics: the child resets signals on the parent's memory) before the
// handling was ever installed in this process, and while it is: the parent goes on and each child runs.
// Not under ThreadSanitizer: such a child runs the sanitizer's intercepted calls on the parent's memory, and each
// leaves the sanitizer's count of the parent's main thread's intercepted calls off by one, after which the
// signals of the tests after it in the same process are lost inside the sanitizer. The handling's threads take no
// part here, so there is no race for it to find.
TEST(TerminationSignalsTest, ChildrenStartedWithVforkBeforeAndDuringTheHandlingRun)
{
#ifdef PELLARY_TSAN_BUILD
    GTEST_SKIP() << "ThreadSanitizer takes a child started with vfork semantics for a fork";
#endif
    const auto startChildren = [] {
        for (int i = 0; i < 20; ++i) {
            QProcess child;
            child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 7")});
            ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 7);
        }
    };
    startChildren();
    CHeard heard;
    CTerminationSignals catcher(heard.Handler());
    startChildren();
}

// A copy of the process made by fork sets the termination signals' dispositions as it likes.
TEST(TerminationSignalsTest, AForkedCopySetsItsOwnDispositions)
{
    CHeard heard;
    CTerminationSignals catcher(heard.Handler());
    for (const int signal : TerminationSignals) {
        SCOPED_TRACE(signal);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(signal, SIG_IGN);
            ::_exit(DispositionOf(signal) == SIG_IGN ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_NE(DispositionOf(SIGTERM), SIG_IGN);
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

// Thousands of signals that come while the event loop does not run lose none: the signals of each kind that came
// meanwhile become one call, and the last signal sent is heard as well.
TEST(TerminationSignalsTest, BurstsWhileTheLoopDoesNotRunLoseNoSignal)
{
    CHeard heard;
    CTerminationSignals catcher(heard.Handler());
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(::kill(::getpid(), i % 2 ? SIGTERM : SIGINT), 0);
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    EXPECT_TRUE(SpinUntil([&] { return heard.numbers.contains(SIGHUP); }));
    EXPECT_EQ(heard.numbers, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
    EXPECT_FALSE(heard.offThread);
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
            SendInBurst(random() % 2 ? SIGTERM : SIGINT);
            if (random() % 16 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        }
        SendInBurst(SIGHUP);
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

// Threads of libraries that keep resetting the termination signals to their default, with masks that let only
// their signal through, and now and then take it themselves, while signals come in bursts from another thread:
// none ends the process, every call is on the loop's thread and names a signal that was sent, and a signal sent
// after the burst is heard once.
TEST(TerminationSignalsTest, BurstsWhileLibrariesResetTheSignalsInTheirThreads)
{
    CHeard heard;
    CTerminationSignals catcher(heard.Handler());
    std::atomic<bool> stop{false};
    std::vector<std::thread> libraries;
    for (const int signal : {SIGTERM, SIGINT, SIGTERM}) {
        libraries.emplace_back([signal, &stop] {
            sigset_t mask;
            sigfillset(&mask);
            sigdelset(&mask, signal);
            ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
            struct sigaction action = {};
            action.sa_handler = SIG_DFL;
            for (int turn = 1; !stop; ++turn) {
                ::sigaction(signal, &action, nullptr);
                ::signal(signal, SIG_DFL);
                if (turn % 64 == 0)
                    ::pthread_kill(::pthread_self(), signal);
                std::this_thread::yield();
            }
        });
    }
    const auto joined = qScopeGuard([&] {
        stop = true;
        for (std::thread& library : libraries)
            library.join();
    });
    std::atomic<bool> sent{false};
    std::thread sender([&sent] {
        std::mt19937 random(815);
        for (int i = 0; i < 3000; ++i) {
            SendInBurst(random() % 2 ? SIGTERM : SIGINT);
            if (random() % 16 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        }
        sent = true;
    });
    const bool burstSent = SpinUntil([&] { return sent.load(); }, 5 * 60 * 1000);
    sender.join();
    ASSERT_TRUE(burstSent);
    // The burst may be over before the loop took any of it.
    EXPECT_TRUE(SpinUntil([&] { return !heard.numbers.isEmpty(); }));
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    EXPECT_TRUE(SpinUntil([&] { return heard.numbers.contains(SIGHUP); }));
    EXPECT_FALSE(heard.offThread);
    for (const int signal : heard.numbers)
        EXPECT_TRUE(signal == SIGTERM || signal == SIGINT || signal == SIGHUP) << signal;
    EXPECT_EQ(heard.numbers.count(SIGHUP), 1);
}
