/*
 * Keeps a stack of the script runs in progress and stops those whose deadline passes. A run frame
 * enters the stack when constructed and leaves it when destroyed, while a background thread sleeps
 * until the next deadline or poll time and then calls the frames' interrupt or poll functions. The
 * busy handler works on whichever thread calls in to poll, not on the background thread. One mutex
 * guards the stack and is held during interrupt and poll functions, so these must not call back
 * into the functions here; the handler is called with it released.
 */
#include "Platform/Scripting/ScriptWatchdog.h"

#include "Platform/Objects/Exceptions.h"

#include <QScopeGuard>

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
            // Set under the mutex, so that the watching thread cannot miss the change between
            // testing m_stop and starting to wait.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Throws before anything is changed: with 64 runs in progress the 65th is refused, and since
    // its constructor then fails, no Pop follows.
    void Push(CScriptRunFrame* frame)
    {
        std::lock_guard lock(m_mutex);
        if (int(m_frames.size()) >= CScriptRunFrame::kMaxDepth)
            GenerateCheck(QStringLiteral("ERR_PY_SCRIPT_NESTED_TOO_DEEP"));
        // The outermost run starts the busy time afresh and drops a poll request left over from
        // earlier runs.
        if (m_frames.empty()) {
            m_nextPoll = std::chrono::steady_clock::now() + m_busyAfter;
            m_waitPollDue = false;
        }
        if (const ScriptDeadline& armed = frame->m_deadline; armed && armed->owner) {
            frame->m_armed = true;
            // Outer runs of the same site move to the new deadline. With a time-out of 10 s, a run
            // armed at 0 s and one nested in it at 4 s both get 14 s.
            for (CScriptRunFrame* outer : m_frames) {
                if (!outer->m_timedOut && outer->m_deadline && outer->m_deadline->owner == armed->owner)
                    outer->m_deadline = armed;
            }
        } else if (!armed && !m_frames.empty()) {
            // The copy includes the owner, but m_armed stays false, so this run does not shield
            // the outer one: both are stopped when the deadline passes.
            frame->m_deadline = m_frames.back()->m_deadline;
        }
        m_frames.push_back(frame);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Watch(); });
        // The new frame may bring an earlier deadline than the one being waited for, so the thread
        // has to work out its wait again.
        m_changed.notify_all();
    }

    // Frames must end in the reverse order of their start. The interruption is lifted under the
    // mutex with the frame already off the stack, so the watching thread cannot stop it
    // afterwards.
    void Pop(CScriptRunFrame* frame)
    {
        IScriptBusyHandler* ended = nullptr;
        {
            std::lock_guard lock(m_mutex);
            PY_ASSERT(!m_frames.empty() && m_frames.back() == frame);
            m_frames.pop_back();
            if (frame->m_timedOut) {
                m_lastStoppedByOperator = frame->m_stoppedByOperator;
                // Lifting the interruption while an outer run of the same engine is stopped would
                // let that run go on.
                const bool outerStopped =
                    std::any_of(m_frames.begin(), m_frames.end(), [frame](const CScriptRunFrame* f) {
                        return f->m_engineKey == frame->m_engineKey && f->m_timedOut;
                    });
                if (!outerStopped)
                    frame->m_interrupt(false);
                if (frame->m_armed && !frame->m_stoppedByOperator)
                    ArmOuterAgain(*frame->m_deadline);
            }
            // Only a handler that was let work during these runs is told of their end, and only
            // once, because the exchange clears the mark.
            if (m_frames.empty() && std::exchange(m_busy, false))
                ended = m_handler;
        }
        m_changed.notify_all();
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
            // A poll that arrives while the handler is still working does nothing, so WhileBusy is
            // not entered again from within itself.
            if (m_frames.empty() || m_polling)
                return;
            handler = m_handler;
            m_busy = handler != nullptr;
            m_polling = true;
        }
        // Clears the mark also when the handler throws; otherwise every later poll would return at
        // once.
        const auto polled = qScopeGuard([this] {
            std::lock_guard lock(m_mutex);
            m_polling = false;
        });
        if (handler)
            handler->WhileBusy();
    }

    bool Polling()
    {
        std::lock_guard lock(m_mutex);
        return m_polling;
    }

    bool ContinueWait()
    {
        bool poll = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_frames.empty())
                return true;
            if (m_frames.back()->m_timedOut)
                return false;
            poll = std::exchange(m_waitPollDue, false);
        }
        if (poll)
            Poll();
        // Looked at again because the handler may have stopped the runs during the poll.
        std::lock_guard lock(m_mutex);
        return m_frames.empty() || !m_frames.back()->m_timedOut;
    }

    bool RunsInProgress()
    {
        std::lock_guard lock(m_mutex);
        return !m_frames.empty();
    }

    void SetBusyAfter(std::chrono::milliseconds after)
    {
        std::lock_guard lock(m_mutex);
        m_busyAfter = after;
    }

    void StopAll()
    {
        std::lock_guard lock(m_mutex);
        if (m_frames.empty())
            return;
        ++m_operatorStops;
        // Unlike a passed deadline, this stops outer runs along with the nested ones. A run its
        // deadline already stopped keeps that as its cause.
        for (CScriptRunFrame* frame : m_frames) {
            if (!frame->m_timedOut)
                frame->m_stoppedByOperator = true;
            Stop(*frame);
        }
    }

    bool StoppedByOperator()
    {
        std::lock_guard lock(m_mutex);
        // The newest stopped run still on the stack decides; without one, the answer comes from
        // the stopped run that ended last.
        for (auto frame = m_frames.rbegin(); frame != m_frames.rend(); ++frame) {
            if ((*frame)->m_timedOut)
                return (*frame)->m_stoppedByOperator;
        }
        return m_lastStoppedByOperator;
    }

    uint64_t OperatorStops()
    {
        std::lock_guard lock(m_mutex);
        return m_operatorStops;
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
        // The mutex is released only while waiting, so each round computes the earliest time anew
        // from the current frames.
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            std::optional<std::chrono::steady_clock::time_point> next;
            for (size_t i = 0; i < m_frames.size(); ++i) {
                if (Watched(i) && (!next || m_frames[i]->m_deadline->at < *next))
                    next = m_frames[i]->m_deadline->at;
            }
            const bool polls = m_handler && !m_frames.empty();
            if (polls && (!next || m_nextPoll < *next))
                next = m_nextPoll;
            if (!next) {
                m_changed.wait(lock);
                continue;
            }
            // A wake before the time means that frames, handler or m_stop may have changed, or
            // nothing at all; either way the wait is computed again.
            if (m_changed.wait_until(lock, *next) == std::cv_status::no_timeout)
                continue;
            const auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < m_frames.size(); ++i) {
                if (Watched(i) && m_frames[i]->m_deadline->at <= now)
                    Stop(*m_frames[i]);
            }
            if (polls && m_nextPoll <= now) {
                // Counted from now rather than from the missed time, so a late wake does not cause
                // a burst of polls.
                m_nextPoll = now + kScriptBusyPoll;
                m_waitPollDue = true;
                for (CScriptRunFrame* frame : m_frames) {
                    if (frame->m_poll)
                        frame->m_poll();
                }
            }
        }
    }

    // Whether the deadline of the frame at the index may stop it: not while a run nested in it armed its site's
    // deadline, which stops that run in its place.
    bool Watched(size_t index) const
    {
        const CScriptRunFrame* frame = m_frames[index];
        if (frame->m_timedOut || !frame->m_deadline)
            return false;
        const void* owner = frame->m_deadline->owner;
        // A nested armed run counts even after it was stopped, until it is popped; the outer run
        // is therefore spared while the nested one is still ending.
        return !owner || std::none_of(m_frames.begin() + std::ptrdiff_t(index) + 1, m_frames.end(),
                                      [owner](const CScriptRunFrame* inner) {
                                          return inner->m_armed && inner->m_deadline->owner == owner;
                                      });
    }

    // A run that its site's deadline stopped has ended: the runs of that site it was nested in get the whole
    // time-out again.
    void ArmOuterAgain(const CScriptDeadline& stopped)
    {
        // A run with a time-out of 5 s that ends at 12 s leaves its outer runs a deadline of 17 s.
        const CScriptDeadline again = CScriptDeadline::After(stopped.timeout, stopped.owner);
        for (CScriptRunFrame* outer : m_frames) {
            if (!outer->m_timedOut && outer->m_deadline && outer->m_deadline->owner == stopped.owner)
                outer->m_deadline = again;
        }
    }

    static void Stop(CScriptRunFrame& frame)
    {
        // Each frame is interrupted at most once, whether the deadline or the operator comes
        // first.
        if (frame.m_timedOut)
            return;
        frame.m_timedOut = true;
        frame.m_interrupt(true);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Outermost run first, newest last. The frames are not owned: each removes itself in its
    // destructor.
    std::vector<CScriptRunFrame*> m_frames;
    std::thread m_thread;
    bool m_stop = false;
    IScriptBusyHandler* m_handler = nullptr;
    // When the engines are next asked to let the handler work; the first time m_busyAfter into the
    // outermost run.
    std::chrono::steady_clock::time_point m_nextPoll;
    std::chrono::milliseconds m_busyAfter = kScriptBusyAfter;
    // WhileBusy was due in these runs, so BusyEnded is owed when the last one ends.
    bool m_busy = false;
    bool m_polling = false;
    // The runs were polled since a waiting host last let the handler work.
    bool m_waitPollDue = false;
    // The cause of the stopped run that ended last, for an engine that reports after its run's end.
    bool m_lastStoppedByOperator = false;
    // Grows with each stop that met a run in progress and is never reset, so two readings that
    // differ show a stop between them.
    uint64_t m_operatorStops = 0;
};

CScriptRunFrame::CScriptRunFrame(const void* engineKey, InterruptFunction interrupt, ScriptDeadline deadline,
                                 PollFunction poll)
    : m_engineKey(engineKey), m_interrupt(std::move(interrupt)), m_poll(std::move(poll)), m_deadline(deadline)
{
    // Comes after the members are set, since the watching thread may use the frame as soon as it
    // is on the stack.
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

void SetScriptBusyAfter(std::chrono::milliseconds after)
{
    CScriptWatchdog::Instance().SetBusyAfter(after);
}

void ScriptBusyPoll()
{
    CScriptWatchdog::Instance().Poll();
}

bool ScriptBusyPollInProgress()
{
    return CScriptWatchdog::Instance().Polling();
}

bool ContinueScriptWait()
{
    return CScriptWatchdog::Instance().ContinueWait();
}

bool ScriptRunsInProgress()
{
    return CScriptWatchdog::Instance().RunsInProgress();
}

void StopScriptRuns()
{
    CScriptWatchdog::Instance().StopAll();
}

bool ScriptRunStoppedByOperator()
{
    return CScriptWatchdog::Instance().StoppedByOperator();
}

CScriptStopNotice::CScriptStopNotice() : m_stopsBefore(CScriptWatchdog::Instance().OperatorStops())
{
}

bool CScriptStopNotice::OperatorStopped() const
{
    return CScriptWatchdog::Instance().OperatorStops() != m_stopsBefore;
}
