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
        std::lock_guard lock(m_mutex);
        PY_ASSERT(!m_frames.empty() && m_frames.back() == frame);
        m_frames.pop_back();
        if (frame->m_timedOut) {
            const bool outerStopped = std::any_of(m_frames.begin(), m_frames.end(), [frame](const CScriptRunFrame* f) {
                return f->m_engineKey == frame->m_engineKey && f->m_timedOut;
            });
            if (!outerStopped)
                frame->m_interrupt(false);
        }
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
            if (!next) {
                m_changed.wait(lock);
                continue;
            }
            if (m_changed.wait_until(lock, *next) == std::cv_status::no_timeout)
                continue;
            const auto now = std::chrono::steady_clock::now();
            for (CScriptRunFrame* frame : m_frames) {
                if (!frame->m_timedOut && frame->m_deadline && *frame->m_deadline <= now) {
                    frame->m_timedOut = true;
                    frame->m_interrupt(true);
                }
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CScriptRunFrame*> m_frames;
    std::thread m_thread;
    bool m_stop = false;
};

CScriptRunFrame::CScriptRunFrame(const void* engineKey, InterruptFunction interrupt, ScriptDeadline deadline)
    : m_engineKey(engineKey), m_interrupt(std::move(interrupt)), m_deadline(deadline)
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
