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
    static constexpr int kMaxDepth = 64;

    // The key names the engine: a nested run of the same engine keeps it stopped while an outer run of it is.
    CScriptRunFrame(const void* engineKey, InterruptFunction interrupt, ScriptDeadline deadline);
    ~CScriptRunFrame();
    CScriptRunFrame(const CScriptRunFrame&) = delete;
    CScriptRunFrame& operator=(const CScriptRunFrame&) = delete;

    // Whether the watchdog stopped this run.
    bool TimedOut() const;

private:
    friend class CScriptWatchdog;
    const void* m_engineKey;
    InterruptFunction m_interrupt;
    ScriptDeadline m_deadline;
    bool m_timedOut = false;
};
