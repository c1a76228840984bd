/*
 * Drives a shown page view with real mouse, key, wheel and drag events and checks both the
 * workspace behind it and the pixels it paints. Show puts the test's batch into a new view; the
 * tests then aim at tiles by index, turning content coordinates into viewport ones where the view
 * may be scrolled. The view, the workspace and the settings act on shared state: a click changes
 * the selection in the workspace, while a change made directly in the workspace or the settings is
 * passed on to the view by a call.
 */
#include "PageView/PageView.h"
#include "PageView/Model/PageViewModelTestSupport.h"

#include "Platform/Objects/CheckedCast.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace
{
// An upper limit only: the wait ends as soon as the pictures are there.
constexpr int LoadTimeoutMs = 60000;

QPoint Centre(const CViewRect& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// An A4-shaped grey page all of one shade.
CPtr<Image::IImage> PlainPage(l_uint32 shade)
{
    // A tenth of an A4 page's width and height at 300 dpi, which keeps the proportions but is
    // quick to load.
    Image::CPixPtr pix(pixCreate(248, 351, 8));
    // At 8 bits a pixel, 0 is black and 255 is white.
    pixSetAllArbitrary(pix.get(), shade);
    pixSetResolution(pix.get(), 300, 300);
    return Image::CreateImage(std::move(pix));
}

// How many pixels of the area are nearly black and how many nearly white.
struct CShades
{
    int dark = 0;
    int light = 0;
};

// Greys from 64 to 192 count as neither, so smoothed edges do not blur the result. QRect's right
// and bottom are inclusive, hence the <= in both loops: an area of 16 x 18 gives 288 pixels. The
// area must lie inside the image.
CShades CountShades(const QImage& image, const QRect& area)
{
    CShades shades;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = qGray(image.pixel(x, y));
            shades.dark += grey < 64 ? 1 : 0;
            shades.light += grey > 192 ? 1 : 0;
        }
    return shades;
}
} // namespace

// A shown page view over a batch of real colour pages.
class PageViewTest : public PageViewModelTest
{
protected:
    void SetUp() override
    {
        PageViewModelTest::SetUp();
        settings.ThumbnailScale = PageViewGeometry::Scale::Small;
    }
    void TearDown() override
    {
        // The view shows the workspace's items, so it has to go before the base class takes them
        // down.
        view.reset();
        PageViewModelTest::TearDown();
    }

    // Adds the given number of pages to the batch and shows it in a new view. A test that builds
    // its own pages makes them first and passes 0. The starting scale is read from the settings,
    // so it has to be set before the call. The reference holds until TearDown.
    CPageView& Show(int pages, QSize size = {1000, 700})
    {
        for (int i = 0; i < pages; ++i)
            NewA4Page();
        view = std::make_unique<CPageView>();
        view->resize(size);
        view->show();
        // Not an ASSERT, which can be used only in functions that return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The batch comes after the window is exposed, so that the tiles are laid out for the
        // viewport's real size.
        view->SetBatch(batch);
        return *view;
    }

    CPageThumbnail* Tile(int32_t index) const { return view->GetTiles().GetTile(index); }

    // A point of a tile's picture in the viewport's coordinates.
    QPoint OnPicture(int32_t index) const
    {
        // Tile rectangles are in content coordinates, so the scroll offsets are taken off: a
        // centre at y = 900 in a view scrolled by 400 is at 500. The view is not scrolled to the
        // tile; one out of sight gives a point outside the viewport.
        return Centre(Tile(index)->GetImageRect()) -
               QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    }

    QImage Grab() const { return view->viewport()->grab().toImage(); }

    // Waiting this way keeps the event loop running, which the loading steps and their results
    // depend on.
    void WaitForPictures() const { QTRY_VERIFY_WITH_TIMEOUT(!view->IsLoading(), LoadTimeoutMs); }

    // Goes through the tiles in order, so the indexes ascend whatever the order of selection was;
    // expected lists have to be written the same way.
    QList<int> Selected() const
    {
        QList<int> selected;
        for (int32_t i = 0; i < view->GetTiles().GetCount(); ++i) {
            if (Tile(i)->GetItem()->IsSelected())
                selected << i;
        }
        return selected;
    }

    std::unique_ptr<CPageView> view;
};

TEST_F(PageViewTest, PicturesAppearProgressivelyAndMissingPagesShowTheirPlaceholder)
{
    RecordingWarningSink warnings;
    CPageView& pageView = Show(3);
    CPage* missing = NewPage(batch);
    missing->SourceInfo = CPageSourceInfo(QStringLiteral("/scans/lost.tif"), 0);
    // The page joined the batch after SetBatch, so the view has to be told before it gets a tile.
    pageView.OnPagesAdded({missing});
    ASSERT_EQ(pageView.GetTiles().GetCount(), 4);
    EXPECT_TRUE(pageView.IsLoading());

    // Before the first tick every tile shows the loading picture: white around its centre.
    const CViewRect image = Tile(0)->GetImageRect();
    // The same spot, a sixth across and an eighth down, is white now and blue once the picture is
    // there.
    const QPoint block(image.left + image.Width() / 6, image.top + image.Height() / 8);
    EXPECT_EQ(Grab().pixelColor(block), QColor(Qt::white));

    WaitForPictures();
    const QImage shown = Grab();
    // The pattern's block near the top left of each picture is blue.
    for (int32_t i = 0; i < 3; ++i) {
        const CViewRect r = Tile(i)->GetImageRect();
        const QColor colour = shown.pixelColor(r.left + r.Width() / 6, r.top + r.Height() / 8);
        EXPECT_GT(colour.blue(), 150) << i;
        EXPECT_LT(colour.red(), 80) << i;
        EXPECT_EQ(Tile(i)->GetImageNode()->Scaled.size(), r.Size()) << i;
    }
    // The page without its file: the crossed placeholder, and the view goes on.
    EXPECT_TRUE(missing->IsImageMissing);
    // The strokes of the cross meet in the middle, so the centre pixel is red.
    const QColor cross = shown.pixelColor(OnPicture(3));
    EXPECT_GT(cross.red(), 150);
    EXPECT_LT(cross.green(), 100);
    // The background between the tiles.
    EXPECT_EQ(shown.pixelColor(view->viewport()->width() - 2, view->viewport()->height() - 2), QColor(236, 236, 236));
}

TEST_F(PageViewTest, SelectedPagesHaveTheOrangeFrame)
{
    CPageView& pageView = Show(2);
    WaitForPictures();
    workspace->SelectItem(Tile(1)->GetItem(), false, false);
    // SelectItem changes the workspace only; this call makes the view show it.
    pageView.OnPagesSelectionChanged({Tile(1)->GetItem()});
    const QImage shown = Grab();
    const CViewRect selected = Tile(1)->GetImageRect();
    const CViewRect plain = Tile(0)->GetImageRect();
    // The frame is drawn outside the picture, so it is read one pixel to the left of it.
    EXPECT_EQ(shown.pixelColor(selected.left - 1, Centre(selected).y()), QColor(0xEB, 0xA3, 0x45));
    EXPECT_EQ(shown.pixelColor(plain.left - 1, Centre(plain).y()), QColor(0xB4, 0xB4, 0xB4));
}

TEST_F(PageViewTest, ClicksSelectByTheKeysHeld)
{
    struct Click
    {
        int tile;
        Qt::KeyboardModifiers modifiers;
        QList<int> selected;
    };
    // Each click starts from the selection and anchor the one before left, so the order matters.
    // Shift on 4 selects from the last clicked page, 2, and drops 0; with Ctrl and Shift together
    // the range from 1 to 5 is selected.
    const Click clicks[] = {
        {0, Qt::NoModifier, {0}},          {2, Qt::ControlModifier, {0, 2}},
        {4, Qt::ShiftModifier, {2, 3, 4}}, {3, Qt::NoModifier, {3}}, // one of several selected: alone on release
        {3, Qt::ControlModifier, {}},                                // Ctrl on a selected page deselects it
        {1, Qt::ControlModifier, {1}},     {5, Qt::ControlModifier | Qt::ShiftModifier, {1, 2, 3, 4, 5}},
    };
    Show(6);
    for (const Click& c : clicks) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, c.modifiers, OnPicture(c.tile));
        EXPECT_EQ(Selected(), c.selected) << "click on " << c.tile;
        // The focus goes to the clicked page even when the click deselected it.
        EXPECT_EQ(view->GetTiles().GetFocus(), Tile(c.tile));
    }
    // A click on empty space clears the selection and selects the batch.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(990, 690));
    EXPECT_EQ(Selected(), QList<int>());
    EXPECT_TRUE(batch->IsSelected());
}

TEST_F(PageViewTest, TheRubberBandSelectsThePagesItTouches)
{
    Show(6); // four per row at "Small"
    const CViewRect last = Tile(5)->GetImageRect();
    // Free space to the right of and below page 5, so that the press starts a band and not a drag
    // of a page.
    const QPoint start(last.right + 40, last.bottom + 10);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(view->viewport(), Centre(Tile(4)->GetImageRect()));
    EXPECT_EQ(Selected(), (QList<int>{4, 5}));
    // Moving back out of a page deselects it again.
    QTest::mouseMove(view->viewport(), Centre(Tile(5)->GetImageRect()));
    // The selection follows the band as it is now, not all the places it has passed.
    EXPECT_EQ(Selected(), (QList<int>{5}));
    // The band reaches up into the first row; the column it starts in holds no page there.
    QTest::mouseMove(view->viewport(), Centre(Tile(1)->GetImageRect()));
    EXPECT_EQ(Selected(), (QList<int>{1, 5}));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, Centre(Tile(1)->GetImageRect()));
    // Releasing the button ends the band and keeps what it selected.
    EXPECT_EQ(Selected(), (QList<int>{1, 5}));
    EXPECT_FALSE(view->IsBusy());
}

TEST_F(PageViewTest, KeysMoveTheFocusAndSelect)
{
    struct Press
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int focus;
        QList<int> selected;
    };
    // Seven pages at four per row make the rows 0 to 3 and 4 to 6, and each key starts from the
    // state before it. Down goes from 1 to 5, End stops at 6 because the second row is short, and
    // Up goes from 6 to 2.
    const Press presses[] = {
        {Qt::Key_Right, Qt::NoModifier, 0, {0}}, // no focus yet: the first tile
        {Qt::Key_Right, Qt::NoModifier, 1, {1}},        {Qt::Key_Down, Qt::NoModifier, 5, {5}},
        {Qt::Key_Left, Qt::ControlModifier, 4, {5}}, // Ctrl moves only the focus
        {Qt::Key_Space, Qt::NoModifier, 4, {4, 5}},  // Space toggles the focus item
        {Qt::Key_Home, Qt::NoModifier, 4, {4, 5}},   // already the first tile of its row: nothing
        {Qt::Key_End, Qt::ShiftModifier, 6, {4, 5, 6}}, {Qt::Key_Up, Qt::NoModifier, 2, {2}},
        {Qt::Key_PageDown, Qt::NoModifier, 6, {6}}, // no row below: the last tile
    };
    Show(7);
    view->setFocus();
    for (const Press& p : presses) {
        // Keys go to the view itself, mouse events to its viewport.
        QTest::keyClick(view.get(), Qt::Key(p.key), p.modifiers);
        EXPECT_EQ(view->GetTiles().IndexOf(view->GetTiles().GetFocus()), p.focus) << p.key;
        EXPECT_EQ(Selected(), p.selected) << p.key;
    }
}

TEST_F(PageViewTest, ScalesAndZoomLayOutTheTiles)
{
    CPageView& pageView = Show(30);
    // The size is read once, so the expected values hold only as long as a change of scale leaves
    // the viewport alone.
    const QSize client = pageView.viewport()->size();
    // Counts on the fixed scales having consecutive numbers from Tiny to Single; free zoom is
    // tested further down.
    for (int32_t scale = PageViewGeometry::Scale::Tiny; scale <= PageViewGeometry::Scale::Single; ++scale) {
        settings.ThumbnailScale = scale;
        // Writing the setting lays nothing out by itself.
        pageView.ApplyThumbnailScale();
        const QSize tile = PageViewGeometry::GetFitTileSize(scale, client);
        EXPECT_EQ(pageView.GetTileSize(), tile) << scale;
        // As many whole tiles as fit, but at least one: a width of 1000 takes four tiles of 240.
        const int columns = std::max(1, client.width() / tile.width());
        // The second tile stands beside the first, or below it when there is room for one column
        // only.
        const QPoint second = columns > 1 ? QPoint(tile.width(), 0) : QPoint(0, tile.height());
        EXPECT_EQ(Tile(1)->GetTileRect(), CViewRect::FromPointSize(second, tile)) << scale;
        // The number of rows is rounded up: 30 pages in four columns give (30 + 3) / 4 = 8 rows.
        EXPECT_EQ(pageView.GetTotalSize().height(), (30 + columns - 1) / columns * tile.height()) << scale;
    }
    // Ctrl with the wheel zooms into free zoom and back.
    const QSize single = pageView.GetTileSize();
    // An angle of 120 is one notch of an ordinary wheel, turned away from the user.
    QWheelEvent in(QPointF(100, 100), pageView.mapToGlobal(QPointF(100, 100)), {}, {0, 120}, Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pageView.viewport(), &in);
    EXPECT_EQ(settings.ThumbnailScale, PageViewGeometry::Scale::Zoom);
    EXPECT_GT(pageView.GetTileSize().width(), single.width());
    // One step in and one step out end at the fixed scale again, not at a free zoom of the same
    // size.
    pageView.Zoom(false);
    EXPECT_EQ(settings.ThumbnailScale, PageViewGeometry::Scale::Single);

    // Showing a page selects it alone at "Single" and scrolls it into view.
    settings.ThumbnailScale = PageViewGeometry::Scale::Tiny;
    pageView.ApplyThumbnailScale();
    pageView.ShowPage(Tile(20)->GetItem());
    pageView.OnPagesSelectionChanged({Tile(20)->GetItem()});
    EXPECT_EQ(settings.ThumbnailScale, PageViewGeometry::Scale::Single);
    EXPECT_EQ(Selected(), QList<int>{20});
    // Any overlap will do; the page need not be visible in full.
    EXPECT_TRUE(Tile(20)->GetTileRect().Intersects(pageView.GetVisibleRect()));
}

// The page number and the crop frame read on black pages as on white ones.
TEST_F(PageViewTest, PageNumbersAndTheCropFrameShowOnDarkAndLightPages)
{
    // Made before the view, with Show(0) below, so that these two are the only pages.
    NewImagePage(PlainPage(0));
    NewImagePage(PlainPage(255));
    CPageView& pageView = Show(0);
    WaitForPictures();
    const QImage shown = Grab();
    for (int32_t i = 0; i < 2; ++i) {
        const CViewRect r = Tile(i)->GetImageRect();
        // The page number stands in the lower right corner of the picture. On the black page the
        // light pixels can come only from the number, on the white page the dark ones, so finding
        // both shades on both pages shows that it is readable on either.
        const CShades number = CountShades(shown, QRect(r.right - 16, r.bottom - 18, 16, 18));
        EXPECT_GT(number.dark, 10) << i;
        EXPECT_GT(number.light, 10) << i;
    }

    // The crop frame, in the default colour (black), over each page in turn.
    settings.CropLineColor = 0;
    for (int32_t i = 0; i < 2; ++i) {
        workspace->SelectItem(Tile(i)->GetItem(), false, false);
        pageView.SetDragTool(CDragTool::CropCommand);
        ASSERT_TRUE(pageView.GetDragTool());
        // Read after the tool is set, since that switches to the Single scale and moves the tiles.
        const CViewRect image = Tile(i)->GetImageRect();
        pageView.horizontalScrollBar()->setValue(image.left);
        pageView.verticalScrollBar()->setValue(image.top);
        // Scroll bars limit a value to their range, so the offsets are read back instead of taken
        // from the rectangle.
        const QPoint scroll(pageView.horizontalScrollBar()->value(), pageView.verticalScrollBar()->value());
        const QPoint from = QPoint(image.left + 20, image.top + 30) - scroll;
        QTest::mousePress(pageView.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(pageView.viewport(), from + QPoint(100, 150));
        QTest::mouseRelease(pageView.viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(100, 150));
        // The selection is in content coordinates, like the tiles, and is shifted by the scroll
        // offsets below.
        const CViewRect s = pageView.GetDragTool()->GetSelection();
        // The left line of the frame, away from the handles.
        const QImage grabbed = Grab();
        // Two columns of pixels along the left edge, without 10 pixels at either end where the
        // handles are. The drag of 150 down leaves 130 rows, so 260 pixels are looked at.
        const QRect line = QRect(s.left - 1, s.top + 10, 2, s.Height() - 20).translated(-scroll);
        // CountShades needs an area inside the image.
        ASSERT_TRUE(grabbed.rect().contains(line)) << i;
        const CShades frame = CountShades(grabbed, line);
        // A frame of one colour would vanish on one of the pages, so both shades have to be there
        // on each.
        EXPECT_GT(frame.dark, 20) << i;
        EXPECT_GT(frame.light, 20) << i;
        // Drops the tool, so that the next page starts with a new one.
        QTest::keyClick(&pageView, Qt::Key_Escape);
        ASSERT_FALSE(pageView.GetDragTool());
    }
}

TEST_F(PageViewTest, TheCropToolTakesTheMouseAndKeysAndCropsThePage)
{
    CPageView& pageView = Show(3);
    // A scale other than Single, so that the switch made by the tool can be seen.
    settings.ThumbnailScale = PageViewGeometry::Scale::Tiny;
    pageView.ApplyThumbnailScale();
    CPage* page = Tile(1)->GetItem();
    ASSERT_TRUE(page->GetImage());
    workspace->SelectItem(page, false, false);
    pageView.setFocus();
    pageView.SetDragTool(CDragTool::CropCommand);
    ASSERT_TRUE(pageView.GetDragTool());
    EXPECT_EQ(settings.ThumbnailScale, PageViewGeometry::Scale::Single);
    EXPECT_TRUE(pageView.IsBusy());

    // A band over the page's picture, then keys other than Enter and Esc do nothing.
    const CViewRect image = Tile(1)->GetImageRect();
    const QPoint scroll(pageView.horizontalScrollBar()->value(), pageView.verticalScrollBar()->value());
    const QPoint from = QPoint(image.left + 20, image.top + 30) - scroll;
    QTest::mousePress(pageView.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(pageView.viewport(), from + QPoint(100, 150));
    QTest::mouseRelease(pageView.viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(100, 150));
    // The selection has the size of the mouse movement, in view pixels.
    EXPECT_EQ(pageView.GetDragTool()->GetSelection().Size(), QSize(100, 150));
    QTest::keyClick(&pageView, Qt::Key_Right);
    // Without the tool, Right would have moved the focus and the selection on to page 2.
    EXPECT_EQ(Selected(), QList<int>{1});
    const QSize before = page->ImageRect.size();
    // Taken before Enter, to show that the crop changed the page and not just the view.
    const int32_t modification = page->ModificationNumber;
    QTest::keyClick(&pageView, Qt::Key_Return);
    EXPECT_GT(page->ModificationNumber, modification);
    ASSERT_TRUE(page->GetImage());
    EXPECT_LT(page->ImageRect.width(), before.width());
    // The page's change makes the tool anew; Esc drops it.
    pageView.OnPagesChanged({page});
    ASSERT_TRUE(pageView.GetDragTool());
    // Idle means that the new tool has taken over no band from the old one.
    EXPECT_EQ(pageView.GetDragTool()->GetState(), CDragTool::Idle);
    QTest::keyClick(&pageView, Qt::Key_Escape);
    EXPECT_FALSE(pageView.GetDragTool());
    // Undo brings the page back.
    workspace->UndoStack.Undo();
    ASSERT_TRUE(page->GetImage());
    EXPECT_EQ(page->ImageRect.size(), before);
}

TEST_F(PageViewTest, DropsInsertBesideOrIntoDocumentsAndMoveWithUndo)
{
    RecordingWarningSink warnings;
    // The batch holds P1, D1 with P2 and P3, the empty D2, and P4.
    CPage* p1 = NewPage(batch);
    CDocument* d1 = NewDocument(batch, QStringLiteral("D1"));
    CPage* p2 = NewPage(d1);
    CPage* p3 = NewPage(d1);
    CDocument* d2 = NewDocument(batch, QStringLiteral("D2"));
    CPage* p4 = NewPage(batch);
    CPageView& pageView = Show(0);
    // One tile for each of the four pages and one for the empty document, so D2 is tile 3 and P4
    // is tile 4.
    ASSERT_EQ(pageView.GetTiles().GetCount(), 5);
    // A point at half the tile's height, measured from the left edge for dx of 0 or more and from
    // the right edge for a negative one: at(1, 20) is 20 pixels into P2's tile, at(2, -5) is 5
    // pixels short of P3's right edge.
    const auto at = [&](int32_t tile, int dx) {
        const CViewRect r = Tile(tile)->GetTileRect();
        return QPoint(dx >= 0 ? r.left + dx : r.right + dx, (r.top + r.bottom) / 2);
    };
    // A drop place is an item and a flag: with inside set, the dragged items become the first
    // children of the target, otherwise they follow it as siblings.
    struct Case
    {
        const char* name;
        QPoint point;
        CWorkspaceItem* target;
        bool inside;
    };
    // The outermost pixels of a document's first and last tile belong to the level above: 5 pixels
    // from D1's left edge means after P1, 20 pixels means into D1. A place before an item is given
    // as the place after the one preceding it, or inside the parent if there is none.
    const Case cases[] = {
        {"before the batch's first item", at(0, 3), batch, true},
        {"after P1", at(0, -3), p1, false},
        {"before D1, at its edge", at(1, 5), p1, false},
        {"into D1 before P2", at(1, 20), d1, true},
        {"between P2 and P3", at(2, 5), p2, false},
        {"into D1 after P3", at(2, -20), p3, false},
        {"after D1, at its edge", at(2, -5), d1, false},
        {"into the empty D2", at(3, -20), d2, true},
        {"after P4", at(4, -3), p4, false},
    };
    for (const Case& c : cases) {
        // Each call replaces the position of the one before, so nothing is cleared between the
        // cases.
        ASSERT_TRUE(pageView.TrackDropPosition(c.point)) << c.name;
        CWorkspaceItem* target = nullptr;
        bool inside = false;
        pageView.GetDropPosition(target, inside);
        EXPECT_EQ(target, c.target) << c.name;
        EXPECT_EQ(inside, c.inside) << c.name;
    }
    pageView.ClearDropPosition();
    EXPECT_FALSE(pageView.IsDragOver());

    // Dragged documents find no place inside a document.
    workspace->SelectItem(d1, false, false);
    // With the flag set, the selected items count as the ones being dragged.
    workspace->SetDragInProgress(true);
    EXPECT_FALSE(pageView.TrackDropPosition(at(2, 30)));
    // At its right edge P3's tile stands for the place after D1, which is outside the document and
    // so allowed.
    EXPECT_TRUE(pageView.TrackDropPosition(at(2, -5)));
    workspace->SetDragInProgress(false);
    pageView.ClearDropPosition();

    // P4 dropped as D1's first page through the drop target the view shares with the tree, then undone.
    workspace->SelectItem(p4, false, false);
    workspace->SetDragInProgress(true);
    EXPECT_EQ(pageView.GetDropTarget().OnDragOver(false, false, at(1, 20)), DropEffect::Move);
    // OnDrop is given no point; it uses the position that the last OnDragOver found.
    EXPECT_EQ(pageView.GetDropTarget().OnDrop({}, false, DropEffect::Move), DropEffect::Move);
    EXPECT_FALSE(workspace->IsDragInProgress());
    EXPECT_EQ(warnings.warnings, QStringList());
    EXPECT_EQ(p4->Parent(), d1);
    EXPECT_EQ(d1->First(), p4);
    EXPECT_FALSE(pageView.IsDragOver());
    workspace->UndoStack.Undo();
    EXPECT_EQ(p4->Parent(), batch);
    // Undo has to restore the place among the siblings as well as the parent.
    EXPECT_EQ(batch->Last(), p4);
    EXPECT_TRUE(p2 && p3);
}

TEST_F(PageViewTest, TheThumbMovesInWholeRows)
{
    CPageView& pageView = Show(30);
    const int32_t tileHeight = pageView.GetTileSize().height();
    const int32_t lastTop = Tile(29)->GetTileRect().top;
    QScrollBar* bar = pageView.verticalScrollBar();
    struct Case
    {
        int position;
        int value;
    };
    // The thumb snaps to the nearest row. With rows of 100, position 49 gives 0, 151 gives 200 and
    // 149 gives 100; the last case stays at the top of the last row.
    const Case cases[] = {{tileHeight / 2 - 1, 0},
                          {tileHeight + tileHeight / 2 + 1, 2 * tileHeight},
                          {tileHeight + tileHeight / 2 - 1, tileHeight},
                          {lastTop + 5, lastTop}};
    for (const Case& c : cases) {
        // Goes through the slider's move action, as a dragged thumb does; setValue would not.
        bar->setSliderPosition(std::min(c.position, bar->maximum()));
        // The range may end before the last row's top, as the viewport can hold more than one row.
        EXPECT_EQ(bar->value(), std::min(c.value, bar->maximum())) << c.position;
    }
}

TEST_F(PageViewTest, ACutDocumentLabelShowsItsWholeCaptionAsATooltip)
{
    RecordingWarningSink warnings;
    CDocument* longName =
        NewDocument(batch, QStringLiteral("Invoice of the northern warehouse for the whole of March"));
    NewPage(longName);
    CDocument* shortName = NewDocument(batch, QStringLiteral("D2"));
    NewPage(shortName);
    // Tiles this narrow cut the long caption while the short one still fits.
    settings.ThumbnailScale = PageViewGeometry::Scale::Tiny;
    CPageView& pageView = Show(0);
    // Paints at once, so that the labels have been drawn before the help events arrive.
    pageView.viewport()->repaint();
    // The label runs along the top of a document's first tile; with one page each, tile 0 belongs
    // to the long name and tile 1 to the short one.
    const auto labelPoint = [&](int32_t tile) {
        const CViewRect r = Tile(tile)->GetTileRect();
        return QPoint((r.left + r.right) / 2, r.top + 10);
    };
    // Sent directly, without the wait of a mouse at rest.
    QHelpEvent onLong(QEvent::ToolTip, labelPoint(0), pageView.viewport()->mapToGlobal(labelPoint(0)));
    QApplication::sendEvent(pageView.viewport(), &onLong);
    EXPECT_EQ(QToolTip::text(), longName->GetCaption());
    EXPECT_TRUE(QToolTip::isVisible());
    QHelpEvent onShort(QEvent::ToolTip, labelPoint(1), pageView.viewport()->mapToGlobal(labelPoint(1)));
    QApplication::sendEvent(pageView.viewport(), &onShort);
    // Qt hides a tooltip after a short delay, so this is polled.
    QTRY_VERIFY(!QToolTip::isVisible());
}

TEST_F(PageViewTest, AViewThatStartsInFreeZoomFallsBackToOnePageOnItsFirstSize)
{
    settings.ThumbnailScale = PageViewGeometry::Scale::Zoom;
    CPageView& pageView = Show(2);
    const QSize client = pageView.viewport()->size();
    EXPECT_EQ(settings.ThumbnailScale, PageViewGeometry::Scale::Single);
    EXPECT_EQ(pageView.GetTileSize(), PageViewGeometry::GetFitTileSize(PageViewGeometry::Scale::Single, client));
    // One page per row: the second tile starts where the first ends.
    EXPECT_EQ(Tile(1)->GetTileRect().top, pageView.GetTileSize().height());
    pageView.Zoom(true);
    EXPECT_EQ(settings.ThumbnailScale, PageViewGeometry::Scale::Zoom);
    // A single page fits the viewport, so one step further in is higher than it.
    EXPECT_GT(pageView.GetTileSize().height(), client.height());
}

TEST_F(PageViewTest, DragsFromTheTreeAndImageFilesDropThroughTheSharedDropTarget)
{
    RecordingWarningSink warnings;
    CPageView& pageView = Show(2);
    CPage* first = CheckedCast<CPage>(batch->First());
    CPage* second = CheckedCast<CPage>(batch->Last());
    QTemporaryDir files;
    const QString a = files.filePath(u"a.tif"_s);
    const QString b = files.filePath(u"b.tif"_s);
    WriteImages(a, {Pattern(Image::CT_Gray, 120, 170)});
    WriteImages(b, {Pattern(Image::CT_Gray, 130, 170)});
    // The left half of the first tile: before the first page.
    const QPoint before = OnPicture(0) - QPoint(Tile(0)->GetImageRect().Width() / 4, 0);

    // Sends an enter and a drop without a move between them, so the enter alone has to find the
    // position. The point stays the same for every drag and always falls on the page that is first
    // at that moment. Returns the action the view settled on.
    const auto dragAndDrop = [&](QMimeData& data, Qt::KeyboardModifiers modifiers) {
        QDragEnterEvent enter(before, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(pageView.viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(pageView.IsDragOver());
        QDropEvent drop(QPointF(before), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(pageView.viewport(), &drop);
        EXPECT_FALSE(pageView.IsDragOver());
        return drop.dropAction();
    };

    // Files, in the order of their names, before the first page.
    QMimeData dropped;
    // Given in the wrong order on purpose; the pages must come out sorted by name.
    dropped.setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)});
    EXPECT_EQ(dragAndDrop(dropped, Qt::NoModifier), Qt::CopyAction);
    ASSERT_EQ(batch->GetPageCount(), 4);
    EXPECT_EQ(CheckedCast<CPage>(batch->First())->SourceInfo->SourceFile, u"a.tif"_s);
    EXPECT_EQ(CheckedCast<CPage>(batch->First()->Next())->SourceInfo->SourceFile, u"b.tif"_s);
    // What the main window passes on.
    pageView.OnPagesAdded({batch->First(), batch->First()->Next()});

    // A drag of the tree's selection carries no data: the workspace's flag marks it.
    workspace->SelectItem(second, false, false);
    // The drop clears the flag, so each drag of the selection has to set it anew.
    workspace->SetDragInProgress(true);
    QMimeData fromTree;
    EXPECT_EQ(dragAndDrop(fromTree, Qt::NoModifier), Qt::MoveAction);
    EXPECT_FALSE(workspace->IsDragInProgress());
    EXPECT_EQ(batch->First(), second);
    // Still four pages: the page was moved and not copied.
    EXPECT_EQ(batch->GetPageCount(), 4);
    workspace->UndoStack.Undo();
    EXPECT_EQ(batch->Last(), second);

    // With Ctrl the pages are copied.
    workspace->SelectItem(first, false, false);
    workspace->SetDragInProgress(true);
    EXPECT_EQ(dragAndDrop(fromTree, Qt::ControlModifier), Qt::CopyAction);
    // The copy is a fifth page, next to the original.
    EXPECT_EQ(batch->GetPageCount(), 5);
    EXPECT_EQ(warnings.warnings, QStringList());

    // Nothing the program knows: refused.
    QMimeData text;
    // Text holds no files and the drag flag is off, so the view has nothing to take.
    text.setText(u"words"_s);
    QDragEnterEvent enter(before, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pageView.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(PageViewTest, RightClicksOpenTheMenuOfTheSelectionAndAltEndsARubberBand)
{
    Show(3);
    QStringList menus;
    // Notes the name of the menu instead of opening one, which would stop the test.
    view->ShowContextMenu = [&](const char* menu, const QPoint&) { menus << QString::fromLatin1(menu); };
    // The simulated clicks bring no context menu event with them, so it is sent by hand after the
    // release.
    const auto rightClick = [&](QPoint point) {
        QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, point);
        QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, point);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(view->viewport(), &menu);
    };
    // An unselected page is selected alone before its menu opens.
    rightClick(OnPicture(1));
    EXPECT_EQ(Selected(), (QList<int>{1}));
    // Below every tile: the selection goes, and the batch takes it.
    const CViewRect last = Tile(2)->GetTileRect();
    rightClick(QPoint(10, last.bottom + 10));
    EXPECT_EQ(Selected(), QList<int>());
    EXPECT_TRUE(batch->IsSelected());
    // The menu key opens the menu of what is selected.
    workspace->SelectItem(Tile(0)->GetItem(), false, false);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), view->viewport()->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(view->viewport(), &key);
    EXPECT_EQ(menus, (QStringList{u"IDR_PY_PAGE_LOCAL"_s, u"IDR_PY_BATCH_LOCAL"_s, u"IDR_PY_PAGE_LOCAL"_s}));

    // While a rubber band is dragged, the window's keys do not fire; Alt ends the band.
    int selectAll = 0;
    // Stands for a shortcut of the window; its counter shows whether the key got through.
    QAction action(view.get());
    action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    QObject::connect(&action, &QAction::triggered, [&] { ++selectAll; });
    view->addAction(&action);
    view->setFocus();
    const QPoint below(10, last.bottom + 10);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QTest::mouseMove(view->viewport(), Centre(Tile(2)->GetImageRect()));
    // Without a running band the check on the shortcut below would prove nothing.
    ASSERT_TRUE(view->IsRubberBandActive());
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectAll, 0);
    QTest::keyPress(view.get(), Qt::Key_Alt);
    EXPECT_FALSE(view->IsRubberBandActive());
    QTest::keyRelease(view.get(), Qt::Key_Alt);
    // The button is still down after Alt ended the band, so it has to be released before the next
    // input.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, Centre(Tile(2)->GetImageRect()));
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    // The same key works again, so the zero above came from the band and not from a dead shortcut.
    EXPECT_EQ(selectAll, 1);
}

TEST_F(PageViewTest, AnEmptyServerBatchShowsAPromptWhoseLinkLoadsItsDocuments)
{
    CPageView& pageView = Show(0);
    CBatch* loaded = nullptr;
    pageView.LoadInitialDocuments = [&](CBatch& b) { loaded = &b; };
    // Counts the pixels that differ from the background in a strip 60 high across the middle half
    // of the view. The prompt's text is the only thing that can add any, as the batch has no
    // pages.
    const auto inkInTheMiddle = [&] {
        const QImage picture = Grab();
        const QRect middle(picture.width() / 4, picture.height() / 2 - 30, picture.width() / 2, 60);
        int ink = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                ink += picture.pixelColor(x, y) != QColor(236, 236, 236);
        return ink;
    };
    EXPECT_EQ(inkInTheMiddle(), 0) << "a batch that is not the server's shows nothing";

    // A batch number makes it a server batch. The field is set directly, so the view has to be
    // repainted by hand.
    batch->QVBatchID = 12;
    pageView.viewport()->repaint();
    EXPECT_GT(inkInTheMiddle(), 50);
    // The link is the second line, below the middle.
    const QPoint link = pageView.viewport()->rect().center() + QPoint(0, 25);
    QTest::mouseMove(pageView.viewport(), link);
    EXPECT_EQ(pageView.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(pageView.viewport(), QPoint(5, 5));
    EXPECT_EQ(pageView.viewport()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(pageView.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A click beside the link does nothing, though the prompt is shown.
    EXPECT_EQ(loaded, nullptr);
    QTest::mouseClick(pageView.viewport(), Qt::LeftButton, Qt::NoModifier, link);
    EXPECT_EQ(loaded, batch);
}

namespace
{
// Writes the image as the file the page view asks for, or answers that the server has none.
class CFakeServerImages : public PageServerImage::IDownload
{
public:
    bool Download(const CBatch&, const CPage& page, const CUnicodeString& localPath) override
    {
        // Noted before the answer, so that refused requests count as well.
        asked << page.QVPageID;
        if (!has)
            return false;
        PageImageTest::WriteImages(localPath, {PageImageTest::Pattern(Image::CT_Gray, 300, 420)});
        return true;
    }
    // Switched by the test between two requests.
    bool has = true;
    QList<int32_t> asked;
};
} // namespace

TEST_F(PageViewTest, ADoubleClickFetchesTheImageOfAServerPageThatIsHereAsAThumbnailOnly)
{
    RecordingWarningSink warnings;
    CPageView& pageView = Show(1);
    batch->QVBatchID = 4;
    CPage* page = NewPage(batch);
    page->QVPageID = 21;
    page->RawId = workspace->AllocateRawImageID(1);
    // Marked by hand, as for a page whose thumbnail came from the server without its image.
    page->MarkImageMissing();
    pageView.OnPagesAdded({page});
    auto download = std::make_unique<CFakeServerImages>();
    // The view takes over the object below; this pointer stays for changing its answer and reading
    // its notes.
    CFakeServerImages* server = download.get();
    pageView.SetServerImageDownload(std::move(download));

    // The refusal has to come first: it leaves the page missing, so the second double click asks
    // again. After a successful fetch there would be nothing left to ask for.
    const struct
    {
        const char* name;
        bool has;
        bool missing;
    } cases[] = {
        // The server has none: the page is announced to be shown alone, as any page would be.
        {"not on the server", false, true},
        {"fetched", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->has = c.has;
        // The picture's place is worked out anew for each click, since showing a page alone
        // changes the layout.
        QTest::mouseDClick(pageView.viewport(), Qt::LeftButton, Qt::NoModifier, OnPicture(1));
        EXPECT_EQ(page->IsImageMissing, c.missing);
    }
    EXPECT_EQ(server->asked, (QList<int32_t>{21, 21}));
    // The size of the image the fake server wrote, read back through the page.
    EXPECT_EQ(page->ImageRect.size(), QSize(300, 420));
    // With its image here, a double click shows the page like any other.
    QTest::mouseDClick(pageView.viewport(), Qt::LeftButton, Qt::NoModifier, OnPicture(1));
    // Still two requests: an image that is here is not fetched again.
    EXPECT_EQ(server->asked.size(), 2);
}
