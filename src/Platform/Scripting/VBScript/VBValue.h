#pragma once

#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/VBScript/VBSyntax.h"

#include <span>
#include <typeinfo>
#include <vector>

// Limits that keep a hostile script from exhausting memory: a text of up to 2 GB, as the language's strings.
inline constexpr qsizetype kVBMaxStringLength = (qsizetype(1) << 30) - 1;
inline constexpr qsizetype kVBMaxArrayElements = 16 * 1024 * 1024;

// An array of the language: zero-based, with one or more dimensions, or not yet dimensioned (a dynamic
// array declared with "()"). Variables hold arrays as values: assigning one copies it.
class CVBArray final : public IObject
{
public:
    CVBArray() = default;
    // The upper bounds of each dimension; raises "Out of memory" beyond the size limit.
    explicit CVBArray(std::vector<int32_t> upper);
    explicit CVBArray(QList<CVariant> elements);

    const std::vector<int32_t>& Upper() const { return m_upper; }
    QList<CVariant>& Data() { return m_data; }
    const QList<CVariant>& Data() const { return m_data; }
    // The element at the indexes; "Subscript out of range" when they do not fit.
    CVariant& At(std::span<const CVariant> indexes);
    // The element at indexes already read as numbers; null when they do not fit.
    const CVariant* Find(std::span<const int64_t> indexes) const
    {
        if (indexes.size() != m_upper.size())
            return nullptr;
        qsizetype offset = 0;
        qsizetype stride = 1;
        for (size_t d = 0; d < indexes.size(); ++d) {
            if (indexes[d] < 0 || indexes[d] > m_upper[d])
                return nullptr;
            offset += qsizetype(indexes[d]) * stride;
            stride *= qsizetype(m_upper[d]) + 1;
        }
        return &m_data[offset];
    }
    // The same of an array of one dimension.
    const CVariant* Find(int64_t index) const
    {
        return m_upper.size() == 1 && uint64_t(index) < uint64_t(m_data.size()) ? m_data.constData() + index : nullptr;
    }
    CVariant* Find(std::span<const int64_t> indexes)
    {
        const CVariant* found = std::as_const(*this).Find(indexes);
        return found ? &m_data[found - m_data.constData()] : nullptr;
    }
    // New bounds; with preserve only the last dimension may change and the elements stay.
    void Resize(std::vector<int32_t> upper, bool preserve);
    CPtr<CVBArray> Clone() const { return MakeObject<CVBArray>(*this); }

    bool fixed = false;
    // While an element is passed by reference the array keeps its size, as a fixed one does.
    int locks = 0;

private:
    std::vector<int32_t> m_upper;
    QList<CVariant> m_data;
};

[[gnu::always_inline]] inline CVBArray* VBArrayOf(const CVariant& value)
{
    const CVariant& v = value.Deref();
    if (v.Type() != VarType::Object)
        return nullptr;
    IObject* object = v.ObjectValue().Get();
    return object && typeid(*object) == typeid(CVBArray) ? static_cast<CVBArray*>(object) : nullptr;
}
// A variant that holds an array (of the engine or of the host).
bool VBIsArray(const CVariant& value);
// The array as the host sees it: a list (the elements of every dimension, the first index fastest).
CVariant VBToHost(const CVariant& value);
// A host's list becomes an array of the engine.
CVariant VBFromHost(const CVariant& value);

// The value behind references and, for an object, its default member; Empty for Nothing is an error.
CVariant VBScalar(const CVariant& value);
// Conversions with the language's rules and errors (13 Type mismatch, 6 Overflow, 94 Invalid use of Null).
CUnicodeString VBToString(const CVariant& value);
double VBToDouble(const CVariant& value);
int32_t VBToLong(const CVariant& value);
bool VBToBool(const CVariant& value);
CVariant VBConvert(const CVariant& value, VarType type);
// A text's length must stay within the limit ("Out of memory").
void VBCheckLength(qsizetype length);
// The bytes of a value's text (two a character, the low one first; a text of bytes may end in one alone).
QByteArray VBTextBytes(const CVariant& value);
// Two values joined as texts (neither Null): byte by byte where one is a text of an odd number of bytes.
CVariant VBJoinTexts(const CVariant& left, const CVariant& right);

// The operators by the general rules. The literal flags tell a constant operand, which a comparison
// converts to the other side's type.
CVariant VBUnary(VBOp op, const CVariant& operand);
CVariant VBBinaryByRules(VBOp op, const CVariant& left, const CVariant& right, bool leftLiteral = false,
                         bool rightLiteral = false);
// An Integer or Long, or a comparison's Boolean, as the operators of the most common operands compute it.
struct CVBInteger
{
    int32_t value = 0;
    // Empty: none (what an Integer routine gives where an expression has no Integer value).
    VarType type = VarType::Empty;

    explicit operator bool() const { return type != VarType::Empty; }

    // An Integer or Long variant's value (the caller knows it is one).
    static CVBInteger Of(const CVariant& integer) { return {int32_t(integer.KnownIntValue()), integer.Type()}; }
    CVariant Variant() const
    {
        return type == VarType::Boolean ? CVariant(value != 0) : CVariant::Integer(type, value);
    }
};

// Puts an Integer or Long (or a comparison's Boolean) in a variable; made by its type, so that what the new
// value needs is known where it is made.
inline void VBSetInteger(CVariant& variable, const CVBInteger& value)
{
    if (value.type == VarType::Boolean)
        variable = value.Variant();
    else
        variable.SetInteger(value.type, value.value);
}

// A comparison (Eq to Ge) of two Integers or Longs.
inline bool VBIntegerHolds(VBOp op, const CVBInteger& a, const CVBInteger& b)
{
    switch (op) {
    case VBOp::Eq:
        return a.value == b.value;
    case VBOp::Ne:
        return a.value != b.value;
    case VBOp::Lt:
        return a.value < b.value;
    case VBOp::Gt:
        return a.value > b.value;
    case VBOp::Le:
        return a.value <= b.value;
    default:
        return a.value >= b.value;
    }
}

// An operator on two Integers or Longs (or comparisons' Booleans), the quick case of VBBinary: false where the
// general rules give the result (another operator, a Long that overflows to a Double, a division by zero).
inline bool VBIntegerBinary(VBOp op, const CVBInteger& a, const CVBInteger& b, CVBInteger& result)
{
    // A Boolean takes part as an Integer; two of them under a logical operator give a Boolean.
    const bool narrow =
        (a.type == VarType::I2 || a.type == VarType::Boolean) && (b.type == VarType::I2 || b.type == VarType::Boolean);
    int64_t value = 0;
    switch (op) {
    case VBOp::Add:
        value = int64_t(a.value) + b.value;
        break;
    case VBOp::Sub:
        value = int64_t(a.value) - b.value;
        break;
    case VBOp::Mul:
        value = int64_t(a.value) * b.value;
        break;
    case VBOp::Mod:
    case VBOp::IntDiv:
        if (b.value == 0)
            return false;
        // In 32 bits, which divide faster; -1 would overflow them.
        if (b.value == -1)
            value = op == VBOp::Mod ? 0 : -int64_t(a.value);
        else
            value = op == VBOp::Mod ? a.value % b.value : a.value / b.value;
        break;
    case VBOp::Eq:
    case VBOp::Ne:
    case VBOp::Lt:
    case VBOp::Gt:
    case VBOp::Le:
    case VBOp::Ge:
        result = {VBIntegerHolds(op, a, b) ? -1 : 0, VarType::Boolean};
        return true;
    case VBOp::And:
    case VBOp::Or:
    case VBOp::Xor: {
        const int32_t bits = op == VBOp::And  ? a.value & b.value
                             : op == VBOp::Or ? a.value | b.value
                                              : a.value ^ b.value;
        const bool logical = a.type == VarType::Boolean && b.type == VarType::Boolean;
        result = {bits, logical ? VarType::Boolean : narrow ? VarType::I2 : VarType::I4};
        return true;
    }
    default:
        return false;
    }
    // The smallest of the operands' types that holds it.
    if (narrow && value >= -32768 && value <= 32767)
        result = {int32_t(value), VarType::I2};
    else if (value == int64_t(int32_t(value)))
        result = {int32_t(value), VarType::I4};
    else
        return false;
    return true;
}

inline bool VBIsShortInteger(const CVariant& value)
{
    return value.Type() == VarType::I2 || value.Type() == VarType::I4;
}

// A value that a variable takes as it is (no array, object or reference).
inline bool VBIsPlainValue(const CVariant& value)
{
    return value.Type() != VarType::Object && value.Type() != VarType::Array && value.Type() != VarType::ByRef;
}

// An operator: Integers and Longs by their quick case where quick is on, all else by the general rules.
inline CVariant VBBinary(VBOp op, const CVariant& left, const CVariant& right, bool leftLiteral, bool rightLiteral,
                         bool quick)
{
    CVBInteger result;
    if (quick && VBIsShortInteger(left) && VBIsShortInteger(right) &&
        VBIntegerBinary(op, CVBInteger::Of(left), CVBInteger::Of(right), result))
        return result.Variant();
    return VBBinaryByRules(op, left, right, leftLiteral, rightLiteral);
}

// Compares two values for Select Case and the comparison operators: <0, 0, >0; nullopt when one is Null.
std::optional<int> VBCompare(const CVariant& left, const CVariant& right, bool leftLiteral, bool rightLiteral,
                             bool textCompare = false);

CUnicodeString VBTypeName(const CVariant& value);
int32_t VBVarType(const CVariant& value);
