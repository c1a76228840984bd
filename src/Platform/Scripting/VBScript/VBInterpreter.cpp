/*
 * Executes parsed VBScript by walking its statements and expressions. Declare takes over a parsed
 * program and registers its classes, procedures and globals; main code and procedure calls then
 * run through Run in a CVBFrame of their own. Names are resolved into a cache on the expression,
 * stamped with m_generation, so code that changes what a name stands for must raise that counter.
 * Stores go through Assign and Stored, which apply the Let and Set rules. Member access splits
 * into CallMember for objects of script classes and InvokeHost for host objects, where values are
 * converted and exceptions become run-time errors.
 */
#include "Platform/Scripting/VBScript/VBInterpreter.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/RuntimeError.h"
#include "Platform/Scripting/ScriptingObjects.h"
#include "Platform/Scripting/VBScript/VBBuiltins.h"
#include "Platform/Scripting/VBScript/VBCode.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBProcedureRef.h"
#include "Platform/Scripting/VBScript/VBRegExp.h"
#include "Platform/Scripting/VBScript/VBStack.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace
{
// Script syntax does not tell a method call from a property read, so reads pass both flags and
// leave the choice to the object.
constexpr uint16_t kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// Counts the depth of script calls for the time of one call, and measures the stack they take from the
// outermost one: either limit gives "Out of stack space" (code nested in blocks takes more stack per call).
class CDepthGuard
{
public:
    CDepthGuard(int& depth, const char*& stackBase, const char*& stackFloor)
        : m_depth(depth), m_stackBase(stackBase), m_stackFloor(stackFloor)
    {
        // The address of the current native frame stands for the stack position, so two of them
        // subtracted give the bytes used between two script calls.
        const char* here = static_cast<const char*>(__builtin_frame_address(0));
        if (m_depth == 0) {
            m_stackBase = here;
            // Calls down to the floor have room; below it, or off the outermost call's stack, it is measured.
            m_stackFloor = VBStack::Active() ? here - std::max<std::ptrdiff_t>(VBStack::Room(), -1)
                                             : here - CVBInterpreter::kMaxStackBytes;
        }
        // The cheap range test comes first, and the room is measured only outside it. With a
        // Room() of -1 or less the floor is here + 1, so the range test fails even for the
        // outermost call and Room() < 0 reports a full stack.
        const bool full =
            !(here >= m_stackFloor && here <= m_stackBase) &&
            (VBStack::Active() ? VBStack::Room() < 0 : std::abs(m_stackBase - here) > CVBInterpreter::kMaxStackBytes);
        // The check comes before the increment: a constructor that throws gets no destructor call,
        // so a depth raised earlier would never be lowered again. A depth of exactly kMaxCallDepth
        // is still allowed.
        if (m_depth + 1 > CVBInterpreter::kMaxCallDepth || full)
            ThrowVBError(VBErrors::OutOfStackSpace);
        ++m_depth;
    }
    ~CDepthGuard() { --m_depth; }
    // A copy would lower the depth a second time when it goes.
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;

private:
    // These refer to the interpreter's own counters, so nested guards share one depth and compare
    // with the base and floor that the outermost guard set.
    int& m_depth;
    const char*& m_stackBase;
    const char*& m_stackFloor;
};

// The scope that names are looked up in beside the globals: the members key of self, null without self, and
// for an object without a members key one that no look-up is cached by.
const char kUncachedScope = 0;
const void* ScopeOf(IDispatch* self)
{
    if (!self)
        return nullptr;
    const void* members = self->GetMembersKey();
    // The sentinel is used for its address alone. Null can't serve here, as it stands for code
    // without self, and names cached there would then be taken for members of this object.
    return members ? members : &kUncachedScope;
}

// A script array is also carried in a Variant of type Object, so the type alone would take an
// array for an object. Callers use this to choose between Set and Let behaviour.
bool IsObjectValue(const CVariant& value)
{
    return value.Type() == VarType::Object && !VBArrayOf(value);
}

// Script arrays start at 0, so a bound is the last index: Dim a(3) gives one upper bound of 3 and
// the elements 0 to 3.
std::vector<int32_t> UpperBounds(std::span<const CVariant> bounds)
{
    std::vector<int32_t> upper;
    for (const CVariant& bound : bounds)
        upper.push_back(VBToLong(bound));
    return upper;
}
} // namespace

CVBInterpreter::CVBInterpreter(const CPtr<IScriptEngineSite>& site) : m_site(site), m_err(MakeObject<CVBErrObject>())
{
    // The seed is fixed, so each new interpreter starts with the same random sequence until
    // ExecRandomize seeds it again.
    m_random.seed(327680);
}

void CVBInterpreter::Close()
{
    // By index: a Class_Terminate that runs as its object goes may still make globals.
    for (size_t i = 0; i < m_globals.size(); ++i) {
        // The value leaves its slot before it is released at the end of the pass, so code that
        // runs on release finds the global Empty rather than half destroyed.
        const CVariant value = std::exchange(m_globals[i], CVariant());
    }
    // Named objects go last, because a Class_Terminate run by the loop above may still use them.
    m_namedObjects.clear();
}

const CVBProgram& CVBInterpreter::Declare(std::unique_ptr<CVBProgram> parsed)
{
    // A later text's procedures and classes replace those of the same name, as a script compiled again does;
    // objects made before keep their class.
    const CVBProgram& program = *parsed;
    // The program must stay alive in m_programs: the class infos and m_procedures filled below
    // hold raw pointers into it. Moving the unique_ptr does not move the program, so the reference
    // taken above stays good.
    m_programs.push_back(std::move(parsed));
    for (const auto& cls : program.classes) {
        auto info = std::make_shared<CVBClassInfo>();
        info->definition = cls.get();
        for (size_t i = 0; i < cls->fields.size(); ++i) {
            // The position in the definition is also the index of the field's value in an
            // instance, whose state has one slot for each field.
            info->fields.insert(cls->fields[i].key, int(i));
            if (cls->fields[i].isPublic)
                info->publicNames.append(cls->fields[i].name);
        }
        for (const auto& procedure : cls->procedures) {
            // The Get, Let and Set procedures of one property share an entry: Property Get Size
            // and Property Let Size fill get and let of the member "size".
            CVBClassInfo::Member& member = info->members[procedure->key];
            member.isPublic = procedure->isPublic;
            switch (procedure->kind) {
            case VBProcKind::PropertyLet:
                member.let = procedure.get();
                break;
            case VBProcKind::PropertySet:
                member.set = procedure.get();
                break;
            // Subs and Functions are kept in get as well, so a call and a property read find their
            // code in the same place.
            default:
                member.get = procedure.get();
                break;
            }
            if (procedure->isDefault)
                info->defaultKey = procedure->key;
            // A property with both Get and Let must appear once, since the position in publicNames
            // is what CVBInstance turns into a DISPID.
            if (procedure->isPublic && !info->publicNames.contains(procedure->name, Qt::CaseInsensitive))
                info->publicNames.append(procedure->name);
        }
        // Replacing the entry leaves existing instances alone, as they share ownership of the info
        // they were made with.
        m_classes.insert(cls->key, info);
    }
    // Names cached before may now stand for something else, such as a procedure that is replaced
    // below.
    ++m_generation;
    for (const auto& procedure : program.procedures) {
        const auto known = m_procedureIndex.constFind(procedure->key);
        if (known != m_procedureIndex.constEnd()) {
            // A replaced procedure keeps its index, so an id that FindGlobalMember gave out before
            // leads to the new body.
            m_procedures[size_t(*known)] = procedure.get();
        } else {
            m_procedureIndex.insert(procedure->key, int(m_procedures.size()));
            m_procedures.push_back(procedure.get());
        }
    }
    for (const CUnicodeString& name : program.globals) {
        // A global that exists already keeps its slot and its value when a later text declares it
        // again.
        if (!GlobalVariable(name.toLower()))
            DeclareGlobal(name);
    }
    // This has to follow the loop above, because constants are marked by the index of their
    // global. Each constant must also be listed in program.globals: value() gives 0 for an unknown
    // name, which is the index of the first global.
    for (const CUnicodeString& name : program.constants)
        m_constantGlobals.insert(m_globalIndex.value(name.toLower()));
    return program;
}

// Appends without looking for an existing variable, so callers must know that the name is free.
// m_globals and m_globalNames grow together and share one index; taken before the append, the size
// is the index of the new slot.
CVariant* CVBInterpreter::DeclareGlobal(const CUnicodeString& name)
{
    ++m_generation;
    m_globalIndex.insert(name.toLower(), int(m_globals.size()));
    m_globalNames.push_back(name);
    return &m_globals.emplace_back();
}

// Gives one activation of a procedure a variable that its parsed text has no slot for. A name
// already made in this activation returns the same variable with its value kept, so running the
// same text twice does not reset it.
CVariant* CVBInterpreter::DeclareInFrame(CVBFrame& frame, const CUnicodeString& name, bool constant)
{
    if (!frame.variables) {
        frame.variables = std::make_unique<CVBFrameVariables>();
        // What a name stands for differs between activations of the procedure now.
        frame.selfMembers = &kUncachedScope;
    }
    CVBFrameVariables& variables = *frame.variables;
    const QString key = name.toLower();
    int index = variables.index.value(key, -1);
    if (index < 0) {
        // Only a new name changes what look-ups find; an existing one leaves the caches valid.
        ++m_generation;
        index = int(variables.values.size());
        variables.index.insert(key, index);
        variables.values.emplace_back();
    }
    if (constant)
        variables.constants.insert(index);
    return &variables.values[size_t(index)];
}

// Moves the declarations of a text run inside a procedure from the program into the frame. A name
// among the procedure's locals before index implicitLocals keeps its own slot, and any other gets
// a frame variable.
void CVBInterpreter::DeclareInFrame(CVBProgram& program, CVBFrame& frame)
{
    const std::vector<CUnicodeString>& locals = frame.procedure->locals;
    const auto declared = locals.begin() + frame.procedure->implicitLocals;
    for (const CUnicodeString& name : program.globals) {
        const bool local = std::any_of(locals.begin(), declared, [&](const CUnicodeString& own) {
            return own.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!local) {
            const bool constant = std::any_of(program.constants.begin(), program.constants.end(),
                                              [&](const CUnicodeString& c) { return c == name; });
            DeclareInFrame(frame, name, constant);
        }
    }
    // With the lists emptied, ExecuteText does not count these names as declarations, and Declare
    // makes no globals of them.
    program.globals.clear();
    program.constants.clear();
}

// Expects the key in lower case, as the index is filled with lower-case names. Null means that
// there is no such global.
CVariant* CVBInterpreter::GlobalVariable(const QString& key)
{
    const auto found = m_globalIndex.constFind(key);
    return found == m_globalIndex.constEnd() ? nullptr : &m_globals[size_t(*found)];
}

// Main code has no Me, only the optional self, whose members are then found as plain names.
void CVBInterpreter::RunMain(const CVBProgram& program, IDispatch* self)
{
    CVBFrame frame(program.main);
    frame.self = self;
    frame.selfMembers = ScopeOf(self);
    Run(frame);
}

CVariant CVBInterpreter::Call(const CVBProcedure& procedure, CVBInstance* me, std::span<CVariant> args)
{
    return CallWithFrame(procedure, me, nullptr, args);
}

// A by-reference parameter gets a reference if the argument names storage, and otherwise the
// computed value. For Sub S(a, ByVal b), the call S x, x passes a reference to x for a and the
// value of x for b. Arguments beyond the parameter list are just evaluated.
inline CVariant CVBInterpreter::Argument(const CVBProcedure& procedure, size_t index, const CVBExpr& arg,
                                         CVBFrame& frame, CArrayLocks& locked)
{
    if (index < procedure.params.size() && !procedure.params[index].byVal) {
        if (CVariant* variable = ReferenceTo(arg, frame, locked))
            return CVariant::Ref(variable);
    }
    return Eval(arg, frame);
}

// Turns an argument into what the callee's local holds; the index must be within the parameters.
// An object is stored as by Set, since Stored without Set would reduce it to a scalar through
// VBScalar.
inline CVariant CVBInterpreter::Parameter(const CVBProcedure& procedure, size_t index, const CVariant& argument)
{
    if (!procedure.params[index].byVal && argument.RefTarget())
        return argument;
    const CVariant& value = argument.Deref();
    return VBIsPlainValue(value) ? value : Stored(value, IsObjectValue(value));
}

CVariant CVBInterpreter::CallWithFrame(const CVBProcedure& procedure, CVBInstance* me, IDispatch* self,
                                       std::span<CVariant> args)
{
    CheckStop();
    if (args.size() != procedure.params.size())
        ThrowVBError(VBErrors::WrongArguments, procedure.name);
    // The method may drop the last other reference to its own object. Declared before the frame,
    // this one is released after it, so me stays valid for the whole call.
    CPtr<IObject> keep(me);
    CVBFrame frame(procedure);
    frame.me = me;
    frame.self = self;
    frame.selfMembers = ScopeOf(self);
    for (size_t i = 0; i < args.size(); ++i)
        frame.locals[i] = Parameter(procedure, i, args[i]);
    return Run(frame);
}

CVariant CVBInterpreter::CallProcedure(const CVBProcedure& procedure, const std::vector<VBExprPtr>& argExprs,
                                       CVBFrame& frame)
{
    if (argExprs.size() != procedure.params.size()) {
        // The arguments run before the count is found wrong.
        CArgs args;
        // Filling the arguments runs their side effects; the Call that follows then raises
        // WrongArguments, because the counts differ.
        ArgsFor(procedure, argExprs, frame, args);
        return Call(procedure, nullptr, args.values);
    }
    CheckStop();
    // Declared before the callee's frame so that it goes after it: references to array elements in
    // the callee's locals stay backed by locked arrays for as long as the frame exists.
    CArrayLocks locked;
    // The arguments go straight into the new frame.
    CVBFrame callee(procedure);
    // Arguments are evaluated left to right in the caller's frame, and each is stored before the
    // next one runs.
    for (size_t i = 0; i < argExprs.size(); ++i)
        callee.locals[i] = Parameter(procedure, i, Argument(procedure, i, *argExprs[i], frame, locked));
    return Run(callee);
}

CVariant CVBInterpreter::Run(CVBFrame& frame)
{
    // Throws before any statement of the body runs once the call depth or the stack is used up, so
    // endless recursion ends as a script error.
    CDepthGuard depth(m_depth, m_stackBase, m_stackFloor);
    // The caller's statement is the current one again when the call returns; after an error the callee's stays.
    const CVBStmt* caller = m_statement;
    ExecBlock(frame.procedure->body, frame);
    m_statement = caller;
    // The Flow of the body was dropped above, as whatever ended the body also ends the procedure.
    // A negative slot marks a procedure without a result, which gives Empty.
    if (frame.procedure->resultSlot < 0)
        return {};
    // The result is moved out of the frame, so a frame is good for one run only.
    return std::move(frame.locals[size_t(frame.procedure->resultSlot)]);
}

// Turns a value into what a variable may hold. With isSet it must be an object, and Nothing passes
// because only the type is tested; without it an object is reduced to a scalar by VBScalar and an
// array is copied.
CVariant CVBInterpreter::Stored(CVariant value, bool isSet)
{
    if (value.Type() == VarType::ByRef)
        value = CVariant(value.Deref());
    if (isSet) {
        if (value.Type() != VarType::Object || VBArrayOf(value))
            ThrowVBError(VBErrors::ObjectRequired);
        return value;
    }
    if (CVBArray* array = VBArrayOf(value)) {
        // Arrays are values in the language, so one that something else holds is cloned. For b = a
        // the variable a and this argument both hold it, the count is 2 and b gets a copy; a fresh
        // temporary has a count of 1 and is taken as it is.
        if (array->RefCount() > 1)
            return CVariant(CPtr<IObject>(array->Clone().Get()));
        return value;
    }
    if (value.Type() == VarType::Array)
        return VBFromHost(value);
    if (value.Type() == VarType::Object)
        return VBScalar(value);
    return value;
}

void CVBInterpreter::Attend()
{
    // One atomic step clears the poll request and tells whether it was set, so a request that
    // arrives during the poll is kept for the next time. The stop flag is read afterwards, which
    // also catches a stop that the poll itself asked for.
    if (attention.fetch_and(uint8_t(~kPoll)) & kPoll)
        ScriptBusyPoll();
    // The stop flag is left set, so later checks throw again even if something on the way out
    // swallows this exception.
    if (attention.load() & kStop)
        throw CVBInterrupted{};
}

// Statements.

CVBInterpreter::Flow CVBInterpreter::ExecResumingNext(const CVBStmt& stmt, CVBFrame& frame)
{
    // Runs one statement under On Error Resume Next: a failure is recorded in Err and reported as
    // Flow::Normal, so the block goes on with the next statement.
    try {
        return Exec(stmt, frame);
    } catch (const CVBRuntimeError& error) {
        m_err->Set(error.number, error.description, error.source);
    } catch (const CVBInterrupted&) {
        // A request to stop must end the script, so it may not reach the handler below that turns
        // exceptions into Err values.
        throw;
    } catch (const CVBSyntaxError&) {
        throw;
    } catch (...) {
        // Exceptions from outside the interpreter are translated first, so the script sees a
        // number, a description and a source for them too.
        const CVBRuntimeError error = VBErrorFromException(std::current_exception());
        m_err->Set(error.number, error.description, error.source);
    }
    return Flow::Normal;
}

CVBRuntimeError CVBInterpreter::Located(const std::exception_ptr& error) const
{
    CVBRuntimeError located(0, {});
    try {
        std::rethrow_exception(error);
    } catch (const CVBRuntimeError& e) {
        located = e;
    } catch (...) {
        located = VBErrorFromException(std::current_exception());
    }
    // An error that already has a position keeps it. Otherwise the current statement supplies it,
    // which works because Run leaves m_statement at the callee's statement when an error passes
    // through.
    if (located.line < 0 && m_statement) {
        located.line = m_statement->line;
        located.column = m_statement->column;
    }
    return located;
}

// Each kind of statement runs in a function of its own (see CVBCode), so that a call nested in statements
// takes only the stack of the statements it is in.
void CVBInterpreter::ExecAssign(const CVBStmt& stmt, bool isSet, CVBFrame& frame)
{
    // The right side is evaluated before the target is looked up, so the target is resolved in the
    // state that the right side's code left behind.
    Assign(*stmt.target, Eval(*stmt.value, frame), isSet, frame);
}

void CVBInterpreter::ExecCall(const CVBStmt& stmt, CVBFrame& frame)
{
    const CVBExpr& target = *stmt.target;
    // A call without arguments: a procedure, a method, or a variable (which does nothing).
    if (target.kind == VBExprKind::Name) {
        CallName(target, {}, frame);
    } else if (target.kind == VBExprKind::Member) {
        std::vector<CVariant> none;
        EvalMember(target, frame, none, kGet);
    } else {
        // Other targets, such as a call with arguments, are evaluated for their effects and the
        // value is dropped.
        Eval(target, frame);
    }
}

void CVBInterpreter::ExecConst(const CVBStmt& stmt, CVBFrame& frame)
{
    for (const CVBDecl& decl : stmt.decls) {
        // The value is written through Variable and not through Assign, which raises
        // IllegalAssignment for a constant.
        CVariant value = Stored(Eval(*decl.value, frame), false);
        *Variable(*decl.target, frame) = std::move(value);
    }
}

// Tests run in order and stop at the first true one, so later conditions have no side effects.
// Each branch of an If has one test; stmt.body serves as the Else part.
const VBBlock* CVBInterpreter::ChooseIf(const CVBStmt& stmt, CVBFrame& frame)
{
    for (const CVBBranch& branch : stmt.branches) {
        if (CVBCode::Truth(*this, *branch.tests[0], frame))
            return &branch.body;
    }
    return &stmt.body;
}

// The subject is evaluated once, and the tests only until one matches. For Select Case 2 with Case
// 1, 2 the first test gives an unequal order, the second gives 0 and its body is chosen. Without a
// match stmt.body, the Case Else, is returned.
const VBBlock* CVBInterpreter::ChooseCase(const CVBStmt& stmt, CVBFrame& frame)
{
    const CVariant subject = Eval(*stmt.target, frame);
    for (const CVBBranch& branch : stmt.branches) {
        for (const VBExprPtr& test : branch.tests) {
            const std::optional<int> order =
                VBCompare(subject, Eval(*test, frame), stmt.target->kind == VBExprKind::Literal,
                          test->kind == VBExprKind::Literal);
            // No order at all counts as no match, not as an error.
            if (order && *order == 0)
                return &branch.body;
        }
    }
    return &stmt.body;
}

CVBInterpreter::Flow CVBInterpreter::ExecWith(const CVBStmt& stmt, CVBFrame& frame)
{
    const CVariant object = Eval(*stmt.target, frame);
    if (!IsObjectValue(object))
        ThrowVBError(VBErrors::ObjectRequired);
    // The stack holds its own reference, so the object lives through the block even if the script
    // clears the variable it came from.
    frame.with.push_back(object);
    // The pop has to happen on errors too: execution may go on after a failed With under On Error
    // Resume Next, and a stale entry would then be taken for the current object by WithObject.
    struct CPop
    {
        std::vector<CVariant>& with;
        ~CPop() { with.pop_back(); }
    } pop{frame.with};
    return ExecBlock(stmt.body, frame);
}

void CVBInterpreter::ExecErase(const CVBStmt& stmt, CVBFrame& frame)
{
    CVariant* variable = Variable(*stmt.target, frame);
    CVBArray* array = variable ? VBArrayOf(*variable) : nullptr;
    if (!array)
        ThrowVBError(VBErrors::TypeMismatch, stmt.target->name);
    // A lock means that a running call holds a reference to one of the elements, which must not
    // disappear under it.
    if (array->locks > 0)
        ThrowVBError(VBErrors::ArrayFixed);
    // A fixed array keeps its size and only its elements become Empty, while a dynamic one gives
    // way to a new array without dimensions.
    if (array->fixed) {
        for (CVariant& element : array->Data())
            element = CVariant();
    } else {
        *variable = CVariant(CPtr<IObject>(MakeObject<CVBArray>().Get()));
    }
}

void CVBInterpreter::ExecRandomize(const CVBStmt& stmt, CVBFrame& frame)
{
    // A given number makes the sequence repeatable; without one the seed comes from
    // std::random_device.
    m_random.seed(stmt.value ? uint32_t(VBToDouble(Eval(*stmt.value, frame))) : std::random_device()());
}

// Runs s = s & a & b by growing the text of s instead of copying it for each join. False is
// returned before any operand has run, so the caller can still execute the statement the ordinary
// way. The leftmost operand of the chain is not examined, so callers must have made sure that it
// is the target itself.
bool CVBInterpreter::Append(const CVBStmt& stmt, CVBFrame& frame)
{
    const CVBExpr& target = *stmt.target;
    CVariant* variable = AssignableVariable(target, frame);
    if (!variable)
        return false;
    CVariant* slot = variable->RefTarget() ? variable->RefTarget() : variable;
    if (slot->Type() != VarType::String || slot->HasHalfCharacter())
        return false;
    // The text as it was before the right side ran; appended in place unless that side changed it.
    CUnicodeString text = slot->StringValue();
    // Joins nest to the left, so ((s & a) & b) is walked from the outside and collects b, then a.
    // The loop further down goes through the list backwards and evaluates a before b.
    QVarLengthArray<const CVBExpr*, 8> operands;
    for (const CVBExpr* join = stmt.value.get(); join->kind == VBExprKind::Binary && join->op == VBOp::Concat;
         join = join->left.get())
        operands.push_back(join->right.get());
    // Each operand as its join takes it, in the order they join: a text (Null adds nothing), or a text of
    // bytes, which joins byte by byte.
    QVarLengthArray<CVariant, 8> tails;
    qsizetype length = text.size();
    bool bytes = false;
    for (auto operand = operands.rbegin(); operand != operands.rend(); ++operand) {
        CVariant value = VBScalar(Eval(**operand, frame));
        if (value.HasHalfCharacter()) {
            bytes = true;
            tails.push_back(std::move(value));
            continue;
        }
        CUnicodeString tail = value.IsNull() ? CUnicodeString() : VBToString(value);
        length += tail.size();
        tails.push_back(CVariant(std::move(tail)));
    }
    // One operand of bytes sends the whole chain through VBJoinTexts, from left to right and
    // starting with the old text, instead of the in-place append.
    if (bytes) {
        CVariant joined(text);
        for (const CVariant& tail : tails)
            joined = VBJoinTexts(joined, tail);
        Assign(target, std::move(joined), false, frame);
        return true;
    }
    // The length is checked before the variable is touched, so a text that is too long fails with
    // the old value in place.
    VBCheckLength(length);
    // The slot is determined afresh, since the operands may have run script code in the meantime.
    slot = variable->RefTarget() ? variable->RefTarget() : variable;
    // The copy in text shares its buffer with the variable, as Qt strings are implicitly shared,
    // and keeps that buffer from being reused. The same address and size therefore mean that the
    // variable still holds the old text.
    const bool unchanged = slot->Type() == VarType::String && slot->StringValue().constData() == text.constData() &&
                           slot->StringValue().size() == text.size();
    // Held by the text alone, it grows in its own buffer.
    if (unchanged)
        *slot = CVariant();
    else
        text.reserve(length);
    for (const CVariant& tail : tails)
        text.append(tail.StringValue());
    // If an operand changed the variable, the result is still built on the old text: with s = "a"
    // and an f that sets s to "x" and returns "b", s = s & f() gives "ab".
    if (unchanged)
        *slot = CVariant(std::move(text));
    else
        Assign(target, CVariant(std::move(text)), false, frame);
    return true;
}

// Creates the arrays of a Dim statement when it runs. Other variables exist before that, so for
// them nothing happens and a value assigned earlier stays.
void CVBInterpreter::ExecDim(const CVBStmt& stmt, CVBFrame& frame)
{
    for (const CVBDecl& decl : stmt.decls) {
        if (!decl.isArray)
            continue;
        std::vector<CVariant> bounds;
        for (const VBExprPtr& bound : decl.bounds)
            bounds.push_back(Eval(*bound, frame));
        CVariant* variable = Variable(*decl.target, frame);
        PY_ASSERT(variable);
        CVariant& target = variable->RefTarget() ? *variable->RefTarget() : *variable;
        auto array = bounds.empty() ? MakeObject<CVBArray>() : MakeObject<CVBArray>(UpperBounds(bounds));
        // Dim a(3) makes a fixed array, which ReDim without Preserve refuses to replace; Dim a()
        // has no bounds and makes a dynamic one.
        array->fixed = !bounds.empty();
        target = CVariant(CPtr<IObject>(array.Get()));
    }
}

void CVBInterpreter::ExecReDim(const CVBStmt& stmt, CVBFrame& frame)
{
    for (const CVBDecl& decl : stmt.decls) {
        std::vector<CVariant> bounds;
        for (const VBExprPtr& bound : decl.bounds)
            bounds.push_back(Eval(*bound, frame));
        CVariant* variable = Variable(*decl.target, frame);
        if (!variable) {
            // Assigning Empty creates an unknown name by the usual rules, so under Option Explicit
            // it raises UndefinedVariable. The second look-up then finds the new variable.
            Assign(*decl.target, CVariant(), false, frame);
            variable = Variable(*decl.target, frame);
        }
        // There may still be none if the assignment went somewhere other than a variable, for
        // example to a member of self.
        if (!variable)
            ThrowVBError(VBErrors::TypeMismatch, decl.target->name);
        CVariant& target = variable->RefTarget() ? *variable->RefTarget() : *variable;
        CVBArray* array = VBArrayOf(target);
        // The flag is Preserve: the existing array is resized in place and keeps its contents.
        // Without it, or if the variable holds no array yet, a new array takes its place.
        if (array && stmt.flag) {
            array->Resize(UpperBounds(bounds), true);
        } else {
            // Replacing drops the old elements, so an array of fixed size and one with elements
            // lent by reference are both refused.
            if (array && (array->fixed || array->locks > 0))
                ThrowVBError(VBErrors::ArrayFixed);
            target = CVariant(CPtr<IObject>(MakeObject<CVBArray>(UpperBounds(bounds)).Get()));
        }
    }
}

CVBInterpreter::Flow CVBInterpreter::ExecFor(const CVBStmt& stmt, CVBFrame& frame)
{
    // Start, limit and step are evaluated once, in this order and before the counter is set, so
    // changing their variables in the body does not change the loop.
    const CVariant start = VBScalar(Eval(*stmt.value, frame));
    const CVariant limit = VBScalar(Eval(*stmt.limit, frame));
    const CVariant step = stmt.step ? VBScalar(Eval(*stmt.step, frame)) : CVariant::Integer(VarType::I2, 1);
    const bool down = VBToDouble(step) < 0;
    // Validate the bounds once, so that a text that is no number fails before the loop.
    VBToDouble(start);
    VBToDouble(limit);
    Assign(*stmt.target, start, false, frame);
    // An Integer or Long counter against Integer or Long bounds is compared and stepped in its variable.
    const bool integerBounds = fastCases && VBIsShortInteger(limit) && VBIsShortInteger(step);
    // Used only together with a slot, and counterSlot gives none unless the bounds are integers.
    const int64_t last = integerBounds ? limit.IntValue() : 0;
    const CVBInteger increment = integerBounds ? CVBInteger::Of(step) : CVBInteger();
    // Finds the counter's storage for the fast path. Null sends the loop through the general
    // compare and add, as when the counter can't be assigned directly or holds another type at the
    // moment.
    const auto counterSlot = [&]() -> CVariant* {
        CVariant* counter = integerBounds ? AssignableVariable(*stmt.target, frame) : nullptr;
        if (!counter)
            return nullptr;
        CVariant* slot = counter->RefTarget() ? counter->RefTarget() : counter;
        return VBIsShortInteger(*slot) ? slot : nullptr;
    };
    const auto current = [&] {
        const CVariant* variable = Variable(*stmt.target, frame);
        return variable ? variable->Deref() : Eval(*stmt.target, frame);
    };
    // The counter's variable stays where it is found until a name may stand for something else (a global
    // declared; where names are not cached, at every pass); its value may change type wherever code runs.
    const bool namesCached = frame.selfMembers != &kUncachedScope;
    // Zero is the stamp for names that may not be cached, as in ResolveAgain. It does not match a
    // raised m_generation, so findAgain then searches at every pass.
    uint32_t foundIn = 0;
    CVariant* slot = nullptr;
    const auto find = [&] {
        foundIn = namesCached ? m_generation : 0;
        slot = counterSlot();
    };
    // Checks the pointer before each use after script code may have run. A new generation means
    // the name has to be found again; a changed type only takes this pass off the fast path.
    const auto findAgain = [&] {
        if (!slot || foundIn != m_generation)
            find();
        else if (!VBIsShortInteger(*slot))
            slot = nullptr;
    };
    // The counter goes on while its distance past the limit, in the step's direction, is not positive.
    const int64_t direction = down ? -1 : 1;
    find();
    for (;;) {
        if (attention.load(std::memory_order_relaxed) != 0) {
            Attend();
            findAgain();
        }
        if (slot) {
            // For i = 10 To 1 Step -3 has last 1 and direction -1. At 10 the product is -9 and at
            // 1 it is 0, so both run; at -2 it is 3 and the loop ends, leaving -2 in the counter.
            // In 64 bits the difference of two Longs can't overflow.
            if ((slot->KnownIntValue() - last) * direction > 0)
                return Flow::Normal;
        } else {
            const std::optional<int> order = VBCompare(current(), limit, false, false);
            // Values without an order, such as a Null counter, end the loop.
            if (!order || (down ? *order < 0 : *order > 0))
                return Flow::Normal;
        }
        const Flow flow = ExecBlock(stmt.body, frame);
        // Exit For ends here, while any other flow, such as leaving the procedure or an outer Do,
        // is handed on to the enclosing block.
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        // The body may have assigned the counter or declared names, so the slot is checked before
        // it is stepped.
        findAgain();
        CVBInteger next;
        if (slot && VBIntegerBinary(VBOp::Add, CVBInteger::Of(*slot), increment, next)) {
            VBSetInteger(*slot, next);
            continue;
        }
        // Whatever VBIntegerBinary does not handle goes through the general addition and Assign,
        // which may leave the counter with another type; find then decides whether the fast path
        // applies again.
        Assign(*stmt.target, VBBinary(VBOp::Add, current(), step, false, false, fastCases), false, frame);
        find();
    }
}

CVBInterpreter::Flow CVBInterpreter::ExecForEach(const CVBStmt& stmt, CVBFrame& frame)
{
    const CVariant collection = Eval(*stmt.value, frame);
    QList<CVariant> elements;
    CPtr<IEnumVARIANT> enumerator;
    if (const CVBArray* array = VBArrayOf(collection)) {
        // The list is a copy, so the loop goes through the elements as they were at its start,
        // even if the body changes or redimensions the array.
        elements = array->Data();
    } else if (collection.Type() == VarType::Array) {
        elements = collection.ArrayValue();
    } else if (IDispatch* dispatch = DispatchOf(collection.ObjectValue().Get()); dispatch && !VBInstanceOf(dispatch)) {
        // A host collection is asked for its enumerator through the standard id DISPID_NEWENUM. A
        // COM failure there means that the object can't be enumerated, and is reported as such.
        CVariant made;
        try {
            made = dispatch->Invoke(DISPID_NEWENUM, kGet, {});
        } catch (const CComException&) {
            ThrowVBError(VBErrors::NotACollection);
        }
        enumerator = CPtr<IEnumVARIANT>(dynamic_cast<IEnumVARIANT*>(made.Deref().ObjectValue().Get()));
        if (!enumerator)
            ThrowVBError(VBErrors::NotACollection);
    } else {
        // Objects of script classes end here too, as they have no enumerator. Values that are no
        // objects get the error that an object is required.
        ThrowVBError(collection.Type() == VarType::Object ? VBErrors::NotACollection : VBErrors::ObjectRequired);
    }
    qsizetype position = 0;
    for (;;) {
        // Checked at every pass, so that even a loop with an empty body can be stopped.
        CheckStop();
        CVariant element;
        if (enumerator) {
            QList<CVariant> next;
            if (!enumerator->Next(1, next) || next.isEmpty())
                return Flow::Normal;
            element = VBFromHost(next.first());
        } else {
            if (position >= elements.size())
                return Flow::Normal;
            element = elements[position++];
        }
        // An element that is an object is assigned as by Set, which keeps the reference; other
        // values, arrays among them, are assigned by value.
        Assign(*stmt.target, element, IsObjectValue(element), frame);
        const Flow flow = ExecBlock(stmt.body, frame);
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
    }
}

CVBInterpreter::Flow CVBInterpreter::ExecDo(const CVBStmt& stmt, CVBFrame& frame)
{
    // The flag is set for Until and clear for While: Do Until x goes on while x is false, because
    // false != true.
    auto goOn = [&] { return CVBCode::Truth(*this, *stmt.value, frame) != stmt.flag; };
    for (;;) {
        CheckStop();
        if (stmt.value && stmt.testFirst && !goOn())
            return Flow::Normal;
        const Flow flow = ExecBlock(stmt.body, frame);
        if (flow == Flow::ExitDo)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        // A test at the end lets the body run at least once. Without a condition the loop ends
        // only through an Exit, an error or a stop.
        if (stmt.value && !stmt.testFirst && !goOn())
            return Flow::Normal;
    }
}

// Expressions.

CVariant* CVBInterpreter::NamedVariable(const CVBExpr& expr, CVBFrame& frame, bool assignable)
{
    return VariableOf(ResolveAgain(expr, frame), expr, frame, assignable);
}

// Looks a name up afresh and records the result in the expression. The order of the searches is
// the order of hiding: variables made in the frame, fields and members of Me, globals, procedures,
// members of self, language constants, named items and then built-in functions. A global called
// Left therefore hides the built-in Left.
const CVBNameCache& CVBInterpreter::ResolveAgain(const CVBExpr& expr, CVBFrame& frame)
{
    CVBNameCache& cache = expr.cache;
    const void* scope = frame.selfMembers;
    // The entry is valid for this generation and this scope only. An uncached scope is stamped 0,
    // so the result does not pass for a current one later.
    cache = CVBNameCache{scope == &kUncachedScope ? 0 : m_generation, scope, VBName::None, -1, nullptr, nullptr, false};
    if (frame.variables) {
        const CVBFrameVariables& variables = *frame.variables;
        if (const auto found = variables.index.constFind(expr.key); found != variables.index.constEnd()) {
            cache.kind = VBName::Global;
            // This points into the current activation and must not serve another one.
            // DeclareInFrame guards that by giving the frame the uncached scope.
            cache.variable = &frame.variables->values[size_t(*found)];
            cache.constant = variables.constants.contains(*found);
            return cache;
        }
    }
    if (frame.me) {
        const CVBClassInfo& info = frame.me->Info();
        if (const auto field = info.fields.constFind(expr.key); field != info.fields.constEnd()) {
            cache.kind = VBName::MeField;
            cache.index = *field;
            return cache;
        }
        if (info.members.contains(expr.key)) {
            cache.kind = VBName::MeMember;
            return cache;
        }
    }
    if (const auto global = m_globalIndex.constFind(expr.key); global != m_globalIndex.constEnd()) {
        cache.kind = VBName::Global;
        cache.index = *global;
        cache.variable = &m_globals[size_t(*global)];
        cache.constant = m_constantGlobals.contains(*global);
    } else if (const CVBProcedure* procedure = Procedure(expr.key)) {
        cache.kind = VBName::Procedure;
        cache.target = procedure;
    } else if (const DISPID id = frame.self ? frame.self->GetIDOfName(expr.name) : DISPID_UNKNOWN;
               id != DISPID_UNKNOWN) {
        cache.kind = VBName::SelfMember;
        // The id is kept for the members key in frame.selfMembers, so objects that share a key
        // must give the same id for a name.
        cache.index = id;
    } else if (const CVariant* constant = FindVBConstant(expr.key)) {
        cache.kind = VBName::Constant;
        cache.target = constant;
    } else if (m_namedItems.contains(expr.key)) {
        cache.kind = VBName::NamedItem;
    } else if (const CVBBuiltin* builtin = FindVBBuiltin(expr.key)) {
        cache.kind = VBName::Builtin;
        cache.target = builtin;
    } else if (expr.slot >= 0) {
        // The parser gave the name a slot, but it counts as a variable of the procedure only after
        // all the searches above failed.
        cache.kind = VBName::Implicit;
    }
    return cache;
}

// Reads name(indexes) if the name holds a script array. Otherwise it returns nothing before any
// index has been evaluated, so the caller can evaluate the arguments itself without running them
// twice.
std::optional<CVariant> CVBInterpreter::ElementRead(const CVBExpr& target, const std::vector<VBExprPtr>& args,
                                                    CVBFrame& frame)
{
    constexpr size_t kMaxRank = 4;
    // The indexes are kept in a small local array; reads with more dimensions take the caller's
    // general path.
    if (args.empty() || args.size() > kMaxRank)
        return std::nullopt;
    // Inside a function its name with arguments calls it again.
    if (frame.procedure && target.slot == frame.procedure->resultSlot && IsOwnVariable(target))
        return std::nullopt;
    const CVariant* variable = Variable(target, frame);
    CVBArray* found = variable ? VBArrayOf(*variable) : nullptr;
    if (!found)
        return std::nullopt;
    if (const CVariant* element = CVBCode::QuickElement(*this, static_cast<const CVBArray*>(found), args, frame))
        return element->Deref();
    // The array read is the one the name held before the indexes were computed.
    const CPtr<CVBArray> array(found);
    CVariant indexes[kMaxRank];
    for (size_t i = 0; i < args.size(); ++i)
        indexes[i] = Eval(*args[i], frame);
    return array->At(std::span<const CVariant>(indexes, args.size())).Deref();
}

// With forHost a variable is passed as a reference, which lets the host write to it, and other
// values are converted. Without it plain values are collected, as for array indexes and built-in
// functions.
VBArgList CVBInterpreter::EvalArgs(const std::vector<VBExprPtr>& args, CVBFrame& frame, bool forHost)
{
    VBArgList values;
    values.reserve(args.size());
    for (const VBExprPtr& arg : args) {
        if (forHost) {
            if (CVariant* variable = Variable(*arg, frame)) {
                // One reference is followed, so the host gets the original variable and not a
                // reference to a by-reference parameter.
                CVariant* target = variable->RefTarget() ? variable->RefTarget() : variable;
                // The host does not get the interpreter's own array object: a variable that holds
                // one is passed as a converted value instead of a reference.
                values.push_back(VBArrayOf(*target) ? VBToHost(*target) : CVariant::Ref(target));
                continue;
            }
            values.push_back(VBToHost(Eval(*arg, frame)));
        } else {
            values.push_back(Eval(*arg, frame));
        }
    }
    return values;
}

// Both the values and the locks on arrays go into out, which must therefore live until the call
// that uses the values has returned.
void CVBInterpreter::ArgsFor(const CVBProcedure& procedure, const std::vector<VBExprPtr>& args, CVBFrame& frame,
                             CArgs& out)
{
    out.values.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        out.values.push_back(Argument(procedure, i, *args[i], frame, out.locked));
}

// Finds the storage an argument names, or null if it can only be passed by value. An existing
// reference is followed, so a by-reference parameter handed on to another procedure still points
// at the original variable.
CVariant* CVBInterpreter::ReferenceTo(const CVBExpr& arg, CVBFrame& frame, CArrayLocks& locked)
{
    if (CVariant* variable = Variable(arg, frame))
        return variable->RefTarget() ? variable->RefTarget() : variable;
    if (CVariant* element = ArrayElement(arg, frame, locked))
        return element;
    // A name met for the first time is made here, so that what the procedure stores stays.
    if (arg.kind == VBExprKind::Name && Resolve(arg, frame).kind == VBName::None &&
        !(frame.procedure && frame.procedure->optionExplicit))
        return DeclareGlobal(arg.name);
    return nullptr;
}

CVariant* CVBInterpreter::ArrayElement(const CVBExpr& expr, CVBFrame& frame, CArrayLocks& locked)
{
    if (expr.kind != VBExprKind::Call || expr.left->kind != VBExprKind::Name || expr.args.empty())
        return nullptr;
    CVariant* variable = Variable(*expr.left, frame);
    CVBArray* array = variable ? VBArrayOf(*variable) : nullptr;
    if (!array)
        return nullptr;
    // Evaluating the indexes may put something else into the variable, so the array is held here.
    CPtr<CVBArray> keep(array);
    VBArgList indexes = EvalArgs(expr.args, frame, false);
    // An index out of range throws here, before the lock is counted, so that no array is left
    // locked by a failed look-up.
    CVariant* element = &keep->At(indexes);
    // The lock makes Erase and a replacing ReDim refuse the array while the reference is in use.
    // The lock belongs to the caller's CArrayLocks, which has to outlive the call.
    ++keep->locks;
    locked.arrays.push_back(std::move(keep));
    return element;
}

// Applies arguments to a value that has already been read: elements of script and host arrays, or
// the default member of an object. Without arguments the value itself comes back, apart from the
// case of empty parentheses on an object.
CVariant CVBInterpreter::Index(const CVariant& value, std::span<CVariant> args, bool parentheses)
{
    if (CVBArray* array = VBArrayOf(value)) {
        if (args.empty())
            return value;
        return array->At(args).Deref();
    }
    if (value.Type() == VarType::Array) {
        if (args.empty())
            return VBFromHost(value);
        // Arrays in the host's form have one dimension here, so a second index is as much out of
        // range as a bad position.
        if (args.size() != 1)
            ThrowVBError(VBErrors::SubscriptOutOfRange);
        const int32_t index = VBToLong(args[0]);
        if (index < 0 || index >= value.ArrayValue().size())
            ThrowVBError(VBErrors::SubscriptOutOfRange);
        return VBFromHost(value.ArrayValue()[index]);
    }
    // For an object in x, plain x is the object, while x() asks for its default member. On a value
    // that is no object empty parentheses change nothing.
    if (args.empty() && !(parentheses && value.Type() == VarType::Object))
        return value;
    if (value.Type() == VarType::Object) {
        if (!value.ObjectValue())
            ThrowVBError(VBErrors::ObjectNotSet);
        return InvokeObject(value, {}, kGet, args, false);
    }
    ThrowVBError(VBErrors::TypeMismatch);
}

CVariant CVBInterpreter::EvalCall(const CVBExpr& expr, CVBFrame& frame)
{
    const CVBExpr& target = *expr.left;
    if (target.kind == VBExprKind::Member) {
        // The object is evaluated before the arguments, whose code may change the variable it came
        // from.
        const CVariant object = WithObject(target, frame);
        const bool fromInside = target.left && target.left->kind == VBExprKind::Me;
        // A method of a script's class takes variables and array elements by reference as a procedure does.
        if (CVBInstance* instance = VBInstanceOf(object.Deref().ObjectValue().Get())) {
            // Only members with code to call are handled here, since the parameter list decides
            // which arguments go by reference. Fields and unknown names take the general path
            // below.
            const auto member = instance->Info().members.constFind(target.key);
            if (member != instance->Info().members.constEnd() && member->get) {
                CArgs args;
                ArgsFor(*member->get, expr.args, frame, args);
                return CallMember(*instance, target.key, kGet, args.values, fromInside);
            }
        }
        VBArgList args = EvalArgs(expr.args, frame, true);
        return InvokeObject(object, target.name, kGet, args, fromInside);
    }
    if (target.kind != VBExprKind::Name) {
        // Covers forms such as f(1)(2): the inner call is evaluated first and its result is then
        // indexed.
        const CVariant value = Eval(target, frame);
        VBArgList args = EvalArgs(expr.args, frame, false);
        return Index(value, args, true);
    }
    return CallName(target, expr.args, frame, true);
}

CVariant CVBInterpreter::CallName(const CVBExpr& target, const std::vector<VBExprPtr>& argExprs, CVBFrame& frame,
                                  bool parentheses)
{
    // A procedure's name is no variable. Inside a function its name with arguments calls it again; alone, it
    // is the result.
    const bool isResult = frame.procedure && target.slot == frame.procedure->resultSlot && !argExprs.empty();
    if (!IsOwnVariable(target) || isResult) {
        if (const CVBNameCache& name = Resolve(target, frame); name.kind == VBName::Procedure)
            return CallProcedure(*static_cast<const CVBProcedure*>(name.target), argExprs, frame);
    }
    // An element of an array is tried before the arguments are evaluated in the general way, which
    // ElementRead allows by running none of them when it declines.
    if (!argExprs.empty() && Variable(target, frame)) {
        if (std::optional<CVariant> element = ElementRead(target, argExprs, frame))
            return std::move(*element);
    }
    if (IsOwnVariable(target) && !isResult) {
        VBArgList args = EvalArgs(argExprs, frame, false);
        return Index(frame.locals[size_t(target.slot)].Deref(), args, parentheses);
    }
    const CVBNameCache& name = Resolve(target, frame);
    switch (name.kind) {
    case VBName::MeMember: {
        const auto member = frame.me->Info().members.constFind(target.key);
        // A property with only Let or Set can be assigned but not read.
        if (!member->get)
            ThrowVBError(VBErrors::NoSuchMember, target.name);
        CArgs args;
        ArgsFor(*member->get, argExprs, frame, args);
        return CallMember(*frame.me, target.key, kGet, args.values, true);
    }
    case VBName::SelfMember: {
        VBArgList args = EvalArgs(argExprs, frame, true);
        return InvokeHostMember(*frame.self, name.index, kGet, args);
    }
    case VBName::NamedItem: {
        VBArgList args = EvalArgs(argExprs, frame, true);
        // The name alone is the object itself; with arguments its default member is called.
        if (args.empty())
            return CVariant(CPtr<IObject>(NamedItem(target.key).Get()));
        return InvokeHost(RequiredNamedItem(target.key), DISPID_VALUE, kGet, args);
    }
    case VBName::Builtin: {
        const auto* builtin = static_cast<const CVBBuiltin*>(name.target);
        VBArgList args = EvalArgs(argExprs, frame, false);
        if (int(args.size()) < builtin->minArgs || int(args.size()) > builtin->maxArgs)
            ThrowVBError(VBErrors::WrongArguments, target.name);
        // Set only after the arguments have run, because a built-in called by their code would
        // leave its own frame here. EvaluateText and ExecuteText rely on it to run text in the
        // scope of the calling statement.
        m_callerFrame = &frame;
        return builtin->function(*this, args);
    }
    case VBName::MeField:
    case VBName::Global:
    case VBName::Implicit: {
        // The value is copied before the arguments run, so the indexing applies to what the
        // variable held then.
        const CVariant value = Variable(target, frame)->Deref();
        VBArgList args = EvalArgs(argExprs, frame, false);
        return Index(value, args, parentheses);
    }
    case VBName::Constant:
        if (argExprs.empty())
            return *static_cast<const CVariant*>(name.target);
        break;
    case VBName::Procedure: // called above
    case VBName::None:
        break;
    }
    ThrowVBError(VBErrors::TypeMismatch, target.name);
}

// Gives the object that a member is asked of: the value left of the dot or, for .Name, the object
// of the innermost With.
CVariant CVBInterpreter::WithObject(const CVBExpr& expr, CVBFrame& frame)
{
    if (expr.left) {
        CVariant object = Eval(*expr.left, frame);
        // A variable that holds no object is named in the error rather than the member asked of it.
        const CVariant& value = object.Deref();
        if (expr.left->kind == VBExprKind::Name && (value.Type() != VarType::Object || VBArrayOf(value)))
            ThrowVBError(VBErrors::ObjectRequired, expr.left->name);
        return object;
    }
    if (frame.with.empty())
        ThrowVBError(VBErrors::ObjectRequired);
    return frame.with.back();
}

CVariant CVBInterpreter::EvalMember(const CVBExpr& expr, CVBFrame& frame, std::vector<CVariant>& args, uint16_t flags)
{
    const CVariant object = WithObject(expr, frame);
    // Private members open up only to a Me written in the code; the same object reached through a
    // variable is treated as from outside.
    const bool fromInside = expr.left && expr.left->kind == VBExprKind::Me;
    return InvokeObject(object, expr.name, flags, args, fromInside);
}

// An empty name asks for the default member. A value that is no object and a variable that holds
// Nothing give different errors, so the type is tested before the pointer.
CVariant CVBInterpreter::InvokeObject(const CVariant& object, const CUnicodeString& name, uint16_t flags,
                                      std::span<CVariant> args, bool fromInside)
{
    const CVariant& value = object.Deref();
    if (value.Type() != VarType::Object || VBArrayOf(value))
        ThrowVBError(VBErrors::ObjectRequired, name);
    if (!value.ObjectValue())
        ThrowVBError(VBErrors::ObjectNotSet, name);
    IDispatch* dispatch = DispatchOf(value.ObjectValue().Get());
    // Objects of script classes are called directly, without a DISPID or conversion to host
    // values, so that by-reference arguments and private access through Me work.
    if (CVBInstance* instance = VBInstanceOf(dispatch)) {
        const QString key = name.isEmpty() ? instance->Info().defaultKey : name.toLower();
        if (key.isEmpty())
            ThrowVBError(VBErrors::NoSuchMember);
        return CallMember(*instance, key, flags, args, fromInside);
    }
    if (!dispatch)
        ThrowVBError(VBErrors::ObjectRequired, name);
    DISPID id = DISPID_VALUE;
    if (!name.isEmpty()) {
        id = dispatch->GetIDOfName(name);
        if (id == DISPID_UNKNOWN)
            ThrowVBError(VBErrors::NoSuchMember, name);
    }
    return InvokeHostMember(*dispatch, id, flags, args);
}

CVariant CVBInterpreter::InvokeHostMember(IDispatch& object, DISPID id, uint16_t flags, std::span<CVariant> args)
{
    // Arguments to a property without parameters index its value: Items(2) is Items.Item(2).
    if (!args.empty() && !(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && object.IsPropertyRead(id) &&
        id != DISPID_VALUE) {
        const CVariant value = InvokeHost(object, id, DISPATCH_PROPERTYGET, {});
        // An object or an array takes the arguments as indexes. Any other value is dropped and the
        // property is invoked again with the arguments, so such a read reaches the host twice.
        if (value.Type() == VarType::Object || VBIsArray(value))
            return Index(value, args);
    }
    return InvokeHost(object, id, flags, args);
}

CVariant CVBInterpreter::InvokeHost(IDispatch& object, DISPID id, uint16_t flags, std::span<CVariant> args)
{
    // The host may release the object during its own call, for example when it runs script that
    // clears the last reference.
    CPtr<IDispatch> keep(&object);
    CVariant result;
    try {
        result = object.Invoke(id, flags, args);
    } catch (const CVBRuntimeError&) {
        throw;
    } catch (const CVBInterrupted&) {
        throw;
    } catch (...) {
        // A stop requested while the host was busy takes precedence over its exception; translated
        // into a run-time error, it could be skipped by On Error Resume Next.
        CheckStop();
        throw VBErrorFromException(std::current_exception());
    }
    // The host may have written an array in its own form through a reference, and script code
    // needs it in the interpreter's form before it can index it.
    for (CVariant& arg : args) {
        if (CVariant* target = arg.RefTarget(); target && target->Type() == VarType::Array)
            *target = VBFromHost(*target);
    }
    CheckStop();
    return VBFromHost(result);
}

// Reads, writes or calls a member of a script object, with the key in lower case. Fields are
// searched first, then procedures. For a put the last argument is the value, so there must be at
// least one.
CVariant CVBInterpreter::CallMember(CVBInstance& instance, const CUnicodeString& key, uint16_t flags,
                                    std::span<CVariant> args, bool fromInside)
{
    const CVBClassInfo& info = instance.Info();
    const auto field = info.fields.constFind(key);
    if (field != info.fields.constEnd()) {
        // To code outside the class a private member is the same as a missing one.
        if (!fromInside && !info.definition->fields[size_t(*field)].isPublic)
            ThrowVBError(VBErrors::NoSuchMember, key);
        CVariant& slot = instance.Field(*field);
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (args.size() == 1) {
                slot = Stored(args[0], flags & DISPATCH_PROPERTYPUTREF);
                return {};
            }
            CVBArray* array = VBArrayOf(slot);
            if (!array)
                ThrowVBError(VBErrors::TypeMismatch, key);
            // For obj.List(2) = 5 the arguments are {2, 5}: the first size - 1 are indexes and the
            // last is the value, so element 2 of the field's array becomes 5.
            array->At(args.first(args.size() - 1)) = Stored(args.back(), flags & DISPATCH_PROPERTYPUTREF);
            return {};
        }
        return Index(slot, args);
    }
    const auto member = info.members.constFind(key);
    if (member == info.members.constEnd() || (!fromInside && !member->isPublic))
        ThrowVBError(VBErrors::NoSuchMember, key);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        const bool isSet = flags & DISPATCH_PROPERTYPUTREF;
        // Let and Set stand in for each other when a property defines only one of them.
        const CVBProcedure* setter =
            isSet ? (member->set ? member->set : member->let) : (member->let ? member->let : member->set);
        if (!setter)
            ThrowVBError(VBErrors::NoSuchMember, key);
        return Call(*setter, &instance, args);
    }
    if (!member->get)
        ThrowVBError(VBErrors::NoSuchMember, key);
    // A Property Get that takes no parameters is called without any, and the arguments index its
    // result. Passed on as they are, they would raise WrongArguments.
    if (args.size() > member->get->params.size() && member->get->kind == VBProcKind::PropertyGet &&
        member->get->params.empty()) {
        // A property whose value is indexed: Obj.List(2).
        return Index(Call(*member->get, &instance, {}), args);
    }
    return Call(*member->get, &instance, args);
}

// Stores an evaluated value in whatever the target names. The common case of an assignable
// variable is settled early; the rest finds out whether the name is a property, must be refused or
// has yet to be created.
void CVBInterpreter::Assign(const CVBExpr& target, CVariant value, bool isSet, CVBFrame& frame)
{
    if (target.kind == VBExprKind::Call) {
        AssignIndexed(target, std::move(value), isSet, frame);
        return;
    }
    const uint16_t put = isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    if (target.kind == VBExprKind::Member) {
        const CVariant object = WithObject(target, frame);
        // Set passes the object itself; a plain assignment reduces it to a value first and then
        // converts that for the host.
        CVariant stored = isSet ? Stored(value, true) : VBToHost(Stored(value, false));
        InvokeObject(object, target.name, put, std::span<CVariant>(&stored, 1),
                     target.left && target.left->kind == VBExprKind::Me);
        return;
    }
    if (target.kind != VBExprKind::Name)
        ThrowVBError(VBErrors::TypeMismatch);
    if (CVariant* variable = AssignableVariable(target, frame)) {
        (variable->RefTarget() ? *variable->RefTarget() : *variable) = Stored(std::move(value), isSet);
        return;
    }
    if (IsOwnVariable(target)) {
        // AssignableVariable gave nothing above, so the reason is looked for here: a constant of
        // the procedure is refused by name.
        if (target.constant)
            ThrowVBError(VBErrors::IllegalAssignment, target.name);
        CVariant& slot = frame.locals[size_t(target.slot)];
        (slot.RefTarget() ? *slot.RefTarget() : slot) = Stored(std::move(value), isSet);
        return;
    }
    const CVBNameCache& name = Resolve(target, frame);
    switch (name.kind) {
    case VBName::MeField:
    case VBName::Global:
    case VBName::Implicit: {
        if (name.kind == VBName::Global && name.constant)
            ThrowVBError(VBErrors::IllegalAssignment, target.name);
        CVariant& slot = *Variable(target, frame);
        (slot.RefTarget() ? *slot.RefTarget() : slot) = Stored(std::move(value), isSet);
        return;
    }
    case VBName::MeMember: {
        CVariant stored = Stored(std::move(value), isSet);
        // The code runs inside the class, so a private Property Let is within reach.
        CallMember(*frame.me, target.key, put, std::span<CVariant>(&stored, 1), true);
        return;
    }
    case VBName::SelfMember: {
        CVariant stored = isSet ? Stored(value, true) : VBToHost(Stored(value, false));
        InvokeHost(*frame.self, name.index, put, std::span<CVariant>(&stored, 1));
        return;
    }
    case VBName::Constant:
        ThrowVBError(VBErrors::IllegalAssignment, target.name);
    case VBName::Procedure:
    case VBName::NamedItem:
    case VBName::Builtin:
        ThrowVBError(VBErrors::TypeMismatch, target.name);
    case VBName::None:
        break;
    }
    // Only a name that no look-up knows gets here. Option Explicit forbids making it a variable on
    // the fly.
    if (frame.procedure && frame.procedure->optionExplicit)
        ThrowVBError(VBErrors::UndefinedVariable, target.name);
    // In a procedure only code run by Execute gets here: the name becomes a variable of the procedure.
    const bool inProcedure = frame.procedure && !frame.procedure->globalScope;
    *(inProcedure ? DeclareInFrame(frame, target.name) : DeclareGlobal(target.name)) = Stored(std::move(value), isSet);
}

// Stores into name(indexes) and the like. Where the target is not an array, the value is appended
// as the last argument of a property put: d("a") = 1 sends {"a", 1} to the default member of d.
void CVBInterpreter::AssignIndexed(const CVBExpr& target, CVariant value, bool isSet, CVBFrame& frame)
{
    const uint16_t put = isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    const CVBExpr& base = *target.left;
    if (base.kind == VBExprKind::Member) {
        const CVariant object = WithObject(base, frame);
        VBArgList args = EvalArgs(target.args, frame, true);
        args.push_back(isSet ? Stored(value, true) : VBToHost(Stored(value, false)));
        InvokeObject(object, base.name, put, args, base.left && base.left->kind == VBExprKind::Me);
        return;
    }
    if (base.kind == VBExprKind::Name) {
        if (CVariant* variable = Variable(base, frame)) {
            CVariant& slot = variable->RefTarget() ? *variable->RefTarget() : *variable;
            // A plain value into an element that Integer indexes name: nothing runs between.
            if (VBIsPlainValue(value)) {
                if (CVariant* element = CVBCode::QuickElement(*this, VBArrayOf(slot), target.args, frame)) {
                    *element = std::move(value);
                    return;
                }
            }
            VBArgList args = EvalArgs(target.args, frame, false);
            // The array is taken from the slot only after the indexes have run, as their code may
            // have put another array there.
            if (CVBArray* array = VBArrayOf(slot)) {
                array->At(args) = Stored(std::move(value), isSet);
                return;
            }
            if (slot.Type() == VarType::Object) {
                args.push_back(isSet ? Stored(value, true) : VBToHost(Stored(value, false)));
                InvokeObject(slot, {}, put, args, false);
                return;
            }
            ThrowVBError(VBErrors::TypeMismatch, base.name);
        }
        const CVBNameCache& name = Resolve(base, frame);
        if (name.kind == VBName::MeMember) {
            // A property of Me with parameters stays within the interpreter, so neither the
            // indexes nor the value is converted for the host.
            VBArgList args = EvalArgs(target.args, frame, false);
            args.push_back(Stored(std::move(value), isSet));
            CallMember(*frame.me, base.key, put, args, true);
            return;
        }
        if (name.kind == VBName::SelfMember || name.kind == VBName::NamedItem) {
            VBArgList args = EvalArgs(target.args, frame, true);
            args.push_back(isSet ? Stored(value, true) : VBToHost(Stored(value, false)));
            if (name.kind == VBName::SelfMember)
                InvokeHost(*frame.self, name.index, put, args);
            else
                InvokeHost(RequiredNamedItem(base.key), DISPID_VALUE, put, args);
            return;
        }
        ThrowVBError(frame.procedure && frame.procedure->optionExplicit ? VBErrors::UndefinedVariable
                                                                        : VBErrors::TypeMismatch,
                     base.name);
    }
    // Any other base, such as f(1)(2) = v, has to give an object, whose default member then takes
    // the indexes and the value.
    const CVariant object = Eval(base, frame);
    VBArgList args = EvalArgs(target.args, frame, true);
    args.push_back(isSet ? Stored(value, true) : VBToHost(Stored(value, false)));
    InvokeObject(object, {}, put, args, false);
}

// The site is asked for the object at its first use, and the answer is kept. A null answer is not
// remembered as final: the next use asks again. The key is in lower case, and the map gives back
// the spelling that the site was told.
CPtr<IDispatch> CVBInterpreter::NamedItem(const QString& key)
{
    const auto known = m_namedItems.constFind(key);
    if (known == m_namedItems.constEnd())
        return {};
    CPtr<IDispatch>& cached = m_namedObjects[key];
    if (!cached)
        cached = m_site->GetNamedItem(*known);
    return cached;
}

IDispatch& CVBInterpreter::RequiredNamedItem(const QString& key)
{
    // The temporary pointer goes at the end of this statement, but m_namedObjects keeps the object
    // alive for the reference that is returned.
    IDispatch* item = NamedItem(key).Get();
    if (!item)
        ThrowVBError(VBErrors::ObjectRequired, m_namedItems.value(key));
    return *item;
}

void CVBInterpreter::AddNamedItem(const CUnicodeString& name)
{
    ++m_generation;
    m_namedItems.insert(name.toLower(), name);
    // Adding a name again drops the object fetched before, so the next use asks the site for the
    // new one.
    m_namedObjects.remove(name.toLower());
}

void CVBInterpreter::DeleteMember(const CUnicodeString& name)
{
    ++m_generation;
    const QString key = name.toLower();
    // The slot is emptied but stays in m_globals: removing it would shift the later globals, whose
    // positions are used as indexes and ids.
    if (CVariant* global = GlobalVariable(key))
        *global = CVariant();
    m_globalIndex.remove(key);
    m_procedureIndex.remove(key);
    m_namedItems.remove(key);
    m_namedObjects.remove(key);
}

CVariant CVBInterpreter::Construct(const CVBExpr& expr)
{
    // Classes of the script come first, so a script class called RegExp replaces the built-in one.
    const std::shared_ptr<CVBClassInfo> info = m_classes.value(expr.key);
    if (!info) {
        if (expr.key == u"regexp"_s)
            return CVariant(CPtr<IObject>(static_cast<IDispatch*>(MakeObject<CVBRegExp>().Get())));
        ThrowVBError(VBErrors::CannotCreateObject, expr.name);
    }
    auto instance = MakeObject<CVBInstance>(CPtr<CVBInterpreter>(this), info);
    // Bounds of array fields are evaluated in an empty frame, without Me and without a procedure,
    // so they see no other field of the new object.
    CVBFrame frame;
    frame.procedure = nullptr;
    for (size_t i = 0; i < info->definition->fields.size(); ++i) {
        const CVBClass::Field& field = info->definition->fields[i];
        // Other fields need no work, as a new state starts them out Empty.
        if (!field.isArray)
            continue;
        std::vector<CVariant> bounds;
        for (const VBExprPtr& bound : field.bounds)
            bounds.push_back(Eval(*bound, frame));
        auto array = bounds.empty() ? MakeObject<CVBArray>() : MakeObject<CVBArray>(UpperBounds(bounds));
        array->fixed = !bounds.empty();
        instance->Field(int(i)) = CVariant(CPtr<IObject>(array.Get()));
    }
    const auto initialize = info->members.constFind(u"class_initialize"_s);
    // Runs after the arrays are in place, so Class_Initialize can fill them. If it fails, the new
    // instance is released on the way out, which still runs Class_Terminate.
    if (initialize != info->members.constEnd() && initialize->get)
        Call(*initialize->get, instance.Get(), {});
    return CVariant(CPtr<IObject>(static_cast<IDispatch*>(instance.Get())));
}

namespace
{
// Code of Eval and Execute that does not parse fails as a run-time error, which the caller may catch.
template <class Parse>
auto ParseAtRunTime(Parse&& parse) -> decltype(parse())
{
    try {
        return parse();
    } catch (const CVBSyntaxError& error) {
        // ExecResumingNext lets a CVBSyntaxError through, so without the change of type a script
        // could not handle bad text given to Eval or Execute.
        throw CVBRuntimeError(VBErrors::SyntaxError, error.description);
    }
}
} // namespace

CVariant CVBInterpreter::EvaluateText(const CUnicodeString& code)
{
    PY_ASSERT(m_callerFrame);
    // Taken once at the start, since built-in functions called by the expression set m_callerFrame
    // again. Parsing with the frame's procedure lets the text use its local names.
    CVBFrame& frame = *m_callerFrame;
    const VBExprPtr expr = ParseAtRunTime([&] { return ParseVBExpression(code, frame.procedure); });
    return Eval(*expr, frame);
}

void CVBInterpreter::ExecuteText(const CUnicodeString& code, bool global)
{
    PY_ASSERT(m_callerFrame);
    // A null frame stands for global code, which is parsed without a procedure and runs in a new
    // frame of its own.
    CVBFrame* frame = global ? nullptr : m_callerFrame;
    std::unique_ptr<CVBProgram> parsed =
        ParseAtRunTime([&] { return ParseVBScriptIn(code, frame ? frame->procedure : nullptr); });
    // Must come before the test for declarations, because it takes the variables of the text out
    // of the program.
    if (frame && frame->procedure && !frame->procedure->globalScope)
        DeclareInFrame(*parsed, *frame);
    // Code that declares nothing need not stay once it ran.
    const bool declares = !parsed->procedures.empty() || !parsed->classes.empty() || !parsed->globals.empty();
    // A text with declarations is handed over to m_programs for good; otherwise parsed keeps
    // ownership and the program goes when this function returns.
    const CVBProgram& program = declares ? Declare(std::move(parsed)) : *parsed;
    // Any error is that of the statement that executed the code, which may not outlive it.
    const CVBStmt* caller = m_statement;
    try {
        // In the caller's frame the Flow of the text is dropped, so an Exit in it ends the text
        // and not the procedure around it.
        if (frame)
            ExecBlock(program.main.body, *frame);
        else
            RunMain(program, nullptr);
    } catch (CVBRuntimeError& error) {
        m_statement = caller;
        // The position counts within the executed text. At -1 it is open again, and Located fills
        // in that of the calling statement.
        error.line = -1;
        error.column = -1;
        throw;
    } catch (...) {
        // Restored for other exceptions too, since m_statement could otherwise point into a
        // program that is destroyed on the way out.
        m_statement = caller;
        throw;
    }
    m_statement = caller;
}

CVariant CVBInterpreter::ProcedureRef(const CUnicodeString& name)
{
    const CVBProcedure* procedure = Procedure(name.toLower());
    if (!procedure)
        ThrowVBError(VBErrors::InvalidCall, name);
    // The object is made from the procedure that the name stands for now and gets its own
    // reference to the interpreter.
    return CVariant(CPtr<IObject>(
        static_cast<IDispatch*>(MakeObject<CVBProcedureRef>(CPtr<CVBInterpreter>(this), *procedure).Get())));
}

CVariant CVBInterpreter::CreateObject(const CUnicodeString& className)
{
    CPtr<IDispatch> object;
    try {
        // Creation may fail by an exception or by a null result; both become run-time errors that
        // the script can handle.
        object = CreateScriptingObject(className);
    } catch (...) {
        throw VBErrorFromException(std::current_exception());
    }
    if (!object)
        ThrowVBError(VBErrors::CannotCreateObject, className);
    return CVariant(CPtr<IObject>(object.Get()));
}

// Gives ids to names for callers from outside: 0 is unknown, a global has its index + 1, and
// procedures start at kProcedureIds. The third global is 3 and the second procedure is
// kProcedureIds + 1. A global hides a procedure of the same name, as in ResolveAgain.
int CVBInterpreter::FindGlobalMember(const CUnicodeString& name) const
{
    const QString key = name.toLower();
    const auto global = m_globalIndex.constFind(key);
    if (global != m_globalIndex.constEnd())
        return *global + 1;
    const auto procedure = m_procedureIndex.constFind(key);
    if (procedure != m_procedureIndex.constEnd())
        return kProcedureIds + *procedure;
    return 0;
}

CVariant CVBInterpreter::InvokeGlobal(int id, uint16_t flags, std::span<CVariant> args)
{
    std::vector<CVariant> values;
    // References stay as they are so that by-reference parameters reach the caller's variables;
    // other values are converted to the interpreter's form.
    for (const CVariant& arg : args)
        values.push_back(arg.RefTarget() ? arg : VBFromHost(arg));
    if (IsGlobalVariable(id)) {
        // Undoes the + 1 of FindGlobalMember.
        CVariant& global = m_globals[size_t(id - 1)];
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (values.size() != 1)
                ThrowVBError(VBErrors::WrongArguments);
            global = Stored(values[0], flags & DISPATCH_PROPERTYPUTREF);
            return {};
        }
        return VBToHost(Index(global, values));
    }
    PY_ASSERT(id >= kProcedureIds && size_t(id - kProcedureIds) < m_procedures.size());
    // Replacing a procedure in Declare keeps its index, so the id runs the latest body. The flags
    // play no part here, as a procedure can only be called.
    return VBToHost(Call(*m_procedures[size_t(id - kProcedureIds)], nullptr, values));
}

CVBInstance::CVBInstance(const CPtr<CVBInterpreter>& interpreter, const std::shared_ptr<CVBClassInfo>& info,
                         std::shared_ptr<CVBObjectState> state)
    : m_interpreter(interpreter), m_info(info), m_state(std::move(state))
{
    // A new object gets its own state with an Empty slot for each field. A state passed in belongs
    // to an object that is going away and is taken over as it is for Class_Terminate.
    if (!m_state) {
        m_state = std::make_shared<CVBObjectState>();
        m_state->fields.resize(info->definition->fields.size());
    }
}

CVBInstance::~CVBInstance()
{
    if (!m_state->terminated) {
        // Set before the call, because the temporary instance that Terminate makes shares this
        // state and would otherwise start the termination again from its own destructor.
        m_state->terminated = true;
        m_interpreter->Terminate(m_info, m_state);
    }
}

// Runs Class_Terminate on the state of an object whose destructor is already running. That object
// can no longer be handed to script code, so a new instance is made over the same fields to serve
// as Me.
void CVBInterpreter::Terminate(const std::shared_ptr<CVBClassInfo>& info, const std::shared_ptr<CVBObjectState>& state)
{
    const auto terminate = info->members.constFind(u"class_terminate"_s);
    if (terminate == info->members.constEnd() || !terminate->get)
        return;
    // An error of Class_Terminate ends it and goes no further, as the object is gone for its user.
    const CVBStatementScope statement(*this);
    try {
        const auto me = MakeObject<CVBInstance>(CPtr<CVBInterpreter>(this), info, state);
        // Nothing may be thrown out of here, as the caller is a destructor. A stop swallowed below
        // is not lost, since Attend leaves its flag set and the next check throws again.
        VBStack::Run([&] { Call(*terminate->get, me.Get(), {}); });
    } catch (...) {
    }
}

DISPID CVBInstance::GetIDOfName(const CUnicodeString& name)
{
    const auto found = std::find_if(m_info->publicNames.begin(), m_info->publicNames.end(), [&](const QString& known) {
        return known.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (found == m_info->publicNames.end())
        return DISPID_UNKNOWN;
    const qsizetype index = found - m_info->publicNames.begin();
    // The default member goes by DISPID_VALUE and not by its position, so hosts that invoke an
    // object without a name reach it.
    if (m_info->publicNames[index].toLower() == m_info->defaultKey)
        return DISPID_VALUE;
    // Ids start at 1, as 0 is DISPID_VALUE. With the public names Name and Count and no default
    // member, "count" is found at index 1 and gets the id 2, which Invoke turns back into index 1.
    return DISPID(index + 1);
}

// The way in for hosts: the id is mapped back to a key, arguments and result are converted, and
// the interpreter's exceptions leave as COM exceptions.
CVariant CVBInstance::Invoke(DISPID id, uint16_t flags, std::span<CVariant> args)
{
    QString key;
    if (id == DISPID_VALUE)
        key = m_info->defaultKey;
    else if (id > 0 && id <= m_info->publicNames.size())
        key = m_info->publicNames[id - 1].toLower();
    // Raised for an id outside the list and for DISPID_VALUE on a class without a default member.
    if (key.isEmpty())
        ThrowCOMException(HResult::DISP_E_MEMBERNOTFOUND);
    std::vector<CVariant> values;
    for (const CVariant& arg : args)
        values.push_back(arg.RefTarget() ? arg : VBFromHost(arg));
    const CVBStatementScope statement(*m_interpreter);
    try {
        CVariant result;
        // Called as from outside, so private members stay hidden. The result is passed out through
        // a captured variable.
        VBStack::Run([&] { result = VBToHost(m_interpreter->CallMember(*this, key, flags, values, false)); });
        return result;
    } catch (const CVBRuntimeError& error) {
        ThrowCOMException(RuntimeErrorResult(error.number), error.description);
    } catch (const CVBInterrupted&) {
        // A stop can't cross into the host as CVBInterrupted, so it is reported as a plain
        // failure.
        ThrowCOMException(HResult::E_FAIL_, u"Stopped"_s);
    }
}

bool CVBInstance::IsPropertyRead(DISPID id)
{
    const QString key =
        id == DISPID_VALUE
            ? m_info->defaultKey
            : (id > 0 && id <= m_info->publicNames.size() ? m_info->publicNames[id - 1].toLower() : QString());
    // A field counts as a property: arguments given to it index its value. An id that matches
    // nothing gives an empty key, which falls through to the member look-up.
    if (m_info->fields.contains(key))
        return true;
    const auto member = m_info->members.constFind(key);
    return member != m_info->members.constEnd() && member->get && member->get->kind == VBProcKind::PropertyGet;
}
