/*
 * Converts file times to and from the system clock, QDateTime, strftime text and ISO 8601 text.
 * Most paths go through Unix time, shifting by EpochDifference, and are negative there for moments
 * before 1970. ToString and FromString do their own calendar arithmetic in UTC with CivilFromDays
 * and DaysFromCivil, which undo each other; only Format depends on the local time zone.
 */
#include "Platform/Objects/Time.h"

#include <QTimeZone>

#include <ctime>
#include <vector>

namespace
{
constexpr int64_t TicksPerSecond = 10'000'000;
constexpr int64_t TicksPerMillisecond = 10'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t EpochDifference = 11'644'473'600;

// Rounds down for negative values too, where plain division rounds toward zero: FloorDiv(-1,
// 86400) is -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, so that the leap day comes last and January and February
    // belong to the year before. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe
    // 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. On the last day of an era,
    // doe 146096, they leave 145999 and so year 399, where plain division would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March: 0 is March, 10 and 11 are January and February of the next calendar year.
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int64_t y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

int64_t UnixSeconds(uint64_t fileTime)
{
    return int64_t(fileTime / TicksPerSecond) - EpochDifference;
}
} // namespace

CTime CTime::GetCurrentTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return CTime(uint64_t(now.tv_sec + EpochDifference) * TicksPerSecond + uint64_t(now.tv_nsec / 100));
}

CTime CTime::FromDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    const int64_t ticks = (dateTime.toMSecsSinceEpoch() + EpochDifference * 1000) * TicksPerMillisecond;
    // A negative count would wrap to a huge unsigned time.
    return ticks < 0 ? CTime() : CTime(uint64_t(ticks));
}

QDateTime CTime::ToDateTime() const
{
    const int64_t ms = int64_t(m_fileTime / TicksPerMillisecond) - EpochDifference * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

CUnicodeString CTime::Format(const CUnicodeString& pattern) const
{
    if (pattern.isEmpty())
        return {};
    const time_t seconds = time_t(UnixSeconds(m_fileTime));
    tm local{};
    if (!localtime_r(&seconds, &local))
        return {};
    const QByteArray format = pattern.toUtf8();
    // strftime returns 0 when the buffer is too small, but also when the result is empty, so the
    // growth has to stop: 256, 1024, 4096, 16384, 65536, then an empty text.
    for (size_t size = 256; size <= 65536; size *= 4) {
        std::vector<char> buffer(size);
        const size_t n = strftime(buffer.data(), size, format.constData(), &local);
        if (n > 0)
            return QString::fromUtf8(buffer.data(), qsizetype(n));
    }
    return {};
}

CUnicodeString CTime::ToString() const
{
    const int64_t seconds = UnixSeconds(m_fileTime);
    const int64_t fraction = int64_t(m_fileTime % TicksPerSecond);
    int64_t year;
    int month, day;
    // Rounding down keeps the time of day within 0 to 86399 before 1970: second -1 is day -1,
    // second 86399, that is 1969-12-31T23:59:59.
    CivilFromDays(FloorDiv(seconds, 86400), year, month, day);
    const int64_t secondOfDay = seconds - FloorDiv(seconds, 86400) * 86400;
    QString text = QString::asprintf("%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(year), month, day,
                                     int(secondOfDay / 3600), int(secondOfDay / 60 % 60), int(secondOfDay % 60));
    if (fraction != 0)
        text += QString::asprintf(".%07lld", static_cast<long long>(fraction));
    return text + u'Z';
}

bool CTime::FromString(const CUnicodeString& text, CTime& time)
{
    // YYYY-MM-DDTHH:MM:SS[.f{1,7}]Z
    int position = 0;
    // Reads exactly the given count of ASCII digits and moves position past them.
    auto number = [&](int digits, int64_t& value) {
        value = 0;
        for (int i = 0; i < digits; ++i, ++position) {
            if (position >= text.size() || text[position] < u'0' || text[position] > u'9')
                return false;
            value = value * 10 + (text[position].unicode() - u'0');
        }
        return true;
    };
    // Moves on even when the character differs; each caller gives up then.
    auto literal = [&](char16_t c) { return position < text.size() && text[position++] == c; };

    int64_t year, month, day, hour, minute, second, fraction = 0;
    if (!number(4, year) || !literal(u'-') || !number(2, month) || !literal(u'-') || !number(2, day) ||
        !literal(u'T') || !number(2, hour) || !literal(u':') || !number(2, minute) || !literal(u':') ||
        !number(2, second))
        return false;
    if (position < text.size() && text[position] == u'.') {
        ++position;
        int digits = 0;
        while (position < text.size() && digits < 7 && text[position] >= u'0' && text[position] <= u'9') {
            fraction = fraction * 10 + (text[position++].unicode() - u'0');
            ++digits;
        }
        if (digits == 0)
            return false;
        // Scales to seven digits, the file-time unit: ".5" becomes 5000000.
        for (; digits < 7; ++digits)
            fraction *= 10;
    }
    // An eighth fraction digit is left unread above and fails here.
    if (!literal(u'Z') || position != text.size())
        return false;
    // The month is checked before DaysInMonth uses it as an index. From 1601 on, the sum below
    // cannot be negative; time is written only on success.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, int(month)) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    const int64_t seconds = DaysFromCivil(year, int(month), int(day)) * 86400 + hour * 3600 + minute * 60 + second;
    time = CTime(uint64_t(seconds + EpochDifference) * TicksPerSecond + uint64_t(fraction));
    return true;
}
