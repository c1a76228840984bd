#pragma once

#include "PageView/Model/ThumbnailImageNode.h"
#include "PageView/Model/ThumbnailLoader.h"
#include "PageView/Model/ViewRect.h"
#include "Platform/Objects/Array.h"

#include <QImage>

#include <cstdint>
#include <memory>

class CPageThumbnail;

// What the thumbnail storage needs of the page view.
class IThumbnailStorageHost
{
public:
    virtual ~IThumbnailStorageHost() = default;
    // Where tiles load first, in document coordinates.
    virtual CViewRect GetLoadingRect() const = 0;
    // (Re)starts the loading timer, which calls LoadNext until it answers true; also when a picture came
    // back and more can be started.
    virtual void StartImageTimer() = 0;
    virtual void InvalidateTile(CPageThumbnail* tile) = 0;
};

// The pictures behind the page view's tiles: for each tile a tiny preview first, then the page scaled to
// the tile's image rectangle, tiles in the loading rectangle first. Each timer tick starts one stage of one
// node on the loader, as long as the loader has room; the pictures come back between ticks. Memory is
// bounded by the number of scaled pictures (about eight 1280 by 1024 screens of tiles), of nodes that
// keep only their preview (1024), and of full-size pages kept for the zoomed scale (2).
class CThumbnailImageStorage
{
public:
    static constexpr int32_t PreviewOnlyLimit = 1024;
    static constexpr int32_t PageBitmapLimit = 2;

    CThumbnailImageStorage(IThumbnailStorageHost& host, std::unique_ptr<IThumbnailLoader> loader);
    CThumbnailImageStorage(const CThumbnailImageStorage&) = delete;
    CThumbnailImageStorage& operator=(const CThumbnailImageStorage&) = delete;
    ~CThumbnailImageStorage();

    // A node of a tile that is in no list; an urgent node of a tile in the loading rectangle is loaded at
    // once, both stages, on the calling thread.
    void Enqueue(CThumbnailImageNode* node, bool urgent);
    // Starts one stage of one node; true when nothing more can be started now.
    bool LoadNext();
    // While pictures are being made.
    bool IsLoading() const { return m_running > 0; }
    // The tiles were placed anew: every scaled picture is dropped, previews are kept.
    void OnLayoutChanged();
    // The full-size picture of the tile's page for the zoomed scale; true when it was cached already. A
    // page without an image gives false and a null picture.
    bool GetPageBitmap(CPageThumbnail* tile, const QImage*& bitmap);
    void ForgetPageBitmap(int32_t pageId);

    // For the view's tests and benchmark: the lists and the memory held.
    int32_t GetPendingPreviewCount() const { return m_pendingPreview.GetCount(); }
    int32_t GetPendingScaleCount() const { return m_pendingScale.GetCount(); }
    int32_t GetPreviewOnlyCount() const { return m_previewOnly.GetCount(); }
    int32_t GetReadyCount() const { return m_ready.GetCount(); }
    int32_t GetReadyCapacity() const { return m_readyCapacity; }
    int64_t GetMemoryBytes() const;

    // 1280 x 8 x 1024 / (tile width x tile height).
    static int32_t ComputeReadyCapacity(QSize tile);

private:
    struct CPageBitmapEntry
    {
        int32_t pageId = -1;
        QImage bitmap;
    };

    CThumbnailImageNode* FindFirstVisible(CThumbnailNodeList& list, const CViewRect& loading);
    bool CanStart() const;
    std::shared_ptr<CThumbnailJob> MakeJob(CThumbnailImageNode* node);
    void Start(CThumbnailImageNode* node);
    void Finish(CThumbnailJob& job);
    void FinishPreview(CThumbnailImageNode* node, CThumbnailJob& job);
    void FinishScaledImage(CThumbnailImageNode* node, CThumbnailJob& job);
    void DropNode(CThumbnailImageNode* node);
    void MakeReady(CThumbnailImageNode* node);
    void Evict(CThumbnailImageNode* node);

    IThumbnailStorageHost& m_host;
    // Destroyed after the lists, so that jobs still running outlive the nodes that point at them.
    std::unique_ptr<IThumbnailLoader> m_loader;
    int32_t m_running = 0;
    CThumbnailNodeList m_pendingPreview;
    CThumbnailNodeList m_pendingScale;
    CThumbnailNodeList m_previewOnly;
    CThumbnailNodeList m_ready;
    int32_t m_readyCapacity = -1;
    CArray<CPageBitmapEntry> m_pageBitmaps;
};
