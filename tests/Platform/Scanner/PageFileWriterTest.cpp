/*
 * Checks the page file writer by feeding it synthetic rows and reading the resulting TIFF back.
 * HalfBlackRows supplies the raster in the layout each page kind expects, a writer takes it row by
 * row, and Finish gives the path that ReadTiffPage decodes for the pixel and tag checks. Other
 * tests cover a writer destroyed before Finish, a folder that does not exist, and which
 * compressions each colour mode allows.
 */
#include "Platform/Scanner/PageFileWriter.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Scanner/ScanSettings.h"
#include "Platform/Scanner/ScanSourceCapabilities.h"
#include "ScannerTestSupport.h"
#include "Support/TempHomeTest.h"

#include <QDir>

#include <vector>

using namespace Imbrel;

namespace
{
class PageFileWriterTest : public TempHomeTest
{
protected:
    // Lists plain files only and does not descend into subfolders.
    QStringList Files() const { return QDir(Root()).entryList(QDir::Files); }
};

// A page of the kind whose left half is black and right half white, `rows` rows high.
std::vector<std::vector<uint8_t>> HalfBlackRows(TPageKind kind, int32_t width, int32_t rows)
{
    std::vector<std::vector<uint8_t>> result;
    for (int32_t y = 0; y < rows; ++y) {
        std::vector<uint8_t> row;
        if (kind == TPageKind::BlackWhite) {
            // One bit a pixel, rounded up to whole bytes: 70 pixels take 9 bytes, the last two
            // bits being padding. A set bit means black here, the reverse of the grey and colour
            // rows, where 0 is black. The leftmost pixel is the highest bit, so 35 black pixels
            // fill four bytes and make the fifth 0xE0.
            row.assign(size_t((width + 7) / 8), 0);
            for (int32_t x = 0; x < width / 2; ++x)
                row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        } else {
            const int samples = kind == TPageKind::Colour ? 3 : 1;
            // Samples of a pixel lie side by side: a colour row of 70 pixels has 210 bytes, the
            // first 105 of them 0.
            row.assign(size_t(width * samples), 255);
            std::fill(row.begin(), row.begin() + (width / 2) * samples, 0);
        }
        result.push_back(row);
    }
    return result;
}

// Kind and Compression go into the writer; the other fields are the values expected in the
// finished TIFF.
struct CFormatCase
{
    TPageKind Kind;
    int32_t Compression;
    uint16_t BitsPerSample;
    uint16_t SamplesPerPixel;
    uint16_t TiffCompression;
};
} // namespace

// Every form and compression a scan can ask for gives a page that reads back with black where the
// scanner saw black: the polarity of black and white and the colour conversion of JPEG included.
TEST_F(PageFileWriterTest, PagesReadBackAsWritten)
{
    const CFormatCase cases[] = {
        {TPageKind::BlackWhite, CO_None, 1, 1, COMPRESSION_NONE},
        {TPageKind::BlackWhite, CO_Group3, 1, 1, COMPRESSION_CCITTFAX3},
        {TPageKind::BlackWhite, CO_Group4, 1, 1, COMPRESSION_CCITTFAX4},
        {TPageKind::Grey, CO_None, 8, 1, COMPRESSION_NONE},
        {TPageKind::Grey, CO_Jpeg, 8, 1, COMPRESSION_JPEG},
        {TPageKind::Colour, CO_None, 8, 3, COMPRESSION_NONE},
        {TPageKind::Colour, CO_Jpeg, 8, 3, COMPRESSION_JPEG},
    };
    // Not a multiple of 8, so one-bit rows end in a partly used byte and the black edge at 35
    // falls inside a byte.
    const int32_t width = 70;
    const int32_t height = 45;
    for (const CFormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind) << ", compression " << c.Compression);
        // The writer is given no height; the 45 checked below comes from the number of rows
        // written.
        CPageFileWriter writer(Root(), c.Kind, width, 200, 200, c.Compression);
        for (std::vector<uint8_t>& row : HalfBlackRows(c.Kind, width, height))
            writer.WriteRow(row.data());
        const QString path = writer.Finish();

        const CTiffPage page = ReadTiffPage(path);
        ASSERT_TRUE(page.Valid);
        EXPECT_EQ(page.Width, uint32_t(width));
        EXPECT_EQ(page.Height, uint32_t(height));
        EXPECT_EQ(page.BitsPerSample, c.BitsPerSample);
        EXPECT_EQ(page.SamplesPerPixel, c.SamplesPerPixel);
        EXPECT_EQ(page.Compression, c.TiffCompression);
        EXPECT_EQ(page.XResolution, 200.0f);
        EXPECT_EQ(page.Pages, 1);
        // Columns 2 and 67 lie well away from the edge at 35, and the limits 40 and 215 leave room
        // for the losses of JPEG.
        for (uint32_t y : {0u, uint32_t(height / 2), uint32_t(height - 1)}) {
            EXPECT_LT(page.Grey(2, y), 40);
            EXPECT_GT(page.Grey(uint32_t(width - 3), y), 215);
        }
    }
}

// The scanner may not know the length of a page in advance (a feeder that measures the sheet); pages of
// many strips, with a short last strip, come out whole in every coder.
TEST_F(PageFileWriterTest, LengthIsWhateverArrives)
{
    const std::pair<TPageKind, int32_t> cases[] = {
        {TPageKind::Grey, CO_None}, {TPageKind::Colour, CO_Jpeg}, {TPageKind::BlackWhite, CO_Group4}};
    for (const auto& [kind, compression] : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ", compression " << compression);
        CPageFileWriter writer(Root(), kind, 700, 0, 0, compression);
        for (std::vector<uint8_t>& row : HalfBlackRows(kind, 700, 1001))
            writer.WriteRow(row.data());
        const CTiffPage page = ReadTiffPage(writer.Finish());
        ASSERT_TRUE(page.Valid);
        EXPECT_EQ(page.Height, 1001u);
        // Row 1000 is the last of 1001, so a lost or cut final strip shows here.
        EXPECT_LT(page.Grey(5, 1000), 40);
        EXPECT_GT(page.Grey(690, 1000), 215);
    }
}

TEST_F(PageFileWriterTest, UnfinishedPageLeavesNoFileAndNamesNeverRepeat)
{
    QString first;
    {
        CPageFileWriter writer(Root(), TPageKind::Grey, 10, 100, 100, CO_None);
        first = writer.Path();
        for (std::vector<uint8_t>& row : HalfBlackRows(TPageKind::Grey, 10, 5))
            writer.WriteRow(row.data());
        // Proves the file exists while rows are arriving, so its absence after the scope is the
        // destructor's work.
        EXPECT_TRUE(QFile::exists(first));
    }
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(Files().isEmpty());

    // Both writers are alive at once with equal arguments, so only the naming can keep their files
    // apart.
    CPageFileWriter a(Root(), TPageKind::Grey, 10, 100, 100, CO_None);
    CPageFileWriter b(Root(), TPageKind::Grey, 10, 100, 100, CO_None);
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_EQ(QFileInfo(a.Path()).absolutePath(), QFileInfo(Root()).absoluteFilePath());
}

TEST_F(PageFileWriterTest, MissingFolderIsAFileError)
{
    // The constructor itself must throw, before a row is written.
    EXPECT_THROW(CPageFileWriter(Path(QStringLiteral("missing")), TPageKind::Grey, 10, 100, 100, CO_None),
                 CFileException);
}

TEST_F(PageFileWriterTest, CompressionsFollowTheColourMode)
{
    // The lists are compared with their order, so moving CO_None from the front fails too.
    EXPECT_EQ(CompressionsOfColourMode(CM_BlackWhite), (QList<int32_t>{CO_None, CO_Group3, CO_Group4}));
    EXPECT_EQ(CompressionsOfColourMode(CM_Grey), (QList<int32_t>{CO_None, CO_Jpeg}));
    EXPECT_EQ(CompressionsOfColourMode(CM_Colour), (QList<int32_t>{CO_None, CO_Jpeg}));
    EXPECT_TRUE(CompressionsOfColourMode(CM_DeviceDefault).isEmpty());
}
