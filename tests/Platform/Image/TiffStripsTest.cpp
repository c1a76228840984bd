/*
 * Writes TIFF pages with CTiffWriter, reads them back with CImageFileReader and compares the
 * pixels. MakePix supplies the source page, and page.tif lies in the test's home folder. The
 * writer sits in an inner block, so it is destroyed before the file is opened again for reading.
 * The second test adds Leptonica's own TIFF reader as an independent measure.
 */
#include "ImageTestSupport.h"

#include "Platform/Image/ImageFileReader.h"
#include "Platform/Image/TiffCodec.h"
#include "Support/TempHomeTest.h"

#include <gtest/gtest.h>

#include <tiffio.h>

using namespace Image;
using namespace ImageTest;

namespace
{
class TiffStripsTest : public TempHomeTest
{
};

int32_t StripCount(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // A file that does not open counts as 0 strips, which fails the caller's check for at least 2.
    if (!tiff)
        return 0;
    const int32_t count = int32_t(TIFFNumberOfStrips(tiff));
    TIFFClose(tiff);
    return count;
}
} // namespace

// Wide pages are written in several strips, the last one short; every compression reads back the page.
TEST_F(TiffStripsTest, PagesOfSeveralStripsReadBackWhateverTheCompression)
{
    const struct
    {
        TColorType Type;
        int Width, Height;
        TCompression Compression;
        double MeanDifference; // 0: exactly
    } cases[] = {
        {CT_Color, 3000, 100, TCompression::Zip, 0},     {CT_Color, 3000, 100, TCompression::Lzw, 0},
        {CT_Color, 3000, 100, TCompression::None, 0},    {CT_Gray, 3000, 300, TCompression::PackBits, 0},
        {CT_BlackWhite, 3000, 800, TCompression::G4, 0}, {CT_Color, 3000, 100, TCompression::Jpeg, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Type << " compression " << int(c.Compression));
        const QString path = QDir::home().filePath(QStringLiteral("page.tif"));
        const CPixPtr source = MakePix(c.Type, c.Width, c.Height);
        {
            CTiffWriter writer(path);
            writer.WritePage(source.get(), c.Compression, 90);
        }

        EXPECT_GE(StripCount(path), 2);
        const CPixPtr read = CImageFileReader(path).DecodePage(0);
        // JPEG loses detail, so its page may differ by a mean below 6; the other compressions must
        // give back the exact pixels.
        if (c.MeanDifference == 0) {
            EXPECT_EQ(MaxDifference(source.get(), read.get()), 0);
        } else {
            EXPECT_LT(MeanDifference(source.get(), read.get()), c.MeanDifference);
        }
    }
}

// JPEG pages in YCbCr take the strip decoder: the same pixels as the general reader, and reductions of them.
TEST_F(TiffStripsTest, JpegPagesDecodeAsTheGeneralReaderDoes)
{
    for (const TColorType type : {CT_Color, CT_Gray}) {
        SCOPED_TRACE(int(type));
        const QString path = QDir::home().filePath(QStringLiteral("page.tif"));
        // 301 and 203 are not multiples of 8, so the JPEG blocks at the right and bottom edges are
        // only partly filled.
        const CPixPtr source = MakePix(type, 301, 203);
        {
            CTiffWriter writer(path);
            writer.WritePage(source.get(), TCompression::Jpeg, 90);
        }
        const QByteArray file = ReadAll(path);
        const CImageFileReader reader(path);

        const CPixPtr decoded = reader.DecodePage(0);

        const auto* bytes = reinterpret_cast<const uint8_t*>(file.constData());
        // Asks the strip decoder directly, because a right result of DecodePage does not tell
        // which decoder made it.
        EXPECT_TRUE(
            DecodePlainTiffPage(bytes, size_t(file.size()), ReadTiffDirectories(bytes, size_t(file.size())).value(0)));

        CPixPtr general(pixReadMemTiff(reinterpret_cast<const l_uint8*>(file.constData()), size_t(file.size()), 0));
        ASSERT_TRUE(general);
        if (pixGetDepth(general.get()) == 32)
            pixSetSpp(general.get(), 3);
        // Two JPEG decoders may round differently by one level. The reduced page below is held
        // against a reduction of the same reader's pixels, so it must match exactly.
        EXPECT_LE(MaxDifference(decoded.get(), general.get()), 1);
        const CPixPtr reduced = reader.DecodeReducedPage(0, 4);
        EXPECT_EQ(MaxDifference(reduced.get(), ReducePix(decoded.get(), 4).get()), 0);
    }
}
