// Code 39 printed without its '*' start and stop characters: a piece of a symbol is itself a valid
// symbol, so a reading counts only where it covers the whole row of bars it stands in.
#include "BarcodeDrawing.h"
#include "FoundBarcodeText.h"

#include "Platform/Barcode/BarcodeSearch.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

using namespace VexaBarcodes;
namespace Draw = BarcodeDrawing;
using BarcodeTest::Describe;

namespace
{
constexpr uint32_t Code39Types = BT_Code39 | BT_Code39WithoutAsterisk;

// Undamaged symbols still read: alone, with asterisks, and two of them side by side, each with a quiet
// zone of twelve modules.
TEST(Code39WithoutAsteriskTest, WholeSymbolsRead)
{
    const struct
    {
        const char* Name;
        bool Asterisks;
        int Narrow;
        int Copies;
        uint32_t Type;
    } cases[] = {
        {"without asterisks", false, 3, 1, BT_Code39WithoutAsterisk},
        {"without asterisks, narrow 2", false, 2, 1, BT_Code39WithoutAsterisk},
        {"without asterisks, narrow 4", false, 4, 1, BT_Code39WithoutAsterisk},
        {"with asterisks", true, 3, 1, BT_Code39},
        {"two side by side", false, 3, 2, BT_Code39WithoutAsterisk},
    };
    const std::string texts[] = {"SEP003", "PELLARY-42"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Image::CPixPtr symbols[2];
        for (int k = 0; k < c.Copies; ++k)
            symbols[k] =
                Draw::DrawLinear(Draw::Code39(texts[k], 2.5, c.Asterisks), c.Narrow, 30 * c.Narrow, 12 * c.Narrow);
        const int w0 = pixGetWidth(symbols[0].get());
        Image::CPixPtr page = Draw::Page(2 * w0 + 400, pixGetHeight(symbols[0].get()) + 100);
        for (int k = 0, x = 50; k < c.Copies; x += pixGetWidth(symbols[k].get()), ++k)
            Draw::Place(page.get(), symbols[k].get(), x, 50);
        const auto found = FindBarcodes(page.get(), {}, Code39Types, AllBarcodeOrientations, false);
        ASSERT_EQ(found.size(), size_t(c.Copies)) << Describe(found);
        for (int k = 0; k < c.Copies; ++k) {
            EXPECT_EQ(found[k].Text.toStdString(), texts[k]);
            EXPECT_EQ(found[k].Type, c.Type);
        }
    }
}

// A white band of six to ten modules across the bars, at every place along the symbol, cuts it in two
// pieces that are each a valid symbol without asterisks: the symbol reads as itself or not at all, upright
// or skewed, in the frame of either axis.
TEST(Code39WithoutAsteriskTest, SymbolCutByAWhiteBandReadsAsItselfOrNotAtAll)
{
    const struct
    {
        bool Asterisks;
        int Narrow;
        double Degrees;
        uint32_t Orientation = BO_LeftToRight;
    } cases[] = {{false, 2, 0.0},
                 {false, 3, 0.0},
                 {true, 2, 0.0},
                 {true, 3, 0.0},
                 {false, 3, -2.0},
                 {false, 3, 1.0},
                 {false, 2, 2.0},
                 {true, 3, -2.0},
                 {false, 3, 0.0, BO_TopToDown},
                 {true, 3, 0.0, BO_RightToLeft}};
    const std::string text = "SEP003";
    for (const auto& c : cases) {
        Image::CPixPtr symbol = Draw::DrawLinear(Draw::Code39(text, 2.5, c.Asterisks), c.Narrow, 30 * c.Narrow, 0);
        const int w = pixGetWidth(symbol.get()), h = pixGetHeight(symbol.get());
        const bool turned = c.Orientation & (BO_TopToDown | BO_DownToTop);
        for (const int band : {6, 8, 10}) {
            SCOPED_TRACE(std::string(c.Asterisks ? "with" : "without") + " asterisks, narrow " +
                         std::to_string(c.Narrow) + ", skew " + std::to_string(c.Degrees) + ", orientation " +
                         std::to_string(c.Orientation) + ", band of " + std::to_string(band) + " modules");
            for (int x = -band * c.Narrow / 2; x < w; x += c.Narrow) {
                Image::CPixPtr cut(pixCopy(nullptr, symbol.get()));
                pixRasterop(cut.get(), x, 0, band * c.Narrow, h, PIX_CLR, nullptr, 0, 0);
                Image::CPixPtr page = turned ? Draw::Page(h + 200, w + 200) : Draw::Page(w + 200, h + 200);
                Draw::Place(page.get(), cut.get(), 100, 100, c.Orientation);
                if (c.Degrees != 0.0)
                    page = Draw::Skew(page.get(), c.Degrees);
                for (const auto& f : FindBarcodes(page.get(), {}, Code39Types, AllBarcodeOrientations, false))
                    EXPECT_EQ(f.Text.toStdString(), text) << "band at " << x << ": " << Describe({f});
            }
        }
    }
}

// Three characters followed by three a fifth wider, each group uniform in itself: two pieces of print,
// not one symbol, whatever the order.
TEST(Code39WithoutAsteriskTest, CharactersOfDifferentWidthsAreNoSymbol)
{
    for (const bool widerFirst : {false, true}) {
        SCOPED_TRACE(widerFirst ? "wider first" : "wider last");
        Draw::CElements first = Draw::Code39("SEP", 2.5, false), last = Draw::Code39("003", 2.5, false);
        for (double& e : widerFirst ? first : last)
            e *= 1.2;
        Draw::CElements elements = first;
        elements.push_back(1.0);
        elements.insert(elements.end(), last.begin(), last.end());
        Image::CPixPtr symbol = Draw::DrawLinear(elements, 3, 90, 36);
        Image::CPixPtr page = Draw::Page(pixGetWidth(symbol.get()) + 100, pixGetHeight(symbol.get()) + 100);
        Draw::Place(page.get(), symbol.get(), 50, 50);
        const auto found = FindBarcodes(page.get(), {}, Code39Types, AllBarcodeOrientations, false);
        EXPECT_TRUE(found.empty()) << Describe(found);
    }
}
} // namespace
