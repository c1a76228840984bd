#include "Platform/Scripting/ScriptWatchdog.h"

#include "Platform/Objects/Exceptions.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The thread that watches the deadlines of the runs in progress; started with the first run.
class CScriptWatchdog
{
public:
    static CScriptWatchdog& Instance()
    {
        static CScriptWatchdog watchdog;
        return watchdog;
    }

    ~CScriptWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Push(CScriptRunFrame* frame)
    {
        std::lock_guard lock(m_mutex);
        if (int(m_frames.size()) >= CScriptRunFrame::kMaxDepth)
            GenerateCheck(QStringLiteral("ERR_PY_SCRIPT_NESTED_TOO_DEEP"));
        if (m_frames.empty())
            m_nextPoll = std::chrono::steady_clock::now() + kScriptBusyAfter;
        if (!m_frames.empty()) {
            const ScriptDeadline& outer = m_frames.back()->m_deadline;
            if (outer && (!frame->m_deadline || *outer < *frame->m_deadline))
                frame->m_deadline = outer;
        }
        m_frames.push_back(frame);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Watch(); });
        m_changed.notify_all();
    }

    void Pop(CScriptRunFrame* frame)
    {
        IScriptBusyHandler* ended = nullptr;
        {
            std::lock_guard lock(m_mutex);
            PY_ASSERT(!m_frames.empty() && m_frames.back() == frame);
            m_frames.pop_back();
            if (frame->m_timedOut) {
                const bool outerStopped =
                    std::any_of(m_frames.begin(), m_frames.end(), [frame](const CScriptRunFrame* f) {
                        return f->m_engineKey == frame->m_engineKey && f->m_timedOut;
                    });
                if (!outerStopped)
                    frame->m_interrupt(false);
            }
            if (m_frames.empty() && std::exchange(m_busy, false))
                ended = m_handler;
        }
        if (ended)
            ended->BusyEnded();
    }

    void SetHandler(IScriptBusyHandler* handler)
    {
        std::lock_guard lock(m_mutex);
        m_handler = handler;
        m_changed.notify_all();
    }

    bool HasHandler()
    {
        std::lock_guard lock(m_mutex);
        return m_handler != nullptr;
    }

    void Poll()
    {
        IScriptBusyHandler* handler = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_frames.empty() || m_polling)
                return;
            handler = m_handler;
            m_busy = handler != nullptr;
            m_polling = true;
        }
        if (handler)
            handler->WhileBusy();
        std::lock_guard lock(m_mutex);
        m_polling = false;
    }

    void StopAll()
    {
        std::lock_guard lock(m_mutex);
        for (CScriptRunFrame* frame : m_frames)
            Stop(*frame);
    }

    bool TimedOut(const CScriptRunFrame* frame)
    {
        std::lock_guard lock(m_mutex);
        return frame->m_timedOut;
    }

private:
    CScriptWatchdog() = default;

    void Watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            ScriptDeadline next;
            for (const CScriptRunFrame* frame : m_frames) {
                if (!frame->m_timedOut && frame->m_deadline && (!next || *frame->m_deadline < *next))
                    next = frame->m_deadline;
            }
            const bool polls = m_handler && !m_frames.empty();
            if (polls && (!next || m_nextPoll < *next))
                next = m_nextPoll;
            if (!next) {
                m_changed.wait(lock);
                continue;
            }
            if (m_changed.wait_until(lock, *next) == std::cv_status::no_timeout)
                continue;
            const auto now = std::chrono::steady_clock::now();
            for (CScriptRunFrame* frame : m_frames) {
                if (!frame->m_timedOut && frame->m_deadline && *frame->m_deadline <= now)
                    Stop(*frame);
            }
            if (polls && m_nextPoll <= now) {
                m_nextPoll = now + kScriptBusyPoll;
                for (CScriptRunFrame* frame : m_frames) {
                    if (frame->m_poll)
                        frame->m_poll();
                }
            }
        }
    }

    static void Stop(CScriptRunFrame& frame)
    {
        if (frame.m_timedOut)
            return;
        frame.m_timedOut = true;
        frame.m_interrupt(true);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CScriptRunFrame*> m_frames;
    std::thread m_thread;
    bool m_stop = false;
    IScriptBusyHandler* m_handler = nullptr;
    // When the engines are next asked to let the handler work; the first time kScriptBusyAfter into the
    // outermost run.
    std::chrono::steady_clock::time_point m_nextPoll;
    bool m_busy = false;
    bool m_polling = false;
};

CScriptRunFrame::CScriptRunFrame(const void* engineKey, InterruptFunction interrupt, ScriptDeadline deadline,
                                 PollFunction poll)
    : m_engineKey(engineKey), m_interrupt(std::move(interrupt)), m_poll(std::move(poll)), m_deadline(deadline)
{
    CScriptWatchdog::Instance().Push(this);
}

CScriptRunFrame::~CScriptRunFrame()
{
    CScriptWatchdog::Instance().Pop(this);
}

bool CScriptRunFrame::TimedOut() const
{
    return CScriptWatchdog::Instance().TimedOut(this);
}

void SetScriptBusyHandler(IScriptBusyHandler* handler)
{
    CScriptWatchdog::Instance().SetHandler(handler);
}

bool ScriptBusyHandlerPresent()
{
    return CScriptWatchdog::Instance().HasHandler();
}

void ScriptBusyPoll()
{
    CScriptWatchdog::Instance().Poll();
}

void StopScriptRuns()
{
    CScriptWatchdog::Instance().StopAll();
}
