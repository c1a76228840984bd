/*
 * Checks how a page's resolution, width and height are compared with the limits of its batch type,
 * and what becomes of the warnings. Tests edit the limits in place through Limits(), run
 * CheckPageSize on one page or UpdateAllBatchTypes on the workspace, and read CheckWarnings and
 * the recorded change notifications. Changing a limit alone does not touch the warnings; they
 * follow at the next check. A separate test covers the function that finds a minimum above its
 * maximum.
 */
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/PageSizeCheckingOptions.h"
#include "Workspace/PageTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class PageSizeCheckTest : public PageImageTest
{
protected:
    // Returns a reference to the options inside the workspace's batch type, so an assignment
    // through it takes effect at the next check.
    CPageSizeCheckingOptions& Limits() { return workspace->BatchTypes.FindByUID({})->PageSizeChecking; }

    static CUnicodeString Warning(const char16_t* id, int32_t bound)
    {
        // Each warning ends with its own line break, so the expected text for several warnings is
        // plain concatenation.
        return Messages::Format(QString::fromUtf16(id), {QString::number(bound)}) + u"\r\n"_s;
    }

    int32_t ChangeCount(const CPage* page) const
    {
        // Counts the recorded calls that carry this page's name; notifications about other items
        // do not disturb the number.
        return int32_t(callback.calls.count(u"Changed:"_s + page->GetName()));
    }
};
} // namespace

TEST_F(PageSizeCheckTest, WarningsFollowTheLimitsInTheirOrder)
{
    // Separate bits, so that a case can switch on several checks with |.
    enum TChecks
    {
        Resolution = 1,
        Width = 2,
        Height = 4
    };
    const struct
    {
        const char* name;
        int checks;
        // Sizes are in pixels. The lower of the two resolutions is held against the minimum and
        // the higher against the maximum, so 100 by 700 breaks both bounds. A resolution of 0
        // counts as 300 and passes.
        int width, height, xResolution, yResolution;
        // Warnings come in a fixed order: resolution, then height, then width.
        CUnicodeString expected;
    } cases[] = {
        {"low resolution", Resolution, 40, 40, 150, 150, Warning(u"MSG_PY_PAGE_LESS_RESOLUTION", 200)},
        {"unknown resolution counts as 300", Resolution, 40, 40, 0, 0, {}},
        {"the higher resolution against the upper bound", Resolution, 40, 40, 300, 700,
         Warning(u"MSG_PY_PAGE_MORE_RESOLUTION", 600)},
        {"both resolution bounds", Resolution, 40, 40, 100, 700,
         Warning(u"MSG_PY_PAGE_LESS_RESOLUTION", 200) + Warning(u"MSG_PY_PAGE_MORE_RESOLUTION", 600)},
        {"bounds are inclusive", Resolution | Width | Height, 20, 80, 200, 600, {}},
        {"too high, width on its lower bound", Width | Height, 20, 81, 300, 300,
         Warning(u"MSG_PY_PAGE_MORE_VSIZE", 80)},
        {"height before width", Width | Height, 10, 10, 300, 300,
         Warning(u"MSG_PY_PAGE_LESS_VSIZE", 20) + Warning(u"MSG_PY_PAGE_LESS_HSIZE", 20)},
        {"only the checks that are on", Width, 90, 10, 100, 100, Warning(u"MSG_PY_PAGE_MORE_HSIZE", 80)},
        {"everything", Resolution | Width | Height, 90, 90, 100, 100,
         Warning(u"MSG_PY_PAGE_LESS_RESOLUTION", 200) + Warning(u"MSG_PY_PAGE_MORE_VSIZE", 80) +
             Warning(u"MSG_PY_PAGE_MORE_HSIZE", 80)},
    };
    // The resolution bounds are not set here: the cases count on 200 and 600 being in the options
    // already.
    CPageSizeCheckingOptions& limits = Limits();
    limits.MinWidth = limits.MinHeight = 20;
    limits.MaxWidth = limits.MaxHeight = 80;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        limits.CheckResolution = c.checks & Resolution;
        limits.CheckWidth = c.checks & Width;
        limits.CheckHeight = c.checks & Height;
        CPage* page = NewImagePage(Pattern(Image::CT_BlackWhite, c.width, c.height, c.xResolution, c.yResolution));

        page->CheckPageSize();

        EXPECT_EQ(page->CheckWarnings, c.expected);
    }
}

TEST_F(PageSizeCheckTest, ChecksOffLeaveTheImageAlone)
{
    CPage* page = NewPage(batch);
    // An old warning has to go even when no check is on. The page has no image file, which shows
    // below whether the image was looked for.
    page->CheckWarnings = u"old\r\n"_s;

    page->CheckPageSize();

    EXPECT_TRUE(page->CheckWarnings.isEmpty());
    // Without checks the missing image is never looked for.
    EXPECT_FALSE(page->IsImageMissing);
    EXPECT_FALSE(page->IsGeometryKnown);
}

TEST_F(PageSizeCheckTest, WorkspaceHearsOnlyOfChangedWarnings)
{
    Limits().CheckResolution = true;
    CPage* page = NewImagePage(Pattern(Image::CT_Gray, 40, 40, 100, 100));
    // Creating the page may have been recorded as well, so counting starts here.
    callback.calls.clear();

    page->CheckPageSize();
    page->CheckPageSize();
    // The second check finds the same warning and stays silent.
    EXPECT_EQ(ChangeCount(page), 1);
    EXPECT_TRUE(page->Modified);

    Limits().CheckResolution = false;
    page->CheckPageSize();
    // Losing a warning is a change too, hence the second notification.
    EXPECT_EQ(ChangeCount(page), 2);
    EXPECT_TRUE(page->CheckWarnings.isEmpty());
}

// Checking the whole workspace again after the batch types changed: warnings come and go with the limits.
TEST_F(PageSizeCheckTest, CheckingEveryPageAgainFollowsTheLimits)
{
    CPage* page = NewImagePage(Pattern(Image::CT_Gray, 40, 40, 100, 100));
    callback.calls.clear();
    // No check is on and the page has no warnings, so this pass changes nothing and reports
    // nothing.
    workspace->UpdateAllBatchTypes();
    EXPECT_EQ(ChangeCount(page), 0);

    Limits().CheckResolution = true;
    workspace->UpdateAllBatchTypes();
    EXPECT_FALSE(page->CheckWarnings.isEmpty());
    Limits().CheckResolution = false;
    workspace->UpdateAllBatchTypes();
    EXPECT_TRUE(page->CheckWarnings.isEmpty());
    // One notification for the warning that came and one for its removal.
    EXPECT_EQ(ChangeCount(page), 2);
}

TEST_F(PageSizeCheckTest, PageWithoutImageHasNoWarnings)
{
    // With a check on, the image is needed. The page is then found to have none, which marks it
    // missing and clears the old warning.
    Limits().CheckHeight = true;
    CPage* page = NewPage(batch);
    page->CheckWarnings = Warning(u"MSG_PY_PAGE_LESS_VSIZE", 1600);

    page->CheckPageSize();

    EXPECT_TRUE(page->CheckWarnings.isEmpty());
    EXPECT_TRUE(page->IsImageMissing);
}

TEST(PageSizeBoundsTest, ReversedPairsCountOnlyWhileChecked)
{
    struct Case
    {
        const char* name;
        CPageSizeCheckingOptions options;
        // Empty when no checked pair is reversed.
        std::optional<PageSizeBounds> reversed;
    };
    // The arguments go by position, height before width; two swapped groups would still compile.
    auto options = [](bool resolution, int32_t minRes, int32_t maxRes, bool height, int32_t minH, int32_t maxH,
                      bool width, int32_t minW, int32_t maxW) {
        CPageSizeCheckingOptions o;
        o.CheckResolution = resolution;
        o.MinResolution = minRes;
        o.MaxResolution = maxRes;
        o.CheckHeight = height;
        o.MinHeight = minH;
        o.MaxHeight = maxH;
        o.CheckWidth = width;
        o.MinWidth = minW;
        o.MaxWidth = maxW;
        return o;
    };
    // Pairs are looked at in the order resolution, height, width, and the first reversed one is
    // returned. With height 3 to 2 and width 9 to 1 the answer is Height; with the height check
    // off it is Width. Equal bounds are in order.
    const Case cases[] = {
        {"all in order", options(true, 300, 600, true, 1, 2, true, 5, 5), std::nullopt},
        {"resolution reversed", options(true, 600, 300, true, 1, 2, true, 5, 5), PageSizeBounds::Resolution},
        {"resolution reversed but off", options(false, 600, 300, true, 1, 2, true, 5, 5), std::nullopt},
        {"equal bounds", options(true, 300, 300, true, 7, 7, true, 9, 9), std::nullopt},
        {"height reversed", options(true, 300, 600, true, 3, 2, true, 9, 1), PageSizeBounds::Height},
        {"height off, width reversed", options(true, 300, 600, false, 3, 2, true, 9, 1), PageSizeBounds::Width},
        {"all reversed but off", options(false, 600, 300, false, 3, 2, false, 9, 1), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindReversedPageSizeBounds(c.options), c.reversed);
    }
}
