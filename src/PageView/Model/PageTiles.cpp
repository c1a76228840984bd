/*
 * Keeps the flat, ordered list of tiles in step with the tree of one batch, where each page has a
 * tile and each empty document a placeholder. The On... methods check the batch, then insert or
 * remove tiles and return the index from which the view must lay out again; Layout then assigns
 * the rectangles. An index from tree item to tile serves the lookups and must change together with
 * the list. Additions are reported once the items are in the tree, removals while they are still
 * in it.
 */
#include "PageView/Model/PageTiles.h"

#include "PageView/Model/PageThumbnail.h"
#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"

namespace
{
// Must give the same key as the tile's GetKeyItem, since tiles are entered under this one and
// removed under that one: the page itself, or the document of a parentless placeholder.
CWorkspaceItem* KeyOf(CPage* item)
{
    return item->Parent() ? static_cast<CWorkspaceItem*>(item) : item->GetDocument();
}
} // namespace

CPageTiles::CPageTiles(CThumbnailImageStorage& storage) : m_storage(storage)
{
}

CPageTiles::~CPageTiles()
{
    SetBatch(nullptr);
}

int32_t CPageTiles::IndexOf(const CPageThumbnail* tile) const
{
    for (int32_t i = 0; i < m_tiles.GetSize(); ++i) {
        if (m_tiles[i] == tile)
            return i;
    }
    return -1;
}

CPageThumbnail* CPageTiles::GetPrevious(const CPageThumbnail* tile) const
{
    const int32_t index = IndexOf(tile);
    return index > 0 ? m_tiles[index - 1] : nullptr;
}

CPageThumbnail* CPageTiles::GetNext(const CPageThumbnail* tile) const
{
    const int32_t index = IndexOf(tile);
    return index >= 0 && index + 1 < m_tiles.GetSize() ? m_tiles[index + 1] : nullptr;
}

// Null just empties the list, which the destructor uses. Deleting a tile touches its page, so the
// old batch's pages must still exist here.
void CPageTiles::SetBatch(CBatch* batch)
{
    m_focus = nullptr;
    for (CPageThumbnail* tile : m_tiles)
        delete tile;
    m_tiles.DeleteAt(0, m_tiles.GetSize());
    m_index.clear();
    m_batch = batch;
    if (!batch)
        return;
    CWorkspaceItemArray children;
    for (CWorkspaceItem* child = batch->First(); child; child = child->Next())
        children.Add(child);
    const CArray<CPage*> items = CollectDisplayItems(children);
    if (!items.IsEmpty())
        InsertTiles(items);
}

CArray<CPage*> CPageTiles::CollectDisplayItems(const CWorkspaceItemArray& children)
{
    CArray<CPage*> items;
    for (CWorkspaceItem* child : children) {
        if (child->GetType() == ItemType::Page) {
            items.Add(CheckedCast<CPage>(child));
        } else {
            PY_ASSERT(child->GetType() == ItemType::Document);
            CDocument* document = CheckedCast<CDocument>(child);
            // The new placeholder belongs to the caller until a tile is made for it; that tile
            // then owns and deletes it.
            if (!document->HasChildren())
                items.Add(new CEmptyDocumentPage(document));
            for (CWorkspaceItem* page = document->First(); page; page = page->Next())
                items.Add(CheckedCast<CPage>(page));
        }
    }
    return items;
}

// Returns the item whose tile follows in display order, as a key for Find, or null at the end. A
// placeholder or the last page of a document first steps up to the document. With document A
// holding pages 1 and 2, then empty document B, then page 3: after 2 comes B itself, after B's
// placeholder comes 3.
CWorkspaceItem* CPageTiles::GetNextDisplayItem(CWorkspaceItem* item)
{
    CPage* page = item->GetType() == ItemType::Page ? CheckedCast<CPage>(item) : nullptr;
    if (page && (!page->Parent() || (page->Parent()->GetType() == ItemType::Document && !page->Next())))
        item = page->GetDocument();
    CWorkspaceItem* next = item->Next();
    if (!next || !next->HasChildren())
        return next;
    PY_ASSERT(next->GetType() == ItemType::Document);
    return next->First();
}

// Inserts from last to first, each tile at the position of the one that follows it, so the result
// is the index of the first new tile. With tiles A, D and new items B, C, the follower of C is D
// at index 1; C and then B go in at 1, giving A, B, C, D. The items must be in tree order. If the
// last item's follower has no tile, the tiles are appended.
int32_t CPageTiles::InsertTiles(const CArray<CPage*>& items)
{
    PY_ASSERT(!items.IsEmpty());
    CWorkspaceItem* after = GetNextDisplayItem(items[items.GetSize() - 1]);
    int32_t position = after ? IndexOf(Find(after)) : m_tiles.GetSize();
    if (position < 0)
        position = m_tiles.GetSize();
    for (int32_t i = items.GetSize() - 1; i >= 0; --i) {
        CPage* item = items[i];
        if (i < items.GetSize() - 1) {
            CWorkspaceItem* next = GetNextDisplayItem(item);
            PY_ASSERT(next);
            // The items need not be adjacent: when another item lies between two of them, the
            // position is looked up again from that item's tile, which must exist.
            if (next != KeyOf(items[i + 1])) {
                position = IndexOf(Find(next));
                PY_ASSERT(position >= 0);
            }
        }
        CPageThumbnail* tile = new CPageThumbnail(item, &m_storage);
        m_tiles.InsertAt(tile, position);
        m_index.insert(KeyOf(item), tile);
    }
    return position;
}

void CPageTiles::DeleteTile(CPageThumbnail* tile)
{
    if (m_focus == tile)
        m_focus = nullptr;
    // The key comes from the tile and its item, so the entry is removed before the tile is
    // deleted.
    m_index.remove(tile->GetKeyItem());
    m_tiles.DeleteAt(IndexOf(tile));
    delete tile;
}

void CPageTiles::CheckBatch(const CWorkspaceItemArray& items) const
{
    PY_ASSERT(!items.IsEmpty() && items[0]->GetBatch() == m_batch);
}

// Expects the tiles in display order, because the neighbour before the first must survive to mark
// the place. Removing B and C from A, B, C, D gives 1; removing C and D gives -1, as nothing is
// left to move. Without a neighbour before, the result is 0.
CPageTiles::CRelayout CPageTiles::RemoveTiles(const CArray<CPageThumbnail*>& tiles)
{
    CPageThumbnail* before = GetPrevious(tiles[0]);
    for (CPageThumbnail* tile : tiles)
        DeleteTile(tile);
    if (!before)
        return {0};
    const int32_t index = IndexOf(before);
    return {index + 1 < m_tiles.GetSize() ? index + 1 : -1};
}

// Call it while the pages still have their parents: a tile takes a parentless page for its own
// placeholder and would delete it. All tiles are looked up before the first is deleted.
CPageTiles::CRelayout CPageTiles::OnPagesRemoved(const CWorkspaceItemArray& pages)
{
    CheckBatch(pages);
    CArray<CPageThumbnail*> tiles;
    for (CWorkspaceItem* page : pages) {
        CPageThumbnail* tile = Find(page);
        PY_ASSERT(tile);
        tiles.Add(tile);
    }
    return RemoveTiles(tiles);
}

CPageTiles::CRelayout CPageTiles::OnDocumentsRemoved(const CWorkspaceItemArray& documents)
{
    CheckBatch(documents);
    CArray<CPageThumbnail*> tiles;
    for (CWorkspaceItem* document : documents) {
        if (!document->HasChildren()) {
            CPageThumbnail* tile = Find(document);
            PY_ASSERT(tile);
            tiles.Add(tile);
        }
        for (CWorkspaceItem* page = document->First(); page; page = page->Next()) {
            CPageThumbnail* tile = Find(page);
            PY_ASSERT(tile);
            tiles.Add(tile);
        }
    }
    if (tiles.IsEmpty())
        return {-1};
    return RemoveTiles(tiles);
}

CPageTiles::CRelayout CPageTiles::OnPagesAdded(const CWorkspaceItemArray& pages)
{
    CheckBatch(pages);
    CArray<CPage*> items;
    for (CWorkspaceItem* page : pages)
        items.Add(CheckedCast<CPage>(page));
    // The position is found by walking the tree from the pages, so they must already be linked
    // into it.
    return {InsertTiles(items)};
}

CPageTiles::CRelayout CPageTiles::OnDocumentsAdded(const CWorkspaceItemArray& documents)
{
    CheckBatch(documents);
    const CArray<CPage*> items = CollectDisplayItems(documents);
    // Holds even for documents without pages, as each of them yields a placeholder.
    PY_ASSERT(!items.IsEmpty());
    return {InsertTiles(items)};
}

// Adds a placeholder to a document that lost its last page and drops it from one that gained
// pages; other documents are left alone. Going backwards leaves the restart at the foremost change
// when the documents come in tree order. It is kept as a tile, not an index, because later rounds
// shift the indexes.
CPageTiles::CRelayout CPageTiles::OnDocumentsChanged(const CWorkspaceItemArray& documents)
{
    CheckBatch(documents);
    CPageThumbnail* restart = nullptr;
    for (int32_t i = documents.GetSize() - 1; i >= 0; --i) {
        CDocument* document = CheckedCast<CDocument>(documents[i]);
        CPageThumbnail* own = Find(document);
        if (!own && !document->HasChildren()) {
            CArray<CPage*> items;
            items.Add(new CEmptyDocumentPage(document));
            restart = m_tiles[InsertTiles(items)];
        } else if (own && document->HasChildren()) {
            // The follower is taken first, since it cannot be found once its neighbour is gone.
            restart = GetNext(own);
            DeleteTile(own);
        }
    }
    return {restart ? IndexOf(restart) : -1};
}

// A negative start lays out from the first tile. Tiles before the start pass in their present
// rectangles, so those must already be right.
void CPageTiles::Layout(int32_t from, QSize tileSize, int32_t clientWidth)
{
    CArray<CViewRect> rects = GetTileRects();
    PageViewGeometry::LayoutTiles(rects, std::max(0, from), tileSize, clientWidth);
    for (int32_t i = 0; i < m_tiles.GetSize(); ++i) {
        // Unmoved tiles are skipped and do not recompute their picture's place here; a page whose
        // size changed needs UpdateImageRect.
        if (!(m_tiles[i]->GetTileRect() == rects[i]))
            m_tiles[i]->SetTileRect(rects[i]);
    }
}

QSize CPageTiles::GetTotalSize(int32_t clientWidth) const
{
    if (m_tiles.IsEmpty())
        return {0, 0};
    // The first and last tile stand for the whole list; with a single tile both are the same.
    CArray<CViewRect> ends{m_tiles[0]->GetTileRect(), m_tiles[m_tiles.GetSize() - 1]->GetTileRect()};
    return PageViewGeometry::GetTotalSize(ends, clientWidth);
}

CArray<CViewRect> CPageTiles::GetTileRects() const
{
    CArray<CViewRect> rects;
    rects.SetBufferSize(m_tiles.GetSize());
    for (const CPageThumbnail* tile : m_tiles)
        rects.Add(tile->GetTileRect());
    return rects;
}

CPageThumbnail* CPageTiles::HitTest(QPoint point, QSize totalSize) const
{
    if (m_tiles.IsEmpty() || !CViewRect::FromPointSize({0, 0}, totalSize).Contains(point))
        return nullptr;
    const int32_t index = PageViewGeometry::HitTest(GetTileRects(), totalSize, point);
    return index >= 0 ? m_tiles[index] : nullptr;
}

// One entry per tile, in list order. A placeholder is both first and last of its document, without
// asking for siblings, as it is not in the tree. A page directly in the batch keeps the default
// values.
CArray<PageViewGeometry::CTilePlace> CPageTiles::GetTilePlaces() const
{
    CArray<PageViewGeometry::CTilePlace> places;
    for (const CPageThumbnail* tile : m_tiles) {
        PageViewGeometry::CTilePlace place;
        if (tile->GetDocument()) {
            CPage* item = tile->GetItem();
            place.inDocument = true;
            place.firstOfDocument = tile->IsPlaceholder() || !item->Prev();
            place.lastOfDocument = tile->IsPlaceholder() || !item->Next();
        }
        places.Add(place);
    }
    return places;
}
