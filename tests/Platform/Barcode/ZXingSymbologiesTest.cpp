// The types that zxing-cpp reads for the barcode layer, selected through the type set.
#include "BarcodeDrawing.h"
#include "FoundBarcodeText.h"

#include "Platform/Barcode/BarcodeSearch.h"

#include <gtest/gtest.h>

using namespace VexaBarcodes;
namespace Draw = BarcodeDrawing;

namespace
{
using BarcodeTest::Describe;

// Each row is drawn on a page of its own and searched first under its own type alone, then under
// the default set without that type, so a search that ignores the type set fails at the second
// step.
TEST(ZXingSymbologiesTest, ReadsEachTypeThroughTheTypeSet)
{
    const struct
    {
        const char* Format;
        std::string Content;
        int Width, Height;
        uint32_t Type;
        // For the EAN and UPC rows the text includes the check digit, such as the final 1 of
        // 4006381333931.
        std::string Text;
        // True for the types that are found only when the last argument of FindBarcodes is true.
        // PDF417 is marked false because it is read without that flag too, as
        // ReportsTheReadingDirection shows.
        bool TwoDimensional;
    } cases[] = {
        {"EAN13", "4006381333931", 400, 120, BT_EAN13, "4006381333931", false},
        {"EAN8", "96385074", 300, 120, BT_EAN8, "96385074", false},
        {"UPCA", "036000291452", 400, 120, BT_UPCA, "036000291452", false},
        {"UPCE", "01234565", 300, 120, BT_UPCE, "01234565", false},
        {"Code128", "Pellary-128", 500, 120, BT_Code128, "Pellary-128", false},
        {"Code93", "CODE93", 400, 120, BT_Code93, "CODE93", false},
        {"PDF417", "Pellary PDF417", 500, 200, BT_PDF417, "Pellary PDF417", false},
        {"QRCode", "Pellary QR", 300, 300, BT_QRCode, "Pellary QR", true},
        {"Aztec", "Pellary Aztec", 300, 300, BT_Aztec, "Pellary Aztec", true},
        {"DataMatrix", "Pellary DM", 300, 300, BT_DataMatrix, "Pellary DM", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        // Off the middle of the page: zxing-cpp alone finds Aztec and DataMatrix only in the middle.
        Image::CPixPtr page = Draw::Page(1000, 800);
        Image::CPixPtr symbol = Draw::DrawWithZXing(c.Format, c.Content, c.Width, c.Height, 30);
        Draw::Place(page.get(), symbol.get(), 120, 150);

        const auto found = FindBarcodes(page.get(), {}, c.Type, AllBarcodeOrientations, true);
        // A fatal check, because found[0] below needs an element. It ends the whole test, so the
        // rows after a failed one are not tried.
        ASSERT_EQ(found.size(), 1u) << Describe(found);
        EXPECT_EQ(found[0].Type, c.Type);
        EXPECT_EQ(found[0].Text.toStdString(), c.Text);
        EXPECT_EQ(found[0].Orientation, uint32_t(BO_LeftToRight));

        // A type set without the type finds nothing (UPC-A symbols are EAN-13 symbols too).
        const uint32_t others = DefaultBarcodeTypes & ~(c.Type | BT_EAN13 | BT_UPCA);
        EXPECT_TRUE(FindBarcodes(page.get(), {}, others, AllBarcodeOrientations, true).empty());
        if (c.TwoDimensional) {
            EXPECT_TRUE(FindBarcodes(page.get(), {}, c.Type, AllBarcodeOrientations, false).empty());
        }
    }
}

// UPC-A is EAN-13 with a leading 0: the default set (without UPC-A) reads it as EAN-13.
TEST(ZXingSymbologiesTest, UpcASymbolsAreEan13UnlessUpcAIsAsked)
{
    Image::CPixPtr page = Draw::Page(800, 500);
    Image::CPixPtr symbol = Draw::DrawWithZXing("UPCA", "036000291452", 400, 120, 30);
    Draw::Place(page.get(), symbol.get(), 100, 100);

    auto found = FindBarcodes(page.get(), {}, DefaultBarcodeTypes, AllBarcodeOrientations, false);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].Type, uint32_t(BT_EAN13));
    // The 12 digits of UPC-A become 13 with a 0 in front: 036000291452 reads as 0036000291452. The
    // check digit 2 stays valid, since a leading 0 adds nothing to the sum.
    EXPECT_EQ(found[0].Text.toStdString(), "0036000291452");

    // With both types asked for, one symbol must give one result, not one for each type, and UPC-A
    // takes precedence.
    found = FindBarcodes(page.get(), {}, BT_UPCA | BT_EAN13, AllBarcodeOrientations, false);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].Type, uint32_t(BT_UPCA));
}

// A Code 128 symbol that starts with FNC1 is UCC/GS1-128; it is Code 128 only when UCC-128 is not asked.
TEST(ZXingSymbologiesTest, Gs1SymbolsAreUcc128)
{
    Image::CPixPtr page = Draw::Page(900, 500);
    // The two bytes are the UTF-8 form of U+00F1, which the Code 128 writer of zxing takes as
    // FNC1. The literal is split after them because a hex escape runs on over the hex digits that
    // follow it, and would swallow the number.
    Image::CPixPtr gs1 = Draw::DrawWithZXing("Code128",
                                             "\xC3\xB1"
                                             "0101234567890128",
                                             500, 120, 30);
    Draw::Place(page.get(), gs1.get(), 100, 100);

    auto found = FindBarcodes(page.get(), {}, BT_UCC128, AllBarcodeOrientations, false);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].Type, uint32_t(BT_UCC128));
    // Only the digits are looked for, so the test does not fix how the FNC1 appears in the text.
    EXPECT_NE(found[0].Text.indexOf(QStringLiteral("0101234567890128")), -1) << found[0].Text.toStdString();

    found = FindBarcodes(page.get(), {}, BT_Code128, AllBarcodeOrientations, false);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].Type, uint32_t(BT_Code128));

    // The counterpart: a Code 128 symbol without FNC1 must not pass as UCC-128, even when that is
    // the only type asked for.
    Image::CPixPtr plainPage = Draw::Page(900, 500);
    Image::CPixPtr plain = Draw::DrawWithZXing("Code128", "PLAIN", 400, 120, 30);
    Draw::Place(plainPage.get(), plain.get(), 100, 100);
    EXPECT_TRUE(FindBarcodes(plainPage.get(), {}, BT_UCC128, AllBarcodeOrientations, false).empty());
}

// PDF417 is read only where its start pattern is found, which works in every direction.
TEST(ZXingSymbologiesTest, ReportsTheReadingDirection)
{
    const struct
    {
        const char* Format;
        uint32_t Type;
        int Height;
    } cases[] = {{"Code128", BT_Code128, 120}, {"PDF417", BT_PDF417, 200}};
    for (const auto& c : cases) {
        Image::CPixPtr symbol = Draw::DrawWithZXing(c.Format, "TURN-AROUND", 500, c.Height, 30);
        // The symbol is drawn once per format and turned by Place; a new page for each direction
        // keeps a single symbol on it.
        for (const uint32_t orientation : {BO_LeftToRight, BO_DownToTop, BO_RightToLeft, BO_TopToDown}) {
            SCOPED_TRACE(std::string(c.Format) + " " + std::to_string(orientation));
            Image::CPixPtr page = Draw::Page(1000, 1000);
            const Image::CRect placed = Draw::Place(page.get(), symbol.get(), 150, 250, orientation);
            Draw::AddSpeckles(page.get(), 0.0005, 5);
            const auto found = FindBarcodes(page.get(), {}, c.Type, AllBarcodeOrientations, false);
            ASSERT_EQ(found.size(), 1u) << Describe(found);
            EXPECT_EQ(found[0].Text.toStdString(), "TURN-AROUND");
            EXPECT_EQ(found[0].Orientation, orientation);
            // An overlap is enough: the reported rectangle need not match the drawn one to the
            // pixel.
            EXPECT_FALSE(found[0].Rect.Intersected(placed).IsEmpty());
            // Asked for the other directions only, the search finds nothing.
            EXPECT_TRUE(FindBarcodes(page.get(), {}, c.Type, AllBarcodeOrientations & ~orientation, false).empty());
        }
    }
}
} // namespace
