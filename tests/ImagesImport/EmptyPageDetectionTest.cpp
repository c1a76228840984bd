/*
 * Tests IsEmptyPage, which decides from a page's image and a set of limits and margins whether the
 * page is empty and so separates documents. The first tests draw pages, write them as raw or
 * processed files and let the real analyzer judge them. The later ones register fakes for the
 * analyzer, its parameters and the rectangle; these write their calls to g_calls, so a test can
 * compare the exact sequence. A failed analysis gives false and a log entry, so tests that expect
 * false also look at the log to tell a verdict from a failure.
 */
#include "ImagesImport/EmptyPageDetection.h"

#include "Platform/Forms/EmptyPageDetectionParams.h"
#include "Platform/Forms/FormAnalyzer.h"
#include "Platform/Forms/RestrictionRect.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Workspace/BatchTypes/SeparationOptions.h"
#include "Workspace/PageAnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace PageAnalysisTest;
using namespace Qt::StringLiterals;

namespace
{
constexpr int32_t kPage = 5;
constexpr int32_t kRaw = 9;

class EmptyPageDetectionTest : public CPageAnalysisTest
{
};

// As the call test below shows, these stand for no barcode, a blackness of -1, one black square,
// no text object and no rectangle.
CEmptyPageDetectionOptions Defaults()
{
    return {};
}

CEmptyPageDetectionOptions AllowingOneBarcode()
{
    CEmptyPageDetectionOptions options;
    options.MaxBarcodesCount = 1;
    return options;
}

// Inspects only what lies more than 1.5 inches from the top edge.
CEmptyPageDetectionOptions BelowTheHeading()
{
    CEmptyPageDetectionOptions options;
    // The margins are to take effect, so the automatic choice of the area is turned off; with it
    // on, no rectangle reaches the analyzer.
    options.AutodetectKernelRect = false;
    // Margins count 1440 units to the inch, so this is 2160 units, or 450 pixels at 300 dpi. Text
    // drawn at 200 falls into the heading, text drawn at 800 below it.
    options.TopMargin = 1440 * 3 / 2;
    return options;
}

// Pages of 4 by 6 inches at 300 dpi, classified as separator pages or not.
TEST_F(EmptyPageDetectionTest, TellsEmptyPagesFromPagesWithContent)
{
    const auto code128 = [](Pix* p) { AddSymbol(p, ZXing::BarcodeFormat::Code128, "SEP-1", 200, 500); };
    const auto words = [](Pix* p) { AddText(p, 150, 800, "Invoice 2024"); };
    const struct
    {
        const char* name;
        std::function<void(Pix*)> draw;
        CEmptyPageDetectionOptions options;
        // Whether the page is stored in gray instead of black and white; the verdict must be the
        // same.
        bool gray;
        bool empty;
    } cases[] = {
        {"blank", [](Pix*) {}, Defaults(), false, true},
        {"blank in gray", [](Pix*) {}, Defaults(), true, true},
        {"scanner noise", [](Pix* p) { AddSpeckles(p, 600); }, Defaults(), false, true},
        {"a few words", words, Defaults(), false, false},
        {"a few words in gray", words, Defaults(), true, false},
        {"only a barcode", code128, Defaults(), false, false},
        {"only a barcode, one allowed", code128, AllowingOneBarcode(), false, true},
        {"barcode and words, one barcode allowed",
         [&](Pix* p) {
             code128(p);
             AddText(p, 150, 1300, "Invoice 2024");
         },
         AllowingOneBarcode(), false, false},
        {"words in the heading only, heading left out", [](Pix* p) { AddText(p, 150, 200, "Invoice 2024"); },
         BelowTheHeading(), false, true},
        {"words below the heading, heading left out", words, BelowTheHeading(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPixPtr page = WhitePage();
        c.draw(page.get());
        // The gray copy is a temporary that lives until the call has ended, long enough for the
        // pointer taken from it. Each case overwrites the raw file of the case before.
        WritePageFile(kRaw, PageFileRaw, {c.gray ? InGray(page.get()).get() : page.get()});
        // There is no file for kPage itself, so the first page of the raw file is judged.
        EXPECT_EQ(IsEmptyPage(kRaw, 0, kPage, c.options), c.empty);
    }
    // A failed analysis would also give false. The empty log shows that the pages with content
    // were really judged.
    EXPECT_TRUE(LogText().isEmpty());
}

TEST_F(EmptyPageDetectionTest, JudgesTheProcessedImageWhenThePageHasOne)
{
    CPixPtr blank = WhitePage();
    CPixPtr text = WhitePage();
    AddText(text.get(), 150, 800, "Invoice 2024");
    // The two images always call for opposite verdicts, so the result tells which of them was
    // used.
    const struct
    {
        const char* name;
        Pix* processed;
        Pix* raw;
        bool empty;
    } cases[] = {
        {"blank processed image, raw page with text", blank.get(), text.get(), true},
        {"processed image with text, blank raw page", text.get(), blank.get(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePageFile(kPage, PageFileProcessed, {c.processed});
        WritePageFile(kRaw, PageFileRaw, {c.raw});
        EXPECT_EQ(IsEmptyPage(kRaw, 0, kPage, Defaults()), c.empty);
    }
}

TEST_F(EmptyPageDetectionTest, PageWithoutImageIsNotEmpty)
{
    // A page that cannot be looked at must not pass for a separator, yet its absence is no failure
    // and leaves no log entry.
    EXPECT_FALSE(IsEmptyPage(kRaw, 0, kPage, Defaults()));
    EXPECT_TRUE(LogText().isEmpty());
}

// Margins that leave nothing to inspect make the test fail: the page is not a separator.
TEST_F(EmptyPageDetectionTest, FailedTestCountsAsNotEmptyAndIsLogged)
{
    CPixPtr blank = WhitePage();
    WritePageFile(kPage, PageFileImage, {blank.get()});
    CEmptyPageDetectionOptions options;
    options.AutodetectKernelRect = false;
    // Three inches from the left and three from the right overlap on a page four inches wide. The
    // page is blank and would otherwise count as empty, so false can only come from the failure.
    options.LeftMargin = options.RightMargin = 1440 * 3;

    EXPECT_FALSE(IsEmptyPage(-1, 0, kPage, options));

    const QString log = LogText();
    EXPECT_TRUE(log.contains(u"empty-page test failed on page image 5"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(Messages::Text(u"ERR_FORMS_EMPTY_AREA"_s))) << log.toStdString();
    EXPECT_TRUE(warnings.warnings.isEmpty());
}

// The calls that the fakes below saw, in order.
std::vector<std::string> g_calls;
bool g_failDecision = false;

// Gives entries such as "barcodes 2", the form in which the tests list the expected calls.
std::string Text(const char* what, int32_t value)
{
    return std::string(what) + " " + std::to_string(value);
}

class CFakeRect final : public FormAnalyzer::IRestrictionRect
{
public:
    FormAnalyzer::CFraction GetSide(int32_t) const override { return {}; }
    void SetSide(int32_t side, FormAnalyzer::CFraction offset) override
    {
        // The offset is kept as the fraction it came in: half an inch on side 0 reads "side 0
        // 720/1440".
        g_calls.push_back(Text("side", side) + " " + std::to_string(offset.Numerator) + "/" +
                          std::to_string(offset.Denominator));
    }
    Image::CRect AreaIn(const Image::CImageInfo& info) const override { return info.ImageRect(); }
};

// Records the setters but keeps only the rectangle, the one value that the fake analyzer asks for
// later. The other getters return a fixed 0.
class CFakeParams final : public FormAnalyzer::IEmptyPageDetectionParams
{
public:
    int32_t GetMaxBarcodesCount() const override { return 0; }
    void SetMaxBarcodesCount(int32_t count) override { g_calls.push_back(Text("barcodes", count)); }
    int32_t GetMaxBlacknessPercentage() const override { return 0; }
    void SetMaxBlacknessPercentage(int32_t percentage) override { g_calls.push_back(Text("blackness", percentage)); }
    int32_t GetMaxBlackSquaresCount() const override { return 0; }
    void SetMaxBlackSquaresCount(int32_t count) override { g_calls.push_back(Text("squares", count)); }
    int32_t GetMaxTextObjectsCount() const override { return 0; }
    void SetMaxTextObjectsCount(int32_t count) override { g_calls.push_back(Text("text objects", count)); }
    CPtr<FormAnalyzer::IRestrictionRect> GetRestrictionRect() const override { return m_rect; }
    void SetRestrictionRect(CPtr<FormAnalyzer::IRestrictionRect> rect) override
    {
        // A null rectangle is recorded too, since passing one is how the analyzer is told to use
        // no margins.
        g_calls.push_back(rect ? "rectangle" : "no rectangle");
        m_rect = rect;
    }

private:
    CPtr<FormAnalyzer::IRestrictionRect> m_rect;
};

class CFakeAnalyzer final : public FormAnalyzer::IFormAnalyzer
{
public:
    FormAnalyzer::CPageContent MeasurePage(Image::IImage*, FormAnalyzer::IEmptyPageDetectionParams*) override
    {
        return {};
    }
    bool IsEmptyPage(Image::IImage* image, FormAnalyzer::IEmptyPageDetectionParams* params) override
    {
        EXPECT_TRUE(image);
        // Recorded before the failure is raised. The wording shows whether the rectangle had been
        // set by the time of the decision.
        g_calls.push_back(params->GetRestrictionRect() ? "decide with the rectangle" : "decide");
        if (g_failDecision)
            GenerateCheck(u"ERR_IMAGE_OPERATION_FAILED"_s, u"analysis fault"_s);
        // Always empty, so a false from IsEmptyPage in these tests comes from its handling of
        // failures.
        return true;
    }
};

class EmptyPageDetectionCallsTest : public CPageAnalysisTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first, and the registrations below then replace the real classes.
        CPageAnalysisTest::SetUp();
        g_calls.clear();
        g_failDecision = false;
        RegisterCreateObjectFunction(u"FormAnalyzer"_s, [] { return CPtr<IObject>(MakeObject<CFakeAnalyzer>()); });
        RegisterCreateObjectFunction(u"EmptyPageDetectionParams"_s,
                                     [] { return CPtr<IObject>(MakeObject<CFakeParams>()); });
        RegisterCreateObjectFunction(u"VexaForms.RestrictionRect"_s,
                                     [] { return CPtr<IObject>(MakeObject<CFakeRect>()); });
        // The fake analyzer only checks that there is an image, so a small blank page will do.
        CPixPtr page = WhitePage(200, 200);
        WritePageFile(kPage, PageFileImage, {page.get()});
    }
};

TEST_F(EmptyPageDetectionCallsTest, HandsTheOptionsToTheAnalyzerInOrder)
{
    CEmptyPageDetectionOptions margins;
    margins.AutodetectKernelRect = false;
    margins.LeftMargin = margins.RightMargin = margins.TopMargin = margins.BottomMargin = 1440;
    CEmptyPageDetectionOptions limits;
    limits.MaxBarcodesCount = 2;
    limits.MaxBlacknessPercentage = 3;
    limits.MaxBlackSquaresCount = -1;
    limits.MaxTextObjectsCount = 4;
    limits.AutodetectKernelRect = false;
    // Four different margins, so that a mix-up of sides shows: left goes to side 0, right to 2,
    // top to 1 and bottom to 3. The right margin of 0 must still be set, as "side 2 0/1440".
    limits.LeftMargin = 720;
    limits.RightMargin = 0;
    limits.TopMargin = 2880;
    limits.BottomMargin = 1;
    const struct
    {
        const char* name;
        CEmptyPageDetectionOptions options;
        // The limits come first, then the sides, then the finished rectangle, and the decision
        // last. An analyzer asked any earlier would judge with incomplete parameters.
        std::vector<std::string> calls;
    } cases[] = {
        {"defaults",
         Defaults(),
         {"barcodes 0", "blackness -1", "squares 1", "text objects 0", "no rectangle", "decide"}},
        {"margins of one inch",
         margins,
         {"barcodes 0", "blackness -1", "squares 1", "text objects 0", "side 0 1440/1440", "side 2 1440/1440",
          "side 1 1440/1440", "side 3 1440/1440", "rectangle", "decide with the rectangle"}},
        {"other limits and margins",
         limits,
         {"barcodes 2", "blackness 3", "squares -1", "text objects 4", "side 0 720/1440", "side 2 0/1440",
          "side 1 2880/1440", "side 3 1/1440", "rectangle", "decide with the rectangle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp clears the calls only once per test, so each case has to start from an empty list
        // itself.
        g_calls.clear();
        EXPECT_TRUE(IsEmptyPage(-1, 0, kPage, c.options));
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST_F(EmptyPageDetectionCallsTest, FailedDecisionCountsAsNotEmptyAndIsLogged)
{
    g_failDecision = true;
    // Raw file 9 was never written; the image comes from the file of page image 5. The log must
    // still name the raw file and the page as they were passed.
    EXPECT_FALSE(IsEmptyPage(kRaw, 2, kPage, Defaults()));
    const QString log = LogText();
    EXPECT_TRUE(log.contains(u"page image 5 (raw file 9, page 2)"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"analysis fault"_s)) << log.toStdString();
}

// The analyzer must be there: without it the page cannot be judged at all, which the caller is told. The
// parameters and the rectangle belong to the analysis, whose failures only make the page "not empty".
TEST_F(EmptyPageDetectionCallsTest, OnlyAMissingAnalyzerRaises)
{
    CEmptyPageDetectionOptions margins;
    // Without this no rectangle would be needed, and the round that removes its class would prove
    // nothing.
    margins.AutodetectKernelRect = false;
    UnregisterCreateObjectFunction(u"FormAnalyzer"_s);
    EXPECT_THROW(IsEmptyPage(-1, 0, kPage, margins), CCheckException);
    EXPECT_TRUE(LogText().isEmpty());

    for (const QString& className : {u"EmptyPageDetectionParams"_s, u"VexaForms.RestrictionRect"_s}) {
        SCOPED_TRACE(className.toStdString());
        // Brings back the class removed before, first the analyzer and then the parameters, so
        // that only one is absent in each round.
        RestoreClasses();
        UnregisterCreateObjectFunction(className);
        EXPECT_FALSE(IsEmptyPage(-1, 0, kPage, margins));
        // The log keeps the entries of earlier rounds, but each round looks for a different class
        // name.
        EXPECT_TRUE(LogText().contains(className)) << LogText().toStdString();
    }
}
} // namespace
