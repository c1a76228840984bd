#include "Platform/Scripting/VBScript/VBBuiltins.h"

#include "Platform/Scripting/ScriptDialogs.h"
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBDate.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using namespace VBArgs;

namespace
{
// A count or position that must not be negative.
int32_t Count(const CVariant& value)
{
    const int32_t count = VBToLong(value);
    if (count < 0)
        ThrowVBError(VBErrors::InvalidCall);
    return count;
}

Qt::CaseSensitivity Compare(Args args, size_t index)
{
    return index < args.size() && VBToLong(args[index]) == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

CUnicodeString Text(const CVariant& value)
{
    const CUnicodeString text = VBToString(value);
    return text;
}

// Strings.
CVariant Len(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    // A text of an odd number of bytes counts its whole characters.
    const CVariant text = VBScalar(a[0]);
    return CVariant(int32_t(Text(text).size() - (text.HasHalfCharacter() ? 1 : 0)));
}

CVariant Left(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant(Text(a[0]).left(Count(a[1])));
}

CVariant Right(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant(Text(a[0]).right(Count(a[1])));
}

CVariant Mid(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const int32_t start = VBToLong(a[1]);
    if (start < 1)
        ThrowVBError(VBErrors::InvalidCall);
    const CUnicodeString text = Text(a[0]);
    return CVariant(a.size() > 2 ? text.mid(start - 1, Count(a[2])) : text.mid(start - 1));
}

CVariant InStr(CVBInterpreter&, Args a)
{
    size_t first = 0;
    int32_t start = 1;
    if (a.size() >= 3) {
        start = VBToLong(a[0]);
        if (start < 1)
            ThrowVBError(VBErrors::InvalidCall);
        first = 1;
    }
    if (IsMissingOrNull(a, first) || IsMissingOrNull(a, first + 1))
        return CVariant::Null();
    const CUnicodeString text = Text(a[first]);
    const CUnicodeString sought = Text(a[first + 1]);
    if (start > text.size())
        return CVariant(int32_t(0));
    return CVariant(int32_t(text.indexOf(sought, start - 1, Compare(a, first + 2)) + 1));
}

CVariant InStrRev(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0) || IsMissingOrNull(a, 1))
        return CVariant::Null();
    const CUnicodeString text = Text(a[0]);
    const CUnicodeString sought = Text(a[1]);
    int32_t start = Arg(a, 2, -1);
    if (start == 0 || start < -1)
        ThrowVBError(VBErrors::InvalidCall);
    if (start == -1)
        start = int32_t(text.size());
    if (start > text.size())
        return CVariant(int32_t(0));
    if (sought.isEmpty())
        return CVariant(start);
    const qsizetype from = start - sought.size();
    if (from < 0)
        return CVariant(int32_t(0));
    return CVariant(int32_t(text.lastIndexOf(sought, from, Compare(a, 3)) + 1));
}

CVariant Replace(CVBInterpreter& vb, Args a)
{
    if (IsMissingOrNull(a, 0))
        ThrowVBError(VBErrors::InvalidUseOfNull);
    const int32_t start = Arg(a, 3, 1);
    const int32_t count = Arg(a, 4, -1);
    if (start < 1 || count < -1)
        ThrowVBError(VBErrors::InvalidCall);
    const CUnicodeString text = Text(a[0]).mid(start - 1);
    const CUnicodeString find = Text(a[1]);
    const CUnicodeString with = Text(a[2]);
    const Qt::CaseSensitivity cs = Compare(a, 5);
    if (find.isEmpty() || count == 0)
        return CVariant(text);
    // The matches are counted first, so that a result beyond the limit fails before it is built.
    const auto eachMatch = [&](auto&& onMatch) {
        qsizetype from = 0;
        int32_t done = 0;
        while (count < 0 || done < count) {
            vb.CheckStop();
            const qsizetype at = text.indexOf(find, from, cs);
            if (at < 0)
                break;
            onMatch(from, at);
            from = at + find.size();
            ++done;
        }
        return from;
    };
    qsizetype matches = 0;
    eachMatch([&](qsizetype, qsizetype) { ++matches; });
    VBCheckLength(text.size() + matches * (with.size() - find.size()));
    QString result;
    result.reserve(text.size() + matches * (with.size() - find.size()));
    const qsizetype rest = eachMatch([&](qsizetype from, qsizetype at) {
        result += QStringView(text).mid(from, at - from);
        result += with;
    });
    result += QStringView(text).mid(rest);
    return CVariant(result);
}

CVariant Split(CVBInterpreter& vb, Args a)
{
    const CUnicodeString text = Text(a[0]);
    const CUnicodeString delimiter = a.size() > 1 ? Text(a[1]) : u" "_s;
    const int32_t limit = Arg(a, 2, -1);
    if (limit < -1)
        ThrowVBError(VBErrors::InvalidCall);
    QList<CVariant> parts;
    if (text.isEmpty() || limit == 0)
        return MakeArray(parts);
    if (delimiter.isEmpty()) {
        parts.append(CVariant(text));
        return MakeArray(parts);
    }
    const Qt::CaseSensitivity cs = Compare(a, 3);
    qsizetype from = 0;
    for (;;) {
        if (limit > 0 && parts.size() == limit - 1)
            break;
        vb.CheckStop();
        const qsizetype at = text.indexOf(delimiter, from, cs);
        if (at < 0)
            break;
        parts.append(CVariant(text.mid(from, at - from)));
        from = at + delimiter.size();
    }
    parts.append(CVariant(text.mid(from)));
    return MakeArray(parts);
}

CVariant Join(CVBInterpreter& vb, Args a)
{
    const CVBArray* array = VBArrayOf(a[0]);
    if (!array || array->Upper().size() > 1)
        ThrowVBError(VBErrors::TypeMismatch);
    const CUnicodeString delimiter = a.size() > 1 ? Text(a[1]) : u" "_s;
    QStringList texts;
    texts.reserve(array->Data().size());
    qsizetype length = 0;
    for (const CVariant& value : array->Data()) {
        vb.CheckStop();
        const CVariant element = VBScalar(value);
        texts.append(element.IsNull() ? CUnicodeString() : Text(element));
        length += texts.back().size() + (texts.size() > 1 ? delimiter.size() : 0);
        VBCheckLength(length);
    }
    return CVariant(texts.join(delimiter));
}

CVariant Trim(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const CUnicodeString text = Text(a[0]);
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return CVariant(text.mid(first, last - first));
}

CVariant LTrim(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const CUnicodeString text = Text(a[0]);
    qsizetype first = 0;
    while (first < text.size() && text[first] == u' ')
        ++first;
    return CVariant(text.mid(first));
}

CVariant RTrim(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const CUnicodeString text = Text(a[0]);
    qsizetype last = text.size();
    while (last > 0 && text[last - 1] == u' ')
        --last;
    return CVariant(text.left(last));
}

CVariant UCase(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant(Text(a[0]).toUpper());
}

CVariant LCase(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    return CVariant(Text(a[0]).toLower());
}

CVariant StrComp(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0) || IsMissingOrNull(a, 1))
        return CVariant::Null();
    const int c = Text(a[0]).compare(Text(a[1]), Compare(a, 2));
    return CVariant::Integer(VarType::I2, c < 0 ? -1 : c > 0 ? 1 : 0);
}

CVariant Space(CVBInterpreter&, Args a)
{
    const int32_t count = Count(a[0]);
    VBCheckLength(count);
    return CVariant(QString(count, u' '));
}

CVariant String(CVBInterpreter&, Args a)
{
    const int32_t count = Count(a[0]);
    VBCheckLength(count);
    const CVariant fill = VBScalar(a[1]);
    if (fill.IsNull())
        return CVariant::Null();
    QChar c;
    if (fill.Type() == VarType::String) {
        if (fill.StringValue().isEmpty())
            ThrowVBError(VBErrors::InvalidCall);
        c = fill.StringValue()[0];
    } else {
        c = QChar(char16_t(VBToLong(fill) & 0xFF));
    }
    return CVariant(QString(count, c));
}

CVariant Chr(CVBInterpreter&, Args a)
{
    const int32_t code = VBToLong(a[0]);
    if (code < 0 || code > 255)
        ThrowVBError(VBErrors::InvalidCall);
    return CVariant(QString(QChar(char16_t(code))));
}

CVariant ChrW(CVBInterpreter&, Args a)
{
    const int32_t code = VBToLong(a[0]);
    if (code < -32768 || code > 65535)
        ThrowVBError(VBErrors::InvalidCall);
    return CVariant(QString(QChar(char16_t(code & 0xFFFF))));
}

CVariant Asc(CVBInterpreter&, Args a)
{
    const CUnicodeString text = Text(a[0]);
    if (text.isEmpty())
        ThrowVBError(VBErrors::InvalidCall);
    const char16_t code = text[0].unicode();
    return Integer(code < 256 ? code : u'?');
}

CVariant AscW(CVBInterpreter&, Args a)
{
    const CUnicodeString text = Text(a[0]);
    if (text.isEmpty())
        ThrowVBError(VBErrors::InvalidCall);
    return Integer(int16_t(text[0].unicode()));
}

CVariant IsNumeric(CVBInterpreter&, Args a)
{
    const CVariant value = VBScalar(a[0]);
    switch (value.Type()) {
    case VarType::Null:
    case VarType::Date:
        return CVariant(false);
    case VarType::String: {
        try {
            VBToDouble(value);
            return CVariant(true);
        } catch (const CVBRuntimeError&) {
            return CVariant(false);
        }
    }
    case VarType::Object:
        return CVariant(false);
    default:
        return CVariant(true);
    }
}

CVariant IsEmpty(CVBInterpreter&, Args a)
{
    return CVariant(a[0].Deref().IsEmpty());
}

CVariant IsNull(CVBInterpreter&, Args a)
{
    return CVariant(a[0].Deref().IsNull());
}

CVariant IsObject(CVBInterpreter&, Args a)
{
    return CVariant(a[0].Deref().Type() == VarType::Object && !VBArrayOf(a[0]));
}

CVariant IsArray(CVBInterpreter&, Args a)
{
    return CVariant(VBIsArray(a[0]));
}

CVariant TypeName(CVBInterpreter&, Args a)
{
    return CVariant(VBTypeName(a[0]));
}

CVariant VarTypeOf(CVBInterpreter&, Args a)
{
    return Integer(VBVarType(a[0]));
}

// Arrays.
CVariant ArrayOf(CVBInterpreter&, Args a)
{
    QList<CVariant> elements;
    for (const CVariant& arg : a)
        elements.append(arg.Deref());
    return MakeArray(elements);
}

CVariant Bound(Args a, bool upper)
{
    const CVBArray* array = VBArrayOf(a[0]);
    if (!array)
        ThrowVBError(VBErrors::TypeMismatch);
    const int32_t dimension = Arg(a, 1, 1);
    if (dimension < 1 || size_t(dimension) > array->Upper().size())
        ThrowVBError(VBErrors::SubscriptOutOfRange);
    return Long(upper ? array->Upper()[size_t(dimension - 1)] : 0);
}

CVariant UBound(CVBInterpreter&, Args a)
{
    return Bound(a, true);
}

CVariant LBound(CVBInterpreter&, Args a)
{
    return Bound(a, false);
}

// Dates and times.
QDateTime DateArg(const CVariant& value)
{
    const CVariant scalar = VBScalar(value);
    if (scalar.Type() == VarType::String) {
        if (const std::optional<double> days = ParseVBDate(scalar.StringValue()))
            return DateTimeFromOleDate(*days);
    }
    return DateTimeFromOleDate(VBConvert(scalar, VarType::Date).DoubleValue());
}

CVariant DateValue(const QDateTime& dateTime)
{
    return CVariant::Date(OleDateFromDateTime(dateTime));
}

CVariant Now(CVBInterpreter&, Args)
{
    const QDateTime now = QDateTime::currentDateTime();
    return DateValue(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
}

CVariant Date(CVBInterpreter&, Args)
{
    return DateValue(QDateTime(QDate::currentDate(), QTime(0, 0)));
}

CVariant Time(CVBInterpreter&, Args)
{
    const QTime now = QTime::currentTime();
    return CVariant::Date(OleDateFromDateTime(QDateTime(QDate(1899, 12, 30), QTime(now.hour(), now.minute(), now.second()))));
}

#define PY_VB_DATE_PART(Name, expression)            \
    CVariant Name(CVBInterpreter&, Args a)           \
    {                                                \
        if (IsMissingOrNull(a, 0))                   \
            return CVariant::Null();                 \
        const QDateTime d = DateArg(a[0]);           \
        return Integer(expression);                  \
    }
PY_VB_DATE_PART(Year, d.date().year())
PY_VB_DATE_PART(Month, d.date().month())
PY_VB_DATE_PART(Day, d.date().day())
PY_VB_DATE_PART(Hour, d.time().hour())
PY_VB_DATE_PART(Minute, d.time().minute())
PY_VB_DATE_PART(Second, d.time().second())
#undef PY_VB_DATE_PART

// Day of the week, 1 for the first day (Sunday unless given).
int WeekdayOf(const QDate& date, int firstDay)
{
    const int sundayBased = date.dayOfWeek() % 7 + 1;
    return (sundayBased - firstDay + 7) % 7 + 1;
}

// The first day of the week an argument names (1 Sunday to 7 Saturday; 0 the system's, which is Sunday
// here as in Weekday's default).
int FirstDayOfWeek(Args a, size_t index)
{
    const int first = Arg(a, index, 1);
    if (first < 0 || first > 7)
        ThrowVBError(VBErrors::InvalidCall);
    return first == 0 ? 1 : first;
}

// The week of the year of a date: week 1 is the one with the first of January (1), the first with four
// days of the new year (2) or the first whole week (3); earlier days belong to the last week of the year
// before.
int WeekOfYear(const QDate& date, int firstDay, int firstWeek)
{
    const auto weekOne = [&](int year) {
        const QDate january1(year, 1, 1);
        const int weekday = WeekdayOf(january1, firstDay);
        const QDate start = january1.addDays(1 - weekday);
        const bool belongs = firstWeek == 2 ? 8 - weekday >= 4 : firstWeek == 3 ? weekday == 1 : true;
        return belongs ? start : start.addDays(7);
    };
    QDate start = weekOne(date.year());
    if (date < start)
        start = weekOne(date.year() - 1);
    return int(start.daysTo(date) / 7) + 1;
}

int FirstWeekOfYear(Args a, size_t index)
{
    const int first = Arg(a, index, 1);
    if (first < 0 || first > 3)
        ThrowVBError(VBErrors::InvalidCall);
    return first == 0 ? 1 : first;
}

CVariant Weekday(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const int first = FirstDayOfWeek(a, 1);
    return Integer(WeekdayOf(DateArg(a[0]).date(), first));
}

QString Interval(const CVariant& value)
{
    const QString interval = Text(value).toLower();
    static const QStringList known = {u"yyyy"_s, u"q"_s, u"m"_s, u"y"_s, u"d"_s, u"w"_s, u"ww"_s, u"h"_s, u"n"_s, u"s"_s};
    if (!known.contains(interval))
        ThrowVBError(VBErrors::InvalidCall);
    return interval;
}

CVariant DateAdd(CVBInterpreter&, Args a)
{
    const QString interval = Interval(a[0]);
    const double number = std::trunc(VBToDouble(a[1]));
    const QDateTime d = DateArg(a[2]);
    if (std::abs(number) > 1e7)
        ThrowVBError(VBErrors::InvalidCall);
    const int n = int(number);
    QDateTime result;
    if (interval == u"yyyy"_s)
        result = d.addYears(n);
    else if (interval == u"q"_s)
        result = d.addMonths(3 * n);
    else if (interval == u"m"_s)
        result = d.addMonths(n);
    else if (interval == u"ww"_s)
        result = d.addDays(7 * qint64(n));
    else if (interval == u"h"_s)
        result = d.addSecs(3600 * qint64(n));
    else if (interval == u"n"_s)
        result = d.addSecs(60 * qint64(n));
    else if (interval == u"s"_s)
        result = d.addSecs(qint64(n));
    else
        result = d.addDays(n);
    if (!result.isValid() || result.date().year() < 100 || result.date().year() > 9999)
        ThrowVBError(VBErrors::InvalidCall);
    return DateValue(result);
}

int64_t Floor(double value, double unit)
{
    return int64_t(std::floor(value * unit + 1e-9));
}

CVariant DateDiff(CVBInterpreter&, Args a)
{
    const QString interval = Interval(a[0]);
    const QDateTime d1 = DateArg(a[1]);
    const QDateTime d2 = DateArg(a[2]);
    const double t1 = OleDateFromDateTime(d1);
    const double t2 = OleDateFromDateTime(d2);
    int64_t result = 0;
    if (interval == u"yyyy"_s)
        result = d2.date().year() - d1.date().year();
    else if (interval == u"q"_s)
        result = (d2.date().year() * 4 + (d2.date().month() - 1) / 3) - (d1.date().year() * 4 + (d1.date().month() - 1) / 3);
    else if (interval == u"m"_s)
        result = (d2.date().year() * 12 + d2.date().month()) - (d1.date().year() * 12 + d1.date().month());
    else if (interval == u"y"_s || interval == u"d"_s)
        result = d1.date().daysTo(d2.date());
    else if (interval == u"w"_s)
        result = d1.date().daysTo(d2.date()) / 7;
    else if (interval == u"ww"_s) {
        const int first = FirstDayOfWeek(a, 3);
        const QDate w1 = d1.date().addDays(1 - WeekdayOf(d1.date(), first));
        const QDate w2 = d2.date().addDays(1 - WeekdayOf(d2.date(), first));
        result = w1.daysTo(w2) / 7;
    } else if (interval == u"h"_s)
        result = Floor(t2, 24) - Floor(t1, 24);
    else if (interval == u"n"_s)
        result = Floor(t2, 1440) - Floor(t1, 1440);
    else
        result = Floor(t2, 86400) - Floor(t1, 86400);
    return Long(result);
}

CVariant DatePart(CVBInterpreter&, Args a)
{
    const QString interval = Interval(a[0]);
    const QDateTime d = DateArg(a[1]);
    const int first = FirstDayOfWeek(a, 2);
    const int firstWeek = FirstWeekOfYear(a, 3);
    const QDate date = d.date();
    if (interval == u"yyyy"_s)
        return Integer(date.year());
    if (interval == u"q"_s)
        return Integer((date.month() - 1) / 3 + 1);
    if (interval == u"m"_s)
        return Integer(date.month());
    if (interval == u"y"_s)
        return Integer(date.dayOfYear());
    if (interval == u"d"_s)
        return Integer(date.day());
    if (interval == u"w"_s)
        return Integer(WeekdayOf(date, first));
    if (interval == u"ww"_s)
        return Integer(WeekOfYear(date, first, firstWeek));
    if (interval == u"h"_s)
        return Integer(d.time().hour());
    if (interval == u"n"_s)
        return Integer(d.time().minute());
    return Integer(d.time().second());
}

CVariant FormatDateTime(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const QDateTime d = DateArg(a[0]);
    switch (Arg(a, 1, 0)) {
    case 0:
        return CVariant(VBToString(DateValue(d)));
    case 1:
        return CVariant(VBLocale().toString(d.date(), QLocale::LongFormat));
    case 2:
        return CVariant(VBShortDateText(d.date()));
    case 3:
        return CVariant(VBLongTimeText(d.time()));
    case 4:
        return CVariant(d.time().toString(u"hh:mm"_s));
    default:
        ThrowVBError(VBErrors::InvalidCall);
    }
}

CVariant DateSerial(CVBInterpreter&, Args a)
{
    int year = VBToLong(a[0]);
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    const int32_t month = VBToLong(a[1]);
    const int32_t day = VBToLong(a[2]);
    if (year < 100 || year > 9999 || std::abs(month) > 120000 || std::abs(day) > 3650000)
        ThrowVBError(VBErrors::InvalidCall);
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        ThrowVBError(VBErrors::InvalidCall);
    return DateValue(QDateTime(date, QTime(0, 0)));
}

// Math.
enum class CurrencyRounding : uint8_t
{
    Down,
    TowardZero,
    HalfToEven,
};

// A Currency amount rounded to a multiple of step ten-thousandths, exactly.
CVariant RoundedCurrency(int64_t amount, int64_t step, CurrencyRounding rounding)
{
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
    if (__builtin_mul_overflow(whole, step, &result))
        ThrowVBError(VBErrors::Overflow);
    return CVariant::Currency(result);
}

CVariant Abs(CVBInterpreter&, Args a)
{
    const CVariant value = VBScalar(a[0]);
    if (value.IsNull())
        return value;
    if (value.IsInteger() || value.IsEmpty() || value.Type() == VarType::Boolean) {
        const int64_t n = value.IsInteger() ? value.IntValue() : (value.BoolValue() ? -1 : 0);
        return value.Type() == VarType::I4 ? Long(std::abs(n)) : Integer(std::abs(n));
    }
    if (value.Type() == VarType::Currency) {
        if (value.CurrencyValue() == std::numeric_limits<int64_t>::min())
            ThrowVBError(VBErrors::Overflow);
        return CVariant::Currency(std::abs(value.CurrencyValue()));
    }
    return CVariant(std::abs(VBToDouble(value)));
}

CVariant Rounded(const CVariant& argument, double (*round)(double), CurrencyRounding currency)
{
    const CVariant value = VBScalar(argument);
    if (value.IsNull())
        return value;
    if (value.IsInteger())
        return value;
    if (value.IsEmpty() || value.Type() == VarType::Boolean)
        return Integer(value.BoolValue() ? -1 : 0);
    if (value.Type() == VarType::Currency)
        return RoundedCurrency(value.CurrencyValue(), CVariant::kCurrencyScale, currency);
    const double result = round(VBToDouble(value));
    return value.Type() == VarType::Date ? CVariant::Date(result) : CVariant(result);
}

CVariant Int(CVBInterpreter&, Args a)
{
    return Rounded(a[0], [](double x) { return std::floor(x); }, CurrencyRounding::Down);
}

CVariant Fix(CVBInterpreter&, Args a)
{
    return Rounded(a[0], [](double x) { return std::trunc(x); }, CurrencyRounding::TowardZero);
}

CVariant Round(CVBInterpreter&, Args a)
{
    const CVariant value = VBScalar(a[0]);
    if (value.IsNull())
        return value;
    const int32_t places = Arg(a, 1, 0);
    if (places < 0 || places > 22)
        ThrowVBError(VBErrors::InvalidCall);
    if (value.IsInteger())
        return value;
    if (value.Type() == VarType::Currency) {
        const int64_t step = places >= 4 ? 1 : int64_t(std::pow(10, 4 - places));
        return RoundedCurrency(value.CurrencyValue(), step, CurrencyRounding::HalfToEven);
    }
    const double scale = std::pow(10.0, places);
    const double x = VBToDouble(value);
    double rounded = std::nearbyint(x * scale) / scale;
    if (!std::isfinite(rounded))
        rounded = x;
    if (places == 0 && value.Type() != VarType::Double)
        return Long(int64_t(rounded));
    return CVariant(rounded);
}

CVariant Rnd(CVBInterpreter& vb, Args a)
{
    const double n = a.empty() ? 1 : VBToDouble(a[0]);
    if (n < 0) {
        vb.Random().seed(uint32_t(int64_t(n * 1000)));
    } else if (n == 0) {
        return CVariant(double(vb.LastRandom()));
    }
    vb.LastRandom() = std::uniform_real_distribution<float>(0.0f, 1.0f)(vb.Random());
    if (vb.LastRandom() >= 1.0f)
        vb.LastRandom() = 0.0f;
    return CVariant(double(vb.LastRandom()));
}

CVariant Sqr(CVBInterpreter&, Args a)
{
    const double x = VBToDouble(a[0]);
    if (x < 0)
        ThrowVBError(VBErrors::InvalidCall);
    return CVariant(std::sqrt(x));
}

// The host: objects and windows.
CVariant CreateObject(CVBInterpreter& vb, Args a)
{
    return vb.CreateObject(Text(a[0]));
}

CVariant Err(CVBInterpreter& vb, Args)
{
    return CVariant(CPtr<IObject>(static_cast<IDispatch*>(&vb.Err())));
}

IScriptDialogs& Dialogs(CVBInterpreter& vb, const CUnicodeString& function)
{
    IScriptDialogs* dialogs = GetScriptDialogs();
    if (!dialogs || !vb.Site().HasUserInterface())
        throw CVBRuntimeError(70, u"Permission denied: '"_s + function + u"' cannot open a window here"_s);
    return *dialogs;
}

CVariant MsgBox(CVBInterpreter& vb, Args a)
{
    const CUnicodeString text = Text(a[0]);
    const int32_t buttons = Arg(a, 1, 0);
    const CUnicodeString title = a.size() > 2 ? Text(a[2]) : CUnicodeString();
    return Integer(Dialogs(vb, u"MsgBox"_s).MessageBox(text, buttons, title));
}

CVariant InputBox(CVBInterpreter& vb, Args a)
{
    const CUnicodeString prompt = Text(a[0]);
    const CUnicodeString title = a.size() > 1 ? Text(a[1]) : CUnicodeString();
    const CUnicodeString defaultText = a.size() > 2 ? Text(a[2]) : CUnicodeString();
    const std::optional<CUnicodeString> answer = Dialogs(vb, u"InputBox"_s).InputBox(prompt, title, defaultText);
    return CVariant(answer.value_or(CUnicodeString()));
}

VBBuiltinTable MakeBuiltins()
{
    VBBuiltinTable builtins = {
        {u"len"_s, {Len, 1, 1}},
        {u"left"_s, {Left, 2, 2}},
        {u"right"_s, {Right, 2, 2}},
        {u"mid"_s, {Mid, 2, 3}},
        {u"instr"_s, {InStr, 2, 4}},
        {u"instrrev"_s, {InStrRev, 2, 4}},
        {u"replace"_s, {Replace, 3, 6}},
        {u"split"_s, {Split, 1, 4}},
        {u"join"_s, {Join, 1, 2}},
        {u"trim"_s, {Trim, 1, 1}},
        {u"ltrim"_s, {LTrim, 1, 1}},
        {u"rtrim"_s, {RTrim, 1, 1}},
        {u"ucase"_s, {UCase, 1, 1}},
        {u"lcase"_s, {LCase, 1, 1}},
        {u"strcomp"_s, {StrComp, 2, 3}},
        {u"space"_s, {Space, 1, 1}},
        {u"string"_s, {String, 2, 2}},
        {u"chr"_s, {Chr, 1, 1}},
        {u"chrw"_s, {ChrW, 1, 1}},
        {u"asc"_s, {Asc, 1, 1}},
        {u"ascw"_s, {AscW, 1, 1}},
        {u"isnumeric"_s, {IsNumeric, 1, 1}},
        {u"isempty"_s, {IsEmpty, 1, 1}},
        {u"isnull"_s, {IsNull, 1, 1}},
        {u"isobject"_s, {IsObject, 1, 1}},
        {u"isarray"_s, {IsArray, 1, 1}},
        {u"typename"_s, {TypeName, 1, 1}},
        {u"vartype"_s, {VarTypeOf, 1, 1}},
        {u"array"_s, {ArrayOf, 0, 127}},
        {u"ubound"_s, {UBound, 1, 2}},
        {u"lbound"_s, {LBound, 1, 2}},
        {u"now"_s, {Now, 0, 0}},
        {u"date"_s, {Date, 0, 0}},
        {u"time"_s, {Time, 0, 0}},
        {u"year"_s, {Year, 1, 1}},
        {u"month"_s, {Month, 1, 1}},
        {u"day"_s, {Day, 1, 1}},
        {u"hour"_s, {Hour, 1, 1}},
        {u"minute"_s, {Minute, 1, 1}},
        {u"second"_s, {Second, 1, 1}},
        {u"weekday"_s, {Weekday, 1, 2}},
        {u"dateadd"_s, {DateAdd, 3, 3}},
        {u"datediff"_s, {DateDiff, 3, 5}},
        {u"datepart"_s, {DatePart, 2, 4}},
        {u"formatdatetime"_s, {FormatDateTime, 1, 2}},
        {u"dateserial"_s, {DateSerial, 3, 3}},
        {u"abs"_s, {Abs, 1, 1}},
        {u"int"_s, {Int, 1, 1}},
        {u"fix"_s, {Fix, 1, 1}},
        {u"round"_s, {Round, 1, 2}},
        {u"rnd"_s, {Rnd, 0, 1}},
        {u"sqr"_s, {Sqr, 1, 1}},
        {u"createobject"_s, {CreateObject, 1, 1}},
        {u"err"_s, {Err, 0, 0}},
        {u"msgbox"_s, {MsgBox, 1, 5}},
        {u"inputbox"_s, {InputBox, 1, 7}},
    };
    AddVBStringBuiltins(builtins);
    AddVBMathBuiltins(builtins);
    AddVBConversionBuiltins(builtins);
    AddVBDateBuiltins(builtins);
    AddVBRuntimeBuiltins(builtins);
    return builtins;
}

const VBBuiltinTable& Builtins()
{
    static const VBBuiltinTable builtins = MakeBuiltins();
    return builtins;
}

const QHash<QString, CVariant>& Constants()
{
    auto i2 = [](int v) { return CVariant::Integer(VarType::I2, v); };
    static const QHash<QString, CVariant> constants = {
        {u"vbcr"_s, CVariant(u"\r"_s)},
        {u"vblf"_s, CVariant(u"\n"_s)},
        {u"vbcrlf"_s, CVariant(u"\r\n"_s)},
        {u"vbnewline"_s, CVariant(u"\r\n"_s)},
        {u"vbtab"_s, CVariant(u"\t"_s)},
        {u"vbnullstring"_s, CVariant(CUnicodeString())},
        {u"vbnullchar"_s, CVariant(QString(QChar(0)))},
        {u"vbtrue"_s, i2(-1)},
        {u"vbfalse"_s, i2(0)},
        {u"vbbinarycompare"_s, i2(0)},
        {u"vbtextcompare"_s, i2(1)},
        {u"vbobjecterror"_s, CVariant(int32_t(0x80040000))},
        {u"vbempty"_s, i2(0)},
        {u"vbnull"_s, i2(1)},
        {u"vbinteger"_s, i2(2)},
        {u"vblong"_s, i2(3)},
        {u"vbsingle"_s, i2(4)},
        {u"vbdouble"_s, i2(5)},
        {u"vbdate"_s, i2(7)},
        {u"vbstring"_s, i2(8)},
        {u"vbobject"_s, i2(9)},
        {u"vbboolean"_s, i2(11)},
        {u"vbvariant"_s, i2(12)},
        {u"vbbyte"_s, i2(17)},
        {u"vbarray"_s, i2(8192)},
        {u"vbsunday"_s, i2(1)},
        {u"vbmonday"_s, i2(2)},
        {u"vbtuesday"_s, i2(3)},
        {u"vbwednesday"_s, i2(4)},
        {u"vbthursday"_s, i2(5)},
        {u"vbfriday"_s, i2(6)},
        {u"vbsaturday"_s, i2(7)},
        {u"vbgeneraldate"_s, i2(0)},
        {u"vblongdate"_s, i2(1)},
        {u"vbshortdate"_s, i2(2)},
        {u"vblongtime"_s, i2(3)},
        {u"vbshorttime"_s, i2(4)},
        {u"vbokonly"_s, i2(0)},
        {u"vbokcancel"_s, i2(1)},
        {u"vbabortretryignore"_s, i2(2)},
        {u"vbyesnocancel"_s, i2(3)},
        {u"vbyesno"_s, i2(4)},
        {u"vbretrycancel"_s, i2(5)},
        {u"vbcritical"_s, i2(16)},
        {u"vbquestion"_s, i2(32)},
        {u"vbexclamation"_s, i2(48)},
        {u"vbinformation"_s, i2(64)},
        {u"vbok"_s, i2(1)},
        {u"vbcancel"_s, i2(2)},
        {u"vbabort"_s, i2(3)},
        {u"vbretry"_s, i2(4)},
        {u"vbignore"_s, i2(5)},
        {u"vbyes"_s, i2(6)},
        {u"vbno"_s, i2(7)},
        {u"vbformfeed"_s, CVariant(u"\f"_s)},
        {u"vbverticaltab"_s, CVariant(u"\v"_s)},
        {u"vbcurrency"_s, i2(6)},
        {u"vberror"_s, i2(10)},
        {u"vbdataobject"_s, i2(13)},
        {u"vbdecimal"_s, i2(14)},
        {u"vbusedefault"_s, i2(-2)},
        {u"vbusesystem"_s, i2(0)},
        {u"vbusesystemdayofweek"_s, i2(0)},
        {u"vbfirstjan1"_s, i2(1)},
        {u"vbfirstfourdays"_s, i2(2)},
        {u"vbfirstfullweek"_s, i2(3)},
        {u"vbblack"_s, CVariant(int32_t(0x000000))},
        {u"vbred"_s, CVariant(int32_t(0x0000FF))},
        {u"vbgreen"_s, CVariant(int32_t(0x00FF00))},
        {u"vbyellow"_s, CVariant(int32_t(0x00FFFF))},
        {u"vbblue"_s, CVariant(int32_t(0xFF0000))},
        {u"vbmagenta"_s, CVariant(int32_t(0xFF00FF))},
        {u"vbcyan"_s, CVariant(int32_t(0xFFFF00))},
        {u"vbwhite"_s, CVariant(int32_t(0xFFFFFF))},
        {u"vbdefaultbutton1"_s, i2(0)},
        {u"vbdefaultbutton2"_s, i2(256)},
        {u"vbdefaultbutton3"_s, i2(512)},
        {u"vbdefaultbutton4"_s, i2(768)},
        {u"vbapplicationmodal"_s, i2(0)},
        {u"vbsystemmodal"_s, i2(4096)},
    };
    return constants;
}
} // namespace

const CVBBuiltin* FindVBBuiltin(const QString& key)
{
    const auto found = Builtins().constFind(key);
    return found == Builtins().constEnd() ? nullptr : &*found;
}

const CVariant* FindVBConstant(const QString& key)
{
    const auto found = Constants().constFind(key);
    return found == Constants().constEnd() ? nullptr : &*found;
}

namespace VBArgs
{
CVariant Integer(int64_t value)
{
    if (value >= -32768 && value <= 32767)
        return CVariant::Integer(VarType::I2, value);
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        return CVariant(int32_t(value));
    return CVariant(double(value));
}

CVariant Long(int64_t value)
{
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        return CVariant(int32_t(value));
    return CVariant(double(value));
}

bool IsMissingOrNull(Args args, size_t index)
{
    return index < args.size() && VBScalar(args[index]).IsNull();
}

int32_t Arg(Args args, size_t index, int32_t fallback)
{
    return index < args.size() ? VBToLong(args[index]) : fallback;
}

CVariant MakeArray(QList<CVariant> elements)
{
    return CVariant(CPtr<IObject>(MakeObject<CVBArray>(std::move(elements)).Get()));
}

bool IsGiven(Args args, size_t index)
{
    return index < args.size() && !args[index].Deref().IsEmpty();
}
} // namespace VBArgs
