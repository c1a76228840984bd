#include "Platform/Scripting/VBScript/VBIntegerCode.h"

#include <cstdlib>
#include <span>

// A step gives its value, or one of type Empty where the general rules must compute it.
class CVBIntegerCode::CNode
{
public:
    virtual ~CNode() = default;
    virtual CVBInteger Eval(const CVariant* const* values) const = 0;
};

// The operand of an expression being compiled: a name's value, a literal, or a step.
struct CVBIntegerCode::COperand
{
    enum class Kind : uint8_t
    {
        Failed, Name, Literal, Step,
    };
    Kind kind = Kind::Failed;
    uint8_t name = 0;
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
        const CVBInteger b = m_right.Get(values);
        CVBInteger result;
        if (b.type == VarType::Empty || !VBIntegerBinary(op, a, b, result))
            return kGeneral;
        return result;
    }

private:
    Left m_left;
    Right m_right;
};

// Mod of a literal divisor other than 0 and -1: the remainder of the magnitudes by multiplications (exact
// for every 32-bit dividend), with the dividend's sign, as the division gives it.
template <class Left>
class CModLiteralNode final : public CNode
{
public:
    CModLiteralNode(Left left, CVBInteger divisor)
        : m_left(std::move(left)), m_divisor(uint32_t(std::abs(divisor.value))),
          m_reciprocal(UINT64_MAX / m_divisor + 1), m_divisorType(divisor.type)
    {
    }
    CVBInteger Eval(const CVariant* const* values) const override
    {
        const CVBInteger a = m_left.Get(values);
        if (a.type == VarType::Empty || a.type == VarType::Boolean)
            return kGeneral;
        const auto magnitude = uint32_t(a.value < 0 ? -a.value : a.value);
        const uint64_t fraction = m_reciprocal * magnitude;
        const auto remainder = int64_t((unsigned __int128)fraction * m_divisor >> 64);
        return {a.value < 0 ? -remainder : remainder,
                a.type == VarType::I2 && m_divisorType == VarType::I2 ? VarType::I2 : VarType::I4};
    }

private:
    Left m_left;
    uint32_t m_divisor;
    uint64_t m_reciprocal;
    VarType m_divisorType;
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
template <class Index>
class CElementNode final : public CNode
{
public:
    CElementNode(uint8_t array, std::vector<Index> indexes) : m_array(array), m_indexes(std::move(indexes)) {}
    CVBInteger Eval(const CVariant* const* values) const override
    {
        const CVBArray* array = VBArrayOf(*values[m_array]);
        if (!array)
            return kGeneral;
        int64_t indexes[kMaxRank];
        for (size_t i = 0; i < m_indexes.size(); ++i) {
            const CVBInteger index = m_indexes[i].Get(values);
            if (index.type == VarType::Empty || index.type == VarType::Boolean)
                return kGeneral;
            indexes[i] = index.value;
        }
        const CVariant* element = array->Find(std::span<const int64_t>(indexes, m_indexes.size()));
        return element ? Read(element->Deref()) : kGeneral;
    }

private:
    uint8_t m_array;
    std::vector<Index> m_indexes;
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
    default:
        return make(CStepOperand{std::move(operand.step)});
    }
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
    if (op == VBOp::Mod && right.kind == COperandKind::Kind::Literal && right.literal.value != 0 &&
        right.literal.value != -1) {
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
    if (root.kind != COperand::Kind::Step)
        return nullptr;
    code->m_root = std::move(root.step);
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
        // The common single index by a variable is read in place; others are steps of their own.
        if (indexes.size() == 1 && indexes[0].kind == COperand::Kind::Name) {
            operand.step = std::make_unique<CElementNode<CNameOperand>>(
                uint8_t(array), std::vector<CNameOperand>{{indexes[0].name}});
            break;
        }
        std::vector<CStepOperand> steps;
        for (COperand& index : indexes) {
            steps.push_back({Typed(index, [](auto a) -> std::unique_ptr<CNode> {
                return std::make_unique<COperandNode<decltype(a)>>(std::move(a));
            })});
        }
        operand.step = std::make_unique<CElementNode<CStepOperand>>(uint8_t(array), std::move(steps));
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

bool CVBIntegerCode::Run(CVBInteger& result) const
{
    const CVBInteger value = m_root->Eval(binding.values.data());
    if (value.type == VarType::Empty)
        return false;
    result = value;
    return true;
}
