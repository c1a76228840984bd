/*
 * Checks how the export task options are validated, defaulted and stored. Validation works on the
 * typed texts and reports the failing field with a message id. The storage tests save options into
 * the settings of the temporary home and load them back, which shows how the two switches affect
 * the stored values: a window that is off comes back with its end equal to its start, and
 * repeating that is off comes back with count 0.
 */
#include "Services/Options/ExportTaskOptions.h"

#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/TempHomeTest.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace
{
struct RepeatCase
{
    const char* name;
    bool repeat;
    QString count;
    QString delay;
    // Empty when the input is accepted; messageId is then not compared.
    std::optional<CExportTaskOptions::Field> failsOn;
    QString messageId;
};

TEST(ExportTaskOptions, RepeatFieldsAreCheckedOnlyWhileSwitchedOn)
{
    using F = CExportTaskOptions::Field;
    const QString empty = QStringLiteral("MSG_ZEPH_NEED_NOT_EMPTY_TEXT");
    const QString invalid = QStringLiteral("MSG_ZEPH_INVALID_VALUE");
    // Validation asks for a non-blank 32-bit integer and nothing narrower: 40000 and -2 pass,
    // while 9999999999 exceeds 2147483647 and is refused.
    const RepeatCase cases[] = {
        {"numbers", true, "5", "3", std::nullopt, ""},
        {"beyond the spin range is kept", true, "40000", "-2", std::nullopt, ""},
        {"empty count", true, "", "3", F::RepeatCount, empty},
        {"blank delay", true, "5", "  ", F::RepeatDelay, empty},
        {"letters in count", true, "5x", "3", F::RepeatCount, invalid},
        {"beyond 32 bits", true, "5", "9999999999", F::RepeatDelay, invalid},
        {"switched off: empty", false, "", "", std::nullopt, ""},
        {"switched off: letters", false, "abc", "x", std::nullopt, ""},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = CExportTaskOptions::ValidateRepeat(c.repeat, c.count, c.delay);
        // Must stop the test on a mismatch, because the block below dereferences failsOn whenever
        // a failure was returned.
        ASSERT_EQ(failure.has_value(), c.failsOn.has_value());
        if (failure) {
            EXPECT_EQ(failure->Where, *c.failsOn);
            EXPECT_EQ(failure->Check.MessageId, c.messageId);
        }
    }
}

class ExportTaskOptionsSettings : public TempHomeTest
{
protected:
    static CTime At(int hour, int minute)
    {
        // The date is fixed because whole CTime values are compared, so loaded times must carry
        // this same day.
        return CTime::FromDateTime(QDateTime(QDate(1980, 1, 1), QTime(hour, minute)));
    }
};

TEST_F(ExportTaskOptionsSettings, DefaultsHaveNoWindowAndRepeatFiveTimes)
{
    const CExportTaskOptions options = CExportTaskOptions::Load();
    EXPECT_TRUE(options.RemoveCompletedTasks);
    EXPECT_TRUE(options.BalloonOnStart && options.BalloonOnError && options.BalloonOnFinish);
    EXPECT_FALSE(options.TimeWindow);
    EXPECT_EQ(options.WindowStart, CExportTaskOptions::DefaultWindowTime());
    EXPECT_TRUE(options.RepeatFailedSends);
    EXPECT_EQ(options.RepeatCount, 5);
    EXPECT_EQ(options.RepeatDelay, 3);
}

TEST_F(ExportTaskOptionsSettings, SwitchesDecideWhatIsStored)
{
    struct Case
    {
        const char* name;
        bool window;
        bool repeat;
        // Switching the window off loses the end time: 18:30 is saved but 6:15, the start, is
        // loaded.
        CTime storedEnd;
        int32_t storedCount;
    };
    const Case cases[] = {
        {"both on", true, true, At(18, 30), 7},
        {"window off stores the start as end", false, true, At(6, 15), 7},
        {"repeat off stores count 0", true, false, At(18, 30), 0},
        {"both off", false, false, At(6, 15), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExportTaskOptions options;
        options.RemoveCompletedTasks = false;
        options.BalloonOnError = false;
        options.TimeWindow = c.window;
        options.WindowStart = At(6, 15);
        options.WindowEnd = At(18, 30);
        options.RepeatFailedSends = c.repeat;
        options.RepeatCount = 7;
        // Kept whatever the repeat switch says, and not cut to a 16-bit range.
        options.RepeatDelay = 40000;
        options.Save();

        const CExportTaskOptions back = CExportTaskOptions::Load();
        EXPECT_FALSE(back.RemoveCompletedTasks);
        EXPECT_TRUE(back.BalloonOnStart);
        EXPECT_FALSE(back.BalloonOnError);
        EXPECT_EQ(back.WindowStart, At(6, 15));
        EXPECT_EQ(back.WindowEnd, c.storedEnd);
        EXPECT_EQ(back.TimeWindow, c.window);
        EXPECT_EQ(back.RepeatCount, c.storedCount);
        EXPECT_EQ(back.RepeatFailedSends, c.repeat);
        EXPECT_EQ(back.RepeatDelay, 40000);
        // The default of -1 tells a stored 0 from a setting that was never written.
        EXPECT_EQ(CSetup<int32_t>(SettingsSectionShell, SettingFailedNetSendTaskRepeatCount, -1).Get(), c.storedCount);
    }
}
} // namespace
