#pragma once

#include "Platform/Scripting/LanguageEngine.h"
#include "Platform/Scripting/ScriptErrorInfo.h"
#include "Platform/Scripting/ScriptThread.h"

#include <QHash>
#include <QJSValue>

#include <memory>

class QJSEngine;
class CJScriptHost;

// The JScript engine over QJSEngine. Dispatch objects reach the code through one bridge: each stands in
// the script as a Proxy whose traps call the object's members by name (without regard to case); script
// objects handed to the host become dispatch objects in turn.
//
// Where a window may show that a script runs (a busy handler is installed when the engine is made), the
// engine lives on the script thread: its code runs there at full speed while the window's thread waits for
// it, and the bridge calls the host's objects and the site on the thread that waits.
class CJScriptEngine : public ILanguageEngine
{
public:
    // Strings and arrays longer than this do not cross from a script to the host.
    static constexpr qsizetype kMaxValueLength = 16 * 1024 * 1024;

    CJScriptEngine(const CPtr<IScriptEngineSite>& site, bool checkOnly);
    ~CJScriptEngine() override;
    CJScriptEngine(const CJScriptEngine&) = delete;
    CJScriptEngine& operator=(const CJScriptEngine&) = delete;

    CPtr<IDispatch> ParseProcedure(const CUnicodeString& name, const CUnicodeString& code) override;
    CPtr<IDispatch> ParseScriptText(const CUnicodeString& code) override;
    void AddNamedItem(const CUnicodeString& name) override;
    void DeleteMember(const CUnicodeString& name) override;

    // Runs work where the engine lives; called there, at once.
    template <class F>
    auto OnEngine(F&& work) -> std::invoke_result_t<F&>
    {
        return m_thread ? m_thread->Run(std::forward<F>(work)) : work();
    }
    // Runs work where the engine's host lives; called there, at once.
    template <class F>
    auto OnHost(F&& work) -> std::invoke_result_t<F&>
    {
        return m_thread ? m_thread->RunOnHost(std::forward<F>(work)) : work();
    }
    // Calls the host from the engine's code: runs call where the host lives, or where the engine runs when
    // the call reaches only free-threaded objects; an error it raises becomes the script exception of the
    // running code, and the answer false.
    template <class F>
    bool HostCall(F&& call, bool freeThreaded = false)
    {
        const auto guarded = [&]() -> std::optional<CScriptErrorInfo> {
            try {
                call();
                return std::nullopt;
            } catch (...) {
                return ScriptErrorFromException(std::current_exception());
            }
        };
        const std::optional<CScriptErrorInfo> error = freeThreaded ? guarded() : OnHost(guarded);
        if (error)
            ThrowIntoScript(*error);
        return !error;
    }
    // Lets go of a host object, where the host lives.
    void ReleaseOnHost(CPtr<IObject> object);
    // Lets go of a script value, where the engine lives (later, where it cannot now).
    void ReleaseValue(QJSValue&& value);

    // Calls a function of this engine as one run: its deadline is the site's, its errors are the site's.
    QJSValue Call(const QJSValue& function, const QJSValue& self, const QJSValueList& args);

    QJSValue ToScript(const CVariant& value);
    CVariant FromScript(const QJSValue& value);
    // Turns the exception that is being handled into a script exception of the running code.
    void ThrowIntoScript(const std::exception_ptr& error);
    void ThrowIntoScript(const CScriptErrorInfo& error);
    IScriptEngineSite& Site() const { return *m_site; }
    QJSEngine& Engine() const { return *m_engine; }

private:
    QJSValue Wrap(const CPtr<IDispatch>& object);
    // Runs one of the prelude's guarded calls ([ok, value or exception]) inside a run frame.
    QJSValue Guarded(const QJSValue& function, const QJSValueList& args);
    // Evaluates a program of script code as one run.
    QJSValue Evaluate(const QString& program);
    // Reports the exception that ended a run to the site and raises the run's failure.
    [[noreturn]] void Fail(const QJSValue& exception);
    // Reports the end of a run at its deadline to the site and raises the run's failure.
    [[noreturn]] void FailTimedOut();

    CPtr<IScriptEngineSite> m_site;
    bool m_checkOnly;
    CScriptThread* m_thread;
    std::unique_ptr<QJSEngine> m_engine;
    CScriptRunFrame::PollFunction m_poll;
    CJScriptHost* m_host;
    QJSValue m_prelude;
    QHash<const void*, int> m_memberKeys;
    // Whether the objects of a members key take arguments for their default member.
    QHash<int, bool> m_callableKeys;
    // The script object of each host object that a run reached, so that a run sees one object for one host
    // object (`a.Item(0) == a.Item(0)`); let go when the outermost run ends.
    QHash<const IDispatch*, QJSValue> m_wrappers;
    // The exception that a failed script run, which the code called, last became, and that run's full text,
    // which the site reports where the exception ends the code's run; let go when the outermost run ends.
    QJSValue m_calledFailure;
    CUnicodeString m_calledFailureMessage;
    int m_runDepth = 0;
    class CRunScope;
    class CRunFrame;
};
