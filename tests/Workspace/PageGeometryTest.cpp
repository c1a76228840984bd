/*
 * Checks where a page gets its rectangle and resolution when its own image files are gone. The
 * tests write a thumbnail file, either as a plain image or as an archive, start the search with
 * GetImage or MarkImageMissing and then read the flags of the page. A page with a QVPageID and a
 * readable thumbnail takes the size of the thumbnail, otherwise it gets a fixed placeholder. A
 * real image that turns up later replaces both.
 */
#include "Platform/Objects/Archive.h"
#include "Platform/Objects/File.h"
#include "Workspace/PageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
// Expected when neither an image nor a thumbnail can be used. It goes together with an XResolution
// of -1, so the two are checked side by side.
const QRect kPlaceholder(0, 0, 210, 297);

class PageGeometryTest : public PageImageTest
{
protected:
    // A page of the data-capture server whose image files are all gone.
    CPage* NewServerPage()
    {
        CPage* page = NewPage(batch);
        // This link is what makes the thumbnail file count. The first test leaves it out and gets
        // the placeholder although a good thumbnail lies on disk.
        page->QVPageID = 77;
        return page;
    }

    static CUnicodeString ThumbnailPath(const CPage* page)
    {
        return GetWorkspaceItemFilePath(page->Id, PageFileServerThumbnail);
    }

    // Writes the thumbnail file as an archive; write fills it.
    static void WriteArchive(const CPage* page, const std::function<void(CArchive&)>& write)
    {
        // The folder comes first, since opening the file for writing needs it to exist and each
        // test may start without it.
        FileSystem::CreateFolder(FileSystem::GetDrivePath(ThumbnailPath(page)));
        CFile file(ThumbnailPath(page), CFile::OpenWrite | CFile::OpenCreate);
        CArchive archive(file, CArchive::Store);
        write(archive);
        archive.Close();
    }

    static QByteArray PngBytes(const CPtr<Image::IImage>& image) { return ImageTest::Encode(image->GetPix(), IFF_PNG); }
};
} // namespace

TEST_F(PageGeometryTest, PageWithoutServerLinkGetsThePlaceholder)
{
    CPage* page = NewPage(batch);
    // A thumbnail counts only for a page of the server.
    WriteImages(ThumbnailPath(page), {Pattern(Image::CT_Gray, 30, 40)}, Image::FF_Png);

    EXPECT_FALSE(page->GetImage());

    EXPECT_TRUE(page->IsImageMissing);
    EXPECT_FALSE(page->HasServerThumbnail);
    EXPECT_TRUE(page->IsGeometryKnown);
    EXPECT_EQ(page->ImageRect, kPlaceholder);
    EXPECT_EQ(page->XResolution, -1);
}

TEST_F(PageGeometryTest, ServerThumbnailGivesTheGeometry)
{
    const CPtr<Image::IImage> thumbnail = Pattern(Image::CT_Color, 30, 42, 72, 72);
    const struct
    {
        const char* name;
        std::function<void(CPage*)> write;
    } cases[] = {
        {"image file", [&](CPage* page) { WriteImages(ThumbnailPath(page), {thumbnail}, Image::FF_Png); }},
        {"archived image",
         [&](CPage* page) {
             WriteArchive(
                 page, [&](CArchive& archive) { PageImageLibrary::ImageServices()->WriteImage(archive, *thumbnail); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPage* page = NewServerPage();
        c.write(page);

        // No image file is read for this. Marking the page is enough to make it look for the
        // thumbnail and take over its geometry.
        page->MarkImageMissing();

        EXPECT_TRUE(page->HasServerThumbnail);
        EXPECT_TRUE(page->IsImageMissing);
        EXPECT_EQ(page->ImageRect, QRect(0, 0, 30, 42));
        EXPECT_EQ(page->XResolution, 72);
        const QImage bitmap = page->GetServerThumbnail();
        EXPECT_EQ(bitmap.size(), QSize(30, 42));
    }
}

TEST_F(PageGeometryTest, DamagedServerThumbnailGivesThePlaceholderSilently)
{
    const QByteArray png = PngBytes(Pattern(Image::CT_Gray, 30, 40));
    // In a PNG the width and height are bytes 16 to 23, after 8 bytes of signature, 4 of chunk
    // length and 4 of chunk type. Hex 000186a0 is 100000, written once for each side.
    QByteArray hugePng = png;
    // The header claims 100000 by 100000 pixels (and no longer matches its checksum).
    hugePng.replace(16, 8, QByteArray::fromHex("000186a0000186a0"));
    // Four of the archive rows begin with this tag, so they differ in what follows it: nothing
    // after the version, a count far too large, damaged image bytes, or version 99.
    constexpr uint32_t kImageTag = 0x50594d47;
    const struct
    {
        const char* name;
        std::function<void(CPage*)> write;
    } cases[] = {
        {"empty file", [](CPage* page) { WriteFile(ThumbnailPath(page), {}); }},
        {"text", [](CPage* page) { WriteFile(ThumbnailPath(page), "thumbnail"); }},
        {"truncated image", [&](CPage* page) { WriteFile(ThumbnailPath(page), png.left(png.size() / 2)); }},
        {"image claiming a huge size", [&](CPage* page) { WriteFile(ThumbnailPath(page), hugePng); }},
        {"archive of something else",
         [](CPage* page) { WriteArchive(page, [](CArchive& archive) { archive.WriteString(u"page"_s); }); }},
        {"archive cut short",
         [](CPage* page) {
             WriteArchive(page, [](CArchive& archive) {
                 archive.WriteUInt32(kImageTag);
                 archive.WriteVersion(1);
             });
         }},
        {"archive claiming more pixels than it holds",
         [](CPage* page) {
             WriteArchive(page, [](CArchive& archive) {
                 archive.WriteUInt32(kImageTag);
                 archive.WriteVersion(1);
                 archive.WriteInt32(300);
                 archive.WriteInt32(300);
                 // The count is 2 to the power of 40, about 1.1 million million, and three bytes
                 // follow. A reader that reserved memory from the count before comparing it with
                 // the rest of the file would ask for a huge block.
                 archive.WriteCount(int64_t(1) << 40);
                 archive.WriteRawBytes("PNG", 3);
             });
         }},
        {"archive with damaged pixels",
         [&](CPage* page) {
             WriteArchive(page, [&](CArchive& archive) {
                 archive.WriteUInt32(kImageTag);
                 archive.WriteVersion(1);
                 archive.WriteInt32(300);
                 archive.WriteInt32(300);
                 archive.WriteBytes(hugePng);
             });
         }},
        {"archive of a newer version",
         [](CPage* page) {
             WriteArchive(page, [](CArchive& archive) {
                 archive.WriteUInt32(kImageTag);
                 archive.WriteVersion(99);
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPage* page = NewServerPage();
        c.write(page);
        // Made after the file is written and gone at the end of the row, so it collects warnings
        // from this row's GetImage and from nothing earlier.
        RecordingWarningSink sink;

        EXPECT_FALSE(page->GetImage());

        EXPECT_TRUE(sink.warnings.isEmpty());
        EXPECT_TRUE(page->IsImageMissing);
        EXPECT_FALSE(page->HasServerThumbnail);
        EXPECT_EQ(page->ImageRect, kPlaceholder);
        EXPECT_EQ(page->XResolution, -1);
    }
}

TEST_F(PageGeometryTest, ThumbnailBitmapIsReadOnceUntilFreed)
{
    CPage* page = NewServerPage();
    WriteImages(ThumbnailPath(page), {Pattern(Image::CT_Gray, 30, 40)}, Image::FF_Png);
    page->MarkImageMissing();
    // Copies of a QImage share one cacheKey, while a newly decoded image gets another. Equal keys
    // therefore show that the kept bitmap was returned.
    const qint64 first = page->GetServerThumbnail().cacheKey();

    // With the file gone, the next call can succeed from memory alone.
    RemoveFileIgnoreErrors(ThumbnailPath(page));
    EXPECT_EQ(page->GetServerThumbnail().cacheKey(), first);

    // Gone once freed: the view stops asking and the page has the placeholder.
    page->FreeThumbnailBitmap();
    // This call has to come first: it looks for the file again, finds nothing and resets the flag
    // and the geometry that the next lines check. A further call with HasServerThumbnail false
    // breaks the precondition and throws.
    EXPECT_TRUE(page->GetServerThumbnail().isNull());
    EXPECT_FALSE(page->HasServerThumbnail);
    EXPECT_EQ(page->ImageRect, kPlaceholder);
    EXPECT_EQ(page->XResolution, -1);
    EXPECT_THROW(page->GetServerThumbnail(), CInternalError);
}

TEST_F(PageGeometryTest, RealImageTakesOverFromTheThumbnail)
{
    CPage* page = NewServerPage();
    WriteImages(ThumbnailPath(page), {Pattern(Image::CT_Gray, 30, 40)}, Image::FF_Png);
    EXPECT_FALSE(page->GetImage());
    // Loads the bitmap, so that the test can see it being dropped once the real image is found.
    EXPECT_FALSE(page->GetServerThumbnail().isNull());

    WritePageFile(page->Id, PageFileImage, Pattern(Image::CT_Gray, 300, 400, 200, 200));
    // The earlier failed GetImage does not settle the matter. This call searches the files again
    // and finds the one just written.
    ASSERT_TRUE(page->GetImage());

    EXPECT_FALSE(page->IsImageMissing);
    EXPECT_TRUE(page->ServerThumbnailBitmap.isNull());
    // The flag outlives the bitmap: it stays set although the geometry now comes from the real
    // image.
    EXPECT_TRUE(page->HasServerThumbnail);
    EXPECT_EQ(page->ImageRect, QRect(0, 0, 300, 400));
    EXPECT_EQ(page->XResolution, 200);
}
