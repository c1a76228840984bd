/*
 * Checks which file OpenPageImageForAnalysis picks for a page and in what form the image comes
 * back. The pages are drawn with different widths and written under page or raw identifiers, so
 * the width of the result tells which file was used. The processed file comes before the raw file
 * and the raw file before the plain image. A raw file that is no image gives an empty result,
 * while a damaged processed file or a page index past the end raises CException.
 */
#include "Workspace/PageImages/PageAnalysis.h"

#include "Workspace/PageAnalysisTestSupport.h"

#include <gtest/gtest.h>

using namespace PageAnalysisTest;

namespace
{
constexpr int32_t kPage = 5;
constexpr int32_t kRaw = 9;

class PageAnalysisImageTest : public CPageAnalysisTest
{
};

// A dpi of 0 leaves the page without a resolution, and WriteImageFile then writes it as PNG so
// that it stays that way on disk.
CPixPtr Gray(int width, int dpi)
{
    CPixPtr pix(pixCreate(width, 100, 8));
    pixSetAllArbitrary(pix.get(), 200);
    pixSetResolution(pix.get(), dpi, dpi);
    return pix;
}

// Leptonica keeps red, green and blue in the upper three bytes, so 0x40806000 is red 64, green
// 128, blue 96. The three differ, which makes the page a truly coloured one.
CPixPtr Colour(int width)
{
    CPixPtr pix(pixCreate(width, 100, 32));
    pixSetAllArbitrary(pix.get(), 0x40806000);
    pixSetResolution(pix.get(), 150, 150);
    return pix;
}

TEST_F(PageAnalysisImageTest, TakesTheFirstFileThatExistsAndMakesItBlackAndWhite)
{
    // NoRawId passes -1 as the raw identifier. RawMissing passes a real number for which no file
    // is written.
    enum TRaw
    {
        NoRawId,
        RawMissing,
        RawPages,
        RawNotImage
    };
    const struct
    {
        const char* name;
        bool processed;
        bool processedResolution;
        TRaw raw;
        bool plain;
        int32_t rawIndex;
        // 0: no image.
        int32_t width;
        Image::TColorType color;
        int32_t resolution;
    } cases[] = {
        {"processed image first", true, true, RawPages, true, 1, 400, Image::CT_BlackWhite, 200},
        // A page without a resolution is given one (and left in its colours).
        {"processed image without resolution", true, false, NoRawId, false, 0, 420, Image::CT_Gray, 300},
        {"raw page by index", false, true, RawPages, true, 1, 600, Image::CT_BlackWhite, 200},
        {"raw first page", false, true, RawPages, true, 0, 500, Image::CT_BlackWhite, 200},
        {"plain image when the raw file is missing", false, true, RawMissing, true, 0, 700, Image::CT_Color, 150},
        {"plain image without raw file", false, true, NoRawId, true, 0, 700, Image::CT_Color, 150},
        {"raw file that is not an image hides the plain image", false, true, RawNotImage, true, 0, 0,
         Image::CT_BlackWhite, 0},
        {"no file at all", false, true, NoRawId, false, 0, 0, Image::CT_BlackWhite, 0},
    };
    int32_t page = kPage;
    int32_t raw = kRaw;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets fresh identifiers, 6 and 10 for the first, because the files of earlier
        // rows stay in the folder and would be found again.
        ++page;
        ++raw;
        if (c.processed) {
            CPixPtr processed = c.processedResolution ? Gray(400, 200) : Gray(420, 0);
            WritePageFile(page, PageFileProcessed, {processed.get()});
        }
        if (c.plain) {
            CPixPtr plain = Colour(700);
            WritePageFile(page, PageFileImage, {plain.get()});
        }
        if (c.raw == RawPages) {
            CPixPtr first = Gray(500, 200);
            CPixPtr second = Gray(600, 200);
            WritePageFile(raw, PageFileRaw, {first.get(), second.get()});
        } else if (c.raw == RawNotImage) {
            WriteTextFile(raw, PageFileRaw, "no image in here");
        }

        const CPtr<Image::IImage> image = OpenPageImageForAnalysis(c.raw == NoRawId ? -1 : raw, c.rawIndex, page);

        if (c.width == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        const Image::CImageInfo info = image->GetImageInfo();
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.XResolution, c.resolution);
        EXPECT_EQ(info.YResolution, c.resolution);
        EXPECT_EQ(image->GetColorType(), c.color);
    }
}

TEST_F(PageAnalysisImageTest, UnreadableFilesRaise)
{
    WriteTextFile(kPage, PageFileProcessed, "damaged");
    EXPECT_THROW(OpenPageImageForAnalysis(-1, 0, kPage), CException);

    CPixPtr only = Gray(300, 200);
    WritePageFile(kRaw, PageFileRaw, {only.get()});
    // The file holds one page, so index 3 is past its end. The page is kPage + 1 because kPage
    // still has the damaged processed file, which would raise before the raw file is reached.
    EXPECT_THROW(OpenPageImageForAnalysis(kRaw, 3, kPage + 1), CException);
}
} // namespace
