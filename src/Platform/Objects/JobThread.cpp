/*
 * Hands jobs from the calling thread to one worker through m_waiting and brings their outcomes
 * back through m_ended, both guarded by m_mutex. Run takes a job out, executes it unlocked and
 * appends its outcome, which WaitForFirst later removes from the front. One condition variable
 * serves waits in both directions, so changes are announced with notify_all.
 */
#include "Platform/Objects/JobThread.h"

#include "Platform/Objects/Exceptions.h"

#include <utility>

CJobThread::CJobThread() : m_thread([this] { Run(); })
{
}

CJobThread::~CJobThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.clear();
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CJobThread::Start(std::function<void()> job)
{
    PY_ASSERT(job);
    {
        const std::lock_guard lock(m_mutex);
        if (m_broken)
            ++m_dropped;
        else
            m_waiting.push_back(std::move(job));
    }
    // Counts a dropped job too, because WaitForFirst subtracts m_dropped when it takes the
    // failure.
    ++m_count;
    m_changed.notify_all();
}

void CJobThread::WaitForFirst()
{
    PY_ASSERT(m_count > 0);
    std::exception_ptr failure;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ended.empty(); });
        failure = m_ended.front();
        m_ended.pop_front();
        --m_count;
        if (failure) {
            // If three jobs are started and the first fails, m_count goes from 3 to 2, then the
            // two dropped ones bring it to 0.
            m_count -= std::exchange(m_dropped, 0);
            m_broken = false;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void CJobThread::WaitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.empty() && !m_running; });
}

void CJobThread::Run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_stopping; });
        if (m_waiting.empty())
            return;
        std::function<void()> job = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_running = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // Destroys what the job captured while unlocked, before its end is announced.
        job = nullptr;
        lock.lock();
        m_running = false;
        m_ended.push_back(failure);
        if (failure) {
            m_broken = true;
            m_dropped += int32_t(m_waiting.size());
            m_waiting.clear();
        }
        m_changed.notify_all();
    }
}
