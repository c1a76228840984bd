#include "ScriptEditor/Model/ScrollToShow.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ScrollToShowTest, TheCaretComesIntoViewByTheShortestScroll)
{
    struct Case
    {
        QRect rect;
        QPoint scroll;
    };
    const QRect view(100, 200, 300, 100); // x 100..399, y 200..299
    const std::vector<Case> cases = {
        {{150, 220, 2, 16}, {0, 0}},    // inside
        {{50, 220, 2, 16}, {-50, 0}},   // left of the view
        {{420, 220, 2, 16}, {22, 0}},   // right of it: its right edge at the view's
        {{150, 190, 2, 16}, {0, -10}},  // above
        {{150, 290, 2, 16}, {0, 6}},    // below
        {{50, 400, 2, 16}, {-50, 116}}, // both
        // Wider than the view: its start when the start is inside, else its end when that is inside.
        {{300, 220, 400, 16}, {200, 0}},
        {{0, 220, 350, 16}, {-50, 0}},
        // Taller than the view: the same with the top.
        {{150, 250, 2, 300}, {0, 50}},
        {{150, 100, 2, 150}, {0, -50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeScrollToShow(view, c.rect), c.scroll) << c.rect.x() << "," << c.rect.y();
}
