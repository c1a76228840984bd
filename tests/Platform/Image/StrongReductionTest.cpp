#include "ImageTestSupport.h"

#include "Platform/Image/ImageFileReader.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <QTemporaryDir>

#include <vector>

using namespace Image;
using namespace ImageTest;

namespace
{
// Columns of one pixel alternating black and white: aliasing shows as stripes or a wrong level.
CPixPtr Stripes(int depth, int width, int height)
{
    CPixPtr pix(pixCreate(width, height, depth));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixSetPixel(pix.get(), x, y, x % 2 ? 0 : depth == 8 ? 255 : 0xffffff00);
    if (depth == 32)
        pixSetSpp(pix.get(), 3);
    pixSetResolution(pix.get(), 300, 300);
    return pix;
}

// Writes the image's samples as a TIFF with the given rows per strip, compression and orientation.
QByteArray WriteTiff(Pix* pix, uint32_t rowsPerStrip, uint16_t compression, uint16_t orientation)
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("page.tif")));
    TIFF* tiff = TIFFOpen(path.constData(), "w");
    EXPECT_TRUE(tiff);
    const int width = pixGetWidth(pix);
    const int height = pixGetHeight(pix);
    const bool rgb = pixGetDepth(pix) == 32;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(rgb ? 3 : 1));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (compression != COMPRESSION_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    std::vector<uint8_t> row(size_t(width) * (rgb ? 3 : 1));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            l_uint32 value = 0;
            pixGetPixel(pix, x, y, &value);
            if (rgb) {
                row[size_t(x) * 3] = uint8_t(value >> 24);
                row[size_t(x) * 3 + 1] = uint8_t(value >> 16);
                row[size_t(x) * 3 + 2] = uint8_t(value >> 8);
            } else {
                row[size_t(x)] = uint8_t(value);
            }
        }
        EXPECT_GE(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 0);
    }
    TIFFClose(tiff);
    QFile file(folder.filePath(QStringLiteral("page.tif")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}
} // namespace

TEST(StrongReductionTest, PreviewReductionsHaveTheSizeAndShowFineLinesAsEvenGray)
{
    struct CCase
    {
        int Depth;
        int Width, Height;
        int ToWidth, ToHeight;
    };
    const CCase cases[] = {
        {32, 2480, 3508, 777, 1100}, {32, 2480, 3508, 106, 150}, {8, 2480, 3508, 777, 1100},
        {8, 1001, 333, 97, 31},      {32, 777, 1100, 106, 150},  {8, 640, 480, 7, 3},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Depth << " bits " << c.Width << "x" << c.Height << " to " << c.ToWidth);
        const CPixPtr source = Stripes(c.Depth, c.Width, c.Height);
        const CPixPtr reduced = ScaleToSize(source.get(), c.ToWidth, c.ToHeight);
        ASSERT_EQ(pixGetWidth(reduced.get()), c.ToWidth);
        ASSERT_EQ(pixGetHeight(reduced.get()), c.ToHeight);
        EXPECT_EQ(pixGetDepth(reduced.get()), c.Depth);
        EXPECT_EQ(ColorTypeOf(reduced.get()), ColorTypeOf(source.get()));
        EXPECT_EQ(InfoOf(reduced.get()).XResolution, 300);
        int worst = 0;
        for (int y = 0; y < c.ToHeight; ++y)
            for (int x = 0; x < c.ToWidth; ++x) {
                l_uint32 value = 0;
                pixGetPixel(reduced.get(), x, y, &value);
                const int level = c.Depth == 8 ? int(value) : int(value >> 24);
                worst = std::max(worst, std::abs(level - 128));
            }
        EXPECT_LE(worst, 24);
    }
}

TEST(StrongReductionTest, TiffPagesDecodeAsTheGeneralReaderDoesWhateverTheirStrips)
{
    struct CCase
    {
        Image::TColorType Type;
        uint32_t RowsPerStrip;
        uint16_t Compression;
        uint16_t Orientation;
    };
    const CCase cases[] = {
        {CT_Color, 1, COMPRESSION_ADOBE_DEFLATE, ORIENTATION_TOPLEFT},
        {CT_Color, 7, COMPRESSION_LZW, ORIENTATION_TOPLEFT},
        {CT_Color, 1000, COMPRESSION_NONE, ORIENTATION_TOPLEFT},
        {CT_Gray, 5, COMPRESSION_ADOBE_DEFLATE, ORIENTATION_TOPLEFT},
        {CT_Gray, 3, COMPRESSION_PACKBITS, ORIENTATION_TOPLEFT},
        {CT_Color, 4, COMPRESSION_NONE, ORIENTATION_BOTLEFT},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Type << " " << c.RowsPerStrip << " " << c.Compression << " "
                                        << c.Orientation);
        const CPixPtr source = MakePix(c.Type, 37, 23);
        const QByteArray file = WriteTiff(source.get(), c.RowsPerStrip, c.Compression, c.Orientation);
        const CImageFileReader reader(QStringLiteral("page.tif"), file);
        const CPixPtr decoded = reader.DecodePage(0);
        CPixPtr expected(pixReadMemTiff(reinterpret_cast<const l_uint8*>(file.constData()), size_t(file.size()), 0));
        ASSERT_TRUE(expected);
        if (pixGetDepth(expected.get()) == 32)
            pixSetSpp(expected.get(), 3);
        l_int32 same = 0;
        pixEqual(decoded.get(), expected.get(), &same);
        EXPECT_TRUE(same);
        if (c.Orientation == ORIENTATION_TOPLEFT) {
            pixEqual(decoded.get(), source.get(), &same);
            EXPECT_TRUE(same);
        }
    }
}
