#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/UnicodeString.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

#include <sane/sane.h>

namespace Imbrel
{
// The one thread that makes every SANE call of the process. SANE is started (sane_init) when the first
// user acquires the worker and ended (sane_exit) when the last one lets it go; the next user starts it
// afresh, which reads the SANE configuration again. Tasks run one after another in the order given.
//
// A device that stops answering keeps the worker inside one SANE call. Nobody waits for the worker while it
// has been inside one call for longer than the answer deadline: such a wait gives up with
// "ERR_SCANNER_NOT_RESPONDING" (or "ERR_SCANNER_SERVICE_NOT_RESPONDING" when no device is named), and one
// that finds the worker stuck already tells that scanning needs a restart of the program unless the device
// answers again ("ERR_SCANNER_STILL_NOT_RESPONDING", "ERR_SCANNER_SERVICE_STILL_NOT_RESPONDING"). The worker
// carries on once the call returns; a worker let go while it is stuck ends on its own then, and the next
// worker starts SANE only after that: a start that gives up meanwhile tells what a wait that finds the worker
// stuck tells.
//
// The worker's thread has a name of its own, which the threads that backends start from it take on
// (CBackendThreads).
class CSaneWorker
{
public:
    using TDuration = std::chrono::steady_clock::duration;

    // The running worker, started when there is none; a failing sane_init raises "ERR_SCANNER_SERVICE".
    // Must not be called on the worker.
    static std::shared_ptr<CSaneWorker> Acquire();

    // How long one SANE call may take before its device counts as not answering: two minutes, for a lamp
    // may take a minute to warm up. For all workers, at once.
    static std::chrono::milliseconds AnswerDeadline();
    static void SetAnswerDeadline(std::chrono::milliseconds deadline);

    CSaneWorker(const CSaneWorker&) = delete;
    CSaneWorker& operator=(const CSaneWorker&) = delete;

    // Runs the function on the worker after the tasks given before, waits for it and gives its result;
    // what it throws is thrown here. The function counts as one SANE call. When the worker stops answering,
    // this gives up (naming the device), and the function runs later or not at all: it must own what it uses.
    template <class Function>
    auto Call(Function&& function, const CUnicodeString& deviceName = {}) -> std::invoke_result_t<Function>
    {
        PY_ASSERT(!IsCurrentThread());
        using TResult = std::invoke_result_t<Function>;
        // The call ends before its result is given: whoever has the result finds the worker out of it.
        auto task = std::make_shared<std::packaged_task<TResult()>>(
            [function = std::forward<Function>(function)]() mutable { return AsCall(function); });
        auto givenUp = std::make_shared<std::atomic<bool>>(false);
        std::future<TResult> result = task->get_future();
        const TStall stall = TimeUntilStalled() <= TDuration::zero() ? TStall::Lasting : TStall::Began;
        Post([task, givenUp] {
            if (!givenUp->load())
                (*task)();
        });
        if (!WaitForAnswer(
                [&result](TDuration limit) { return result.wait_for(limit) == std::future_status::ready; })) {
            givenUp->store(true);
            ThrowNotAnswering(deviceName, stall);
        }
        return result.get();
    }

    // Runs the task on the worker after the tasks given before, without waiting. The task must not throw.
    void Post(std::function<void()> task);

    bool IsCurrentThread() const { return std::this_thread::get_id() == m_threadId; }

    // Any thread: the time left before the SANE call the worker is in counts as not answering; zero or less
    // once it does. The whole deadline when the worker is in no call.
    TDuration TimeUntilStalled() const;

    // Whether a device stopped answering while it was waited for, or had stopped before and still does not
    // answer.
    enum class TStall
    {
        Began,
        Lasting,
    };
    // The error of a device (or, without a name, of the SANE service) that does not answer.
    static CCheckException NotAnsweringError(const CUnicodeString& deviceName, TStall stall = TStall::Began);
    [[noreturn]] static void ThrowNotAnswering(const CUnicodeString& deviceName, TStall stall = TStall::Began);

    // On the worker: runs the function as one SANE call (or what stands for the device in tests), for the
    // waits on the worker.
    template <class Function>
    static auto AsCall(Function&& function) -> std::invoke_result_t<Function>
    {
        CCallScope call;
        return std::forward<Function>(function)();
    }

private:
    class CRegistry;
    struct CState;

    // Marks a SANE call while it lives; the outermost of nested ones counts.
    class CCallScope
    {
    public:
        CCallScope();
        ~CCallScope();
        CCallScope(const CCallScope&) = delete;
        CCallScope& operator=(const CCallScope&) = delete;
    };

    CSaneWorker();
    ~CSaneWorker();
    static void Run(const std::shared_ptr<CState>& state);
    static SANE_Status StartSane();
    // Waits with the given function (which waits up to a limit and tells whether what it waits for came) until
    // it succeeds; false once the worker has not answered in time.
    bool WaitForAnswer(const std::function<bool(TDuration)>& waitFor) const;

    // The state of the worker whose thread this is.
    static thread_local CState* s_current;

    // Shared with the thread, which may outlive the worker when it is stuck.
    std::shared_ptr<CState> m_state;
    std::thread m_thread;
    std::thread::id m_threadId;
};
} // namespace Imbrel
