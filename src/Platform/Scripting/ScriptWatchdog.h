#pragma once

#include <chrono>
#include <functional>
#include <optional>

using ScriptDeadline = std::optional<std::chrono::steady_clock::time_point>;

// One run of script code while it lasts (a script, a global module, a call into another engine). Runs
// nest; a run never outlives the deadline of the run it is nested in. A watchdog thread stops every run
// whose deadline has passed through the engine's interrupt function, which it calls from its own thread
// (with true to stop, and with false when the stopped run ends). Runs nest at most kMaxDepth deep; a
// deeper one is refused with a check error before it starts.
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

    // Whether the watchdog stopped this run.
    bool TimedOut() const;

private:
    friend class CScriptWatchdog;
    const void* m_engineKey;
    InterruptFunction m_interrupt;
    PollFunction m_poll;
    ScriptDeadline m_deadline;
    bool m_timedOut = false;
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
// Whether a handler is installed: an engine that needs a thread of its own to be polled takes one only where
// one is.
bool ScriptBusyHandlerPresent();
// Called by an engine at the poll that its poll function asked for: lets the handler work.
void ScriptBusyPoll();
// Stops every run in progress as if its deadline had passed: the same error, the same report.
void StopScriptRuns();
