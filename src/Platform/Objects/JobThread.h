#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// Runs jobs one after the other, in the order they were started, on a thread of its own while the caller
// goes on. The thread is started once and kept, so that a job begins as soon as the one before it has
// ended. The jobs are steps of one sequence: once one fails, the jobs started before its failure was
// waited for are dropped without running. All calls come from one thread.
class CJobThread
{
public:
    CJobThread();
    CJobThread(const CJobThread&) = delete;
    CJobThread& operator=(const CJobThread&) = delete;
    // Drops the jobs not begun, waits for the running one and ends the thread.
    ~CJobThread();

    void Start(std::function<void()> job);
    // The jobs started and not yet waited for (dropped ones no longer count).
    int32_t GetJobCount() const { return m_count; }
    // Waits until the oldest job not yet waited for has ended and raises what it raised; a failure also
    // drops the jobs behind it. Without a job, an internal error.
    void WaitForFirst();
    // Waits until no job runs or waits to run; what they raised is kept for WaitForFirst.
    void WaitUntilIdle();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Jobs waiting to run, and the outcomes of the ended ones not yet waited for (null: success).
    std::deque<std::function<void()>> m_waiting;
    std::deque<std::exception_ptr> m_ended;
    bool m_running = false;
    // Set from a failure until it has been waited for; jobs started meanwhile are dropped.
    bool m_broken = false;
    int32_t m_dropped = 0;
    bool m_stopping = false;
    int32_t m_count = 0;
    std::thread m_thread;
};
