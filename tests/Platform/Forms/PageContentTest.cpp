/*
 * Draws sheets with known marks and checks what MeasurePageContent counts on them: black squares,
 * text objects, barcodes and the share of black. A table of samples is crossed with a table of
 * resolutions and depths, and single tests then cover margins, dense noise and unusable
 * resolutions. CKnownBarcodes plays the barcode search: it answers with the rectangles it was
 * given and keeps the areas it was asked for, so the tests can tell whether and where a search
 * ran. A null locator means no search, and null margins mean the whole page.
 */
#include "Platform/Forms/PageContent.h"

#include "PageSamples.h"

#include <gtest/gtest.h>

#include <functional>

using namespace FormAnalyzer;
using namespace FormsTest;

namespace
{
// A sheet, what is drawn on it (returning where its barcodes are), and what the test must find there.
struct CSample
{
    const char* Name;
    std::function<std::vector<CRect>(Pix*)> Draw;
    int32_t BlackSquares;
    int32_t TextObjects;
    int32_t Barcodes;
};

// Counts hold for every form in kForms, so a mark has to be clear enough to be told apart at 150
// dpi too.
const CSample kSamples[] = {
    {"Blank", [](Pix*) { return std::vector<CRect>{}; }, 0, 0, 0},
    {"Speckled",
     [](Pix* pix) {
         AddSpeckles(pix, 4000);
         return std::vector<CRect>{};
     },
     0, 0, 0},
    {"FewWords",
     [](Pix* pix) {
         AddSpeckles(pix, 500);
         AddText(pix, 400, 900, "Hello few words");
         return std::vector<CRect>{};
     },
     0, 3, 0},
    {"TwoLinesOfWords",
     [](Pix* pix) {
         // One word here and four on the next line make the 5 text objects: words are counted, not
         // lines or letters.
         AddText(pix, 300, 600, "Invoice", 14);
         AddText(pix, 300, 2400, "page two of it", 8);
         return std::vector<CRect>{};
     },
     0, 5, 0},
    {"BarcodeOnly",
     [](Pix* pix) {
         AddSpeckles(pix, 500);
         return std::vector<CRect>{AddBarcode(pix, 700, 1200)};
     },
     0, 0, 1},
    {"PunchHoles",
     [](Pix* pix) {
         AddDisc(pix, 160, 1000, 36);
         AddDisc(pix, 160, 2500, 36);
         return std::vector<CRect>{};
     },
     2, 0, 0},
    {"BlackSquareAndRule",
     [](Pix* pix) {
         FillRect(pix, {2000, 200, 2100, 300});
         // The rule, 1700 by 8 pixels, is too long for a black square and counts as the one text
         // object.
         FillRect(pix, {300, 3000, 2000, 3008});
         return std::vector<CRect>{};
     },
     1, 1, 0},
    {"ScanBorder",
     [](Pix* pix) {
         AddSpeckles(pix, 500);
         // Strips along three edges, 90, 50 and 40 pixels deep, are dropped as scan borders.
         FillRect(pix, {0, 0, 90, kA4Height});
         FillRect(pix, {0, 0, kA4Width, 50});
         FillRect(pix, {kA4Width - 40, 1000, kA4Width, 1400});
         return std::vector<CRect>{};
     },
     0, 0, 0},
    {"DarkAreaFromTheEdge",
     [](Pix* pix) {
         // It touches the edge like a scan border, but reaches 600 pixels into the page, so it is
         // kept and counts as a text object.
         FillRect(pix, {0, 1000, 600, 1100});
         return std::vector<CRect>{};
     },
     0, 1, 0},
    {"BlackSheet",
     [](Pix* pix) {
         // A black sheet touches every edge and still must not be dropped as a border, or it would
         // pass as a blank page.
         pixSetAll(pix);
         return std::vector<CRect>{};
     },
     0, 1, 0},
};

// How the sheet reaches the test.
struct CForm
{
    const char* Name;
    int Dpi;
    bool Gray;
};
const CForm kForms[] = {{"BlackWhite300", 300, false},
                        {"BlackWhite200", 200, false},
                        {"BlackWhite150", 150, false},
                        {"Gray300", 300, true}};

// Brings a rectangle from the resolution of the drawing to that of the page. The product is taken
// in 64 bits so that it cannot overflow, and the division cuts off: 700 at 200 dpi is 700 * 200 /
// 300 = 466.
CRect Scaled(const CRect& rect, int dpi)
{
    auto at = [&](int32_t v) { return int32_t(int64_t(v) * dpi / kDpi); };
    return {at(rect.Left), at(rect.Top), at(rect.Right), at(rect.Bottom)};
}

class SampleTest : public ::testing::TestWithParam<std::tuple<CSample, CForm>>
{
};

TEST_P(SampleTest, FindsWhatWasDrawn)
{
    const auto& [sample, form] = GetParam();
    CPixPtr sheet = BlankPage();
    // Samples draw in the pixels of the full-size sheet, so the drawing comes before the change of
    // resolution, and the returned rectangles are scaled after it to lie on the bars again.
    std::vector<CRect> barcodes = sample.Draw(sheet.get());
    CPixPtr page = AtResolution(sheet.get(), form.Dpi);
    if (form.Gray)
        page = InGray(page.get());
    for (CRect& rect : barcodes)
        rect = Scaled(rect, form.Dpi);
    CKnownBarcodes locator(barcodes);

    const CPageContent content = MeasurePageContent(MakeImage(page.get()).Get(), nullptr, &locator);
    EXPECT_EQ(content.BlackSquares, sample.BlackSquares);
    EXPECT_EQ(content.TextObjects, sample.TextObjects);
    EXPECT_EQ(content.Barcodes, sample.Barcodes);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(content.Area, (CRect{0, 0, int32_t(pixGetWidth(page.get())), int32_t(pixGetHeight(page.get()))}));
    if (sample.BlackSquares + sample.TextObjects + sample.Barcodes == 0) {
        EXPECT_EQ(content.BlacknessPercentage, 0.0) << "noise and scan borders count nowhere";
    } else {
        EXPECT_GT(content.BlacknessPercentage, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, SampleTest,
                         ::testing::Combine(::testing::ValuesIn(kSamples), ::testing::ValuesIn(kForms)),
                         [](const auto& info) {
                             // Gives names such as FewWords_Gray300. Test names must be unique and
                             // hold only letters, digits and underscores, which binds the names in
                             // both tables.
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

TEST(PageContentTest, WithoutABarcodeSearchBarsCountAsText)
{
    CPixPtr page = BlankPage();
    AddBarcode(page.get(), 700, 1200);
    const CPageContent content = MeasurePageContent(MakeImage(page.get()).Get(), nullptr, nullptr);
    EXPECT_EQ(content.Barcodes, 0);
    // The test leaves open into how many objects the bars fall, as long as they do not vanish.
    EXPECT_GE(content.TextObjects, 1);
}

TEST(PageContentTest, TheBarcodeSearchRunsOnlyWhenThereIsSomethingToFind)
{
    CPixPtr page = BlankPage();
    AddSpeckles(page.get(), 2000);
    CKnownBarcodes locator;
    MeasurePageContent(MakeImage(page.get()).Get(), nullptr, &locator);
    EXPECT_TRUE(locator.Areas.empty());

    // A single letter on the same page is enough to start the search. The list was empty before,
    // so exactly one area, the whole page, must be in it now.
    AddText(page.get(), 400, 900, "x");
    MeasurePageContent(MakeImage(page.get()).Get(), nullptr, &locator);
    EXPECT_EQ(locator.Areas, (std::vector<CRect>{{0, 0, kA4Width, kA4Height}}));
}

TEST(PageContentTest, BlacknessIsTheShareOfBlackInTheArea)
{
    CPixPtr page = BlankPage(1000, 1000);
    FillRect(page.get(), {100, 100, 300, 200}); // 20000 pixels of 1 000 000
    AddSpeckles(page.get(), 300);
    // The block is 20000 / 1000000 = 2 % of the page; the specks must add nothing to it.
    EXPECT_DOUBLE_EQ(MeasurePageContent(MakeImage(page.get()).Get(), nullptr, nullptr).BlacknessPercentage, 2.0);

    // Only the area inside the margins counts: 20000 pixels of 800 * 500.
    CPtr<IRestrictionRect> margins = CreateRestrictionRect();
    margins->SetSide(RS_Left, {100, 300});
    margins->SetSide(RS_Right, {100, 300});
    margins->SetSide(RS_Top, {0, 1});
    margins->SetSide(RS_Bottom, {500, 300});
    // The block begins at x = 100, right where the left margin ends, so all of it lies inside:
    // 20000 / 400000 = 5 %.
    const CPageContent content = MeasurePageContent(MakeImage(page.get()).Get(), margins.Get(), nullptr);
    EXPECT_EQ(content.Area, (CRect{100, 0, 900, 500}));
    EXPECT_NEAR(content.BlacknessPercentage, 5.0, 0.1);
}

TEST(PageContentTest, MarginsLeaveTheirMarksOutAndKeepTheBorder)
{
    // Words at the top and a barcode at the bottom; the margins keep only the middle of the page, where
    // the scan border along the left edge is inspected as it stands.
    CPixPtr page = BlankPage();
    AddText(page.get(), 400, 200, "Header words here");
    const CRect barcode = AddBarcode(page.get(), 700, 3000);
    FillRect(page.get(), {0, 0, 40, kA4Height});
    CKnownBarcodes locator({barcode});

    CPtr<IRestrictionRect> margins = CreateRestrictionRect();
    margins->SetSide(RS_Top, {1440, 1440});
    // 2 inches, or 600 pixels, end the area at 3508 - 600 = 2908, above the barcode at 3000; the
    // top margin of 300 covers the header at 200.
    margins->SetSide(RS_Bottom, {2880, 1440});
    const CPageContent middle = MeasurePageContent(MakeImage(page.get()).Get(), margins.Get(), &locator);
    EXPECT_EQ(middle.Area, (CRect{0, 300, kA4Width, kA4Height - 600}));
    EXPECT_EQ(middle.TextObjects, 1) << "the border strip";
    EXPECT_EQ(middle.Barcodes, 0);
    // The search gets the area inside the margins, not the whole page.
    EXPECT_EQ(locator.Areas.back(), middle.Area);

    // 1/5 inch is 60 pixels, wider than the strip of 40, so the strip is gone. With the bottom
    // margin at 0 the barcode comes back, while the top margin still hides the header.
    margins->SetSide(RS_Left, {1, 5});
    margins->SetSide(RS_Bottom, {0, 1});
    const CPageContent lower = MeasurePageContent(MakeImage(page.get()).Get(), margins.Get(), &locator);
    EXPECT_EQ(lower.TextObjects, 0);
    EXPECT_EQ(lower.Barcodes, 1);
}

TEST(PageContentTest, MarginsThatMeetLeaveNothingToInspect)
{
    CPixPtr page = BlankPage(600, 600);
    CPtr<IRestrictionRect> margins = CreateRestrictionRect();
    // 1 inch from each side of a page 600 pixels wide puts both edges at 300, an area without
    // width.
    margins->SetSide(RS_Left, {1, 1});
    margins->SetSide(RS_Right, {1, 1});
    // Caught by hand rather than with EXPECT_THROW, because the message id has to be checked as
    // well.
    try {
        MeasurePageContent(MakeImage(page.get()).Get(), margins.Get(), nullptr);
        FAIL() << "no error";
    } catch (const CCheckException& e) {
        EXPECT_EQ(e.MessageId(), "ERR_FORMS_EMPTY_AREA");
    }
}
} // namespace

namespace
{
// Specks whose boxes hold other specks: rings of 5 by 5 pixels, each round a single pixel. Every pixel
// is noise and counts once, so the blackness stays at what the other marks make, never below zero.
TEST(PageContentTest, DenseNoiseCountsOnceInTheBlackness)
{
    for (const bool withBlock : {false, true}) {
        SCOPED_TRACE(withBlock ? "with a black block" : "noise only");
        CPixPtr page = BlankPage(1000, 1000);
        // The rings stand 3 pixels apart and end at y = 937, clear of the block at 950, so that no
        // ring joins another mark. There are 120 * 115 = 13800 of them; taking each inner pixel
        // off twice would lower the blackness by 1.38 points, below zero on the page of noise
        // only.
        for (int y = 20; y + 5 < 940; y += 8)
            for (int x = 20; x + 5 < 980; x += 8) {
                FillRect(page.get(), {x, y, x + 5, y + 1});
                FillRect(page.get(), {x, y + 4, x + 5, y + 5});
                FillRect(page.get(), {x, y, x + 1, y + 5});
                FillRect(page.get(), {x + 4, y, x + 5, y + 5});
                // The inner pixel, one white pixel away from the ring, is a speck of its own
                // inside the box of the ring.
                FillRect(page.get(), {x + 2, y + 2, x + 3, y + 3});
            }
        if (withBlock)
            FillRect(page.get(), {100, 950, 900, 975}); // 20000 pixels of 1 000 000
        const CPageContent content = MeasurePageContent(MakeImage(page.get()).Get(), nullptr, nullptr);
        EXPECT_DOUBLE_EQ(content.BlacknessPercentage, withBlock ? 2.0 : 0.0);
    }
}

// A resolution of 0 or beyond any scanner says nothing about the paper: the page is measured as at 300
// dpi, so that its text still counts.
TEST(PageContentTest, UntrustedResolutionsAreReadAs300Dpi)
{
    CPixPtr page = BlankPage();
    AddText(page.get(), 300, 300, "A few words of a separator sheet");
    AddCode128(page.get(), "SEP-0001", 300, 1200);
    // Measured before the loop changes the resolution of this same page, so it is the result at
    // 300 dpi.
    const CPageContent expected = MeasurePageContent(MakeImage(page.get()).Get(), nullptr, nullptr);
    // Without text here, the comparisons below could hold as 0 against 0 and prove nothing.
    ASSERT_GT(expected.TextObjects, 0);
    for (const int dpi : {0, 2401, 9600, 65535}) {
        SCOPED_TRACE(dpi);
        // Changes only the stated resolution; the pixels stay as they are, so any difference in
        // the counts would come from that number.
        pixSetResolution(page.get(), dpi, dpi);
        const CPageContent content = MeasurePageContent(MakeImage(page.get()).Get(), nullptr, nullptr);
        EXPECT_EQ(content.TextObjects, expected.TextObjects);
        EXPECT_EQ(content.BlackSquares, expected.BlackSquares);
        EXPECT_DOUBLE_EQ(content.BlacknessPercentage, expected.BlacknessPercentage);
    }
}
} // namespace
