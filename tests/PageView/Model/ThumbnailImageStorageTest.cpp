#include "PageViewModelTestSupport.h"

#include "PageView/Model/ThumbnailImageNode.h"

using ThumbnailImageStorageTest = PageViewModelTest;

TEST_F(ThumbnailImageStorageTest, PreviewsComeFirstThenPicturesScaledToTheTiles)
{
    for (int i = 0; i < 3; ++i)
        NewA4Page();
    ShowBatch({300, 400});
    for (int32_t i = 0; i < tiles->GetCount(); ++i)
        tiles->GetTile(i)->RequestImage();
    EXPECT_EQ(storage->GetPendingPreviewCount(), 3);
    EXPECT_GT(host.timerStarts, 0);

    // One stage per step: three previews, then three scaled pictures.
    for (int step = 0; step < 3; ++step)
        EXPECT_FALSE(storage->LoadNext());
    EXPECT_EQ(storage->GetPendingPreviewCount(), 0);
    EXPECT_EQ(storage->GetPendingScaleCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const CThumbnailImageNode* node = tiles->GetTile(i)->GetImageNode();
        ASSERT_TRUE(node);
        EXPECT_FALSE(node->Preview.isNull());
        EXPECT_TRUE(node->Scaled.isNull());
    }
    EXPECT_FALSE(storage->LoadNext());
    EXPECT_FALSE(storage->LoadNext());
    EXPECT_TRUE(storage->LoadNext());
    EXPECT_EQ(storage->GetReadyCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const CPageThumbnail* tile = tiles->GetTile(i);
        EXPECT_EQ(tile->GetImageNode()->Scaled.size(), tile->GetImageRect().Size()) << i;
        EXPECT_TRUE(host.invalidated.contains(tile));
    }
    EXPECT_GT(storage->GetMemoryBytes(), 0);
    EXPECT_TRUE(storage->LoadNext());
}

TEST_F(ThumbnailImageStorageTest, SmallTilesLoadOnlyPreviews)
{
    NewA4Page();
    ShowBatch({83, 125});
    tiles->GetTile(0)->RequestImage();
    EXPECT_EQ(LoadAll(), 1);
    EXPECT_EQ(storage->GetPreviewOnlyCount(), 1);
    EXPECT_EQ(storage->GetReadyCount(), 0);
    // The tile grows: its node goes on to the scaled picture, without loading the preview again.
    tiles->Layout(0, {300, 400}, 1200);
    tiles->GetTile(0)->RequestImage();
    EXPECT_EQ(storage->GetPendingPreviewCount(), 1);
    EXPECT_EQ(LoadAll(), 2);
    EXPECT_EQ(storage->GetReadyCount(), 1);
}

TEST_F(ThumbnailImageStorageTest, RequestsOutsideTheLoadingRectangleAreDroppedUnloaded)
{
    for (int i = 0; i < 4; ++i)
        NewA4Page();
    ShowBatch({300, 400}, 600); // two rows of two
    for (int32_t i = 0; i < tiles->GetCount(); ++i)
        tiles->GetTile(i)->RequestImage();
    host.loading = {0, 400, 600, 800};
    EXPECT_EQ(LoadAll(), 4);
    EXPECT_EQ(tiles->GetTile(0)->GetImageNode(), nullptr);
    EXPECT_EQ(tiles->GetTile(1)->GetImageNode(), nullptr);
    EXPECT_EQ(storage->GetReadyCount(), 2);
    EXPECT_TRUE(storage->LoadNext());
}

TEST_F(ThumbnailImageStorageTest, TheOldestScaledPictureBeyondTheCapacityKeepsOnlyItsPreview)
{
    EXPECT_EQ(CThumbnailImageStorage::ComputeReadyCapacity({150, 266}), 262);
    EXPECT_EQ(CThumbnailImageStorage::ComputeReadyCapacity({1200, 800}), 10);
    for (int i = 0; i < 11; ++i)
        NewA4Page(nullptr, 100);
    ShowBatch({1200, 800}, 1200);
    for (int32_t i = 0; i < tiles->GetCount(); ++i)
        tiles->GetTile(i)->RequestImage();
    LoadAll();
    EXPECT_EQ(storage->GetReadyCapacity(), 10);
    EXPECT_EQ(storage->GetReadyCount(), 10);
    const CThumbnailImageNode* first = tiles->GetTile(0)->GetImageNode();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->PreviewOnly);
    EXPECT_TRUE(first->Scaled.isNull());
    EXPECT_FALSE(first->Preview.isNull());

    // A new layout drops every scaled picture and keeps the previews.
    storage->OnLayoutChanged();
    EXPECT_EQ(storage->GetReadyCount(), 0);
    EXPECT_EQ(storage->GetPreviewOnlyCount(), 11);
    EXPECT_EQ(storage->GetReadyCapacity(), -1);
}

TEST_F(ThumbnailImageStorageTest, TheZoomScaleStopsLoading)
{
    NewA4Page();
    NewA4Page();
    ShowBatch();
    tiles->GetTile(0)->RequestImage();
    tiles->GetTile(1)->RequestImage();
    EXPECT_FALSE(storage->LoadNext());
    settings.ThumbnailScale = PageViewGeometry::Scale::Zoom;
    EXPECT_TRUE(storage->LoadNext());
    EXPECT_EQ(storage->GetPendingPreviewCount() + storage->GetPendingScaleCount(), 0);
    EXPECT_EQ(tiles->GetTile(0)->GetImageNode(), nullptr);
}

TEST_F(ThumbnailImageStorageTest, APageWithoutItsFileLosesItsNodeAndIsMarkedMissing)
{
    RecordingWarningSink warnings;
    CPage* page = NewPage(batch); // no image file at all
    ShowBatch();
    tiles->GetTile(0)->RequestImage();
    EXPECT_TRUE(storage->LoadNext());
    EXPECT_EQ(tiles->GetTile(0)->GetImageNode(), nullptr);
    EXPECT_TRUE(page->IsImageMissing);
    // A missing page asks for nothing more.
    tiles->GetTile(0)->RequestImage();
    EXPECT_EQ(storage->GetPendingPreviewCount(), 0);
}

TEST_F(ThumbnailImageStorageTest, AVisibleChangedPageReloadsAtOnce)
{
    NewA4Page();
    ShowBatch({300, 400});
    const int32_t timerStarts = host.timerStarts;
    tiles->GetTile(0)->ReloadImage();
    EXPECT_EQ(host.timerStarts, timerStarts);
    EXPECT_EQ(storage->GetReadyCount(), 1);

    // Outside the loading rectangle it waits for the timer.
    host.loading = {0, 5000, 10, 5010};
    tiles->GetTile(0)->ReloadImage();
    EXPECT_EQ(storage->GetPendingPreviewCount(), 1);
    EXPECT_GT(host.timerStarts, timerStarts);
}

TEST_F(ThumbnailImageStorageTest, TheLastTwoFullPagesAreKept)
{
    CPage* pages[] = {NewA4Page(), NewA4Page(), NewA4Page()};
    ShowBatch();
    const QImage* bitmap = nullptr;
    struct Step
    {
        int32_t tile;
        bool cached;
    };
    const Step steps[] = {{0, false}, {0, true}, {1, false}, {2, false}, {1, true}, {0, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(storage->GetPageBitmap(tiles->GetTile(s.tile), bitmap), s.cached) << s.tile;
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width(), pages[s.tile]->ImageRect.width());
    }
    storage->ForgetPageBitmap(pages[0]->GetId());
    EXPECT_FALSE(storage->GetPageBitmap(tiles->GetTile(0), bitmap));
}
