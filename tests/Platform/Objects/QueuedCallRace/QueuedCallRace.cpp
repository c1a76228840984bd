// A thread queues a call to the main thread, handed over as the program's own queued calls are. "before": the call
// reads a plain value that the thread wrote before it queued the call, which is no race. "after": the thread writes it
// after, which is one that a ThreadSanitizer build must report with the suppressions of the threaded tests, though the
// read runs inside Qt's delivery of the call. The read waits until the thread has written: a call that the main thread
// ran before the thread's queuing returned would otherwise go on the thread, and its going there orders the read before
// the write, which leaves no race to report. "back": the call writes a value it holds, and Qt's reference to the call
// on the queuing thread is the last to go, after the main thread ran it, so that the value goes on the queuing thread,
// which is no race either.
#include "Platform/Objects/ThreadHandover.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
int g_raced = 0;

// The steps of "back", through relaxed atomics, which order nothing for ThreadSanitizer.
enum Step
{
    Queuing,
    Queued,
    Ran
};
std::atomic<int> g_step{Queuing};
std::thread::id g_mainThread;
std::atomic<bool> g_wentOnQueuingThread{false};
// Whether the thread wrote g_raced, through a relaxed atomic too.
std::atomic<bool> g_written{false};

void Write()
{
    g_raced = 1;
    g_written.store(true, std::memory_order_relaxed);
}

// The main thread's event dispatcher in "back": Qt wakes it on the queuing thread once the call is in the
// queue and before it lets go of its reference there, and it waits there until the main thread ran the call.
class CSteppingDispatcher : public QAbstractEventDispatcher
{
public:
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void interrupt() override {}
    void wakeUp() override
    {
        if (std::this_thread::get_id() == g_mainThread)
            return;
        g_step.store(Queued, std::memory_order_relaxed);
        while (g_step.load(std::memory_order_relaxed) != Ran)
            std::this_thread::yield();
    }
};

struct CGoneWhere
{
    void operator()(int* value) const
    {
        g_wentOnQueuingThread.store(std::this_thread::get_id() != g_mainThread, std::memory_order_relaxed);
        delete value;
    }
};

int HandBack(int argc, char** argv)
{
    g_mainThread = std::this_thread::get_id();
    QCoreApplication::setEventDispatcher(new CSteppingDispatcher);
    QCoreApplication application(argc, argv);
    QObject receiver;
    std::thread poster([&receiver] {
        std::unique_ptr<int, CGoneWhere> held(new int(0));
        QMetaObject::invokeMethod(&receiver, HandedOver([held = std::move(held)] { *held = 1; }), Qt::QueuedConnection);
    });
    while (g_step.load(std::memory_order_relaxed) != Queued)
        std::this_thread::yield();
    QCoreApplication::sendPostedEvents();
    g_step.store(Ran, std::memory_order_relaxed);
    poster.join();
    if (!g_wentOnQueuingThread) {
        std::fprintf(stderr, "the call went on the thread that ran it: nothing was checked\n");
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const bool after = argc == 2 && std::strcmp(argv[1], "after") == 0;
    const bool back = argc == 2 && std::strcmp(argv[1], "back") == 0;
    if (argc != 2 || (!after && !back && std::strcmp(argv[1], "before") != 0)) {
        std::fprintf(stderr, "usage: %s before|after|back\n", argv[0]);
        return 2;
    }
    if (back)
        return HandBack(argc, argv);
    QCoreApplication application(argc, argv);
    QObject receiver;
    const auto read = [] {
        while (!g_written.load(std::memory_order_relaxed))
            std::this_thread::yield();
        std::printf("read %d\n", g_raced);
        QCoreApplication::quit();
    };
    std::thread poster([&receiver, &read, after] {
        if (!after)
            Write();
        QMetaObject::invokeMethod(&receiver, HandedOver(read), Qt::QueuedConnection);
        if (after)
            Write();
    });
    const int code = application.exec();
    poster.join();
    return code;
}
