// Where the search says a barcode lies: the rectangle covers the symbol on the page, in page coordinates,
// for every decoder family and every orientation, on the whole page and inside a search region.
#include "BarcodeDrawing.h"

#include "Platform/Barcode/BarcodeSearch.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace VexaBarcodes;
namespace Draw = BarcodeDrawing;

namespace
{
std::string Describe(const Image::CRect& r)
{
    return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + ", " +
           std::to_string(r.Bottom) + ")";
}

// The bounding box of the black pixels of a page.
Image::CRect Ink(Pix* page)
{
    BOX* box = nullptr;
    pixClipToForeground(page, nullptr, &box);
    if (!box)
        return {};
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxGetGeometry(box, &x, &y, &w, &h);
    boxDestroy(&box);
    return {x, y, x + w, y + h};
}

struct CFamilyCase
{
    const char* Name;
    std::function<Image::CPixPtr()> Draw;
    uint32_t Type;
    std::string Text;
    bool TwoDimensional = false;
    // Symbols that read as another symbol backward (patch codes) are read from the top and the left only.
    bool Directional = true;
};

const std::vector<CFamilyCase>& FamilyCases()
{
    static const std::vector<CFamilyCase> cases = {
        {"Code39", [] { return Draw::DrawLinear(Draw::Code39("RECT-39"), 3, 90, 36); }, BT_Code39, "RECT-39"},
        {"Codabar", [] { return Draw::DrawLinear(Draw::Codabar('A', "31415", 'B'), 3, 90, 36); }, BT_Codabar, "31415"},
        {"Interleaved25", [] { return Draw::DrawLinear(Draw::Interleaved25("24681357"), 3, 90, 36); }, BT_Interleaved25,
         "24681357"},
        {"Matrix25", [] { return Draw::DrawLinear(Draw::Matrix25("4711"), 3, 90, 36); }, BT_Matrix25, "4711"},
        {"Postnet", [] { return Draw::DrawPostnet("90210", 6, 14, 37, 15, 40); }, BT_Postnet, "90210"},
        {"Patch", [] { return Draw::DrawLinear(Draw::Patch("Patch II"), 8, 248, 24); }, BT_Patch, "Patch II", false,
         false},
        {"Code128", [] { return Draw::DrawWithZXing("Code128", "RECT-128", 340, 100, 30); }, BT_Code128, "RECT-128"},
        {"EAN13", [] { return Draw::DrawWithZXing("EAN13", "4006381333931", 300, 100, 30); }, BT_EAN13,
         "4006381333931"},
        {"PDF417", [] { return Draw::DrawWithZXing("PDF417", "RECT-PDF417", 400, 160, 30); }, BT_PDF417, "RECT-PDF417"},
        {"QRCode", [] { return Draw::DrawWithZXing("QRCode", "RECT QR", 200, 200, 30); }, BT_QRCode, "RECT QR", true},
        {"DataMatrix", [] { return Draw::DrawWithZXing("DataMatrix", "RECT DM", 200, 200, 30); }, BT_DataMatrix,
         "RECT DM", true},
        {"Aztec", [] { return Draw::DrawWithZXing("Aztec", "RECT AZTEC", 200, 200, 30); }, BT_Aztec, "RECT AZTEC",
         true},
    };
    return cases;
}

// One test a family, so that no test runs long.
class FoundRectTest : public testing::TestWithParam<size_t>
{
};

TEST_P(FoundRectTest, CoversTheSymbolInEveryOrientationAndRegion)
{
    const CFamilyCase& c = FamilyCases().at(GetParam());
    // The whole page, and a region that starts well inside it.
    const Image::CRect regions[] = {{}, {180, 420, 1300, 1380}};
    constexpr int Margin = 4;
    Image::CPixPtr symbol = c.Draw();
    for (const uint32_t orientation : {BO_LeftToRight, BO_DownToTop, BO_RightToLeft, BO_TopToDown}) {
        if (!c.Directional && (orientation == BO_DownToTop || orientation == BO_RightToLeft))
            continue;
        Image::CPixPtr page = Draw::Page(1400, 1500);
        Draw::Place(page.get(), symbol.get(), 330, 600, orientation);
        const Image::CRect ink = Ink(page.get());
        // Black-and-white and gray pages take different ways through zxing-cpp.
        Image::CPixPtr grayPage = Draw::ToGray(page.get(), 40, 220);
        for (Pix* scan : {page.get(), grayPage.get()}) {
            for (const auto& region : regions) {
                SCOPED_TRACE(std::string(c.Name) + ", orientation " + std::to_string(orientation) + ", depth " +
                             std::to_string(pixGetDepth(scan)) + ", region " + Describe(region) + ", symbol at " +
                             Describe(ink));
                const auto found = FindBarcodes(scan, region, c.Type, AllBarcodeOrientations, c.TwoDimensional);
                EXPECT_EQ(found.size(), 1u);
                if (found.size() != 1)
                    continue;
                EXPECT_EQ(found[0].Text.toStdString(), c.Text);
                EXPECT_EQ(found[0].Orientation, orientation);
                const Image::CRect& r = found[0].Rect;
                EXPECT_TRUE(std::abs(r.Left - ink.Left) <= Margin && std::abs(r.Top - ink.Top) <= Margin &&
                            std::abs(r.Right - ink.Right) <= Margin && std::abs(r.Bottom - ink.Bottom) <= Margin)
                    << "found at " << Describe(r);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, FoundRectTest, testing::Range<size_t>(0, FamilyCases().size()),
                         [](const auto& info) { return std::string(FamilyCases()[info.param].Name); });
} // namespace
