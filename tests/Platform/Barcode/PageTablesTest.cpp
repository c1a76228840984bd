// Whole pages as a scanner gives them: the same symbol twice, plain text with every type asked for,
// damaged symbols, small modules beside zbarimg, skew. The search never ends the program, never reads a
// value that is not on the page, and reads what zbarimg reads.
#include "BarcodeDrawing.h"
#include "FoundBarcodeText.h"

#include "Platform/Barcode/BarcodeSearch.h"
#include "Support/TestChildren.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <set>

using namespace VexaBarcodes;
namespace Draw = BarcodeDrawing;

namespace
{
using BarcodeTest::Describe;

// A linear symbol: drawn with modules (narrow elements) of a given width, bars of a given length and a
// quiet zone of ten modules.
struct CKind
{
    const char* Name;
    std::function<Image::CPixPtr(int module, int height)> Draw;
    uint32_t Type;
    std::string Text;
};

std::function<Image::CPixPtr(int, int)> Modules(const char* format, std::string text)
{
    return [=](int module, int height) { return Draw::DrawModules(format, text, module, height, 10 * module); };
}

std::function<Image::CPixPtr(int, int)> Elements(Draw::CElements elements)
{
    return [=](int module, int height) { return Draw::DrawLinear(elements, module, height, 10 * module); };
}

const std::vector<CKind>& LinearKinds()
{
    static const std::vector<CKind> kinds = {
        {"EAN13", Modules("EAN13", "4006381333931"), BT_EAN13, "4006381333931"},
        {"EAN8", Modules("EAN8", "96385074"), BT_EAN8, "96385074"},
        {"UPCA", Modules("UPCA", "036000291452"), BT_UPCA, "036000291452"},
        {"UPCE", Modules("UPCE", "01234565"), BT_UPCE, "01234565"},
        {"Code128", Modules("Code128", "SEP-0042"), BT_Code128, "SEP-0042"},
        {"UCC128",
         Modules("Code128", "\xC3\xB1"
                            "0101234567890128"),
         BT_UCC128, "0101234567890128"},
        {"Code93", Modules("Code93", "SEP93"), BT_Code93, "SEP93"},
        {"Code39", Elements(Draw::Code39("SEP-39")), BT_Code39, "SEP-39"},
        {"Codabar", Elements(Draw::Codabar('A', "2468013", 'B')), BT_Codabar, "2468013"},
        {"Interleaved25", Elements(Draw::Interleaved25("24680135")), BT_Interleaved25, "24680135"},
        {"Industrial25", Elements(Draw::Industrial25("2468013")), BT_Industrial25, "2468013"},
        {"IATA25", Elements(Draw::Iata25("2468013")), BT_IATA25, "2468013"},
        {"Matrix25", Elements(Draw::Matrix25("2468013")), BT_Matrix25, "2468013"},
    };
    return kinds;
}

// Every type bit, the two-dimensional ones included.
constexpr uint32_t EveryType = 0xFFFFFFFF;

std::vector<CFoundBarcode> Search(Pix* page, uint32_t types)
{
    return FindBarcodes(page, {}, types, AllBarcodeOrientations, true);
}

// Two copies of one symbol on a page: above each other, side by side, the second upside down, the second
// turned a quarter. Separator sheets are printed so.
TEST(PageTablesTest, ASymbolPrintedTwiceIsReadOnce)
{
    const struct
    {
        const char* Name;
        uint32_t Second; // orientation of the second copy
        bool Beside;
    } layouts[] = {{"above each other", BO_LeftToRight, false},
                   {"side by side", BO_LeftToRight, true},
                   {"upside down below", BO_RightToLeft, false},
                   {"turned beside", BO_TopToDown, true}};
    for (const int dpi : {200, 300}) {
        // Modules of about 0.35 mm, bars 0.4 inch long.
        const int module = dpi == 200 ? 3 : 4;
        for (const auto& kind : LinearKinds()) {
            Image::CPixPtr symbol = kind.Draw(module, dpi * 2 / 5);
            const int w = pixGetWidth(symbol.get()), h = pixGetHeight(symbol.get());
            const int side = std::max(w, h);
            for (const auto& layout : layouts) {
                SCOPED_TRACE(std::string(kind.Name) + ", " + layout.Name + ", " + std::to_string(dpi) + " dpi");
                Image::CPixPtr page = Draw::Page(2 * side + 120, 2 * side + 120, dpi);
                Draw::Place(page.get(), symbol.get(), 40, 40);
                Draw::Place(page.get(), symbol.get(), layout.Beside ? side + 80 : 40, layout.Beside ? 40 : h + 80,
                            layout.Second);
                const auto found = Search(page.get(), kind.Type);
                ASSERT_EQ(found.size(), 1u) << Describe(found);
                EXPECT_EQ(found[0].Type, kind.Type);
                EXPECT_EQ(found[0].Text.toStdString(), kind.Text);
            }
        }
    }
}

// Symbols with bars a tenth of an inch long, the shortest in use, are read at either resolution.
TEST(PageTablesTest, ShortSymbolsAreRead)
{
    for (const int dpi : {200, 300}) {
        const int module = dpi == 200 ? 3 : 4;
        for (const auto& kind : LinearKinds()) {
            SCOPED_TRACE(std::string(kind.Name) + ", " + std::to_string(dpi) + " dpi");
            Image::CPixPtr symbol = kind.Draw(module, dpi / 10);
            Image::CPixPtr page = Draw::Page(pixGetWidth(symbol.get()) + 100, pixGetHeight(symbol.get()) + 100, dpi);
            Draw::Place(page.get(), symbol.get(), 50, 50);
            const auto found = Search(page.get(), kind.Type);
            ASSERT_EQ(found.size(), 1u) << Describe(found);
            EXPECT_EQ(found[0].Text.toStdString(), kind.Text);
        }
    }
}

// Pages of print hold no barcode, whatever the types asked for: normal text, and small print whose
// letters a scan line sees as boxes. One test a resolution and seed, so that no test runs long.
class PlainTextPagesTest : public testing::TestWithParam<std::tuple<int, unsigned>>
{
};

TEST_P(PlainTextPagesTest, HoldNoValue)
{
    const auto [dpi, seed] = GetParam();
    Image::CPixPtr text = Draw::Page(dpi * 8, dpi * 5, dpi);
    Draw::AddTextLikeStrokes(text.get(), {dpi / 2, dpi / 2, dpi * 15 / 2, dpi * 9 / 2}, seed);
    Draw::AddSpeckles(text.get(), 0.001, seed);
    for (const int height : {4, 5, 6, 8}) {
        Image::CPixPtr small = Draw::Page(dpi * 8, dpi * 5, dpi);
        Draw::AddSmallPrint(small.get(), {dpi / 2, dpi / 2, dpi * 15 / 2, dpi * 9 / 2}, height, seed);
        SCOPED_TRACE("small print " + std::to_string(height) + " px");
        const auto found = Search(small.get(), EveryType);
        EXPECT_TRUE(found.empty()) << Describe(found);
    }
    Image::CPixPtr gray = Draw::ToGray(text.get(), 60, 220);
    for (Pix* page : {text.get(), gray.get()}) {
        const auto found = Search(page, EveryType);
        EXPECT_TRUE(found.empty()) << (page == gray.get() ? "gray text: " : "text: ") << Describe(found);
    }
}

INSTANTIATE_TEST_SUITE_P(PageTablesTest, PlainTextPagesTest,
                         testing::Combine(testing::Values(200, 300), testing::Values(1u, 2u, 3u)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "dpi_seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Forms in real print hold no barcode either, whatever the types asked for: tables ruled with lines of a
// pixel and holding check boxes a few pixels tall, where a scan line across the rules sees thin bars at
// the spacing of the rows and the boxes, and lines of words, some underlined; black and white, and gray.
// One test a resolution and size of print, so that no test runs long.
class PrintedFormsTest : public testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P(PrintedFormsTest, HoldNoValue)
{
    const auto [dpi, points] = GetParam();
    for (const int box : {4, 5, 6}) {
        for (const unsigned seed : {1u, 4u, 5u, 8u}) {
            SCOPED_TRACE("boxes " + std::to_string(box) + " px, seed " + std::to_string(seed));
            Image::CPixPtr page = Draw::Page(dpi * 5, dpi * 6, dpi);
            Draw::AddPrintedForm(page.get(), {dpi / 2, dpi / 2, dpi * 9 / 2, dpi * 11 / 2}, points, box, seed);
            Image::CPixPtr gray = Draw::ToGray(page.get(), 60, 220);
            for (Pix* p : {page.get(), gray.get()}) {
                const auto found = Search(p, EveryType);
                EXPECT_TRUE(found.empty()) << (p == gray.get() ? "gray: " : "black and white: ") << Describe(found);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PageTablesTest, PrintedFormsTest,
                         testing::Combine(testing::Values(200, 300), testing::Values(4, 6, 8)), [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "dpi_" +
                                    std::to_string(std::get<1>(info.param)) + "points";
                         });

// Code 39 without start and stop characters counts only with bars at least eight narrow widths long:
// small print shows a scan line boxes about as tall as wide.
TEST(PageTablesTest, Code39WithoutAsterisksNeedsLongBars)
{
    const struct
    {
        int Narrow, Height;
        bool Read;
    } cases[] = {{2, 5, false}, {2, 12, false}, {2, 18, true}, {3, 20, false}, {3, 30, true}, {3, 90, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("narrow " + std::to_string(c.Narrow) + ", bars " + std::to_string(c.Height));
        Image::CPixPtr symbol = Draw::DrawLinear(Draw::Code39("NOSTAR", 2.5, false), c.Narrow, c.Height, 40);
        Image::CPixPtr page = Draw::Page(pixGetWidth(symbol.get()) + 100, pixGetHeight(symbol.get()) + 100);
        Draw::Place(page.get(), symbol.get(), 50, 50);
        const auto found = FindBarcodes(page.get(), {}, BT_Code39WithoutAsterisk, BO_LeftToRight, false);
        EXPECT_EQ(found.size(), c.Read ? 1u : 0u) << Describe(found);
    }
}

// A white or black line along the bars of a symbol of a type without a check digit, at every place along
// it: the symbol reads as itself or not at all, never as another value.
class DamagedSymbolTest : public testing::TestWithParam<std::string>
{
};

TEST_P(DamagedSymbolTest, ReadsAsItselfOrNotAtAll)
{
    const auto kindIt =
        std::find_if(LinearKinds().begin(), LinearKinds().end(), [](const CKind& k) { return k.Name == GetParam(); });
    ASSERT_NE(kindIt, LinearKinds().end());
    const CKind& kind = *kindIt;
    Image::CPixPtr symbol = kind.Draw(3, 90);
    const int w = pixGetWidth(symbol.get()), h = pixGetHeight(symbol.get());
    int read = 0, tried = 0;
    for (const int op : {PIX_CLR, PIX_SET}) {
        // Up to a module and more: a line of four or five pixels moves the edge between a wide element
        // and a narrow one far enough to swap them, leaving widths a pixel or two off the symbol's own.
        for (const int thickness : {1, 2, 3, 4, 5}) {
            for (int x = 30; x < w - 30; x += 2) {
                Image::CPixPtr page = Draw::Page(w + 40, h + 40);
                Draw::Place(page.get(), symbol.get(), 20, 20);
                pixRasterop(page.get(), 20 + x, 20, thickness, h, op, nullptr, 0, 0);
                const auto found = FindBarcodes(page.get(), {}, kind.Type, AllBarcodeOrientations, false);
                ++tried;
                for (const auto& f : found) {
                    EXPECT_EQ(f.Text.toStdString(), kind.Text)
                        << (op == PIX_CLR ? "white" : "black") << " line of " << thickness << " at " << x;
                    ++read;
                }
            }
        }
    }
    // Thin flaws leave most symbols readable.
    EXPECT_GT(read, 0) << "of " << tried;
}

// Only types without a check digit: one test each, so that no test runs long.
INSTANTIATE_TEST_SUITE_P(PageTablesTest, DamagedSymbolTest,
                         testing::Values("Code39", "Codabar", "Interleaved25", "Industrial25", "IATA25", "Matrix25"),
                         [](const auto& info) { return info.param; });

// What zbarimg (zbar-tools) reads on an image file, as "type:value" lines.
std::set<std::string> ZbarimgValues(const QString& path)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        return {};
    QProcess process;
    EndWithTheTest(process);
    process.start(zbarimg, {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("--nodbus"), path});
    EXPECT_TRUE(process.waitForFinished(120000));
    std::set<std::string> values;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            values.insert(line.trimmed().toStdString());
    return values;
}

// A page drawn at four times its resolution and scanned down: gray with soft edges, or that thresholded.
Image::CPixPtr Scanned(Pix* fine, bool gray, int dpi)
{
    Image::CPixPtr scanned(pixScaleToGray4(fine));
    if (!gray)
        scanned.reset(pixThresholdToBinary(scanned.get(), 128));
    pixSetResolution(scanned.get(), dpi, dpi);
    return scanned;
}

// Modules of 0.25 mm at 200 dpi (and at 300 dpi), gray and black and white: whatever zbarimg reads on
// the page, the search reads too. One test a resolution, so that no test runs long.
class SmallModulesTest : public testing::TestWithParam<int>
{
};

TEST_P(SmallModulesTest, ReadAsWellAsZbarimg)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) << "zbar-tools is missing";
    const int dpi = GetParam();
    // 0.25 mm at four times the resolution.
    const int module = int(std::lround(0.25 / 25.4 * dpi * 4));
    for (const auto& kind : LinearKinds()) {
        Image::CPixPtr symbol = kind.Draw(module, dpi * 2);
        Image::CPixPtr fine = Draw::Page(pixGetWidth(symbol.get()) + 400, pixGetHeight(symbol.get()) + 400, dpi * 4);
        Draw::Place(fine.get(), symbol.get(), 200, 200);
        for (const bool gray : {false, true}) {
            SCOPED_TRACE(std::string(kind.Name) + (gray ? ", gray, " : ", black and white, ") + std::to_string(dpi) +
                         " dpi");
            Image::CPixPtr page = Scanned(fine.get(), gray, dpi);
            const QString path = folder.filePath(QStringLiteral("page.png"));
            ASSERT_EQ(pixWrite(path.toLocal8Bit().constData(), page.get(), IFF_PNG), 0);
            const auto byZbar = ZbarimgValues(path);
            const auto found = Search(page.get(), kind.Type);
            EXPECT_LE(found.size(), 1u) << Describe(found);
            for (const auto& f : found)
                EXPECT_EQ(f.Text.toStdString(), kind.Text);
            if (byZbar.count(kind.Text)) {
                EXPECT_EQ(found.size(), 1u) << "zbarimg reads " << kind.Text;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PageTablesTest, SmallModulesTest, testing::Values(200, 300),
                         [](const auto& info) { return std::to_string(info.param) + "dpi"; });

// The tight widths that types without a check digit ask for still take symbols whose modules are not whole
// pixels, drawn as a mix of two widths and softened by the scan.
TEST(PageTablesTest, ModulesBetweenWholePixelsRead)
{
    for (const auto& kind : LinearKinds()) {
        if (!(kind.Type & LineDecoderTypes))
            continue;
        for (const int quarterPixels : {9, 10, 11, 13, 14, 15}) {
            Image::CPixPtr symbol = kind.Draw(quarterPixels, 600);
            Image::CPixPtr fine = Draw::Page(pixGetWidth(symbol.get()) + 400, pixGetHeight(symbol.get()) + 400, 1200);
            Draw::Place(fine.get(), symbol.get(), 200, 200);
            for (const bool gray : {false, true}) {
                SCOPED_TRACE(std::string(kind.Name) + ", module " + std::to_string(quarterPixels / 4.0) + " px" +
                             (gray ? ", gray" : ", black and white"));
                Image::CPixPtr page = Scanned(fine.get(), gray, 300);
                const auto found = Search(page.get(), kind.Type);
                EXPECT_EQ(Describe(found), "[" + kind.Text + " type " + std::to_string(kind.Type) + " orientation 1] ");
            }
        }
    }
}

// Matrix 2 of 5 on gray pages, and Postnet turned by 2 to 2.5 degrees, at 300 dpi.
TEST(PageTablesTest, GrayMatrixAndSkewedPostnetAreRead)
{
    for (const int module : {12, 16}) {
        SCOPED_TRACE("Matrix 2 of 5, module " + std::to_string(module / 4));
        Image::CPixPtr symbol = Draw::DrawLinear(Draw::Matrix25("2468013"), module, 600, 10 * module);
        Image::CPixPtr fine = Draw::Page(pixGetWidth(symbol.get()) + 400, pixGetHeight(symbol.get()) + 400, 1200);
        Draw::Place(fine.get(), symbol.get(), 200, 200);
        Image::CPixPtr page = Scanned(fine.get(), true, 300);
        const auto found = Search(page.get(), BT_Matrix25);
        ASSERT_EQ(found.size(), 1u) << Describe(found);
        EXPECT_EQ(found[0].Text.toStdString(), "2468013");
    }
    Image::CPixPtr postnet = Draw::DrawPostnet("902101234", 6, 14, 37, 15, 40);
    for (const uint32_t orientation : {BO_LeftToRight, BO_TopToDown}) {
        for (const double degrees : {-2.5, -2.0, 2.0, 2.5}) {
            SCOPED_TRACE("Postnet in orientation " + std::to_string(orientation) + " turned by " +
                         std::to_string(degrees));
            Image::CPixPtr page = Draw::Page(1200, 1200);
            Draw::Place(page.get(), postnet.get(), 200, 200, orientation);
            Image::CPixPtr skewed = Draw::Skew(page.get(), degrees);
            pixSetResolution(skewed.get(), 300, 300);
            BOX* box = nullptr;
            pixClipToForeground(skewed.get(), nullptr, &box);
            ASSERT_NE(box, nullptr);
            l_int32 x = 0, y = 0, w = 0, h = 0;
            boxGetGeometry(box, &x, &y, &w, &h);
            boxDestroy(&box);
            const auto found = Search(skewed.get(), BT_Postnet);
            ASSERT_EQ(found.size(), 1u) << Describe(found);
            EXPECT_EQ(found[0].Text.toStdString(), "902101234");
            EXPECT_EQ(found[0].Orientation, orientation);
            // The place covers the symbol's ink within a few pixels.
            const Image::CRect& r = found[0].Rect;
            EXPECT_TRUE(r.Left <= x + 4 && r.Top <= y + 4 && r.Right >= x + w - 4 && r.Bottom >= y + h - 4)
                << r.Left << "," << r.Top << "-" << r.Right << "," << r.Bottom << " ink " << x << "," << y << " " << w
                << "x" << h;
        }
    }
}
} // namespace
