/*
 * Checks when an export time window opens, working on times of day without dates. The first test
 * passes literal times to MillisecondsUntilOpen. The second stores a start and an end in the
 * settings and lets FromSettings build the window from them.
 */
#include "Helper/ExportTimeWindow.h"

#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/TempHomeTest.h"

#include <QDate>
#include <gtest/gtest.h>

namespace
{
constexpr int64_t MinuteMs = 60 * 1000;
constexpr int64_t HourMs = 60 * MinuteMs;

QTime At(int hour, int minute = 0)
{
    return QTime(hour, minute);
}

// The start belongs to the window and the end does not: at 17:00 the window from 8 to 17 is
// already shut, and the wait is 7 hours to midnight plus 8 more, so 15.
TEST(ExportTimeWindowTest, TellsHowLongATaskWaitsForTheWindow)
{
    const struct
    {
        const char* name;
        QTime start;
        QTime end;
        QTime now;
        int64_t wait;
    } cases[] = {
        {"no window", At(8), At(8), At(3), 0},
        {"inside a day window", At(8), At(17), At(12), 0},
        {"at its start", At(8), At(17), At(8), 0},
        {"before it", At(8), At(17), At(7, 30), 30 * MinuteMs},
        {"at its end, until tomorrow's start", At(8), At(17), At(17), 15 * HourMs},
        {"after it", At(8), At(17), At(23), 9 * HourMs},
        {"inside a night window, before midnight", At(22), At(6), At(23), 0},
        {"inside a night window, after midnight", At(22), At(6), At(2), 0},
        {"between the night windows", At(22), At(6), At(12), 10 * HourMs},
        {"just before a night window", At(22), At(6), At(21, 59), MinuteMs},
    };
    for (const auto& c : cases) {
        const CExportTimeWindow window(c.start, c.end);
        // Equal times mean that there is no window, so nothing ever waits.
        EXPECT_EQ(window.IsSet(), c.start != c.end) << c.name;
        EXPECT_EQ(window.MillisecondsUntilOpen(c.now), c.wait) << c.name;
    }
}

class ExportTimeWindowSettingsTest : public TempHomeTest
{
protected:
    static void Store(QLatin1String name, QTime time)
    {
        // The date is arbitrary, because only the local time of day counts.
        const QDateTime local(QDate(2026, 3, 4), time);
        CSetup<CTime>(QStringLiteral("Shell"), name, CTime()).Set(CTime::FromDateTime(local));
    }
};

TEST_F(ExportTimeWindowSettingsTest, TheWindowIsTheLocalTimeOfDayOfTheStoredTimes)
{
    // Has to come before the first Store, as it covers the case of no stored times.
    EXPECT_FALSE(CExportTimeWindow::FromSettings().IsSet());

    Store(SettingExportTaskStartTime, At(22, 30));
    Store(SettingExportTaskEndTime, At(5));
    const CExportTimeWindow window = CExportTimeWindow::FromSettings();
    ASSERT_TRUE(window.IsSet());
    // The window from 22:30 to 5:00 runs over midnight, so 1:00 lies inside it.
    EXPECT_EQ(window.MillisecondsUntilOpen(At(1)), 0);
    EXPECT_EQ(window.MillisecondsUntilOpen(At(22)), 30 * MinuteMs);

    // The options dialog stores an unchecked window as equal times, whatever their dates.
    Store(SettingExportTaskEndTime, At(22, 30));
    EXPECT_FALSE(CExportTimeWindow::FromSettings().IsSet());
}
} // namespace
