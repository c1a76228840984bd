#include "Workspace/BatchTypes/EmptyPageMargins.h"

#include <gtest/gtest.h>

TEST(EmptyPageMarginsTest, MarginsRoundToTheNearestUnitHalvesAwayFromZero)
{
    const struct
    {
        int32_t stored;
        int32_t shown;
    } toShown[] = {
        {0, 0},
        {1000, 18},
        {1440, 25},
        {14400, 253},
        {28, 0},
        {29, 1},
        {-1000, -18},
        // 126.5 units: halves go away from zero on both sides.
        {7200, 127},
        {-7200, -127},
    };
    for (const auto& c : toShown)
        EXPECT_EQ(ShownEmptyPageMargin(c.stored), c.shown) << c.stored;
    const struct
    {
        int32_t shown;
        int32_t stored;
    } toStored[] = {{0, 0}, {18, 1025}, {25, 1423}, {253, 14400}, {300, 17075}, {-18, -1025}};
    for (const auto& c : toStored)
        EXPECT_EQ(StoredEmptyPageMargin(c.shown), c.stored) << c.shown;
    // What the dialog shows survives being stored and shown again.
    for (int32_t shown = 0; shown <= 300; ++shown)
        EXPECT_EQ(ShownEmptyPageMargin(StoredEmptyPageMargin(shown)), shown);
}
