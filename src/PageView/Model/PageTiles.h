#pragma once

#include "PageView/Model/PageViewGeometry.h"
#include "Platform/Objects/Array.h"
#include "Workspace/Items/WorkspaceItem.h"

#include <QHash>

class CBatch;
class CPage;
class CPageThumbnail;
class CThumbnailImageStorage;

// The page view's tiles in display order: one per page of the shown batch, one per empty document (a
// placeholder page), following the batch's tree; the index finds the tile of a page, or of an empty
// document by the document. The notifications of the workspace change the list incrementally; each
// answers from which tile the layout must be redone.
class CPageTiles
{
public:
    // What a change asks of the layout: redo it from tile `from`, or only the total size (-1).
    struct CRelayout
    {
        int32_t from = -1;
    };

    explicit CPageTiles(CThumbnailImageStorage& storage);
    CPageTiles(const CPageTiles&) = delete;
    CPageTiles& operator=(const CPageTiles&) = delete;
    ~CPageTiles();

    CBatch* GetBatch() const { return m_batch; }
    int32_t GetCount() const { return m_tiles.GetSize(); }
    bool IsEmpty() const { return m_tiles.IsEmpty(); }
    CPageThumbnail* GetTile(int32_t index) const { return m_tiles[index]; }
    int32_t IndexOf(const CPageThumbnail* tile) const;
    CPageThumbnail* GetPrevious(const CPageThumbnail* tile) const;
    CPageThumbnail* GetNext(const CPageThumbnail* tile) const;
    // The tile of a page, or of an empty document by the document; null when there is none.
    CPageThumbnail* Find(CWorkspaceItem* key) const { return m_index.value(key, nullptr); }
    CPageThumbnail* GetFocus() const { return m_focus; }
    void SetFocus(CPageThumbnail* tile) { m_focus = tile; }

    // Drops every tile and makes the tiles of the batch (none for null).
    void SetBatch(CBatch* batch);
    // The item whose tile follows an item's tile; null at the end.
    static CWorkspaceItem* GetNextDisplayItem(CWorkspaceItem* item);

    CRelayout OnPagesRemoved(const CWorkspaceItemArray& pages);
    CRelayout OnDocumentsRemoved(const CWorkspaceItemArray& documents);
    CRelayout OnPagesAdded(const CWorkspaceItemArray& pages);
    CRelayout OnDocumentsAdded(const CWorkspaceItemArray& documents);
    // Documents that became empty get a placeholder, documents that got pages lose theirs.
    CRelayout OnDocumentsChanged(const CWorkspaceItemArray& documents);

    // Places the tiles from the row of tile `from`.
    void Layout(int32_t from, QSize tileSize, int32_t clientWidth);
    QSize GetTotalSize(int32_t clientWidth) const;
    CArray<CViewRect> GetTileRects() const;
    // The tile at a point in document coordinates, or null.
    CPageThumbnail* HitTest(QPoint point, QSize totalSize) const;
    // Each tile's place in its document, for drops.
    CArray<PageViewGeometry::CTilePlace> GetTilePlaces() const;

private:
    // The pages and placeholders of documents, in display order.
    CArray<CPage*> CollectDisplayItems(const CWorkspaceItemArray& children);
    int32_t InsertTiles(const CArray<CPage*>& items);
    void DeleteTile(CPageThumbnail* tile);
    CRelayout RemoveTiles(const CArray<CPageThumbnail*>& tiles);
    void CheckBatch(const CWorkspaceItemArray& items) const;

    CThumbnailImageStorage& m_storage;
    CBatch* m_batch = nullptr;
    CArray<CPageThumbnail*> m_tiles;
    QHash<CWorkspaceItem*, CPageThumbnail*> m_index;
    CPageThumbnail* m_focus = nullptr;
};
