/*
 * Checks when a failed background export is tried again. A table of cases feeds failures to a
 * callback that holds a retry budget, and compares its answers and waits. A second test reads that
 * budget's count and delay from the stored settings, where the delay is in seconds, while the
 * waits are in milliseconds.
 */
#include "Helper/BackgroundExportCallback.h"

#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Support/TempHomeTest.h"

#include <QList>
#include <gtest/gtest.h>

namespace
{
TEST(BackgroundExportCallbackTest, RetriesOnlyNetworkFailuresAsOftenAsSetAfterTheDelay)
{
    const struct
    {
        const char* name;
        int32_t count;
        int32_t delaySeconds;
        QList<bool> failures; // network failure or not, in order
        QList<int32_t> answers;
        // One wait for each Retry answer; an Abort adds none, so Retry then Abort leaves {3000}.
        QList<int64_t> waits;
    } cases[] = {
        {"network failures within the count",
         2,
         3,
         {true, true},
         {AbortRetryIgnore::Retry, AbortRetryIgnore::Retry},
         {3000, 3000}},
        {"the failure after the last retry",
         1,
         3,
         {true, true},
         {AbortRetryIgnore::Retry, AbortRetryIgnore::Abort},
         {3000}},
        {"no retries set", 0, 3, {true}, {AbortRetryIgnore::Abort}, {}},
        {"a failure that is not the network's",
         5,
         3,
         {false, true},
         {AbortRetryIgnore::Abort, AbortRetryIgnore::Retry},
         {3000}},
        {"negative settings count as none", -2, -1, {true}, {AbortRetryIgnore::Abort}, {}},
        {"no delay", 1, 0, {true}, {AbortRetryIgnore::Retry}, {0}},
    };
    for (const auto& c : cases) {
        QList<int64_t> waits;
        // The wait is recorded, not slept, so the delays cost the test no time. A fresh callback
        // gives the case its full count.
        CBackgroundExportCallback callback(CFailedSendRetries(c.count, c.delaySeconds), {},
                                           [&waits](int64_t ms) { waits << ms; });
        QList<int32_t> answers;
        for (const bool network : c.failures)
            answers << callback.AskOnError(QStringLiteral("failed"), network);
        EXPECT_EQ(answers, c.answers) << c.name;
        EXPECT_EQ(waits, c.waits) << c.name;
    }
}

class FailedSendRetriesSettingsTest : public TempHomeTest
{
};

TEST_F(FailedSendRetriesSettingsTest, ReadsCountAndDelayWithTheirDefaults)
{
    CFailedSendRetries defaults = CFailedSendRetries::FromSettings();
    EXPECT_EQ(defaults.GetDelayMs(), 3000);
    int retries = 0;
    // TakeRetry uses up a retry with each call that succeeds, so the loop ends after the default
    // five.
    while (defaults.TakeRetry(true))
        ++retries;
    EXPECT_EQ(retries, 5);

    // The last constructor argument is the default; Set stores the value that the next
    // FromSettings reads.
    CSetup<int32_t>(QStringLiteral("Shell"), SettingFailedNetSendTaskRepeatCount, 5).Set(1);
    CSetup<int32_t>(QStringLiteral("Shell"), SettingFailedNetSendTaskRepeatDelay, 3).Set(10);
    CFailedSendRetries stored = CFailedSendRetries::FromSettings();
    EXPECT_EQ(stored.GetDelayMs(), 10000);
    EXPECT_TRUE(stored.TakeRetry(true));
    EXPECT_FALSE(stored.TakeRetry(true));
}
} // namespace
