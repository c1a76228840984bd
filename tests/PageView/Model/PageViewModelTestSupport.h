#pragma once

#include "PageView/Model/PageThumbnail.h"
#include "PageView/Model/PageTiles.h"
#include "PageView/Model/ThumbnailImageStorage.h"
#include "Shared/AppSettings.h"
#include "Workspace/PageTestSupport.h"

#include <QList>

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
        storage = std::make_unique<CThumbnailImageStorage>(host);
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

    // Steps the storage until it has nothing left, at most `limit` steps; the number of steps taken.
    int32_t LoadAll(int32_t limit = 10000)
    {
        int32_t steps = 0;
        while (steps < limit) {
            ++steps;
            if (storage->LoadNext())
                break;
        }
        return steps;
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
    std::unique_ptr<CThumbnailImageStorage> storage;
    std::unique_ptr<CPageTiles> tiles;
};
