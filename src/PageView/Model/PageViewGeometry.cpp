/*
 * Computes, as plain functions over rectangles, how pages are sized, placed and found in the page
 * view. A scale gives a page count, ChooseGrid and GetFitTileSize turn that into a tile size, and
 * LayoutTiles writes the tile rectangles that the total size, hit testing, navigation and drop
 * positions then read. Those readers depend on the layout being current, with tiles of one size in
 * row order. HitTest is the shared lookup behind both navigation and insertion. The only state
 * kept between calls is held by the caller, such as the zoom state. Ratios are compared and
 * applied in integers.
 */
#include "PageView/Model/PageViewGeometry.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/RoundDiv.h"

#include <cmath>

namespace PageViewGeometry
{
namespace
{
// floor((p + q / 2) / q) for q > 0, the rounding of a zoom step.
int32_t RoundZoom(int64_t p, int64_t q)
{
    // C++ division truncates towards zero, so negative values need their own branch to round down:
    // p = -35, q = 4 gives n = -33 and -(36 / 4) = -9, where plain division would give -8.
    // Negative p occurs for a tile smaller than its margins.
    const int64_t n = p + q / 2;
    return int32_t(n >= 0 ? n / q : -((-n + q - 1) / q));
}

// a / b < c / d for positive denominators.
bool Less(int64_t a, int64_t b, int64_t c, int64_t d)
{
    // Cross-multiplying in 64 bits avoids both rounding and floating point; the direction of the
    // comparison holds only while b and d are positive.
    return a * d < c * b;
}
} // namespace

int32_t GetPagesPerScreen(int32_t scale)
{
    // Indexed by scale, so the order must match the Scale values. Single and Zoom both show one
    // page, which lets GetFitTileSize give the same size for either.
    static constexpr int32_t pages[] = {24, 8, 4, 2, 1, 1};
    PY_ASSERT(scale >= Scale::Tiny && scale <= Scale::Zoom);
    return pages[scale];
}

int32_t GetLargerThumbnailScale(int32_t scale)
{
    PY_ASSERT(scale <= Scale::Single);
    return scale + 1;
}

int32_t GetSmallerThumbnailScale(int32_t scale)
{
    PY_ASSERT(scale > Scale::Tiny);
    return scale - 1;
}

QSize ChooseGrid(int32_t pages, int32_t width, int32_t height)
{
    // Collects every columns-by-rows factoring, ordered by rising column count: for 4 pages 1x4,
    // 2x2, 4x1. The second loop mirrors the pairs in reverse and skips a square, which would
    // otherwise appear twice.
    CArray<QSize> pairs;
    for (int32_t i = 1; int64_t(i) * i <= pages; ++i) {
        if (pages % i == 0)
            pairs.Add(QSize(i, pages / i));
    }
    for (int32_t i = pairs.GetSize() - 1; i >= 0; --i) {
        if (pairs[i].width() != pairs[i].height())
            pairs.Add(QSize(pairs[i].height(), pairs[i].width()));
    }
    PY_ASSERT(!pairs.IsEmpty());

    // The best scale as the fraction bestNum / bestDen; 0 to start with.
    int64_t bestNum = 0;
    int64_t bestDen = 1;
    int32_t best = -1;
    for (int32_t i = 0; i < pairs.GetSize(); ++i) {
        const int32_t columns = pairs[i].width();
        const int32_t rows = pairs[i].height();
        // Room left for one picture after the margins of all columns are taken off, held at 0 when
        // the margins alone fill the client.
        const int64_t freeWidth = std::max<int64_t>(0, int64_t(width) - 2 * MarginX * columns) / columns;
        const int64_t freeHeight = std::max<int64_t>(0, int64_t(height) - 2 * MarginY * rows) / rows;
        int64_t num = freeWidth;
        int64_t den = ReferencePageWidth;
        // The tighter direction decides the scale. For 2 pages in 800 by 600, 1x2 is limited by
        // height to 250/297 and 2x1 by width to 370/210, so two columns win.
        if (Less(freeHeight, ReferencePageHeight, num, den)) {
            num = freeHeight;
            den = ReferencePageHeight;
        }
        // The strict comparison keeps the earlier pair on a tie, that is the one with fewer
        // columns.
        if (Less(bestNum, bestDen, num, den)) {
            bestNum = num;
            bestDen = den;
            best = i;
        }
    }
    // No pair leaves any room for a picture, so only the client's shape decides: a single row when
    // it is wider than high, else a single column.
    if (best < 0)
        best = height < width ? pairs.GetSize() - 1 : 0;
    return pairs[best];
}

QSize GetFitTileSize(int32_t scale, QSize client)
{
    const int32_t width = std::max(0, client.width());
    const int32_t height = std::max(0, client.height());
    QSize tile(0, 0);
    QSize grid(1, 1);
    // An empty client skips the grid choice; the zero tile then falls through to the minimum size
    // below.
    if (width != 0 && height != 0) {
        grid = ChooseGrid(GetPagesPerScreen(scale), width, height);
        tile = QSize(width / grid.width(), height / grid.height());
    }
    if (tile.width() >= MinTileWidth && tile.height() >= MinTileHeight)
        return tile;
    // The chosen grid would make tiles too small, so it drops columns and rows until the minimum
    // fits. Scale Tiny in 300 by 300 chooses 6x4 with tiles of 50 by 75; it is cut to 3 columns
    // and 2 rows, giving 100 by 150. The remaining pages are reached by scrolling.
    const int32_t columns = std::max(1, std::min(grid.width(), width / MinTileWidth));
    const int32_t rows = std::max(1, std::min(grid.height(), height / MinTileHeight));
    return {std::max(MinTileWidth, width / columns), std::max(MinTileHeight, height / rows)};
}

QSize GetZoomStepSize(QSize tile, QSize client, bool in)
{
    const int64_t num = in ? 5 : 4;
    const int64_t den = in ? 4 : 5;
    // Only the picture area is scaled; the margins stay constant. A width of 430 zooms in to 400 *
    // 5 / 4 + 30 = 530.
    const int32_t width = RoundZoom(int64_t(tile.width() - 2 * MarginX) * num, den) + 2 * MarginX;
    const int32_t height = RoundZoom(int64_t(tile.height() - 2 * MarginY) * num, den) + 2 * MarginY;
    return {std::max(client.width(), width), std::max(client.height(), height)};
}

bool Zoom(CZoomState& state, bool in, QSize client, int64_t totalHeight)
{
    // Free zoom handles both directions once entered, and is entered only by zooming in from
    // Single. Zooming out from Single goes on to the fixed scales below.
    if ((in && state.scale == Scale::Single) || state.scale == Scale::Zoom) {
        if (state.scale == Scale::Zoom && in && totalHeight >= MaxZoomedTotalHeight)
            return false;
        const QSize fit = GetFitTileSize(state.scale, client);
        // Free zoom starts from the size Single shows, so the first step grows from what is on
        // screen; any older zoomed size is overwritten.
        if (state.scale == Scale::Single) {
            state.zoomedSize = fit;
            state.scale = Scale::Zoom;
        }
        const QSize next = GetZoomStepSize(state.zoomedSize, client, in);
        if (in) {
            if (next.width() > MaxZoomedSide || next.height() > MaxZoomedSide)
                return false;
            // When a step out is no larger than the fitted tile, free zoom has nothing left to add
            // and the scale returns to Single.
            state.zoomedSize = next;
        } else if (fit.width() >= next.width() && fit.height() >= next.height()) {
            state.scale = Scale::Single;
        } else {
            state.zoomedSize = next;
        }
        return true;
    }
    if (!in && state.scale == Scale::Tiny)
        return false;
    // The checks above keep both helpers within their asserted ranges: Single never gets here
    // zooming in, nor Tiny zooming out.
    state.scale = in ? GetLargerThumbnailScale(state.scale) : GetSmallerThumbnailScale(state.scale);
    return true;
}

void LayoutTiles(CArray<CViewRect>& tiles, int32_t from, QSize tileSize, int32_t clientWidth)
{
    if (tiles.IsEmpty())
        return;
    // An index outside the list is clamped, so a negative one lays out everything. The walk back
    // to the row's first tile relies on the earlier tiles holding valid rectangles.
    int32_t start = std::clamp(from, 0, tiles.GetSize() - 1);
    while (start > 0 && tiles[start].left > 0)
        --start;
    // Continues at the right edge of the preceding tile; the loop then wraps if no room is left in
    // that row.
    QPoint position(0, 0);
    if (start > 0)
        position = QPoint(tiles[start - 1].right, tiles[start - 1].top);
    for (int32_t i = start; i < tiles.GetSize(); ++i) {
        // The first tile never wraps, so it stays at the origin even when wider than the client.
        // With tiles of 100 by 150 in a width of 300, the fourth would end at 400 and moves to (0,
        // 150).
        if (i > 0 && position.x() + tileSize.width() > clientWidth)
            position = QPoint(0, position.y() + tileSize.height());
        tiles[i] = CViewRect::FromPointSize(position, tileSize);
        position.rx() += tileSize.width();
    }
}

QSize GetTotalSize(const CArray<CViewRect>& tiles, int32_t clientWidth)
{
    if (tiles.IsEmpty())
        return {0, 0};
    const int32_t tileWidth = tiles[0].Width();
    PY_ASSERT(tileWidth > 0);
    // Counts the columns that fit, not those filled: one tile of 300 in a client of 1000 still
    // gives a width of 900. A tile wider than the client counts as one column.
    const int32_t columns = std::max(1, clientWidth / tileWidth);
    return {columns * tileWidth, tiles[tiles.GetSize() - 1].bottom};
}

int32_t HitTest(const CArray<CViewRect>& tiles, QSize totalSize, QPoint point)
{
    if (!CViewRect::FromPointSize({0, 0}, totalSize).Contains(point))
        return -1;
    for (int32_t i = 0; i < tiles.GetSize(); ++i) {
        if (tiles[i].Contains(point))
            return i;
    }
    return -1;
}

QSize GetLineSizes(QSize tileSize, QSize client)
{
    // Steps by whole rows while a row fits into the client, otherwise by a tenth of the client
    // height, so that a tall tile can be read in parts. Neither size falls below 1.
    const int32_t vertical =
        client.height() >= tileSize.height() ? tileSize.height() : std::max(1, client.height() / 10);
    return {std::max(1, client.width() / 10), std::max(1, vertical)};
}

int32_t SnapThumbPosition(int32_t position, int32_t tileHeight, int32_t lastTileTop)
{
    if (tileHeight <= 0)
        return position;
    const int32_t lastRow = lastTileTop / tileHeight;
    // Rounds to the nearest row: with a height of 150, position 70 goes to 0 and 80 to 150.
    const int32_t row = (tileHeight / 2 + position) / tileHeight;
    return tileHeight * std::min(row, lastRow);
}

CViewRect GetLoadingRect(const CViewRect& visible, bool forward, QSize totalSize)
{
    CViewRect rect = visible;
    if (forward)
        rect.bottom += visible.Height();
    else
        rect.top -= visible.Height();
    return rect.Intersected(CViewRect::FromPointSize({0, 0}, totalSize));
}

bool IsTileDrawn(const CViewRect& tile, const CViewRect& visible, const CViewRect& clip, bool freeZoom)
{
    if (!tile.Intersects(clip))
        return false;
    // The centre rule applies only to tiles that fit; a larger tile can fill the view while its
    // centre lies outside it.
    if (!freeZoom && tile.Height() <= visible.Height() && tile.Width() <= visible.Width())
        return visible.Contains(tile.Centre());
    return true;
}

int32_t GetScrollToTile(const CViewRect& tile, const CViewRect& visible)
{
    // The top edge is tested first, so a tile sticking out on both sides is aligned by its top. A
    // negative result scrolls up.
    if (tile.top < visible.top)
        return tile.top - visible.top;
    if (tile.bottom > visible.bottom)
        return tile.bottom - visible.bottom;
    return 0;
}

int32_t FindNavigationTarget(NavigationKey key, const CArray<CViewRect>& tiles, QSize totalSize, int32_t focus,
                             int32_t clientHeight)
{
    if (tiles.IsEmpty())
        return -1;
    const int32_t first = 0;
    const int32_t last = tiles.GetSize() - 1;
    if (focus < 0) {
        switch (key) {
        case NavigationKey::PageDown:
        case NavigationKey::Home:
        case NavigationKey::Down:
        case NavigationKey::Right:
            return first;
        default:
            return last;
        }
    }
    PY_ASSERT(focus <= last);
    const CViewRect& f = tiles[focus];
    // At least one tile height, so that a page step always leaves the current row even in a very
    // low client.
    const int32_t h = std::max(clientHeight, f.Height());
    const auto at = [&](int32_t x, int32_t y) { return HitTest(tiles, totalSize, QPoint(x, y)); };
    // A probe may miss because the last row is short or the step passes the end. The last tile is
    // then used, but only if it lies lower than the focus; otherwise there is no move. With 5
    // tiles in 3 columns, Down from tile 2 finds nothing below and goes to tile 4.
    const auto orLastBelow = [&](int32_t target) {
        return target >= 0 ? target : (tiles[last].bottom > f.bottom ? last : -1);
    };
    const auto orFirstAbove = [&](int32_t target) {
        return target >= 0 ? target : (tiles[first].top < f.top ? first : -1);
    };
    switch (key) {
    case NavigationKey::PageDown:
        return orLastBelow(at(f.left + NavigationProbe, f.top + h));
    case NavigationKey::PageUp:
        // With h equal to the tile height this is the pixel just above the tile.
        return orFirstAbove(at(f.left + NavigationProbe, f.bottom - h - 1));
    case NavigationKey::Home:
        return at(NavigationProbe, f.top + NavigationProbe);
    case NavigationKey::End: {
        // The tile before the next row's first one ends the current row; without a next row that
        // is the last tile.
        const int32_t below = at(NavigationProbe, f.bottom + NavigationProbe);
        return below >= 0 ? below - 1 : last;
    }
    case NavigationKey::Up:
        return orFirstAbove(at(f.left + NavigationProbe, f.top - NavigationProbe));
    case NavigationKey::Down:
        return orLastBelow(at(f.left + NavigationProbe, f.bottom + NavigationProbe));
    case NavigationKey::Right:
        return focus < last ? focus + 1 : -1;
    case NavigationKey::Left:
        // Gives -1 from the first tile, which already means no target.
        return focus - 1;
    }
    PY_INTERNAL_ERROR();
}

bool RectsTouch(const CViewRect& a, const CViewRect& b)
{
    // Default rectangles are refused, so callers must filter them out beforehand.
    PY_ASSERT(a != CViewRect{} && b != CViewRect{});
    if (a.IsEmpty())
        return b.Contains(a.TopLeft());
    if (b.IsEmpty())
        return a.Contains(b.TopLeft());
    return a.Intersects(b);
}

CArray<int32_t> GetRubberBandToggles(const CArray<CViewRect>& images, const CArray<bool>& selected, bool ctrl,
                                     const CViewRect& oldBand, const CViewRect& newBand, QSize dragThreshold)
{
    PY_ASSERT(images.GetSize() == selected.GetSize());
    CArray<int32_t> toggles;
    for (int32_t i = 0; i < images.GetSize(); ++i) {
        const CViewRect& image = images[i];
        // Shrinking by the drag size means the band must reach that far into a picture before it
        // counts.
        const CViewRect shrunk{image.left + dragThreshold.width(), image.top + dragThreshold.height(),
                               image.right - dragThreshold.width(), image.bottom - dragThreshold.height()};
        if (shrunk == CViewRect{})
            continue;
        const bool before = RectsTouch(shrunk, oldBand);
        const bool after = RectsTouch(shrunk, newBand);
        // Only crossing the band's edge toggles a page. Without Ctrl the current selection is
        // checked, so a page already in the wanted state is left alone; with Ctrl, entering and
        // then leaving restores it.
        if ((before && !after && (selected[i] || ctrl)) || (!before && after && (!selected[i] || ctrl)))
            toggles.Add(i);
    }
    return toggles;
}

CInsertPosition GetInsertPosition(const CArray<CViewRect>& tiles, const CArray<CTilePlace>& places, QSize totalSize,
                                  QPoint point)
{
    PY_ASSERT(tiles.GetSize() == places.GetSize());
    CInsertPosition position;
    position.tile = HitTest(tiles, totalSize, point);
    if (position.tile >= 0) {
        const CViewRect& tile = tiles[position.tile];
        const CTilePlace& place = places[position.tile];
        // The tile's halves choose the side, and the inner part of a document's outer tiles then
        // refines it. On a document's first tile from 0 to 200, x = 5 stays Before and x = 50
        // becomes DocumentStart.
        position.kind = point.x() < tile.Centre().x() ? InsertMark::Before : InsertMark::After;
        if (place.inDocument) {
            if (position.kind == InsertMark::Before && place.firstOfDocument &&
                point.x() > tile.left + DocumentEdgeZone)
                position.kind = InsertMark::DocumentStart;
            else if (position.kind == InsertMark::After && place.lastOfDocument &&
                     point.x() < tile.right - DocumentEdgeZone)
                position.kind = InsertMark::DocumentEnd;
        }
        return position;
    }
    position.kind = InsertMark::After;
    if (tiles.IsEmpty())
        return position;
    // Beside a row the mark goes after that row's last tile, found as the one before the first
    // tile starting below the point. Points below or above all tiles get the last tile.
    if (point.y() < totalSize.height()) {
        for (int32_t i = 0; i < tiles.GetSize(); ++i) {
            if (tiles[i].top > point.y()) {
                if (i > 0) {
                    position.tile = i - 1;
                    return position;
                }
                break;
            }
        }
    }
    position.tile = tiles.GetSize() - 1;
    return position;
}

CInsertPosition RestrictForDocuments(const CInsertPosition& position, const CTilePlace& place)
{
    if (position.tile < 0 || !place.inDocument)
        return position;
    // Marks inside a document or between its pages fall through to the empty position, which
    // refuses the drop.
    if ((position.kind == InsertMark::Before && place.firstOfDocument) ||
        (position.kind == InsertMark::After && place.lastOfDocument))
        return position;
    return {};
}

namespace
{
QSize Room(const CViewRect& tile)
{
    return {tile.Width() - 2 * MarginX, tile.Height() - 2 * MarginY};
}

CViewRect AtLeastOnePixel(CViewRect rect)
{
    // Only an exactly zero side grows; an inverted rectangle is left as it is.
    if (rect.right == rect.left)
        ++rect.right;
    if (rect.bottom == rect.top)
        ++rect.bottom;
    return rect;
}
} // namespace

QPoint PageToTile(const CViewRect& page, const CViewRect& tile, QPoint point)
{
    PY_ASSERT(!page.IsEmpty());
    const QSize room = Room(tile);
    if (room.width() <= 0 || room.height() <= 0)
        return tile.Centre();
    // The scale num / den: the smaller of room width / page width and room height / page height.
    int64_t num = room.width();
    int32_t den = page.Width();
    if (Less(room.height(), page.Height(), num, den)) {
        num = room.height();
        den = page.Height();
    }
    // Scales the offset from the centre, so the centres coincide. For a page 2100 wide in a tile
    // of 240 by 400 at 0, x = 0 gives 120 - 1050 * 210 / 2100 = 15, the margin.
    const QPoint d = page.Centre() - point;
    return tile.Centre() - QPoint(RoundDiv(d.x() * num, den), RoundDiv(d.y() * num, den));
}

QPoint TileToPage(const CViewRect& page, const CViewRect& tile, QPoint point)
{
    PY_ASSERT(!page.IsEmpty());
    const QSize room = Room(tile);
    if (room.width() <= 0 || room.height() <= 0)
        return page.Centre();
    // The larger of page width / room width and page height / room height.
    int64_t num = page.Width();
    int32_t den = room.width();
    // The larger ratio here is the inverse of the smaller one in PageToTile, so both use the same
    // limiting side. Points in the margins map outside the page.
    if (Less(num, den, page.Height(), room.height())) {
        num = page.Height();
        den = room.height();
    }
    const QPoint d = tile.Centre() - point;
    return page.Centre() - QPoint(RoundDiv(d.x() * num, den), RoundDiv(d.y() * num, den));
}

CViewRect PageRectToTile(const CViewRect& page, const CViewRect& tile, const CViewRect& rect)
{
    const QPoint topLeft = PageToTile(page, tile, {rect.left, rect.top});
    const QPoint bottomRight = PageToTile(page, tile, {rect.right, rect.bottom});
    return AtLeastOnePixel({topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y()});
}

CViewRect TileRectToPage(const CViewRect& page, const CViewRect& tile, const CViewRect& rect)
{
    const QPoint topLeft = TileToPage(page, tile, {rect.left, rect.top});
    const QPoint bottomRight = TileToPage(page, tile, {rect.right, rect.bottom});
    CViewRect result = AtLeastOnePixel({topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y()});
    // Moving comes before cutting, so the size survives at the left and top: -100 to 300 becomes 0
    // to 400, and only an excess at the right or bottom is lost.
    result = result.Translated(std::max(0, -result.left), std::max(0, -result.top));
    return result.Intersected(page);
}

CViewRect GetImageRect(const CViewRect& page, const CViewRect& tile)
{
    const QSize size = PageRectToTile(page, tile, page).Size();
    const QPoint centre = tile.Centre();
    // Halving loses a pixel of an odd size, 105 becoming 104, and would make a size of 1 empty
    // without the correction.
    const CViewRect centred = AtLeastOnePixel({centre.x() - size.width() / 2, centre.y() - size.height() / 2,
                                               centre.x() + size.width() / 2, centre.y() + size.height() / 2});
    return centred.Intersected(tile.Inflated(-MarginX, -MarginY));
}

bool IsSmallImage(const CViewRect& image)
{
    return image.Width() <= ThumbnailWidth && image.Height() <= ThumbnailHeight;
}

CViewRect GetInsertMarkRect(int32_t kind, const CViewRect* tile, int32_t tileHeight)
{
    PY_ASSERT(kind != InsertMark::None);
    if (!tile)
        return {1, 0, 7, tileHeight};
    // Before and After straddle the tile's edge, while the document marks lie inside it, starting
    // where the drop zone does: for a tile from 0 to 240, Before covers -3 to 3 and DocumentStart
    // 10 to 14.
    const CViewRect base{tile->left + DocumentEdgeZone, tile->top + 20, tile->right - DocumentEdgeZone,
                         tile->bottom - 20};
    switch (kind) {
    case InsertMark::Before:
        return {tile->left - 3, base.top, tile->left + 3, base.bottom};
    case InsertMark::After:
        return {tile->right - 3, base.top, tile->right + 3, base.bottom};
    case InsertMark::DocumentStart:
        return {base.left, base.top, base.left + 4, base.bottom};
    case InsertMark::DocumentEnd:
        return {base.right - 4, base.top, base.right, base.bottom};
    }
    PY_INTERNAL_ERROR();
}
} // namespace PageViewGeometry
