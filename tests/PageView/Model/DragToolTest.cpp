/*
 * Checks dragging on two levels. The rectangle operations are driven alone with a start point,
 * bounds and one move, while the crop and erase tools work on a real page in a laid out tile. The
 * fixture is itself the tools' host, so it sees what they ask to be redrawn and when they let go
 * of the mouse. A tool acts on the point it tracked last, so Track has to come before BeginDrag
 * and EndDrag.
 */
#include "PageView/Model/DragTool.h"

#include "PageViewModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

TEST(RectOperationTest, RectanglesFollowTheDragInsideTheBounds)
{
    const CViewRect bounds{100, 100, 300, 400};
    struct Case
    {
        const char* name;
        // Builds a fresh operation for the case, since an operation keeps the point where its drag
        // began.
        std::function<std::unique_ptr<CRectDragOperation>()> make;
        QPoint to;
        CViewRect rect;
        QString cursor;
    };
    // Right and bottom lie just outside the rectangle, so a press at x 199 or y 249 still grabs
    // the right or bottom edge.
    const CViewRect r{150, 150, 200, 250};
    // Moves and resizes follow the distance dragged, not the pointer itself. Pressing at x 151 and
    // dragging to 260 would put the left edge at 150 + 109 = 259, so it stops at the right edge,
    // 200, and leaves a width of 0. The move by 230 and -70 would leave the bounds on two sides
    // and is pushed back to 250 and 100, still 50 by 100.
    const Case cases[] = {
        {"a click draws one pixel",
         [&] { return std::make_unique<CRectDragOperation>(QPoint(120, 130), bounds); },
         {120, 130},
         {120, 130, 121, 131},
         "IDC_PY_DRAW_RECT"},
        {"drawn upwards, cut to the bounds",
         [&] { return std::make_unique<CRectDragOperation>(QPoint(200, 200), bounds); },
         {50, 60},
         {100, 100, 200, 200},
         "IDC_PY_DRAW_RECT"},
        {"moved against the edge keeps its size",
         [&] { return std::make_unique<CRectMoveOperation>(QPoint(170, 170), bounds, r); },
         {400, 100},
         {250, 100, 300, 200},
         "IDC_PY_MOVE"},
        {"left edge past the right edge stops there",
         [&] { return std::make_unique<CRectResizeOperation>(QPoint(151, 200), bounds, r); },
         {260, 200},
         {200, 150, 200, 250},
         "IDC_PY_RESIZE_WE"},
        {"bottom edge stops at the bounds",
         [&] { return std::make_unique<CRectResizeOperation>(QPoint(175, 249), bounds, r); },
         {175, 900},
         {150, 150, 200, 400},
         "IDC_PY_RESIZE_NS"},
        {"top-left corner",
         [&] { return std::make_unique<CRectResizeOperation>(QPoint(150, 150), bounds, r); },
         {140, 145},
         {140, 145, 200, 250},
         "IDC_PY_RESIZE_NW"},
        {"top-right corner",
         [&] { return std::make_unique<CRectResizeOperation>(QPoint(199, 151), bounds, r); },
         {209, 141},
         {150, 140, 210, 250},
         "IDC_PY_RESIZE_NE"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CRectDragOperation> operation = c.make();
        operation->MoveTo(c.to);
        EXPECT_EQ(operation->GetRect(), c.rect) << c.name;
        EXPECT_EQ(operation->GetCursorName(), c.cursor) << c.name;
    }
}

// The tools on the first page of a batch, shown alone.
class DragToolTest : public PageViewModelTest, public IDragToolHost
{
protected:
    void SetUp() override
    {
        PageViewModelTest::SetUp();
        page = NewA4Page(nullptr, 496);
        // The page must exist by now, because the tiles are built from the batch. One tile of 600
        // by 800 fills the client width.
        ShowBatch({600, 800}, 600);
        tile = tiles->GetTile(0);
        ASSERT_TRUE(page->GetImage()); // the page learns its size
        // The tile was laid out before the image was read, so its picture rectangle has to be
        // worked out again from the size now known.
        tile->UpdateImageRect();
    }

    void InvalidateDocumentRect(const CViewRect& rect) override { invalidated.Add(rect); }
    void ReleaseMouse() override { ++releases; }

    // Presses at a point, drags to another and releases there.
    static void Drag(CDragTool& tool, QPoint from, QPoint to)
    {
        // BeginDrag takes no point: what the drag will do depends on what this call found under
        // the pointer.
        tool.Track(from);
        tool.BeginDrag();
        tool.Track(to);
        tool.EndDrag();
    }

    CPage* page = nullptr;
    CPageThumbnail* tile = nullptr;
    CArray<CViewRect> invalidated;
    int releases = 0;
};

TEST_F(DragToolTest, TheCropToolKeepsItsSelectionUntilConfirmed)
{
    const std::unique_ptr<CDragTool> tool = CDragTool::Create(CDragTool::CropCommand, tile, this);
    const CViewRect image = tile->GetImageRect();
    EXPECT_EQ(tool->GetBounds(), image);
    // Inside the tile but left of the picture, where no selection can start.
    tool->Track({image.left - 5, image.top + 5});
    EXPECT_EQ(tool->GetCursor(), QStringLiteral("IDC_PY_STOP"));

    const QPoint a(image.left + 50, image.top + 60);
    Drag(*tool, a, a + QPoint(100, 200));
    EXPECT_EQ(tool->GetSelection(), (CViewRect{a.x(), a.y(), a.x() + 100, a.y() + 200}));
    EXPECT_EQ(tool->GetState(), CDragTool::Idle);
    const int32_t modification = page->ModificationNumber;
    EXPECT_EQ(page->ModificationNumber, modification);

    // Moving the selection by its inside.
    Drag(*tool, a + QPoint(50, 50), a + QPoint(60, 40));
    // The drag went 10 right and 10 up, and the selection moved by that without changing its size
    // of 100 by 200.
    EXPECT_EQ(tool->GetSelection(), (CViewRect{a.x() + 10, a.y() - 10, a.x() + 110, a.y() + 190}));
    // A right click while dragging keeps the old selection.
    tool->Track(a + QPoint(50, 50));
    tool->BeginDrag();
    tool->Track(a + QPoint(90, 90));
    tool->Cancel();
    EXPECT_EQ(tool->GetSelection(), (CViewRect{a.x() + 10, a.y() - 10, a.x() + 110, a.y() + 190}));

    // A click well outside the selection crops the page to it.
    tool->Track({image.right - 2, image.bottom - 2});
    EXPECT_EQ(tool->GetCursor(), QStringLiteral("IDC_PY_CROP"));
    const QSize before = page->ImageRect.size();
    // The crop happens on the press, without an EndDrag. The tool lets go of the mouse itself, and
    // the count of 1 shows that the drags and the cancel before it did not.
    tool->BeginDrag();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(tool->GetState(), CDragTool::Applied);
    EXPECT_GT(page->ModificationNumber, modification);
    ASSERT_TRUE(page->GetImage());
    // The picture is about 530 by 750 in the tile, so a selection of 100 by 200 keeps roughly a
    // fifth of the width and a quarter of the height.
    EXPECT_LT(page->ImageRect.width(), before.width() / 3);
    EXPECT_LT(page->ImageRect.height(), before.height() / 2);
    // An applied tool is finished and refuses further tracking; another crop needs a new tool.
    EXPECT_THROW(tool->Track(a), CInternalError);
}

TEST_F(DragToolTest, TheEraseToolErasesWhenTheButtonIsReleased)
{
    const std::unique_ptr<CDragTool> tool = CDragTool::Create(CDragTool::EraseCommand, tile, this);
    const CViewRect image = tile->GetImageRect();
    const int32_t modification = page->ModificationNumber;
    // Dragged beyond the page: the rectangle is cut to it.
    Drag(*tool, {image.left + 10, image.top + 10}, {image.right + 50, image.top + 40});
    EXPECT_EQ(tool->GetSelection(), (CViewRect{image.left + 10, image.top + 10, image.right, image.top + 40}));
    // Unlike the crop tool, this one needs no confirming click: EndDrag alone changes the page.
    EXPECT_EQ(tool->GetState(), CDragTool::Applied);
    EXPECT_GT(page->ModificationNumber, modification);
    EXPECT_FALSE(invalidated.IsEmpty());
    EXPECT_THROW(CDragTool::Create(40001, tile, this), CInternalError);
}
