/*
 * Runs a table of texts and bounds through the integer check and compares the message, its
 * parameters and, for accepted texts, the parsed value. Blank text, text that is no 32-bit integer
 * and numbers outside the bounds each lead to a different message.
 */
#include "Platform/Objects/IntTextCheck.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
} // namespace

TEST(IntTextCheckTest, RefusesWithTheMessageThatFitsTheCase)
{
    const struct
    {
        const char* text;
        // A limit of the type counts as no bound on that side, which selects the message naming
        // only the other bound. 2147483648 is one above kMax, so it is an invalid value and not
        // one out of range.
        int32_t minimum, maximum;
        const char* messageId; // empty: accepted
        QStringList params;
        // Compared only for accepted texts; the zeros in refused rows are fillers.
        int32_t value;
    } cases[] = {
        {"0", 1, 100, "MSG_ZEPH_VALUE_OUT_OF_RANGE", {"1", "100"}, 0},
        {"101", 1, 100, "MSG_ZEPH_VALUE_OUT_OF_RANGE", {"1", "100"}, 0},
        {"200", kMin, 100, "MSG_ZEPH_VALUE_OUT_OF_RANGE_MAX", {"100"}, 0},
        {"-5", 0, kMax, "MSG_ZEPH_VALUE_OUT_OF_RANGE_MIN", {"0"}, 0},
        {"", 1, 100, "MSG_ZEPH_NEED_NOT_EMPTY_TEXT", {}, 0},
        {"   ", 1, 100, "MSG_ZEPH_NEED_NOT_EMPTY_TEXT", {}, 0},
        {"12a", 1, 100, "MSG_ZEPH_INVALID_VALUE", {}, 0},
        {"1.5", 1, 100, "MSG_ZEPH_INVALID_VALUE", {}, 0},
        {"2147483648", kMin, kMax, "MSG_ZEPH_INVALID_VALUE", {}, 0},
        {"1", 1, 100, "", {}, 1},
        {" 100 ", 1, 100, "", {}, 100},
        {"+7", 1, 100, "", {}, 7},
        {"-2147483648", kMin, kMax, "", {}, kMin},
        {"2147483647", kMin, kMax, "", {}, kMax},
    };
    for (const auto& c : cases) {
        const CIntTextCheck check = CheckIntText(QString::fromUtf8(c.text), c.minimum, c.maximum);
        EXPECT_EQ(check.MessageId, QString::fromUtf8(c.messageId)) << '"' << c.text << '"';
        EXPECT_EQ(check.Params, c.params) << '"' << c.text << '"';
        EXPECT_EQ(check.IsAccepted(), *c.messageId == '\0');
        if (check.IsAccepted()) {
            EXPECT_EQ(check.Value, c.value) << '"' << c.text << '"';
        }
    }
}
