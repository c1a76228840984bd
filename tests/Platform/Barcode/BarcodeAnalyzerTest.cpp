// The barcode search as the system reaches it: objects by class name, parameters, regions and order.
#include "BarcodeDrawing.h"

#include "Platform/Barcode/BarcodeAnalyzer.h"
#include "Platform/Barcode/BarcodeClasses.h"
#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/GlobalFormAnalyzerParams.h"
#include "Platform/Objects/ObjectFactory.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

using namespace VexaBarcodes;
namespace Draw = BarcodeDrawing;

namespace
{
// Texts returns the decoded strings and leaves the full results in m_found, so a check on type,
// rectangle or orientation refers to the latest Texts call.
class BarcodeAnalyzerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // gtest runs SetUp before each test, so this call is repeated within one process. It comes
        // first because the objects below are created by class name.
        RegisterBarcodeClasses();
        m_analyzer = CreateObject<IBarcodeAnalyzer>(QStringLiteral("BarcodePageAnalyzer"));
        m_parameters = CreateObject<IVexaBarcodeParameters>(QStringLiteral("VexaBarcodeParameters"));
        m_switch =
            CreateObject<FormAnalyzer::IGlobalFormAnalyzerParams>(QStringLiteral("VexaForms.GlobalFormAnalyzerParams"));
        // A failed assertion here makes gtest skip the test body, so the tests use these pointers
        // without checking them.
        ASSERT_TRUE(m_analyzer && m_parameters && m_switch);
    }
    void TearDown() override
    {
        // TearDown runs even after a fatal failure in SetUp, when m_switch may be null. The switch
        // outlives its object, so leaving it on would carry over into the next test.
        if (m_switch)
            m_switch->SetTwoDimensionalCodes(false);
    }

    std::vector<std::string> Texts(Pix* page, Image::IRegion* region = nullptr)
    {
        // The image takes ownership of the Pix it is given, so it gets a copy. The caller's page
        // can then be searched again with other settings.
        Image::CPixPtr copy(pixCopy(nullptr, page));
        CPtr<Image::IImage> image = Image::CreateImage(std::move(copy));
        std::vector<std::string> texts;
        m_found = m_analyzer->AnalyzeImage(image.Get(), region, m_parameters.Get());
        for (const auto& found : m_found)
            texts.push_back(found.Text.toStdString());
        return texts;
    }

    static void PlaceCode39(Pix* page, const std::string& text, int x, int y, uint32_t orientation = BO_LeftToRight)
    {
        // Narrow elements are 3 pixels wide, bars 90 tall and the quiet margin 40 on each side.
        // With x = 100 the first bar of an unturned symbol starts at 140.
        Image::CPixPtr symbol = Draw::DrawLinear(Draw::Code39(text), 3, 90, 40);
        Draw::Place(page, symbol.get(), x, y, orientation);
    }

    CPtr<IBarcodeAnalyzer> m_analyzer;
    CPtr<IVexaBarcodeParameters> m_parameters;
    CPtr<FormAnalyzer::IGlobalFormAnalyzerParams> m_switch;
    CArray<CFoundBarcode> m_found;
};

TEST_F(BarcodeAnalyzerTest, NewParametersSearchTheDefaultTypesInAllOrientations)
{
    EXPECT_EQ(m_parameters->GetBarcodeTypes(), 0xDFF7F9F5u);
    EXPECT_EQ(m_parameters->GetOrientations(), 15u);
    m_parameters->SetBarcodeTypes(BT_Patch);
    m_parameters->SetOrientations(BO_TopToDown);
    EXPECT_EQ(m_parameters->GetBarcodeTypes(), uint32_t(BT_Patch));
    EXPECT_EQ(m_parameters->GetOrientations(), uint32_t(BO_TopToDown));
}

// The default set reads the default separator (a patch code) and the usual linear types on one page.
TEST_F(BarcodeAnalyzerTest, DefaultTypesFindPatchCodesAndLinearSymbols)
{
    Image::CPixPtr page = Draw::Page(1400, 1400);
    Image::CPixPtr patch = Draw::DrawLinear(Draw::Patch("Patch T"), 24, 750, 72);
    // Turned to read top to down, the 750-pixel bars lie across the page. The patch code's top
    // edge is well above the symbols at 1000 and 1200, which fixes the expected order.
    Draw::Place(page.get(), patch.get(), 100, 50, BO_TopToDown);
    PlaceCode39(page.get(), "SEP-001", 100, 1000);
    Image::CPixPtr code128 = Draw::DrawWithZXing("Code128", "DOC-4711", 500, 100, 30);
    Draw::Place(page.get(), code128.get(), 700, 1200);
    EXPECT_EQ(Texts(page.get()), (std::vector<std::string>{"Patch T", "SEP-001", "DOC-4711"}));
    EXPECT_EQ(m_found[0].Type, uint32_t(BT_Patch));
    EXPECT_EQ(m_found[1].Type, uint32_t(BT_Code39));
    EXPECT_EQ(m_found[2].Type, uint32_t(BT_Code128));
}

// Results come in reading order: by top edge, then by left edge.
TEST_F(BarcodeAnalyzerTest, ResultsComeInReadingOrder)
{
    Image::CPixPtr page = Draw::Page(1400, 900);
    // The symbols are drawn in reverse of the expected order, so drawing order can't produce the
    // result. FIRST and SECOND share a top edge, which leaves the left edge to decide.
    PlaceCode39(page.get(), "THIRD", 100, 600);
    PlaceCode39(page.get(), "SECOND", 750, 100);
    PlaceCode39(page.get(), "FIRST", 100, 100);
    EXPECT_EQ(Texts(page.get()), (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
}

TEST_F(BarcodeAnalyzerTest, RegionLimitsTheSearchAndResultsKeepPageCoordinates)
{
    Image::CPixPtr page = Draw::Page(1400, 900);
    PlaceCode39(page.get(), "OUTSIDE", 100, 100);
    PlaceCode39(page.get(), "INSIDE", 700, 500);
    const Image::CRect area{650, 450, 1400, 900};
    CPtr<Image::IRegion> region = Image::CreateRegion(area);
    EXPECT_EQ(Texts(page.get(), region.Get()), std::vector<std::string>{"INSIDE"});
    // Clipping to the area must leave the rectangle unchanged, so it lies inside. Region-relative
    // coordinates would fail the next check: the first bar is at 740 on the page but at 740 - 650
    // = 90 within the region.
    EXPECT_EQ(m_found[0].Rect.Intersected(area), m_found[0].Rect);
    EXPECT_GE(m_found[0].Rect.Left, 700);

    // The null rectangle stands for the whole page; a region off the page holds nothing.
    region->SetRect({});
    EXPECT_EQ(Texts(page.get(), region.Get()).size(), 2u);
    region->SetRect({2000, 2000, 2100, 2100});
    EXPECT_TRUE(Texts(page.get(), region.Get()).empty());
}

TEST_F(BarcodeAnalyzerTest, OrientationsSelectTheReadingDirection)
{
    Image::CPixPtr page = Draw::Page(1000, 1000);
    PlaceCode39(page.get(), "UP", 100, 100, BO_DownToTop);
    m_parameters->SetBarcodeTypes(BT_Code39);
    // BO_TopToDown crosses the same bars from the other end, so the empty result also shows that a
    // backward reading isn't reported.
    m_parameters->SetOrientations(BO_LeftToRight | BO_RightToLeft | BO_TopToDown);
    EXPECT_TRUE(Texts(page.get()).empty());
    m_parameters->SetOrientations(BO_DownToTop);
    EXPECT_EQ(Texts(page.get()), std::vector<std::string>{"UP"});
    EXPECT_EQ(m_found[0].Orientation, uint32_t(BO_DownToTop));
}

TEST_F(BarcodeAnalyzerTest, ReadsGrayPages)
{
    Image::CPixPtr page = Draw::Page(1200, 800);
    PlaceCode39(page.get(), "GRAY", 100, 100);
    Image::CPixPtr ean = Draw::DrawWithZXing("EAN13", "4006381333931", 400, 120, 30);
    Draw::Place(page.get(), ean.get(), 100, 450);
    Image::CPixPtr gray = Draw::ToGray(page.get(), 70, 200);
    EXPECT_EQ(Texts(gray.get()), (std::vector<std::string>{"GRAY", "4006381333931"}));
}

// The switch is one for the process: every object shows it, and two-dimensional types are read only
// while it is on.
TEST_F(BarcodeAnalyzerTest, TwoDimensionalCodesNeedTheProcessWideSwitch)
{
    Image::CPixPtr page = Draw::Page(900, 900);
    Image::CPixPtr qr = Draw::DrawWithZXing("QRCode", "Separator 42", 250, 250, 20);
    Draw::Place(page.get(), qr.get(), 100, 500);
    m_parameters->SetBarcodeTypes(BT_QRCode | BT_Code128);
    EXPECT_FALSE(AreTwoDimensionalCodesOn());
    EXPECT_TRUE(Texts(page.get()).empty());

    m_switch->SetTwoDimensionalCodes(true);
    // The second object is created after the switch was set through the first, and reads it as on.
    // Turning it off below reaches m_switch as well.
    auto other =
        CreateObject<FormAnalyzer::IGlobalFormAnalyzerParams>(QStringLiteral("VexaForms.GlobalFormAnalyzerParams"));
    EXPECT_TRUE(other->GetTwoDimensionalCodes());
    EXPECT_EQ(Texts(page.get()), std::vector<std::string>{"Separator 42"});
    EXPECT_EQ(m_found[0].Type, uint32_t(BT_QRCode));

    other->SetTwoDimensionalCodes(false);
    EXPECT_FALSE(m_switch->GetTwoDimensionalCodes());
    EXPECT_TRUE(Texts(page.get()).empty());
}

TEST_F(BarcodeAnalyzerTest, AnEmptyTypeSetFindsNothing)
{
    Image::CPixPtr page = Draw::Page(900, 500);
    PlaceCode39(page.get(), "NONE", 100, 100);
    // Zero means no types at all; it doesn't fall back to the default set.
    m_parameters->SetBarcodeTypes(0);
    EXPECT_TRUE(Texts(page.get()).empty());
}
} // namespace
