/*
 * Gives VBScript values their meaning: conversions, operators, arrays and type names. A binary
 * operator enters through VBBinaryByRules, which reduces the operands to scalars, settles Null and
 * texts, and hands over to VBCompare, Logical, VBJoinTexts or Arithmetic. Calculation works on
 * CNumber, whose rank decides both how the operands meet and the type of the result. The
 * conversions share VBConvert, with shortcuts for values that already have the wanted type. Arrays
 * are CVBArray objects inside scripts and plain lists at the host's side, copied by VBFromHost and
 * VBToHost.
 */
#include "Platform/Scripting/VBScript/VBValue.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/HResult.h"
#include "Platform/Scripting/VBScript/VBDate.h"
#include "Platform/Scripting/VBScript/VBError.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{
// Takes upper bounds, not sizes: (2, 3) gives 3 * 4 = 12 elements, and a bound of -1 gives a
// dimension without elements. The limit is checked after each factor, so the product cannot
// overflow before it is noticed. No bounds at all means an array without elements, not the 1 that
// the empty product would give.
qsizetype ElementCount(const std::vector<int32_t>& upper)
{
    qsizetype count = 1;
    for (int32_t bound : upper) {
        if (bound < -1)
            ThrowVBError(VBErrors::SubscriptOutOfRange);
        count *= qsizetype(bound) + 1;
        if (count > kVBMaxArrayElements)
            ThrowVBError(VBErrors::OutOfMemory);
    }
    return upper.empty() ? 0 : count;
}

// The rank of a number's type: the result of an operation has the higher rank of its operands.
enum class Rank : uint8_t
{
    // The order carries meaning: tests such as rank < Rank::Single and rank <= Rank::Integer pick
    // whole groups, so a new rank must go where those comparisons stay true.
    Byte,
    Integer,
    Long,
    LongLong,
    // Counts of ten-thousandths in i.
    Currency,
    // The ranks from Single on hold their value in d.
    Single,
    Double,
    Date,
};

// An operand of arithmetic. The rank tells which of i and d holds the value; the other stays 0.
struct CNumber
{
    Rank rank;
    int64_t i = 0;
    double d = 0;

    double AsDouble() const
    {
        // A Currency count of 12345 stands for 1.2345.
        return rank >= Rank::Single     ? d
               : rank == Rank::Currency ? double(i) / double(CVariant::kCurrencyScale)
                                        : double(i);
    }
    // A whole number, Currency or Single in ten-thousandths (a Single's rounded to the nearest, halves to
    // the even one); none where it is beyond Currency's range.
    std::optional<int64_t> TenThousandths() const
    {
        if (rank == Rank::Currency)
            return i;
        if (rank == Rank::Single) {
            const double scaled = std::nearbyint(d * double(CVariant::kCurrencyScale));
            // Written as a negation so that a NaN fails it too. The upper limit is exclusive
            // because 2^63 itself is no int64_t.
            if (!(scaled >= -0x1p63 && scaled < 0x1p63))
                return std::nullopt;
            return int64_t(scaled);
        }
        // A Double or Date does not get here: RealRank yields Currency only for Currency with
        // Currency, a whole number or a Single.
        PY_ASSERT(rank < Rank::Currency);
        int64_t scaled = 0;
        // Whole numbers beyond about 922 trillion leave the range once scaled.
        if (__builtin_mul_overflow(i, CVariant::kCurrencyScale, &scaled))
            return std::nullopt;
        return scaled;
    }
    // The number in ten-thousandths, for a Currency result; "Overflow" where it does not fit.
    int64_t Scaled() const
    {
        const std::optional<int64_t> scaled = TenThousandths();
        if (!scaled)
            ThrowVBError(VBErrors::Overflow);
        return *scaled;
    }
};

// Null must be settled by the caller, as it would end in a type mismatch here. Empty counts as the
// Integer 0 and True as -1. A text becomes a Double whatever it looks like, so "5" * 2 is the
// Double 10.
CNumber NumberOf(const CVariant& value)
{
    switch (value.Type()) {
    case VarType::Empty:
        return {Rank::Integer, 0};
    case VarType::Boolean:
        return {Rank::Integer, value.BoolValue() ? -1 : 0};
    case VarType::UI1:
        return {Rank::Byte, value.IntValue()};
    case VarType::I1:
    case VarType::I2:
        return {Rank::Integer, value.IntValue()};
    case VarType::I4:
        return {Rank::Long, value.IntValue()};
    case VarType::I8:
        return {Rank::LongLong, value.IntValue()};
    case VarType::Currency:
        return {Rank::Currency, value.CurrencyValue()};
    case VarType::Single:
        return {Rank::Single, 0, value.DoubleValue()};
    case VarType::Double:
        return {Rank::Double, 0, value.DoubleValue()};
    case VarType::Date:
        return {Rank::Date, 0, value.DoubleValue()};
    case VarType::String:
        return {Rank::Double, 0, VBToDouble(value)};
    default:
        ThrowVBError(VBErrors::TypeMismatch);
    }
}

// An integer result in the smallest type of at least the rank that holds it (a Long that overflows
// becomes a Double, as in the language).
CVariant IntegerResult(int64_t value, Rank rank)
{
    // The tests go from narrow to wide, each open to the ranks below it: the Bytes 200 + 100 make
    // the Integer 300, 1 - 2 the Integer -1, and the Integers 32767 + 1 the Long 32768. A LongLong
    // is not narrowed.
    if (rank == Rank::Byte && value >= 0 && value <= 255)
        return CVariant::Integer(VarType::UI1, value);
    if (rank <= Rank::Integer && value >= -32768 && value <= 32767)
        return CVariant::Integer(VarType::I2, value);
    if (rank <= Rank::Long && value >= std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max())
        return CVariant(int32_t(value));
    if (rank == Rank::LongLong)
        return CVariant::Integer(VarType::I8, value);
    return CVariant(double(value));
}

// A result of the rank from Single on; a Single beyond its range becomes a Double, as in the language.
CVariant DoubleResult(double value, Rank rank)
{
    // An infinity or a NaN is raised as an error and does not become a value of the script.
    if (!std::isfinite(value))
        ThrowVBError(VBErrors::Overflow);
    if (rank == Rank::Single && std::abs(value) <= double(std::numeric_limits<float>::max()))
        return CVariant::Real(VarType::Single, value);
    return rank == Rank::Date ? CVariant::Date(value) : CVariant(value);
}

// The rank that operands of + - * and comparisons meet in: the higher one, but a Single with a Long or
// wider whole number gives a Double, and with a Currency a Currency (Double beats Currency, Currency Single).
Rank RealRank(const CNumber& a, const CNumber& b)
{
    const Rank rank = std::max(a.rank, b.rank);
    const Rank other = std::min(a.rank, b.rank);
    // Single stands above Currency in the enumeration, so the plain maximum would choose the
    // Single here.
    if (rank == Rank::Single && other == Rank::Currency)
        return Rank::Currency;
    if (rank == Rank::Single && (other == Rank::Long || other == Rank::LongLong))
        return Rank::Double;
    return rank;
}

// The rank of a quotient: a Single of Singles, Integers and Bytes, else a Double.
Rank QuotientRank(const CNumber& a, const CNumber& b)
{
    // The Integers 7 / 2 give the Double 3.5, as neither is a Single; a Single by a Long also
    // gives a Double, as a Long is not narrow.
    const auto narrow = [](Rank rank) { return rank <= Rank::Integer || rank == Rank::Single; };
    return (a.rank == Rank::Single || b.rank == Rank::Single) && narrow(a.rank) && narrow(b.rank) ? Rank::Single
                                                                                                  : Rank::Double;
}

bool IsNumeric(const CVariant& value)
{
    switch (value.Type()) {
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Double:
    case VarType::Single:
    case VarType::Currency:
    case VarType::Date:
        return true;
    default:
        return value.IsInteger();
    }
}

// A count of ten-thousandths (or of their squares) divided by the scale, halves rounded to the even one.
template <class T>
T Unscaled(T scaled)
{
    // With the scale of 10000, 25000 gives 2 and a rest of exactly half, and stays at the even 2;
    // 35000 goes from 3 to 4, and -35000 from -3 to -4. CurrencyArithmetic uses it with 128-bit
    // products.
    constexpr T scale = CVariant::kCurrencyScale;
    T whole = scaled / scale;
    const T rest = scaled % scale;
    const T twice = 2 * (rest < 0 ? -rest : rest);
    if (twice > scale || (twice == scale && whole % 2 != 0))
        whole += rest < 0 ? -1 : 1;
    return whole;
}

int64_t ToLongLong(const CNumber& number)
{
    // Both roundings send halves to the even number, so 2.5 gives 2 and 3.5 gives 4 as a Currency
    // or as a Double.
    if (number.rank == Rank::Currency)
        return Unscaled(number.i);
    if (number.rank < Rank::Single)
        return number.i;
    const double rounded = std::nearbyint(number.d);
    // The limit lies just inside the range of int64_t, which keeps the cast defined; a NaN fails
    // the negated test.
    if (!(rounded >= -9.2e18 && rounded <= 9.2e18))
        ThrowVBError(VBErrors::Overflow);
    return int64_t(rounded);
}

Rank IntegerRank(Rank a, Rank b)
{
    // Operands with decimals give a Long, as they are rounded before the operation.
    const Rank rank = std::max(a, b);
    return rank >= Rank::Currency ? Rank::Long : rank;
}

// The operands of \ and Mod, which both round to a Long first.
int64_t DivisionOperand(const CNumber& number)
{
    const int64_t value = ToLongLong(number);
    if (value != int64_t(int32_t(value)))
        ThrowVBError(VBErrors::Overflow);
    return value;
}

// The 128-bit parameter lets a sum or product of two 64-bit counts arrive whole, so overflow is
// judged on the true result.
CVariant CurrencyResult(__int128 scaled)
{
    if (scaled < std::numeric_limits<int64_t>::min() || scaled > std::numeric_limits<int64_t>::max())
        ThrowVBError(VBErrors::Overflow);
    return CVariant::Currency(int64_t(scaled));
}

// Currency with Currency or a whole number keeps four decimals exactly.
CVariant CurrencyArithmetic(VBOp op, const CNumber& a, const CNumber& b)
{
    // 1.5 * 2.25 is 15000 * 22500 = 337500000, which Unscaled brings to 33750, that is 3.375. Sums
    // and differences keep the scale and need no such step.
    const __int128 x = a.Scaled();
    const __int128 y = b.Scaled();
    if (op != VBOp::Mul)
        return CurrencyResult(op == VBOp::Add ? x + y : x - y);
    // The product has eight decimals: back to four.
    return CurrencyResult(Unscaled(x * y));
}

// Expects scalars other than Null; VBBinaryByRules sees to both.
CVariant Arithmetic(VBOp op, const CVariant& left, const CVariant& right)
{
    const CNumber a = NumberOf(left);
    const CNumber b = NumberOf(right);
    Rank rank = RealRank(a, b);
    switch (op) {
    case VBOp::Add:
    case VBOp::Sub:
    case VBOp::Mul: {
        // Two dates differ by a number of days, which is a plain Double; a date plus or minus
        // another number stays a date.
        if (op == VBOp::Sub && a.rank == Rank::Date && b.rank == Rank::Date)
            return CVariant(a.d - b.d);
        if (op == VBOp::Mul && rank == Rank::Date)
            rank = Rank::Double;
        if (rank == Rank::Currency)
            return CurrencyArithmetic(op, a, b);
        // Calculated in 64 bits, where operands up to Long cannot overflow, and then given the
        // type that fits. Only LongLong operands can overflow here, and the calculation is then
        // repeated in Double.
        if (rank < Rank::Single) {
            int64_t result = 0;
            const bool overflow = op == VBOp::Add   ? __builtin_add_overflow(a.i, b.i, &result)
                                  : op == VBOp::Sub ? __builtin_sub_overflow(a.i, b.i, &result)
                                                    : __builtin_mul_overflow(a.i, b.i, &result);
            if (!overflow)
                return IntegerResult(result, rank);
            rank = Rank::Double;
        }
        const double x = a.AsDouble();
        const double y = b.AsDouble();
        return DoubleResult(op == VBOp::Add ? x + y : op == VBOp::Sub ? x - y : x * y, rank);
    }
    case VBOp::Div: {
        const double y = b.AsDouble();
        // 0 / 0 is reported as an overflow, any other number by 0 as a division by zero.
        if (y == 0)
            ThrowVBError(a.AsDouble() == 0 ? VBErrors::Overflow : VBErrors::DivisionByZero);
        return DoubleResult(a.AsDouble() / y, QuotientRank(a, b));
    }
    case VBOp::IntDiv:
    case VBOp::Mod: {
        // Both operands are checked before the test for zero, so an operand too large for a Long
        // raises Overflow even with a zero divisor.
        const int64_t x = DivisionOperand(a);
        const int64_t y = DivisionOperand(b);
        if (y == 0)
            ThrowVBError(VBErrors::DivisionByZero);
        const int64_t result = op == VBOp::IntDiv ? x / y : x % y;
        const Rank resultRank = IntegerRank(a.rank, b.rank);
        // A Long result is a Long (the one quotient beyond it, of the smallest Long by -1, overflows).
        if (resultRank == Rank::Long && result != int64_t(int32_t(result)))
            ThrowVBError(VBErrors::Overflow);
        return IntegerResult(result, resultRank);
    }
    case VBOp::Pow:
        // The result is a Double even for whole numbers: 2 ^ 3 is the Double 8.
        return DoubleResult(std::pow(a.AsDouble(), b.AsDouble()), Rank::Double);
    default:
        PY_INTERNAL_ERROR();
    }
}

CVariant Logical(VBOp op, const CVariant& left, const CVariant& right)
{
    if (left.IsNull() || right.IsNull()) {
        const CVariant& other = left.IsNull() ? right : left;
        // A single known operand can decide the result whatever the Null stands for: 0 decides
        // And, -1 (True) decides Or. The operand is converted first, so a text that is no number
        // raises a type mismatch even beside Null.
        if (!other.IsNull()) {
            const int64_t known = ToLongLong(NumberOf(other));
            if (op == VBOp::And && known == 0)
                return other.Type() == VarType::Boolean
                           ? CVariant(false)
                           : IntegerResult(0, IntegerRank(NumberOf(other).rank, Rank::Byte));
            if (op == VBOp::Or && known == -1)
                return other;
        }
        return CVariant::Null();
    }
    // Noted before the conversion, since both Booleans and Integers become Rank::Integer in
    // NumberOf.
    const bool booleans = left.Type() == VarType::Boolean && right.Type() == VarType::Boolean;
    const CNumber a = NumberOf(left);
    const CNumber b = NumberOf(right);
    const int64_t x = ToLongLong(a);
    const int64_t y = ToLongLong(b);
    int64_t result = 0;
    switch (op) {
    case VBOp::And:
        result = x & y;
        break;
    case VBOp::Or:
        result = x | y;
        break;
    case VBOp::Xor:
        result = x ^ y;
        break;
    case VBOp::Eqv:
        result = ~(x ^ y);
        break;
    default:
        // This is Imp. VBUnary relies on it for Not: with 0 on the right it leaves ~x.
        result = ~x | y;
        break;
    }
    // With False as 0 and True as -1, the bitwise operations yield 0 or -1 again, so the result
    // maps straight back.
    if (booleans)
        return CVariant(result != 0);
    Rank rank = IntegerRank(a.rank, b.rank);
    // Eqv and Imp set the high bits: the Bytes 1 Eqv 0 give -2, which needs an Integer.
    if (rank == Rank::Byte && (result < 0 || result > 255))
        rank = Rank::Integer;
    if (rank < Rank::Long && (result < -32768 || result > 32767))
        rank = Rank::Long;
    return IntegerResult(int64_t(int32_t(result)), rank);
}

int Sign(double x)
{
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}
} // namespace

CVBArray::CVBArray(std::vector<int32_t> upper) : m_upper(std::move(upper))
{
    // The count is taken from the member, as the parameter has been moved from.
    m_data.resize(ElementCount(m_upper));
}

// The size must be read before the list is moved into m_data, so m_upper has to be initialised
// first. An empty list gives the upper bound -1.
CVBArray::CVBArray(QList<CVariant> elements) : m_upper{int32_t(elements.size()) - 1}, m_data(std::move(elements))
{
}

// The first index varies fastest: with the bounds (2, 3), element (1, 2) lies at 1 + 2 * 3 = 7.
// The reference points into the array's own storage and does not survive a resize.
CVariant& CVBArray::At(std::span<const CVariant> indexes)
{
    // An array that has no bounds yet also fails here when it is indexed.
    if (indexes.size() != m_upper.size())
        ThrowVBError(VBErrors::SubscriptOutOfRange);
    qsizetype offset = 0;
    qsizetype stride = 1;
    for (size_t d = 0; d < indexes.size(); ++d) {
        const int32_t index = VBToLong(indexes[d]);
        if (index < 0 || index > m_upper[d])
            ThrowVBError(VBErrors::SubscriptOutOfRange);
        offset += index * stride;
        stride *= qsizetype(m_upper[d]) + 1;
    }
    return m_data[offset];
}

void CVBArray::Resize(std::vector<int32_t> upper, bool preserve)
{
    // While locks is above zero the elements stay where they are, so references to them remain
    // valid.
    if (fixed || locks > 0)
        ThrowVBError(VBErrors::ArrayFixed);
    const qsizetype count = ElementCount(upper);
    if (preserve && !m_upper.empty()) {
        // Only the last bound may change when the elements are kept. It has no part in the
        // strides, so from (2, 3) to (2, 5) element (1, 2) stays at offset 7 and the new elements
        // are added at the end. The comparison of ranks must come first, as std::equal reads as
        // many bounds of m_upper as there are in upper.
        if (upper.size() != m_upper.size() || !std::equal(upper.begin(), upper.end() - 1, m_upper.begin()))
            ThrowVBError(VBErrors::SubscriptOutOfRange);
        m_data.resize(count);
    } else {
        // Without Preserve, or where the array had no bounds yet, the elements are made anew.
        m_data = QList<CVariant>(count);
    }
    // The bounds change last: an error raised above leaves the array as it was.
    m_upper = std::move(upper);
}

bool VBIsArray(const CVariant& value)
{
    return VBArrayOf(value) || value.Deref().Type() == VarType::Array;
}

CVariant VBToHost(const CVariant& value)
{
    // The elements go out as one flat list in storage order, without their bounds, and arrays
    // inside arrays are converted too. It is a copy, so what the host changes in it does not reach
    // the script's array.
    if (const CVBArray* array = VBArrayOf(value)) {
        QList<CVariant> elements;
        elements.reserve(array->Data().size());
        for (const CVariant& element : array->Data())
            elements.append(VBToHost(element));
        return CVariant(std::move(elements));
    }
    return value;
}

CVariant VBFromHost(const CVariant& value)
{
    // The counterpart of VBToHost: a list becomes an array of one dimension, and nested lists
    // become nested arrays. Other values come back without their reference.
    const CVariant& v = value.Deref();
    if (v.Type() != VarType::Array)
        return v;
    QList<CVariant> elements;
    elements.reserve(v.ArrayValue().size());
    for (const CVariant& element : v.ArrayValue())
        elements.append(VBFromHost(element));
    return CVariant(CPtr<IObject>(MakeObject<CVBArray>(std::move(elements)).Get()));
}

// Reduces an object to the value of its default member, which may run script or host code. Callers
// therefore take the scalar once and work on that, as a second call would run the member again.
CVariant VBScalar(const CVariant& value)
{
    const CVariant& v = value.Deref();
    if (v.Type() != VarType::Object)
        return v;
    // A script array is held as an object too and must be sorted out before the search for a
    // default member.
    if (VBArrayOf(v))
        ThrowVBError(VBErrors::TypeMismatch);
    IDispatch* dispatch = DispatchOf(v.ObjectValue().Get());
    // Nothing and an object without dispatch raise different errors.
    if (!dispatch)
        ThrowVBError(v.ObjectValue() ? VBErrors::TypeMismatch : VBErrors::ObjectNotSet);
    CVariant result;
    try {
        result = dispatch->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {});
    } catch (const CVBRuntimeError&) {
        // An error already in the language's form goes on unchanged; only the host's errors are
        // translated below.
        throw;
    } catch (const CComException& e) {
        if (e.HResult() == HResult::DISP_E_MEMBERNOTFOUND || e.HResult() == HResult::DISP_E_UNKNOWNNAME)
            ThrowVBError(VBErrors::NoSuchMember);
        throw;
    }
    // The default member may itself give an object, which is reduced in turn until a plain value
    // is left. The test comes before VBFromHost, which would make an object of a host's array.
    if (result.Deref().Type() == VarType::Object)
        return VBScalar(result);
    return VBFromHost(result);
}

CVariant VBConvert(const CVariant& value, VarType type)
{
    const CVariant scalar = VBScalar(value);
    if (scalar.IsNull())
        ThrowVBError(VBErrors::InvalidUseOfNull);
    // The scalar can still be an array, where a default member returned one.
    if (VBArrayOf(scalar) || scalar.Type() == VarType::Array)
        ThrowVBError(VBErrors::TypeMismatch);
    // Dates are read and written by the script's locale.
    if (scalar.Type() == VarType::Date && type == VarType::String)
        return CVariant(VBDateText(scalar.DoubleValue()));
    // A text that ParseVBDate does not read is left to the general conversion below.
    if (scalar.Type() == VarType::String && type == VarType::Date) {
        if (const std::optional<double> days = ParseVBDate(scalar.StringValue()))
            return CVariant::Date(*days);
    }
    try {
        // The flag turns Booleans into words instead of -1 and 0 when they become text.
        return scalar.ChangeType(type, VARIANT_ALPHABOOL);
    } catch (const CComException& e) {
        ThrowVBError(e.HResult() == HResult::DISP_E_OVERFLOW ? VBErrors::Overflow : VBErrors::TypeMismatch);
    }
}

CUnicodeString VBToString(const CVariant& value)
{
    const CVariant& v = value.Deref();
    if (v.Type() == VarType::String)
        return v.StringValue();
    // Shortcut for whole numbers, whose digits need neither a default member nor the general
    // conversion.
    if (VBIsShortInteger(v))
        return QString::number(v.IntValue());
    return VBConvert(value, VarType::String).StringValue();
}

double VBToDouble(const CVariant& value)
{
    if (const CVariant& v = value.Deref(); v.Type() == VarType::Double)
        return v.DoubleValue();
    return VBConvert(value, VarType::Double).DoubleValue();
}

int32_t VBToLong(const CVariant& value)
{
    if (const CVariant& v = value.Deref(); v.Type() == VarType::I2 || v.Type() == VarType::I4)
        return int32_t(v.IntValue());
    // Values with decimals, texts and wider numbers take the general route, which raises the
    // language's errors.
    return int32_t(VBConvert(value, VarType::I4).IntValue());
}

bool VBToBool(const CVariant& value)
{
    if (const CVariant& v = value.Deref(); v.Type() == VarType::Boolean)
        return v.BoolValue();
    const CVariant scalar = VBScalar(value);
    // Null counts as False here, where VBConvert would raise an error. The scalar has to be taken
    // first, as an object's default member may give Null, and the conversion below then uses it
    // without running that member again.
    if (scalar.IsNull())
        return false;
    return VBConvert(scalar, VarType::Boolean).BoolValue();
}

void VBCheckLength(qsizetype length)
{
    // Callers ask before they build the text, so a length beyond the limit fails without the
    // memory being taken.
    if (length > kVBMaxStringLength)
        ThrowVBError(VBErrors::OutOfMemory);
}

QByteArray VBTextBytes(const CVariant& value)
{
    // A text gives its bytes as they are, including a half character at its end; other values
    // become text first.
    const CVariant scalar = VBScalar(value);
    return scalar.Type() == VarType::String ? scalar.StringBytes() : CVariant(VBToString(scalar)).StringBytes();
}

CVariant VBJoinTexts(const CVariant& left, const CVariant& right)
{
    if (left.HasHalfCharacter() || right.HasHalfCharacter()) {
        // Texts of bytes join byte by byte.
        const QByteArray a = VBTextBytes(left);
        const QByteArray b = VBTextBytes(right);
        // The length counts characters of two bytes, rounded up: 3 + 2 bytes count as 3
        // characters.
        VBCheckLength((a.size() + b.size() + 1) / 2);
        return CVariant::Bytes(a + b);
    }
    const CUnicodeString x = VBToString(left);
    const CUnicodeString y = VBToString(right);
    VBCheckLength(x.size() + y.size());
    // With one side empty the other is returned, sharing its characters instead of copying them.
    if (x.isEmpty() || y.isEmpty())
        return CVariant(x.isEmpty() ? y : x);
    // Made at its size: appending to a copy of x would copy x first and then grow it.
    CUnicodeString joined;
    joined.reserve(x.size() + y.size());
    joined.append(x).append(y);
    return CVariant(std::move(joined));
}

CVariant VBUnary(VBOp op, const CVariant& operand)
{
    const CVariant value = VBScalar(operand);
    if (value.IsNull())
        return value;
    if (op == VBOp::Not) {
        if (value.Type() == VarType::Boolean)
            return CVariant(!value.BoolValue());
        // An Integer or a Byte keeps its type.
        if (value.Type() == VarType::I2)
            return CVariant::Integer(VarType::I2, ~value.IntValue());
        // The mask drops the bits above the Byte: Not 5 gives 250.
        if (value.Type() == VarType::UI1)
            return CVariant::Integer(VarType::UI1, ~value.IntValue() & 0xFF);
        // x Imp 0 is ~x, with the rounding and the result type of the other logical operators: Not
        // 2.5 rounds to 2 and gives the Long -3.
        return Logical(VBOp::Imp, value, CVariant(int32_t(0)));
    }
    const CNumber number = NumberOf(value);
    if (number.rank >= Rank::Single)
        return DoubleResult(-number.d, number.rank);
    // Negated in 128 bits, so the smallest Currency raises Overflow in CurrencyResult.
    if (number.rank == Rank::Currency)
        return CurrencyResult(-__int128(number.i));
    // A Byte has no negative values, so its rank is raised first; the Integer -32768 becomes the
    // Long 32768 through IntegerResult.
    return IntegerResult(-number.i, number.rank == Rank::Byte ? Rank::Integer : number.rank);
}

// Gives -1, 0 or 1, or none where either side is Null. The literal flags tell whether an operand
// was written as a literal in the code, which decides how a text meets a number.
std::optional<int> VBCompare(const CVariant& left, const CVariant& right, bool leftLiteral, bool rightLiteral,
                             bool textCompare)
{
    CVariant a = VBScalar(left);
    CVariant b = VBScalar(right);
    if (a.IsNull() || b.IsNull())
        return std::nullopt;
    const bool aString = a.Type() == VarType::String;
    const bool bString = b.Type() == VarType::String;
    // A text against something else: Empty counts as an empty text, a literal text turns into a
    // number, and otherwise a literal number turns into text. With the variables 10 and "9"
    // neither applies and the number is less; with "9" written as a literal, 10 is compared with 9
    // and is greater.
    if (aString != bString) {
        CVariant& text = aString ? a : b;
        CVariant& other = aString ? b : a;
        const bool textLiteral = aString ? leftLiteral : rightLiteral;
        const bool otherLiteral = aString ? rightLiteral : leftLiteral;
        if (other.IsEmpty()) {
            other = CVariant(CUnicodeString());
        } else if (textLiteral) {
            text = CVariant(VBToDouble(text));
        } else if (otherLiteral) {
            other = CVariant(VBToString(other));
        } else {
            // A number is less than a text.
            return aString ? 1 : -1;
        }
    }
    if (a.Type() == VarType::String && b.Type() == VarType::String)
        return Sign(a.StringValue().compare(b.StringValue(), textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive));
    if (!IsNumeric(a) || !IsNumeric(b))
        ThrowVBError(VBErrors::TypeMismatch);
    const CNumber x = NumberOf(a);
    const CNumber y = NumberOf(b);
    // Compared as integers, since large LongLongs that differ can become the same Double.
    if (x.rank < Rank::Currency && y.rank < Rank::Currency)
        return x.i < y.i ? -1 : x.i > y.i ? 1 : 0;
    // The Single 0.1 is slightly more than 0.1 as a Double, but both it and the Currency 0.1 are
    // 1000 ten-thousandths, so they compare as equal.
    if (RealRank(x, y) == Rank::Currency) {
        // In ten-thousandths: whole numbers exactly, a Single rounded as its arithmetic rounds it. A number
        // beyond Currency's range is beyond the Currency too, and compares as a Double.
        const std::optional<int64_t> p = x.TenThousandths();
        const std::optional<int64_t> q = y.TenThousandths();
        if (p && q)
            return *p < *q ? -1 : *p > *q ? 1 : 0;
    }
    return Sign(x.AsDouble() - y.AsDouble());
}

CVariant VBBinaryByRules(VBOp op, const CVariant& left, const CVariant& right, bool leftLiteral, bool rightLiteral)
{
    switch (op) {
    case VBOp::Is: {
        // Compares identity without taking scalars, so no default member runs. Two operands that
        // are Nothing are equal, as both hold a null pointer; Empty is no object and raises an
        // error.
        const CVariant& a = left.Deref();
        const CVariant& b = right.Deref();
        if (a.Type() != VarType::Object || b.Type() != VarType::Object)
            ThrowVBError(VBErrors::ObjectRequired);
        return CVariant(a.ObjectValue() == b.ObjectValue());
    }
    case VBOp::Eq:
    case VBOp::Ne:
    case VBOp::Lt:
    case VBOp::Gt:
    case VBOp::Le:
    case VBOp::Ge: {
        const std::optional<int> order = VBCompare(left, right, leftLiteral, rightLiteral);
        // A comparison with Null is itself Null, neither True nor False.
        if (!order)
            return CVariant::Null();
        const int c = *order;
        switch (op) {
        case VBOp::Eq:
            return CVariant(c == 0);
        case VBOp::Ne:
            return CVariant(c != 0);
        case VBOp::Lt:
            return CVariant(c < 0);
        case VBOp::Gt:
            return CVariant(c > 0);
        case VBOp::Le:
            return CVariant(c <= 0);
        default:
            return CVariant(c >= 0);
        }
    }
    case VBOp::Concat: {
        const CVariant a = VBScalar(left);
        const CVariant b = VBScalar(right);
        // Two Nulls stay Null, while a single one counts as an empty text: Null & "a" is "a".
        if (a.IsNull() && b.IsNull())
            return a;
        return VBJoinTexts(a.IsNull() ? CVariant(CUnicodeString()) : a, b.IsNull() ? CVariant(CUnicodeString()) : b);
    }
    case VBOp::And:
    case VBOp::Or:
    case VBOp::Xor:
    case VBOp::Eqv:
    case VBOp::Imp:
        return Logical(op, VBScalar(left), VBScalar(right));
    default:
        break;
    }
    const CVariant a = VBScalar(left);
    const CVariant b = VBScalar(right);
    if (a.IsNull() || b.IsNull())
        return CVariant::Null();
    // Plus joins only where at least one side is a text and the other is a text or Empty: "1" +
    // "2" is "12", but "1" + 2 goes on to Arithmetic and gives the Double 3.
    if (op == VBOp::Add && (a.Type() == VarType::String || b.Type() == VarType::String) &&
        (a.Type() == VarType::String || a.IsEmpty()) && (b.Type() == VarType::String || b.IsEmpty()))
        return VBJoinTexts(a, b);
    return Arithmetic(op, a, b);
}

namespace
{
// The name and number of each type as TypeName and VarType give them.
struct CTypeInfo
{
    VarType type;
    const char16_t* name;
    int32_t number;
};
// Some types share a name and differ in number, as I2 and I1 do with Integer. The array's 8204 is
// the language's array flag 8192 plus 12 for Variant.
constexpr CTypeInfo kTypes[] = {
    {VarType::Empty, u"Empty", 0},   {VarType::Null, u"Null", 1},         {VarType::I2, u"Integer", 2},
    {VarType::I4, u"Long", 3},       {VarType::Double, u"Double", 5},     {VarType::Date, u"Date", 7},
    {VarType::String, u"String", 8}, {VarType::Object, u"Object", 9},     {VarType::Boolean, u"Boolean", 11},
    {VarType::I1, u"Integer", 16},   {VarType::UI1, u"Byte", 17},         {VarType::I8, u"Long", 20},
    {VarType::Single, u"Single", 4}, {VarType::Currency, u"Currency", 6}, {VarType::Array, u"Variant()", 8204},
};

// Null for a type that is not in the table; both callers have an answer of their own for that.
const CTypeInfo* TypeInfoOf(VarType type)
{
    for (const CTypeInfo& info : kTypes) {
        if (info.type == type)
            return &info;
    }
    return nullptr;
}
} // namespace

CUnicodeString VBTypeName(const CVariant& value)
{
    const CVariant& v = value.Deref();
    if (v.Type() == VarType::Object) {
        if (!v.ObjectValue())
            return u"Nothing"_s;
        if (VBArrayOf(v))
            return u"Variant()"_s;
        // An object's own name comes first; without one it is called Object by the table.
        if (IDispatch* dispatch = DispatchOf(v.ObjectValue().Get()); dispatch && !dispatch->TypeName().isEmpty())
            return dispatch->TypeName();
    }
    const CTypeInfo* info = TypeInfoOf(v.Type());
    return info ? QString::fromUtf16(info->name) : u"Unknown"_s;
}

int32_t VBVarType(const CVariant& value)
{
    const CVariant& v = value.Deref();
    // Tested before the table, where a script array would count as an object and give 9.
    if (VBArrayOf(v))
        return 8204;
    const CTypeInfo* info = TypeInfoOf(v.Type());
    return info ? info->number : 12;
}
