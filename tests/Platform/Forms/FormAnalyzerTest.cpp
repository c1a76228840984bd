/*
 * Checks how a page is judged empty: measured content is compared with four limits, the content
 * itself comes from an image, and margins in inches decide which part of the image counts. Most
 * pages are drawn in memory and given to an analyzer whose locator, CKnownBarcodes, is told
 * beforehand where the barcodes are and records the areas it is asked to search. That record shows
 * whether a search ran at all. One test takes its objects from the class factory instead, which
 * needs RegisterFormsClasses to be called first, and has a real Code 128 symbol read.
 */
#include "Platform/Forms/FormAnalyzer.h"
#include "Platform/Forms/FormsClasses.h"
#include "Platform/Objects/ObjectFactory.h"

#include "PageSamples.h"

#include <gtest/gtest.h>

using namespace FormAnalyzer;
using namespace FormsTest;

namespace
{
// Filled by position, in the order barcodes, blackness, squares, text. CPageContent has another
// order (squares, text, barcodes, blackness), so the two lists of numbers must not be compared
// column by column.
struct CLimits
{
    int32_t Barcodes;
    int32_t Blackness;
    int32_t Squares;
    int32_t Text;
};

// Returns a new object on each call and sets no restriction rectangle, so the whole page counts.
// Callers that pass the result on as a raw pointer rely on the temporary living until the end of
// the full expression.
CPtr<IEmptyPageDetectionParams> MakeParams(const CLimits& limits)
{
    CPtr<IEmptyPageDetectionParams> params = CreateEmptyPageDetectionParams();
    params->SetMaxBarcodesCount(limits.Barcodes);
    params->SetMaxBlacknessPercentage(limits.Blackness);
    params->SetMaxBlackSquaresCount(limits.Squares);
    params->SetMaxTextObjectsCount(limits.Text);
    return params;
}

TEST(FormAnalyzerTest, EachLimitIsAMostAndANegativeOneIsNotApplied)
{
    // A page with 1 barcode, 2 % of black, 2 black squares and 3 words.
    const CPageContent content{2, 3, 1, 2.0, {}};
    struct CCase
    {
        CLimits Limits;
        bool Empty;
    };
    // The content meets {1, 2, 2, 3} exactly and is still empty; lowering any one of the four by 1
    // makes it not empty. A 0 is a real limit, unlike a negative number: {-1, 0, -1, -1} fails on
    // the 2 % of black alone.
    const CCase cases[] = {
        {{1, 2, 2, 3}, true},     {{-1, -1, -1, -1}, true},     {{-5, -100, -2, -3}, true}, {{0, 2, 2, 3}, false},
        {{1, 1, 2, 3}, false},    {{1, 2, 1, 3}, false},        {{1, 2, 2, 2}, false},      {{0, -1, -1, -1}, false},
        {{-1, 0, -1, -1}, false}, {{100, 250, 100, 100}, true},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(IsWithinLimits(content, *MakeParams(c.Limits)), c.Empty)
            << c.Limits.Barcodes << " " << c.Limits.Blackness << " " << c.Limits.Squares << " " << c.Limits.Text;

    // Blackness is compared unrounded: just above the limit exceeds it.
    EXPECT_FALSE(IsWithinLimits({0, 0, 0, 2.001, {}}, *MakeParams({-1, 2, -1, -1})));
}

TEST(FormAnalyzerTest, DefaultsTellBlankPagesFromPagesWithContent)
{
    // The defaults of a new parameter object: 0 barcodes, blackness not applied, 1 black square, 0 text
    // objects, the area found automatically.
    CPtr<IEmptyPageDetectionParams> params = CreateEmptyPageDetectionParams();
    EXPECT_EQ(params->GetMaxBarcodesCount(), 0);
    EXPECT_EQ(params->GetMaxBlacknessPercentage(), -1);
    EXPECT_EQ(params->GetMaxBlackSquaresCount(), 1);
    EXPECT_EQ(params->GetMaxTextObjectsCount(), 0);
    EXPECT_TRUE(params->GetRestrictionRect().IsNull());

    struct CCase
    {
        const char* Name;
        // Draws on the page and returns the rectangles of the barcodes it drew, which become the
        // answer of the locator.
        std::function<std::vector<CRect>(Pix*)> Draw;
        bool Empty;
        bool EmptyWithOneBarcode;
    };
    const CCase cases[] = {
        {"blank", [](Pix*) { return std::vector<CRect>{}; }, true, true},
        {"scanner noise and a scan border",
         [](Pix* pix) {
             AddSpeckles(pix, 5000);
             // A strip along the whole left edge is taken as the shadow of the scan, so it is
             // neither a black square nor text.
             FillRect(pix, {0, 0, 60, kA4Height});
             return std::vector<CRect>{};
         },
         true, true},
        {"one punch hole",
         [](Pix* pix) {
             // The hole counts as one black square, which is just what the default limit of 1
             // allows.
             AddDisc(pix, 160, 1700, 36);
             return std::vector<CRect>{};
         },
         true, true},
        {"a few words",
         [](Pix* pix) {
             AddSpeckles(pix, 1000);
             AddText(pix, 300, 3300, "see overleaf", 8);
             return std::vector<CRect>{};
         },
         false, false},
        {"only a barcode",
         [](Pix* pix) {
             AddSpeckles(pix, 1000);
             return std::vector<CRect>{AddBarcode(pix, 900, 1500)};
         },
         false, true},
        {"a barcode and a word",
         [](Pix* pix) {
             // The word keeps the page from being empty even when one barcode is allowed, because
             // the limit of 0 text objects still holds.
             AddText(pix, 900, 1400, "SEPARATOR");
             return std::vector<CRect>{AddBarcode(pix, 900, 1500)};
         },
         false, false},
    };
    for (const CCase& c : cases) {
        CPixPtr page = BlankPage();
        CPtr<CKnownBarcodes> locator = MakeObject<CKnownBarcodes>(c.Draw(page.get()));
        CPtr<IFormAnalyzer> analyzer = CreateFormAnalyzer(locator);
        CPtr<Image::IImage> image = MakeImage(page.get());
        // The parameter object is shared by all rows, and the row before left this limit at 1, so
        // it has to be set back.
        params->SetMaxBarcodesCount(0);
        EXPECT_EQ(analyzer->IsEmptyPage(image.Get(), params.Get()), c.Empty) << c.Name;
        params->SetMaxBarcodesCount(1);
        EXPECT_EQ(analyzer->IsEmptyPage(image.Get(), params.Get()), c.EmptyWithOneBarcode) << c.Name;
    }
}

TEST(FormAnalyzerTest, TheBarcodeSearchRunsOnlyWhenTheAnswerDependsOnIt)
{
    CPixPtr page = BlankPage();
    const CRect barcode = AddBarcode(page.get(), 900, 1500);
    CPtr<Image::IImage> image = MakeImage(page.get());
    struct CCase
    {
        CLimits Limits;
        bool Empty;
        // Whether the locator was asked at all, read from its list of areas after the call.
        bool Searched;
    };
    const CCase cases[] = {
        // Barcodes are not limited, and the bars stay within the other limits even as text.
        {{-1, 5, 1, -1}, true, false},
        {{-1, 0, 1, -1}, false, false},
        // The bars are text objects or a barcode: too many either way.
        {{0, -1, 1, 0}, false, false},
        // Only a search tells a barcode, which is allowed, from text, which is not.
        {{1, -1, 1, 0}, true, true},
        {{-1, -1, -1, 0}, true, true},
        // Within the text limit even with the bars, but no barcode is allowed.
        {{0, -1, -1, 100}, false, true},
    };
    for (const CCase& c : cases) {
        // A new locator for each row: the areas of an earlier search would otherwise make a later
        // row look searched.
        CPtr<CKnownBarcodes> locator = MakeObject<CKnownBarcodes>(std::vector<CRect>{barcode});
        CPtr<IFormAnalyzer> analyzer = CreateFormAnalyzer(locator);
        EXPECT_EQ(analyzer->IsEmptyPage(image.Get(), MakeParams(c.Limits).Get()), c.Empty)
            << c.Limits.Barcodes << " " << c.Limits.Blackness << " " << c.Limits.Squares << " " << c.Limits.Text;
        EXPECT_EQ(!locator->Areas.empty(), c.Searched)
            << c.Limits.Barcodes << " " << c.Limits.Blackness << " " << c.Limits.Squares << " " << c.Limits.Text;
    }

    // MeasurePage reports counts rather than a yes or no, so it has to search even when no limit
    // is applied.
    CPtr<CKnownBarcodes> locator = MakeObject<CKnownBarcodes>(std::vector<CRect>{barcode});
    EXPECT_EQ(CreateFormAnalyzer(locator)->MeasurePage(image.Get(), MakeParams({-1, -1, -1, -1}).Get()).Barcodes, 1);
}

TEST(FormAnalyzerTest, AFailedBarcodeSearchIsAFailureNotAnAnswer)
{
    CPixPtr page = BlankPage();
    AddBarcode(page.get(), 900, 1500);
    // The second argument makes the search fail. The drawn bars and the limits {1, -1, 1, 0} are
    // both needed here: they are the case of the test above in which the answer cannot be given
    // without a search, so the failure is sure to be reached.
    CPtr<IFormAnalyzer> analyzer = CreateFormAnalyzer(MakeObject<CKnownBarcodes>(std::vector<CRect>{}, true));
    EXPECT_THROW(analyzer->IsEmptyPage(MakeImage(page.get()).Get(), MakeParams({1, -1, 1, 0}).Get()), CCheckException);
}

TEST(FormAnalyzerTest, ClassesAreMadeByNameAndCountBarcodesWithTheBarcodeLayer)
{
    RegisterFormsClasses();
    auto analyzer = CreateObject<IFormAnalyzer>(QStringLiteral("FormAnalyzer"));
    auto params = CreateObject<IEmptyPageDetectionParams>(QStringLiteral("EmptyPageDetectionParams"));
    // This name carries the prefix of its library and the two above do not; both forms must be
    // found.
    auto rect = CreateObject<IRestrictionRect>(QStringLiteral("VexaForms.RestrictionRect"));
    ASSERT_TRUE(analyzer && params && rect);

    // A Code 128 separator in the lower half of the page and a few words in the upper half.
    CPixPtr page = BlankPage();
    AddSpeckles(page.get(), 2000);
    // A true symbol rather than the plain bars of AddBarcode, because this analyzer is given no
    // list of known barcodes.
    AddCode128(page.get(), "SEP-0042", 600, 2200);
    AddText(page.get(), 600, 600, "Separator sheet");
    CPtr<Image::IImage> image = MakeImage(page.get());
    const CPageContent whole = analyzer->MeasurePage(image.Get(), params.Get());
    EXPECT_EQ(whole.Barcodes, 1);
    EXPECT_EQ(whole.TextObjects, 2);

    // A top margin of 3 inches leaves the words out.
    rect->SetSide(RS_Top, {3, 1});
    // 3 inches at 300 dpi are 900 pixels: the words drawn at 600 fall in the margin, and the
    // symbol at 2200 stays in the area.
    params->SetRestrictionRect(rect);
    const CPageContent lower = analyzer->MeasurePage(image.Get(), params.Get());
    EXPECT_EQ(lower.Barcodes, 1);
    EXPECT_EQ(lower.TextObjects, 0);
    // The default allows no barcode, so the separator sheet is empty only once one is allowed.
    params->SetMaxBarcodesCount(1);
    EXPECT_TRUE(analyzer->IsEmptyPage(image.Get(), params.Get()));
}

TEST(FormAnalyzerTest, RestrictionSidesAreMarginsInInches)
{
    struct CCase
    {
        // Inches as numerator and denominator, measured inwards from each side; a negative one
        // points out of the image.
        CFraction Left, Top, Right, Bottom;
        Image::CImageInfo Info;
        // Pixel edges from the top left corner, not margins: 1 inch on the right of 2480 pixels at
        // 300 dpi gives 2180.
        CRect Area;
    };
    // In the rounding row, 1/600 inch at 300 dpi is half a pixel and becomes 1, and 2/300 inch at
    // the bottom gives 100 - 2 = 98. In the last row the left edge is 300 and the right one 500 -
    // 300 = 200; they are kept crossed, not swapped.
    const CCase cases[] = {
        {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {2480, 3508, 300, 300}, {0, 0, 2480, 3508}},
        {{1440, 1440}, {1440, 1440}, {1440, 1440}, {1440, 1440}, {2480, 3508, 300, 300}, {300, 300, 2180, 3208}},
        // Each side in the resolution of its direction; no resolution reads as 300 dpi.
        {{720, 1440}, {360, 1440}, {0, 1}, {1, 1}, {1700, 2200, 200, 100}, {100, 25, 1700, 2100}},
        {{1, 2}, {1, 4}, {1, 3}, {1, 1}, {1000, 1000, 0, 0}, {150, 75, 900, 700}},
        // Offsets round to the nearest pixel; sides outside the image are clipped to it.
        {{1, 600}, {-1, 1}, {-1, 1}, {2, 300}, {100, 100, 300, 300}, {1, 0, 100, 98}},
        // Margins that cross leave an empty area.
        {{1, 1}, {0, 1}, {1, 1}, {0, 1}, {500, 500, 300, 300}, {300, 0, 200, 500}},
    };
    for (const CCase& c : cases) {
        CPtr<IRestrictionRect> rect = CreateRestrictionRect();
        rect->SetSide(RS_Left, c.Left);
        rect->SetSide(RS_Right, c.Right);
        rect->SetSide(RS_Top, c.Top);
        rect->SetSide(RS_Bottom, c.Bottom);
        EXPECT_EQ(rect->GetSide(RS_Top), c.Top);
        const CRect area = rect->AreaIn(c.Info);
        EXPECT_EQ(area, c.Area) << area.Left << "," << area.Top << "," << area.Right << "," << area.Bottom;
    }

    CPtr<IRestrictionRect> rect = CreateRestrictionRect();
    // 4 and -1 lie just past either end of the four sides; below, a fraction with denominator 0 is
    // refused as well.
    EXPECT_THROW(rect->SetSide(4, {1, 1}), CInternalError);
    EXPECT_THROW(rect->SetSide(-1, {1, 1}), CInternalError);
    EXPECT_THROW(rect->SetSide(RS_Left, {1, 0}), CInternalError);
}
} // namespace
