#include "Platform/Objects/Warning.h"

#include "Support/RecordingWarningSink.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
// Notes whether a warning counted as shown while the sink showed it; a nested one inside the first.
class NotingSink : public RecordingWarningSink
{
public:
    void ShowWarning(const CUnicodeString& text) override
    {
        shownInside << IsWarningShown();
        if (text == u"outer"_s)
            Information(u"inner"_s);
        shownInside << IsWarningShown();
    }
    void ShowInformation(const CUnicodeString&) override { shownInside << IsWarningShown(); }

    QList<bool> shownInside;
};
} // namespace

TEST(WarningTest, AWarningCountsAsShownUntilItsSinkReturns)
{
    NotingSink sink;
    EXPECT_FALSE(IsWarningShown());
    Warning(u"outer"_s);
    EXPECT_EQ(sink.shownInside, (QList<bool>{true, true, true}));
    EXPECT_FALSE(IsWarningShown());
    Information(u"alone"_s);
    EXPECT_FALSE(IsWarningShown());
}
