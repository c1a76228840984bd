#include "Platform/Scripting/ScriptThread.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/ScriptWatchdog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PY_SPIN_PAUSE() _mm_pause()
#else
#define PY_SPIN_PAUSE() std::this_thread::yield()
#endif

namespace
{
// How long a waiting thread watches for the other's answer before it sleeps: long enough for the script's
// code between two host calls, so that a loop of host calls passes the baton without waking threads. Only
// where the process may run on more than one processor: on one, the other thread cannot answer while this
// one watches, and every pass of the baton would cost the whole watch.
constexpr std::chrono::microseconds kSpin{50};

std::chrono::microseconds SpinTime()
{
    return QThread::idealThreadCount() > 1 ? kSpin : std::chrono::microseconds(0);
}
} // namespace

CScriptThread& CScriptThread::Instance()
{
    static CScriptThread thread;
    return thread;
}

CScriptThread::CScriptThread() : m_spin(SpinTime()), m_thread([this] { Main(); })
{
}

CScriptThread::~CScriptThread()
{
    m_quit.store(true);
    Signal();
    m_thread.join();
    ReleaseHostObjects();
}

void CScriptThread::Signal()
{
    m_signal.fetch_add(1, std::memory_order_release);
    m_signal.notify_all();
}

template <class Ready>
void CScriptThread::Wait(const Ready& ready)
{
    const auto until = std::chrono::steady_clock::now() + m_spin;
    for (int i = 0; m_spin.count() > 0 && !ready(); ++i) {
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until)
            break;
        PY_SPIN_PAUSE();
    }
    for (;;) {
        const uint32_t seen = m_signal.load(std::memory_order_acquire);
        if (ready())
            return;
        m_signal.wait(seen, std::memory_order_acquire);
    }
}

void CScriptThread::Execute(CTask& task)
{
    try {
        task.call(task.work);
    } catch (...) {
        task.error = std::current_exception();
    }
}

void CScriptThread::Main()
{
    for (;;) {
        Wait([this] { return m_quit.load() || m_hasPosted.load() || m_toScript.load(std::memory_order_acquire); });
        RunPosted();
        CTask* task = m_toScript.exchange(nullptr, std::memory_order_acq_rel);
        if (!task) {
            if (m_quit.load())
                break;
            continue;
        }
        Execute(*task);
        RunPosted();
        task->done.store(true, std::memory_order_release);
        Signal();
    }
}

void CScriptThread::RunPosted()
{
    if (m_hasPosted.exchange(false)) {
        std::vector<std::function<void()>> posted;
        {
            const std::lock_guard lock(m_releaseMutex);
            posted.swap(m_posted);
        }
        for (const auto& work : posted)
            work();
    }
    // The engines' garbage collector deletes the objects it let go of later; here, between runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CScriptThread::Post(std::function<void()> work)
{
    {
        const std::lock_guard lock(m_releaseMutex);
        m_posted.push_back(std::move(work));
    }
    m_hasPosted.store(true);
    Signal();
}

bool CScriptThread::CanRun() const
{
    return IsCurrent() || m_host.load() != std::this_thread::get_id() || m_hostCalls.load() > 0;
}

void CScriptThread::ToScript(CTask& task)
{
    if (IsCurrent()) {
        task.call(task.work);
        return;
    }
    if (!CanRun())
        GenerateCheck(QStringLiteral("ERR_PY_SCRIPT_NESTED_TOO_DEEP"));
    const std::lock_guard conversation(m_conversation);
    const std::thread::id outerHost = m_host.exchange(std::this_thread::get_id());
    const int outerHostCalls = m_hostCalls.exchange(0);
    // A poll asked for as the last run ended is not this run's.
    if (outerHost == std::thread::id())
        m_pollDue.store(false);
    m_toScript.store(&task, std::memory_order_release);
    Signal();
    // The task runs on the script thread's stack until it is done, and may need this thread's service to get
    // there: what this thread's own work raises meanwhile waits for the task's end.
    std::exception_ptr hostError;
    for (;;) {
        Wait([&] {
            return task.done.load(std::memory_order_acquire) || m_toHost.load(std::memory_order_acquire) ||
                   m_pollDue.load(std::memory_order_relaxed);
        });
        if (task.done.load(std::memory_order_acquire))
            break;
        if (CTask* call = m_toHost.exchange(nullptr, std::memory_order_acq_rel)) {
            m_hostCalls.fetch_add(1);
            Execute(*call);
            m_hostCalls.fetch_sub(1);
            call->done.store(true, std::memory_order_release);
            Signal();
            continue;
        }
        if (m_pollDue.exchange(false)) {
            try {
                ScriptBusyPoll();
            } catch (...) {
                if (!hostError)
                    hostError = std::current_exception();
            }
        }
    }
    m_hostCalls.store(outerHostCalls);
    m_host.store(outerHost);
    ReleaseHostObjects();
    if (hostError)
        std::rethrow_exception(hostError);
    if (task.error)
        std::rethrow_exception(task.error);
}

void CScriptThread::ToHost(CTask& task)
{
    if (!IsCurrent()) {
        task.call(task.work);
        return;
    }
    // Only the host's own run may come between a host call and its answer, never a second call.
    CTask* waiting = nullptr;
    const bool posted = m_toHost.compare_exchange_strong(waiting, &task, std::memory_order_acq_rel);
    PY_ASSERT(posted);
    Signal();
    for (;;) {
        Wait([&] { return task.done.load(std::memory_order_acquire) || m_toScript.load(std::memory_order_acquire); });
        if (task.done.load(std::memory_order_acquire))
            break;
        if (CTask* nested = m_toScript.exchange(nullptr, std::memory_order_acq_rel)) {
            Execute(*nested);
            nested->done.store(true, std::memory_order_release);
            Signal();
        }
    }
    if (task.error)
        std::rethrow_exception(task.error);
}

void CScriptThread::RequestPoll()
{
    m_pollDue.store(true);
    Signal();
}

void CScriptThread::ReleaseOnHost(CPtr<IObject> object)
{
    if (!IsCurrent() || !object)
        return;
    const std::lock_guard lock(m_releaseMutex);
    m_releases.push_back(std::move(object));
}

void CScriptThread::ReleaseHostObjects()
{
    std::vector<CPtr<IObject>> releases;
    {
        const std::lock_guard lock(m_releaseMutex);
        releases.swap(m_releases);
    }
}
