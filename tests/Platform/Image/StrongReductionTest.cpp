/*
 * Exercises scaling to a given size, TIFF decoding, and reduction by 2, 4 and 8 from files and
 * from memory. The tests draw a page, encode it where a reader is involved, and compare the result
 * with something worked out apart: Leptonica's own decoding, block means summed pixel by pixel, or
 * the middle gray 128 for one-pixel stripes. Lossless pages must match the block means exactly,
 * while JPEG gets a tolerance. The last test expects an exception from pages whose compressed data
 * is damaged.
 */
#include "ImageTestSupport.h"

#include "Platform/Image/ImageFileReader.h"
#include "Platform/Image/PixOperations.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <QSize>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <utility>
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
    // The orientation changes nothing but this tag: the rows below are written in the order of the
    // pix, so a bottom-left file stands for the source turned upside down.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    // libtiff knows the predictor tag only once a codec that has it, such as LZW or Deflate, is
    // chosen, so the compression must be set before it.
    if (compression != COMPRESSION_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    std::vector<uint8_t> row(size_t(width) * (rgb ? 3 : 1));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            l_uint32 value = 0;
            pixGetPixel(pix, x, y, &value);
            if (rgb) {
                // A 32-bit pixel holds red in its top byte, then green and blue; its lowest byte
                // does not go into the file.
                row[size_t(x) * 3] = uint8_t(value >> 24);
                row[size_t(x) * 3 + 1] = uint8_t(value >> 16);
                row[size_t(x) * 3 + 2] = uint8_t(value >> 8);
            } else {
                row[size_t(x)] = uint8_t(value);
            }
        }
        EXPECT_GE(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0), 0);
    }
    // Closing writes out the last strip and the directory, so the file must not be read back
    // before it. The bytes are returned in memory because the folder is deleted when this function
    // ends.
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
    // Factors such as 2480 / 777, about 3.19, are not whole, so the stripes fall differently on
    // neighbouring target pixels and an aliasing method would show bands.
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
        // Scaling to a size keeps the resolution set by Stripes, unlike the reduced pages further
        // down, whose resolution is divided by the reduction.
        EXPECT_EQ(InfoOf(reduced.get()).XResolution, 300);
        int worst = 0;
        for (int y = 0; y < c.ToHeight; ++y)
            for (int x = 0; x < c.ToWidth; ++x) {
                l_uint32 value = 0;
                pixGetPixel(reduced.get(), x, y, &value);
                // The stripes have equal red, green and blue, so at 32 bits red stands for the
                // pixel.
                const int level = c.Depth == 8 ? int(value) : int(value >> 24);
                worst = std::max(worst, std::abs(level - 128));
            }
        // Black and white in equal parts give 127.5, so levels from 104 to 152 pass. Taking single
        // source columns would give 0 or 255, off by 128 or 127.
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
    // With 23 rows, strips of 7 make four, the last holding 2 rows; 1000 rows per strip puts the
    // whole page in one strip that claims more rows than exist.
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
        // Under the bottom-left tag the decoded page is the source flipped, so there Leptonica's
        // reading is the reference; with the top-left tag the lossless file must also give the
        // source back.
        if (c.Orientation == ORIENTATION_TOPLEFT) {
            pixEqual(decoded.get(), source.get(), &same);
            EXPECT_TRUE(same);
        }
    }
}

namespace
{
// The traces print these as numbers, from 0 for PlainTiff to 4 for G4Tiff. PlainTiff is still
// Deflate-compressed; what sets it apart from LzwTiff is the codec, the strip height and the
// top-left orientation.
enum class TPageFile
{
    PlainTiff,
    LzwTiff,
    Jpeg,
    Png,
    G4Tiff,
};

// The page's pixels in one of the files that reach the reduced decoding by different paths.
QByteArray PageFile(Pix* pix, TPageFile kind)
{
    switch (kind) {
    case TPageFile::PlainTiff:
        // Strips of three rows: blocks of rows straddle the strips.
        return WriteTiff(pix, 3, COMPRESSION_ADOBE_DEFLATE, ORIENTATION_TOPLEFT);
    // Stored row 0 is the bottom of the page here. Blocks count from the top of the decoded page,
    // so with 45 rows reduced by 2 the short block is the first stored row, not the last.
    case TPageFile::LzwTiff:
        return WriteTiff(pix, 5, COMPRESSION_LZW, ORIENTATION_BOTLEFT);
    case TPageFile::Jpeg:
        return Encode(pix, IFF_JFIF_JPEG);
    case TPageFile::Png:
        return Encode(pix, IFF_PNG);
    case TPageFile::G4Tiff:
        return Encode(pix, IFF_TIFF_G4);
    }
    return {};
}

// The gray level (or red, green, blue) of a pixel, black and white as 0 and 255.
std::array<int, 3> Levels(Pix* pix, int x, int y)
{
    l_uint32 value = 0;
    pixGetPixel(pix, x, y, &value);
    switch (pixGetDepth(pix)) {
    case 1:
        // In a 1-bit pix a set pixel is black. The unused channels stay 0, so callers must compare
        // no more channels than the depth has.
        return {value ? 0 : 255, 0, 0};
    case 8:
        return {int(value), 0, 0};
    default:
        return {int(value >> 24), int(value >> 16 & 0xff), int(value >> 8 & 0xff)};
    }
}

// The worst and the mean difference between the reduced image and the means of the blocks of the page.
std::pair<int, double> DifferenceFromBlockMeans(Pix* page, Pix* reduced, int reduction)
{
    const int channels = pixGetDepth(page) == 32 ? 3 : 1;
    int worst = 0;
    double total = 0;
    int count = 0;
    for (int ry = 0; ry < pixGetHeight(reduced); ++ry)
        for (int rx = 0; rx < pixGetWidth(reduced); ++rx) {
            std::array<double, 3> sums{};
            int pixels = 0;
            // Blocks are clipped at the page edge: for 61 columns reduced by 8, the last block
            // covers columns 56 to 60. Counting the pixels met, rather than taking 64, keeps the
            // mean of a cut block right.
            for (int y = ry * reduction; y < std::min((ry + 1) * reduction, pixGetHeight(page)); ++y)
                for (int x = rx * reduction; x < std::min((rx + 1) * reduction, pixGetWidth(page)); ++x, ++pixels) {
                    const std::array<int, 3> levels = Levels(page, x, y);
                    for (int c = 0; c < channels; ++c)
                        sums[c] += levels[c];
                }
            const std::array<int, 3> levels = Levels(reduced, rx, ry);
            for (int c = 0; c < channels; ++c) {
                // The exact mean is rounded to the nearest level, halves upwards: two white pixels
                // in a block of four give 510 / 4 = 127.5, so 128 is expected. A reduction that
                // truncates would differ by 1.
                const int difference = std::abs(levels[c] - int(std::lround(sums[c] / pixels)));
                worst = std::max(worst, difference);
                total += difference;
                ++count;
            }
        }
    return {worst, total / count};
}
} // namespace

TEST(StrongReductionTest, ReducedPagesAreTheMeansOfTheirBlocksWhateverTheFile)
{
    struct CCase
    {
        Image::TColorType Type;
        TPageFile File;
        // JPEG scales in its own frequency terms.
        int Worst;
        double Mean;
    };
    const CCase cases[] = {
        {CT_Color, TPageFile::PlainTiff, 0, 0}, {CT_Gray, TPageFile::PlainTiff, 0, 0},
        {CT_Color, TPageFile::LzwTiff, 0, 0},   {CT_Color, TPageFile::Png, 0, 0},
        {CT_Gray, TPageFile::Png, 0, 0},        {CT_BlackWhite, TPageFile::G4Tiff, 0, 0},
        {CT_Color, TPageFile::Jpeg, 60, 4},     {CT_Gray, TPageFile::Jpeg, 60, 4},
    };
    for (const CCase& c : cases) {
        for (const int reduction : {2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << c.Type << " file " << int(c.File) << " by " << reduction);
            const CPixPtr source = MakePix(c.Type, 61, 45, 300, 200);
            const CImageFileReader reader(QStringLiteral("page"), PageFile(source.get(), c.File));
            // The reference is the full decoding by the same reader, not the source, so what JPEG
            // loses in encoding is not counted, just the gap between its full and reduced
            // decoding.
            const CPixPtr page = reader.DecodePage(0);

            const CPixPtr reduced = reader.DecodeReducedPage(0, reduction);

            // Blocks at the right and bottom edges are not whole.
            ASSERT_EQ(pixGetWidth(reduced.get()), (61 + reduction - 1) / reduction);
            // Sizes round up so that cut blocks get a pixel: by 8, 61 x 45 becomes 8 x 6.
            ASSERT_EQ(pixGetHeight(reduced.get()), (45 + reduction - 1) / reduction);
            // Means of black and white pixels need gray levels, so a 1-bit page comes out gray.
            EXPECT_EQ(ColorTypeOf(reduced.get()), c.Type == CT_Color ? CT_Color : CT_Gray);
            // Our TIFF test files carry no resolution.
            const CImageInfo header = reader.PageInfo(0);
            // The division rounds to the nearest: a header with 300 reduced by 8 gives 304 / 8 =
            // 38.
            EXPECT_EQ(InfoOf(reduced.get()).XResolution, (header.XResolution + reduction / 2) / reduction);
            EXPECT_EQ(InfoOf(reduced.get()).YResolution, (header.YResolution + reduction / 2) / reduction);
            const auto [worst, mean] = DifferenceFromBlockMeans(page.get(), reduced.get(), reduction);
            EXPECT_LE(worst, c.Worst);
            EXPECT_LE(mean, c.Mean);
        }
    }
}

TEST(StrongReductionTest, BlackAndWhiteImagesInMemoryReduceToTheMeansOfTheirBlocks)
{
    // Blocks cut at both edges, whole blocks only, and rows of several words with a byte left over.
    const QSize sizes[] = {{61, 45}, {64, 48}, {203, 37}};
    for (const QSize size : sizes) {
        for (const int reduction : {2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << size.width() << " by " << size.height() << ", by " << reduction);
            const CPixPtr page = MakePix(CT_BlackWhite, size.width(), size.height(), 300, 300);

            const CPixPtr reduced = ReducePix(page.get(), reduction);

            ASSERT_EQ(pixGetWidth(reduced.get()), (size.width() + reduction - 1) / reduction);
            ASSERT_EQ(pixGetHeight(reduced.get()), (size.height() + reduction - 1) / reduction);
            EXPECT_EQ(ColorTypeOf(reduced.get()), CT_Gray);
            // The first value is the worst difference, so 0 means that each reduced pixel matches
            // its block mean.
            EXPECT_EQ(DifferenceFromBlockMeans(page.get(), reduced.get(), reduction).first, 0);
            // The rows of the file reduce to the same picture as the image in memory.
            const CImageFileReader reader(QStringLiteral("page"), PageFile(page.get(), TPageFile::G4Tiff));
            // G4 is lossless, so the file holds the same pixels and the reader must agree with
            // ReducePix at each level, cut blocks included.
            EXPECT_EQ(MaxDifference(reader.DecodeReducedPage(0, reduction).get(), reduced.get()), 0);
        }
    }
}

TEST(StrongReductionTest, ReducedPagesShowFineLinesAsEvenGray)
{
    const struct
    {
        int Depth;
        TPageFile File;
        int Tolerance;
    } cases[] = {
        {32, TPageFile::PlainTiff, 1}, {8, TPageFile::PlainTiff, 1}, {1, TPageFile::G4Tiff, 1},
        {32, TPageFile::Jpeg, 12},     {8, TPageFile::Jpeg, 12},
    };
    // 64 x 48 divides evenly by 2, 4 and 8, so each block is whole and holds as many black as
    // white columns. The mean is 127.5, and a tolerance of 1 accepts it rounded either way.
    for (const auto& c : cases) {
        for (const int reduction : {2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << c.Depth << " bits, file " << int(c.File) << " by " << reduction);
            CPixPtr stripes;
            if (c.Depth == 1) {
                const CPixPtr gray = Stripes(8, 64, 48);
                // Pixels below 128 become set, that is black, so the binary page shows the same
                // stripes as the gray one.
                stripes.reset(pixThresholdToBinary(gray.get(), 128));
            } else {
                stripes = Stripes(c.Depth, 64, 48);
            }
            const CImageFileReader reader(QStringLiteral("page"), PageFile(stripes.get(), c.File));

            const CPixPtr reduced = reader.DecodeReducedPage(0, reduction);

            // A 1-bit result could hold nothing but levels 0 and 255, never the gray looked for
            // below.
            ASSERT_NE(pixGetDepth(reduced.get()), 1);
            const int channels = pixGetDepth(reduced.get()) == 32 ? 3 : 1;
            int worst = 0;
            for (int y = 0; y < pixGetHeight(reduced.get()); ++y)
                for (int x = 0; x < pixGetWidth(reduced.get()); ++x)
                    for (int channel = 0; channel < channels; ++channel)
                        worst = std::max(worst, std::abs(Levels(reduced.get(), x, y)[size_t(channel)] - 128));
            EXPECT_LE(worst, c.Tolerance);
        }
    }
}

TEST(StrongReductionTest, DamagedPagesRaiseWhenDecodedReduced)
{
    const CPixPtr source = MakePix(CT_Color, 64, 48);
    for (const TPageFile kind : {TPageFile::PlainTiff, TPageFile::Png}) {
        SCOPED_TRACE(int(kind));
        // The headers stay whole; the compressed pixels do not.
        QByteArray file = PageFile(source.get(), kind);
        // As many bytes go in as come out, so the file keeps its length and the offsets stored in
        // it still point to the same places.
        file.replace(file.size() / 3, 24, QByteArray(24, '\xff'));
        // The reader is made outside the expectation: opening the damaged file must succeed, and
        // the exception has to come from decoding the pixels.
        const CImageFileReader reader(QStringLiteral("page"), file);
        EXPECT_THROW(reader.DecodeReducedPage(0, 4), CException);
    }
}
