/*
 * Runs the image transformations on small generated images and compares sizes, resolutions and
 * pixels with values worked out by hand or by Leptonica. A fixture registers the image classes and
 * creates the two services afresh for each test. Single operations are called through transform,
 * while MakeDocument goes through services and combines several of them in one document mode. The
 * checks rely on the pixel layout: black is 1 in black and white but 0 in gray, and a colour pixel
 * has red, green and blue in its upper three bytes.
 */
#include "ImageTestSupport.h"

#include "Platform/Image/Deskew.h"
#include "Platform/Image/ImageClasses.h"
#include "Platform/Image/ImageServices.h"
#include "Platform/Image/ImageTransformationServices.h"
#include "Platform/Objects/ObjectFactory.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Image;
using namespace ImageTest;

namespace
{
const TColorType kAllKinds[] = {CT_BlackWhite, CT_Gray, CT_Color};

// A white page with black boxes drawn on it.
CPtr<IImage> Page(int width, int height, const QList<CRect>& boxes, int resolution = 300)
{
    // pixCreate clears the pixels, and at a depth of one bit 0 is white, so the page starts blank;
    // PIX_SET then turns the bits of a box to 1, which is black.
    CPixPtr pix(pixCreate(width, height, 1));
    for (const CRect& box : boxes)
        pixRasterop(pix.get(), box.Left, box.Top, box.Width(), box.Height(), PIX_SET, nullptr, 0, 0);
    pixSetResolution(pix.get(), resolution, resolution);
    return CreateImage(std::move(pix));
}

// Lines of "words" as a scanned letter shows them.
CPtr<IImage> TextPage()
{
    QList<CRect> words;
    for (int line = 0; line < 30; ++line)
        for (int word = 0; word < 12; ++word) {
            const int left = 60 + word * 75 + (line * 13 + word * 7) % 20;
            const int top = 60 + line * 30;
            words.append({left, top, left + 40 + (word * 11 + line) % 25, top + 12});
        }
    return Page(1000, 1000, words);
}

// The map takes a position in a and returns the position in b it is compared with, so a caller
// describes where a result pixel came from. The loop runs over the size of a; the map must stay
// inside b.
bool SamePixelsWhere(const IImage& a, const IImage& b, const std::function<std::pair<int, int>(int, int)>& map)
{
    const CImageInfo info = a.GetImageInfo();
    for (int y = 0; y < info.Height; ++y)
        for (int x = 0; x < info.Width; ++x) {
            const auto [bx, by] = map(x, y);
            if ((PixelAt(a, x, y) | 0xff) != (PixelAt(b, bx, by) | 0xff))
                return false;
        }
    return true;
}
} // namespace

// Fixture with the two services under test. Googletest builds a new one for each test, so no test
// sees the services of another.
class TransformationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration comes first because CreateObject below finds the classes by their names.
        RegisterImageClasses();
        transform = CreateObject<IImageTransformationServices>(QStringLiteral("Image.ImageTransformationServices"));
        services = CreateObject<IImageServices>(QStringLiteral("Image.ImageServices"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers unchecked.
        ASSERT_TRUE(transform && services);
    }

    // Builds a mode from the arguments, lets the service make a one-page document from the image
    // and returns that page. The defaults of 0 and no regions leave the corresponding step out, so
    // a test names just the steps it is about.
    CPtr<IImage> MakeDocument(const IImage& image, uint32_t flags, int32_t deskew = 0, int32_t rotation = 0,
                              int32_t resolution = 0, const QList<CRect>& regions = {})
    {
        CPtr<ICreateDocumentMode> mode = CreateObject<ICreateDocumentMode>(QStringLiteral("Image.CreateDocumentMode"));
        mode->SetModeFlags(CDO_DocumentOptions, flags);
        mode->SetDeskew(deskew);
        mode->SetRotation(rotation);
        mode->SetResolution(resolution, resolution);
        for (const CRect& rect : regions) {
            CPtr<IRegion> region = CreateObject<IRegion>(QStringLiteral("Image.Region"));
            region->SetRect(rect);
            mode->AddRegion(region);
        }
        CPtr<IImageDocument> document = services->CreateDocument(image, *mode, QString(), 0);
        // ASSERT_EQ cannot be used here: it returns without a value, and this method returns an
        // image.
        EXPECT_EQ(document->GetPageCount(), 1);
        return document->GetPage(0);
    }

    CPtr<IImageTransformationServices> transform;
    CPtr<IImageServices> services;
};

TEST_F(TransformationsTest, QuarterTurnsMoveEveryPixelAndExchangeTheResolutions)
{
    const struct
    {
        // The angle in degrees is the quotient of the two numbers: 180/2 is the same quarter turn
        // as 90/1, and 810/3 is 270, which equals -90.
        int32_t numerator;
        int32_t denominator;
        bool sidesExchanged;
        // Positive angles turn clockwise. At 90 degrees result pixel (0, 0) comes from (0, 22),
        // the lower left corner of the 37 by 23 source; at -90 it comes from (36, 0), the upper
        // right one.
        std::function<std::pair<int, int>(int x, int y, int width, int height)> source; // of a result pixel
    } cases[] = {
        {90, 1, true,
         [](int x, int y, int, int h) {
             return std::pair{y, h - 1 - x};
         }},
        {180, 2, true,
         [](int x, int y, int, int h) {
             return std::pair{y, h - 1 - x};
         }},
        {180, 1, false,
         [](int x, int y, int w, int h) {
             return std::pair{w - 1 - x, h - 1 - y};
         }},
        {-90, 1, true,
         [](int x, int y, int w, int) {
             return std::pair{w - 1 - y, x};
         }},
        {810, 3, true,
         [](int x, int y, int w, int) {
             return std::pair{w - 1 - y, x};
         }},
        {0, 1, false,
         [](int x, int y, int, int) {
             return std::pair{x, y};
         }},
    };
    for (const TColorType kind : kAllKinds)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " angle " << c.numerator << "/" << c.denominator);
            // Unequal sides and unequal resolutions make a missing exchange visible.
            const CPtr<IImage> source = MakeImage(kind, 37, 23, 200, 100);
            const CPtr<IImage> turned =
                transform->Rotate(*source, c.numerator, c.denominator, CColor::FromRgb(0, 0, 0));
            const CImageInfo info = turned->GetImageInfo();
            // The resolutions go with their sides: 37 pixels at 200 across become 37 pixels at 200
            // down, so the size on paper turns with the picture.
            EXPECT_EQ(info, c.sidesExchanged ? (CImageInfo{23, 37, 100, 200}) : (CImageInfo{37, 23, 200, 100}));
            EXPECT_TRUE(SamePixelsWhere(*turned, *source, [&](int x, int y) { return c.source(x, y, 37, 23); }));
        }
}

TEST_F(TransformationsTest, OtherAnglesKeepTheWholeImageAndFillTheCorners)
{
    const struct
    {
        TColorType kind;
        CColor fill;
        // Expected pixel value of the fill in the image's own kind. Pure red becomes gray 76, and
        // (10, 200, 30) becomes 0x0ac81e00 with red in the top byte. In black and white the dark
        // fill gives 1 and the light one 0.
        l_uint32 corner;
    } cases[] = {
        {CT_Gray, CColor::FromRgb(0, 0, 0), 0},
        {CT_Gray, CColor::FromColorRef(0x0000ff), 76},
        {CT_Color, CColor::FromRgb(10, 200, 30), 0x0ac81e00},
        {CT_Color, CColor::FromRgb(255, 255, 255), 0xffffff00},
        {CT_BlackWhite, CColor::FromRgb(0, 0, 0), 1},
        {CT_BlackWhite, CColor::FromRgb(250, 250, 250), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " fill " << c.fill.ColorRef);
        CPixPtr pix = MakePix(c.kind, 100, 60);
        // The whole image gets one middle value that differs from the fills. Blending neighbours
        // inside it gives the same value again, so the centre can be compared exactly after the
        // turn.
        pixSetAllArbitrary(pix.get(), c.kind == CT_BlackWhite ? 1 : c.kind == CT_Gray ? 128 : 0x80808000);
        // 60/2 is 30 degrees, not a quarter turn, so the result needs a larger frame with empty
        // corners.
        const CPtr<IImage> turned = transform->Rotate(*CreateImage(std::move(pix)), 60, 2, c.fill);
        const CImageInfo info = turned->GetImageInfo();
        // 100 by 60 turned by 30 degrees needs 117 by 102 pixels.
        EXPECT_GE(info.Width, 117);
        // The width is 100 * cos 30 + 60 * sin 30 = 86.6 + 30 = 116.6 and the height 100 * sin 30
        // + 60 * cos 30 = 50 + 51.96 = 101.96, both rounded up. A larger frame is accepted, a
        // smaller one would cut the image.
        EXPECT_GE(info.Height, 102);
        EXPECT_EQ(info.XResolution, 300);
        // Colour pixels are compared without their unused lowest byte.
        const l_uint32 mask = c.kind == CT_Color ? ~0xffu : ~0u;
        EXPECT_EQ(PixelAt(*turned, 0, 0) & mask, c.corner & mask);
        EXPECT_EQ(PixelAt(*turned, info.Width - 1, info.Height - 1) & mask, c.corner & mask);
        const l_uint32 middle = PixelAt(*turned, info.Width / 2, info.Height / 2);
        EXPECT_EQ(middle & mask, c.kind == CT_BlackWhite ? 1u : c.kind == CT_Gray ? 128u : 0x80808000u);
    }
}

TEST_F(TransformationsTest, FlipsMirrorEveryPixel)
{
    for (const TColorType kind : kAllKinds) {
        SCOPED_TRACE(kind);
        // With 31 by 17 pixels the last column is 30 and the last row 16, hence the mirrored
        // positions 30 - x and 16 - y below.
        const CPtr<IImage> source = MakeImage(kind, 31, 17);
        EXPECT_TRUE(SamePixelsWhere(*transform->Flip(*source, FD_Horizontal), *source, [](int x, int y) {
            return std::pair{30 - x, y};
        }));
        EXPECT_TRUE(SamePixelsWhere(*transform->Flip(*source, FD_Vertical), *source, [](int x, int y) {
            return std::pair{x, 16 - y};
        }));
    }
}

TEST_F(TransformationsTest, InversionStaysInsideTheRegionAndTheImage)
{
    const struct
    {
        const char* what;
        bool whole;
        CRect region;
        // The part of the region that lies in the 40 by 30 image, right and bottom edges excluded.
        // For a region wholly outside it is empty, so no pixel counts as inside and the result
        // must equal the source.
        CRect inverted;
    } cases[] = {
        {"whole image", true, {}, {0, 0, 40, 30}},
        {"region reaching beyond the image", false, {-10, -10, 20, 15}, {0, 0, 20, 15}},
        {"region inside", false, {5, 6, 12, 28}, {5, 6, 12, 28}},
        {"region outside", false, {50, 50, 60, 60}, {}},
    };
    for (const TColorType kind : kAllKinds)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " " << c.what);
            const CPtr<IImage> source = MakeImage(kind, 40, 30);
            const CPtr<IRegion> region = CreateRegion(c.region);
            // A null region stands for the whole image; it is not the same as an empty region.
            const CPtr<IImage> result = transform->Invert(*source, c.whole ? nullptr : region.Get());
            // The bits that carry the picture in each kind. The mask also does the expected
            // inversion: gray 0x30 ^ 0xff is 0xcf, and the lowest byte of a colour pixel is left
            // out of both the inversion and the comparison.
            const l_uint32 mask = kind == CT_BlackWhite ? 1 : kind == CT_Gray ? 0xff : 0xffffff00;
            int wrong = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool inside =
                        x >= c.inverted.Left && x < c.inverted.Right && y >= c.inverted.Top && y < c.inverted.Bottom;
                    const l_uint32 expected = inside ? (PixelAt(*source, x, y) ^ mask) : PixelAt(*source, x, y);
                    // Wrong pixels are counted, so a failure gives one message with their number
                    // instead of up to 1200.
                    wrong += (PixelAt(*result, x, y) & mask) != (expected & mask);
                }
            EXPECT_EQ(wrong, 0);
        }
}

TEST_F(TransformationsTest, ColourKindConversions)
{
    // Gray levels 0 to 255 along a line: black exactly where the level is below the threshold.
    CPixPtr ramp(pixCreate(256, 1, 8));
    for (int x = 0; x < 256; ++x)
        pixSetPixel(ramp.get(), x, 0, l_uint32(x));
    const CPtr<IImage> black = transform->ConvertToBlackWhite(*CreateImage(std::move(ramp)), 127);
    ASSERT_EQ(black->GetColorType(), CT_BlackWhite);
    // 126 and 127 lie on both sides of the threshold: 126 is below it and turns black, 127 itself
    // stays white.
    for (int x : {0, 126, 127, 255})
        EXPECT_EQ(PixelAt(*black, x, 0), x < 127 ? 1u : 0u) << x;

    CPixPtr colors(pixCreate(3, 1, 32));
    pixSetRGBPixel(colors.get(), 0, 0, 255, 0, 0);
    pixSetRGBPixel(colors.get(), 1, 0, 0, 255, 0);
    pixSetRGBPixel(colors.get(), 2, 0, 0, 0, 255);
    const CPtr<IImage> color = CreateImage(std::move(colors));
    const CPtr<IImage> gray = transform->ConvertToGray(*color);
    ASSERT_EQ(gray->GetColorType(), CT_Gray);
    // Red, green and blue weigh about 0.299, 0.587 and 0.114: 255 times these gives 76, 150 and
    // 29.
    EXPECT_EQ(PixelAt(*gray, 0, 0), 76u);
    EXPECT_EQ(PixelAt(*gray, 1, 0), 150u);
    EXPECT_EQ(PixelAt(*gray, 2, 0), 29u);
    // The green pixel is gray 150, which is 0x96, so it comes back as three equal components. The
    // shift drops the unused lowest byte.
    EXPECT_EQ(PixelAt(*transform->ConvertToColor(*gray), 1, 0) >> 8, 0x969696u);
    // Blue has gray 29, below the threshold of 127, so a colour image is judged by its gray value
    // too.
    EXPECT_EQ(PixelAt(*transform->ConvertToBlackWhite(*color, 127), 2, 0), 1u);

    // Pixel 1 alone is black. Its bit 1 has to become gray 0 and the white 0 has to become 255, so
    // the conversion reverses the sense of the values.
    const CPtr<IImage> dots = Page(4, 1, {{1, 0, 2, 1}});
    EXPECT_EQ(PixelAt(*transform->ConvertToGray(*dots), 0, 0), 255u);
    EXPECT_EQ(PixelAt(*transform->ConvertToGray(*dots), 1, 0), 0u);
    EXPECT_EQ(PixelAt(*transform->ConvertToColor(*dots), 0, 0) >> 8, 0xffffffu);
    EXPECT_EQ(PixelAt(*transform->ConvertToColor(*dots), 1, 0) >> 8, 0u);
    for (const TColorType kind : kAllKinds) {
        // Resolutions of 150 and 75 show whether both are carried over separately.
        const CPtr<IImage> image = MakeImage(kind, 10, 10, 150, 75);
        EXPECT_EQ(transform->ConvertToGray(*image)->GetImageInfo(), image->GetImageInfo());
        EXPECT_EQ(transform->ConvertToColor(*image)->GetColorType(), CT_Color);
    }
}

TEST_F(TransformationsTest, DespeckleRemovesOnlySpecksUpToTheGarbageSize)
{
    // Squares of 1, 2 and 3 pixels a side, the largest just at the size limit of 3.
    const QList<CRect> specks = {{10, 10, 11, 11}, {30, 10, 32, 12}, {50, 10, 53, 13}};
    const QList<CRect> kept = {{70, 10, 74, 14}, {10, 60, 40, 62}, {80, 80, 81, 95}};
    const CPtr<IImage> page = Page(100, 100, specks + kept);
    // Counts the black pixels in a rectangle, where black is 1 in a black and white image and 0 in
    // a gray one, so the same check serves both sources.
    auto blackIn = [](const IImage& image, const CRect& rect) {
        int count = 0;
        for (int y = rect.Top; y < rect.Bottom; ++y)
            for (int x = rect.Left; x < rect.Right; ++x)
                count += PixelAt(image, x, y) == (image.GetColorType() == CT_BlackWhite ? 1u : 0u);
        return count;
    };
    // -1 takes a hundredth of an inch: 3 pixels at 300 dots per inch.
    for (const int32_t garbage : {3, -1}) {
        for (const CPtr<IImage>& source : {page, transform->ConvertToGray(*page)}) {
            SCOPED_TRACE(testing::Message() << "garbage " << garbage << " kind " << source->GetColorType());
            const CPtr<IImage> clean = transform->Despeckle(*source, garbage);
            for (const CRect& rect : specks)
                EXPECT_EQ(blackIn(*clean, rect), 0);
            for (const CRect& rect : kept)
                EXPECT_EQ(blackIn(*clean, rect), rect.Width() * rect.Height());
        }
    }
    // With a limit of 1 the speck of 2 by 2 is too large to be removed and keeps its 4 pixels.
    EXPECT_EQ(blackIn(*transform->Despeckle(*page, 1), specks[1]), 4);
}

TEST_F(TransformationsTest, FillUsesTheColourRecordForEachKind)
{
    const CColor red = CColor::FromColorRef(0x000000ff);
    const CColor light = CColor::FromRgb(200, 220, 240);
    const struct
    {
        TColorType kind;
        CColor color;
        // Gray kinds take the gray value of the colour, 76 for red and 216 for (200, 220, 240).
        // Black and white takes black for the dark red and white for the light colour.
        l_uint32 value;
    } cases[] = {
        {CT_Color, red, 0xff000000},   {CT_Gray, red, 76},    {CT_BlackWhite, red, 1},
        {CT_Color, light, 0xc8dcf000}, {CT_Gray, light, 216}, {CT_BlackWhite, light, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " colour " << c.color.ColorRef);
        const CPtr<IImage> source = MakeImage(c.kind, 30, 20);
        // The region runs to 90 while the image ends at 30 by 20, so the fill has to stop at the
        // last pixel, (29, 19).
        const CPtr<IImage> filled = transform->FillRegion(*source, *CreateRegion({25, 15, 90, 90}), c.color);
        const l_uint32 mask = c.kind == CT_Color ? ~0xffu : ~0u;
        EXPECT_EQ(PixelAt(*filled, 25, 15) & mask, c.value & mask);
        EXPECT_EQ(PixelAt(*filled, 29, 19) & mask, c.value & mask);
        // The neighbours just left of and just above the region's first pixel must be untouched.
        EXPECT_EQ(PixelAt(*filled, 24, 15), PixelAt(*source, 24, 15));
        EXPECT_EQ(PixelAt(*filled, 25, 14), PixelAt(*source, 25, 14));
    }
}

TEST_F(TransformationsTest, ColourRecordFollowsItsFormula)
{
    const struct
    {
        uint32_t colorRef;
        // The inverse is 255 less the gray value: 255 - 76 = 179. The record counts as light from
        // gray 129 on; 128 is still dark.
        uint8_t red, green, blue, gray, inverse;
        bool light;
    } cases[] = {
        {0x000000ff, 255, 0, 0, 76, 179, false},      {0x00ffffff, 255, 255, 255, 255, 0, true},
        {0x00808080, 128, 128, 128, 128, 127, false}, {0x00818181, 129, 129, 129, 129, 126, true},
        {0x00ff0000, 0, 0, 255, 29, 226, false},
    };
    for (const auto& c : cases) {
        const CColor color = CColor::FromColorRef(c.colorRef);
        EXPECT_EQ(color.Red, c.red);
        EXPECT_EQ(color.Green, c.green);
        EXPECT_EQ(color.Blue, c.blue);
        EXPECT_EQ(color.Gray, c.gray) << c.colorRef;
        EXPECT_EQ(color.InverseGray, c.inverse);
        EXPECT_EQ(color.IsLight, c.light);
        // The way back: red is the lowest byte of the reference and blue the third, so (0, 0, 255)
        // gives 0x00ff0000.
        EXPECT_EQ(CColor::FromRgb(c.red, c.green, c.blue).ColorRef, c.colorRef);
    }
}

TEST_F(TransformationsTest, ScaleKeepsTheResolutionAndResizeSetsIt)
{
    CPixPtr halves(pixCreate(100, 50, 32));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            pixSetRGBPixel(halves.get(), x, y, x < 50 ? 255 : 0, 0, x < 50 ? 0 : 255);
    pixSetResolution(halves.get(), 200, 200);
    const CPtr<IImage> source = CreateImage(std::move(halves));

    const CPtr<IImage> larger = transform->Scale(*source, 2.5);
    EXPECT_EQ(larger->GetImageInfo(), (CImageInfo{250, 125, 200, 200}));
    // Both points lie far from the border between red and blue, which falls at 125 after scaling,
    // so blending there cannot touch them.
    EXPECT_EQ(PixelAt(*larger, 20, 60) >> 8, 0xff0000u);
    EXPECT_EQ(PixelAt(*larger, 230, 60) >> 8, 0x0000ffu);
    // 50 * 0.25 is 12.5, which is rounded up to 13.
    EXPECT_EQ(transform->Scale(*source, 0.25)->GetImageInfo(), (CImageInfo{25, 13, 200, 200}));
    // Resize takes both sides as given, without keeping their proportion, and sets one resolution
    // for both axes.
    EXPECT_EQ(transform->Resize(*source, 40, 70, 150)->GetImageInfo(), (CImageInfo{40, 70, 150, 150}));
    for (const TColorType kind : kAllKinds)
        EXPECT_EQ(transform->Scale(*MakeImage(kind, 20, 20), 0.5)->GetColorType(), kind);
    // A plain EXPECT_THROW would not show the message id, hence the try block; reaching the line
    // after the call is itself the failure.
    try {
        transform->Scale(*source, 5000.0);
        ADD_FAILURE() << "a 500000 pixel wide image was made";
    } catch (const CCheckException& error) {
        EXPECT_EQ(error.MessageId(), QStringLiteral("ERR_IMAGE_TOO_LARGE"));
    }
}

TEST_F(TransformationsTest, ModificationCutsOutItsRectangle)
{
    const CPtr<IImage> source = MakeImage(CT_Color, 60, 40, 300, 200);
    CPtr<IImageModification> modification = CreateObject<IImageModification>(QStringLiteral("Image.ImageModification"));
    const struct
    {
        CRect crop;
        // The crop rectangle cut down to the 60 by 40 image: {50, 30, 100, 100} leaves 10 by 10
        // pixels.
        CRect expected;
    } cases[] = {
        {{10, 5, 30, 25}, {10, 5, 30, 25}},
        {{50, 30, 100, 100}, {50, 30, 60, 40}},
        {{-5, -5, 3, 2}, {0, 0, 3, 2}},
    };
    for (const auto& c : cases) {
        modification->SetCropRect(c.crop);
        const CPtr<IImage> part = services->ApplyModification(*source, *modification);
        EXPECT_EQ(part->GetImageInfo(), (CImageInfo{c.expected.Width(), c.expected.Height(), 300, 200}));
        EXPECT_TRUE(SamePixelsWhere(*part, *source, [&](int x, int y) {
            return std::pair{x + c.expected.Left, y + c.expected.Top};
        }));
    }
    // The rectangle starts at 70, beyond the width of 60, so nothing is left after cutting down
    // and the call must throw instead of returning an empty image.
    modification->SetCropRect({70, 0, 80, 10});
    EXPECT_THROW(services->ApplyModification(*source, *modification), CCheckException);
}

TEST_F(TransformationsTest, DocumentModeSetsResolutionConvertsTurnsAndDespeckles)
{
    // An image without a resolution counts as the assumed one: at that one it keeps its pixels, at
    // another it is resampled like any other.
    const CPtr<IImage> unknown = MakeImage(CT_Gray, 50, 40, 0, 0);
    const CPtr<IImage> stamped = MakeDocument(*unknown, CDF_SetResolution, 0, 0, AssumedResolution);
    EXPECT_EQ(stamped->GetImageInfo(), (CImageInfo{50, 40, 300, 300}));
    EXPECT_EQ(MaxDifference(stamped->GetPix(), unknown->GetPix()), 0);
    // From the assumed 300 down to 150 is a factor of one half, so 50 by 40 becomes 25 by 20.
    EXPECT_EQ(MakeDocument(*unknown, CDF_SetResolution, 0, 0, 150)->GetImageInfo(), (CImageInfo{25, 20, 150, 150}));

    // One with a resolution is resampled so that its size on paper stays.
    const CPtr<IImage> resampled = MakeDocument(*MakeImage(CT_Gray, 50, 40, 100, 200), CDF_SetResolution, 0, 0, 200);
    // The axes are scaled separately: 50 * 200 / 100 = 100 across, and 40 * 200 / 200 = 40 down.
    EXPECT_EQ(resampled->GetImageInfo(), (CImageInfo{100, 40, 200, 200}));

    const CPtr<IImage> color = MakeImage(CT_Color, 50, 40);
    EXPECT_EQ(MakeDocument(*color, CDF_Process | CDF_ConvertToBlackWhite)->GetColorType(), CT_BlackWhite);
    EXPECT_EQ(MakeDocument(*color, CDF_Process)->GetColorType(), CT_Color);
    EXPECT_EQ(MaxDifference(MakeDocument(*color, 0)->GetPix(), color->GetPix()), 0);

    const CPtr<IImage> turned = MakeDocument(*color, CDF_Process, 0, -90);
    EXPECT_EQ(turned->GetImageInfo().Width, 40);
    // Holds the turn of the document mode against Rotate with the same angle, so both must agree
    // on the direction.
    EXPECT_EQ(MaxDifference(turned->GetPix(), transform->Rotate(*color, -90, 1, CColor())->GetPix()), 0);

    // Despeckling is limited to the regions.
    const CPtr<IImage> specks = Page(100, 100, {{10, 10, 12, 12}, {80, 80, 82, 82}});
    // The region ends at 50, so it takes in the speck at 10 but not the one at 80. No flag beyond
    // CDF_Process is needed for the despeckling.
    const CPtr<IImage> clean = MakeDocument(*specks, CDF_Process, 0, 0, 0, {{0, 0, 50, 50}});
    EXPECT_EQ(PixelAt(*clean, 10, 10), 0u);
    EXPECT_EQ(PixelAt(*clean, 80, 80), 1u);
}

TEST_F(TransformationsTest, DeskewStraightensByEachMethod)
{
    const struct
    {
        const char* what;
        CPtr<IImage> page;
        int32_t flags;
    } cases[] = {
        {"text", TextPage(), DS_ByText},
        {"lines", Page(1000, 800, {{50, 100, 950, 104}, {50, 400, 950, 403}, {50, 700, 950, 704}}), DS_ByLines},
        {"black squares", Page(1000, 800, {{60, 60, 100, 100}, {900, 60, 940, 100}, {300, 500, 302, 502}}),
         DS_ByBlackSquares},
        {"all methods", TextPage(), DS_All},
    };
    for (const auto& c : cases)
        for (const int32_t skew : {2, -3}) {
            SCOPED_TRACE(testing::Message() << c.what << " skew " << skew);
            // White fill keeps the corners uncovered by the turn from adding black shapes that
            // could mislead the search.
            const CPtr<IImage> skewed = transform->Rotate(*c.page, skew, 1, CColor::FromRgb(255, 255, 255));
            // The angle found is the turn that undoes the skew.
            EXPECT_NEAR(FindSkewAngle(skewed->GetPix(), c.flags), -skew, 0.3);
            // The flags are 0 here, so deskewing depends on its own setting and not on
            // CDF_Process.
            const CPtr<IImage> straight = MakeDocument(*skewed, 0, c.flags);
            // Rotate enlarges the frame to hold a turned image, whereas deskewing has to keep the
            // page's size.
            EXPECT_EQ(straight->GetImageInfo(), skewed->GetImageInfo());
            EXPECT_NEAR(FindSkewAngle(straight->GetPix(), c.flags), 0.0, 0.3);
        }
    // A blank page has nothing to go by and stays as it is.
    const CPtr<IImage> blank = Page(300, 300, {});
    EXPECT_EQ(MaxDifference(MakeDocument(*blank, 0, DS_All)->GetPix(), blank->GetPix()), 0);
}

TEST_F(TransformationsTest, BitmapForTheViewsShowsTheSamePixels)
{
    // Nine pixels reach one bit into a second byte, so the black pixel at (8, 1) tests the step to
    // the next byte and the next row.
    const CPtr<IImage> dots = Page(9, 2, {{0, 0, 1, 1}, {8, 1, 9, 2}}, 200);
    QImage mono = services->CreateBitmap(*dots);
    EXPECT_EQ(mono.size(), QSize(9, 2));
    EXPECT_EQ(mono.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(mono.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(mono.pixel(8, 1), qRgb(0, 0, 0));
    // 200 dots per inch divided by 0.0254 metres per inch is 7874.
    EXPECT_EQ(mono.dotsPerMeterX(), 7874);

    for (const TColorType kind : {CT_Gray, CT_Color}) {
        const CPtr<IImage> image = MakeImage(kind, 13, 7);
        const QImage bitmap = services->CreateBitmap(*image);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{12, 6}, std::pair{5, 3}}) {
            const l_uint32 value = PixelAt(*image, x, y);
            // A gray value is repeated for red, green and blue, while a colour pixel is taken
            // apart from its top byte down.
            const QRgb expected = kind == CT_Gray
                                      ? qRgb(int(value), int(value), int(value))
                                      : qRgb(int(value >> 24), int((value >> 16) & 0xff), int((value >> 8) & 0xff));
            EXPECT_EQ(bitmap.pixel(x, y), expected) << x << "," << y;
        }
    }
}

// Colour pages are turned block by block: pages of several blocks in both directions, with partial blocks
// at the edges, come out as Leptonica's own quarter turns do.
TEST_F(TransformationsTest, ColourQuarterTurnsOfManyBlocksMatchLeptonica)
{
    for (const auto& [width, height] : {std::pair{100, 70}, std::pair{64, 129}, std::pair{1, 33}}) {
        const CPtr<IImage> source = MakeImage(CT_Color, width, height, 300, 150);
        for (const int quarters : {1, 3}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " quarters " << quarters);
            // Leptonica counts quarter turns clockwise, so 1 matches 90 degrees and 3 matches -90.
            const CPtr<IImage> turned = transform->Rotate(*source, quarters == 1 ? 90 : -90, 1, CColor());
            CPixPtr expected(pixRotateOrth(source->GetPix(), quarters));
            EXPECT_EQ(MaxDifference(turned->GetPix(), expected.get()), 0);
            // The number of samples per pixel is stored beside the pixels, so equal pixels do not
            // prove that it was carried over.
            EXPECT_EQ(pixGetSpp(turned->GetPix()), pixGetSpp(source->GetPix()));
            EXPECT_EQ(turned->GetImageInfo(), (CImageInfo{height, width, 150, 300}));
        }
    }
}
