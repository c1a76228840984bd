// The symbologies that the barcode layer decodes itself, read back from symbols drawn here.
#include "BarcodeDrawing.h"
#include "FoundBarcodeText.h"

#include "Platform/Barcode/BarcodeSearch.h"
#include "Platform/Barcode/Symbologies.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

using namespace VexaBarcodes;
namespace Draw = BarcodeDrawing;

namespace
{
std::vector<CFoundBarcode> Search(Pix* page, uint32_t types, uint32_t orientations = AllBarcodeOrientations)
{
    return FindBarcodes(page, {}, types, orientations, false);
}

using BarcodeTest::Describe;

bool CenterInside(const Image::CRect& found, const Image::CRect& placed)
{
    const int x = (found.Left + found.Right) / 2, y = (found.Top + found.Bottom) / 2;
    return x >= placed.Left && x < placed.Right && y >= placed.Top && y < placed.Bottom;
}

struct CSymbolCase
{
    const char* Name;
    Draw::CElements Elements;
    uint32_t Types; // searched for, and the type expected
    std::string Text;
    // Without start and stop characters a symbol read backward is another valid symbol, and the search
    // prefers the reading from the left or the top: such symbols are drawn in those two orientations only.
    bool Directional = true;
};

void PrintTo(const CSymbolCase& c, std::ostream* os)
{
    *os << c.Name;
}

std::vector<CSymbolCase> SymbolCases()
{
    return {
        {"Code39", Draw::Code39("CODE-39 TEST"), BT_Code39, "CODE-39 TEST"},
        {"Code39NarrowRatio", Draw::Code39("A1$/+%.", 2.0), BT_Code39, "A1$/+%."},
        {"CheckCode39", Draw::Code39(Draw::WithCode39Check("PELLARY7")), BT_CheckCode39, "PELLARY7"},
        {"Code39WithoutAsterisk", Draw::Code39("NOSTAR", 2.5, false), BT_Code39WithoutAsterisk, "NOSTAR", false},
        {"Codabar", Draw::Codabar('A', "40156$-:/.+", 'B'), BT_Codabar, "40156$-:/.+"},
        {"CheckCodabar", Draw::Codabar('C', Draw::WithCodabarCheck('C', "12345", 'D'), 'D'), BT_CheckCodabar, "12345"},
        {"Interleaved25", Draw::Interleaved25("12345678"), BT_Interleaved25, "12345678"},
        {"CheckInterleaved25", Draw::Interleaved25(Draw::WithInterleaved25Check("1234567")), BT_CheckInterleaved25,
         "1234567"},
        {"Industrial25", Draw::Industrial25("90210"), BT_Industrial25, "90210"},
        {"IATA25", Draw::Iata25("0123456789"), BT_IATA25, "0123456789"},
        {"Matrix25", Draw::Matrix25("4711"), BT_Matrix25, "4711"},
    };
}

class LinearSymbolTest : public ::testing::TestWithParam<CSymbolCase>
{
};

// Every own linear symbology in all four orientations, at 3 and 4 pixels per narrow element, on a page
// with speckles.
TEST_P(LinearSymbolTest, ReadsInEveryOrientation)
{
    const CSymbolCase& c = GetParam();
    for (const int narrow : {3, 4}) {
        Image::CPixPtr symbol = Draw::DrawLinear(c.Elements, narrow, 90, 12 * narrow);
        for (const uint32_t orientation : {BO_LeftToRight, BO_DownToTop, BO_RightToLeft, BO_TopToDown}) {
            if (!c.Directional && (orientation == BO_DownToTop || orientation == BO_RightToLeft))
                continue;
            SCOPED_TRACE("narrow " + std::to_string(narrow) + ", orientation " + std::to_string(orientation));
            Image::CPixPtr page = Draw::Page(1200, 1200);
            const Image::CRect placed = Draw::Place(page.get(), symbol.get(), 150, 220, orientation);
            Draw::AddSpeckles(page.get(), 0.0005, 7);
            const auto found = Search(page.get(), c.Types);
            ASSERT_EQ(found.size(), 1u) << Describe(found);
            EXPECT_EQ(found[0].Text.toStdString(), c.Text);
            EXPECT_EQ(found[0].Type, c.Types);
            EXPECT_EQ(found[0].Orientation, orientation);
            EXPECT_TRUE(CenterInside(found[0].Rect, placed));
            // With every other default type asked too (zxing-cpp's among them), the symbol is read the same.
            if (narrow == 3 && orientation == BO_LeftToRight) {
                const auto all =
                    FindBarcodes(page.get(), {}, DefaultBarcodeTypes | c.Types, AllBarcodeOrientations, true);
                EXPECT_EQ(all, found) << Describe(all);
            }
        }
    }
}

// Printing and scanning make bars a pixel wider (ink spread) or thinner than drawn, and spaces the other way.
TEST_P(LinearSymbolTest, ReadsBarsAPixelWiderOrThinner)
{
    const CSymbolCase& c = GetParam();
    Image::CPixPtr symbol = Draw::DrawLinear(c.Elements, 3, 90, 36);
    for (const bool wider : {true, false}) {
        SCOPED_TRACE(wider ? "wider" : "thinner");
        Image::CPixPtr changed(wider ? pixDilateBrick(nullptr, symbol.get(), 2, 1)
                                     : pixErodeBrick(nullptr, symbol.get(), 2, 1));
        Image::CPixPtr page = Draw::Page(1200, 400);
        Draw::Place(page.get(), changed.get(), 100, 100);
        const auto found = Search(page.get(), c.Types);
        ASSERT_EQ(found.size(), 1u) << Describe(found);
        EXPECT_EQ(found[0].Text.toStdString(), c.Text);
    }
}

INSTANTIATE_TEST_SUITE_P(Symbologies, LinearSymbolTest, ::testing::ValuesIn(SymbolCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(OwnSymbologiesTest, ReadsSkewedSymbolsOfEveryFamily)
{
    Image::CPixPtr page = Draw::Page(1600, 1400);
    const std::vector<std::pair<Draw::CElements, std::string>> symbols{
        {Draw::Code39("SKEW"), "SKEW"},
        {Draw::Codabar('A', "1234", 'A'), "1234"},
        {Draw::Interleaved25("987654"), "987654"},
        {Draw::Matrix25("555"), "555"},
    };
    int y = 100;
    for (const auto& [elements, text] : symbols) {
        Image::CPixPtr symbol = Draw::DrawLinear(elements, 3, 120, 40);
        Draw::Place(page.get(), symbol.get(), 300, y);
        y += 300;
    }
    for (const double angle : {-2.5, 2.5}) {
        SCOPED_TRACE(angle);
        Image::CPixPtr skewed = Draw::Skew(page.get(), angle);
        const auto found = Search(skewed.get(), BT_Code39 | BT_Codabar | BT_Interleaved25 | BT_Matrix25);
        ASSERT_EQ(found.size(), symbols.size()) << Describe(found);
        for (size_t i = 0; i < symbols.size(); ++i)
            EXPECT_EQ(found[i].Text.toStdString(), symbols[i].second);
    }
}

TEST(OwnSymbologiesTest, ReadsPostnetInEveryOrientation)
{
    // At 300 dpi: bars 0.02 inch every 0.046 inch, 0.125 and 0.05 inch high.
    for (const std::string digits : {"12345", "123456789", "90210123456"}) {
        Image::CPixPtr symbol = Draw::DrawPostnet(digits, 6, 14, 37, 15, 40);
        for (const uint32_t orientation : {BO_LeftToRight, BO_DownToTop, BO_RightToLeft, BO_TopToDown}) {
            SCOPED_TRACE(digits + ", orientation " + std::to_string(orientation));
            Image::CPixPtr page = Draw::Page(1200, 1200);
            const Image::CRect placed = Draw::Place(page.get(), symbol.get(), 100, 100, orientation);
            Draw::AddSpeckles(page.get(), 0.0005, 11);
            const auto found = Search(page.get(), BT_Postnet);
            ASSERT_EQ(found.size(), 1u) << Describe(found);
            EXPECT_EQ(found[0].Text.toStdString(), digits);
            EXPECT_EQ(found[0].Type, uint32_t(BT_Postnet));
            EXPECT_EQ(found[0].Orientation, orientation);
            EXPECT_TRUE(CenterInside(found[0].Rect, placed));
        }
    }
}

TEST(OwnSymbologiesTest, RefusesPostnetWithAWrongCheckDigit)
{
    // Drawn for "12345" but with the last digit changed: the check digit no longer fits.
    Image::CPixPtr good = Draw::DrawPostnet("12345", 6, 14, 37, 15, 40);
    Image::CPixPtr bad = Draw::DrawPostnet("12346", 6, 14, 37, 15, 40);
    // Copy the check digit of the good symbol over the bad one's.
    pixRasterop(bad.get(), 40 + 26 * 14, 0, 5 * 14, pixGetHeight(bad.get()), PIX_SRC, good.get(), 40 + 26 * 14, 0);
    Image::CPixPtr page = Draw::Page(1000, 600);
    Draw::Place(page.get(), bad.get(), 100, 100);
    EXPECT_TRUE(Search(page.get(), BT_Postnet).empty());
}

// Patch codes are large: 0.08 and 0.20 inch elements, bars 2.5 inches long, parallel to the top edge of the
// sheet, so that they read from the top down.
TEST(OwnSymbologiesTest, ReadsEveryPatchCodeFromTheTopAndFromTheLeft)
{
    for (const auto& patch : Symbology::PatchCodes) {
        for (const int narrow : {24, 8}) {
            Image::CPixPtr symbol = Draw::DrawLinear(Draw::Patch(patch.Text), narrow, 31 * narrow, 3 * narrow);
            for (const uint32_t orientation : {BO_TopToDown, BO_LeftToRight}) {
                SCOPED_TRACE(std::string(patch.Text) + ", narrow " + std::to_string(narrow) + ", orientation " +
                             std::to_string(orientation));
                Image::CPixPtr page = Draw::Page(1100, 1100);
                const Image::CRect placed = Draw::Place(page.get(), symbol.get(), 60, 80, orientation);
                Draw::AddSpeckles(page.get(), 0.001, 3);
                const auto found = Search(page.get(), BT_Patch);
                ASSERT_EQ(found.size(), 1u) << Describe(found);
                EXPECT_EQ(found[0].Text.toStdString(), patch.Text);
                EXPECT_EQ(found[0].Type, uint32_t(BT_Patch));
                EXPECT_EQ(found[0].Orientation, orientation);
                EXPECT_TRUE(CenterInside(found[0].Rect, placed));
            }
        }
    }
}

TEST(OwnSymbologiesTest, PatchCodesReadBackwardOnlyWhenTheForwardOrientationIsNotAsked)
{
    // Upside down, Patch I is Patch VI read from the top; asked for the bottom-up reading only, it is Patch I.
    Image::CPixPtr symbol = Draw::DrawLinear(Draw::Patch("Patch I"), 24, 750, 72);
    Image::CPixPtr page = Draw::Page(1100, 1100);
    Draw::Place(page.get(), symbol.get(), 60, 80, BO_DownToTop);

    const auto any = Search(page.get(), BT_Patch);
    ASSERT_EQ(any.size(), 1u) << Describe(any);
    EXPECT_EQ(any[0].Text.toStdString(), "Patch VI");
    EXPECT_EQ(any[0].Orientation, uint32_t(BO_TopToDown));

    const auto bottomUp = Search(page.get(), BT_Patch, BO_DownToTop);
    ASSERT_EQ(bottomUp.size(), 1u) << Describe(bottomUp);
    EXPECT_EQ(bottomUp[0].Text.toStdString(), "Patch I");
    EXPECT_EQ(bottomUp[0].Orientation, uint32_t(BO_DownToTop));
}

TEST(OwnSymbologiesTest, ShortBarsAreNoPatchCode)
{
    // The pattern of Patch II, but with bars as short as text: not a patch code.
    Image::CPixPtr symbol = Draw::DrawLinear(Draw::Patch("Patch II"), 8, 40, 24);
    Image::CPixPtr page = Draw::Page(600, 600);
    Draw::Place(page.get(), symbol.get(), 100, 100);
    EXPECT_TRUE(Search(page.get(), BT_Patch).empty());
}

// A symbol with a valid check character is the check variant when that is asked for; without it, the
// check character is part of the plain text; a wrong check character leaves only the plain reading.
TEST(OwnSymbologiesTest, CheckCharacterVariants)
{
    struct CCase
    {
        const char* Name;
        Draw::CElements Elements;
        uint32_t Plain, Check;
        std::string PlainText, CheckedText; // CheckedText empty: the check character is wrong
    };
    const CCase cases[] = {
        {"Code39", Draw::Code39(Draw::WithCode39Check("AB12")), BT_Code39, BT_CheckCode39,
         Draw::WithCode39Check("AB12"), "AB12"},
        {"Code39 wrong", Draw::Code39("ABC"), BT_Code39, BT_CheckCode39, "ABC", ""},
        {"Interleaved25", Draw::Interleaved25(Draw::WithInterleaved25Check("7654321")), BT_Interleaved25,
         BT_CheckInterleaved25, Draw::WithInterleaved25Check("7654321"), "7654321"},
        {"Interleaved25 wrong", Draw::Interleaved25("12345678"), BT_Interleaved25, BT_CheckInterleaved25, "12345678",
         ""},
        {"Codabar", Draw::Codabar('B', Draw::WithCodabarCheck('B', "31117", 'C'), 'C'), BT_Codabar, BT_CheckCodabar,
         Draw::WithCodabarCheck('B', "31117", 'C'), "31117"},
        {"Codabar wrong", Draw::Codabar('B', "311175", 'C'), BT_Codabar, BT_CheckCodabar, "311175", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Image::CPixPtr page = Draw::Page(900, 500);
        Image::CPixPtr symbol = Draw::DrawLinear(c.Elements, 3, 90, 40);
        Draw::Place(page.get(), symbol.get(), 50, 100);

        auto found = Search(page.get(), c.Plain);
        ASSERT_EQ(found.size(), 1u) << Describe(found);
        EXPECT_EQ(found[0].Type, c.Plain);
        EXPECT_EQ(found[0].Text.toStdString(), c.PlainText);

        found = Search(page.get(), c.Plain | c.Check);
        ASSERT_EQ(found.size(), 1u) << Describe(found);
        EXPECT_EQ(found[0].Type, c.CheckedText.empty() ? c.Plain : c.Check);
        EXPECT_EQ(found[0].Text.toStdString(), c.CheckedText.empty() ? c.PlainText : c.CheckedText);

        found = Search(page.get(), c.Check);
        EXPECT_EQ(found.size(), c.CheckedText.empty() ? 0u : 1u) << Describe(found);
    }
}

// The standard symbol is read as such, not backward as a symbol without asterisks; and the types of a
// family are told apart.
TEST(OwnSymbologiesTest, FamilyMembersAreToldApart)
{
    Image::CPixPtr page = Draw::Page(1400, 1200);
    const std::pair<Draw::CElements, uint32_t> symbols[] = {
        {Draw::Code39("STAR"), BT_Code39},
        {Draw::Interleaved25("2468"), BT_Interleaved25},
        {Draw::Industrial25("2468"), BT_Industrial25},
        {Draw::Iata25("2468"), BT_IATA25},
        {Draw::Matrix25("2468"), BT_Matrix25},
    };
    int y = 40;
    for (const auto& [elements, type] : symbols) {
        Image::CPixPtr symbol = Draw::DrawLinear(elements, 3, 90, 40);
        Draw::Place(page.get(), symbol.get(), 100, y);
        y += 220;
    }
    const auto found = Search(page.get(), LineDecoderTypes);
    ASSERT_EQ(found.size(), std::size(symbols)) << Describe(found);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].Type, symbols[i].second) << i;
        EXPECT_EQ(found[i].Orientation, uint32_t(BO_LeftToRight)) << i;
    }
}

// Word-like strokes and speckles must not read as any of the own symbologies.
TEST(OwnSymbologiesTest, TextLikePagesHoldNoBarcode)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Image::CPixPtr page = Draw::Page(2480, 1800);
        Draw::AddTextLikeStrokes(page.get(), {150, 150, 2330, 1650}, seed);
        Draw::AddSpeckles(page.get(), 0.002, seed);
        const auto found = Search(page.get(), LineDecoderTypes);
        EXPECT_TRUE(found.empty()) << Describe(found);
    }
}

// The drawing tables agree with zxing-cpp: it reads what the tables draw, and the own decoders read
// what it draws.
TEST(OwnSymbologiesTest, TablesAgreeWithAnIndependentReader)
{
    struct CCase
    {
        const char* Format;
        Draw::CElements Elements;
        std::string Text;
    };
    const CCase drawn[] = {
        {"Code39", Draw::Code39("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"),
         "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
        {"Codabar", Draw::Codabar('A', "0123456789-$:/.+", 'D'), "0123456789-$:/.+"},
        {"Codabar", Draw::Codabar('B', "7031", 'C'), "7031"},
        {"ITF", Draw::Interleaved25("0123456789"), "0123456789"},
    };
    for (const auto& c : drawn) {
        SCOPED_TRACE(c.Text);
        Image::CPixPtr symbol = Draw::DrawLinear(c.Elements, 3, 60, 40);
        Image::CPixPtr gray = Draw::ToGray(symbol.get(), 0, 255);
        std::vector<uint8_t> bytes;
        for (int y = 0; y < int(pixGetHeight(gray.get())); ++y)
            for (int x = 0; x < int(pixGetWidth(gray.get())); ++x) {
                l_uint32 v = 0;
                pixGetPixel(gray.get(), x, y, &v);
                bytes.push_back(uint8_t(v));
            }
        const auto result = ZXing::ReadBarcode(
            ZXing::ImageView(bytes.data(), pixGetWidth(gray.get()), pixGetHeight(gray.get()), ZXing::ImageFormat::Lum),
            ZXing::DecodeHints().setFormats(ZXing::BarcodeFormatFromString(c.Format)));
        ASSERT_TRUE(result.isValid());
        const std::wstring text = result.text();
        EXPECT_EQ(std::string(text.begin(), text.end()), c.Text);
    }

    const struct
    {
        const char* Format;
        std::string Content;
        uint32_t Type;
        std::string Text;
    } written[] = {
        {"Code39", "PELLARY-42", BT_Code39, "PELLARY-42"},
        {"Codabar", "A31117013206375B", BT_Codabar, "31117013206375"},
        {"ITF", "00123456789012", BT_Interleaved25, "00123456789012"},
    };
    for (const auto& w : written) {
        SCOPED_TRACE(w.Format);
        Image::CPixPtr symbol = Draw::DrawWithZXing(w.Format, w.Content, 600, 100, 40);
        Image::CPixPtr page = Draw::Page(900, 400);
        Draw::Place(page.get(), symbol.get(), 50, 100);
        const auto found = Search(page.get(), w.Type);
        ASSERT_EQ(found.size(), 1u) << Describe(found);
        EXPECT_EQ(found[0].Text.toStdString(), w.Text);
    }
}
} // namespace
