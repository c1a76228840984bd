#pragma once

#include "Platform/Objects/Exceptions.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace Imbrel
{
// The one thread that makes every SANE call of the process. SANE is started (sane_init) when the first
// user acquires the worker and ended (sane_exit) when the last one lets it go; the next user starts it
// afresh, which reads the SANE configuration again. Tasks run one after another in the order given.
class CSaneWorker
{
public:
    // The running worker, started when there is none; a failing sane_init raises "ERR_SCANNER_SERVICE".
    // Must not be called on the worker.
    static std::shared_ptr<CSaneWorker> Acquire();

    CSaneWorker(const CSaneWorker&) = delete;
    CSaneWorker& operator=(const CSaneWorker&) = delete;

    // Runs the function on the worker after the tasks given before, waits for it and gives its result;
    // what it throws is thrown here.
    template <class Function>
    auto Call(Function&& function) -> std::invoke_result_t<Function>
    {
        PY_ASSERT(!IsCurrentThread());
        using TResult = std::invoke_result_t<Function>;
        auto task = std::make_shared<std::packaged_task<TResult()>>(std::forward<Function>(function));
        std::future<TResult> result = task->get_future();
        Post([task] { (*task)(); });
        return result.get();
    }

    // Runs the task on the worker after the tasks given before, without waiting. The task must not throw.
    void Post(std::function<void()> task);

    bool IsCurrentThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    class CRegistry;

    CSaneWorker();
    ~CSaneWorker();
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    bool m_saneStarted = false;
    // Last: the thread starts when everything else is ready.
    std::thread m_thread;
};
} // namespace Imbrel
