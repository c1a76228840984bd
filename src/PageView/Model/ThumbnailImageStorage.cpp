/*
 * Moves thumbnail nodes through four lists: pending preview, pending scale, preview only and
 * ready. LoadNext picks a pending node whose tile meets the loading rectangle and gives a job for
 * it to the loader; Finish later takes the pictures out of the job and passes the node on. The
 * list a node is in serves as its state, so it has to leave one before it joins the next.
 * MakeReady and Evict hold the last two lists to their limits by pushing out the first node.
 * Full-size page bitmaps live apart in a small array, the most recently used one last.
 */
#include "PageView/Model/ThumbnailImageStorage.h"

#include "PageView/Model/PageThumbnail.h"
#include "PageView/Model/PageViewGeometry.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/RoundDiv.h"
#include "Services/Settings/AppSettings.h"
#include "Workspace/Items/Page.h"

CThumbnailImageStorage::CThumbnailImageStorage(IThumbnailStorageHost& host, std::unique_ptr<IThumbnailLoader> loader)
    : m_host(host), m_loader(std::move(loader))
{
    PY_ASSERT(m_loader);
}

CThumbnailImageStorage::~CThumbnailImageStorage() = default;

int32_t CThumbnailImageStorage::ComputeReadyCapacity(QSize tile)
{
    PY_ASSERT(tile.width() > 0 && tile.height() > 0);
    // A 160 x 160 tile gives 10485760 / 25600 = 409 pictures. The tile's area is multiplied in 64
    // bits so that a large tile cannot overflow. A tile with more pixels than the budget gives 0,
    // which MakeReady raises to 1.
    return int32_t(int64_t(1280) * 8 * 1024 / (int64_t(tile.width()) * tile.height()));
}

int64_t CThumbnailImageStorage::GetMemoryBytes() const
{
    int64_t bytes = 0;
    for (const CThumbnailNodeList* list : {&m_pendingPreview, &m_pendingScale, &m_previewOnly, &m_ready}) {
        for (const CThumbnailImageNode* node : list->GetNodes())
            bytes += node->GetMemoryBytes();
    }
    for (const CPageBitmapEntry& entry : m_pageBitmaps)
        bytes += entry.bitmap.sizeInBytes();
    return bytes;
}

void CThumbnailImageStorage::Enqueue(CThumbnailImageNode* node, bool urgent)
{
    PY_ASSERT(node && !node->GetList());
    // The node joins the list first because MakeJob reads the stage from it.
    m_pendingPreview.Append(node);
    CPageThumbnail* tile = node->GetTile();
    if (urgent && tile->GetTileRect().Intersects(m_host.GetLoadingRect())) {
        // The urgent path bypasses the loader, so m_running stays untouched. The local pointer
        // keeps the job alive until Finish is through; Finish may delete the node, which must not
        // be used afterwards.
        const std::shared_ptr<CThumbnailJob> job = MakeJob(node);
        job->Run();
        Finish(*job);
        return;
    }
    m_host.StartImageTimer();
}

bool CThumbnailImageStorage::LoadNext()
{
    if (m_pendingPreview.IsEmpty() && m_pendingScale.IsEmpty())
        return true;
    if (GetAppSettings().ThumbnailScale == PageViewGeometry::Scale::Zoom) {
        // The free zoom draws on full-size pages, so waiting nodes are discarded. Deleting a node
        // takes it out of its list, which is what ends these loops.
        while (CThumbnailImageNode* node = m_pendingScale.GetFirst())
            delete node;
        while (CThumbnailImageNode* node = m_pendingPreview.GetFirst())
            delete node;
        return true;
    }
    // Answering true stops the timer although nodes may still wait; the callback in Start sets it
    // going again once a job has come back.
    if (m_running >= m_loader->GetCapacity())
        return true;
    const CViewRect loading = m_host.GetLoadingRect();
    if (CThumbnailImageNode* node = FindFirstVisible(m_pendingPreview, loading))
        Start(node);
    else if (CThumbnailImageNode* scaled = FindFirstVisible(m_pendingScale, loading))
        Start(scaled);
    return !CanStart();
}

// Looks at free room and at nodes without a job, not at the loading rectangle. A node outside it
// still counts until a walk of FindFirstVisible reaches and removes it.
bool CThumbnailImageStorage::CanStart() const
{
    if (m_running >= m_loader->GetCapacity())
        return false;
    for (const CThumbnailNodeList* list : {&m_pendingPreview, &m_pendingScale}) {
        for (const CThumbnailImageNode* node : list->GetNodes()) {
            if (!node->GetJob())
                return true;
        }
    }
    return false;
}

// Nodes whose job runs stay where they are; the walk passes over them.
CThumbnailImageNode* CThumbnailImageStorage::FindFirstVisible(CThumbnailNodeList& list, const CViewRect& loading)
{
    // Walks a copy, since the loop body takes nodes out of the list. Evict may delete a node too,
    // but one from the preview-only list, which this copy does not hold.
    for (CThumbnailImageNode* node : list.GetNodes()) {
        if (node->GetTile()->GetTileRect().Intersects(loading)) {
            if (node->GetJob())
                continue;
            return node;
        }
        // The tile has left the loading rectangle: a node with a preview is kept for it, one
        // without has nothing worth keeping. This also holds while its job runs, whose result is
        // then ignored.
        if (node->Preview.isNull())
            delete node;
        else
            Evict(node);
    }
    return nullptr;
}

std::shared_ptr<CThumbnailJob> CThumbnailImageStorage::MakeJob(CThumbnailImageNode* node)
{
    const bool preview = node->GetList() == &m_pendingPreview;
    PY_ASSERT(preview || node->GetList() == &m_pendingScale);
    // A preview already there was kept by a node that now wants its scaled picture too.
    const bool wantPreview = preview && node->Preview.isNull();
    auto job = std::make_shared<CThumbnailJob>(node, *node->GetTile()->GetItem(), wantPreview, !node->PreviewOnly,
                                               node->GetTile()->GetTileRect());
    // The node gets a plain pointer only; whoever holds the returned pointer keeps the job alive.
    node->SetJob(job.get());
    return job;
}

void CThumbnailImageStorage::Start(CThumbnailImageNode* node)
{
    std::shared_ptr<CThumbnailJob> job = MakeJob(node);
    ++m_running;
    // Taken before the job is moved away. The callback relies on the loader keeping the job alive
    // until the call is over.
    CThumbnailJob* finished = job.get();
    m_loader->Start(std::move(job), [this, finished] {
        // Counted down before CanStart, which would otherwise take the freed place as occupied,
        // and also for a job whose node is gone.
        --m_running;
        Finish(*finished);
        if (CanStart())
            m_host.StartImageTimer();
    });
}

void CThumbnailImageStorage::Finish(CThumbnailJob& job)
{
    CThumbnailImageNode* node = job.Node;
    if (!node)
        return;
    // Cleared before the result is examined, so that a node whose result is refused below can be
    // started again from its pending list.
    node->SetJob(nullptr);
    CPageThumbnail* tile = node->GetTile();
    if (!job.Previews.Apply(*tile->GetItem())) {
        // The page has other files now; its change notification renews the tile's request.
        return;
    }
    if (node->GetList() == &m_pendingPreview)
        FinishPreview(node, job);
    else
        FinishScaledImage(node, job);
}

void CThumbnailImageStorage::DropNode(CThumbnailImageNode* node)
{
    // The tile is fetched first because the node is gone after the delete.
    CPageThumbnail* tile = node->GetTile();
    delete node;
    tile->UpdateImageRect();
    m_host.InvalidateTile(tile);
}

void CThumbnailImageStorage::FinishPreview(CThumbnailImageNode* node, CThumbnailJob& job)
{
    CPageThumbnail* tile = node->GetTile();
    if (node->Preview.isNull()) {
        node->Preview = job.Previews.Tiny;
        if (node->Preview.isNull()) {
            DropNode(node);
            return;
        }
    } else {
        PY_ASSERT(!node->PreviewOnly);
    }
    // Evict puts the node into the preview-only list, so the check of the list at the end passes
    // it by.
    if (node->PreviewOnly) {
        Evict(node);
    } else {
        node->LeaveList();
        m_pendingScale.Append(node);
    }
    tile->UpdateImageRect();
    m_host.InvalidateTile(tile);
    // The same decoded page brought the scaled picture.
    if (node->GetList() == &m_pendingScale)
        FinishScaledImage(node, job);
}

void CThumbnailImageStorage::FinishScaledImage(CThumbnailImageNode* node, CThumbnailJob& job)
{
    CPageThumbnail* tile = node->GetTile();
    if (job.Scaled.isNull()) {
        DropNode(node);
        return;
    }
    // The page may have told its size only now. A picture made for another size waits for the next one.
    tile->UpdateImageRect();
    // Compares the target the job worked for, not the size of Scaled, which is fitted into that
    // target and may be smaller. On a mismatch the node stays in the pending scale list without a
    // job and gets a new one.
    if (job.Target != tile->GetImageRect().Size())
        return;
    node->Scaled = job.Scaled;
    MakeReady(node);
    m_host.InvalidateTile(tile);
}

void CThumbnailImageStorage::MakeReady(CThumbnailImageNode* node)
{
    PY_ASSERT(node && !node->PreviewOnly && !node->Preview.isNull() && !node->Scaled.isNull());
    // -1 means not computed since the last layout; the first tile to become ready sets the
    // capacity for the others.
    if (m_readyCapacity == -1)
        m_readyCapacity = std::max(1, ComputeReadyCapacity(node->GetTile()->GetTileRect().Size()));
    PY_ASSERT(m_ready.GetCount() <= m_readyCapacity);
    node->LeaveList();
    m_ready.Append(node);
    // The list may exceed its capacity by one just here. With a capacity of 1 the new picture
    // stays and the earlier one goes.
    if (m_ready.GetCount() > m_readyCapacity)
        Evict(m_ready.GetFirst());
}

void CThumbnailImageStorage::Evict(CThumbnailImageNode* node)
{
    PY_ASSERT(node && !node->Preview.isNull() && m_previewOnly.GetCount() <= PreviewOnlyLimit);
    node->LeaveList();
    node->PreviewOnly = true;
    node->Scaled = QImage();
    m_previewOnly.Append(node);
    // With 1024 nodes in the list, the next one pushes out the first, and its tile loses its
    // preview as well.
    if (m_previewOnly.GetCount() > PreviewOnlyLimit)
        delete m_previewOnly.GetFirst();
}

void CThumbnailImageStorage::OnLayoutChanged()
{
    // The free zoom leaves the lists alone; LoadNext discards the pending nodes there.
    if (GetAppSettings().ThumbnailScale == PageViewGeometry::Scale::Zoom)
        return;
    m_pageBitmaps.DeleteAt(0, m_pageBitmaps.GetSize());
    for (CThumbnailImageNode* node : m_pendingPreview.GetNodes()) {
        if (node->Preview.isNull())
            delete node;
        else
            Evict(node);
    }
    for (CThumbnailNodeList* list : {&m_pendingScale, &m_ready}) {
        for (CThumbnailImageNode* node : list->GetNodes())
            Evict(node);
    }
    m_readyCapacity = -1;
}

bool CThumbnailImageStorage::GetPageBitmap(CPageThumbnail* tile, const QImage*& bitmap)
{
    bitmap = nullptr;
    CPage* page = tile->GetItem();
    const int32_t id = page->GetId();
    CPageBitmapEntry entry;
    bool cached = false;
    for (int32_t i = 0; i < m_pageBitmaps.GetSize(); ++i) {
        if (m_pageBitmaps[i].pageId == id) {
            // A hit is taken out and added again at the end, so the front holds the page unused
            // for longest. With a limit of 2 and pages A, B: asking for A gives B, A; asking for C
            // then drops B and leaves A, C.
            entry = std::move(m_pageBitmaps[i]);
            m_pageBitmaps.DeleteAt(i);
            cached = true;
            break;
        }
    }
    if (!cached) {
        const CPtr<Image::IImage> image = page->GetImage();
        if (!image)
            return false;
        entry.pageId = id;
        entry.bitmap = Image::CreateImageServices()->CreateBitmap(*image);
        tile->UpdateImageRect();
    }
    PY_ASSERT(!entry.bitmap.isNull());
    m_pageBitmaps.Add(std::move(entry));
    if (m_pageBitmaps.GetSize() > PageBitmapLimit)
        m_pageBitmaps.DeleteAt(0);
    // Points into the array, so it is good only until the next call that changes the page bitmaps.
    bitmap = &m_pageBitmaps[m_pageBitmaps.GetSize() - 1].bitmap;
    return cached;
}

void CThumbnailImageStorage::ForgetPageBitmap(int32_t pageId)
{
    // GetPageBitmap takes an entry out before adding it again, so a page has at most one and the
    // search can end at the first match.
    for (int32_t i = 0; i < m_pageBitmaps.GetSize(); ++i) {
        if (m_pageBitmaps[i].pageId == pageId) {
            m_pageBitmaps.DeleteAt(i);
            return;
        }
    }
}
