#pragma once

#include "Platform/Objects/Object.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// The thread on which the JScript engines of a program with a window run, so that the window's thread stays
// free to show that a script is running and to stop it, whatever the script's code: an engine that runs at
// full speed has no hook of its own in running code, only its interruption, which may be asked for from any
// thread.
//
// Work passes between the script thread and the thread that asked for it (the host) as a baton: one of them
// runs while the other waits for it and serves what the running one asks of it (the host's objects on the
// host's thread, nested script code on the script thread), so that neither an engine nor a host object is
// ever used by two threads at once. While a run lasts, the waiting host lets the busy handler work when the
// watchdog asks for a poll: the window's paints and the input of its busy window, which reach neither.
class CScriptThread
{
public:
    // The process's script thread, started with the first call.
    static CScriptThread& Instance();
    ~CScriptThread();
    CScriptThread(const CScriptThread&) = delete;
    CScriptThread& operator=(const CScriptThread&) = delete;

    bool IsCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // Runs work on the script thread (at once when called there) while the calling thread waits, serving the
    // work's host calls and polls; the work's exception is raised again on the calling thread, as is one that
    // a poll raised, once the work is done. A host that is polling while its run goes on cannot start
    // another: that raises a check error.
    template <class F>
    auto Run(F&& work) -> std::invoke_result_t<F&>
    {
        return Pass(std::forward<F>(work), &CScriptThread::ToScript);
    }
    // Runs work on the host that waits for the script thread (at once when not called on the script thread).
    template <class F>
    auto RunOnHost(F&& work) -> std::invoke_result_t<F&>
    {
        return Pass(std::forward<F>(work), &CScriptThread::ToHost);
    }

    // Asks the waiting host, from any thread, to call ScriptBusyPoll.
    void RequestPoll();
    // Lets go of a host object on the host's thread: the script thread's engines drop host objects as their
    // garbage is collected, which may be while the host paints.
    void ReleaseOnHost(CPtr<IObject> object);
    // Whether the calling thread may Run now (not while it polls in the middle of a run).
    bool CanRun() const;
    // Runs work on the script thread when it is next between runs (where it cannot be Run now).
    void Post(std::function<void()> work);

private:
    struct CTask
    {
        void (*call)(void*);
        void* work;
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };

    CScriptThread();

    template <class F>
    auto Pass(F&& work, void (CScriptThread::*pass)(CTask&)) -> std::invoke_result_t<F&>
    {
        using Result = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<Result>) {
            CTask task{[](void* w) { (*static_cast<std::remove_reference_t<F>*>(w))(); }, &work, {}};
            (this->*pass)(task);
        } else {
            struct CCarrier
            {
                std::remove_reference_t<F>& work;
                std::optional<Result> result;
            } carrier{work, {}};
            CTask task{[](void* c) {
                           auto& carried = *static_cast<CCarrier*>(c);
                           carried.result.emplace(carried.work());
                       },
                       &carrier,
                       {}};
            (this->*pass)(task);
            return std::move(*carrier.result);
        }
    }

    void ToScript(CTask& task);
    void ToHost(CTask& task);
    void Main();
    void Execute(CTask& task);
    void Signal();
    template <class Ready>
    void Wait(const Ready& ready);
    void ReleaseHostObjects();
    void RunPosted();

    std::atomic<CTask*> m_toScript{nullptr};
    std::atomic<CTask*> m_toHost{nullptr};
    std::atomic<bool> m_pollDue{false};
    std::atomic<bool> m_quit{false};
    std::atomic<uint32_t> m_signal{0};
    // The host in conversation with the script thread; another host waits for it to end.
    std::recursive_mutex m_conversation;
    std::atomic<std::thread::id> m_host{};
    // How many host calls of the script thread the host has taken and not yet answered: while none is, the
    // host only waits or polls, and may not start a run of its own.
    std::atomic<int> m_hostCalls{0};
    std::atomic<int> m_depth{0};
    std::mutex m_releaseMutex;
    std::vector<CPtr<IObject>> m_releases;
    std::atomic<bool> m_hasPosted{false};
    std::vector<std::function<void()>> m_posted;
    // How long a waiting side watches for the other before it sleeps.
    const std::chrono::microseconds m_spin;
    std::thread m_thread;
};
