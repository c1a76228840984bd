#include "ImageTestSupport.h"

#include "Platform/Image/EncodedPage.h"
#include "Platform/Image/TiffCodec.h"
#include "Platform/Image/TiffFileStream.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <functional>
#include <vector>

using namespace Image;
using namespace ImageTest;

namespace
{
class TiffFileStreamTest : public TempHomeTest
{
};

// Three pages as a writer makes them: G4 data given as it stands, a gray page of 6 MB in one uncompressed
// strip (more than the stream gathers before writing), and a small page in LZW strips with its resolution
// (values kept outside the directory); `pageDone` runs after each page's directory.
void WritePages(TIFF* tiff, const std::vector<QByteArray>& g4Strips, const std::function<void()>& pageDone)
{
    const auto tags = [&](uint32_t width, uint32_t height, uint16_t bits, uint16_t compression, uint32_t rows) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
    };
    tags(120, 90, 1, COMPRESSION_CCITTFAX4, 40);
    for (size_t s = 0; s < g4Strips.size(); ++s)
        ASSERT_GT(TIFFWriteRawStrip(tiff, uint32_t(s), const_cast<char*>(g4Strips[s].constData()),
                                    tmsize_t(g4Strips[s].size())),
                  0);
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
    pageDone();

    std::vector<uint8_t> gray(size_t(3000) * 2000);
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = uint8_t(i * 7 / 3);
    tags(3000, 2000, 8, COMPRESSION_NONE, 2000);
    ASSERT_GT(TIFFWriteEncodedStrip(tiff, 0, gray.data(), tmsize_t(gray.size())), 0);
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
    pageDone();

    tags(64, 48, 8, COMPRESSION_LZW, 16);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (uint32_t s = 0; s < 3; ++s)
        ASSERT_GT(TIFFWriteEncodedStrip(tiff, s, gray.data() + s * 1000, 64 * 16), 0);
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
    pageDone();
}

int PagesInFile(const QString& path)
{
    const QByteArray bytes = ReadAll(path);
    return int(ReadTiffDirectories(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())).size());
}
} // namespace

// libtiff writes the same bytes through the stream as into a file of its own, and every page is in the file
// as soon as the stream is flushed after it.
TEST_F(TiffFileStreamTest, WritesWhatLibtiffWritesAndEachPageWhenFlushed)
{
    // A G4 page of three strips to take over.
    const QString source = Path(QStringLiteral("source.tif"));
    {
        TIFF* tiff = TIFFOpen(QFile::encodeName(source).constData(), "w");
        ASSERT_TRUE(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(120));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(90));
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(40));
        std::vector<uint8_t> row(15);
        for (uint32_t y = 0; y < 90; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t((y * 13 + i * 5) % 251);
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
        TIFFClose(tiff);
    }
    const std::optional<CEncodedPage> encoded = ReadEncodedPage(source, 0);
    ASSERT_TRUE(encoded);
    const std::vector<QByteArray> strips(encoded->Strips.begin(), encoded->Strips.end());

    const QString own = Path(QStringLiteral("own.tif"));
    TIFF* tiff = TIFFOpen(QFile::encodeName(own).constData(), "w");
    ASSERT_TRUE(tiff);
    WritePages(tiff, strips, [] {});
    TIFFClose(tiff);

    const QString streamed = Path(QStringLiteral("streamed.tif"));
    {
        CTiffFileStream stream(streamed);
        tiff = stream.Open();
        ASSERT_TRUE(tiff);
        int pages = 0;
        WritePages(tiff, strips, [&] {
            ASSERT_TRUE(stream.Flush());
            EXPECT_EQ(PagesInFile(streamed), ++pages);
        });
        TIFFClose(tiff);
        EXPECT_TRUE(stream.Flush());
        EXPECT_EQ(stream.Error(), 0);
    }
    const QByteArray expected = ReadAll(own);
    ASSERT_GT(expected.size(), 6000000);
    EXPECT_TRUE(ReadAll(streamed) == expected);
}

// A writer's pages are each in the file when it returns, while it is still open.
TEST_F(TiffFileStreamTest, EachPageOfAWriterIsInTheFileWhenWritten)
{
    const QString path = Path(QStringLiteral("pages.tif"));
    CTiffWriter writer(path);
    EXPECT_EQ(ReadAll(path).size(), 8) << "the header";
    writer.WritePage(MakePix(CT_Gray, 64, 48).get(), TCompression::Zip, 75);
    EXPECT_EQ(PagesInFile(path), 1);
    const QString source = Path(QStringLiteral("source.tif"));
    CTiffWriter(source).WritePage(MakePix(CT_BlackWhite, 120, 90).get(), TCompression::G4, 75);
    const std::optional<CEncodedPage> encoded = ReadEncodedPage(source, 0);
    ASSERT_TRUE(encoded);
    writer.WriteG4Page(*encoded);
    EXPECT_EQ(PagesInFile(path), 2);
}
