/*
 * Runs a table of wheel turns through RouteWheelTurn and compares the pane it names with the
 * expected one. P::Other as the answer means the turn is not sent to another pane, as when the
 * pointer is over the pane that got it.
 */
#include "Shell/WheelRouting.h"

#include <gtest/gtest.h>

TEST(WheelRoutingTest, TurnsGoWhereThePointerIs)
{
    using P = TWheelPane;
    const struct
    {
        const char* what;
        // In order: the pane that got the turn, the pane under the pointer, Ctrl, then whether the
        // page view and the panel can still scroll that way.
        CWheelTurn turn;
        P target;
    } cases[] = {
        {"Ctrl in the tree zooms the page view", {P::BatchTree, P::BatchTree, true, false, false}, P::PageView},
        {"Ctrl in the panel zooms the page view", {P::RegParams, P::Other, true, false, false}, P::PageView},
        {"Ctrl in the page view stays", {P::PageView, P::BatchTree, true, true, false}, P::Other},
        {"from the tree over a page view that scrolls", {P::BatchTree, P::PageView, false, true, false}, P::PageView},
        {"from the tree over a page view at its end", {P::BatchTree, P::PageView, false, false, false}, P::Other},
        {"from the page view over the tree", {P::PageView, P::BatchTree, false, false, false}, P::BatchTree},
        {"from the panel over the tree", {P::RegParams, P::BatchTree, false, false, false}, P::BatchTree},
        {"from the tree over a panel that scrolls", {P::BatchTree, P::RegParams, false, false, true}, P::RegParams},
        {"from the page view over a panel at its end", {P::PageView, P::RegParams, false, false, false}, P::Other},
        {"over its own pane", {P::BatchTree, P::BatchTree, false, true, true}, P::Other},
        {"from elsewhere", {P::Other, P::PageView, false, true, false}, P::Other},
    };
    for (const auto& c : cases) {
        // Names the failing row, since the expectation is the same line for every case.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RouteWheelTurn(c.turn), c.target);
    }
}
