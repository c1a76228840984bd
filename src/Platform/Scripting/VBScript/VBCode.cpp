/*
 * Chooses, for each VBScript expression and statement node, the routine that runs it, and holds
 * those routines. The entry functions store the chosen pointers in the node and then run it
 * through them, so later runs through those pointers skip the choice. An expression gets two
 * routines: one gives a CVariant, the other a CVBInteger or nothing. When the second finds
 * nothing, the first evaluates the expression from the start, so an Integer attempt must leave
 * nothing behind that a second evaluation would repeat. Statement routines return a Flow, which
 * tells the enclosing block to go on or to leave a loop or procedure.
 */
#include "Platform/Scripting/VBScript/VBCode.h"

#include "Platform/Scripting/VBScript/VBBuiltins.h"
#include "Platform/Scripting/VBScript/VBError.h"

using namespace Qt::StringLiterals;

namespace
{
// Both flags are passed because a bare name in an expression does not show whether the member
// behind it is a property or a method without arguments.
constexpr uint16_t kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
} // namespace

// Sets both routines of the node, then runs the value one through the pointer just stored. The
// node is const here, so its routine pointers are a cache and no part of the parsed program.
CVariant VBCompileExpr(CVBInterpreter& interpreter, const CVBExpr& expr, CVBFrame& frame)
{
    CVBCode::Compile(expr);
    return expr.code(interpreter, expr, frame);
}

// The counterpart for callers that ask for an Integer first. Compile sets the value routine too,
// so whichever of the two is asked for first, the other is ready as well.
CVBInteger VBCompileIntegerExpr(CVBInterpreter& interpreter, const CVBExpr& expr, CVBFrame& frame)
{
    CVBCode::Compile(expr);
    return expr.integerCode(interpreter, expr, frame);
}

void CVBCode::Compile(const CVBExpr& expr)
{
    expr.code = Of(expr);
    expr.integerCode = IntegerOf(expr);
}

// Decides from the shape of the node alone, which does not change between runs. What variables
// hold is tested by the chosen routine each time, because the same name can hold an Integer now
// and a String later.
VBIntegerCode CVBCode::IntegerOf(const CVBExpr& expr)
{
    switch (expr.kind) {
    case VBExprKind::Literal:
        return VBIsShortInteger(expr.value) ? &IntegerLiteral : &NoInteger;
    case VBExprKind::Name:
        return &IntegerName;
    case VBExprKind::Paren:
        return &IntegerParen;
    case VBExprKind::Unary:
        return expr.op == VBOp::Neg   ? &IntegerUnary<VBOp::Neg>
               : expr.op == VBOp::Not ? &IntegerUnary<VBOp::Not>
                                      : &NoInteger;
    // Only a plain name with arguments, such as a(1), can be an element of an array variable. It
    // may as well be a procedure call; IntegerElement finds that out at run time and gives nothing
    // then.
    case VBExprKind::Call:
        return expr.left->kind == VBExprKind::Name && !expr.args.empty() ? &IntegerElement : &NoInteger;
    case VBExprKind::Binary:
        // An Integer literal on the right is read in place.
        if (expr.right->kind == VBExprKind::Literal && VBIsShortInteger(expr.right->value))
            return IntegerBinaryOf<true>(expr.op);
        return IntegerBinaryOf<false>(expr.op);
    default:
        return &NoInteger;
    }
}

// Operators that are not listed, such as / and & and ^, get NoInteger, so their expressions are
// computed by Binary. The literal flag is part of the instantiation: i + 1 gets the true form and
// i + j the false one.
template <bool literal>
VBIntegerCode CVBCode::IntegerBinaryOf(VBOp op)
{
    switch (op) {
    case VBOp::Add:
        return &IntegerBinary<VBOp::Add, literal>;
    case VBOp::Sub:
        return &IntegerBinary<VBOp::Sub, literal>;
    case VBOp::Mul:
        return &IntegerBinary<VBOp::Mul, literal>;
    case VBOp::Mod:
        return &IntegerBinary<VBOp::Mod, literal>;
    case VBOp::IntDiv:
        return &IntegerBinary<VBOp::IntDiv, literal>;
    case VBOp::Eq:
        return &IntegerBinary<VBOp::Eq, literal>;
    case VBOp::Ne:
        return &IntegerBinary<VBOp::Ne, literal>;
    case VBOp::Lt:
        return &IntegerBinary<VBOp::Lt, literal>;
    case VBOp::Gt:
        return &IntegerBinary<VBOp::Gt, literal>;
    case VBOp::Le:
        return &IntegerBinary<VBOp::Le, literal>;
    case VBOp::Ge:
        return &IntegerBinary<VBOp::Ge, literal>;
    case VBOp::And:
        return &IntegerBinary<VBOp::And, literal>;
    case VBOp::Or:
        return &IntegerBinary<VBOp::Or, literal>;
    case VBOp::Xor:
        return &IntegerBinary<VBOp::Xor, literal>;
    default:
        return &NoInteger;
    }
}

VBFlow VBCompileStmt(CVBInterpreter& interpreter, const CVBStmt& stmt, CVBFrame& frame)
{
    stmt.code = CVBCode::Of(stmt);
    return stmt.code(interpreter, stmt, frame);
}

VBExprCode CVBCode::Of(const CVBExpr& expr)
{
    switch (expr.kind) {
    case VBExprKind::Literal:
        return &Literal;
    case VBExprKind::Name:
        // A slot that is not negative and not implicit can be read straight from the frame's
        // locals. Any other name has to be resolved while running.
        return expr.slot >= 0 && !expr.implicit ? &OwnVariable : &Name;
    case VBExprKind::Member:
        return &Member;
    case VBExprKind::Call:
        return &Call;
    case VBExprKind::Unary:
        return &Unary;
    case VBExprKind::Binary:
        return BinaryOf(expr.op);
    case VBExprKind::New:
        return &New;
    case VBExprKind::Me:
        return &Me;
    case VBExprKind::Nothing:
        return &Nothing;
    case VBExprKind::Paren:
        return &Paren;
    }
    // Reached only by a kind outside the cases above; it keeps the pointer callable.
    return &Nothing;
}

VBExprCode CVBCode::BinaryOf(VBOp op)
{
    switch (op) {
    case VBOp::Add:
        return &Binary<VBOp::Add>;
    case VBOp::Sub:
        return &Binary<VBOp::Sub>;
    case VBOp::Mul:
        return &Binary<VBOp::Mul>;
    case VBOp::Div:
        return &Binary<VBOp::Div>;
    case VBOp::IntDiv:
        return &Binary<VBOp::IntDiv>;
    case VBOp::Mod:
        return &Binary<VBOp::Mod>;
    case VBOp::Pow:
        return &Binary<VBOp::Pow>;
    case VBOp::Concat:
        return &Binary<VBOp::Concat>;
    case VBOp::Eq:
        return &Binary<VBOp::Eq>;
    case VBOp::Ne:
        return &Binary<VBOp::Ne>;
    case VBOp::Lt:
        return &Binary<VBOp::Lt>;
    case VBOp::Gt:
        return &Binary<VBOp::Gt>;
    case VBOp::Le:
        return &Binary<VBOp::Le>;
    case VBOp::Ge:
        return &Binary<VBOp::Ge>;
    case VBOp::Is:
        return &Binary<VBOp::Is>;
    case VBOp::And:
        return &Binary<VBOp::And>;
    case VBOp::Or:
        return &Binary<VBOp::Or>;
    case VBOp::Xor:
        return &Binary<VBOp::Xor>;
    case VBOp::Eqv:
        return &Binary<VBOp::Eqv>;
    case VBOp::Imp:
        return &Binary<VBOp::Imp>;
    // These are no binary operators. They get the None instantiation, which reads the operator
    // from the node when it runs.
    case VBOp::None:
    case VBOp::Neg:
    case VBOp::Not:
        break;
    }
    return &Binary<VBOp::None>;
}

VBStmtCode CVBCode::Of(const CVBStmt& stmt)
{
    switch (stmt.kind) {
    case VBStmtKind::Assign: {
        // This test comes before the target is looked at, so a flagged assignment goes to Append
        // whatever its target is. Append itself falls back to the general assignment.
        if (stmt.flag)
            return &Append;
        const CVBExpr& target = *stmt.target;
        // The same shape test as for IntegerElement: a(1) = 5 may store into an array, but the
        // name may turn out to hold something else, which AssignElement leaves to the interpreter.
        if (target.kind == VBExprKind::Call && target.left->kind == VBExprKind::Name && !target.args.empty())
            return &AssignElement;
        if (target.kind != VBExprKind::Name)
            return &Assign;
        // AssignOwn writes into the slot without asking whether it may. A constant must therefore
        // not reach it and goes through the general assignment instead.
        if (target.slot >= 0 && !target.implicit)
            return target.constant ? &Assign : &AssignOwn;
        return &AssignName;
    }
    case VBStmtKind::Set:
        return &Set;
    case VBStmtKind::Call:
        return &CallStmt;
    case VBStmtKind::Dim:
        return &Dim;
    case VBStmtKind::ReDim:
        return &ReDim;
    case VBStmtKind::Const:
        return &Const;
    case VBStmtKind::If:
        return &If;
    case VBStmtKind::Select:
        return &Select;
    case VBStmtKind::For:
        return &For;
    case VBStmtKind::ForEach:
        return &ForEach;
    case VBStmtKind::Do:
        return &Do;
    case VBStmtKind::Exit:
        return &Exit;
    case VBStmtKind::OnErrorResumeNext:
        return &OnErrorResumeNext;
    case VBStmtKind::OnErrorGoto0:
        return &OnErrorGoto0;
    case VBStmtKind::With:
        return &With;
    case VBStmtKind::Erase:
        return &Erase;
    case VBStmtKind::Randomize:
        return &Randomize;
    }
    return &Exit;
}

// Expressions.

CVariant CVBCode::Literal(CVBInterpreter&, const CVBExpr& expr, CVBFrame&)
{
    return expr.value;
}

// The slot indexes the locals without a check, which relies on Of having chosen this routine only
// for slots of zero or more. Deref follows a variable that refers to another one.
CVariant CVBCode::OwnVariable(CVBInterpreter&, const CVBExpr& expr, CVBFrame& frame)
{
    return frame.locals[size_t(expr.slot)].Deref();
}

// A variable wins over everything else the name could mean; NameValue is asked only when there is
// none.
CVariant CVBCode::Name(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    if (const CVariant* variable = in.NameVariable(expr, frame))
        return variable->Deref();
    return NameValue(in, expr, frame);
}

CVariant CVBCode::NameValue(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    // The kind says what the target pointer points to, so each cast below is valid only under its
    // own case. A new kind has to keep the two in step.
    const CVBNameCache& name = in.Resolve(expr, frame);
    switch (name.kind) {
    case VBName::MeMember:
        return in.CallMember(*frame.me, expr.key, kGet, {}, true);
    case VBName::Procedure:
        return in.Call(*static_cast<const CVBProcedure*>(name.target), nullptr, {});
    case VBName::SelfMember:
        return in.InvokeHost(*frame.self, name.index, kGet, {});
    case VBName::Constant:
        return *static_cast<const CVariant*>(name.target);
    case VBName::NamedItem:
        return CVariant(CPtr<IObject>(in.NamedItem(expr.key).Get()));
    case VBName::Builtin: {
        const auto* builtin = static_cast<const CVBBuiltin*>(name.target);
        // A bare name passes no arguments, so a builtin that needs at least one cannot run and
        // raises the error under the name as written.
        if (builtin->minArgs > 0)
            ThrowVBError(VBErrors::WrongArguments, expr.name);
        // The builtin is handed the interpreter but not the frame, so the frame has to be recorded
        // before the call.
        in.m_callerFrame = &frame;
        return builtin->function(in, {});
    }
    default:
        break;
    }
    // Nothing was found under this name. That is an error only in a procedure with Option
    // Explicit; elsewhere, as in a frame without a procedure, the name reads as a default value.
    if (frame.procedure && frame.procedure->optionExplicit)
        ThrowVBError(VBErrors::UndefinedVariable, expr.name);
    return {};
}

CVariant CVBCode::Member(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    std::vector<CVariant> none;
    return in.EvalMember(expr, frame, none, kGet);
}

CVariant CVBCode::Call(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    return in.EvalCall(expr, frame);
}

CVariant CVBCode::Unary(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    return VBUnary(expr.op, in.Eval(*expr.left, frame));
}

// The left operand is settled before the right one in both ways of computing. For i + f(), where f
// changes i, the old value of i is the one added.
template <VBOp op>
CVariant CVBCode::Binary(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    // Integer operands are computed as such, without values, where the quick cases are on; an Integer left
    // operand is taken as computed, before the right one runs.
    const CVBInteger a = in.fastCases ? TryInteger(in, *expr.left, frame) : CVBInteger();
    if (a) {
        CVBInteger result;
        // When the right operand is no Integer, or VBIntegerBinary declines the operation, control
        // falls through. The left value is then rebuilt from a instead of being evaluated again,
        // and only the right operand goes through Eval.
        if (const CVBInteger b = RightInteger(in, *expr.right, frame); b && VBIntegerBinary(op, a, b, result))
            return result.Variant();
    }
    const CVariant left = a ? a.Variant() : in.Eval(*expr.left, frame);
    const CVariant right = in.Eval(*expr.right, frame);
    // The literal flags have to be taken from the nodes, since the two values no longer show
    // whether they were written in the script or read from a variable.
    return VBBinary(op == VBOp::None ? expr.op : op, left, right, expr.left->kind == VBExprKind::Literal,
                    expr.right->kind == VBExprKind::Literal, in.fastCases);
}

CVariant CVBCode::New(CVBInterpreter& in, const CVBExpr& expr, CVBFrame&)
{
    return in.Construct(expr);
}

// Code that runs outside an object has no Me, so the pointer is tested before it is wrapped.
CVariant CVBCode::Me(CVBInterpreter&, const CVBExpr&, CVBFrame& frame)
{
    if (!frame.me)
        ThrowVBError(VBErrors::ObjectRequired, u"Me"_s);
    return CVariant(CPtr<IObject>(static_cast<IDispatch*>(frame.me)));
}

// An object value with a null pointer, which the language tells apart from Empty.
CVariant CVBCode::Nothing(CVBInterpreter&, const CVBExpr&, CVBFrame&)
{
    return CVariant(CPtr<IObject>());
}

CVariant CVBCode::Paren(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    return in.Eval(*expr.left, frame);
}

// Integer values.

const CVariant* CVBCode::QuickElementOfMany(CVBInterpreter& in, const CVBArray& array,
                                            const std::vector<VBExprPtr>& args, CVBFrame& frame)
{
    // The indexes are gathered in a fixed buffer on the stack, so an array with more than four of
    // them takes the general way. For m(1, 2) the buffer starts with 1, 2 and Find gets a span of
    // two. An empty argument list also comes here, as QuickElement handles just the single index
    // itself.
    constexpr size_t kMaxRank = 4;
    if (args.size() > kMaxRank)
        return nullptr;
    int64_t numbers[kMaxRank];
    for (size_t i = 0; i < args.size(); ++i) {
        const CVBInteger index = TryInteger(in, *args[i], frame);
        // One index that is no Integer gives up the whole search; the caller then evaluates all of
        // them again by the general rules.
        if (!index)
            return nullptr;
        numbers[i] = index.value;
    }
    return array.Find(std::span<const int64_t>(numbers, args.size()));
}

// Needs no type test, since IntegerOf chooses this routine only for literals that passed it.
CVBInteger CVBCode::IntegerLiteral(CVBInterpreter&, const CVBExpr& expr, CVBFrame&)
{
    return CVBInteger::Of(expr.value);
}

// The variable's type is tested on each run, and a name that stands for no variable gives nothing.
CVBInteger CVBCode::IntegerName(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    const CVariant* variable = in.Variable(expr, frame);
    return variable ? IntegerIn(*variable) : CVBInteger();
}

CVBInteger CVBCode::IntegerElement(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    const CVBExpr& target = *expr.left;
    const CVariant* variable;
    if (in.IsOwnVariable(target)) {
        // Inside a function its name with arguments calls it again.
        if (frame.procedure && target.slot == frame.procedure->resultSlot)
            return {};
        variable = &frame.locals[size_t(target.slot)];
    } else {
        variable = in.NameVariable(target, frame);
    }
    // The name may hold no array, or be no variable at all. Both end as a null array, for which
    // QuickElement gives null.
    const CVBArray* array = variable ? VBArrayOf(*variable) : nullptr;
    const CVariant* element = QuickElement(in, array, expr.args, frame);
    return element ? IntegerIn(*element) : CVBInteger();
}

// Uses OperandInteger, which leaves the operand's count of misses alone. The count is thus kept at
// the node where TryInteger was called and not at each level of nested parentheses and operators.
CVBInteger CVBCode::IntegerParen(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    return OperandInteger(in, *expr.left, frame);
}

template <VBOp op>
CVBInteger CVBCode::IntegerUnary(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    const CVBInteger a = OperandInteger(in, *expr.left, frame);
    if (!a)
        return {};
    // Flipping all bits serves numbers and Booleans alike and keeps the type: Not 5 is -6, and
    // True, held as -1, becomes 0, which is False.
    if constexpr (op == VBOp::Not)
        return {~a.value, a.type};
    // A Boolean is negated as an Integer; the negative end of a type needs the next one.
    const int64_t value = -int64_t(a.value);
    // The value was widened to 64 bits before it was negated, so no end of a type overflows. An
    // Integer of -32768 gives 32768, fails this test and becomes an I4 below.
    if (a.type != VarType::I4 && value <= 32767)
        return {int32_t(value), VarType::I2};
    // An I4 of -2147483648 gives 2147483648, which does not survive the cast to int32_t. The
    // result is then nothing, and the general rules choose the type.
    return value == int64_t(int32_t(value)) ? CVBInteger{int32_t(value), VarType::I4} : CVBInteger();
}

// With rightLiteral the right value is read without a test, because IntegerOf has already checked
// the literal. Otherwise the right operand is computed only after the left one proved to be an
// Integer.
template <VBOp op, bool rightLiteral>
CVBInteger CVBCode::IntegerBinary(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    const CVBInteger a = OperandInteger(in, *expr.left, frame);
    if (!a)
        return {};
    CVBInteger b;
    if constexpr (rightLiteral)
        b = CVBInteger::Of(expr.right->value);
    else if (b = OperandInteger(in, *expr.right, frame); !b)
        return {};
    CVBInteger result;
    // A declined operation gives nothing rather than what may stand in result, and the whole
    // expression is then computed by Binary.
    return VBIntegerBinary(op, a, b, result) ? result : CVBInteger();
}

// Stands in for a null pointer, so callers can call integerCode without a test. TryIntegerCode
// then skips the node for its next 15 attempts and asks again on the one after.
CVBInteger CVBCode::NoInteger(CVBInterpreter&, const CVBExpr&, CVBFrame&)
{
    return {};
}

// Statements.

void CVBCode::Store(CVBInterpreter& in, CVariant& variable, CVariant&& value)
{
    // A variable that refers to another one, as a ByRef parameter does, passes the store on to it;
    // writing to the variable itself would cut the link.
    CVariant& target = variable.RefTarget() ? *variable.RefTarget() : variable;
    // A plain value is stored as it is; arrays, objects and references as a variable takes them.
    if (VBIsPlainValue(value))
        target = std::move(value);
    else
        target = in.Stored(std::move(value), false);
}

// Follows a reference in the same way as Store, so both ways of assigning change the same
// variable.
inline void CVBCode::StoreInteger(CVariant& variable, const CVBInteger& value)
{
    VBSetInteger(variable.RefTarget() ? *variable.RefTarget() : variable, value);
}

// The way for conditions that gave no Integer, such as strings and objects, and for all conditions
// when the quick cases are off.
bool CVBCode::TruthOfValue(CVBInterpreter& in, const CVBExpr& expr, CVBFrame& frame)
{
    return VBToBool(in.Eval(expr, frame));
}

VBFlow CVBCode::AssignOwn(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    // An Integer value goes into the variable without a value made for it where the quick cases are on.
    if (const CVBInteger integer = in.fastCases ? TryInteger(in, *stmt.value, frame) : CVBInteger()) {
        // The value is complete before the slot is written, so i = i + 1 reads the old i.
        StoreInteger(frame.locals[size_t(stmt.target->slot)], integer);
        return Flow::Normal;
    }
    return AssignOwnValue(in, stmt, frame);
}

VBFlow CVBCode::AssignOwnValue(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    // The right side runs first. It may call code that assigns the same variable, and the value of
    // this statement has to be the last one stored.
    CVariant value = in.Eval(*stmt.value, frame);
    Store(in, frame.locals[size_t(stmt.target->slot)], std::move(value));
    return Flow::Normal;
}

VBFlow CVBCode::AssignName(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    // An Integer value goes into a variable that the name was found to be before, without a value made for it.
    const CVBExpr& target = *stmt.target;
    if (in.fastCases && in.IsCurrent(target.cache, frame)) {
        // The pointer is held while the value is computed, which relies on the Integer routines
        // running no script code. AssignNameValue, whose Eval may run some, looks the variable up
        // afterwards.
        if (CVariant* variable = CVBInterpreter::VariableOf(target.cache, target, frame, true)) {
            if (const CVBInteger integer = TryInteger(in, *stmt.value, frame)) {
                StoreInteger(*variable, integer);
                return Flow::Normal;
            }
        }
    }
    return AssignNameValue(in, stmt, frame);
}

VBFlow CVBCode::AssignNameValue(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    CVariant value = in.Eval(*stmt.value, frame);
    // Null means that the name is no variable that can be written directly, so the interpreter
    // decides what the assignment does.
    if (CVariant* variable = in.AssignableVariable(*stmt.target, frame))
        Store(in, *variable, std::move(value));
    else
        in.Assign(*stmt.target, std::move(value), false, frame);
    return Flow::Normal;
}

VBFlow CVBCode::AssignElement(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    // An Integer value into an element that Integer indexes name: no value made, nothing run between.
    const CVBExpr& target = *stmt.target;
    // The value is computed before the indexes are. For a(2) = 7 the 7 comes first, then index 2
    // finds the element, which is overwritten in place.
    if (const CVBInteger integer = in.fastCases ? TryInteger(in, *stmt.value, frame) : CVBInteger()) {
        const CVariant* variable = in.Variable(*target.left, frame);
        if (CVariant* element = QuickElement(in, variable ? VBArrayOf(*variable) : nullptr, target.args, frame)) {
            VBSetInteger(*element, integer);
            return Flow::Normal;
        }
        // The value is already known, so it is handed over as it is. ExecAssign would evaluate the
        // right side a second time.
        in.Assign(target, integer.Variant(), false, frame);
        return Flow::Normal;
    }
    in.ExecAssign(stmt, false, frame);
    return Flow::Normal;
}

VBFlow CVBCode::Assign(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    in.ExecAssign(stmt, false, frame);
    return Flow::Normal;
}

VBFlow CVBCode::Append(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    // A false result from the interpreter's Append has to mean that the statement is still undone,
    // because ExecAssign then carries it out from the start.
    if (!in.fastCases || !in.Append(stmt, frame))
        in.ExecAssign(stmt, false, frame);
    return Flow::Normal;
}

// Differs from Assign only in the true flag, which marks the assignment of an object reference.
VBFlow CVBCode::Set(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    in.ExecAssign(stmt, true, frame);
    return Flow::Normal;
}

VBFlow CVBCode::CallStmt(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    in.ExecCall(stmt, frame);
    return Flow::Normal;
}

VBFlow CVBCode::Dim(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    in.ExecDim(stmt, frame);
    return Flow::Normal;
}

VBFlow CVBCode::ReDim(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    in.ExecReDim(stmt, frame);
    return Flow::Normal;
}

VBFlow CVBCode::Const(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    in.ExecConst(stmt, frame);
    return Flow::Normal;
}

VBFlow CVBCode::If(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    // The chosen block is dereferenced without a test, so ChooseIf has to return one even when no
    // condition holds and there is no Else. ChooseCase below is bound by the same rule.
    return in.ExecBlock(*in.ChooseIf(stmt, frame), frame);
}

VBFlow CVBCode::Select(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    return in.ExecBlock(*in.ChooseCase(stmt, frame), frame);
}

// The loop's own Flow is handed on instead of Normal, so that an Exit Sub inside the body can end
// the procedure and not just the loop.
VBFlow CVBCode::For(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    return in.ExecFor(stmt, frame);
}

VBFlow CVBCode::ForEach(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    return in.ExecForEach(stmt, frame);
}

VBFlow CVBCode::Do(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    return in.ExecDo(stmt, frame);
}

VBFlow CVBCode::Exit(CVBInterpreter&, const CVBStmt& stmt, CVBFrame&)
{
    // Whatever is neither Exit Do nor Exit For leaves the procedure, so the kinds of procedure
    // need no cases of their own.
    return stmt.exit == VBExit::Do ? Flow::ExitDo : stmt.exit == VBExit::For ? Flow::ExitFor : Flow::ExitProcedure;
}

// The flag sits in the frame, so it belongs to this run of the procedure and not to its caller.
// Err is cleared so that an earlier error is not taken for a new one.
VBFlow CVBCode::OnErrorResumeNext(CVBInterpreter& in, const CVBStmt&, CVBFrame& frame)
{
    frame.resumeNext = true;
    in.Err().Clear();
    return Flow::Normal;
}

// Clears Err as well, so a script has to read the error before it switches handling back.
VBFlow CVBCode::OnErrorGoto0(CVBInterpreter& in, const CVBStmt&, CVBFrame& frame)
{
    frame.resumeNext = false;
    in.Err().Clear();
    return Flow::Normal;
}

// Hands on the Flow of the body as the loops do, since an Exit inside With has to reach the loop
// or procedure around it.
VBFlow CVBCode::With(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    return in.ExecWith(stmt, frame);
}

VBFlow CVBCode::Erase(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    in.ExecErase(stmt, frame);
    return Flow::Normal;
}

VBFlow CVBCode::Randomize(CVBInterpreter& in, const CVBStmt& stmt, CVBFrame& frame)
{
    in.ExecRandomize(stmt, frame);
    return Flow::Normal;
}
