/*
 * Carries a poll request to running script code: the returned function raises a flag, the engine
 * reads it through pauseAtNextOpportunity, and maybeBreakAtInstruction lowers it and runs
 * ScriptBusyPoll on the thread that runs the script.
 */
#include "Platform/Scripting/JScriptPolls.h"

#include <QJSEngine>
#include <private/qv4debugging_p.h>
#include <private/qv4engine_p.h>

#include <atomic>

#if !QT_CONFIG(qml_debug)
#error "The polls of JScript runs need QtQml's debugger interface (the qml_debug feature)"
#endif

namespace
{
class CPollingDebugger final : public QV4::Debugging::Debugger
{
public:
    void RequestPoll() { m_due.store(true, std::memory_order_relaxed); }

    bool pauseAtNextOpportunity() const override { return m_due.load(std::memory_order_relaxed); }
    void maybeBreakAtInstruction() override
    {
        // Lowered before the poll, so that a request raised while the poll runs is kept for the
        // next stop.
        m_due.store(false, std::memory_order_relaxed);
        ScriptBusyPoll();
    }
    void enteringFunction() override {}
    void leavingFunction(const QV4::ReturnedValue&) override {}
    void aboutToThrow() override {}

private:
    std::atomic<bool> m_due{false};
};
} // namespace

CScriptRunFrame::PollFunction InstallScriptPolls(QJSEngine& engine)
{
    auto* debugger = new CPollingDebugger;
    engine.handle()->setDebugger(debugger);
    // The function holds a bare pointer to a debugger that the engine owns, so it must not be
    // called once the engine is gone.
    return [debugger] { debugger->RequestPoll(); };
}
