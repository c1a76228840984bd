#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// When a run must end, and the site that armed it with which time-out. The runs armed by one site share one
// deadline: a run that a site arms while runs of that site are in progress arms it again for them too, so that
// their time counts from the start of the newest run, also after it ended. When the deadline passes, only the
// newest of them is stopped; the runs it was nested in go on, with the whole time-out again from its end. A
// deadline without owner is its run's alone.
struct CScriptDeadline
{
    CScriptDeadline(std::chrono::steady_clock::time_point at, const void* owner = nullptr,
                    std::chrono::milliseconds timeout = {})
        : at(at), owner(owner), timeout(timeout)
    {
    }
    // The time-out from now.
    static CScriptDeadline After(std::chrono::milliseconds timeout, const void* owner)
    {
        return CScriptDeadline(std::chrono::steady_clock::now() + timeout, owner, timeout);
    }

    std::chrono::steady_clock::time_point at;
    const void* owner;
    std::chrono::milliseconds timeout;
};
using ScriptDeadline = std::optional<CScriptDeadline>;

// One run of script code while it lasts (a script, a global module, a call into another engine). Runs
// nest; a run that brings no deadline of its own runs within that of the run it is nested in. A watchdog
// thread stops every run whose deadline has passed through the engine's interrupt function, which it calls
// from its own thread (with true to stop, and with false when the stopped run ends). Runs nest at most
// kMaxDepth deep; a deeper one is refused with a check error before it starts.
class CScriptRunFrame
{
public:
    using InterruptFunction = std::function<void(bool interrupted)>;
    // Asks the engine, from the watchdog's thread, to call ScriptBusyPoll at its next poll.
    using PollFunction = std::function<void()>;
    static constexpr int kMaxDepth = 64;

    // The key names the engine: a nested run of the same engine keeps it stopped while an outer run of it is.
    // An engine without a poll function never lets the window through while it runs.
    CScriptRunFrame(const void* engineKey, InterruptFunction interrupt, ScriptDeadline deadline,
                    PollFunction poll = {});
    ~CScriptRunFrame();
    CScriptRunFrame(const CScriptRunFrame&) = delete;
    CScriptRunFrame& operator=(const CScriptRunFrame&) = delete;

    // Whether the watchdog stopped this run (at its deadline or on the operator's word).
    bool TimedOut() const;

private:
    friend class CScriptWatchdog;
    const void* m_engineKey;
    InterruptFunction m_interrupt;
    PollFunction m_poll;
    ScriptDeadline m_deadline;
    // The run brought a deadline of its site rather than running within that of an outer run.
    bool m_armed = false;
    bool m_timedOut = false;
    bool m_stoppedByOperator = false;
};

// What the program's window does while scripts run long on its thread: it stays painted, shows that a
// script is running and offers to stop it. Called on the scripts' thread.
class IScriptBusyHandler
{
public:
    // Runs have lasted longer than kScriptBusyAfter: called from the engine's polls every kScriptBusyPoll
    // while they last.
    virtual void WhileBusy() = 0;
    // The outermost run ended after WhileBusy was called.
    virtual void BusyEnded() = 0;

protected:
    ~IScriptBusyHandler() = default;
};
inline constexpr std::chrono::milliseconds kScriptBusyAfter{2000};
inline constexpr std::chrono::milliseconds kScriptBusyPoll{100};

// Installs the handler (null removes it); the caller keeps it alive while installed.
void SetScriptBusyHandler(IScriptBusyHandler* handler);
// How long runs last before the handler is called; kScriptBusyAfter unless changed.
void SetScriptBusyAfter(std::chrono::milliseconds after);
// Whether a handler is installed: an engine that needs a thread of its own to be polled takes one only where
// one is.
bool ScriptBusyHandlerPresent();
// Called by an engine at the poll that its poll function asked for: lets the handler work.
void ScriptBusyPoll();
// Whether the handler is working in a poll (on the thread that called ScriptBusyPoll).
bool ScriptBusyPollInProgress();
// Called by host code that waits in the middle of a run while the thread's events go on (a script's Wait), at
// each turn of its wait: lets the handler work when the runs are polled, as an engine's poll would. False once
// the newest run has been stopped (at its deadline, on the operator's word): the wait is to end, and the engine
// then ends the run.
bool ContinueScriptWait();
// Whether any run is in progress.
bool ScriptRunsInProgress();
// Stops every run in progress on the operator's word, as its deadline would.
void StopScriptRuns();
// Whether the stopped run that is reporting its end was stopped by the operator rather than by its deadline.
bool ScriptRunStoppedByOperator();

// Tells whether the operator stopped script runs while it lived: work that runs scripts for item after item
// (the event scripts of an import) ends when the operator stopped one of them.
class CScriptStopNotice
{
public:
    CScriptStopNotice();
    bool OperatorStopped() const;

private:
    uint64_t m_stopsBefore;
};
