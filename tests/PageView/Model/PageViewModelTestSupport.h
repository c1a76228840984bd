#pragma once

#include "PageView/Model/PageThumbnail.h"
#include "PageView/Model/PageTiles.h"
#include "PageView/Model/ThumbnailImageStorage.h"
#include "Services/Settings/AppSettings.h"
#include "Workspace/PageTestSupport.h"

#include <QList>

#include <functional>
#include <memory>

// The page view's side of the storage: a loading rectangle the test moves, and what the storage asked.
class CFakeStorageHost : public IThumbnailStorageHost
{
public:
    CViewRect GetLoadingRect() const override { return loading; }
    void StartImageTimer() override { ++timerStarts; }
    void InvalidateTile(CPageThumbnail* tile) override { invalidated << tile; }

    CViewRect loading{0, 0, 1 << 30, 1 << 30};
    int32_t timerStarts = 0;
    QList<CPageThumbnail*> invalidated;
};

// Runs the storage's jobs on the test's thread when the test says so.
class CManualThumbnailLoader : public IThumbnailLoader
{
public:
    int32_t GetCapacity() const override { return capacity; }
    void Start(std::shared_ptr<CThumbnailJob> job, std::function<void()> done) override
    {
        queued.append({std::move(job), std::move(done)});
    }
    // Runs the jobs started so far and hands them back; how many there were.
    int32_t Finish()
    {
        const auto jobs = std::exchange(queued, {});
        for (const auto& [job, done] : jobs) {
            job->Run();
            done();
        }
        return int32_t(jobs.size());
    }

    int32_t capacity = 1;
    QList<QPair<std::shared_ptr<CThumbnailJob>, std::function<void()>>> queued;
};

// A workspace with a batch of pages with real image files, and a storage and tile list over a fake view.
class PageViewModelTest : public PageImageTest
{
protected:
    void SetUp() override
    {
        PageImageTest::SetUp();
        SetAppSettings(&settings);
    }
    void TearDown() override
    {
        tiles.reset();
        storage.reset();
        SetAppSettings(nullptr);
        PageImageTest::TearDown();
    }

    CPageTiles& ShowBatch(QSize tileSize = {150, 266}, int32_t clientWidth = 1200)
    {
        auto manual = std::make_unique<CManualThumbnailLoader>();
        loader = manual.get();
        storage = std::make_unique<CThumbnailImageStorage>(host, std::move(manual));
        tiles = std::make_unique<CPageTiles>(*storage);
        tiles->SetBatch(batch);
        tiles->Layout(0, tileSize, clientWidth);
        return *tiles;
    }

    // An A4-shaped colour page with a real image file.
    CPage* NewA4Page(CWorkspaceItem* parent = nullptr, int32_t width = 248)
    {
        return NewImagePage(Pattern(Image::CT_Color, width, width * 3508 / 2480), parent);
    }

    // Steps the storage and finishes its jobs until it has nothing left, at most `limit` steps.
    void LoadAll(int32_t limit = 10000)
    {
        for (int32_t steps = 0; steps < limit; ++steps) {
            const bool idle = storage->LoadNext();
            if (loader->Finish() == 0 && idle)
                return;
        }
        ADD_FAILURE() << "the storage did not finish";
    }

    // Names of the tiles' key items in display order; a placeholder as "[document]".
    QStringList Order() const
    {
        QStringList names;
        for (int32_t i = 0; i < tiles->GetCount(); ++i) {
            const CPageThumbnail* tile = tiles->GetTile(i);
            names << (tile->IsPlaceholder() ? u'[' + tile->GetKeyItem()->GetName() + u']'
                                            : tile->GetKeyItem()->GetName());
        }
        return names;
    }

    CAppSettings settings;
    CFakeStorageHost host;
    CManualThumbnailLoader* loader = nullptr;
    std::unique_ptr<CThumbnailImageStorage> storage;
    std::unique_ptr<CPageTiles> tiles;
};
