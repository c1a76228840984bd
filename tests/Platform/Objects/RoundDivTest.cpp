/*
 * Checks 64-by-32-bit division that rounds to the nearest integer and sends ties away from zero,
 * first over a table of quotients, then over inputs that must throw.
 */
#include "Platform/Objects/RoundDiv.h"

#include <gtest/gtest.h>

TEST(RoundDivTest, RoundsHalvesAwayFromZero)
{
    const struct
    {
        int64_t numerator;
        int32_t denominator;
        // 7200 / 14400 is exactly one half and gives 1, while 7199 gives 0.
        int32_t expected;
    } cases[] = {
        {7200, 14400, 1},
        {7199, 14400, 0},
        {-7200, 14400, -1},
        {-7199, 14400, 0},
        {5, 2, 3},
        {-5, 2, -3},
        {5, -2, -3},
        {-5, -2, 3},
        {10, 3, 3},
        {11, 3, 4},
        {0, 7, 0},
        {300 * 14400, 253, 17075},
        {int64_t(2147483647) * 2, 2, 2147483647},
        {-int64_t(2147483648) * 3, 3, -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundDiv(c.numerator, c.denominator), c.expected) << c.numerator << " / " << c.denominator;
}

TEST(RoundDivTest, AZeroDenominatorOrAResultBeyondThirtyTwoBitsIsAnInternalError)
{
    EXPECT_THROW(RoundDiv(1, 0), CInternalError);
    EXPECT_THROW(RoundDiv(int64_t(1) << 40, 1), CInternalError);
    // This quotient, 2^63, overflows even 64 bits.
    EXPECT_THROW(RoundDiv(INT64_MIN, -1), CInternalError);
}
