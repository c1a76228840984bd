/*
 * Runs a callback on a detached thread, one run at a time for each owner. Request starts the
 * thread or, while one runs, sets Again, which makes Run loop once more unless the owner has gone.
 * The flags are read and written under the mutex of the shared state.
 */
#include "Services/Process/HeapGiveBackThread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

// Shared by the owner and the thread of the give-back that runs, so that either may end first.
struct CHeapGiveBackThread::CState
{
    explicit CState(std::function<void()> giveBack) : GiveBack(std::move(giveBack)) {}

    const std::function<void()> GiveBack;
    std::mutex Mutex;
    std::condition_variable Idle;
    bool Running = false;
    // Asked for again while one ran.
    bool Again = false;
    bool Abandoned = false;
};

CHeapGiveBackThread::CHeapGiveBackThread(std::function<void()> giveBack)
    : m_state(std::make_shared<CState>(std::move(giveBack)))
{
}

CHeapGiveBackThread::~CHeapGiveBackThread()
{
    const std::lock_guard lock(m_state->Mutex);
    m_state->Abandoned = true;
}

void CHeapGiveBackThread::Request()
{
    const std::lock_guard lock(m_state->Mutex);
    if (m_state->Running) {
        m_state->Again = true;
        return;
    }
    m_state->Running = true;
    try {
        // The thread gets its own copy of the pointer, which keeps the state alive after the
        // owner. It waits at its first lock until Request releases the mutex.
        std::thread(Run, m_state).detach();
    } catch (const std::system_error&) {
        m_state->Running = false;
        m_state->Idle.notify_all();
    }
}

void CHeapGiveBackThread::WaitUntilIdle()
{
    std::unique_lock lock(m_state->Mutex);
    m_state->Idle.wait(lock, [this] { return !m_state->Running; });
}

void CHeapGiveBackThread::Run(const std::shared_ptr<CState>& state)
{
    std::unique_lock lock(state->Mutex);
    do {
        // Cleared before the callback starts, so a request made during it is seen by the loop
        // condition.
        state->Again = false;
        lock.unlock();
        state->GiveBack();
        lock.lock();
    } while (state->Again && !state->Abandoned);
    state->Running = false;
    state->Idle.notify_all();
}
