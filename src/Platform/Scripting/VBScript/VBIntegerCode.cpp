/*
 * Compiles an expression of Integer and Long operators into a flat list of steps and runs them on
 * an array of raw integers. Compile walks the tree through Emit, which appends steps with operands
 * before operators and reports where each value lies; registers carry provisional numbers until
 * the counts of names and literals are known, and are then renumbered. Execute runs the steps by
 * direct jumps and returns the index where it stopped, so that a caller can tell a finished run
 * from one that the general rules must take over. A construct that Emit can't handle makes the
 * whole compile fail.
 */
#include "Platform/Scripting/VBScript/VBIntegerCode.h"

#include <span>

namespace
{
using Op = CVBIntegerCode::Op;
using Form = CVBIntegerCode::Form;
using Register = CVBIntegerCode::Register;

// Element's index buffer has this size, so Emit must refuse calls with more arguments.
constexpr size_t kMaxRank = 4;
constexpr size_t kMaxNames = 255;
// While the code is compiled a register names its kind in its high bits; the final numbers follow. The
// accumulator and a failed compile have numbers of their own.
constexpr Register kLiteral = 0x4000;
constexpr Register kKept = 0x8000;
constexpr Register kDiscard = 0xC000;
// The low 14 bits are the index within a kind; a name has both high bits clear, so its provisional
// number is already its final one.
constexpr Register kIndexMask = 0x3FFF;
// This shares its high bits with kDiscard, so it must never reach the renumbering in Compile as an
// operand or result.
constexpr Register kAccumulator = 0xFFFE;
constexpr Register kFailed = 0xFFFF;

bool IsIntegerValue(const CVariant& value)
{
    return value.Type() == VarType::I2 || value.Type() == VarType::I4;
}

// A divisor of 0 must not reach CVBModLiteral, whose constructor divides by the magnitude. Refused
// divisors go through the ordinary Mod step.
bool IsModLiteral(const CVBInteger& divisor)
{
    return divisor.value != 0 && divisor.value != -1;
}

// Decides whether two mentions of a name can share one register.
bool SameName(const CVBExpr& a, const CVBExpr& b)
{
    return a.key == b.key && a.slot == b.slot && a.implicit == b.implicit && a.constant == b.constant;
}

// A name or literal, which no step computes.
bool IsLeaf(const CVBExpr& expr)
{
    return expr.kind == VBExprKind::Paren ? IsLeaf(*expr.left)
                                          : expr.kind == VBExprKind::Name || expr.kind == VBExprKind::Literal;
}

// The default stands for Ge, so the caller must have checked the operator with VBIsIntegerOperator
// first.
Op StepOp(VBOp op)
{
    switch (op) {
    case VBOp::Add: return Op::Add;
    case VBOp::Sub: return Op::Sub;
    case VBOp::Mul: return Op::Mul;
    case VBOp::Mod: return Op::Mod;
    case VBOp::IntDiv: return Op::IntDiv;
    case VBOp::Eq: return Op::Eq;
    case VBOp::Ne: return Op::Ne;
    case VBOp::Lt: return Op::Lt;
    case VBOp::Gt: return Op::Gt;
    case VBOp::Le: return Op::Le;
    default: return Op::Ge;
    }
}

// The step that reads operand a, which may be the accumulator.
CVBIntegerCode::CStep Unary(Op op, Register a)
{
    CVBIntegerCode::CStep step(op, a == kAccumulator ? Form::AccumulatorLeft : Form::Registers);
    step.a = a == kAccumulator ? 0 : a;
    return step;
}
} // namespace

CVBIntegerCode::CVBIntegerCode() = default;
CVBIntegerCode::~CVBIntegerCode() = default;

std::unique_ptr<CVBIntegerCode> CVBIntegerCode::Compile(const CVBExpr& expr)
{
    auto code = std::make_unique<CVBIntegerCode>();
    Register root = code->Emit(expr);
    // The result needs a register of its own to be read after the run. This must come before End
    // is added, because Keep changes the last step.
    if (root == kAccumulator)
        root = code->Keep();
    if (root == kFailed || code->Add(CStep(Op::End)) == kFailed)
        return nullptr;
    const size_t names = code->m_names.size();
    const size_t literals = code->m_literals.size();
    // For a + 5 there is one name and one literal: a stays 0, the literal becomes 1, the kept sum
    // 2 and the discard register 3, four registers in all.
    const auto final = [&](Register r) -> Register {
        switch (r & ~kIndexMask) {
        case kLiteral: return Register(names + (r & kIndexMask));
        case kKept: return Register(names + literals + (r & kIndexMask));
        case kDiscard: return Register(names + literals + code->m_kept);
        default: return r;
        }
    };
    for (CStep& step : code->m_steps) {
        step.target = final(step.target);
        // Operands a step doesn't read as registers stay as they are; an Element's a is an index
        // into the names, not a register.
        step.a = step.ReadsA() ? final(step.a) : step.a;
        step.b = step.ReadsB() ? final(step.b) : step.b;
    }
    code->m_result = final(root);
    code->m_registers.resize(names + literals + code->m_kept + 1);
    // No compiled step targets a literal's register, so filling them once serves all runs.
    std::copy(code->m_literals.begin(), code->m_literals.end(), code->m_registers.begin() + qsizetype(names));
    return code;
}

// Without these options GCC could merge the identical jumps at the ends of the steps into a shared
// one.
[[gnu::optimize("no-crossjumping", "no-gcse")]] size_t CVBIntegerCode::Execute(const CStep* steps, CVBInteger* r, const CVariant* const* arrays,
                               const std::atomic<uint8_t>* attention)
{
    // Each step jumps to the next one's code itself, which keeps the jumps of a loop's steps predictable;
    // the accumulator stays in a machine register.
#define VB_FORMS(name) &&name##Registers, &&name##Left, &&name##Right
    // The order must match Op and Form, since dispatch is op * 3 + form: Mul is 2 and
    // AccumulatorLeft 1, which gives entry 7, mulLeft.
    static constexpr const void* kCode[] = {
        VB_FORMS(add), VB_FORMS(sub), VB_FORMS(mul), VB_FORMS(mod), VB_FORMS(intDiv), VB_FORMS(eq), VB_FORMS(ne),
        VB_FORMS(lt), VB_FORMS(gt), VB_FORMS(le), VB_FORMS(ge), VB_FORMS(modLiteral), VB_FORMS(negate),
        VB_FORMS(copy), VB_FORMS(element), VB_FORMS(count), VB_FORMS(end),
    };
#undef VB_FORMS
    const CStep* step = steps;
    CVBInteger accumulator;
    CVBInteger value;
#define VB_DISPATCH goto* kCode[step->dispatch]
// Accumulator and target are written only here, once value is complete, so a step that stops has
// changed no register.
#define VB_NEXT                           \
    accumulator = value;                  \
    r[step->target] = value;              \
    ++step;                               \
    VB_DISPATCH
// The index of the current step tells the caller where the general rules must take over.
#define VB_STOP return size_t(step - steps)
#define VB_BINARY(name, op)                                                \
    name##Registers:                                                       \
    if (!VBIntegerBinary(op, r[step->a], r[step->b], value))               \
        VB_STOP;                                                           \
    VB_NEXT;                                                               \
    name##Left:                                                            \
    if (!VBIntegerBinary(op, accumulator, r[step->b], value))              \
        VB_STOP;                                                           \
    VB_NEXT;                                                               \
    name##Right:                                                           \
    if (!VBIntegerBinary(op, r[step->a], accumulator, value))              \
        VB_STOP;                                                           \
    VB_NEXT;
#define VB_UNARY(name, compute)                     \
    name##Registers:                                \
    {                                               \
        const CVBInteger operand = r[step->a];      \
        compute;                                    \
    }                                               \
    VB_NEXT;                                        \
    name##Left:                                     \
    {                                               \
        const CVBInteger operand = accumulator;     \
        compute;                                    \
    }                                               \
    VB_NEXT;

    VB_DISPATCH;
    VB_BINARY(add, VBOp::Add)
    VB_BINARY(sub, VBOp::Sub)
    VB_BINARY(mul, VBOp::Mul)
    VB_BINARY(mod, VBOp::Mod)
    VB_BINARY(intDiv, VBOp::IntDiv)
    VB_BINARY(eq, VBOp::Eq)
    VB_BINARY(ne, VBOp::Ne)
    VB_BINARY(lt, VBOp::Lt)
    VB_BINARY(gt, VBOp::Gt)
    VB_BINARY(le, VBOp::Le)
    VB_BINARY(ge, VBOp::Ge)
    VB_UNARY(modLiteral, if (operand.type == VarType::Boolean) VB_STOP; value = step->mod.Of(operand))
    VB_UNARY(negate, if (!VBIntegerBinary(VBOp::Sub, {0, VarType::I2}, operand, value)) VB_STOP)
    VB_UNARY(copy, if (operand.type == VarType::Boolean) VB_STOP; value = operand)
    // An element at the index in b, or at those of several dimensions in the registers from b on.
elementRegisters:
    // Here a picks the array variable, while the indexes lie in consecutive registers from b on.
    value = Element(*arrays[step->a], r + step->b, step->rank);
    if (value.type == VarType::Empty)
        VB_STOP;
    VB_NEXT;
elementLeft:
    {
        const CVBInteger index = accumulator;
        value = Element(*arrays[step->a], &index, 1);
        if (value.type == VarType::Empty)
            VB_STOP;
    }
    VB_NEXT;
    // The counter's step; the next step (End) where the loop stops after it.
countRegisters:
countLeft:
    // A sum that fails stops before the counter is stored, so the counter keeps its old value.
    if (!VBIntegerBinary(VBOp::Add, r[step->a], r[step->b], value))
        VB_STOP;
    r[step->a] = value;
    // With limit 10 and step 1, a counter that reaches 10 runs again and one that reaches 11 ends
    // the loop. A request for attention returns the same index, with the counter already advanced.
    // Run can pass a null attention because Compile emits no Count step.
    if (attention->load(std::memory_order_relaxed) != 0 ||
        (step->form == Form::Registers ? value.value > r[step->target].value : value.value < r[step->target].value))
        return size_t(step - steps) + 1;
    step = steps;
    VB_DISPATCH;
    // No operator of one operand reads the accumulator on the right.
modLiteralRight:
negateRight:
copyRight:
elementRight:
countRight:
endRegisters:
endLeft:
endRight:
    // End stops at its own index, which Run compares with that of the last step to recognize a
    // complete run.
    VB_STOP;
#undef VB_UNARY
#undef VB_BINARY
#undef VB_STOP
#undef VB_NEXT
#undef VB_DISPATCH
}

CVBInteger CVBIntegerCode::Element(const CVariant& variable, const CVBInteger* indexes, size_t rank)
{
    // The type Empty is the signal for the general rules, as no Integer or Long element can have
    // it.
    constexpr CVBInteger kGeneral{0, VarType::Empty};
    const CVBArray* array = VBArrayOf(variable);
    if (!array)
        return kGeneral;
    int64_t at[kMaxRank];
    for (size_t i = 0; i < rank; ++i) {
        if (indexes[i].type == VarType::Boolean)
            return kGeneral;
        at[i] = indexes[i].value;
    }
    const CVariant* element = array->Find(std::span<const int64_t>(at, rank));
    if (!element)
        return kGeneral;
    // The element's type is checked on every read, because the elements of one array can differ in
    // type.
    const CVariant& v = element->Deref();
    return IsIntegerValue(v) ? CVBInteger::Of(v) : kGeneral;
}

// The new step's value counts as unread outside the accumulator until Keep gives it a register.
// The size limit also bounds the kept registers, since a step has at most one.
CVBIntegerCode::Register CVBIntegerCode::Add(CStep step)
{
    if (m_steps.size() >= kIndexMask)
        return kFailed;
    step.target = kDiscard;
    m_steps.push_back(step);
    return kAccumulator;
}

// Valid only directly after the step that computed the value; once another step is added, its
// target can no longer be changed here.
CVBIntegerCode::Register CVBIntegerCode::Keep()
{
    CStep& last = m_steps.back();
    if (last.target == kDiscard) {
        if (m_kept >= kIndexMask)
            return kFailed;
        last.target = Register(kKept | m_kept++);
    }
    return last.target;
}

// Returns the register of a name or literal, kAccumulator for a value the last step computed, or
// kFailed. A failure may leave steps and names behind, which is harmless because Compile then
// drops the whole object.
CVBIntegerCode::Register CVBIntegerCode::Emit(const CVBExpr& expr)
{
    switch (expr.kind) {
    case VBExprKind::Paren:
        return Emit(*expr.left);
    case VBExprKind::Literal:
        if (!IsIntegerValue(expr.value) || m_literals.size() >= kIndexMask)
            return kFailed;
        m_literals.push_back(CVBInteger::Of(expr.value));
        return Register(kLiteral | (m_literals.size() - 1));
    case VBExprKind::Name: {
        const int name = Name(expr, false);
        return name < 0 ? kFailed : Register(name);
    }
    case VBExprKind::Unary: {
        const Register inner = expr.op == VBOp::Neg ? Emit(*expr.left) : kFailed;
        return inner == kFailed ? kFailed : Add(Unary(Op::Negate, inner));
    }
    case VBExprKind::Binary: {
        if (!VBIsIntegerOperator(expr.op))
            return kFailed;
        const CVBExpr& divisor = *expr.right;
        // The divisor is stored in the step itself and takes no literal register, so i Mod 7 needs
        // just one step that reads i.
        if (expr.op == VBOp::Mod && divisor.kind == VBExprKind::Literal && IsIntegerValue(divisor.value) &&
            IsModLiteral(CVBInteger::Of(divisor.value))) {
            const Register dividend = Emit(*expr.left);
            if (dividend == kFailed)
                return kFailed;
            CStep step = Unary(Op::ModLiteral, dividend);
            step.mod = CVBModLiteral(CVBInteger::Of(divisor.value));
            return Add(step);
        }
        // The operand that steps compute comes first, so that it is in the accumulator; when both are
        // computed, the right one waits in a register.
        Register right = kFailed;
        Register left = kFailed;
        if (IsLeaf(*expr.right)) {
            left = Emit(*expr.left);
            right = left == kFailed ? kFailed : Emit(*expr.right);
        } else {
            right = Emit(*expr.right);
            // In a - b * c the product stays in the accumulator, because reading a adds no step.
            // In (a + b) * (c + d) the steps for a + b would overwrite c + d, so that sum is kept
            // first.
            if (right == kAccumulator && !IsLeaf(*expr.left))
                right = Keep();
            left = right == kFailed ? kFailed : Emit(*expr.left);
        }
        if (left == kFailed || right == kFailed)
            return kFailed;
        // At most one operand is the accumulator here, since the right one was kept if the left
        // one needed steps.
        CStep step(StepOp(expr.op), left == kAccumulator    ? Form::AccumulatorLeft
                                    : right == kAccumulator ? Form::AccumulatorRight
                                                            : Form::Registers);
        step.a = left == kAccumulator ? 0 : left;
        step.b = right == kAccumulator ? 0 : right;
        return Add(step);
    }
    case VBExprKind::Call: {
        // Whether the name really holds an array shows only at run time, when Element looks at the
        // variable.
        const int array = expr.left->kind == VBExprKind::Name ? Name(*expr.left, true) : -1;
        if (array < 0 || expr.args.empty() || expr.args.size() > kMaxRank)
            return kFailed;
        if (expr.args.size() == 1) {
            const Register index = Emit(*expr.args[0]);
            if (index == kFailed)
                return kFailed;
            // Unary chooses the form by where the index is; a and b are then replaced, as Element
            // takes its index from b and the array from a.
            CStep step = Unary(Op::Element, index);
            step.a = Register(array);
            step.b = index == kAccumulator ? 0 : index;
            step.rank = 1;
            return Add(step);
        }
        // The indexes of several dimensions are copied to registers in a row.
        Register indexes[kMaxRank];
        for (size_t i = 0; i < expr.args.size(); ++i) {
            indexes[i] = Emit(*expr.args[i]);
            // The steps of the next index would overwrite the accumulator.
            if (indexes[i] == kAccumulator)
                indexes[i] = Keep();
            if (indexes[i] == kFailed)
                return kFailed;
        }
        Register first = kFailed;
        // The copies wait until all indexes are computed, because computing one can itself take
        // kept registers and break the row. For m(i, j + 1) alone, the sum is kept in 0, the
        // copies go to 1 and 2, and first is 1.
        for (size_t i = 0; i < expr.args.size(); ++i) {
            if (Add(Unary(Op::Copy, indexes[i])) == kFailed)
                return kFailed;
            m_steps.back().target = Register(kKept | m_kept++);
            first = i == 0 ? m_steps.back().target : first;
        }
        CStep step(Op::Element);
        step.rank = uint8_t(expr.args.size());
        step.a = Register(array);
        step.b = first;
        return Add(step);
    }
    default:
        return kFailed;
    }
}

int CVBIntegerCode::Name(const CVBExpr& expr, bool array)
{
    // An array and a plain use of the same name get separate entries, because Run loads no value
    // into an array's register.
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i].array == array && SameName(*m_names[i].expr, expr))
            return int(i);
    }
    if (m_names.size() >= kMaxNames)
        return -1;
    // Only the address is stored, so the expression tree must outlive the code.
    m_names.push_back({&expr, array});
    return int(m_names.size() - 1);
}
