// The language's date functions: the current date and time, parts of dates, date arithmetic and formats,
// checking and splitting dates, times from their parts, and the names of months and weekdays in the
// script's locale.
#include "Platform/Scripting/ScriptLocale.h"
#include "Platform/Scripting/VBScript/VBBuiltinSupport.h"
#include "Platform/Scripting/VBScript/VBDate.h"
#include "Platform/Scripting/VBScript/VBError.h"
#include "Platform/Scripting/VBScript/VBInterpreter.h"
#include "Platform/Scripting/VBScript/VBValue.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace VBArgs;

namespace
{
// Text that the date parser cannot read is not rejected at once: it goes on to VBConvert, which
// has the last word. CDate and DateOf stop at the parser instead.
QDateTime DateArg(const CVariant& value)
{
    const CVariant scalar = VBScalar(value);
    if (scalar.Type() == VarType::String) {
        if (const std::optional<double> days = ParseVBDate(scalar.StringValue()))
            return DateTimeFromOleDate(*days);
    }
    return DateTimeFromOleDate(VBConvert(scalar, VarType::Date).DoubleValue());
}

// Packs a date and time into a Date variant for the other functions. It shares its name with the
// script function DateValue further down; the parameters tell them apart.
CVariant DateValue(const QDateTime& dateTime)
{
    return CVariant::Date(OleDateFromDateTime(dateTime));
}

// The time is rebuilt from hour, minute and second to drop the milliseconds, so the value falls on
// a whole second.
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
    // 30 December 1899 is day 0 of the date values, so what remains is just the fraction of the
    // day: 18:00 gives 0.75.
    return CVariant::Date(
        OleDateFromDateTime(QDateTime(QDate(1899, 12, 30), QTime(now.hour(), now.minute(), now.second()))));
}

// Makes one script function per part of a date. The expression reads the local d, and a Null
// argument gives Null instead of an error.
#define PY_VB_DATE_PART(Name, expression)  \
    CVariant Name(CVBInterpreter&, Args a) \
    {                                      \
        if (IsMissingOrNull(a, 0))         \
            return CVariant::Null();       \
        const QDateTime d = DateArg(a[0]); \
        return Integer(expression);        \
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
    // Qt counts Monday as 1 to Sunday as 7; this turns Sunday into 1, Monday into 2 and Saturday
    // into 7.
    const int sundayBased = date.dayOfWeek() % 7 + 1;
    // Adding 7 keeps the dividend from going negative. With Monday (2) as first day, Wednesday
    // gives (4 - 2 + 7) % 7 + 1 = 3 and Sunday (1 - 2 + 7) % 7 + 1 = 7.
    return (sundayBased - firstDay + 7) % 7 + 1;
}

// The first day of the week an argument names (1 Sunday to 7 Saturday; 0 the system's, which is Sunday
// here as in Weekday's default).
int FirstDayOfWeek(Args a, size_t index)
{
    const int first = Arg(a, index, 1);
    if (first < 0 || first > 7)
        ThrowVBError(VBErrors::InvalidCall);
    // Callers get 1 to 7, the range WeekdayOf counts with.
    return first == 0 ? 1 : first;
}

// The week of the year of a date: week 1 is the one with the first of January (1), the first with four
// days of the new year (2) or the first whole week (3); earlier days belong to the last week of the year
// before.
int WeekOfYear(const QDate& date, int firstDay, int firstWeek)
{
    // Finds the day on which week 1 of a year starts: the start of the week that holds 1 January,
    // or a week later when the rule does not accept that week.
    const auto weekOne = [&](int year) {
        const QDate january1(year, 1, 1);
        const int weekday = WeekdayOf(january1, firstDay);
        const QDate start = january1.addDays(1 - weekday);
        // That week has 8 - weekday days in the new year. 1 January 2021 was a Friday, weekday 6
        // counted from Sunday, so it has 2 such days; the four-day rule rejects it and week 1
        // starts on 3 January.
        const bool belongs = firstWeek == 2 ? 8 - weekday >= 4 : firstWeek == 3 ? weekday == 1 : true;
        return belongs ? start : start.addDays(7);
    };
    QDate start = weekOne(date.year());
    // Continuing that example, 1 January 2021 lies before 3 January, so it is counted from the
    // week 1 that started on 29 December 2019: 369 / 7 + 1 = week 53.
    if (date < start)
        start = weekOne(date.year() - 1);
    return int(start.daysTo(date) / 7) + 1;
}

// Gives the rule as 1 to 3 for WeekOfYear; 0 and a missing argument both mean the week of 1
// January.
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

// Checks the code in one place, so that the chains of comparisons in DateAdd, DateDiff and
// DatePart can end in a plain last case. A new code needs a branch in all three, or it falls into
// that case.
QString Interval(const CVariant& value)
{
    const QString interval = Text(value).toLower();
    static const QStringList known = {u"yyyy"_s, u"q"_s,  u"m"_s, u"y"_s, u"d"_s,
                                      u"w"_s,    u"ww"_s, u"h"_s, u"n"_s, u"s"_s};
    if (!known.contains(interval))
        ThrowVBError(VBErrors::InvalidCall);
    return interval;
}

CVariant DateAdd(CVBInterpreter&, Args a)
{
    const QString interval = Interval(a[0]);
    // A fraction is cut off towards zero: 1.9 adds 1 and -1.9 adds -1.
    const double number = std::trunc(VBToDouble(a[1]));
    const QDateTime d = DateArg(a[2]);
    if (std::abs(number) > 1e7)
        ThrowVBError(VBErrors::InvalidCall);
    // The limit above keeps this cast and 3 * n within an int. Weeks, hours and minutes are
    // multiplied in 64 bits, as 3600 times 10000000 would not fit 32. Where the target month is
    // shorter, addMonths and addYears go to its last day: 31 January plus one month is the end of
    // February. The last branch serves "y", "d" and "w", which all add days.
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
    // Results stay within the years 100 to 9999; a date Qt could not compute is refused in the
    // same way.
    if (!result.isValid() || result.date().year() < 100 || result.date().year() > 9999)
        ThrowVBError(VBErrors::InvalidCall);
    return DateValue(result);
}

// Numbers the unit a date value falls in, counted from day 0: 1.5 days in hours is 36. Rounding is
// downwards for negative values too, so days before the base are numbered in the same direction.
int64_t Floor(double value, double unit)
{
    return int64_t(std::floor(value * unit + 1e-9));
}

// Counts the boundaries between the two dates rather than the time elapsed, and is negative when
// the second is earlier. From 31 December to 1 January is 1 for "yyyy", "q" and "m"; from 10:59 to
// 11:01 is 1 for "h".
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
        result =
            (d2.date().year() * 4 + (d2.date().month() - 1) / 3) - (d1.date().year() * 4 + (d1.date().month() - 1) / 3);
    else if (interval == u"m"_s)
        result = (d2.date().year() * 12 + d2.date().month()) - (d1.date().year() * 12 + d1.date().month());
    else if (interval == u"y"_s || interval == u"d"_s)
        result = d1.date().daysTo(d2.date());
    else if (interval == u"w"_s)
        result = d1.date().daysTo(d2.date()) / 7;
    else if (interval == u"ww"_s) {
        // Both dates are moved back to the start of their week, so this counts week starts:
        // Saturday to the next day is 1 when weeks begin on Sunday. "w" instead counts full spans
        // of seven days and gives 0 there.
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
    // Seconds over a long span can exceed a Long: a hundred years are more than 3 billion, which
    // comes back as a Double.
    return Long(result);
}

CVariant DatePart(CVBInterpreter&, Args a)
{
    const QString interval = Interval(a[0]);
    const QDateTime d = DateArg(a[1]);
    // Both options are read before the interval is looked at, so a value out of range raises
    // InvalidCall even for "yyyy".
    const int first = FirstDayOfWeek(a, 2);
    const int firstWeek = FirstWeekOfYear(a, 3);
    const QDate date = d.date();
    if (interval == u"yyyy"_s)
        return Integer(date.year());
    // Integer division groups the months by three: November gives (11 - 1) / 3 + 1 = 4.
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
    // Interval let nothing else through, so this is "s".
    return Integer(d.time().second());
}

CVariant FormatDateTime(CVBInterpreter&, Args a)
{
    if (IsMissingOrNull(a, 0))
        return CVariant::Null();
    const QDateTime d = DateArg(a[0]);
    // Without a second argument the format is 0, the same text that converting the date to a
    // string gives.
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
        // Without an AM/PM mark in the pattern Qt writes 24-hour time: five past nine in the
        // evening is 21:05.
        return CVariant(d.time().toString(u"hh:mm"_s));
    default:
        ThrowVBError(VBErrors::InvalidCall);
    }
}

CVariant DateSerial(CVBInterpreter&, Args a)
{
    int year = VBToLong(a[0]);
    // Two-digit years are split at 30: 29 means 2029 and 30 means 1930.
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    const int32_t month = VBToLong(a[1]);
    const int32_t day = VBToLong(a[2]);
    // Bounds the month and day before the date arithmetic; values far outside a calendar month are
    // still welcome.
    if (year < 100 || year > 9999 || std::abs(month) > 120000 || std::abs(day) > 3650000)
        ThrowVBError(VBErrors::InvalidCall);
    // Starting from 1 January lets months and days roll over: month 14 of 2023 is February 2024,
    // and day 0 of January 2024 is 31 December 2023. Months are added first, while the day is
    // still 1, so no short month can cut the day.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    // Rolling over can leave the range that the year itself passed, so the result is tested again.
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        ThrowVBError(VBErrors::InvalidCall);
    return DateValue(QDateTime(date, QTime(0, 0)));
}

// A date value out of a date, a text the locale reads as a date, or a number.
std::optional<double> DateOf(const CVariant& argument)
{
    const CVariant value = VBScalar(argument);
    // Text that is no date gives an empty optional, and the caller chooses the error.
    if (value.Type() == VarType::String)
        return ParseVBDate(value.StringValue());
    return VBConvert(value, VarType::Date).DoubleValue();
}

// Just a Date or text that parses as one counts; a number gives False, though DateValue hands
// numbers to the conversion.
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
    // With floor the time is never negative: -1.25 splits into day -2 and 0.75, which is 18:00.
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
    // Each part becomes a double before multiplying, so large counts cannot overflow 32 bits.
    // Parts may exceed their usual range: 90 minutes are 5400 seconds, or 0.0625 of a day, which
    // is 01:30.
    const double seconds = double(VBToLong(a[0])) * 3600 + double(VBToLong(a[1])) * 60 + double(VBToLong(a[2]));
    const double days = seconds / 86400.0;
    if (std::abs(days) > 2958465)
        ThrowVBError(VBErrors::InvalidCall);
    return CVariant::Date(days);
}

// Seconds since local midnight with their fraction, so half a second past noon is 43200.5. The
// count starts again at midnight, which matters to a script that subtracts two readings.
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
    // The standalone form is the name as used without a day number, which differs from the form
    // inside a date in some languages.
    return CVariant(
        CScriptLocale::Current().standaloneMonthName(month, abbreviate ? QLocale::ShortFormat : QLocale::LongFormat));
}

CVariant WeekdayName(CVBInterpreter&, Args a)
{
    const int32_t weekday = VBToLong(a[0]);
    const bool abbreviate = a.size() > 1 && VBToBool(a[1]);
    // IsGiven makes an Empty argument count as left out, so it means Sunday and not 0.
    int32_t first = IsGiven(a, 2) ? VBToLong(a[2]) : 1;
    if (first == 0)
        first = int32_t(CScriptLocale::Current().firstDayOfWeek()) % 7 + 1;
    if (weekday < 1 || weekday > 7 || first < 1 || first > 7)
        ThrowVBError(VBErrors::InvalidCall);
    // 1 is Sunday in the language, 7 in the locale's numbering.
    const int sundayBased = (weekday - 1 + first - 1) % 7 + 1;
    // With weeks starting on Monday (first is 2), weekday 1 gives 2 counted from Sunday and 1 in
    // Qt's numbering, which is Monday.
    const int isoDay = sundayBased == 1 ? 7 : sundayBased - 1;
    return CVariant(
        CScriptLocale::Current().standaloneDayName(isoDay, abbreviate ? QLocale::ShortFormat : QLocale::LongFormat));
}
} // namespace

void AddVBDateBuiltins(VBBuiltinTable& table)
{
    // DateValue and DatePart are overloaded above; the function pointer type in CVBBuiltin selects
    // the version that takes the interpreter and the arguments. The minimum counts matter, because
    // the functions read their required arguments without checking the size.
    table.insert(VBBuiltinTable{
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
        {u"isdate"_s, {IsDate, 1, 1}},
        {u"datevalue"_s, {DateValue, 1, 1}},
        {u"timevalue"_s, {TimeValue, 1, 1}},
        {u"timeserial"_s, {TimeSerial, 3, 3}},
        {u"timer"_s, {Timer, 0, 0}},
        {u"monthname"_s, {MonthName, 1, 2}},
        {u"weekdayname"_s, {WeekdayName, 1, 3}},
    });
}
