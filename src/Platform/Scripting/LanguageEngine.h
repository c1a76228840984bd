#pragma once

#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/ScriptWatchdog.h"

// A script error as an engine reports it: the engine's source and description and, when known, the
// zero-based line and character position.
struct CScriptEngineError
{
    CUnicodeString source;
    CUnicodeString description;
    int line = -1;
    int column = -1;
};

// What an engine asks of the host that runs it. Called on the thread that runs the script.
class IScriptEngineSite : public virtual IObject
{
public:
    // The object of a named item that the engine was told of; null when the host has none of that name.
    virtual CPtr<IDispatch> GetNamedItem(const CUnicodeString& name) = 0;
    // Builds the text of a script error and leaves it in the thread's error information.
    virtual void OnScriptError(const CScriptEngineError& error) = 0;
    // The run was stopped at its deadline or by the operator: leaves the error that says which in the thread's
    // error information.
    virtual void OnScriptTimeout() = 0;
    // The deadline armed for the run that is starting, which takes it: a run that finds none armed runs
    // within the deadline of the run it is nested in, or without one.
    virtual ScriptDeadline TakeDeadline() = 0;
    // Whether scripts of this site may open windows (MsgBox, InputBox); not in the background helper.
    virtual bool HasUserInterface() const { return false; }
};

// One script engine of one language. A failing parse or run leaves its text in the thread's error
// information through the site and raises a COM exception that carries the same text.
class ILanguageEngine : public virtual IObject
{
public:
    // Compiles code as a procedure whose default member runs it with its one argument as `this`, so that
    // the code names the argument's members without qualification.
    virtual CPtr<IDispatch> ParseProcedure(const CUnicodeString& name, const CUnicodeString& code) = 0;
    // Runs global code (in an engine made to check only: checks it) and gives the engine's global object.
    virtual CPtr<IDispatch> ParseScriptText(const CUnicodeString& code) = 0;
    // Makes a named item of the site visible to the code as a global name.
    virtual void AddNamedItem(const CUnicodeString& name) = 0;
    // Removes a global name (compared without regard to case).
    virtual void DeleteMember(const CUnicodeString& name) = 0;
};

// An engine of the language ("JavaScript" or "JScript", "VBScript"); a language without an engine raises
// the check error ERR_PY_SCRIPT_LANGUAGE_NOT_AVAILABLE. An engine made to check only
// compiles code without running it.
CPtr<ILanguageEngine> CreateLanguageEngine(const CUnicodeString& language, const CPtr<IScriptEngineSite>& site,
                                           bool checkOnly);
// How many engines of the language ("JavaScript" also counts "JScript") this process has made.
int64_t CreatedLanguageEngineCount(const CUnicodeString& language);
// The languages that have an engine.
QStringList AvailableScriptLanguages();

// Raises the failure of a script run (CScriptFailure) with the text that the site left, the description the
// script's error was raised with (none: the site's text) and the result code that carries the script's own
// error to its caller.
[[noreturn]] void ThrowScriptFailure(int32_t hresult = HResult::DISP_E_EXCEPTION,
                                     const CUnicodeString& description = {});
