/*
 * Checks the page transformations from the call to the files on disk. Transform first tests
 * whether the page may be changed, runs the script event before the change, does the image work
 * under a new identifier and then runs the event after it. The old identifier keeps its files, so
 * undo and redo just swap identifiers. The tests compare pixels with the source image, and check
 * that refusals and failing scripts leave the page, the undo stack and the identifiers as they
 * were. The last tests cover the parameters: their description text and the default erase colour.
 */
#include "Platform/Objects/Messages.h"
#include "Services/Settings/Setup.h"
#include "Workspace/PageImages/PageTransformParams.h"
#include "Workspace/PageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using ImageTest::PixelAt;

namespace
{
// Width and height differ, so that a quarter turn shows in the size and swapped coordinates do not
// go unnoticed.
constexpr int kWidth = 30;
constexpr int kHeight = 20;

class PageTransformTest : public PageImageTest
{
protected:
    // A page with the test pattern as its image.
    CPage* NewPatternPage(Image::TColorType type = Image::CT_Color, int xResolution = 300, int yResolution = 300)
    {
        return NewImagePage(Pattern(type, kWidth, kHeight, xResolution, yResolution));
    }

    // Starts from the default parameters and lets the caller change the ones that matter; without
    // a function the defaults stay.
    static CPageTransformParams Params(const std::function<void(CPageTransformParams&)>& set = {})
    {
        CPageTransformParams params;
        if (set)
            set(params);
        return params;
    }

    // The message identifier of the check error that the transformation raises; empty when none.
    static CUnicodeString Refusal(CPage* page, int32_t kind, const CPageTransformParams& params)
    {
        // An accepted transformation really changes the page here. Exceptions other than
        // CCheckException pass through and fail the test.
        try {
            page->Transform(kind, params, false);
        } catch (const CCheckException& e) {
            return e.MessageId();
        }
        return {};
    }

    // Installs itself as the script runner when the fixture is constructed, before SetUp opens the
    // workspace, and removes itself after TearDown. Each test therefore starts with empty records.
    CFakeEventScriptRunner scripts;
};

// Each pixel of the result compared with the pixel of the source that the transformation moves there.
using CPixelCheck = std::function<void(const Image::IImage& source, const Image::IImage& result)>;

// The function maps backwards, from a result pixel to its source pixel, so that each pixel of the
// result is checked, whatever its size.
CPixelCheck Moved(const std::function<QPoint(int x, int y)>& sourceOf)
{
    // The function is captured by copy, because the returned check outlives the argument.
    return [sourceOf](const Image::IImage& source, const Image::IImage& result) {
        const Image::CImageInfo info = result.GetImageInfo();
        // Differences are counted and reported once, instead of one failure for each pixel.
        int wrong = 0;
        for (int y = 0; y < info.Height; ++y)
            for (int x = 0; x < info.Width; ++x) {
                const QPoint from = sourceOf(x, y);
                wrong += PixelAt(result, x, y) != PixelAt(source, from.x(), from.y());
            }
        EXPECT_EQ(wrong, 0);
    };
}

// Pixels inside the area are checked by inside, the others must be unchanged.
CPixelCheck InArea(const QRect& area, const std::function<bool(l_uint32 before, l_uint32 after)>& inside)
{
    return [area, inside](const Image::IImage& source, const Image::IImage& result) {
        int wrong = 0;
        // Runs over the fixed pattern size, so this check suits transformations that keep the
        // size.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const l_uint32 before = PixelAt(source, x, y);
                const l_uint32 after = PixelAt(result, x, y);
                // Adds one for a pixel inside the area that fails the given rule, or for one
                // outside that changed at all.
                wrong += area.contains(x, y) ? !inside(before, after) : before != after;
            }
        EXPECT_EQ(wrong, 0);
    };
}

// Packs the colour as Leptonica does, with red in the top byte: Rgb(255, 0, 0) is 0xff000000.
l_uint32 Rgb(int red, int green, int blue)
{
    l_uint32 value = 0;
    composeRGBPixel(red, green, blue, &value);
    return value;
}
} // namespace

TEST_F(PageTransformTest, EachKindChangesThePixelsUnderANewIdentifier)
{
    const struct
    {
        const char* name;
        int32_t kind;
        CPageTransformParams params;
        Image::TColorType source;
        CImageSize size;
        // Changing the resolution keeps the size on paper: 30 pixels at 300 dpi become 30 * 150 /
        // 300 = 15 at 150 dpi. Scale changes the pixels and keeps the 300 dpi.
        int32_t resolution;
        // Empty for the kinds that resample, whose pixels have no single source pixel. A turn by
        // 90 is clockwise: result (0, 0) comes from source (0, 19), the bottom left corner. In
        // black and white 1 is black, so gray 126 gives 1 and 127 gives 0.
        CPixelCheck check;
    } cases[] = {
        {"rotate 90",
         PageTransformKind::Rotate,
         Params([](auto& p) { p.Angle = 90; }),
         Image::CT_Color,
         {kHeight, kWidth},
         300,
         Moved([](int x, int y) { return QPoint(y, kHeight - 1 - x); })},
        {"rotate 180",
         PageTransformKind::Rotate,
         Params([](auto& p) { p.Angle = 180; }),
         Image::CT_Gray,
         {kWidth, kHeight},
         300,
         Moved([](int x, int y) { return QPoint(kWidth - 1 - x, kHeight - 1 - y); })},
        {"flip horizontal",
         PageTransformKind::FlipHorizontal,
         Params(),
         Image::CT_Color,
         {kWidth, kHeight},
         300,
         Moved([](int x, int y) { return QPoint(kWidth - 1 - x, y); })},
        {"flip vertical",
         PageTransformKind::FlipVertical,
         Params(),
         Image::CT_BlackWhite,
         {kWidth, kHeight},
         300,
         Moved([](int x, int y) { return QPoint(x, kHeight - 1 - y); })},
        {"invert all",
         PageTransformKind::Invert,
         Params(),
         Image::CT_BlackWhite,
         {kWidth, kHeight},
         300,
         InArea({0, 0, kWidth, kHeight}, [](l_uint32 before, l_uint32 after) { return after == 1 - before; })},
        {"invert the part inside the image",
         PageTransformKind::Invert,
         Params([](auto& p) {
             // The numbers are left, top, right and bottom. Cut at the 30x20 image, this leaves
             // the 10x10 pixels from (20, 10).
             p.Rect = {20, 10, 100, 100};
         }),
         Image::CT_Gray,
         {kWidth, kHeight},
         300,
         InArea({20, 10, 10, 10}, [](l_uint32 before, l_uint32 after) { return after == 255 - before; })},
        {"black and white at 127",
         PageTransformKind::ConvertToBW,
         Params(),
         Image::CT_Gray,
         {kWidth, kHeight},
         300,
         InArea({0, 0, kWidth, kHeight}, [](l_uint32 before, l_uint32 after) { return after == (before < 127); })},
        {"erase with the colour",
         PageTransformKind::Erase,
         Params([](auto& p) {
             // Right and bottom are exclusive: 15 - 5 = 10 columns and 10 - 5 = 5 rows are erased.
             p.Rect = {5, 5, 15, 10};
             // The erase colour has red in its lowest byte, unlike a pixel value, so this one
             // erases with red.
             p.EraseColor = 0x0000ff;
         }),
         Image::CT_Color,
         {kWidth, kHeight},
         300,
         InArea({5, 5, 10, 5}, [](l_uint32, l_uint32 after) { return after == Rgb(255, 0, 0); })},
        {"crop",
         PageTransformKind::Crop,
         Params([](auto& p) {
             // Keeps 25 - 5 = 20 columns and 14 - 4 = 10 rows; result (0, 0) is source (5, 4).
             p.Rect = {5, 4, 25, 14};
         }),
         Image::CT_Color,
         {20, 10},
         300,
         Moved([](int x, int y) { return QPoint(x + 5, y + 4); })},
        {"crop beyond the image",
         PageTransformKind::Crop,
         Params([](auto& p) {
             // The rectangle ends at the image's edge: 30 - 20 = 10 columns and 20 - 10 = 10 rows
             // remain, with no padding.
             p.Rect = {20, 10, 100, 100};
         }),
         Image::CT_Gray,
         {10, 10},
         300,
         Moved([](int x, int y) { return QPoint(x + 20, y + 10); })},
        {"change resolution",
         PageTransformKind::ChangeResolution,
         Params([](auto& p) { p.NewResolution = 150; }),
         Image::CT_Gray,
         {kWidth / 2, kHeight / 2},
         150,
         {}},
        {"scale",
         PageTransformKind::Scale,
         Params([](auto& p) { p.ScalePercent = 200; }),
         Image::CT_Color,
         {kWidth * 2, kHeight * 2},
         300,
         {}},
        {"free scale keeps what is -1",
         PageTransformKind::FreeScale,
         Params([](auto& p) { p.NewWidth = 45; }),
         Image::CT_Gray,
         {45, kHeight},
         300,
         {}},
        {"free scale",
         PageTransformKind::FreeScale,
         Params([](auto& p) {
             // Width and height are taken as given, without keeping the proportions, and the new
             // resolution does not scale them again.
             p.NewWidth = 15;
             p.NewHeight = 40;
             p.NewResolution = 100;
         }),
         Image::CT_Gray,
         {15, 40},
         100,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPage* page = NewPatternPage(c.source);
        // Read before the transformation, since GetImage returns the changed image afterwards.
        const CPtr<Image::IImage> source = page->GetImage();
        const int32_t oldId = page->Id;

        page->Transform(c.kind, c.params, false);

        EXPECT_NE(page->Id, oldId);
        EXPECT_EQ(page->ModificationNumber, 1);
        // The result is stored as a processed image under the new identifier, while the original
        // stays under the old one, where undo finds it.
        EXPECT_TRUE(Exists(page->Id, PageFileProcessed));
        EXPECT_TRUE(Exists(oldId, PageFileImage));
        const CPtr<Image::IImage> result = page->GetImage();
        ASSERT_TRUE(result);
        EXPECT_EQ(SizeOf(result), c.size);
        EXPECT_EQ(result->GetImageInfo().XResolution, c.resolution);
        EXPECT_EQ(page->ImageRect, QRect(0, 0, c.size.Width, c.size.Height));
        if (c.check)
            c.check(*source, *result);
    }
}

TEST_F(PageTransformTest, DespeckleRemovesSpecksAndKeepsBlocks)
{
    Image::CPixPtr pix(pixCreate(kWidth, kHeight, 1));
    // One lone pixel as the speck and a solid block of 12x10 pixels from (10, 5), which contains
    // the point (15, 10) tested below.
    pixSetPixel(pix.get(), 3, 3, 1);
    pixRasterop(pix.get(), 10, 5, 12, 10, PIX_SET, nullptr, 0, 0);
    pixSetResolution(pix.get(), 300, 300);
    // The bitmap moves into the image, so pix must not be used after this line.
    CPage* page = NewImagePage(Image::CreateImage(std::move(pix)));

    page->Transform(PageTransformKind::Despeckle, Params([](auto& p) { p.GarbageSize = 2; }), false);

    const CPtr<Image::IImage> result = page->GetImage();
    ASSERT_TRUE(result);
    EXPECT_EQ(PixelAt(*result, 3, 3), 0u);
    EXPECT_EQ(PixelAt(*result, 15, 10), 1u);
}

TEST_F(PageTransformTest, DeskewPassesTheChosenMethods)
{
    const struct
    {
        bool byText, byLines, bySquares;
        int32_t flags;
    } cases[] = {
        {true, false, false, Image::DS_ByText},
        {false, true, true, Image::DS_ByLines | Image::DS_ByBlackSquares},
    };
    for (const auto& c : cases) {
        // A page of text lines at a slant of about two degrees.
        Image::CPixPtr pix(pixCreate(400, 300, 1));
        // The slope of 35 / 1000 is an angle of about 2 degrees. Over its length a line sinks by
        // 13 pixels, well inside the 30 between two lines.
        for (int line = 0; line < 8; ++line)
            for (int x = 20; x < 380; ++x)
                pixRasterop(pix.get(), x, 40 + line * 30 + x * 35 / 1000, 1, 4, PIX_SET, nullptr, 0, 0);
        pixSetResolution(pix.get(), 300, 300);
        const CPtr<Image::IImage> source = Image::CreateImage(std::move(pix));
        CPage* page = NewImagePage(source);

        page->Transform(PageTransformKind::Descew, Params([&](auto& p) {
                            p.ByText = c.byText;
                            p.ByLines = c.byLines;
                            p.ByBlackSquares = c.bySquares;
                        }),
                        false);

        // The same deskew is asked of the image library directly. Equal pixels show that the page
        // passed on the chosen methods; how well the slant is removed is not judged.
        const CPtr<Image::ICreateDocumentMode> mode = PageImageLibrary::CreateDocumentMode();
        mode->SetModeFlags(Image::CDO_DocumentOptions, 0);
        mode->SetDeskew(c.flags);
        const CPtr<Image::IImage> expected =
            PageImageLibrary::ImageServices()->CreateDocument(*source, *mode, {}, 0)->GetPage(0);
        const CPtr<Image::IImage> result = page->GetImage();
        ASSERT_TRUE(result);
        EXPECT_EQ(ImageTest::MaxDifference(result->GetPix(), expected->GetPix()), 0) << c.flags;
    }
}

TEST_F(PageTransformTest, RefusalsLeaveThePageAsItWas)
{
    const auto rotate = Params([](auto& p) { p.Angle = 90; });
    const auto despeckle = Params([](auto& p) { p.GarbageSize = 1; });
    const struct
    {
        const char* name;
        // A function rather than a page, because the page must be made after the resets at the
        // start of its own round.
        std::function<CPage*()> page;
        int32_t kind;
        CPageTransformParams params;
        CUnicodeString refusal;
        // The refusal comes after "OnPageTransforming" ran.
        bool scriptRan;
    } cases[] = {
        {"unchanged page of the server",
         [&] {
             CPage* page = NewPatternPage();
             // A page with this number and no modification yet is refused; the last case sets the
             // modification number to 1 and is accepted.
             page->QVPageID = 5;
             return page;
         },
         PageTransformKind::FlipVertical, Params(), u"ERR_PY_MODIFY_QV_PAGE"_s, false},
        {"batch being exported",
         [&] {
             // Stays set after this case; the loop puts the stage back before the next page is
             // made.
             batch->SetExportStage(ExportStage::Process);
             return NewPatternPage();
         },
         PageTransformKind::FlipVertical, Params(), u"ERR_PY_MODIFY_EXPORTING_BATCH"_s, false},
        {"image gone", [&] { return NewPage(batch); }, PageTransformKind::FlipVertical, Params(),
         u"ERR_PY_PAGE_FILE_DELETED"_s, false},
        {"image found missing before",
         [&] {
             CPage* page = NewPatternPage();
             // The flag alone is enough for the refusal, although the image file is there.
             page->IsImageMissing = true;
             return page;
         },
         PageTransformKind::FlipVertical, Params(), u"ERR_PY_PAGE_FILE_DELETED"_s, false},
        {"turning an anisotropic image", [&] { return NewPatternPage(Image::CT_Gray, 200, 100); },
         PageTransformKind::Rotate, rotate, u"ERR_PY_ANISOTROPIC_IMAGE"_s, true},
        {"straightening an anisotropic image", [&] { return NewPatternPage(Image::CT_BlackWhite, 200, 100); },
         PageTransformKind::Descew, Params(), u"ERR_PY_ANISOTROPIC_IMAGE"_s, true},
        {"despeckling gray", [&] { return NewPatternPage(Image::CT_Gray); }, PageTransformKind::Despeckle, despeckle,
         u"ERR_PY_CANT_DESPECKLE_COLOR_IMAGE"_s, true},
        {"despeckling colour", [&] { return NewPatternPage(Image::CT_Color); }, PageTransformKind::Despeckle, despeckle,
         u"ERR_PY_CANT_DESPECKLE_COLOR_IMAGE"_s, true},
        {"despeckling at 40 dpi", [&] { return NewPatternPage(Image::CT_BlackWhite, 40, 40); },
         PageTransformKind::Despeckle, despeckle, u"ERR_PY_CANT_DESPECKLE_SUCH_IMAGE_RESOLUTION"_s, true},
        {"despeckling at 4000 dpi", [&] { return NewPatternPage(Image::CT_BlackWhite, 4000, 4000); },
         PageTransformKind::Despeckle, despeckle, u"ERR_PY_CANT_DESPECKLE_SUCH_IMAGE_RESOLUTION"_s, true},
        {"despeckling at 50 dpi",
         [&] { return NewPatternPage(Image::CT_BlackWhite, 50, 50); },
         PageTransformKind::Despeckle,
         despeckle,
         {},
         true},
        {"despeckling at 3200 dpi",
         [&] { return NewPatternPage(Image::CT_BlackWhite, 3200, 3200); },
         PageTransformKind::Despeckle,
         despeckle,
         {},
         true},
        {"despeckling a page whose file gives no resolution",
         [&] { return NewPatternPage(Image::CT_BlackWhite, 0, 0); },
         PageTransformKind::Despeckle,
         despeckle,
         {},
         true},
        {"page of the server changed before",
         [&] {
             CPage* page = NewPatternPage();
             page->QVPageID = 5;
             page->ModificationNumber = 1;
             return page;
         },
         PageTransformKind::FlipVertical,
         Params(),
         {},
         true},
    };
    // Checks on the page itself come before the script, those on the image's resolution or colour
    // after it. Despeckling accepts 50 and 3200 dpi, refuses 40 and 4000, and lets a missing
    // resolution pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        batch->SetExportStage(ExportStage::Before);
        // Cleared so that CanUndo below speaks of this case and not of an accepted one before it.
        workspace->UndoStack.Clear();
        scripts.runs.clear();
        CPage* page = c.page();
        const int32_t id = page->Id;
        // Counted after the page was made, so that the page's own identifier is included.
        const int32_t identifiers = workspace->GetPageIDs().GetCount();

        EXPECT_EQ(Refusal(page, c.kind, c.params), c.refusal);

        EXPECT_EQ(scripts.runs.isEmpty(), !c.scriptRan);
        // Cases with an empty refusal did change the page, so these checks do not apply to them.
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(page->Id, id);
            EXPECT_FALSE(workspace->UndoStack.CanUndo());
            // An identifier taken for the result must have been given back, or it would stay used
            // with no page behind it.
            EXPECT_EQ(workspace->GetPageIDs().GetCount(), identifiers);
        }
    }
}

TEST_F(PageTransformTest, UndoAndRedoSwapTheIdentifiersWithoutImageWork)
{
    CPage* page = NewPatternPage();
    const CPtr<Image::IImage> original = page->GetImage();
    const int32_t oldId = page->Id;
    CUndoStack& stack = workspace->UndoStack;

    page->Transform(PageTransformKind::FlipHorizontal, Params(), false);
    const int32_t newId = page->Id;
    // The transformation makes the preview itself; nothing has asked the page for one here.
    EXPECT_TRUE(Exists(newId, PageFileSmallThumbnail));

    stack.Undo();
    EXPECT_EQ(page->Id, oldId);
    EXPECT_EQ(page->ModificationNumber, 0);
    EXPECT_EQ(ImageTest::MaxDifference(page->GetImage()->GetPix(), original->GetPix()), 0);
    // Undo keeps the files of the result, as redo goes back to them without computing the image
    // again.
    EXPECT_TRUE(Exists(newId, PageFileProcessed));

    stack.Redo();
    EXPECT_EQ(page->Id, newId);
    EXPECT_EQ(page->ModificationNumber, 1);
    EXPECT_TRUE(Exists(oldId, PageFileImage));

    // A new change after an undo drops the redo history and with it the files only redo could use.
    stack.Undo();
    page->Transform(PageTransformKind::FlipVertical, Params(), false);
    EXPECT_FALSE(Exists(newId, PageFileProcessed));
    EXPECT_FALSE(Exists(newId, PageFileSmallThumbnail));
    // The identifier is released together with its files.
    EXPECT_FALSE(workspace->GetPageIDs().IsUsed(newId));
    // The original stays, because the new change can still be undone to it.
    EXPECT_TRUE(Exists(oldId, PageFileImage));
    // No script runs while undo replays.
    EXPECT_EQ(scripts.runs.size(), 4);
}

TEST_F(PageTransformTest, TurnedPagesShowThePreviewsOfTheirTurnedImagesUntilUndone)
{
    for (const Image::TColorType type : {Image::CT_BlackWhite, Image::CT_Gray, Image::CT_Color}) {
        // A scanned A4 page: its previews are shrunk as strongly as those of real pages.
        const CPtr<Image::IImage> image = Pattern(type, 2480, 3508);
        for (const int angle : {90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << "colour kind " << type << ", " << angle << " degrees");
            CPage* page = NewImagePage(image);
            // Small comes first and tiny second, so that the flag tiny can serve as the index
            // further down.
            const CPtr<Image::IImage> before[] = {page->GetPreviewImage(false), page->GetPreviewImage(true)};

            page->Transform(PageTransformKind::Rotate, Params([angle](CPageTransformParams& p) { p.Angle = angle; }),
                            false);

            // What a page that had the turned image from the start shows.
            CPage* fresh = NewImagePage(page->GetImage());
            for (const bool tiny : {false, true}) {
                const CPtr<Image::IImage> shown = page->GetPreviewImage(tiny);
                const CPtr<Image::IImage> expected = fresh->GetPreviewImage(tiny);
                ASSERT_TRUE(shown && expected);
                // A turn changes which side limits the size. 2480x3508 gives a small preview of
                // 777x1099, but 3508x2480 gives 777x549, so the old preview merely turned would
                // not do.
                EXPECT_EQ(SizeOf(shown), SizeOf(expected));
                // No difference is tolerated: a turned page must look the same as a page that
                // began with that image.
                EXPECT_EQ(ImageTest::MaxDifference(shown->GetPix(), expected->GetPix()), 0);
            }

            // Undo must bring back the previews taken before the turn, not leave those of the
            // turned image.
            workspace->UndoStack.Undo();
            for (const bool tiny : {false, true}) {
                const CPtr<Image::IImage> shown = page->GetPreviewImage(tiny);
                ASSERT_TRUE(shown);
                EXPECT_EQ(ImageTest::MaxDifference(shown->GetPix(), before[tiny]->GetPix()), 0);
            }
        }
    }
}

TEST_F(PageTransformTest, SplitLeavesTheFirstPartAndAddsTheSecondAfterIt)
{
    const struct
    {
        int32_t kind;
        // SplitHorizontal divides the width and SplitVertical the height: position 12 gives parts
        // 12 and 18 pixels wide, position 5 gives parts 5 and 15 high.
        int32_t position;
        CImageSize first;
        CImageSize second;
        QPoint secondOrigin;
    } cases[] = {
        {PageTransformKind::SplitHorizontal, 12, {12, kHeight}, {kWidth - 12, kHeight}, {12, 0}},
        {PageTransformKind::SplitVertical, 5, {kWidth, 5}, {kWidth, kHeight - 5}, {0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CDocument* document = NewDocument(batch, u"Letter"_s);
        CPage* page = NewPatternPage(Image::CT_Color);
        // New pages start in the batch, so each is detached there before it goes into the
        // document.
        document->AppendChild(page->Detach());
        page->SourceInfo = CPageSourceInfo(u"/scans/in.tif"_s, 3);
        // A page behind the split one shows whether the second part lands right after the first or
        // at the end.
        CPage* last = NewPatternPage(Image::CT_Gray);
        document->AppendChild(last->Detach());
        batch->UpdatePageIndices(true);
        const CPtr<Image::IImage> source = page->GetImage();
        const int32_t oldId = page->Id;
        scripts.runs.clear();

        page->Transform(c.kind, Params([&](auto& p) { p.SplitPosition = c.position; }), false);

        CPage* added = batch->GetNextPage(page);
        ASSERT_NE(added, last);
        EXPECT_EQ(added->Parent(), document);
        EXPECT_EQ(batch->GetNextPage(added), last);
        EXPECT_NE(page->Id, oldId);
        EXPECT_NE(added->Id, oldId);
        // Both parts get identifiers of their own; neither reuses that of the undivided image.
        EXPECT_NE(added->Id, page->Id);
        // The second part keeps the origin of the scan but has no raw image of its own.
        EXPECT_EQ(added->SourceInfo, page->SourceInfo);
        EXPECT_EQ(added->RawId, -1);
        EXPECT_EQ(SizeOf(page->GetImage()), c.first);
        const CPtr<Image::IImage> second = added->GetImage();
        ASSERT_TRUE(second);
        EXPECT_EQ(SizeOf(second), c.second);
        // Result (0, 0) of the second part must be source (12, 0) or (0, 5), so no row or column
        // is lost or doubled at the cut.
        Moved([&](int x, int y) { return c.secondOrigin + QPoint(x, y); })(*source, *second);
        const CUnicodeString description =
            TransformDescription(c.kind, Params([&](auto& p) { p.SplitPosition = c.position; }));
        // At least two, since other events may run between the first and the last.
        ASSERT_GE(scripts.runs.size(), 2);
        // The run before the split knows one page and is silent, marked by "!". The run after it
        // gets both parts, in page order, without the mark.
        EXPECT_EQ(scripts.runs.first(), u"8 "_s + description + u':' + page->GetName() + u'!');
        EXPECT_EQ(scripts.runs.last(), u"9 "_s + description + u':' + page->GetName() + u',' + added->GetName());
    }
}

TEST_F(PageTransformTest, FailingScriptRefusesBeforeAnyImageWork)
{
    const struct
    {
        QString message;
        CUnicodeString shown;
    } cases[] = {
        {u"Not on Sundays"_s, u"Not on Sundays"_s},
        {{}, Messages::Text(u"MSG_PY_SCRIPT_ERROR_NOT_DEFINED"_s)},
    };
    for (const auto& c : cases) {
        CPage* page = NewPatternPage();
        const int32_t id = page->Id;
        const int32_t identifiers = workspace->GetPageIDs().GetCount();
        scripts.runs.clear();
        // The fake runner reports failure for an event listed here. An empty message makes the
        // page fall back to a standard text.
        scripts.failures[ScriptEvent::OnPageTransforming] = c.message;

        try {
            page->Transform(PageTransformKind::Rotate, Params([](auto& p) { p.Angle = 90; }), false);
            // Reached when Transform returns normally, which would mean that the failing script
            // was ignored.
            ADD_FAILURE() << "not refused";
        } catch (const CCheckException& e) {
            // The script's own text travels as the first parameter of a general message.
            EXPECT_EQ(e.MessageId(), u"ERR_PY_FROM_STRING"_s);
            EXPECT_EQ(e.Params().value(0), c.shown);
        }

        // One run in the record: the event after the change does not follow a refusal.
        EXPECT_EQ(scripts.runs, QStringList{u"8 Rotate 90:"_s + page->GetName() + u'!'});
        EXPECT_EQ(page->Id, id);
        EXPECT_EQ(workspace->GetPageIDs().GetCount(), identifiers);
        // The lock held while the script runs must be released on the way out of the exception
        // too.
        EXPECT_FALSE(page->IsLocked());
    }
}

TEST_F(PageTransformTest, TransformationBuildsOnWhatItsScriptChanged)
{
    CPage* page = NewPatternPage();
    const CPtr<Image::IImage> source = page->GetImage();
    bool lockedDuringScript = false;
    // The script flips the page itself before it lets the turn go on.
    scripts.actions[ScriptEvent::OnPageTransforming] = [&] {
        lockedDuringScript = page->IsLocked();
        // This inner transformation raises the same event again. It does not recurse, because the
        // runner takes the action out of its table before calling it.
        page->Transform(PageTransformKind::FlipHorizontal, Params(), false);
    };
    CUndoStack& stack = workspace->UndoStack;
    {
        // Joins the script's flip and the turn into one undo step. The block must end before Undo
        // is called, so that the group is closed.
        CUndoGroupGuard command(stack);
        page->Transform(PageTransformKind::Rotate, Params([](auto& p) { p.Angle = 90; }), false);
    }

    EXPECT_TRUE(lockedDuringScript);
    EXPECT_FALSE(page->IsLocked());
    EXPECT_EQ(page->ModificationNumber, 2);
    // The flip came first, then the turn: result (x, y) is (y, 19 - x) in the flipped image and so
    // (29 - y, 19 - x) in the source. Result (0, 0) is source (29, 19); without the flip it would
    // be (0, 19).
    Moved([](int x, int y) { return QPoint(kWidth - 1 - y, kHeight - 1 - x); })(*source, *page->GetImage());

    // One command, one undo: back to the image before both changes.
    stack.Undo();
    // Nothing is left to undo, so both changes were in the one step.
    EXPECT_FALSE(stack.CanUndo());
    EXPECT_EQ(page->ModificationNumber, 0);
    EXPECT_EQ(ImageTest::MaxDifference(page->GetImage()->GetPix(), source->GetPix()), 0);
    stack.Redo();
    EXPECT_EQ(page->ModificationNumber, 2);
    Moved([](int x, int y) { return QPoint(kWidth - 1 - y, kHeight - 1 - x); })(*source, *page->GetImage());
}

TEST(PageTransformParamsTest, DescriptionNamesTheKindAndItsParameters)
{
    const auto params = [](const std::function<void(CPageTransformParams&)>& set) {
        CPageTransformParams p;
        set(p);
        return p;
    };
    const struct
    {
        int32_t kind;
        CPageTransformParams params;
        // Rectangles appear for Erase and Crop but not for Invert, and the details of Descew and
        // Despeckle are left out. FreeScale writes -1 for each value that was not given.
        const char16_t* expected;
    } cases[] = {
        {PageTransformKind::Rotate, params([](auto& p) { p.Angle = 90; }), u"Rotate 90"},
        {PageTransformKind::FlipHorizontal, params([](auto&) {}), u"FlipHorizontal"},
        {PageTransformKind::Invert, params([](auto& p) {
             p.Rect = {1, 2, 3, 4};
         }),
         u"Invert"},
        {PageTransformKind::Descew, params([](auto& p) { p.ByLines = true; }), u"Descew"},
        {PageTransformKind::Despeckle, params([](auto& p) { p.GarbageSize = 3; }), u"Despeckle"},
        {PageTransformKind::Erase, params([](auto& p) {
             p.Rect = {1, 2, 3, 4};
         }),
         u"Erase 1 2 3 4"},
        {PageTransformKind::Crop, params([](auto& p) {
             p.Rect = {10, 20, 30, 40};
         }),
         u"Crop 10 20 30 40"},
        {PageTransformKind::SplitVertical, params([](auto& p) { p.SplitPosition = 1000; }), u"SplitVertical 1000"},
        {PageTransformKind::ChangeResolution, params([](auto& p) { p.NewResolution = 200; }), u"ChangeResolution 200"},
        {PageTransformKind::Scale, params([](auto& p) { p.ScalePercent = 50; }), u"Scale 50"},
        {PageTransformKind::FreeScale, params([](auto& p) { p.NewWidth = 1000; }), u"FreeScale 1000 -1 -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransformDescription(c.kind, c.params), QString::fromUtf16(c.expected));
    // A number that belongs to no kind is an internal error, not an empty description.
    EXPECT_THROW(TransformDescription(14, CPageTransformParams()), CInternalError);
}

TEST_F(PageTransformTest, EraseColourComesFromTheSetting)
{
    // The colour is read when the parameters are constructed, so the object made after the setting
    // changed has the new value.
    EXPECT_EQ(CPageTransformParams().EraseColor, 0u);
    CSetup<uint32_t>(u"Shell/PageView"_s, u"EraserColor"_s, 0).Set(0x00ff00);
    EXPECT_EQ(CPageTransformParams().EraseColor, 0x00ff00u);
}
