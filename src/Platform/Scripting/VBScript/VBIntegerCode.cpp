#include "Platform/Scripting/VBScript/VBIntegerCode.h"

#include <cstdlib>
#include <span>

// The operand of an expression being compiled: a name's value, a literal, a step, or a short expression
// that the step it is an operand of computes in place (a name and a literal, an element at a name).
struct CVBIntegerCode::COperand
{
    enum class Kind : uint8_t
    {
        Failed, Name, Literal, Step, Inline,
    };
    enum class Inline : uint8_t
    {
        Add, Sub, Mul, ModLiteral, Element,
    };
    Kind kind = Kind::Failed;
    Inline inline_ = Inline::Add;
    uint8_t name = 0;
    // Element: the name of the index.
    uint8_t index = 0;
    CVBInteger literal;
    std::unique_ptr<CNode> step;
};

namespace
{
using CNode = CVBIntegerCode::CNode;
using COperandKind = CVBIntegerCode::COperand;
constexpr CVBInteger kGeneral{0, VarType::Empty};
constexpr size_t kMaxRank = 4;
constexpr size_t kMaxNames = 255;

bool IsIntegerValue(const CVariant& value)
{
    return value.Type() == VarType::I2 || value.Type() == VarType::I4;
}

[[gnu::always_inline]] inline CVBInteger Read(const CVariant& value)
{
    return IsIntegerValue(value) ? CVBInteger{value.IntValue(), value.Type()} : kGeneral;
}

// The typed forms of operands, which the steps are made for.
struct CNameOperand
{
    uint8_t name;
    CVBInteger Get(const CVariant* const* values) const { return Read(values[name]->Deref()); }
};

struct CLiteralOperand
{
    CVBInteger literal;
    CVBInteger Get(const CVariant* const*) const { return literal; }
};

struct CStepOperand
{
    std::unique_ptr<CNode> step;
    CVBInteger Get(const CVariant* const* values) const { return step->Eval(values); }
};

// Mod of a literal divisor other than 0 and -1: the remainder of the magnitudes by multiplications (exact
// for every 32-bit dividend), with the dividend's sign, as the division gives it.
struct CModLiteral
{
    explicit CModLiteral(CVBInteger divisor)
        : magnitude(uint32_t(std::abs(divisor.value))), reciprocal(UINT64_MAX / magnitude + 1), type(divisor.type)
    {
    }
    CVBInteger Of(const CVBInteger& a) const
    {
        if (a.type == VarType::Empty || a.type == VarType::Boolean)
            return kGeneral;
        const auto dividend = uint32_t(a.value < 0 ? -a.value : a.value);
        const uint64_t fraction = reciprocal * dividend;
        const auto remainder = int64_t((unsigned __int128)fraction * magnitude >> 64);
        return {a.value < 0 ? -remainder : remainder,
                a.type == VarType::I2 && type == VarType::I2 ? VarType::I2 : VarType::I4};
    }

    uint32_t magnitude;
    uint64_t reciprocal;
    VarType type;
};

template <VBOp op>
[[gnu::always_inline]] inline CVBInteger Binary(const CVBInteger& a, const CVBInteger& b)
{
    CVBInteger result;
    if (a.type == VarType::Empty || b.type == VarType::Empty || !VBIntegerBinary(op, a, b, result))
        return kGeneral;
    return result;
}

// The element of an array at indexes, where they fit.
[[gnu::always_inline]] inline CVBInteger Element(const CVariant& variable, std::span<const CVBInteger> indexes)
{
    const CVBArray* array = VBArrayOf(variable);
    if (!array)
        return kGeneral;
    int64_t at[kMaxRank];
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (indexes[i].type == VarType::Empty || indexes[i].type == VarType::Boolean)
            return kGeneral;
        at[i] = indexes[i].value;
    }
    const CVariant* element = array->Find(std::span<const int64_t>(at, indexes.size()));
    return element ? Read(element->Deref()) : kGeneral;
}

// A name and a literal, or an element at a name, computed in the step it is an operand of.
struct CInlineOperand
{
    using Inline = CVBIntegerCode::COperand::Inline;

    explicit CInlineOperand(const CVBIntegerCode::COperand& operand)
        : inline_(operand.inline_), name(operand.name), index(operand.index), literal(operand.literal),
          mod(operand.inline_ == Inline::ModLiteral ? operand.literal : CVBInteger{1, VarType::I2})
    {
    }
    [[gnu::always_inline]] CVBInteger Get(const CVariant* const* values) const
    {
        if (inline_ == Inline::Element) {
            const CVBInteger at = Read(values[index]->Deref());
            return Element(*values[name], std::span<const CVBInteger>(&at, 1));
        }
        const CVBInteger a = Read(values[name]->Deref());
        switch (inline_) {
        case Inline::Add: return Binary<VBOp::Add>(a, literal);
        case Inline::Sub: return Binary<VBOp::Sub>(a, literal);
        case Inline::Mul: return Binary<VBOp::Mul>(a, literal);
        default: return mod.Of(a);
        }
    }

    Inline inline_;
    uint8_t name;
    uint8_t index;
    CVBInteger literal;
    CModLiteral mod;
};

template <class Left>
class CModLiteralNode final : public CNode
{
public:
    CModLiteralNode(Left left, CVBInteger divisor) : m_left(std::move(left)), m_mod(divisor) {}
    CVBInteger Eval(const CVariant* const* values) const override { return m_mod.Of(m_left.Get(values)); }

private:
    Left m_left;
    CModLiteral m_mod;
};

template <class Operand>
class COperandNode final : public CNode
{
public:
    explicit COperandNode(Operand operand) : m_operand(std::move(operand)) {}
    CVBInteger Eval(const CVariant* const* values) const override { return m_operand.Get(values); }

private:
    Operand m_operand;
};

template <VBOp op, class Left, class Right>
class CBinaryNode final : public CNode
{
public:
    CBinaryNode(Left left, Right right) : m_left(std::move(left)), m_right(std::move(right)) {}
    CVBInteger Eval(const CVariant* const* values) const override
    {
        const CVBInteger a = m_left.Get(values);
        if (a.type == VarType::Empty)
            return kGeneral;
        return Binary<op>(a, m_right.Get(values));
    }

private:
    Left m_left;
    Right m_right;
};

template <class Operand>
class CNegateNode final : public CNode
{
public:
    explicit CNegateNode(Operand operand) : m_operand(std::move(operand)) {}
    CVBInteger Eval(const CVariant* const* values) const override
    {
        const CVBInteger a = m_operand.Get(values);
        CVBInteger result;
        if (a.type == VarType::Empty || a.type == VarType::Boolean ||
            !VBIntegerBinary(VBOp::Sub, {0, VarType::I2}, a, result))
            return kGeneral;
        return result;
    }

private:
    Operand m_operand;
};

// An element of an array variable, read where the indexes fit.
class CElementNode final : public CNode
{
public:
    CElementNode(uint8_t array, std::vector<std::unique_ptr<CNode>> indexes)
        : m_array(array), m_indexes(std::move(indexes))
    {
    }
    CVBInteger Eval(const CVariant* const* values) const override
    {
        CVBInteger indexes[kMaxRank];
        for (size_t i = 0; i < m_indexes.size(); ++i)
            indexes[i] = m_indexes[i]->Eval(values);
        return Element(*values[m_array], std::span<const CVBInteger>(indexes, m_indexes.size()));
    }

private:
    uint8_t m_array;
    std::vector<std::unique_ptr<CNode>> m_indexes;
};

// Calls make with the operand in its typed form.
template <class Make>
std::unique_ptr<CNode> Typed(CVBIntegerCode::COperand& operand, Make&& make)
{
    switch (operand.kind) {
    case COperandKind::Kind::Name:
        return make(CNameOperand{operand.name});
    case COperandKind::Kind::Literal:
        return make(CLiteralOperand{operand.literal});
    case COperandKind::Kind::Inline:
        return make(CInlineOperand(operand));
    default:
        return make(CStepOperand{std::move(operand.step)});
    }
}

bool IsModLiteral(const CVBInteger& divisor)
{
    return divisor.value != 0 && divisor.value != -1;
}

template <VBOp op>
std::unique_ptr<CNode> MakeBinary(CVBIntegerCode::COperand& left, CVBIntegerCode::COperand& right)
{
    return Typed(left, [&](auto a) {
        return Typed(right, [&](auto b) -> std::unique_ptr<CNode> {
            return std::make_unique<CBinaryNode<op, decltype(a), decltype(b)>>(std::move(a), std::move(b));
        });
    });
}

std::unique_ptr<CNode> MakeBinary(VBOp op, CVBIntegerCode::COperand& left, CVBIntegerCode::COperand& right)
{
    if (op == VBOp::Mod && right.kind == COperandKind::Kind::Literal && IsModLiteral(right.literal)) {
        return Typed(left, [&](auto a) -> std::unique_ptr<CNode> {
            return std::make_unique<CModLiteralNode<decltype(a)>>(std::move(a), right.literal);
        });
    }
    switch (op) {
    case VBOp::Add: return MakeBinary<VBOp::Add>(left, right);
    case VBOp::Sub: return MakeBinary<VBOp::Sub>(left, right);
    case VBOp::Mul: return MakeBinary<VBOp::Mul>(left, right);
    case VBOp::Mod: return MakeBinary<VBOp::Mod>(left, right);
    case VBOp::IntDiv: return MakeBinary<VBOp::IntDiv>(left, right);
    case VBOp::Eq: return MakeBinary<VBOp::Eq>(left, right);
    case VBOp::Ne: return MakeBinary<VBOp::Ne>(left, right);
    case VBOp::Lt: return MakeBinary<VBOp::Lt>(left, right);
    case VBOp::Gt: return MakeBinary<VBOp::Gt>(left, right);
    case VBOp::Le: return MakeBinary<VBOp::Le>(left, right);
    case VBOp::Ge: return MakeBinary<VBOp::Ge>(left, right);
    default: return nullptr;
    }
}

// The operand as a step of its own.
std::unique_ptr<CNode> AsStep(CVBIntegerCode::COperand& operand)
{
    if (operand.kind == COperandKind::Kind::Step)
        return std::move(operand.step);
    return Typed(operand, [](auto a) -> std::unique_ptr<CNode> {
        return std::make_unique<COperandNode<decltype(a)>>(std::move(a));
    });
}

bool SameName(const CVBExpr& a, const CVBExpr& b)
{
    return a.key == b.key && a.slot == b.slot && a.implicit == b.implicit && a.constant == b.constant;
}
} // namespace

CVBIntegerCode::CVBIntegerCode() = default;
CVBIntegerCode::~CVBIntegerCode() = default;

std::unique_ptr<CVBIntegerCode> CVBIntegerCode::Compile(const CVBExpr& expr)
{
    auto code = std::make_unique<CVBIntegerCode>();
    COperand root = code->Emit(expr);
    if (root.kind == COperand::Kind::Failed)
        return nullptr;
    code->m_root = AsStep(root);
    return code;
}

CVBIntegerCode::COperand CVBIntegerCode::Emit(const CVBExpr& expr)
{
    COperand operand;
    switch (expr.kind) {
    case VBExprKind::Paren:
        return Emit(*expr.left);
    case VBExprKind::Literal:
        if (IsIntegerValue(expr.value)) {
            operand.kind = COperand::Kind::Literal;
            operand.literal = {expr.value.IntValue(), expr.value.Type()};
        }
        return operand;
    case VBExprKind::Name:
        if (const int name = Name(expr, false); name >= 0) {
            operand.kind = COperand::Kind::Name;
            operand.name = uint8_t(name);
        }
        return operand;
    case VBExprKind::Unary: {
        COperand inner = expr.op == VBOp::Neg ? Emit(*expr.left) : COperand();
        if (inner.kind == COperand::Kind::Failed)
            return operand;
        operand.step = Typed(inner, [](auto a) -> std::unique_ptr<CNode> {
            return std::make_unique<CNegateNode<decltype(a)>>(std::move(a));
        });
        break;
    }
    case VBExprKind::Binary: {
        if (!VBIsIntegerOperator(expr.op))
            return operand;
        COperand left = Emit(*expr.left);
        COperand right = left.kind == COperand::Kind::Failed ? COperand() : Emit(*expr.right);
        if (right.kind == COperand::Kind::Failed)
            return operand;
        const auto inlined = expr.op == VBOp::Add   ? COperand::Inline::Add
                             : expr.op == VBOp::Sub ? COperand::Inline::Sub
                             : expr.op == VBOp::Mul ? COperand::Inline::Mul
                                                    : COperand::Inline::ModLiteral;
        if (left.kind == COperand::Kind::Name && right.kind == COperand::Kind::Literal &&
            (expr.op == VBOp::Add || expr.op == VBOp::Sub || expr.op == VBOp::Mul ||
             (expr.op == VBOp::Mod && IsModLiteral(right.literal)))) {
            left.kind = COperand::Kind::Inline;
            left.inline_ = inlined;
            left.literal = right.literal;
            return left;
        }
        operand.step = MakeBinary(expr.op, left, right);
        break;
    }
    case VBExprKind::Call: {
        const int array = expr.left->kind == VBExprKind::Name ? Name(*expr.left, true) : -1;
        if (array < 0 || expr.args.empty() || expr.args.size() > kMaxRank)
            return operand;
        std::vector<COperand> indexes;
        for (const VBExprPtr& arg : expr.args) {
            indexes.push_back(Emit(*arg));
            if (indexes.back().kind == COperand::Kind::Failed)
                return operand;
        }
        if (indexes.size() == 1 && indexes[0].kind == COperand::Kind::Name) {
            operand.kind = COperand::Kind::Inline;
            operand.inline_ = COperand::Inline::Element;
            operand.name = uint8_t(array);
            operand.index = indexes[0].name;
            return operand;
        }
        std::vector<std::unique_ptr<CNode>> steps;
        for (COperand& index : indexes)
            steps.push_back(AsStep(index));
        operand.step = std::make_unique<CElementNode>(uint8_t(array), std::move(steps));
        break;
    }
    default:
        return operand;
    }
    operand.kind = operand.step ? COperand::Kind::Step : COperand::Kind::Failed;
    return operand;
}

int CVBIntegerCode::Name(const CVBExpr& expr, bool array)
{
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (m_names[i].array == array && SameName(*m_names[i].expr, expr))
            return int(i);
    }
    if (m_names.size() >= kMaxNames)
        return -1;
    m_names.push_back({&expr, array});
    return int(m_names.size() - 1);
}
