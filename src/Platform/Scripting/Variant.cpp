/*
 * Converts, compares and stores the values a variant can hold. ChangeType is the centre: it looks
 * through references, returns a value already of the wanted type, replaces an object by its
 * default member, and then uses the text, date, currency and number helpers above it. Failed
 * conversions leave as dispatch errors, type mismatch or overflow, never as a substitute value.
 * Strings, object pointers and arrays are built in place inside m_value, so m_type must name the
 * live member whenever one is constructed or destroyed. The free functions at the end are thin
 * entries to ChangeType and to the date helpers.
 */
#include "Platform/Scripting/Variant.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/DispatchError.h"
#include "Platform/Scripting/HResult.h"

#include <QDateTime>
#include <QLocale>

#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{
// Day zero of the dates, which are counted in days with the time of day as the fraction: 1.5 is
// noon on 1899-12-31.
const QDate kDateBase(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// Being noreturn, this and Overflow may end a branch of a function that returns a value, as the
// default case of NumberOf does.
[[noreturn]] void TypeMismatch()
{
    ThrowDispatchError(HResult::DISP_E_TYPEMISMATCH);
}

[[noreturn]] void Overflow()
{
    ThrowDispatchError(HResult::DISP_E_OVERFLOW);
}

// Reads a number in the C locale, so the decimal sign is a point whatever the user's settings.
// Text that is no such number may still be hexadecimal: "&H1F" gives 31. Blank or other text gives
// nullopt, and the caller chooses the error.
std::optional<double> ParseNumber(const CUnicodeString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (ok)
        return value;
    if (trimmed.startsWith(u"&H"_s, Qt::CaseInsensitive)) {
        const qlonglong hex = trimmed.mid(2).toLongLong(&ok, 16);
        if (ok)
            return double(hex);
    }
    return std::nullopt;
}

// With 15 significant digits the noise of binary fractions disappears: 0.1 + 0.2 reads "0.3". NaN
// and the infinities are answered first because the number formatting and toUpper would spell them
// differently. Upper case gives exponents the form "1E+20".
CUnicodeString DoubleText(double value, int digits = 15)
{
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"Infinity"_s : u"-Infinity"_s;
    return QString::number(value, 'g', digits).toUpper();
}

// A currency amount with up to four decimals, without trailing zeros.
CUnicodeString CurrencyText(int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // The magnitude of the smallest amount does not fit a signed value.
    const uint64_t magnitude = negative ? 0 - uint64_t(tenThousandths) : uint64_t(tenThousandths);
    QString text = QString::number(magnitude / uint64_t(CVariant::kCurrencyScale));
    // Padding to four places keeps the zeros after the point: an amount of 5 has the remainder
    // "0005" and reads "-0.0005" when negative. For 20000 the loop below removes all four zeros,
    // and the text is "2" without a point.
    QString fraction = QString::number(magnitude % uint64_t(CVariant::kCurrencyScale)).rightJustified(4, u'0');
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += u'.' + fraction;
    return negative ? u'-' + text : text;
}

// Currency amounts are counts of ten-thousandths below 2^63 in magnitude: up to 922,337,203,685,477.5807.
constexpr double kCurrencyLimit = 9223372036854775808.0;

// A plain decimal text ([sign] digits [. digits]) as a count of ten-thousandths, exactly and with halves
// rounded to even, so that amounts beyond the digits of a double keep theirs; nullopt for any other
// text. An amount out of range overflows.
std::optional<int64_t> ParseCurrency(const CUnicodeString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    const bool negative = i < trimmed.size() && trimmed[i] == u'-';
    if (i < trimmed.size() && (trimmed[i] == u'-' || trimmed[i] == u'+'))
        ++i;
    __int128 scaled = 0;
    // -1 means that no point has been seen; from 0 on it counts the digits after the point.
    int decimals = -1;
    int digits = 0;
    int lastDigit = 0;
    bool restNonZero = false;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == u'.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // isDigit also accepts the digits of other scripts, for which subtracting u'0' would give
        // a wrong value, hence the second test. An exponent, a second point or a group separator
        // ends here too, and ChangeType then tries the text as a general number.
        if (!c.isDigit() || c.unicode() > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        ++digits;
        if (decimals >= 4) {
            // The fifth decimal rounds; the ones after it break its ties.
            if (decimals == 4)
                lastDigit = digit;
            else
                restNonZero = restNonZero || digit != 0;
            ++decimals;
            continue;
        }
        scaled = scaled * 10 + digit;
        if (decimals >= 0)
            ++decimals;
        // Stops a long run of digits before it can overflow 128 bits. The bound is looser than the
        // real range but leaves room for the four multiplications by ten below; the exact check
        // comes last.
        if (scaled > __int128(kCurrencyLimit) * 10)
            Overflow();
    }
    // A sign or a point alone is no number, while ".5" and "5." are accepted.
    if (digits == 0)
        return std::nullopt;
    // Brings the count to ten-thousandths: "1.5" arrives as 15 with one decimal and becomes 15000,
    // "12" becomes 120000.
    for (int d = std::max(decimals, 0); d < 4; ++d)
        scaled *= 10;
    // Rounds the magnitude, so the sign must be applied afterwards. "1.00005" stays at the even
    // 10000, "1.00015" goes from 10001 to 10002, and "1.000051" rises to 10001 because a digit
    // follows the five.
    if (lastDigit > 5 || (lastDigit == 5 && (restNonZero || scaled % 2 != 0)))
        ++scaled;
    if (negative)
        scaled = -scaled;
    // Checked after the sign, since the lowest amount has a magnitude one greater than the
    // highest.
    if (scaled < std::numeric_limits<int64_t>::min() || scaled > std::numeric_limits<int64_t>::max())
        Overflow();
    return int64_t(scaled);
}

// Rounding to whole milliseconds absorbs the error of the day fraction; truncating could show a
// time one second early. The result is in UTC, where each day has 86400 seconds, so no change of
// summer time shifts the clock.
QDateTime DateFromDays(double days)
{
    const double ms = std::round(days * kMsPerDay);
    return QDateTime(kDateBase, QTime(0, 0), Qt::UTC).addMSecs(qint64(ms));
}

double DaysFromDate(const QDateTime& date)
{
    // Takes the date and time as the clock shows them and relabels them as UTC without converting.
    // Counting from the base in local time would make days of 23 or 25 hours distort the fraction.
    const QDateTime utcClock(date.date(), date.time(), Qt::UTC);
    return double(QDateTime(kDateBase, QTime(0, 0), Qt::UTC).msecsTo(utcClock)) / kMsPerDay;
}

// Midnight is written as the date alone, so a date whose time is exactly 00:00:00 shows no time.
CUnicodeString DateText(double days)
{
    const QDateTime date = DateFromDays(days);
    if (date.time() == QTime(0, 0))
        return date.date().toString(u"yyyy-MM-dd"_s);
    return date.toString(u"yyyy-MM-dd hh:mm:ss"_s);
}

// Accepts just these year-first forms, each matched against the whole trimmed text; a date alone
// means its midnight. Anything else gives nullopt, after which ChangeType tries the text as a
// number of days.
std::optional<double> ParseDate(const CUnicodeString& text)
{
    const QString trimmed = text.trimmed();
    for (const QString& format : {u"yyyy-MM-dd hh:mm:ss"_s, u"yyyy-MM-dd hh:mm"_s, u"yyyy-MM-ddThh:mm:ss"_s}) {
        const QDateTime date = QDateTime::fromString(trimmed, format);
        if (date.isValid())
            return DaysFromDate(date);
    }
    const QDate date = QDate::fromString(trimmed, u"yyyy-MM-dd"_s);
    if (date.isValid())
        return DaysFromDate(QDateTime(date, QTime(0, 0)));
    return std::nullopt;
}

// Rounds half to even, as the conversion of a fraction to an integer does.
int64_t RoundToInteger(double value, int64_t low, int64_t high)
{
    // NaN would pass both range comparisons below, as each is false for it, and reach a cast with
    // no defined result.
    if (std::isnan(value))
        Overflow();
    // Rounding comes before the range check, so for a range of 0 to 255 the value 255.4 fits,
    // while 255.5 becomes 256 and overflows. Ties go to the even number: 2.5 gives 2 and 3.5 gives
    // 4.
    const double rounded = std::nearbyint(value);
    if (rounded < double(low) || rounded > double(high))
        Overflow();
    return int64_t(rounded);
}

struct IntegerRange
{
    int64_t low;
    int64_t high;
};

// Types not listed get the full 64-bit range, which is what I8 needs.
IntegerRange RangeOf(VarType type)
{
    switch (type) {
    case VarType::I1:
        return {-128, 127};
    case VarType::UI1:
        return {0, 255};
    case VarType::I2:
        return {-32768, 32767};
    case VarType::I4:
        return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    default:
        return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    }
}

// The value of an object is its default member.
CVariant DefaultValue(const CVariant& value)
{
    auto* dispatch = DispatchOf(value.ObjectValue().Get());
    if (!dispatch)
        TypeMismatch();
    CVariant result;
    try {
        result = dispatch->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {});
    } catch (const CComException& e) {
        // An object without a default member is an ordinary type mismatch to the caller; errors
        // raised by the member itself pass through unchanged.
        if (e.HResult() == HResult::DISP_E_MEMBERNOTFOUND)
            TypeMismatch();
        throw;
    }
    // Only one level is followed: a default member that is itself an object does not convert,
    // which also keeps ChangeType from recursing through a chain of objects.
    if (result.Type() == VarType::Object)
        TypeMismatch();
    return result;
}

// A number out of a value that is neither Empty nor Null nor an object nor an array.
double NumberOf(const CVariant& value, uint16_t flags)
{
    switch (value.Type()) {
    case VarType::Boolean:
        // True counts as -1, all bits set, so converting it to a number gives -1 and not 1.
        return value.BoolValue() ? -1 : 0;
    case VarType::Double:
    case VarType::Date:
    case VarType::Single:
    case VarType::Currency:
        return value.DoubleValue();
    case VarType::String: {
        // The words True and False are read only when the caller passes this flag; without it they
        // fail as numbers and raise a type mismatch.
        if (flags & VARIANT_ALPHABOOL) {
            const QString word = value.StringValue().trimmed();
            if (word.compare(u"True"_s, Qt::CaseInsensitive) == 0)
                return -1;
            if (word.compare(u"False"_s, Qt::CaseInsensitive) == 0)
                return 0;
        }
        const std::optional<double> number = ParseNumber(value.StringValue());
        if (!number)
            TypeMismatch();
        return *number;
    }
    default:
        if (value.IsInteger())
            return double(value.IntValue());
        TypeMismatch();
    }
}
} // namespace

const CUnicodeString CVariant::s_noString;
const CPtr<IObject> CVariant::s_noObject;

CVariant::CVariant(QList<CVariant> elements) : m_type(VarType::Array)
{
    new (&m_value.array)
        std::shared_ptr<const QList<CVariant>>(std::make_shared<const QList<CVariant>>(std::move(elements)));
}

// Constructs the member in raw storage. The caller must have set m_type to the other's type
// already and must hold no live member here, since nothing is destroyed first. Any type but String
// and Object is taken for an array.
void CVariant::CopyShared(const CVariant& other)
{
    switch (m_type) {
    case VarType::String:
        new (&m_value.string) CUnicodeString(other.m_value.string);
        break;
    case VarType::Object:
        new (&m_value.object) CPtr<IObject>(other.m_value.object);
        break;
    default:
        new (&m_value.array) std::shared_ptr<const QList<CVariant>>(other.m_value.array);
        break;
    }
}

// Has the same preconditions as CopyShared. The other variant keeps its type and a moved-from
// member, which it must still destroy.
void CVariant::MoveShared(CVariant& other) noexcept
{
    switch (m_type) {
    case VarType::String:
        new (&m_value.string) CUnicodeString(std::move(other.m_value.string));
        break;
    case VarType::Object:
        new (&m_value.object) CPtr<IObject>(std::move(other.m_value.object));
        break;
    default:
        new (&m_value.array) std::shared_ptr<const QList<CVariant>>(std::move(other.m_value.array));
        break;
    }
}

void CVariant::DestroyShared() noexcept
{
    if (!IsShared(m_type))
        return;
    switch (m_type) {
    case VarType::String:
        m_value.string.~CUnicodeString();
        break;
    case VarType::Object:
        m_value.object.~CPtr<IObject>();
        break;
    default:
        m_value.array.~shared_ptr();
        break;
    }
    // Marks the storage as vacant, so that a second call returns at once instead of destroying the
    // member twice.
    m_type = VarType::Empty;
}

void CVariant::Replace(CVariant&& other) noexcept
{
    // The old value lives until the function returns. Releasing it may run an object's destructor,
    // which then finds this variant already holding its new value, and other may even be an
    // element of the array being replaced.
    CVariant old(std::move(*this));
    DestroyShared();
    m_type = other.m_type;
    m_halfLast = other.m_halfLast;
    if (IsShared(m_type))
        MoveShared(other);
    else
        m_value.i = other.m_value.i;
}

void CVariant::NoRefTarget()
{
    PY_INTERNAL_ERROR();
}

void CVariant::CheckInteger(VarType type, int64_t value)
{
    const IntegerRange range = RangeOf(type);
    PY_ASSERT(type == VarType::I1 || type == VarType::UI1 || type == VarType::I2 || type == VarType::I4 ||
              type == VarType::I8);
    PY_ASSERT(value >= range.low && value <= range.high);
}

// Makes a Single or a Currency from a double. A Single is narrowed to float and kept as a double,
// so it has lost the extra digits; infinities and NaN pass, but a finite value beyond the float
// range overflows. A Currency is stored as an integer count of ten-thousandths: 2.5 becomes 25000.
CVariant CVariant::Real(VarType type, double value)
{
    PY_ASSERT(type == VarType::Single || type == VarType::Currency);
    CVariant result;
    result.m_type = type;
    if (type == VarType::Single) {
        if (std::isfinite(value) && std::abs(value) > double(std::numeric_limits<float>::max()))
            Overflow();
        result.m_value.d = double(float(value));
    } else {
        const double scaled = std::nearbyint(value * double(kCurrencyScale));
        // Written as a negated range test so that NaN, for which every comparison is false,
        // overflows too. The upper limit is exclusive because 2^63 itself does not fit int64_t.
        if (!(scaled >= -kCurrencyLimit && scaled < kCurrencyLimit))
            Overflow();
        result.m_value.i = int64_t(scaled);
    }
    return result;
}

// Packs two bytes into each character, the low one first: 41 42 43 in hexadecimal become the
// characters 4241 and 0043. m_halfLast records that the last character holds one byte, which its
// zero high half alone could not tell from a real zero byte.
CVariant CVariant::Bytes(const QByteArray& bytes)
{
    QString text((bytes.size() + 1) / 2, QChar());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = char16_t(uint8_t(bytes[i]));
        text[i / 2] = QChar(char16_t(text[i / 2].unicode() | (i % 2 ? byte << 8 : byte)));
    }
    CVariant result(std::move(text));
    result.m_halfLast = bytes.size() % 2 != 0;
    return result;
}

// The inverse of Bytes: two characters with the half mark give three bytes. The array can start
// uninitialized because the loop writes each byte.
QByteArray CVariant::StringBytes() const
{
    const CUnicodeString& text = StringValue();
    QByteArray bytes(text.size() * 2 - (HasHalfCharacter() ? 1 : 0), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 2 ? text[i / 2].unicode() >> 8 : text[i / 2].unicode() & 0xFF);
    return bytes;
}

// A variant that is no array, or whose array pointer is null, gives a shared empty list, so
// callers may iterate without checking the type.
const QList<CVariant>& CVariant::ArrayValue() const
{
    static const QList<CVariant> empty;
    return m_type == VarType::Array && m_value.array ? *m_value.array : empty;
}

CVariant CVariant::ChangeType(VarType type, uint16_t flags) const
{
    const CVariant& source = Deref();
    // An unchanged type returns the value itself, which keeps the half-character mark of a string
    // and lets Null and arrays pass where they are asked for as such.
    if (type == VarType::Variant || type == source.m_type)
        return source;
    // Comes before the checks on the source, so even Null or an array can be changed to Empty.
    if (type == VarType::Empty)
        return CVariant();
    if (type == VarType::Null || type == VarType::ByRef)
        TypeMismatch();
    if (source.m_type == VarType::Null || source.m_type == VarType::Array || type == VarType::Array ||
        type == VarType::Object)
        TypeMismatch();
    // The default member's value goes through the whole conversion again, so a Null or an array
    // from it still raises a type mismatch.
    if (source.m_type == VarType::Object)
        return DefaultValue(source).ChangeType(type, flags);

    switch (type) {
    case VarType::String:
        switch (source.m_type) {
        case VarType::Empty:
            return CVariant(CUnicodeString());
        case VarType::Boolean:
            if (flags & VARIANT_ALPHABOOL)
                return CVariant(source.BoolValue() ? u"True"_s : u"False"_s);
            return CVariant(source.BoolValue() ? u"-1"_s : u"0"_s);
        case VarType::Double:
            return CVariant(DoubleText(source.DoubleValue()));
        case VarType::Single:
            // A Single carries about seven significant digits; with 15, the value nearest to 0.1
            // would read 0.100000001490116.
            return CVariant(DoubleText(source.DoubleValue(), 7));
        case VarType::Currency:
            return CVariant(CurrencyText(source.CurrencyValue()));
        case VarType::Date:
            return CVariant(DateText(source.DoubleValue()));
        default:
            return CVariant(QString::number(source.IntValue()));
        }
    case VarType::Boolean:
        if (source.m_type == VarType::Empty)
            return CVariant(false);
        return CVariant(NumberOf(source, flags) != 0);
    case VarType::Double:
        return CVariant(source.m_type == VarType::Empty ? 0.0 : NumberOf(source, flags));
    case VarType::Single:
        return Real(type, source.m_type == VarType::Empty ? 0.0 : NumberOf(source, flags));
    case VarType::Currency: {
        // Whole numbers convert exactly, beyond the digits a double holds.
        int64_t scaled = 0;
        // If the multiplication overflows, the value continues to Real below, which raises the
        // overflow error.
        if (source.IsInteger() && !__builtin_mul_overflow(source.IntValue(), kCurrencyScale, &scaled))
            return Currency(scaled);
        // Plain decimals are read exactly; forms that ParseCurrency declines, such as "1E3" or
        // "&H10", go through a double instead.
        if (source.m_type == VarType::String) {
            if (const std::optional<int64_t> amount = ParseCurrency(source.StringValue()))
                return Currency(*amount);
        }
        return Real(type, source.m_type == VarType::Empty ? 0.0 : NumberOf(source, flags));
    }
    case VarType::Date:
        if (source.m_type == VarType::String) {
            if (const std::optional<double> days = ParseDate(source.StringValue()))
                return Date(*days);
        }
        return Date(source.m_type == VarType::Empty ? 0.0 : NumberOf(source, flags));
    default: {
        if (source.m_type == VarType::Empty)
            return Integer(type, 0);
        const IntegerRange range = RangeOf(type);
        // Integers are compared and copied without passing through a double, which would lose
        // digits beyond 2^53. Other sources are rounded first: the text "2.5" becomes 2, and
        // 40000.0 overflows an I2.
        if (source.IsInteger()) {
            if (source.IntValue() < range.low || source.IntValue() > range.high)
                Overflow();
            return Integer(type, source.IntValue());
        }
        return Integer(type, RoundToInteger(NumberOf(source, flags), range.low, range.high));
    }
    }
}

// Strict equality without conversion: an I2 of 1 differs from an I4 of 1, and two Nulls are equal,
// unlike in a script comparison. Strings must also agree in their half-character mark, and
// references are equal when they point to the same variant, whatever the values there.
bool operator==(const CVariant& a, const CVariant& b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case VarType::Empty:
    case VarType::Null:
        return true;
    case VarType::Boolean:
        return a.m_value.b == b.m_value.b;
    case VarType::Double:
    case VarType::Date:
    case VarType::Single:
        return a.m_value.d == b.m_value.d;
    case VarType::String:
        return a.m_value.string == b.m_value.string && a.m_halfLast == b.m_halfLast;
    case VarType::Object:
        return a.m_value.object == b.m_value.object;
    case VarType::Array:
        return a.ArrayValue() == b.ArrayValue();
    case VarType::ByRef:
        return a.m_value.ref == b.m_value.ref;
    default:
        return a.m_value.i == b.m_value.i;
    }
}

CUnicodeString VariantToString(const CVariant& value)
{
    return value.ChangeType(VarType::String).StringValue();
}

double OleDateFromDateTime(const QDateTime& local)
{
    return DaysFromDate(local);
}

// Computes the clock in UTC and then labels the same date and time as local, the reverse of
// OleDateFromDateTime; converting between zones would shift the hour.
QDateTime DateTimeFromOleDate(double days)
{
    const QDateTime clock = DateFromDays(days);
    return QDateTime(clock.date(), clock.time());
}

// Passes the flag that admits the words "True" and "False" in any case; other texts must be
// numbers, and any but zero is true. Empty gives false, Null raises a type mismatch.
bool VariantToBool(const CVariant& value)
{
    return value.ChangeType(VarType::Boolean, VARIANT_ALPHABOOL).BoolValue();
}

int32_t VariantToInt(const CVariant& value)
{
    // The cast cannot lose anything, since the conversion to I4 has already raised an overflow for
    // values outside 32 bits.
    return int32_t(value.ChangeType(VarType::I4).IntValue());
}
