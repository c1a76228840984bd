#include "PageView/Model/ThumbnailImageStorage.h"

#include "PageView/Model/PageThumbnail.h"
#include "PageView/Model/PageViewGeometry.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/RoundDiv.h"
#include "Shared/AppSettings.h"
#include "Workspace/Page.h"

namespace
{
QImage RenderPreview(CPage& page, bool tiny)
{
    const CPtr<Image::IImage> image = page.GetPreviewImage(tiny);
    if (!image)
        return {};
    return Image::CreateImageServices()->CreateBitmap(*image);
}
} // namespace

CThumbnailImageStorage::CThumbnailImageStorage(IThumbnailStorageHost& host) : m_host(host)
{
}

CThumbnailImageStorage::~CThumbnailImageStorage() = default;

int32_t CThumbnailImageStorage::ComputeReadyCapacity(QSize tile)
{
    PY_ASSERT(tile.width() > 0 && tile.height() > 0);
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
    m_pendingPreview.Append(node);
    CPageThumbnail* tile = node->GetTile();
    if (urgent && tile->GetTileRect().Intersects(m_host.GetLoadingRect())) {
        LoadPreview(node);
        // The node is gone when the page gave no preview.
        if (tile->GetImageNode() == node && !node->PreviewOnly)
            LoadScaledImage(node);
        return;
    }
    m_host.StartImageTimer();
}

bool CThumbnailImageStorage::LoadNext()
{
    if (m_pendingPreview.IsEmpty() && m_pendingScale.IsEmpty())
        return true;
    if (GetAppSettings().ThumbnailScale == PageViewGeometry::Scale::Zoom) {
        while (CThumbnailImageNode* node = m_pendingScale.GetFirst())
            delete node;
        while (CThumbnailImageNode* node = m_pendingPreview.GetFirst())
            delete node;
        return true;
    }
    const CViewRect loading = m_host.GetLoadingRect();
    if (CThumbnailImageNode* node = FindFirstVisible(m_pendingPreview, loading))
        LoadPreview(node);
    else if (CThumbnailImageNode* scaled = FindFirstVisible(m_pendingScale, loading))
        LoadScaledImage(scaled);
    return m_pendingPreview.IsEmpty() && m_pendingScale.IsEmpty();
}

CThumbnailImageNode* CThumbnailImageStorage::FindFirstVisible(CThumbnailNodeList& list, const CViewRect& loading)
{
    while (CThumbnailImageNode* node = list.GetFirst()) {
        if (node->GetTile()->GetTileRect().Intersects(loading))
            return node;
        if (node->Preview.isNull())
            delete node;
        else
            Evict(node);
    }
    return nullptr;
}

void CThumbnailImageStorage::DropNode(CThumbnailImageNode* node)
{
    CPageThumbnail* tile = node->GetTile();
    delete node;
    tile->UpdateImageRect();
    m_host.InvalidateTile(tile);
}

void CThumbnailImageStorage::LoadPreview(CThumbnailImageNode* node)
{
    PY_ASSERT(node->GetList() == &m_pendingPreview);
    CPageThumbnail* tile = node->GetTile();
    if (node->Preview.isNull()) {
        node->Preview = RenderPreview(*tile->GetItem(), true);
        if (node->Preview.isNull()) {
            DropNode(node);
            return;
        }
    } else {
        PY_ASSERT(!node->PreviewOnly);
    }
    if (node->PreviewOnly) {
        Evict(node);
    } else {
        node->LeaveList();
        m_pendingScale.Append(node);
    }
    tile->UpdateImageRect();
    m_host.InvalidateTile(tile);
}

void CThumbnailImageStorage::LoadScaledImage(CThumbnailImageNode* node)
{
    PY_ASSERT(node->GetList() == &m_pendingScale);
    CPageThumbnail* tile = node->GetTile();
    const QSize target = tile->GetImageRect().Size();
    const QImage full = RenderPreview(*tile->GetItem(), false);
    if (full.isNull() || target.isEmpty()) {
        DropNode(node);
        return;
    }
    // The smaller of target width / w and target height / h.
    int64_t num = target.width();
    int32_t den = full.width();
    if (int64_t(target.height()) * full.width() < int64_t(target.width()) * full.height()) {
        num = target.height();
        den = full.height();
    }
    const QSize size(std::max(1, RoundDiv(full.width() * num, den)), std::max(1, RoundDiv(full.height() * num, den)));
    node->Scaled = full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    MakeReady(node);
    m_host.InvalidateTile(tile);
}

void CThumbnailImageStorage::MakeReady(CThumbnailImageNode* node)
{
    PY_ASSERT(node && !node->PreviewOnly && !node->Preview.isNull() && !node->Scaled.isNull());
    if (m_readyCapacity == -1)
        m_readyCapacity = std::max(1, ComputeReadyCapacity(node->GetTile()->GetTileRect().Size()));
    PY_ASSERT(m_ready.GetCount() <= m_readyCapacity);
    node->LeaveList();
    m_ready.Append(node);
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
    if (m_previewOnly.GetCount() > PreviewOnlyLimit)
        delete m_previewOnly.GetFirst();
}

void CThumbnailImageStorage::OnLayoutChanged()
{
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
    bitmap = &m_pageBitmaps[m_pageBitmaps.GetSize() - 1].bitmap;
    return cached;
}

void CThumbnailImageStorage::ForgetPageBitmap(int32_t pageId)
{
    for (int32_t i = 0; i < m_pageBitmaps.GetSize(); ++i) {
        if (m_pageBitmaps[i].pageId == pageId) {
            m_pageBitmaps.DeleteAt(i);
            return;
        }
    }
}
