/*
 * Checks how page pictures get from a tile's request into its node: requests queue up, LoadNext
 * passes them one at a time to the loader, and a finished job brings back a preview and, for
 * larger tiles, a scaled picture. The fixture's loader holds its jobs until Finish is called, so
 * tests can change the layout, the tiles or the scale while a job is under way. The last test uses
 * real loader threads and therefore needs the event loop.
 */
#include "PageViewModelTestSupport.h"

#include "PageView/Model/ThumbnailImageNode.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

using namespace Qt::StringLiterals;

using ThumbnailImageStorageTest = PageViewModelTest;

TEST_F(ThumbnailImageStorageTest, EachPageIsDecodedOnceForItsPreviewAndItsScaledPicture)
{
    for (int i = 0; i < 3; ++i)
        NewA4Page();
    ShowBatch({300, 400});
    // Two places for three pages, so that the third has to wait for a finished job.
    loader->capacity = 2;
    for (int32_t i = 0; i < tiles->GetCount(); ++i)
        tiles->GetTile(i)->RequestImage();
    EXPECT_EQ(storage->GetPendingPreviewCount(), 3);
    EXPECT_GT(host.timerStarts, 0);

    // One job per step while the loader has room; the pictures come back between steps.
    EXPECT_FALSE(storage->LoadNext());
    // True means that another call would achieve nothing now, not that all is loaded: the third
    // node still waits, but both places are taken.
    EXPECT_TRUE(storage->LoadNext());
    EXPECT_TRUE(storage->IsLoading());
    EXPECT_EQ(loader->queued.size(), 2);
    EXPECT_TRUE(storage->LoadNext()) << "no room";
    // Taken just before the delivery: LoadNext has already answered true, so only a new timer
    // start gets the third node loaded.
    const int32_t timerStarts = host.timerStarts;
    EXPECT_EQ(loader->Finish(), 2);
    EXPECT_FALSE(storage->IsLoading());
    EXPECT_GT(host.timerStarts, timerStarts) << "a third node waits";

    // The job of stage 1 brought the scaled picture from the same decoded page.
    EXPECT_EQ(storage->GetReadyCount(), 2);
    EXPECT_EQ(storage->GetPendingPreviewCount(), 1);
    EXPECT_EQ(storage->GetPendingScaleCount(), 0);
    EXPECT_TRUE(storage->LoadNext());
    EXPECT_EQ(loader->Finish(), 1);
    EXPECT_TRUE(storage->LoadNext());
    EXPECT_EQ(storage->GetReadyCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const CPageThumbnail* tile = tiles->GetTile(i);
        const CThumbnailImageNode* node = tile->GetImageNode();
        ASSERT_TRUE(node);
        EXPECT_FALSE(node->Preview.isNull());
        EXPECT_EQ(node->Scaled.size(), tile->GetImageRect().Size()) << i;
        EXPECT_TRUE(host.invalidated.contains(tile));
        EXPECT_TRUE(tile->GetItem()->IsGeometryKnown);
        EXPECT_TRUE(Exists(tile->GetItem()->Id, PageFileTinyThumbnail));
        EXPECT_TRUE(Exists(tile->GetItem()->Id, PageFileSmallThumbnail));
    }
    EXPECT_GT(storage->GetMemoryBytes(), 0);
}

TEST_F(ThumbnailImageStorageTest, SmallTilesLoadOnlyPreviews)
{
    NewA4Page();
    ShowBatch({83, 125});
    tiles->GetTile(0)->RequestImage();
    LoadAll();
    EXPECT_EQ(storage->GetPreviewOnlyCount(), 1);
    EXPECT_EQ(storage->GetReadyCount(), 0);
    // The tile grows: its node goes on to the scaled picture, without loading the preview again.
    const QImage preview = tiles->GetTile(0)->GetImageNode()->Preview;
    tiles->Layout(0, {300, 400}, 1200);
    tiles->GetTile(0)->RequestImage();
    EXPECT_EQ(storage->GetPendingPreviewCount(), 1);
    LoadAll();
    EXPECT_EQ(storage->GetReadyCount(), 1);
    // QImage keeps its cache key only while the pixel data stays the same, so a preview read again
    // would show up here as a different key.
    EXPECT_EQ(tiles->GetTile(0)->GetImageNode()->Preview.cacheKey(), preview.cacheKey());
}

TEST_F(ThumbnailImageStorageTest, RequestsOutsideTheLoadingRectangleAreDroppedUnloaded)
{
    for (int i = 0; i < 4; ++i)
        NewA4Page();
    ShowBatch({300, 400}, 600); // two rows of two
    for (int32_t i = 0; i < tiles->GetCount(); ++i)
        tiles->GetTile(i)->RequestImage();
    // The second row spans 400 to 800, so tiles 0 and 1 only touch the rectangle at 400 and count
    // as outside.
    host.loading = {0, 400, 600, 800};
    LoadAll();
    EXPECT_EQ(tiles->GetTile(0)->GetImageNode(), nullptr);
    EXPECT_EQ(tiles->GetTile(1)->GetImageNode(), nullptr);
    // No file means that the request was dropped before the page was decoded, not afterwards.
    EXPECT_FALSE(Exists(tiles->GetTile(0)->GetItem()->Id, PageFileTinyThumbnail));
    EXPECT_EQ(storage->GetReadyCount(), 2);
    EXPECT_TRUE(storage->LoadNext());
}

TEST_F(ThumbnailImageStorageTest, APictureForANodeThatWentIsDropped)
{
    // Each case runs its step between the start of the job and its delivery; ready is the number
    // of scaled pictures expected afterwards. The lambdas capture this, so they see the tiles of
    // their own round and not those that existed when the table was built.
    const struct
    {
        const char* name;
        std::function<void()> meanwhile;
        int32_t ready;
    } cases[] = {
        // The new node of a visible tile loads at once, without the old job's pictures.
        {"tile reloaded", [this] { tiles->GetTile(0)->ReloadImage(); }, 1},
        {"layout changed", [this] { storage->OnLayoutChanged(); }, 0},
        {"tile gone", [this] { tiles.reset(); }, 0},
        {"zoom scale",
         [this] {
             settings.ThumbnailScale = PageViewGeometry::Scale::Zoom;
             storage->LoadNext();
         },
         0},
    };
    NewA4Page();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The zoom case changes the scale, so each round sets it back; otherwise a case placed
        // after it would load nothing.
        settings.ThumbnailScale = PageViewGeometry::Scale::Tiny;
        host.loading = {0, 0, 1 << 30, 1 << 30};
        // The old tiles go first, so that a picture left ready by the case before is not counted
        // in this one.
        tiles.reset();
        ShowBatch({300, 400});
        tiles->GetTile(0)->RequestImage();
        storage->LoadNext();
        ASSERT_EQ(loader->queued.size(), 1);
        c.meanwhile();
        EXPECT_EQ(loader->Finish(), 1);
        EXPECT_EQ(storage->GetReadyCount(), c.ready);
        EXPECT_FALSE(storage->IsLoading());
    }
}

TEST_F(ThumbnailImageStorageTest, TheOldestScaledPictureBeyondTheCapacityKeepsOnlyItsPreview)
{
    // Both results agree with one limit of about 10.47 million pixels: 262 pictures of 39900
    // pixels make 10.45 million and 10 of 960000 make 9.6 million, while one more would pass the
    // limit in either case.
    EXPECT_EQ(CThumbnailImageStorage::ComputeReadyCapacity({150, 266}), 262);
    EXPECT_EQ(CThumbnailImageStorage::ComputeReadyCapacity({1200, 800}), 10);
    // One page more than the capacity of 10, so exactly one picture has to give way.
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
    storage->LoadNext();
    EXPECT_TRUE(storage->IsLoading());
    settings.ThumbnailScale = PageViewGeometry::Scale::Zoom;
    // Under the zoom scale the step empties both queues and reports that nothing is left to do,
    // even with a job under way.
    EXPECT_TRUE(storage->LoadNext());
    EXPECT_EQ(storage->GetPendingPreviewCount() + storage->GetPendingScaleCount(), 0);
    loader->Finish();
    EXPECT_EQ(tiles->GetTile(0)->GetImageNode(), nullptr);
    EXPECT_EQ(tiles->GetTile(1)->GetImageNode(), nullptr);
}

TEST_F(ThumbnailImageStorageTest, APageWithoutItsFileLosesItsNodeAndIsMarkedMissing)
{
    RecordingWarningSink warnings;
    CPage* page = NewPage(batch); // no image file at all
    ShowBatch();
    tiles->GetTile(0)->RequestImage();
    EXPECT_TRUE(storage->LoadNext());
    loader->Finish();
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
    // No timer and no Finish: the picture is ready when ReloadImage returns.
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
    // With room for two pages, 0 and 1 are loaded, 2 pushes out 0, 1 is still there, and 0 has to
    // be loaded again.
    const Step steps[] = {{0, false}, {0, true}, {1, false}, {2, false}, {1, true}, {0, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(storage->GetPageBitmap(tiles->GetTile(s.tile), bitmap), s.cached) << s.tile;
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width(), pages[s.tile]->ImageRect.width());
    }
    // Page 0 was the last one loaded, so it would be a hit here if it had not been forgotten.
    storage->ForgetPageBitmap(pages[0]->GetId());
    EXPECT_FALSE(storage->GetPageBitmap(tiles->GetTile(0), bitmap));
}

TEST_F(ThumbnailImageStorageTest, TheLoaderThreadsHandPicturesBackAndAreWaitedForWhenTheStorageGoes)
{
    for (int i = 0; i < 6; ++i)
        NewA4Page();
    // The tiles refer to the storage, so they have to go before it is replaced.
    const auto showWithThreads = [this] {
        tiles.reset();
        storage = std::make_unique<CThumbnailImageStorage>(host, CreateThumbnailLoader());
        tiles = std::make_unique<CPageTiles>(*storage);
        tiles->SetBatch(batch);
        tiles->Layout(0, {300, 400}, 1200);
        for (int32_t i = 0; i < tiles->GetCount(); ++i)
            tiles->GetTile(i)->RequestImage();
    };
    showWithThreads();
    QDeadlineTimer deadline(60000);
    // LoadNext also answers true while the loader is full, so IsLoading has to be false as well
    // before everything is done. Processing events lets the threads' pictures arrive, and the
    // deadline ends the loop if one never does.
    while ((!storage->LoadNext() || storage->IsLoading()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(storage->GetReadyCount(), 6);

    // Pictures still being made when the view goes are waited for and thrown away with their files.
    for (int32_t i = 0; i < tiles->GetCount(); ++i)
        RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(tiles->GetTile(i)->GetItem()->Id, PageFileTinyThumbnail));
    showWithThreads();
    // No events are processed here, so finished pictures are not handed over and the storage still
    // counts as loading afterwards.
    while (!storage->LoadNext()) {
    }
    EXPECT_TRUE(storage->IsLoading());
    tiles.reset();
    storage.reset();
    QCoreApplication::processEvents();
    const QString folder = FileSystem::GetDrivePath(GetWorkspaceItemFilePath(1, PageFileTinyThumbnail));
    EXPECT_EQ(QDir(folder).entryList({u"*.part"_s}, QDir::Files | QDir::Hidden), QStringList());
}
