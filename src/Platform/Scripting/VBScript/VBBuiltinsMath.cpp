// The language's mathematical functions: absolute values, rounding, random numbers, roots, signs,
// trigonometry, logarithms, hex and octal texts, colours.
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"
#include "Platform/Scripting/VBScript/VBValue.h"

#include <cmath>
#include <random>

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
// How a Currency amount drops its fraction, for Int, Fix and Round in that order. For -2.5 they
// give -3, -2 and -2.
enum class CurrencyRounding : uint8_t
{
    Down,
    TowardZero,
    HalfToEven,
};

// A Currency amount rounded to a multiple of step ten-thousandths, exactly.
CVariant RoundedCurrency(int64_t amount, int64_t step, CurrencyRounding rounding)
{
    // C++ division cuts toward zero and the rest takes the amount's sign, so TowardZero needs no
    // branch. With step 10000, -25000 gives whole -2 and rest -5000: Down moves on to -3.
    // HalfToEven finds an exact half and keeps the even -2, while -35000 goes from the odd -3 to
    // -4.
    int64_t whole = amount / step;
    const int64_t rest = amount % step;
    if (rounding == CurrencyRounding::Down && rest < 0) {
        --whole;
    } else if (rounding == CurrencyRounding::HalfToEven) {
        const int64_t twice = 2 * (rest < 0 ? -rest : rest);
        if (twice > step || (twice == step && whole % 2 != 0))
            whole += rest < 0 ? -1 : 1;
    }
    int64_t result = 0;
    // Rounding away from zero near the ends of the 64-bit range can push the product out of it, so
    // the multiplication is checked and reported as an overflow.
    if (__builtin_mul_overflow(whole, step, &result))
        ThrowVBError(VBErrors::Overflow);
    return CVariant::Currency(result);
}

// The number's own type, as negation has it: a Byte stays a Byte, the smallest Integer becomes a Long.
CVariant Abs(CVBInterpreter&, Args a)
{
    CVariant value = VBScalar(a[0]);
    if (value.IsNull())
        return value;
    // Empty and Booleans count as Integers, texts and dates as Doubles.
    if (value.IsEmpty() || value.Type() == VarType::Boolean)
        value = Integer(value.BoolValue() ? -1 : 0);
    else if (!value.IsInteger() && value.Type() != VarType::Single && value.Type() != VarType::Currency)
        value = CVariant(VBToDouble(value));
    // Negation through VBUnary picks the result type, widening it where the positive value would
    // not fit. Values that are not negative return with the type they have by now, so True,
    // counted as -1, gives the Integer 1.
    return VBToDouble(value) < 0 ? VBUnary(VBOp::Neg, value) : value;
}

// Shared by Int and Fix, which must pass the same direction twice: as a function for doubles and
// as a mode for Currency. Null and whole numbers come back as they are.
CVariant Rounded(const CVariant& argument, double (*round)(double), CurrencyRounding currency)
{
    const CVariant value = VBScalar(argument);
    if (value.IsNull())
        return value;
    if (value.IsInteger())
        return value;
    if (value.IsEmpty() || value.Type() == VarType::Boolean)
        return Integer(value.BoolValue() ? -1 : 0);
    // Currency is rounded in 64-bit integers because a Double cannot hold each such amount
    // exactly. The scale as step means rounding to whole units.
    if (value.Type() == VarType::Currency)
        return RoundedCurrency(value.CurrencyValue(), CVariant::kCurrencyScale, currency);
    const double result = round(VBToDouble(value));
    if (value.Type() == VarType::Single)
        return CVariant::Real(VarType::Single, result);
    // Dates stay dates; what is left, such as a text, becomes a Double.
    return value.Type() == VarType::Date ? CVariant::Date(result) : CVariant(result);
}

// Rounds toward minus infinity: -2.5 gives -3, where Fix gives -2.
CVariant Int(CVBInterpreter&, Args a)
{
    return Rounded(
        a[0], [](double x) { return std::floor(x); }, CurrencyRounding::Down);
}

CVariant Fix(CVBInterpreter&, Args a)
{
    return Rounded(
        a[0], [](double x) { return std::trunc(x); }, CurrencyRounding::TowardZero);
}

CVariant Round(CVBInterpreter&, Args a)
{
    const CVariant value = VBScalar(a[0]);
    if (value.IsNull())
        return value;
    // Null has already been returned, so a bad number of places goes unnoticed for it. For whole
    // numbers the places are still checked, though there is nothing to round.
    const int32_t places = Arg(a, 1, 0);
    if (places < 0 || places > 22)
        ThrowVBError(VBErrors::InvalidCall);
    if (value.IsInteger())
        return value;
    if (value.Type() == VarType::Currency) {
        // Currency holds four decimals. Two places make a step of 100: 1.2345 is 12345, which
        // splits into 123 and 45, and as 90 is below 100 the result is 12300, or 1.23. From four
        // places on, step 1 leaves the amount unchanged.
        const int64_t step = places >= 4 ? 1 : int64_t(std::pow(10, 4 - places));
        return RoundedCurrency(value.CurrencyValue(), step, CurrencyRounding::HalfToEven);
    }
    const double scale = std::pow(10.0, places);
    const double x = VBToDouble(value);
    // In the default rounding mode nearbyint takes halves to the even neighbour: 2.5 gives 2 and
    // 3.5 gives 4.
    double rounded = std::nearbyint(x * scale) / scale;
    // Scaling can overflow: 1e300 with 22 places becomes infinite. A number that large has no
    // decimals to round, so it is returned itself.
    if (!std::isfinite(rounded))
        rounded = x;
    if (value.Type() == VarType::Single)
        return CVariant::Real(VarType::Single, rounded);
    // Without places, types other than Single and Double that get this far, such as texts and
    // dates, give a whole number.
    if (places == 0 && value.Type() != VarType::Double)
        return Long(int64_t(rounded));
    return CVariant(rounded);
}

// A negative argument reseeds and then draws, so repeating it repeats the number; zero gives the
// last number again without drawing; a positive or missing one draws the next. Generator and last
// number live in the interpreter and are shared by its calls.
CVariant Rnd(CVBInterpreter& vb, Args a)
{
    const double n = a.empty() ? 1 : VBToDouble(a[0]);
    if (n < 0) {
        // The factor keeps three decimals of the argument, so -0.001 and -0.002 give different
        // seeds.
        vb.Random().seed(uint32_t(int64_t(n * 1000)));
    } else if (n == 0) {
        return CVariant::Real(VarType::Single, vb.LastRandom());
    }
    vb.LastRandom() = std::uniform_real_distribution<float>(0.0f, 1.0f)(vb.Random());
    // The float distribution can round up to its upper bound; replacing that by 0 keeps the result
    // below 1.
    if (vb.LastRandom() >= 1.0f)
        vb.LastRandom() = 0.0f;
    return CVariant::Real(VarType::Single, vb.LastRandom());
}

CVariant Sqr(CVBInterpreter&, Args a)
{
    // Sqr does not go through Real, so Null is not handed back here but goes to the conversion.
    const double x = VBToDouble(a[0]);
    if (x < 0)
        ThrowVBError(VBErrors::InvalidCall);
    return CVariant(std::sqrt(x));
}

// A function of one Double: Null gives Null, a result that is no finite number the error of the case.
CVariant Real(const CVariant& argument, double (*function)(double), bool (*valid)(double) = nullptr)
{
    const CVariant value = VBScalar(argument);
    if (value.IsNull())
        return value;
    const double x = VBToDouble(value);
    // The range is tested before the call, so that Log(0) is an invalid call and not an overflow.
    // Exp(1000) has no such test, becomes infinite and ends as an overflow below.
    if (valid && !valid(x))
        ThrowVBError(VBErrors::InvalidCall);
    const double result = function(x);
    if (!std::isfinite(result))
        ThrowVBError(VBErrors::Overflow);
    return CVariant(result);
}

CVariant Atn(CVBInterpreter&, Args a)
{
    return Real(a[0], [](double x) { return std::atan(x); });
}

CVariant Cos(CVBInterpreter&, Args a)
{
    return Real(a[0], [](double x) { return std::cos(x); });
}

CVariant Sin(CVBInterpreter&, Args a)
{
    return Real(a[0], [](double x) { return std::sin(x); });
}

CVariant Tan(CVBInterpreter&, Args a)
{
    return Real(a[0], [](double x) { return std::tan(x); });
}

CVariant Exp(CVBInterpreter&, Args a)
{
    return Real(a[0], [](double x) { return std::exp(x); });
}

CVariant Log(CVBInterpreter&, Args a)
{
    return Real(
        a[0], [](double x) { return std::log(x); }, [](double x) { return x > 0; });
}

CVariant Sgn(CVBInterpreter&, Args a)
{
    const CVariant value = VBScalar(a[0]);
    // Null is an error here, while Abs, Int and Round give it back.
    if (value.IsNull())
        ThrowVBError(VBErrors::InvalidUseOfNull);
    const double x = VBToDouble(value);
    return CVariant::Integer(VarType::I2, x < 0 ? -1 : x > 0 ? 1 : 0);
}

// Hex and Oct write a whole number in its type's width: a negative Integer as 16 bits, a Long as 32.
CVariant InBase(const CVariant& argument, int base)
{
    const CVariant value = VBScalar(argument);
    if (value.IsNull())
        return value;
    // The width comes from the argument's type, not its size: -1 as an Integer gives FFFF in hex,
    // as a Long FFFFFFFF. A Double is not narrow and takes 32 bits.
    const bool narrow = value.Type() == VarType::I2 || value.Type() == VarType::UI1 ||
                        value.Type() == VarType::Boolean || value.IsEmpty();
    const int32_t number = VBToLong(value);
    // Going through uint16_t cuts off the upper sixteen bits, which sign extension has filled for
    // a negative number.
    const uint32_t bits = narrow ? uint32_t(uint16_t(number)) : uint32_t(number);
    return CVariant(QString::number(bits, base).toUpper());
}

CVariant Hex(CVBInterpreter&, Args a)
{
    return InBase(a[0], 16);
}

CVariant Oct(CVBInterpreter&, Args a)
{
    return InBase(a[0], 8);
}

// The first part takes the lowest byte: (255, 0, 0) gives 255 and (0, 0, 255) gives 16711680.
CVariant RGB(CVBInterpreter&, Args a)
{
    int32_t color = 0;
    for (size_t i = 0; i < 3; ++i) {
        const int32_t part = VBToLong(a[i]);
        if (part < 0)
            ThrowVBError(VBErrors::InvalidCall);
        // Parts above 255 are capped, so 300 counts as 255 and cannot spill into the next byte.
        color |= std::min(part, 255) << (8 * i);
    }
    return CVariant(color);
}
} // namespace

void AddVBMathBuiltins(VBBuiltinTable& table)
{
    // Rnd accepts no argument and tests for that; RGB reads three in its loop without a test and
    // depends on the minimum of 3.
    table.insert(VBBuiltinTable{
        {u"abs"_s, {Abs, 1, 1}},
        {u"int"_s, {Int, 1, 1}},
        {u"fix"_s, {Fix, 1, 1}},
        {u"round"_s, {Round, 1, 2}},
        {u"rnd"_s, {Rnd, 0, 1}},
        {u"sqr"_s, {Sqr, 1, 1}},
        {u"atn"_s, {Atn, 1, 1}},
        {u"cos"_s, {Cos, 1, 1}},
        {u"sin"_s, {Sin, 1, 1}},
        {u"tan"_s, {Tan, 1, 1}},
        {u"exp"_s, {Exp, 1, 1}},
        {u"log"_s, {Log, 1, 1}},
        {u"sgn"_s, {Sgn, 1, 1}},
        {u"hex"_s, {Hex, 1, 1}},
        {u"oct"_s, {Oct, 1, 1}},
        {u"rgb"_s, {RGB, 3, 3}},
    });
}
