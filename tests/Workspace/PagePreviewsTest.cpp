/*
 * Checks the previews that a page makes from its image file: their size, their colour kind, and
 * how close they come to previews made from the fully decoded image. Synthetic pages are written
 * in several formats, previewed through the page, and compared with PagePreviews::MakePreview on
 * the decoded image. A page of fine stripes shows whether shrinking averages the pixels. The last
 * test needs no page and covers the names of temporary preview files in both directions, from
 * preview to temporary and back.
 */
#include "Workspace/PageImages/PagePreviews.h"
#include "Workspace/PageTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class PagePreviewsTest : public PageImageTest
{
protected:
    // A page whose plain page image is the image, written in the format's mode.
    CPage* NewPageInFormat(const CPtr<Image::IImage>& image, Image::TFileFormat format, int32_t mode)
    {
        // The page is created first because its identifier decides the path of the image file.
        CPage* page = NewPage(batch);
        const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
        PageImageLibrary::WriteImageFile(*services, GetWorkspaceItemFilePath(page->Id, PageFileImage), *image,
                                         *PageImageLibrary::SaveParams(*services, format, mode));
        return page;
    }

    // Gradients without edges under dark blocks the size of words: what a resampler should agree on.
    static CPtr<Image::IImage> Page(Image::TColorType type, int width, int height)
    {
        Image::CPixPtr pix(pixCreate(width, height, 32));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Words are 60 pixels wide in every 150 and 30 high in every 90, so x = 210 and y
                // = 90 begin a word, while x = 100 is background.
                const bool word = x % 150 < 60 && y % 90 < 30;
                l_uint32 value = 0;
                // Red grows to the right and green downwards. At x = 100 of 1001 in the top row
                // the background is red 25, green 0, blue 200.
                composeRGBPixel(word ? 20 : 255 * x / width, word ? 30 : 255 * y / height, word ? 40 : 200, &value);
                pixSetPixel(pix.get(), x, y, value);
            }
        pixSetSpp(pix.get(), 3);
        pixSetResolution(pix.get(), 300, 300);
        return Image::CreateImage(Image::ToColorType(pix.get(), type));
    }

    // Columns of one pixel alternating black and white, of the colour kind.
    static CPtr<Image::IImage> Stripes(Image::TColorType type, int width, int height)
    {
        // Even columns are white and odd ones black, so an even average lies near 128.
        Image::CPixPtr gray(pixCreate(width, height, 8));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixSetPixel(gray.get(), x, y, x % 2 ? 0 : 255);
        pixSetResolution(gray.get(), 300, 300);
        return Image::CreateImage(Image::ToColorType(gray.get(), type));
    }
};
} // namespace

TEST_F(PagePreviewsTest, PreviewsOfPageFilesFitTheirBoxAndMatchPreviewsOfTheDecodedPage)
{
    const struct
    {
        Image::TColorType Type;
        Image::TFileFormat Format;
        int32_t Mode;
        int Width, Height;
        // Sizes keep the proportions inside 777x1100 and 106x150. For 2483x1201 the width decides,
        // 1201 * 777 / 2483 = 376; for 1001x3001 the height does, 1001 * 1100 / 3001 = 367.
        CImageSize Small, Tiny;
        // The highest mean difference accepted; 0 asks for equal pixels. JPEG gets more room than
        // TIFF.
        double MeanDifference;
    } cases[] = {
        // Plain colour and gray TIFF pages are shrunk while they are decoded, black and white after.
        {Image::CT_Color, Image::FF_Tiff, 17, 2483, 1201, {777, 376}, {106, 51}, 1},
        {Image::CT_Gray, Image::FF_Tiff, 12, 1001, 3001, {367, 1100}, {50, 150}, 1},
        {Image::CT_BlackWhite, Image::FF_Tiff, 4, 2483, 1201, {777, 376}, {106, 51}, 1},
        {Image::CT_Color, Image::FF_Jpeg, 2, 1001, 3001, {367, 1100}, {50, 150}, 3},
        // Enlarged for the small preview: decoded whole.
        {Image::CT_Color, Image::FF_Tiff, 17, 640, 905, {777, 1099}, {106, 150}, 0},
    };
    const CPtr<Image::IImageServices> services = PageImageLibrary::ImageServices();
    for (const auto& c : cases) {
        for (const bool tiny : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.Type << " format " << c.Format << " " << c.Width << "x" << c.Height
                                            << (tiny ? " tiny" : " small"));
            // A new page for each size, since one request makes both previews and the second size
            // would otherwise come from the first request.
            CPage* page = NewPageInFormat(Page(c.Type, c.Width, c.Height), c.Format, c.Mode);
            const CPtr<Image::IImage> decoded = page->GetImage();
            ASSERT_TRUE(decoded);
            // Reset after GetImage, so that the check below shows the preview request itself
            // finding the geometry.
            page->IsGeometryKnown = false;

            const CPtr<Image::IImage> preview = page->GetPreviewImage(tiny);

            ASSERT_TRUE(preview);
            EXPECT_EQ(SizeOf(preview), tiny ? c.Tiny : c.Small);
            // Black and white pages get gray previews, as shrinking turns edges into levels
            // between the two.
            EXPECT_EQ(preview->GetColorType(), c.Type == Image::CT_Color ? Image::CT_Color : Image::CT_Gray);
            EXPECT_TRUE(page->IsGeometryKnown);
            EXPECT_EQ(page->ImageRect, QRect(0, 0, c.Width, c.Height));
            // The reference is made under the identifier of another new page, apart from the files
            // of the page under test.
            const CPtr<Image::IImage> fromDecoded =
                PagePreviews::MakePreview(*services, NewPage(batch)->Id, *decoded, tiny);
            ASSERT_EQ(SizeOf(fromDecoded), SizeOf(preview));
            EXPECT_LE(ImageTest::MeanDifference(preview->GetPix(), fromDecoded->GetPix()), c.MeanDifference);
        }
    }
}

TEST_F(PagePreviewsTest, FineLinesShowAsEvenGrayInBothPreviews)
{
    for (const Image::TColorType type : {Image::CT_BlackWhite, Image::CT_Gray, Image::CT_Color}) {
        SCOPED_TRACE(int(type));
        CPage* page = NewImagePage(Stripes(type, 2400, 1000));
        for (const bool tiny : {false, true}) {
            const CPtr<Image::IImage> preview = page->GetPreviewImage(tiny);
            ASSERT_TRUE(preview);
            // The largest distance from middle gray is kept rather than a mean, in which light and
            // dark bands would cancel out.
            int worst = 0;
            Pix* pix = preview->GetPix();
            for (int y = 0; y < pixGetHeight(pix); ++y)
                for (int x = 0; x < pixGetWidth(pix); ++x) {
                    l_uint32 value = 0;
                    pixGetPixel(pix, x, y, &value);
                    // Leptonica keeps red in the top byte, so this shift reads green. One channel
                    // is enough, because the stripes are gray in the colour case too.
                    const int level = pixGetDepth(pix) == 32 ? int(value >> 16 & 0xff) : int(value);
                    worst = std::max(worst, std::abs(level - 128));
                }
            // Levels from 120 to 136 pass. A resampler that skipped columns would leave pixels
            // near 0 or 255.
            EXPECT_LE(worst, 8) << (tiny ? "tiny" : "small");
        }
    }
}

// The name of a preview's temporary file tells the preview, each temporary's name is its own, and no name of
// another shape tells one: what a write cut short left is known by its name alone.
TEST(TemporaryPreviewTest, TemporaryPreviewsAreKnownByTheirNames)
{
    for (const QString& preview : {u"/data/Small/12.pys"_s, u"/data/Tiny/0.pyt"_s}) {
        const QString first = PagePreviews::TemporaryPreviewPath(preview);
        const QString second = PagePreviews::TemporaryPreviewPath(preview);
        // Two calls for the same preview must differ, so that two writers do not share one
        // temporary.
        EXPECT_NE(first, second);
        for (const QString& temporary : {first, second}) {
            EXPECT_EQ(FileSystem::GetDrivePath(temporary), FileSystem::GetDrivePath(preview));
            EXPECT_EQ(PagePreviews::PreviewOfTemporaryName(FileSystem::GetFileName(temporary)),
                      FileSystem::GetFileName(preview));
        }
    }
    // The accepted shape is a dot, the preview's name, a dot, a plain decimal number and ".part".
    EXPECT_EQ(PagePreviews::PreviewOfTemporaryName(u".0.pys.3.part"_s), u"0.pys"_s);
    // Each name breaks one part of that shape: the leading dot, the number (absent, not a number,
    // with a leading zero or a sign), the ending, or the preview's name.
    for (const char* name : {"12.pys", ".12.pys", ".12.pys.part", ".12.pys..part", ".12.pys.x.part", ".12.pys.03.part",
                             ".12.pys.-3.part", ".12.pys.3.part.x", "12.pys.3.part", "..3.part", ".part", ""})
        EXPECT_EQ(PagePreviews::PreviewOfTemporaryName(QString::fromLatin1(name)), QString()) << name;
}
