// The language's date functions beyond the everyday ones: checking and splitting dates, times from their
// parts, and the names of months and weekdays in the script's locale.
#include "Platform/Scripting/ScriptLocale.h"
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBDate.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBValue.h"

#include <QDateTime>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
// A date value out of a date, a text the locale reads as a date, or a number.
std::optional<double> DateOf(const CVariant& argument)
{
    const CVariant value = VBScalar(argument);
    if (value.Type() == VarType::String)
        return ParseVBDate(value.StringValue());
    return VBConvert(value, VarType::Date).DoubleValue();
}

CVariant IsDate(CVBInterpreter&, Args a)
{
    const CVariant value = VBScalar(a[0]);
    if (value.Type() == VarType::Date)
        return CVariant(true);
    return CVariant(value.Type() == VarType::String && ParseVBDate(value.StringValue()).has_value());
}

// The whole days of a date value and its time of day; the time of a date before the base counts forward
// from its midnight, as in the values the engine makes.
CVariant DatePart(Args a, bool date)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const std::optional<double> days = DateOf(a[0]);
    if (!days)
        ThrowVBError(VBErrors::TypeMismatch);
    const double whole = std::floor(*days);
    return CVariant::Date(date ? whole : *days - whole);
}

CVariant DateValue(CVBInterpreter&, Args a)
{
    return DatePart(a, true);
}

CVariant TimeValue(CVBInterpreter&, Args a)
{
    return DatePart(a, false);
}

CVariant TimeSerial(CVBInterpreter&, Args a)
{
    const double seconds = double(VBToLong(a[0])) * 3600 + double(VBToLong(a[1])) * 60 + double(VBToLong(a[2]));
    const double days = seconds / 86400.0;
    if (std::abs(days) > 2958465)
        ThrowVBError(VBErrors::InvalidCall);
    return CVariant::Date(days);
}

CVariant Timer(CVBInterpreter&, Args)
{
    const QTime now = QTime::currentTime();
    return CVariant::Real(VarType::Single, now.msecsSinceStartOfDay() / 1000.0);
}

CVariant MonthName(CVBInterpreter&, Args a)
{
    const int32_t month = VBToLong(a[0]);
    if (month < 1 || month > 12)
        ThrowVBError(VBErrors::InvalidCall);
    const bool abbreviate = a.size() > 1 && VBToBool(a[1]);
    return CVariant(CScriptLocale::Current().standaloneMonthName(month, abbreviate ? QLocale::ShortFormat
                                                                                     : QLocale::LongFormat));
}

CVariant WeekdayName(CVBInterpreter&, Args a)
{
    const int32_t weekday = VBToLong(a[0]);
    const bool abbreviate = a.size() > 1 && VBToBool(a[1]);
    int32_t first = IsGiven(a, 2) ? VBToLong(a[2]) : 1;
    if (first == 0)
        first = int32_t(CScriptLocale::Current().firstDayOfWeek()) % 7 + 1;
    if (weekday < 1 || weekday > 7 || first < 1 || first > 7)
        ThrowVBError(VBErrors::InvalidCall);
    // 1 is Sunday in the language, 7 in the locale's numbering.
    const int sundayBased = (weekday - 1 + first - 1) % 7 + 1;
    const int isoDay = sundayBased == 1 ? 7 : sundayBased - 1;
    return CVariant(CScriptLocale::Current().standaloneDayName(isoDay, abbreviate ? QLocale::ShortFormat
                                                                                   : QLocale::LongFormat));
}
} // namespace

void AddVBDateBuiltins(VBBuiltinTable& table)
{
    table.insert(VBBuiltinTable{
        {u"isdate"_s, {IsDate, 1, 1}},
        {u"datevalue"_s, {DateValue, 1, 1}},
        {u"timevalue"_s, {TimeValue, 1, 1}},
        {u"timeserial"_s, {TimeSerial, 3, 3}},
        {u"timer"_s, {Timer, 0, 0}},
        {u"monthname"_s, {MonthName, 1, 2}},
        {u"weekdayname"_s, {WeekdayName, 1, 3}},
    });
}
