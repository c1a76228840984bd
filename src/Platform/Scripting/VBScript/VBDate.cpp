/*
 * Reads date text into OLE Automation day numbers and writes such numbers as text, by the rules of
 * a locale. Parsing cuts a time off the end, reads what is left as a date and joins the two; text
 * that does not fit gives nullopt. Writing leaves out the date on the base day and the time at
 * midnight. Both directions share the base day, which stands for "no date".
 */
#include "Platform/Scripting/VBScript/VBDate.h"

#include "Platform/Scripting/ScriptLocale.h"
#include "Platform/Scripting/Variant.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace
{
// Day zero of OLE Automation dates. A time without a date is placed on this day.
const QDate kDateBase(1899, 12, 30);

int FullYear(const QString& digits)
{
    // Years of one or two digits are put between 1930 and 2029: 29 gives 2029 and 30 gives 1930.
    // Three digits or more are taken as written.
    const int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    return year + (year < 30 ? 2000 : 1900);
}

// The order of day, month and year in the locale's short date: a permutation of "dmy".
QString DateOrder(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QList<std::pair<qsizetype, QChar>> parts;
    for (const QChar part : {u'd', u'M', u'y'}) {
        const qsizetype at = format.indexOf(part);
        // A letter the format lacks is placed after all others, so the order still has three
        // parts. M/d/yy has M at 0, d at 2 and y at 5, which gives "mdy".
        parts.append({at < 0 ? format.size() : at, part.toLower()});
    }
    std::sort(parts.begin(), parts.end());
    QString order;
    for (const auto& part : parts)
        order += part.second;
    return order;
}

// A month's number (1 to 12) from its name in the locale or in English, long or short; 0 for none.
int MonthNumber(const QString& word, const QLocale& locale)
{
    for (const QLocale& names : {locale, QLocale(QLocale::English)}) {
        for (int month = 1; month <= 12; ++month) {
            for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
                QString name = names.monthName(month, type);
                // Some locales end short names with a period. The word has none, because the date
                // text was split at periods.
                if (name.endsWith(u'.'))
                    name.chop(1);
                if (!name.isEmpty() && name.compare(word, Qt::CaseInsensitive) == 0)
                    return month;
            }
        }
    }
    return 0;
}

QDate DayMonthYear(int day, int month, int year)
{
    const QDate date(year, month, day);
    // A day above 12 cannot be a month, so swapping would not help. For 31/5/2020 in month-first
    // order, month 31 fails and the swap gives 31 May. The result may still be invalid, which
    // ParseVBDate checks.
    if (date.isValid() || day > 12)
        return date;
    // Day and month the other way round, when the locale's order gives no date (31/5 in the United States).
    return QDate(year, day, month);
}

std::optional<QDate> ParseDatePart(const QString& text, const QLocale& locale)
{
    if (text.isEmpty())
        return kDateBase;
    // Four digits in front settle the order as year, month, day, whatever the locale says.
    static const QRegularExpression iso(uR"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$)"_s);
    if (const QRegularExpressionMatch match = iso.match(text); match.hasMatch())
        return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    static const QRegularExpression separators(uR"([\s,./-]+)"_s);
    const QStringList tokens = text.split(separators, Qt::SkipEmptyParts);
    QStringList numbers;
    int month = 0;
    for (const QString& token : tokens) {
        // A run of more than four digits counts as a word, matches no month name and so fails the
        // whole text.
        if (token.size() <= 4 && std::all_of(token.begin(), token.end(), [](QChar c) { return c.isDigit(); })) {
            numbers.append(token);
        } else {
            if (month != 0)
                return std::nullopt;
            month = MonthNumber(token, locale);
            if (month == 0)
                return std::nullopt;
        }
    }
    const int currentYear = QDate::currentDate().year();
    if (month != 0) {
        // A month name: the numbers are the day and the year, a year of four digits may come first.
        if (numbers.isEmpty() || numbers.size() > 2)
            return std::nullopt;
        // A lone number is the day, in the current year. "March 2020" therefore asks for day 2020
        // and ends as an invalid date.
        if (numbers.size() == 1)
            return QDate(currentYear, month, numbers[0].toInt());
        const bool yearFirst = numbers[0].size() == 4;
        return QDate(FullYear(numbers[yearFirst ? 0 : 1]), month, numbers[yearFirst ? 1 : 0].toInt());
    }
    if (numbers.size() < 2 || numbers.size() > 3)
        return std::nullopt;
    QString order = DateOrder(locale);
    // Without a year the remaining two letters keep their order: "mdy" becomes "md", and 3/4 is 4
    // March of the current year.
    if (numbers.size() == 2)
        order.remove(u'y');
    int day = 0;
    int year = currentYear;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QChar part = order[i];
        if (part == u'd')
            day = numbers[i].toInt();
        else if (part == u'm')
            month = numbers[i].toInt();
        else
            year = FullYear(numbers[i]);
    }
    return DayMonthYear(day, month, year);
}

QString TimeFormat(const QLocale& locale)
{
    // Drops the time zone letter where it stands alone, so "h:mm:ss AP t" becomes "h:mm:ss AP".
    static const QRegularExpression zone(uR"((^|\s)t(\s|$))"_s);
    return locale.timeFormat(QLocale::LongFormat).replace(zone, u" "_s).trimmed();
}

QString DateFormat(const QLocale& locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Tested first, because replacing yy inside yyyy would double it to eight letters.
    if (!format.contains(u"yyyy"_s))
        format.replace(u"yy"_s, u"yyyy"_s);
    return format;
}
} // namespace

QLocale VBLocale()
{
    return CScriptLocale::Current();
}

// Independent of the current locale, so 1/2/2020 read with it is 2 January everywhere.
QLocale VBLiteralLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

std::optional<double> ParseVBDate(const CUnicodeString& text, const QLocale& locale)
{
    QString rest = text.trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    // English markers are accepted in each locale beside its own, which are escaped because they
    // may contain periods.
    const QString half = u"[AaPp]\\.?[Mm]\\.?|"_s + QRegularExpression::escape(locale.amText()) + u'|' +
                         QRegularExpression::escape(locale.pmText());
    const QRegularExpression timePattern(uR"((?:^|[\sT])(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*()"_s + half +
                                         uR"()?$)"_s);
    QTime time(0, 0);
    if (const QRegularExpressionMatch match = timePattern.match(rest); match.hasMatch()) {
        int hour = match.captured(1).toInt();
        const QString marker = match.captured(4);
        if (!marker.isEmpty()) {
            if (hour > 12)
                return std::nullopt;
            const bool pm = marker.startsWith(u'p', Qt::CaseInsensitive) ||
                            (!locale.pmText().isEmpty() && marker.compare(locale.pmText(), Qt::CaseInsensitive) == 0);
            // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
            hour = hour % 12 + (pm ? 12 : 0);
        }
        time = QTime(hour, match.captured(2).toInt(), match.captured(3).toInt());
        if (!time.isValid())
            return std::nullopt;
        // The match includes the space or T before the hour, so that goes too. With only a time
        // given, the rest is empty and ParseDatePart returns the base day.
        rest = rest.left(match.capturedStart()).trimmed();
    }
    const std::optional<QDate> date = ParseDatePart(rest, locale);
    // The years 100 to 9999 are the range an OLE date can hold.
    if (!date || !date->isValid() || date->year() < 100 || date->year() > 9999)
        return std::nullopt;
    return OleDateFromDateTime(QDateTime(*date, time));
}

CUnicodeString VBDateText(double days, const QLocale& locale)
{
    // To the second, as the language shows dates.
    const double seconds = std::round(days * 86400.0);
    // Rounding comes before the split into date and time: 2.99999999 days round to 259200 seconds,
    // exactly day 3, so no 23:59:59 of the day before is shown.
    const QDateTime moment = DateTimeFromOleDate(seconds / 86400.0);
    const bool hasDate = moment.date() != kDateBase;
    const bool hasTime = moment.time() != QTime(0, 0);
    QStringList parts;
    if (hasDate)
        parts.append(VBShortDateText(moment.date(), locale));
    // For the value 0 both parts are absent, and the time is written so that the text is not
    // empty.
    if (hasTime || !hasDate)
        parts.append(VBLongTimeText(moment.time(), locale));
    return parts.join(u' ');
}

CUnicodeString VBShortDateText(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, DateFormat(locale));
}

CUnicodeString VBLongTimeText(const QTime& time, const QLocale& locale)
{
    return locale.toString(time, TimeFormat(locale));
}
