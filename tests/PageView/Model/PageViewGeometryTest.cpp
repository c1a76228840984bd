/*
 * Checks the page view's arithmetic on plain rectangles, with no window or workspace. The scale
 * and the client size give a tile size, the tile size gives the layout, and the layout then feeds
 * hit testing, scrolling, drawing, key navigation, rubber band selection and drop positions. The
 * last test maps points between page pixels and a tile. Most expectations are worked out by hand,
 * and -1 stands for no tile throughout.
 */
#include "PageView/Model/PageViewGeometry.h"

#include "Platform/Objects/Exceptions.h"

#include <gtest/gtest.h>

using namespace PageViewGeometry;

namespace
{
// Lays out the whole list from its first tile. LayoutTiles only fills rectangles that exist, so
// the array gets its size beforehand.
CArray<CViewRect> Tiles(int32_t count, QSize tile, int32_t clientWidth)
{
    CArray<CViewRect> tiles;
    tiles.SetSize(count);
    LayoutTiles(tiles, 0, tile, clientWidth);
    return tiles;
}
} // namespace

TEST(PageViewGeometryTest, GridAndFitTileSizeFollowTheClientAndTheScale)
{
    struct Case
    {
        int32_t scale;
        QSize client;
        QSize grid;
        QSize tile;
    };
    // Where there is room, the tile is the client divided by the grid: 1200 / 8 = 150 and 800 / 3
    // = 266. No tile gets smaller than 83 by 125. In the client of 50 by 800, 24 rows would be
    // only 33 high; six rows of at least 125 fit instead, which gives 800 / 6 = 133.
    const Case cases[] = {
        {Scale::Tiny, {1200, 800}, {8, 3}, {150, 266}},
        {Scale::Small, {1200, 800}, {4, 2}, {300, 400}},
        {Scale::Medium, {1200, 800}, {4, 1}, {300, 800}},
        {Scale::Large, {1200, 800}, {2, 1}, {600, 800}},
        {Scale::Single, {1200, 800}, {1, 1}, {1200, 800}},
        {Scale::Zoom, {1200, 800}, {1, 1}, {1200, 800}},
        // Every pair scores 0: the first pair, then the minimum width, one tile per row.
        {Scale::Tiny, {50, 800}, {1, 24}, {83, 133}},
        // No client: the minimum tile.
        {Scale::Tiny, {0, 0}, {1, 24}, {83, 125}},
        {Scale::Single, {0, 500}, {1, 1}, {83, 500}},
        // A wide, flat client that fits nothing takes the last pair.
        {Scale::Small, {2000, 40}, {8, 1}, {250, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.client.width() << "x" << c.client.height());
        // ChooseGrid is asked only for a client with an area, so the grids in the rows without one
        // are not compared.
        if (c.client.width() > 0 && c.client.height() > 0) {
            EXPECT_EQ(ChooseGrid(GetPagesPerScreen(c.scale), c.client.width(), c.client.height()), c.grid);
        }
        EXPECT_EQ(GetFitTileSize(c.scale, c.client), c.tile);
    }
    EXPECT_THROW(GetPagesPerScreen(6), CInternalError);
    EXPECT_THROW(GetPagesPerScreen(-1), CInternalError);
}

// The steps throw at either end instead of staying there, so a caller has to know that a further
// scale exists.
TEST(PageViewGeometryTest, ScaleStepsStopAtTheEnds)
{
    EXPECT_EQ(GetLargerThumbnailScale(Scale::Tiny), Scale::Small);
    EXPECT_EQ(GetLargerThumbnailScale(Scale::Single), Scale::Zoom);
    EXPECT_THROW(GetLargerThumbnailScale(Scale::Zoom), CInternalError);
    EXPECT_EQ(GetSmallerThumbnailScale(Scale::Zoom), Scale::Single);
    EXPECT_THROW(GetSmallerThumbnailScale(Scale::Tiny), CInternalError);
}

TEST(PageViewGeometryTest, ZoomStepsRoundAndNeverShrinkBelowTheClient)
{
    struct Case
    {
        QSize tile;
        QSize client;
        bool in;
        QSize result;
    };
    // Only the picture is scaled, while the margins of 30 across and 50 down stay fixed: 1200 - 30
    // = 1170 grows to 1463, and adding 30 gives 1493. Stepping out again gives 1463 * 4/5 =
    // 1170.4, rounded to 1170, and so exactly 1200. In the last row a picture height of 1 rounds
    // back to 1 and does not grow.
    const Case cases[] = {
        {{1200, 800}, {1200, 800}, true, {1493, 988}}, // 1170 * 5/4 = 1462.5 -> 1463; 750 * 5/4 = 937.5 -> 938
        {{1493, 988}, {1200, 800}, false, {1200, 800}},
        {{2000, 2000}, {100, 100}, false, {1606, 1610}}, // 1970 * 4/5 = 1576; 1950 * 4/5 = 1560
        {{33, 51}, {0, 0}, true, {34, 51}},              // 3 * 5/4 = 3.75 -> 4; 1 * 5/4 = 1.25 -> 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetZoomStepSize(c.tile, c.client, c.in), c.result) << c.tile.width();
}

TEST(PageViewGeometryTest, ZoomWalksTheScalesAndFreeZoom)
{
    const QSize client(1200, 800);
    const QSize fit = GetFitTileSize(Scale::Single, client);
    // With the fit size of 1200 by 800 this is 1493 by 988, the first size of the free zoom.
    const QSize stepIn = GetZoomStepSize(fit, client, true);
    struct Case
    {
        const char* name;
        CZoomState before;
        bool in;
        int64_t totalHeight;
        // The value Zoom returns: whether the tiles must be laid out again. It is false where the
        // state stays as it was.
        bool relayout;
        CZoomState after;
    };
    // Zooming out of the free zoom ends at Single once the step is back at the client's size, and
    // the old zoomed size stays in the state. From 3000 by 3000 the step gives 2406 by 2410, still
    // larger than the client, so the zoom goes on. A refused step leaves both scale and size
    // alone: a width of 60000 would have become about 75000.
    const Case cases[] = {
        {"out at tiny", {Scale::Tiny, {}}, false, 0, false, {Scale::Tiny, {}}},
        {"in at tiny", {Scale::Tiny, {}}, true, 0, true, {Scale::Small, {}}},
        {"out at single", {Scale::Single, {}}, false, 0, true, {Scale::Large, {}}},
        {"in at single", {Scale::Single, {}}, true, 0, true, {Scale::Zoom, stepIn}},
        {"in at zoom", {Scale::Zoom, stepIn}, true, 0, true, {Scale::Zoom, GetZoomStepSize(stepIn, client, true)}},
        {"out to single", {Scale::Zoom, stepIn}, false, 0, true, {Scale::Single, stepIn}},
        {"out stays zoomed", {Scale::Zoom, {3000, 3000}}, false, 0, true, {Scale::Zoom, {2406, 2410}}},
        {"in past the width limit", {Scale::Zoom, {60000, 900}}, true, 0, false, {Scale::Zoom, {60000, 900}}},
        {"in past the total height", {Scale::Zoom, stepIn}, true, MaxZoomedTotalHeight, false, {Scale::Zoom, stepIn}},
    };
    for (const Case& c : cases) {
        CZoomState state = c.before;
        EXPECT_EQ(Zoom(state, c.in, client, c.totalHeight), c.relayout) << c.name;
        EXPECT_EQ(state, c.after) << c.name;
    }
}

TEST(PageViewGeometryTest, TilesFillRowsAndTheTotalSizeFollows)
{
    // Two tiles of 100 fit into 250, as a third would end at 300.
    CArray<CViewRect> tiles = Tiles(5, {100, 150}, 250);
    const CViewRect expected[] = {
        {0, 0, 100, 150}, {100, 0, 200, 150}, {0, 150, 100, 300}, {100, 150, 200, 300}, {0, 300, 100, 450}};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(tiles[i], expected[i]) << i;
    // The width is that of the tiles, 200, not that of the client.
    EXPECT_EQ(GetTotalSize(tiles, 250), QSize(200, 450));

    // A tile wider than the client stands alone in its row.
    const CArray<CViewRect> wide = Tiles(2, {300, 100}, 250);
    EXPECT_EQ(wide[1], (CViewRect{0, 100, 300, 200}));
    EXPECT_EQ(GetTotalSize(wide, 250), QSize(300, 200));
    EXPECT_EQ(GetTotalSize(CArray<CViewRect>(), 250), QSize(0, 0));

    // Laying out from a tile redoes its row and those after it, as a layout from the start would.
    tiles.InsertAt(CViewRect{}, 3);
    // Copied before either layout, so both start from the same six rectangles. Tile 3 is the
    // second in its row, so the partial layout has to reach back to tile 2.
    CArray<CViewRect> whole = tiles;
    LayoutTiles(tiles, 3, {100, 150}, 250);
    LayoutTiles(whole, 0, {100, 150}, 250);
    for (int32_t i = 0; i < tiles.GetSize(); ++i)
        EXPECT_EQ(tiles[i], whole[i]) << i;
}

TEST(PageViewGeometryTest, HitTestScrollAndLoadingRectangles)
{
    const CArray<CViewRect> tiles = Tiles(5, {100, 150}, 250);
    const QSize total = GetTotalSize(tiles, 250);
    struct Hit
    {
        QPoint point;
        int32_t tile;
    };
    // Right and bottom edges belong to no tile: x 199 hits the second tile and 200 misses, y 449
    // hits the last one and 450 misses. The point at 150, 320 lies in the free place beside the
    // last tile.
    const Hit hits[] = {{{0, 0}, 0},     {{199, 149}, 1}, {{150, 320}, -1}, {{50, 449}, 4},
                        {{50, 450}, -1}, {{-1, 10}, -1},  {{200, 10}, -1}};
    for (const Hit& h : hits)
        EXPECT_EQ(HitTest(tiles, total, h.point), h.tile) << h.point.x() << "," << h.point.y();

    // A step sideways is a tenth of the client width. A step down is a whole row of 150 in a
    // client 400 high, but a tenth of the height, 10, in one only 100 high. Neither falls below 1,
    // or the scroll buttons would do nothing in a tiny client.
    EXPECT_EQ(GetLineSizes({100, 150}, {250, 400}), QSize(25, 150));
    EXPECT_EQ(GetLineSizes({100, 150}, {5, 100}), QSize(1, 10));
    EXPECT_EQ(GetLineSizes({100, 150}, {250, 5}), QSize(25, 1));

    // The thumb snaps to whole rows and never past the last tile's row.
    EXPECT_EQ(SnapThumbPosition(74, 150, 300), 0);
    // Half a row rounds up, so 75 of 150 goes on to the next row while 74 falls back.
    EXPECT_EQ(SnapThumbPosition(75, 150, 300), 150);
    EXPECT_EQ(SnapThumbPosition(5000, 150, 300), 300);
    // With a row height of 0 there is nothing to round to, and the position comes back unchanged,
    // even past the last row.
    EXPECT_EQ(SnapThumbPosition(5000, 0, 300), 5000);

    // Loading reaches from the visible part to the end of the tiles in the direction of scrolling:
    // down to 450 here, up to 0 in the next check.
    EXPECT_EQ(GetLoadingRect({0, 100, 200, 300}, true, total), (CViewRect{0, 100, 200, 450}));
    EXPECT_EQ(GetLoadingRect({0, 100, 200, 300}, false, total), (CViewRect{0, 0, 200, 300}));

    // The result is the smallest shift that shows the tile: up by 100 to its top, down by 450 -
    // 400 = 50 to its bottom, or 0 when it is in view already.
    EXPECT_EQ(GetScrollToTile({0, 0, 100, 150}, {0, 100, 250, 400}), -100);
    EXPECT_EQ(GetScrollToTile({0, 300, 100, 450}, {0, 100, 250, 400}), 50);
    EXPECT_EQ(GetScrollToTile({0, 150, 100, 300}, {0, 100, 250, 400}), 0);
}

TEST(PageViewGeometryTest, TilesFittingTheViewAreDrawnOnlyWithTheirCentreVisible)
{
    const CViewRect visible{0, 100, 300, 400};
    // Equal to the visible part, so that clipping has no influence on the results.
    const CViewRect clip = visible;
    EXPECT_TRUE(IsTileDrawn({0, 300, 100, 450}, visible, clip, false));  // centre at 375
    EXPECT_FALSE(IsTileDrawn({0, 330, 100, 480}, visible, clip, false)); // centre at 405
    // With the last argument true, overlapping the view is enough and the centre no longer counts.
    EXPECT_TRUE(IsTileDrawn({0, 330, 100, 480}, visible, clip, true));
    EXPECT_TRUE(IsTileDrawn({0, 0, 1000, 1000}, visible, clip, false)); // larger than the view
    // A tile that starts exactly at the view's bottom edge does not overlap it.
    EXPECT_FALSE(IsTileDrawn({0, 400, 100, 450}, visible, clip, true));
}

TEST(PageViewGeometryTest, NavigationKeysFollowTheKeyTable)
{
    // Three columns of 100 by 100 in a client of 300 by 200; 8 tiles: rows 0-2, 3-5, 6-7.
    const CArray<CViewRect> tiles = Tiles(8, {100, 100}, 300);
    const QSize total = GetTotalSize(tiles, 300);
    struct Case
    {
        NavigationKey key;
        int32_t focus;
        int32_t target;
    };
    // Without a focus, the keys that go forward start at the first tile and those that go back at
    // the last. Home and End stay within the focused tile's row. A page is 200 / 100 = 2 rows, so
    // PageDown goes from 0 to 6. A target of -1 means that the key has nowhere to go.
    const Case cases[] = {
        {NavigationKey::PageDown, -1, 0}, {NavigationKey::PageUp, -1, 7},   {NavigationKey::Home, -1, 0},
        {NavigationKey::End, -1, 7},      {NavigationKey::Up, -1, 7},       {NavigationKey::Down, -1, 0},
        {NavigationKey::Right, -1, 0},    {NavigationKey::Left, -1, 7},

        {NavigationKey::PageDown, 1, 7}, // two rows down lies beside the last tile: the last tile
        {NavigationKey::PageDown, 0, 6},  {NavigationKey::PageDown, 6, -1}, // on the last row already
        {NavigationKey::PageUp, 7, 1},    {NavigationKey::PageUp, 4, 0},    // nothing two rows up: the first tile
        {NavigationKey::PageUp, 0, -1},   {NavigationKey::Home, 5, 3},      {NavigationKey::End, 3, 5},
        {NavigationKey::End, 6, 7}, // the last row: the last tile
        {NavigationKey::Up, 4, 1},        {NavigationKey::Up, 1, -1},       {NavigationKey::Down, 1, 4},
        {NavigationKey::Down, 5, 7}, // nothing below: the last tile, lower
        {NavigationKey::Down, 7, -1},     {NavigationKey::Right, 7, -1},    {NavigationKey::Right, 2, 3},
        {NavigationKey::Left, 0, -1},     {NavigationKey::Left, 3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindNavigationTarget(c.key, tiles, total, c.focus, 200), c.target)
            << int(c.key) << " from " << c.focus;
    EXPECT_EQ(FindNavigationTarget(NavigationKey::Down, CArray<CViewRect>(), {}, -1, 200), -1);
}

TEST(PageViewGeometryTest, RubberBandSelectsEnteringAndDeselectsLeavingPages)
{
    const CArray<CViewRect> images{{10, 10, 90, 90}, {110, 10, 190, 90}, {210, 10, 290, 90}};
    const QSize threshold(4, 4);
    // A band without any area, as it is when the button has just gone down; it touches none of the
    // images.
    const CViewRect start{300, 95, 300, 95};
    struct Case
    {
        const char* name;
        // The selection before this step; the result lists only the pages whose state has to flip.
        CArray<bool> selected;
        bool ctrl;
        CViewRect oldBand;
        CViewRect newBand;
        CArray<int32_t> toggles;
    };
    // Only pages whose contact with the band changes between the old and the new one can flip. In
    // the leaving case the second image loses contact and is deselected, while the third lies in
    // both bands and is left alone. The threshold of 4 shrinks an image first: its right edge at
    // 290 counts as 286, so a band from 287 misses it and one from 285 touches it.
    const Case cases[] = {
        {"entering", {false, false, false}, false, start, {200, 50, 300, 95}, {2}},
        {"entering a selected page", {false, false, true}, false, start, {200, 50, 300, 95}, {}},
        {"ctrl toggles", {false, false, true}, true, start, {200, 50, 300, 95}, {2}},
        {"leaving", {false, true, true}, false, {100, 50, 300, 95}, {200, 50, 300, 95}, {1}},
        {"the drag threshold inside", {false, false, false}, false, start, {287, 50, 300, 95}, {}},
        {"touching the shrunk edge", {false, false, false}, false, start, {285, 50, 300, 95}, {2}},
    };
    for (const Case& c : cases) {
        const CArray<int32_t> toggles =
            GetRubberBandToggles(images, c.selected, c.ctrl, c.oldBand, c.newBand, threshold);
        // Stops the test on a different count, because the loop below would read past the shorter
        // array.
        ASSERT_EQ(toggles.GetSize(), c.toggles.GetSize()) << c.name;
        for (int32_t i = 0; i < toggles.GetSize(); ++i)
            EXPECT_EQ(toggles[i], c.toggles[i]) << c.name;
    }
    // An empty band counts by its corner.
    EXPECT_TRUE(RectsTouch({20, 20, 20, 20}, {10, 10, 90, 90}));
    EXPECT_FALSE(RectsTouch({95, 20, 95, 20}, {10, 10, 90, 90}));
    // A rectangle of all zeros is refused, although one without area elsewhere is accepted.
    EXPECT_THROW(RectsTouch({}, {10, 10, 90, 90}), CInternalError);
}

TEST(PageViewGeometryTest, InsertPositionsAndMarks)
{
    // P1 | D1: P2 P3 | placeholder of D2 | P4, in rows of three 100 by 200 tiles.
    const CArray<CViewRect> tiles = Tiles(5, {100, 200}, 300);
    // The flags are in a document, first of it and last of it, in the order of the tiles.
    const CArray<CTilePlace> places{
        {false, false, false}, {true, true, false}, {true, false, true}, {true, true, true}, {false, false, false}};
    const QSize total = GetTotalSize(tiles, 300);
    struct Case
    {
        QPoint point;
        CInsertPosition position;
        // The same drop when whole documents are dragged. They cannot go into another document, so
        // positions inside one turn into the empty position.
        CInsertPosition forDocuments;
    };
    // The half of the tile under the point decides between before and after. At a document's outer
    // edge a strip of 10 means outside it: in the tile from 100 to 200, x 105 drops before D1 and
    // x 115 into it.
    const Case cases[] = {
        {{20, 50}, {0, InsertMark::Before}, {0, InsertMark::Before}},
        {{60, 50}, {0, InsertMark::After}, {0, InsertMark::After}},
        {{105, 50}, {1, InsertMark::Before}, {1, InsertMark::Before}}, // within 10 of the document's edge
        {{115, 50}, {1, InsertMark::DocumentStart}, {}},               // into D1 before P2
        {{160, 50}, {1, InsertMark::After}, {}},                       // between P2 and P3
        {{285, 50}, {2, InsertMark::DocumentEnd}, {}},
        {{295, 50}, {2, InsertMark::After}, {2, InsertMark::After}},
        {{50, 250}, {3, InsertMark::DocumentEnd}, {}}, // the empty document
        {{5, 250}, {3, InsertMark::Before}, {3, InsertMark::Before}},
        {{250, 250}, {4, InsertMark::After}, {4, InsertMark::After}}, // beside the end of the last row
        {{50, 500}, {4, InsertMark::After}, {4, InsertMark::After}},  // below all tiles
    };
    for (const Case& c : cases) {
        const CInsertPosition position = GetInsertPosition(tiles, places, total, c.point);
        EXPECT_EQ(position, c.position) << c.point.x() << "," << c.point.y();
        // Indexing by the position's tile is allowed because all these points find one; the empty
        // view further down gives -1.
        EXPECT_EQ(RestrictForDocuments(position, places[position.tile]), c.forDocuments)
            << c.point.x() << "," << c.point.y();
    }
    // A point beside the end of a middle row inserts after that row's last tile.
    const CArray<CViewRect> narrow = Tiles(5, {100, 200}, 250);
    const CArray<CTilePlace> flat(places);
    // Two tiles fit into a row here, so tiles 2 and 3 form the middle row and end at x 200, left
    // of the point at 230.
    EXPECT_EQ(GetInsertPosition(narrow, flat, GetTotalSize(narrow, 250), {230, 250}),
              (CInsertPosition{3, InsertMark::After}));
    EXPECT_EQ(GetInsertPosition(CArray<CViewRect>(), CArray<CTilePlace>(), {}, {5, 5}),
              (CInsertPosition{-1, InsertMark::After}));

    const CViewRect tile{100, 0, 200, 200};
    // Marks between tiles are 6 wide and centred on the edge, so 100 gives 97 to 103. Marks inside
    // a document are 4 wide and stand 10 in from the edge, 110 to 114. Both stop 20 short of the
    // tile's top and bottom.
    EXPECT_EQ(GetInsertMarkRect(InsertMark::Before, &tile, 200), (CViewRect{97, 20, 103, 180}));
    EXPECT_EQ(GetInsertMarkRect(InsertMark::After, &tile, 200), (CViewRect{197, 20, 203, 180}));
    EXPECT_EQ(GetInsertMarkRect(InsertMark::DocumentStart, &tile, 200), (CViewRect{110, 20, 114, 180}));
    EXPECT_EQ(GetInsertMarkRect(InsertMark::DocumentEnd, &tile, 200), (CViewRect{186, 20, 190, 180}));
    // Without a tile, as in an empty view, the mark stands at the left and takes the full client
    // height.
    EXPECT_EQ(GetInsertMarkRect(InsertMark::After, nullptr, 200), (CViewRect{1, 0, 7, 200}));
    EXPECT_THROW(GetInsertMarkRect(InsertMark::None, &tile, 200), CInternalError);
}

TEST(PageViewGeometryTest, PagePixelsMapIntoTheTileAndBack)
{
    const CViewRect a4{0, 0, 2480, 3508};
    struct Case
    {
        CViewRect tile;
        CViewRect image;
        bool small;
    };
    // The margins of 30 and 50 leave 120 by 216 of the first tile. The width is the tighter limit,
    // so the height becomes 3508 * 120 / 2480, about 170, centred from 48 to 218. The third tile
    // is the first one moved by 300 and 400, and its picture moves along.
    const Case cases[] = {
        {{0, 0, 150, 266}, {15, 48, 135, 218}, false},
        {{0, 0, 83, 125}, {15, 25, 68, 99}, true},
        {{300, 400, 450, 666}, {315, 448, 435, 618}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetImageRect(a4, c.tile), c.image) << c.tile.left;
        EXPECT_EQ(IsSmallImage(c.image), c.small);
        // Mapping is done from centre to centre, so the centres meet exactly in both directions
        // while other points may be off by rounding.
        EXPECT_EQ(PageToTile(a4, c.tile, a4.Centre()), c.tile.Centre());
        EXPECT_EQ(TileToPage(a4, c.tile, c.tile.Centre()), a4.Centre());
    }
    const CViewRect tile{0, 0, 150, 266};
    EXPECT_EQ(PageToTile(a4, tile, {0, 0}), QPoint(15, 48));
    EXPECT_EQ(PageToTile(a4, tile, {2480, 3508}), QPoint(135, 218));
    // The way back misses the corner by a rounding error: 48 is 85 above the tile's centre, 85 *
    // 2480 / 120 is about 1757, and 1754 - 1757 = -3.
    EXPECT_EQ(TileToPage(a4, tile, {15, 48}), QPoint(0, -3));
    // A rectangle starting left of the page moves to its edge; the rest is cut to the page.
    EXPECT_EQ(TileRectToPage(a4, tile, {5, 40, 25, 60}), (CViewRect{0, 0, 414, 413}));
    // Right and bottom would map to 2790 and about 3965, beyond the page, so they are cut to 2480
    // and 3508.
    EXPECT_EQ(TileRectToPage(a4, tile, {130, 210, 150, 240}), (CViewRect{2377, 3345, 2480, 3508}));
    // A tile without room inside its margins divides by nothing.
    const CViewRect tiny{0, 0, 30, 50};
    // A tile of 30 by 50 is all margin, so points in either direction fall on the centre.
    EXPECT_EQ(TileToPage(a4, tiny, {3, 3}), a4.Centre());
    EXPECT_EQ(PageToTile(a4, tiny, {3, 3}), tiny.Centre());
    // A page without a size cannot be scaled, so the page's image size must be known before
    // mapping.
    EXPECT_THROW(PageToTile(CViewRect{}, tile, {0, 0}), CInternalError);
}
