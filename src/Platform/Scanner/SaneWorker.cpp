#include "Platform/Scanner/SaneWorker.h"

#include "Platform/Scanner/BackendThreads.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <pthread.h>

namespace Imbrel
{
namespace
{
using TClock = std::chrono::steady_clock;
constexpr TClock::rep g_noCall = TClock::rep(0);

std::atomic<int64_t> g_answerDeadlineMs{std::chrono::milliseconds(std::chrono::minutes(2)).count()};

// Held by the thread that has SANE started, from before sane_init to after sane_exit: a worker that was let
// go while stuck in a call still holds it, and the next worker waits for it.
std::mutex g_saneSession;

void* EndAtOnce(void*)
{
    pthread_exit(nullptr);
}

// The C library loads its unwinder when the first thread of the process ends or is cancelled, and holds the
// dynamic loader's locks meanwhile. SANE backends end their reader threads by asynchronous cancellation: a
// reader caught while it loads the unwinder at its own end dies holding those locks, and every later library
// load or thread start of the process waits for ever. Ending a thread here first has the unwinder loaded
// before any SANE thread runs.
void LoadThreadEndSupport()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, EndAtOnce, nullptr) == 0)
            pthread_join(thread, nullptr);
    });
}
} // namespace

struct CSaneWorker::CState
{
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Ended;
    std::deque<std::function<void()>> Tasks;
    bool Stopping = false;
    bool Finished = false;
    // When the SANE call the worker is in began (steady clock), g_noCall outside calls.
    std::atomic<TClock::rep> CallSince{g_noCall};
    // The worker's own: calls within calls, and whether sane_init succeeded.
    int CallDepth = 0;
    bool SaneStarted = false;
    // The worker holds g_saneSession: it no longer waits for an earlier worker let go while stuck.
    std::atomic<bool> HasSession{false};
};

thread_local CSaneWorker::CState* CSaneWorker::s_current = nullptr;

// The process's worker and the number of its users.
class CSaneWorker::CRegistry
{
public:
    static std::shared_ptr<CSaneWorker> Acquire()
    {
        std::lock_guard lock(s_mutex);
        if (!s_worker) {
            auto* worker = new CSaneWorker;
            SANE_Status status = SANE_STATUS_GOOD;
            try {
                status = worker->Call([] { return StartSane(); });
            } catch (const CCheckException&) {
                // SANE stays with the earlier worker while its call lasts.
                const bool earlierStuck = !worker->m_state->HasSession;
                delete worker;
                if (earlierStuck)
                    throw NotAnsweringError({}, TStall::Lasting);
                throw;
            } catch (...) {
                delete worker;
                throw;
            }
            if (status != SANE_STATUS_GOOD) {
                delete worker;
                GenerateCheck(QStringLiteral("ERR_SCANNER_SERVICE"), AnsiToUnicode(sane_strstatus(status)));
            }
            s_worker = worker;
        }
        ++s_users;
        return std::shared_ptr<CSaneWorker>(s_worker, [](CSaneWorker*) { Release(); });
    }

private:
    static void Release()
    {
        std::lock_guard lock(s_mutex);
        if (--s_users > 0)
            return;
        delete s_worker;
        s_worker = nullptr;
    }

    static inline std::mutex s_mutex;
    static inline CSaneWorker* s_worker = nullptr;
    static inline int s_users = 0;
};

std::shared_ptr<CSaneWorker> CSaneWorker::Acquire()
{
    return CRegistry::Acquire();
}

std::chrono::milliseconds CSaneWorker::AnswerDeadline()
{
    return std::chrono::milliseconds(g_answerDeadlineMs.load());
}

void CSaneWorker::SetAnswerDeadline(std::chrono::milliseconds deadline)
{
    g_answerDeadlineMs.store(deadline.count());
}

CSaneWorker::CSaneWorker() : m_state(std::make_shared<CState>())
{
    m_thread = std::thread([state = m_state] { Run(state); });
    m_threadId = m_thread.get_id();
}

// Ends SANE after the tasks still waiting, then the thread; a thread stuck in a call is left to end on its own.
CSaneWorker::~CSaneWorker()
{
    {
        std::lock_guard lock(m_state->Mutex);
        m_state->Stopping = true;
    }
    m_state->Wake.notify_one();
    const bool ended = WaitForAnswer([this](TDuration limit) {
        std::unique_lock lock(m_state->Mutex);
        return m_state->Ended.wait_for(lock, limit, [this] { return m_state->Finished; });
    });
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
}

void CSaneWorker::Post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_state->Mutex);
        m_state->Tasks.push_back(std::move(task));
    }
    m_state->Wake.notify_one();
}

void CSaneWorker::Run(const std::shared_ptr<CState>& state)
{
    s_current = state.get();
    CBackendThreads::NameWorker();
    std::unique_lock<std::mutex> session = AsCall([&state] {
        LoadThreadEndSupport();
        std::unique_lock lock(g_saneSession);
        state->HasSession = true;
        return lock;
    });
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->Mutex);
            state->Wake.wait(lock, [&state] { return state->Stopping || !state->Tasks.empty(); });
            if (state->Tasks.empty())
                break;
            task = std::move(state->Tasks.front());
            state->Tasks.pop_front();
        }
        task();
    }
    if (state->SaneStarted)
        AsCall(sane_exit);
    session.unlock();
    {
        std::lock_guard lock(state->Mutex);
        state->Finished = true;
    }
    state->Ended.notify_all();
    s_current = nullptr;
}

SANE_Status CSaneWorker::StartSane()
{
    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    s_current->SaneStarted = status == SANE_STATUS_GOOD;
    return status;
}

CSaneWorker::TDuration CSaneWorker::TimeUntilStalled() const
{
    const TDuration deadline = AnswerDeadline();
    const TClock::rep since = m_state->CallSince.load();
    if (since == g_noCall)
        return deadline;
    return TClock::time_point(TDuration(since)) + deadline - TClock::now();
}

bool CSaneWorker::WaitForAnswer(const std::function<bool(TDuration)>& waitFor) const
{
    for (;;) {
        const TDuration left = TimeUntilStalled();
        if (waitFor(std::max(left, TDuration::zero())))
            return true;
        if (left <= TDuration::zero())
            return false;
    }
}

CCheckException CSaneWorker::NotAnsweringError(const CUnicodeString& deviceName, TStall stall)
{
    if (stall == TStall::Lasting) {
        if (deviceName.isEmpty())
            return CCheckException(QStringLiteral("ERR_SCANNER_SERVICE_STILL_NOT_RESPONDING"));
        return CCheckException(QStringLiteral("ERR_SCANNER_STILL_NOT_RESPONDING"), {deviceName});
    }
    const CUnicodeString seconds =
        QString::number(std::max<int64_t>(std::chrono::ceil<std::chrono::seconds>(AnswerDeadline()).count(), 1));
    if (deviceName.isEmpty())
        return CCheckException(QStringLiteral("ERR_SCANNER_SERVICE_NOT_RESPONDING"), {seconds});
    return CCheckException(QStringLiteral("ERR_SCANNER_NOT_RESPONDING"), {deviceName, seconds});
}

void CSaneWorker::ThrowNotAnswering(const CUnicodeString& deviceName, TStall stall)
{
    throw NotAnsweringError(deviceName, stall);
}

CSaneWorker::CCallScope::CCallScope()
{
    PY_ASSERT(s_current);
    // Nonzero even at the clock's start.
    if (s_current->CallDepth++ == 0)
        s_current->CallSince.store(std::max<TClock::rep>(TClock::now().time_since_epoch().count(), 1));
}

CSaneWorker::CCallScope::~CCallScope()
{
    if (--s_current->CallDepth == 0)
        s_current->CallSince.store(g_noCall);
}
} // namespace Imbrel
