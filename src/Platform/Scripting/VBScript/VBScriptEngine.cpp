/*
 * Runs VBScript text for a host: the text is parsed to a CVBProgram, the interpreter takes it
 * over, and the host gets a dispatch object through which to call in later. Those objects hold the
 * engine by counted pointer, so it outlives the host's own reference. Script code is executed
 * inside Run, which puts it on the large stack under the site's deadline and turns what it throws
 * into a report to the site followed by an exception for the caller. Parsing comes before Run and
 * reports its errors the same way.
 */
#include "Platform/Scripting/VBScript/VBScriptEngine.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"
#include "Platform/Scripting/VBScript/VBStack.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace
{
// A procedure text: its default member runs the code with its one argument as the object whose members
// the code names without qualification.
class CVBProcedureDispatch : public IDispatch
{
public:
    // The program is only referenced and must outlive this object: ParseProcedure passes the one
    // that Declare returned after taking over the parsed tree.
    CVBProcedureDispatch(const CPtr<CVBScriptEngine>& engine, const CVBProgram& program)
        : m_engine(engine), m_program(program)
    {
    }

    DISPID GetIDOfName(const CUnicodeString&) override { return DISPID_UNKNOWN; }
    bool IsPropertyRead(DISPID) override { return false; }
    CVariant Invoke(DISPID id, uint16_t, std::span<CVariant> args) override
    {
        if (id != DISPID_VALUE)
            ThrowCOMException(int32_t(0x80020003));
        // Without an argument self stays null, as it is for script text; further arguments are
        // ignored.
        CPtr<IDispatch> self;
        if (!args.empty())
            self = CPtr<IDispatch>(DispatchOf(args[0].Deref().ObjectValue().Get()));
        // Run keeps the result in an optional, which cannot hold void, hence the 0.
        m_engine->Run([&] {
            m_engine->Interpreter().RunMain(m_program, self.Get());
            return 0;
        });
        return {};
    }

private:
    CPtr<CVBScriptEngine> m_engine;
    const CVBProgram& m_program;
};

// The engine's global scope: its variables and procedures by name.
class CVBGlobalDispatch : public IDispatch
{
public:
    explicit CVBGlobalDispatch(const CPtr<CVBScriptEngine>& engine) : m_engine(engine) {}

    DISPID GetIDOfName(const CUnicodeString& name) override
    {
        const int id = m_engine->Interpreter().FindGlobalMember(name);
        // The interpreter answers 0 for a name it does not know, which is why Invoke refuses ids
        // below 1.
        return id == 0 ? DISPID_UNKNOWN : id;
    }
    bool IsPropertyRead(DISPID id) override { return m_engine->Interpreter().IsGlobalVariable(id); }
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override
    {
        if (id <= 0)
            ThrowCOMException(int32_t(0x80020003));
        return m_engine->Run([&] { return m_engine->Interpreter().InvokeGlobal(id, flags, args); });
    }

private:
    CPtr<CVBScriptEngine> m_engine;
};
} // namespace

// The engine's run while it lasts: the watchdog stops it through the interpreter's flag.
class CVBScriptEngine::CRunFrame : public CScriptRunFrame
{
public:
    // The callbacks hold the bare interpreter pointer, which stays valid because Run keeps the
    // engine until the frame is gone. The stop bit is set and cleared again, the poll bit only set
    // here.
    explicit CRunFrame(CVBScriptEngine& engine)
        : CScriptRunFrame(
              &engine,
              [interpreter = engine.m_interpreter.Get()](bool interrupted) {
                  if (interrupted)
                      interpreter->attention.fetch_or(CVBInterpreter::kStop);
                  else
                      interpreter->attention.fetch_and(uint8_t(~CVBInterpreter::kStop));
              },
              engine.m_site->TakeDeadline(),
              [interpreter = engine.m_interpreter.Get()] { interpreter->attention.fetch_or(CVBInterpreter::kPoll); })
    {
    }
};

CVBScriptEngine::CVBScriptEngine(const CPtr<IScriptEngineSite>& site, bool checkOnly)
    : m_site(site), m_checkOnly(checkOnly), m_interpreter(MakeObject<CVBInterpreter>(site))
{
    PY_ASSERT(m_site);
}

CVBScriptEngine::~CVBScriptEngine()
{
    m_interpreter->Close();
}

template <class Work>
auto CVBScriptEngine::Run(Work&& work) -> decltype(work())
{
    // The work may drop the last outside reference to the engine, yet the handlers below still use
    // the site and the interpreter. Declared first, it is released last.
    CPtr<CVBScriptEngine> keep(this);
    const CVBStatementScope statement(*m_interpreter);
    const CRunFrame frame(*this);
    try {
        std::optional<decltype(work())> result;
        // What the work throws on the large stack is rethrown on this one, so the handlers below
        // see it as from a direct call.
        VBStack::Run([&] { result.emplace(work()); });
        // Stopped in a host call that then ended early (a Wait), with no statement after it.
        if (frame.TimedOut())
            throw CVBInterrupted{};
        return std::move(*result);
    } catch (const CVBInterrupted&) {
        Stopped();
    } catch (const CVBSyntaxError& error) {
        Fail(error);
    } catch (...) {
        Fail(m_interpreter->Located(std::current_exception()));
    }
}

void CVBScriptEngine::Fail(const CVBRuntimeError& error)
{
    // The site gets the message where there is one, while the exception below carries the
    // description.
    m_site->OnScriptError(
        {error.source, error.message.isEmpty() ? error.description : error.message, error.line, error.column});
    ThrowScriptFailure(RuntimeErrorResult(error.number), error.description);
}

void CVBScriptEngine::Fail(const CVBSyntaxError& error)
{
    m_site->OnScriptError({u"VBScript compilation error"_s, error.description, error.line, error.column});
    ThrowScriptFailure(HResult::DISP_E_EXCEPTION, error.description);
}

void CVBScriptEngine::Stopped()
{
    m_site->OnScriptTimeout();
    ThrowScriptFailure();
}

std::unique_ptr<CVBProgram> CVBScriptEngine::Parse(const CUnicodeString& code, bool asProcedure)
{
    try {
        return ParseVBScript(code, asProcedure);
    } catch (const CVBSyntaxError& error) {
        Fail(error);
    }
}

CPtr<IDispatch> CVBScriptEngine::ParseProcedure(const CUnicodeString&, const CUnicodeString& code)
{
    std::unique_ptr<CVBProgram> program = Parse(code, true);
    // The text has been parsed by now, so a check still reports syntax errors; the host gets an
    // object although no procedure is declared.
    if (m_checkOnly)
        return MakeObject<CVBGlobalDispatch>(CPtr<CVBScriptEngine>(this));
    // The work returns a pointer because the optional in Run cannot hold a reference.
    const CVBProgram* declared = Run([&] { return &m_interpreter->Declare(std::move(program)); });
    return MakeObject<CVBProcedureDispatch>(CPtr<CVBScriptEngine>(this), *declared);
}

CPtr<IDispatch> CVBScriptEngine::ParseScriptText(const CUnicodeString& code)
{
    std::unique_ptr<CVBProgram> program = Parse(code, false);
    if (!m_checkOnly) {
        Run([&] {
            // Declaring and running share one run and so one deadline.
            m_interpreter->RunMain(m_interpreter->Declare(std::move(program)), nullptr);
            return 0;
        });
    }
    return MakeObject<CVBGlobalDispatch>(CPtr<CVBScriptEngine>(this));
}

void CVBScriptEngine::AddNamedItem(const CUnicodeString& name)
{
    m_interpreter->AddNamedItem(name);
}

void CVBScriptEngine::DeleteMember(const CUnicodeString& name)
{
    m_interpreter->DeleteMember(name);
}
