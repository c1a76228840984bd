/*
 * Starts from a page whose image is pending and breaks one condition at a time, so that each
 * refusal has a single cause.
 */
#include "PageViewModelTestSupport.h"

#include "PageView/Model/PageServerImage.h"

#include <functional>

using PageServerImageTest = PageViewModelTest;

// Only an unchanged page of a server batch whose image is not here asks the server.
TEST_F(PageServerImageTest, OnlyUnchangedServerPagesWithoutTheirImageArePending)
{
    CPage* page = NewPage(batch);
    // Runs before each case because the changes act on the same batch and page and would otherwise
    // add up. An id of -1 stands for no counterpart on the server.
    const auto reset = [&] {
        batch->QVBatchID = 4;
        page->QVPageID = 21;
        page->ModificationNumber = 0;
        page->IsImageMissing = true;
    };
    const struct
    {
        const char* name;
        std::function<void()> change;
        bool pending;
    } cases[] = {
        {"thumbnail only", [] {}, true},
        {"not a server batch", [&] { batch->QVBatchID = -1; }, false},
        {"not a server page", [&] { page->QVPageID = -1; }, false},
        {"changed here", [&] { page->ModificationNumber = 1; }, false},
        {"image here", [&] { page->IsImageMissing = false; }, false},
    };
    for (const auto& c : cases) {
        reset();
        c.change();
        EXPECT_EQ(PageServerImage::IsPending(*page), c.pending) << c.name;
    }
}
