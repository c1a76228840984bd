#pragma once

#include "Platform/Scripting/LanguageEngine.h"

class CVBInterpreter;
struct CVBProgram;
struct CVBSyntaxError;
class CVBRuntimeError;

// The VBScript engine: our own interpreter (VBLexer, VBParser, VBInterpreter) behind the engine interface.
// Every call from the host is one run within the site's deadline; its errors reach the site with their
// line and position.
class CVBScriptEngine : public ILanguageEngine
{
public:
    CVBScriptEngine(const CPtr<IScriptEngineSite>& site, bool checkOnly);
    ~CVBScriptEngine() override;
    CVBScriptEngine(const CVBScriptEngine&) = delete;
    CVBScriptEngine& operator=(const CVBScriptEngine&) = delete;

    CPtr<IDispatch> ParseProcedure(const CUnicodeString& name, const CUnicodeString& code) override;
    CPtr<IDispatch> ParseScriptText(const CUnicodeString& code) override;
    void AddNamedItem(const CUnicodeString& name) override;
    void DeleteMember(const CUnicodeString& name) override;

    CVBInterpreter& Interpreter() const { return *m_interpreter; }
    // Runs work as one run of this engine; a failure is reported to the site and raised as the script's failure.
    template <class Work>
    auto Run(Work&& work) -> decltype(work());

private:
    std::unique_ptr<CVBProgram> Parse(const CUnicodeString& code, bool asProcedure);
    [[noreturn]] void Fail(const CVBRuntimeError& error);
    [[noreturn]] void Fail(const CVBSyntaxError& error);
    [[noreturn]] void Stopped();
    class CRunFrame;

    CPtr<IScriptEngineSite> m_site;
    bool m_checkOnly;
    CPtr<CVBInterpreter> m_interpreter;
};
