/*
 * Checks how a page finds its image and its two previews among the files on disk. GetImage goes
 * through the processed, raw and plain files and sets the rectangle, the resolution and
 * IsImageMissing. GetPreviewImage answers from kept preview files or makes them from the page
 * image or a larger preview. After a failure the page is marked as missing and its previews fail
 * without a further warning; the tests then repair the file and call GetImage before they ask for
 * a preview again.
 */
#include "Workspace/PageTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class PageImagesTest : public PageImageTest
{
};

const QRect kPlaceholder(0, 0, 210, 297);
} // namespace

TEST_F(PageImagesTest, ImageComesFromTheBestFileThatExists)
{
    // NoRaw leaves the page without a raw identifier, while RawMissing gives it one but writes no
    // file for it.
    enum TRaw
    {
        NoRaw,
        RawMissing,
        RawPages,
        RawUnusable
    };
    // Each file has a width of its own: 40 for the processed image, 50 and 60 for the raw pages,
    // 70 for the plain one. The width found thus names the file that was used.
    const struct
    {
        const char* name;
        bool processed;
        TRaw raw;
        bool plain;
        int32_t rawIndex;
        // 0: no image.
        int32_t expectedWidth;
    } cases[] = {
        {"processed before raw and plain", true, RawPages, true, 1, 40},
        {"raw page by index", false, RawPages, true, 1, 60},
        {"raw first page", false, RawPages, true, 0, 50},
        {"plain when the raw file is gone", false, RawMissing, true, 0, 70},
        {"unusable raw file hides the plain image", false, RawUnusable, true, 0, 0},
        {"no file at all", false, NoRaw, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPage* page = NewPage(batch);
        if (c.processed)
            WritePageFile(page->Id, PageFileProcessed, Pattern(Image::CT_Gray, 40, 45, 200, 200));
        if (c.plain)
            WritePageFile(page->Id, PageFileImage, Pattern(Image::CT_Color, 70, 75, 150, 150));
        if (c.raw != NoRaw) {
            page->RawId = workspace->AllocateRawImageID(1);
            page->RawIndex = c.rawIndex;
            const CUnicodeString raw = GetWorkspaceItemFilePath(page->RawId, PageFileRaw);
            if (c.raw == RawPages)
                WriteImages(raw, {Pattern(Image::CT_BlackWhite, 50, 55, 100, 100),
                                  Pattern(Image::CT_BlackWhite, 60, 65, 100, 100)});
            else if (c.raw == RawUnusable)
                WriteFile(raw, "no image in here");
        }
        // Even the unusable raw file must pass without a warning, unlike the damaged processed
        // file in the next test.
        RecordingWarningSink sink;

        const CPtr<Image::IImage> image = page->GetImage();

        EXPECT_TRUE(sink.warnings.isEmpty());
        EXPECT_TRUE(page->IsGeometryKnown);
        if (c.expectedWidth == 0) {
            EXPECT_FALSE(image);
            EXPECT_TRUE(page->IsImageMissing);
            EXPECT_EQ(page->ImageRect, kPlaceholder);
            EXPECT_EQ(page->XResolution, -1);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_FALSE(page->IsImageMissing);
        const Image::CImageInfo info = image->GetImageInfo();
        EXPECT_EQ(info.Width, c.expectedWidth);
        EXPECT_EQ(page->ImageRect, QRect(0, 0, info.Width, info.Height));
        EXPECT_EQ(page->XResolution, info.XResolution);
    }
}

TEST_F(PageImagesTest, UnreadableImageIsReportedOnceAndFoundAgainWhenRepaired)
{
    CPage* page = NewPage(batch);
    WriteFile(GetWorkspaceItemFilePath(page->Id, PageFileProcessed), "damaged");
    RecordingWarningSink sink;

    EXPECT_FALSE(page->GetImage());
    // The second GetImage and both preview calls fail as well, but they add nothing to the one
    // warning of the first call.
    EXPECT_FALSE(page->GetImage());
    EXPECT_FALSE(page->GetPreviewImage(false));
    EXPECT_FALSE(page->GetPreviewImage(true));
    EXPECT_EQ(sink.warnings.size(), 1);
    EXPECT_TRUE(page->IsImageMissing);
    EXPECT_FALSE(Exists(page->Id, PageFileSmallThumbnail));

    WritePageFile(page->Id, PageFileProcessed, Pattern(Image::CT_Gray, 40, 60));
    // GetImage looks at the files again even though the page is marked as missing. Its success
    // clears the mark, and the preview is asked for after that.
    EXPECT_TRUE(page->GetImage());
    EXPECT_FALSE(page->IsImageMissing);
    EXPECT_TRUE(page->GetPreviewImage(true));
    EXPECT_EQ(sink.warnings.size(), 1);
}

TEST_F(PageImagesTest, SmallPreviewBringsTheTinyOneAndBothAreKept)
{
    CPage* page = NewImagePage(Pattern(Image::CT_Color, 400, 600));

    const CPtr<Image::IImage> small = page->GetPreviewImage(false);

    ASSERT_TRUE(small);
    EXPECT_EQ(small->GetColorType(), Image::CT_Color);
    // The height is the limit here: 600 pixels grow to 1100, and the width becomes 400 * 1100 /
    // 600, about 733, which is within 777. For the tiny preview the same sum gives 100 by 150,
    // within 106.
    EXPECT_EQ(SizeOf(small).Height, 1100);
    EXPECT_LE(SizeOf(small).Width, 777);
    ASSERT_TRUE(Exists(page->Id, PageFileSmallThumbnail));
    ASSERT_TRUE(Exists(page->Id, PageFileTinyThumbnail));

    // Without the page image the kept files still answer.
    RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(page->Id, PageFileImage));
    // Both previews now come from their files. The lost page image goes unnoticed, so the page is
    // not marked as missing at the end.
    const CPtr<Image::IImage> tiny = page->GetPreviewImage(true);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(SizeOf(tiny).Height, 150);
    EXPECT_LE(SizeOf(tiny).Width, 106);
    ASSERT_TRUE(page->GetPreviewImage(false));
    EXPECT_EQ(SizeOf(page->GetPreviewImage(false)), SizeOf(small));
    EXPECT_FALSE(page->IsImageMissing);
}

TEST_F(PageImagesTest, TinyPreviewIsMadeFromTheSmallOne)
{
    CPage* page = NewPage(batch);
    WriteImages(GetWorkspaceItemFilePath(page->Id, PageFileSmallThumbnail), {Pattern(Image::CT_Gray, 200, 300)},
                Image::FF_Png);
    // Set by hand, since there is no page image from which the geometry could be taken.
    page->IsGeometryKnown = true;

    const CPtr<Image::IImage> tiny = page->GetPreviewImage(true);

    ASSERT_TRUE(tiny);
    // Half of 200 by 300. The small preview is the one picture on disk, so the tiny one can have
    // no other source.
    EXPECT_EQ(SizeOf(tiny), (CImageSize{100, 150}));
    EXPECT_TRUE(Exists(page->Id, PageFileTinyThumbnail));
    EXPECT_FALSE(page->IsImageMissing);
}

TEST_F(PageImagesTest, PreviewsAreGrayOrColourAndFillTheirBox)
{
    const struct
    {
        Image::TColorType source;
        Image::TColorType preview;
    } cases[] = {
        {Image::CT_BlackWhite, Image::CT_Gray},
        {Image::CT_Gray, Image::CT_Gray},
        {Image::CT_Color, Image::CT_Color},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.source));
        // Smaller than both boxes: the previews are enlarged.
        CPage* page = NewImagePage(Pattern(c.source, 50, 80));
        // The small preview comes first and brings the tiny one with it, so the second round gets
        // a preview that was made together with the first.
        for (const bool tiny : {false, true}) {
            const CPtr<Image::IImage> preview = page->GetPreviewImage(tiny);
            ASSERT_TRUE(preview);
            EXPECT_EQ(preview->GetColorType(), c.preview);
            // From 50 by 80 pixels the small preview is enlarged 13.75 times to a width of about
            // 688, the tiny one 1.875 times to about 94. Both widths fit, so the height is filled.
            EXPECT_EQ(SizeOf(preview).Height, tiny ? 150 : 1100);
        }
    }
}

TEST_F(PageImagesTest, PreviewThatCannotBeWrittenIsWarnedAndTriedAgainLater)
{
    CPage* page = NewImagePage(Pattern(Image::CT_Gray, 60, 80));
    // A file where the folder of the tiny previews belongs.
    const CUnicodeString tinyFolder =
        FileSystem::GetDrivePath(GetWorkspaceItemFilePath(page->Id, PageFileTinyThumbnail));
    // The path ends with a separator. Without that last character it names a file, and a file of
    // this name keeps the folder from being created.
    WriteFile(tinyFolder.chopped(1));
    RecordingWarningSink sink;

    // The small preview was asked for, but it is made together with the tiny one, so the blocked
    // tiny folder makes the whole request fail.
    EXPECT_FALSE(page->GetPreviewImage(false));
    EXPECT_EQ(sink.warnings.size(), 1);
    EXPECT_TRUE(page->IsImageMissing);
    EXPECT_FALSE(page->GetPreviewImage(true));
    EXPECT_EQ(sink.warnings.size(), 1);

    RemoveFileIgnoreErrors(tinyFolder.chopped(1));
    // Finding the image again takes away the missing mark that made the second preview request
    // fail silently.
    ASSERT_TRUE(page->GetImage());
    EXPECT_TRUE(page->GetPreviewImage(true));
    EXPECT_TRUE(Exists(page->Id, PageFileTinyThumbnail));
}

TEST_F(PageImagesTest, KeptPreviewsAnswerWithoutDecodingThePageImage)
{
    CPage* page = NewPage(batch);
    // The headers are whole, the pixels are not: decoding the page image would fail.
    const QByteArray png = ImageTest::Encode(Pattern(Image::CT_Gray, 400, 600, 150, 150)->GetPix(), IFF_PNG);
    WriteFile(GetWorkspaceItemFilePath(page->Id, PageFileImage), png.left(png.size() / 2));
    WriteImages(GetWorkspaceItemFilePath(page->Id, PageFileSmallThumbnail), {Pattern(Image::CT_Gray, 200, 300)},
                Image::FF_Png);
    RecordingWarningSink sink;

    // The tiny preview has no file yet and must be made from the kept small one. The small one is
    // then read from its own file.
    for (const bool tiny : {true, false})
        EXPECT_TRUE(page->GetPreviewImage(tiny));

    EXPECT_TRUE(sink.warnings.isEmpty());
    EXPECT_FALSE(page->IsImageMissing);
    // The size and resolution are those in the header of the page image, not the 200 by 300 pixels
    // of the kept preview.
    EXPECT_EQ(page->ImageRect, QRect(0, 0, 400, 600));
    EXPECT_EQ(page->XResolution, 150);
}
