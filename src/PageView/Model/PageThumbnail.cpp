/*
 * Ties a page to its cell in the view. SetTileRect stores the cell and derives the picture's
 * rectangle from it; the mapping methods, the band and the icon position all rest on these
 * rectangles, so they mean nothing before the first layout. Pictures come through a node queued in
 * the shared storage, while Erase and Crop convert their rectangle to page coordinates and change
 * the page itself. Whether the item has a parent decides if the tile is a placeholder, which
 * affects its key, its pictures and who deletes the item.
 */
#include "PageView/Model/PageThumbnail.h"

#include "PageView/Model/PageViewGeometry.h"
#include "PageView/Model/ThumbnailImageNode.h"
#include "PageView/Model/ThumbnailImageStorage.h"
#include "Platform/Objects/CheckedCast.h"
#include "Services/Settings/AppSettings.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/Workspace.h"

namespace
{
// The band ends this far above the tile's bottom, and is shortened this much where it ends.
constexpr int32_t BandBottomInset = 15;
constexpr int32_t BandEndInset = 5;
constexpr int32_t LabelStripHeight = PageViewGeometry::MarginY - 5;

bool IsZoomScale()
{
    return GetAppSettings().ThumbnailScale == PageViewGeometry::Scale::Zoom;
}
} // namespace

CPageThumbnail::CPageThumbnail(CPage* item, CThumbnailImageStorage* storage)
    : m_item(item), m_storage(storage), m_modificationNumber(item->ModificationNumber)
{
}

// A parentless item counts as a placeholder and is deleted here, after its bitmap is freed. The
// parent is looked up at this moment, so a real page must still be in the tree when its tile goes,
// or it would be deleted too.
CPageThumbnail::~CPageThumbnail()
{
    delete m_node;
    m_item->FreeThumbnailBitmap();
    if (!m_item->Parent())
        delete m_item;
}

CWorkspaceItem* CPageThumbnail::GetKeyItem() const
{
    if (IsPlaceholder())
        return GetDocument();
    return m_item;
}

CDocument* CPageThumbnail::GetDocument() const
{
    return m_item->GetDocument();
}

bool CPageThumbnail::IsPlaceholder() const
{
    return !m_item->Parent();
}

void CPageThumbnail::SetTileRect(const CViewRect& rect)
{
    m_tileRect = rect;
    UpdateImageRect();
}

CViewRect CPageThumbnail::GetPageRect() const
{
    const QRect& r = m_item->ImageRect;
    // QRect::right() is left + width - 1, while this rectangle's right edge is exclusive: left 0
    // and width 100 must give 100, not 99. The same holds for the bottom.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CPageThumbnail::UpdateImageRect()
{
    // An empty page rectangle means the size is not known yet; the picture then takes the whole
    // cell less its margins.
    const CViewRect page = GetPageRect();
    m_imageRect = page.IsEmpty() ? m_tileRect.Inflated(-PageViewGeometry::MarginX, -PageViewGeometry::MarginY)
                                 : PageViewGeometry::GetImageRect(page, m_tileRect);
}

bool CPageThumbnail::IsImageSmall() const
{
    return PageViewGeometry::IsSmallImage(m_imageRect);
}

// The order of the tests matters: a page outside the server's documents gives 2 even if it is new
// or changed, and a new page gives 1 even if it was changed since.
int32_t CPageThumbnail::GetServerStateIcon() const
{
    if (IsPlaceholder() || m_item->GetBatch()->QVTaskID == -1)
        return -1;
    const CDocument* document = GetDocument();
    if (!document || document->QVDocumentID == -1 || document->IsRescanConfirmed())
        return 2;
    if (m_item->QVPageID == -1)
        return 1;
    if (m_item->ModificationNumber > 0)
        return 0;
    return -1;
}

QPoint CPageThumbnail::GetServerStateIconPosition(const CViewRect& number, QSize icon) const
{
    // The icon's bottom stands 2 below the picture's, but its top never rises above the middle of
    // the tile. Across, it stays left of the number and starts at least 2 left of the picture,
    // unless the tile's edge stops it: number at 60, icon 16 wide and picture at 30 give min(44,
    // 28) = 28.
    const int32_t y = std::max(m_imageRect.bottom + 2 - icon.height(), m_tileRect.Centre().y());
    const int32_t x = std::max(std::min(number.left - icon.width(), m_imageRect.left - 2), m_tileRect.left);
    return {x, y};
}

CViewRect CPageThumbnail::GetDocumentBandRect(const CPageThumbnail* previous, const CPageThumbnail* next) const
{
    CDocument* document = GetDocument();
    if (!document)
        return {};
    CViewRect band = m_tileRect;
    band.bottom -= BandBottomInset;
    // Neighbours join only within one row, told by equal tops. A document that wraps is therefore
    // inset at the row's end and again at the start of the next row.
    const auto joins = [&](const CPageThumbnail* other) {
        return other && other->GetDocument() == document && other->m_tileRect.top == m_tileRect.top;
    };
    if (!joins(previous))
        band.left += BandEndInset;
    if (!joins(next))
        band.right -= BandEndInset;
    return band;
}

bool CPageThumbnail::IsOnLabelStrip(QPoint point, const CPageThumbnail* previous, const CPageThumbnail* next) const
{
    if (!GetDocument())
        return false;
    CViewRect strip = GetDocumentBandRect(previous, next);
    strip.bottom = std::min(strip.bottom, strip.top + LabelStripHeight);
    return strip.Contains(point);
}

QPoint CPageThumbnail::PageToTile(QPoint point) const
{
    return PageViewGeometry::PageToTile(GetPageRect(), m_tileRect, point);
}

QPoint CPageThumbnail::TileToPage(QPoint point) const
{
    return PageViewGeometry::TileToPage(GetPageRect(), m_tileRect, point);
}

CViewRect CPageThumbnail::TileRectToPage(const CViewRect& rect) const
{
    return PageViewGeometry::TileRectToPage(GetPageRect(), m_tileRect, rect);
}

// Can be called repeatedly: a tile with a node queues again only when its picture has outgrown the
// small size and the node holds just a finished preview. That node leaves its list before it is
// queued for the full picture. Missing images, the zoom scale and placeholders get no node.
void CPageThumbnail::RequestImage()
{
    if (m_item->IsImageMissing || IsZoomScale() || IsPlaceholder())
        return;
    if (!m_node) {
        m_node = new CThumbnailImageNode(this, IsImageSmall());
        m_storage->Enqueue(m_node, false);
        return;
    }
    if (!IsImageSmall() && m_node->PreviewOnly && !m_node->Preview.isNull()) {
        m_node->LeaveList();
        m_node->PreviewOnly = false;
        m_storage->Enqueue(m_node, false);
    }
}

void CPageThumbnail::ReloadImage()
{
    delete m_node;
    if (!m_item->IsImageMissing && !IsZoomScale() && !IsPlaceholder()) {
        m_node = new CThumbnailImageNode(this, IsImageSmall());
        m_storage->Enqueue(m_node, true);
    }
    // Recorded even when no picture is requested, so the tile counts as up to date with the page.
    m_modificationNumber = m_item->ModificationNumber;
}

void CPageThumbnail::Erase(const CViewRect& rect)
{
    Transform(PageTransformKind::Erase, rect);
}

void CPageThumbnail::Crop(const CViewRect& rect)
{
    Transform(PageTransformKind::Crop, rect);
}

void CPageThumbnail::Transform(int32_t kind, const CViewRect& rect)
{
    // Both corners lie in the tile, its right and bottom edges included.
    const auto inTile = [&](int32_t x, int32_t y) {
        return x >= m_tileRect.left && x <= m_tileRect.right && y >= m_tileRect.top && y <= m_tileRect.bottom;
    };
    PY_ASSERT(inTile(rect.left, rect.top) && inTile(rect.right, rect.bottom));
    // A rectangle that maps to nothing on the page ends here, without a change or a save.
    const CViewRect page = TileRectToPage(rect);
    if (page == CViewRect{})
        return;
    CPageTransformParams params;
    params.Rect = {page.left, page.top, page.right, page.bottom};
    CWorkspace* workspace = CheckedCast<CWorkspace>(m_item->GetBatch()->Parent());
    m_item->Transform(kind, params, false);
    // Reached only when the transformation did not throw, so a failed one is not saved from here.
    workspace->Save();
}
