#pragma once

#include "Platform/Scripting/LanguageEngine.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBObjects.h"
#include "Platform/Scripting/VBScript/VBSyntax.h"
#include "Platform/Scripting/VBScript/VBValue.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <atomic>
#include <deque>
#include <random>

class CVBInstance;
struct CVBClassInfo;
struct CVBObjectState;

// Arguments of a call, held in place when they are few.
using VBArgList = QVarLengthArray<CVariant, 4>;

// The variables that code run by Execute declared in a procedure's frame, by key; they stay where they are.
struct CVBFrameVariables
{
    std::deque<CVariant> values;
    QHash<QString, int> index;
    QSet<int> constants;
};

// One activation of a procedure: its variables (a by-reference parameter holds a reference to the
// caller's variable), its object (Me in a class; the object of a procedure text) and its error mode.
struct CVBFrame
{
    CVBFrame() = default;
    // The frame of a procedure, its variables Empty.
    explicit CVBFrame(const CVBProcedure& procedure) : procedure(&procedure), locals(qsizetype(procedure.locals.size()))
    {
    }

    const CVBProcedure* procedure = nullptr;
    // Held in place when they are few; never resized while the procedure runs (by-reference arguments
    // refer to them).
    QVarLengthArray<CVariant, 8> locals;
    CVBInstance* me = nullptr;
    IDispatch* self = nullptr;
    // The members key of self, which name look-ups are cached by (see ScopeOf).
    const void* selfMembers = nullptr;
    bool resumeNext = false;
    std::vector<CVariant> with;
    // Made by the first variable that code run by Execute declares in the frame.
    std::unique_ptr<CVBFrameVariables> variables;
};

// The evaluator of parsed VBScript code. Holds the global scope of one engine (variables, procedures,
// classes, named items) and runs code over the dispatch layer's values: each statement and expression by
// the routine of CVBCode that its shape chose when it first ran, the routines here doing the work.
class CVBInterpreter : public IObject
{
public:
    // Calls nested deeper than this, or taking more of the script stack than it has, raise "Out of stack
    // space"; off that stack (code that the host calls back on its own) the calls may take kMaxStackBytes.
    static constexpr int kMaxCallDepth = 20000;
    static constexpr std::ptrdiff_t kMaxStackBytes = 1024 * 1024;

    explicit CVBInterpreter(const CPtr<IScriptEngineSite>& site);
    // Drops every value of the global scope (which may refer back to the interpreter).
    void Close();

    // Declares the program's procedures, classes and global variables, and takes the program, which lives
    // as long as the interpreter.
    const CVBProgram& Declare(std::unique_ptr<CVBProgram> program);
    // Runs a program's own code: as script text in the global scope, as a procedure with self as the object
    // whose members it names without qualification.
    void RunMain(const CVBProgram& program, IDispatch* self);
    // Calls a procedure with arguments as the host passes them (by-reference ones as references).
    CVariant Call(const CVBProcedure& procedure, CVBInstance* me, std::span<CVariant> args);

    // The quick cases of the operations (Integer and Long arithmetic, computed without values where the
    // operands are Integers; a For loop's Integer counter; array elements at Integer indexes; text appended in
    // place); off, every operation runs by the general rules, which the quick cases must match.
    bool fastCases = true;

    void AddNamedItem(const CUnicodeString& name);
    void DeleteMember(const CUnicodeString& name);
    // The global scope as the host sees it: variables (identifiers from 1) and procedures (from
    // kProcedureIds); 0 for a name it does not have.
    static constexpr int kProcedureIds = 0x10000;
    int FindGlobalMember(const CUnicodeString& name) const;
    bool IsGlobalVariable(int id) const { return id > 0 && id < kProcedureIds; }
    CVariant InvokeGlobal(int id, uint16_t flags, std::span<CVariant> args);

    // Set by the watchdog's thread; every loop pass and call checks it. kStop ends the run there, kPoll lets
    // the window work there.
    static constexpr uint8_t kStop = 1;
    static constexpr uint8_t kPoll = 2;
    std::atomic<uint8_t> attention{0};
    // Answers the watchdog: also called by functions of the language that work long on large texts.
    void CheckStop()
    {
        if (attention.load(std::memory_order_relaxed) != 0)
            Attend();
    }
    IScriptEngineSite& Site() const { return *m_site; }
    CVBErrObject& Err() { return *m_err; }
    CVariant CreateObject(const CUnicodeString& className);
    std::mt19937& Random() { return m_random; }
    float& LastRandom() { return m_lastRandom; }

    // Eval, Execute and ExecuteGlobal: code that runs in the frame of the code that called the function,
    // or (global) in the global scope. The code's procedures and classes join the global scope; in a
    // procedure, the variables it declares, and those it assigns that no global has, are the procedure's.
    CVariant EvaluateText(const CUnicodeString& code);
    void ExecuteText(const CUnicodeString& code, bool global);
    // GetRef: an object whose default member calls the global procedure of the name.
    CVariant ProcedureRef(const CUnicodeString& name);
    // The exception being handled as a run-time error, at the statement that raised it when it does not tell.
    CVBRuntimeError Located(const std::exception_ptr& error) const;
    // The statement that runs (the innermost one); after an error, the one that raised it.
    const CVBStmt* m_statement = nullptr;

    // Used by class instances.
    void Terminate(const std::shared_ptr<CVBClassInfo>& info, const std::shared_ptr<CVBObjectState>& state);
    CVariant CallMember(CVBInstance& instance, const CUnicodeString& key, uint16_t flags, std::span<CVariant> args,
                        bool fromInside);

private:
    // The routines that the code of the statements and expressions is made of.
    friend class CVBCode;
    using Flow = VBFlow;

    Flow ExecBlock(const VBBlock& block, CVBFrame& frame);
    Flow Exec(const CVBStmt& stmt, CVBFrame& frame) { return stmt.code(*this, stmt, frame); }
    // A statement under On Error Resume Next: its error is kept in Err, and the code goes on.
    [[gnu::noinline]] Flow ExecResumingNext(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] void ExecAssign(const CVBStmt& stmt, bool isSet, CVBFrame& frame);
    [[gnu::noinline]] void ExecCall(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] void ExecConst(const CVBStmt& stmt, CVBFrame& frame);
    // The branch of an If or Select Case that runs.
    [[gnu::noinline]] const VBBlock* ChooseIf(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] const VBBlock* ChooseCase(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] Flow ExecWith(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] void ExecErase(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] void ExecRandomize(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] Flow ExecFor(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] Flow ExecForEach(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] Flow ExecDo(const CVBStmt& stmt, CVBFrame& frame);
    // v = v & a & b... on a text variable: appends to its text; false when the statement must run as written.
    [[gnu::noinline]] bool Append(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] void ExecDim(const CVBStmt& stmt, CVBFrame& frame);
    [[gnu::noinline]] void ExecReDim(const CVBStmt& stmt, CVBFrame& frame);
    void Attend();

    CVariant Eval(const CVBExpr& expr, CVBFrame& frame) { return expr.code(*this, expr, frame); }
    CVariant EvalCall(const CVBExpr& expr, CVBFrame& frame);
    // Calls what a name stands for with arguments (none for a statement that names a procedure alone).
    // With parentheses, an object alone calls its default member: c() as opposed to c.
    CVariant CallName(const CVBExpr& target, const std::vector<VBExprPtr>& argExprs, CVBFrame& frame,
                      bool parentheses = false);
    CVariant* DeclareGlobal(const CUnicodeString& name);
    // A variable that code run by Execute declares in a procedure's frame (the one of the name if it has one).
    CVariant* DeclareInFrame(CVBFrame& frame, const CUnicodeString& name, bool constant = false);
    // The declarations of code that Execute runs in a procedure's frame: variables of the frame, not globals.
    void DeclareInFrame(CVBProgram& program, CVBFrame& frame);
    CVariant EvalMember(const CVBExpr& expr, CVBFrame& frame, std::vector<CVariant>& args, uint16_t flags);
    CVariant WithObject(const CVBExpr& expr, CVBFrame& frame);
    // The variable that a name stands for, or null (a property, a procedure, nothing).
    // Assignable: only where a statement may assign it (no constant).
    CVariant* Variable(const CVBExpr& expr, CVBFrame& frame, bool assignable = false);
    CVariant* AssignableVariable(const CVBExpr& expr, CVBFrame& frame) { return Variable(expr, frame, true); }
    // The same of a name that is no variable of the procedure's own.
    CVariant* NameVariable(const CVBExpr& expr, CVBFrame& frame, bool assignable = false);
    // The same, after looking the name up again.
    [[gnu::noinline]] CVariant* NamedVariable(const CVBExpr& expr, CVBFrame& frame, bool assignable);
    static CVariant* VariableOf(const CVBNameCache& name, const CVBExpr& expr, CVBFrame& frame, bool assignable);
    std::optional<CVariant> ElementRead(const CVBExpr& target, const std::vector<VBExprPtr>& args, CVBFrame& frame);
    // What a name stands for in the frame, after the procedure's own variables, in the language's order:
    // Me's fields and members, globals, procedures, the object's members, constants, named items,
    // functions, and last a variable the procedure makes on assignment.
    const CVBNameCache& Resolve(const CVBExpr& expr, CVBFrame& frame)
    {
        return IsCurrent(expr.cache, frame) ? expr.cache : ResolveAgain(expr, frame);
    }
    // Whether a name found before stands for the same in the frame now.
    bool IsCurrent(const CVBNameCache& cache, const CVBFrame& frame) const
    {
        return cache.generation == m_generation && cache.scope == frame.selfMembers;
    }
    const CVBNameCache& ResolveAgain(const CVBExpr& expr, CVBFrame& frame);
    bool IsOwnVariable(const CVBExpr& expr) const { return expr.slot >= 0 && !expr.implicit; }
    CVariant* GlobalVariable(const QString& key);
    VBArgList EvalArgs(const std::vector<VBExprPtr>& args, CVBFrame& frame, bool forHost);
    // The arrays whose elements are passed by reference: they keep their size until the call ends.
    struct CArrayLocks
    {
        std::vector<CPtr<CVBArray>> arrays;
        CArrayLocks() = default;
        CArrayLocks(const CArrayLocks&) = delete;
        CArrayLocks& operator=(const CArrayLocks&) = delete;
        ~CArrayLocks()
        {
            for (const CPtr<CVBArray>& array : arrays)
                --array->locks;
        }
    };
    // The arguments of a call of a script's procedure: variables and array elements by reference where the
    // parameter takes them so.
    struct CArgs
    {
        VBArgList values;
        CArrayLocks locked;
    };
    void ArgsFor(const CVBProcedure& procedure, const std::vector<VBExprPtr>& args, CVBFrame& frame, CArgs& out);
    // One argument as the call passes it: a reference to a variable or array element where the parameter takes
    // one, else the value.
    CVariant Argument(const CVBProcedure& procedure, size_t index, const CVBExpr& arg, CVBFrame& frame,
                      CArrayLocks& locked);
    // The variable that an argument passed by reference stands for; null where it is a value.
    CVariant* ReferenceTo(const CVBExpr& arg, CVBFrame& frame, CArrayLocks& locked);
    CVariant* ArrayElement(const CVBExpr& expr, CVBFrame& frame, CArrayLocks& locked);
    // An array's element or an object's default member with arguments.
    CVariant Index(const CVariant& value, std::span<CVariant> args, bool parentheses = false);
    void Assign(const CVBExpr& target, CVariant value, bool isSet, CVBFrame& frame);
    void AssignIndexed(const CVBExpr& target, CVariant value, bool isSet, CVBFrame& frame);
    CVariant InvokeObject(const CVariant& object, const CUnicodeString& name, uint16_t flags, std::span<CVariant> args,
                          bool fromInside);
    // A member of a host object; arguments to a property without parameters index its value.
    CVariant InvokeHostMember(IDispatch& object, DISPID id, uint16_t flags, std::span<CVariant> args);
    CVariant InvokeHost(IDispatch& object, DISPID id, uint16_t flags, std::span<CVariant> args);
    CPtr<IDispatch> NamedItem(const QString& key);
    IDispatch& RequiredNamedItem(const QString& key);
    CVariant Construct(const CVBExpr& expr);
    CVariant CallWithFrame(const CVBProcedure& procedure, CVBInstance* me, IDispatch* self, std::span<CVariant> args);
    // A call of a global procedure from code, its arguments evaluated into the procedure's frame.
    CVariant CallProcedure(const CVBProcedure& procedure, const std::vector<VBExprPtr>& argExprs, CVBFrame& frame);
    // Runs a procedure's frame that holds its arguments; gives its result.
    CVariant Run(CVBFrame& frame);
    // A value as a variable takes it: an array is copied, an object stays, a Let takes an object's default value.
    CVariant Stored(CVariant value, bool isSet);
    // An argument as the parameter holds it: a reference where it takes one, else the value as a variable
    // takes it.
    CVariant Parameter(const CVBProcedure& procedure, size_t index, const CVariant& argument);

    // The frame of the code that calls a function of the language, for those that run code in it.
    CVBFrame* m_callerFrame = nullptr;
    CPtr<IScriptEngineSite> m_site;
    std::vector<std::unique_ptr<CVBProgram>> m_programs;
    std::deque<CVariant> m_globals;
    QHash<QString, int> m_globalIndex;
    std::vector<CUnicodeString> m_globalNames;
    // The globals that Const declared.
    QSet<int> m_constantGlobals;
    const CVBProcedure* Procedure(const QString& key) const
    {
        const auto found = m_procedureIndex.constFind(key);
        return found == m_procedureIndex.constEnd() ? nullptr : m_procedures[size_t(*found)];
    }

    std::vector<const CVBProcedure*> m_procedures;
    QHash<QString, int> m_procedureIndex;
    QHash<QString, std::shared_ptr<CVBClassInfo>> m_classes;
    QHash<QString, CUnicodeString> m_namedItems;
    QHash<QString, CPtr<IDispatch>> m_namedObjects;
    CPtr<CVBErrObject> m_err;
    int m_depth = 0;
    const char* m_stackBase = nullptr;
    const char* m_stackFloor = nullptr;
    // Changes whenever a global name comes or goes, which makes every cached look-up stale.
    uint32_t m_generation = 1;
    std::mt19937 m_random;
    float m_lastRandom = 0.5f;
};

// Keeps the interpreter's current statement for the time of a run that the host started, whatever way the
// run ends: the error of a nested run reaches the outer code through the host, at the outer statement.
class CVBStatementScope
{
public:
    explicit CVBStatementScope(CVBInterpreter& interpreter)
        : m_interpreter(interpreter), m_saved(interpreter.m_statement)
    {
    }
    ~CVBStatementScope() { m_interpreter.m_statement = m_saved; }
    CVBStatementScope(const CVBStatementScope&) = delete;
    CVBStatementScope& operator=(const CVBStatementScope&) = delete;

private:
    CVBInterpreter& m_interpreter;
    const CVBStmt* m_saved;
};

// The runtime form of a class: its fields and members by key.
struct CVBClassInfo
{
    const CVBClass* definition = nullptr;
    QHash<QString, int> fields;
    struct Member
    {
        const CVBProcedure* get = nullptr;
        const CVBProcedure* let = nullptr;
        const CVBProcedure* set = nullptr;
        bool isPublic = true;
    };
    QHash<QString, Member> members;
    QString defaultKey;
    // The names the host reaches by identifier (identifier = index + 1; 0 is the default member).
    QStringList publicNames;
};

// The fields of an object of a script's class, and whether its Class_Terminate ran.
struct CVBObjectState
{
    std::vector<CVariant> fields;
    bool terminated = false;
};

// An object of a script's class; a dispatch object for the host, reached directly by the engine. When the
// last reference goes, its Class_Terminate runs with a new reference to the same fields as Me, which the
// code may keep.
class CVBInstance final : public IDispatch
{
public:
    CVBInstance(const CPtr<CVBInterpreter>& interpreter, const std::shared_ptr<CVBClassInfo>& info,
                std::shared_ptr<CVBObjectState> state = {});
    ~CVBInstance() override;
    CVBInstance(const CVBInstance&) = delete;
    CVBInstance& operator=(const CVBInstance&) = delete;

    const CVBClassInfo& Info() const { return *m_info; }
    const std::shared_ptr<CVBClassInfo>& SharedInfo() const { return m_info; }
    CVariant& Field(int index) { return m_state->fields[size_t(index)]; }

    DISPID GetIDOfName(const CUnicodeString& name) override;
    CVariant Invoke(DISPID id, uint16_t flags, std::span<CVariant> args) override;
    bool IsPropertyRead(DISPID id) override;
    CUnicodeString TypeName() const override { return m_info->definition->name; }

private:
    CPtr<CVBInterpreter> m_interpreter;
    std::shared_ptr<CVBClassInfo> m_info;
    std::shared_ptr<CVBObjectState> m_state;
};

// The object of a script's class that an object is, or null.
inline CVBInstance* VBInstanceOf(IDispatch* dispatch)
{
    return dispatch && typeid(*dispatch) == typeid(CVBInstance) ? static_cast<CVBInstance*>(dispatch) : nullptr;
}
inline CVBInstance* VBInstanceOf(IObject* object)
{
    return VBInstanceOf(DispatchOf(object));
}

inline CVBInterpreter::Flow CVBInterpreter::ExecBlock(const VBBlock& block, CVBFrame& frame)
{
    for (const std::unique_ptr<CVBStmt>& statement : block) {
        const CVBStmt& stmt = *statement;
        m_statement = &stmt;
        // Without a handler an error goes up untouched: where it arose is the statement last begun.
        const Flow flow = frame.resumeNext ? ExecResumingNext(stmt, frame) : Exec(stmt, frame);
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

inline CVariant* CVBInterpreter::Variable(const CVBExpr& expr, CVBFrame& frame, bool assignable)
{
    if (expr.kind != VBExprKind::Name)
        return nullptr;
    if (IsOwnVariable(expr))
        return assignable && expr.constant ? nullptr : &frame.locals[size_t(expr.slot)];
    return NameVariable(expr, frame, assignable);
}

inline CVariant* CVBInterpreter::NameVariable(const CVBExpr& expr, CVBFrame& frame, bool assignable)
{
    if (!IsCurrent(expr.cache, frame))
        return NamedVariable(expr, frame, assignable);
    return VariableOf(expr.cache, expr, frame, assignable);
}

inline CVariant* CVBInterpreter::VariableOf(const CVBNameCache& name, const CVBExpr& expr, CVBFrame& frame,
                                            bool assignable)
{
    if (name.kind == VBName::Implicit)
        return &frame.locals[size_t(expr.slot)];
    if (name.kind == VBName::Global)
        return assignable && name.constant ? nullptr : name.variable;
    if (name.kind == VBName::MeField)
        return &frame.me->Field(name.index);
    return nullptr;
}
