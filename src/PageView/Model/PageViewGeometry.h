#pragma once

#include "PageView/Model/ViewRect.h"
#include "Platform/Objects/Array.h"

#include <QPoint>
#include <QSize>

#include <cstdint>

// The page view's geometry, free of windows: the scales, the size of a tile for a client size, zoom
// steps, placing tiles in rows, hit testing, keyboard navigation between tiles, insertion positions for
// drops and the rubber band's selection rule. Tiles are handed in display order as their rectangles in
// document coordinates (the origin at the first tile's top-left corner).
namespace PageViewGeometry
{
// The values of the ThumbnailScale setting.
namespace Scale
{
enum : int32_t
{
    Tiny = 0,
    Small = 1,
    Medium = 2,
    Large = 3,
    Single = 4,
    Zoom = 5
};
}

constexpr int32_t MarginX = 15;
constexpr int32_t MarginY = 25;
constexpr int32_t ReferencePageWidth = 210;
constexpr int32_t ReferencePageHeight = 297;
constexpr int32_t ThumbnailWidth = 106;
constexpr int32_t ThumbnailHeight = 150;
constexpr int32_t MinTileWidth = ThumbnailWidth / 2 + 2 * MarginX;
constexpr int32_t MinTileHeight = ThumbnailHeight / 2 + 2 * MarginY;
constexpr int32_t MaxZoomedSide = 64000;
constexpr int64_t MaxZoomedTotalHeight = 100000000;
// How far in from a document's outer tile edge a drop goes into the document rather than beside it.
constexpr int32_t DocumentEdgeZone = 10;
// How far from a tile's edge the navigation keys probe for the neighbouring tile.
constexpr int32_t NavigationProbe = 5;

// Pages per screen of a scale; a scale outside 0 to 5 is an internal error.
int32_t GetPagesPerScreen(int32_t scale);
int32_t GetLargerThumbnailScale(int32_t scale);
int32_t GetSmallerThumbnailScale(int32_t scale);

// Columns (width) by rows (height) for n pages in a client of width by height.
QSize ChooseGrid(int32_t pages, int32_t width, int32_t height);
QSize GetFitTileSize(int32_t scale, QSize client);
// One zoom step from a tile size; never smaller than the client.
QSize GetZoomStepSize(QSize tile, QSize client, bool in);

// The scale and the zoomed tile size, which a zoom step changes together.
struct CZoomState
{
    int32_t scale = Scale::Tiny;
    QSize zoomedSize;
    bool operator==(const CZoomState&) const = default;
};
// One zoom step in or out; false when nothing changed that needs a new layout.
bool Zoom(CZoomState& state, bool in, QSize client, int64_t totalHeight);

// Places the tiles from the row of tile `from` (0 for all) to the end, in rows no wider than the client
// (a tile wider than the client stands alone in its row).
void LayoutTiles(CArray<CViewRect>& tiles, int32_t from, QSize tileSize, int32_t clientWidth);
QSize GetTotalSize(const CArray<CViewRect>& tiles, int32_t clientWidth);
// The first tile holding the point, or -1; -1 also outside (0, 0) to the total size.
int32_t HitTest(const CArray<CViewRect>& tiles, QSize totalSize, QPoint point);
// Horizontal and vertical scroll line sizes.
QSize GetLineSizes(QSize tileSize, QSize client);
// A thumb position moved to the top of a whole row, never past the last tile's row.
int32_t SnapThumbPosition(int32_t position, int32_t tileHeight, int32_t lastTileTop);
// Where thumbnails load first: the visible rectangle and one client height ahead in the direction of
// movement, within the laid-out extent.
CViewRect GetLoadingRect(const CViewRect& visible, bool forward, QSize totalSize);
// Outside free zoom a tile that fits into the visible rectangle is drawn only when its centre is in it.
bool IsTileDrawn(const CViewRect& tile, const CViewRect& visible, const CViewRect& clip, bool freeZoom);
// The vertical scroll amount that brings the tile into view.
int32_t GetScrollToTile(const CViewRect& tile, const CViewRect& visible);

// The navigation keys.
enum class NavigationKey
{
    PageUp,
    PageDown,
    End,
    Home,
    Left,
    Up,
    Right,
    Down
};
// The tile the key moves the focus to from tile `focus` (-1 for none), or -1.
int32_t FindNavigationTarget(NavigationKey key, const CArray<CViewRect>& tiles, QSize totalSize, int32_t focus,
                             int32_t clientHeight);

// Whether a rectangle touches another; an empty one counts by its top-left corner.
bool RectsTouch(const CViewRect& a, const CViewRect& b);
// The pages to toggle when the rubber band moves from oldBand to newBand: pages entering the band are
// selected, pages leaving it deselected; with Ctrl both toggle. images are the tiles' image
// rectangles (only of pages in the tree), dragThreshold the system's drag size.
CArray<int32_t> GetRubberBandToggles(const CArray<CViewRect>& images, const CArray<bool>& selected, bool ctrl,
                                     const CViewRect& oldBand, const CViewRect& newBand, QSize dragThreshold);

// A tile's place in its document, for drops.
struct CTilePlace
{
    bool inDocument = false;
    bool firstOfDocument = false;
    bool lastOfDocument = false;
};
// The kinds of insertion mark.
namespace InsertMark
{
enum : int32_t
{
    None = 0,
    Before = 1,
    After = 2,
    DocumentStart = 3,
    DocumentEnd = 4
};
}
struct CInsertPosition
{
    int32_t tile = -1;
    int32_t kind = InsertMark::None;
    bool operator==(const CInsertPosition&) const = default;
};
CInsertPosition GetInsertPosition(const CArray<CViewRect>& tiles, const CArray<CTilePlace>& places, QSize totalSize,
                                  QPoint point);
// While documents are dragged only the outer edges of a document count.
CInsertPosition RestrictForDocuments(const CInsertPosition& position, const CTilePlace& place);
// Between page image pixels (page: (0, 0, width, height), not empty) and document coordinates of a tile
// whose picture is scaled to fit inside the tile's margins, centred. A tile with no room inside its
// margins maps every point to the page's centre.
QPoint PageToTile(const CViewRect& page, const CViewRect& tile, QPoint point);
QPoint TileToPage(const CViewRect& page, const CViewRect& tile, QPoint point);
CViewRect PageRectToTile(const CViewRect& page, const CViewRect& tile, const CViewRect& rect);
// Cut to the page; a rectangle starting left of or above the page is moved to start at its edge.
CViewRect TileRectToPage(const CViewRect& page, const CViewRect& tile, const CViewRect& rect);
// Where the page's picture lies in the tile: centred, cut to the tile less its margins.
CViewRect GetImageRect(const CViewRect& page, const CViewRect& tile);
// A picture that a preview serves well enough.
bool IsSmallImage(const CViewRect& image);

// The rectangle of a shown mark (tile -1 only for the mark in an empty batch).
CViewRect GetInsertMarkRect(int32_t kind, const CViewRect* tile, int32_t tileHeight);
} // namespace PageViewGeometry
