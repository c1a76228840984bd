/*
 * Checks a time value counted in 100-nanosecond steps since 1601 in UTC. It is converted to and
 * from strict ISO-like text and QDateTime, formatted in the local time zone, and used in
 * arithmetic with std::chrono durations.
 */
#include "Platform/Objects/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{
// The file time of 1970-01-01T00:00:00Z: 11,644,473,600 seconds after the start of 1601, times
// 10,000,000 steps a second.
constexpr uint64_t UnixEpoch = 116'444'736'000'000'000ull;

// Sets the time zone for one test and restores the previous one.
class CTimeZoneGuard
{
public:
    explicit CTimeZoneGuard(const char* zone)
    {
        // The text is copied, because the pointer from getenv may no longer hold the old value
        // after setenv.
        if (const char* old = std::getenv("TZ")) {
            m_had = true;
            m_old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~CTimeZoneGuard()
    {
        // A variable that was not set is removed again, not left empty, and tzset makes the C
        // library take up the change.
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};
} // namespace

TEST(TimeTest, FileTimeAndTextFormsRoundTrip)
{
    const struct
    {
        // Whole seconds print without a fraction, others with seven digits: 1,230,000 steps are
        // 0.123 s and print as ".1230000". One step before the Unix epoch gives ".9999999" of the
        // previous second.
        uint64_t fileTime;
        const char* text;
    } cases[] = {
        {0, "1601-01-01T00:00:00Z"},
        {UnixEpoch, "1970-01-01T00:00:00Z"},
        {UnixEpoch - 1, "1969-12-31T23:59:59.9999999Z"},
        {UnixEpoch + 1'331'129'109ull * 10'000'000ull, "2012-03-07T14:05:09Z"},
        {UnixEpoch + 951'782'400ull * 10'000'000ull + 1'230'000, "2000-02-29T00:00:00.1230000Z"},
        {2'650'467'743'999'999'999ull, "9999-12-31T23:59:59.9999999Z"},
    };
    for (const auto& c : cases) {
        const CTime time = CTime::FromFileTime(c.fileTime);
        EXPECT_EQ(time.GetFileTime(), c.fileTime);
        EXPECT_EQ(time.ToString(), QString::fromUtf8(c.text));
        CTime parsed;
        ASSERT_TRUE(CTime::FromString(time.ToString(), parsed)) << c.text;
        EXPECT_EQ(parsed, time) << c.text;
    }
    CTime parsed;
    ASSERT_TRUE(CTime::FromString(QStringLiteral("2012-03-07T14:05:09.5Z"), parsed));
    // A short fraction is read as a decimal, so ".5" is 5,000,000 steps and not 5.
    EXPECT_EQ(parsed.GetFileTime() % 10'000'000, 5'000'000u);
}

TEST(TimeTest, TextThatIsNotATimeIsRefusedAndLeavesTheValue)
{
    // Among these are days that do not exist (2013 is no leap year), a year before the 1601 start,
    // a dot without digits, eight fraction digits where seven are the limit, and a sign or a
    // missing zero where digits have fixed places.
    const char* texts[] = {
        "",
        "2012-03-07",
        "2012-03-07T14:05:09",
        "2012-03-07 14:05:09Z",
        "2012-02-30T00:00:00Z",
        "2013-02-29T00:00:00Z",
        "1600-12-31T23:59:59Z",
        "2012-13-01T00:00:00Z",
        "2012-03-07T24:00:00Z",
        "2012-03-07T14:60:00Z",
        "2012-03-07T14:05:09.Z",
        "2012-03-07T14:05:09.12345678Z",
        "2012-03-07T14:05:09Zx",
        "+012-03-07T14:05:09Z",
        "2012-3-07T14:05:09Z",
    };
    // A value other than zero, so that a refused parse that reset its output would be noticed.
    const CTime before = CTime::FromFileTime(42);
    for (const char* text : texts) {
        CTime time = before;
        EXPECT_FALSE(CTime::FromString(QString::fromUtf8(text), time)) << text;
        EXPECT_EQ(time, before) << text;
    }
}

TEST(TimeTest, FormatsInLocalTime)
{
    const CTime time = CTime::FromFileTime(UnixEpoch + 1'331'129'109ull * 10'000'000ull);
    const struct
    {
        // POSIX zone texts count hours west of UTC as positive: "CET-1" is one hour ahead, turning
        // 14:05 into 15:05, and "EST5" is five behind, turning 14 into 09.
        const char* zone;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"UTC0", "%Y.%m.%d %H:%M:%S", "2012.03.07 14:05:09"},
        {"CET-1", "%Y.%m.%d %H:%M:%S", "2012.03.07 15:05:09"},
        {"EST5", "%d/%m/%y %H", "07/03/12 09"},
        {"UTC0", "", ""},
    };
    for (const auto& c : cases) {
        // Lives for one row, so each zone is undone before the next is set.
        CTimeZoneGuard zone(c.zone);
        EXPECT_EQ(time.Format(QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected))
            << c.zone << " " << c.pattern;
    }
}

TEST(TimeTest, ComparesSubtractsAndMeetsQDateTime)
{
    const CTime start = CTime::FromDateTime(QDateTime(QDate(2012, 3, 7), QTime(14, 5, 9), Qt::UTC));
    EXPECT_EQ(start.ToString(), QStringLiteral("2012-03-07T14:05:09Z"));
    EXPECT_EQ(start.ToDateTime(), QDateTime(QDate(2012, 3, 7), QTime(14, 5, 9), Qt::UTC));

    const CTime later = start + std::chrono::minutes(6);
    EXPECT_LT(start, later);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::minutes>(later - start).count(), 6);
    // Differences are signed, although the file time itself is unsigned.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::minutes>(start - later).count(), -6);
    EXPECT_EQ(later - std::chrono::minutes(6), start);

    EXPECT_TRUE(CTime().IsZero());
    // An invalid date and one before 1601 have no file time and both become the zero value.
    EXPECT_TRUE(CTime::FromDateTime(QDateTime()).IsZero());
    EXPECT_TRUE(CTime::FromDateTime(QDateTime(QDate(1500, 1, 1), QTime(0, 0), Qt::UTC)).IsZero());

    const CTime before = CTime::FromDateTime(QDateTime::currentDateTimeUtc());
    const CTime now = CTime::GetCurrentTime();
    // QDateTime keeps whole milliseconds, so its reading may lie below an earlier, finer one: with
    // now at .1234567 s it could give .123. The added millisecond makes up for that.
    const CTime after = CTime::FromDateTime(QDateTime::currentDateTimeUtc().addMSecs(1));
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}
