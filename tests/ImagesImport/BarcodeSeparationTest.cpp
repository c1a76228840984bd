/*
 * Tests FindPageBarcode, which takes a pattern in its text argument and gives back the text of the
 * matching barcode there, or an empty text when it returns false. The first group of tests draws
 * pages, writes them as page files and runs the real search on them, partly with a reader that
 * hangs or aborts on marked pages. The second group registers fakes for the analyzer and for the
 * global switch of two-dimensional codes; they are driven by CProbe and record their calls in it.
 * Both groups also check what a failure leaves in the log, in the warnings and in the switch.
 */
#include "ImagesImport/BarcodeSeparation.h"

#include "ImagesImport/FailingBarcodeReader.h"
#include "Platform/Barcode/BarcodeAnalyzer.h"
#include "Platform/Barcode/BarcodeTypes.h"
#include "Platform/Barcode/LibraryReading.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Workspace/PageAnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace PageAnalysisTest;
using namespace VexaBarcodes;
using namespace Qt::StringLiterals;

namespace
{
// kPage numbers the page image and kRaw the raw file. A test without a raw file passes -1 and page
// 0 instead of kRaw.
constexpr int32_t kPage = 5;
constexpr int32_t kRaw = 9;

class BarcodeSeparationTest : public CPageAnalysisTest
{
};

TEST_F(BarcodeSeparationTest, FindsTheSeparatorOnDrawnPages)
{
    using ZXing::BarcodeFormat;
    const struct
    {
        const char* name;
        std::function<void(Pix*)> draw;
        // A bit mask of barcode types. 0 asks for the default set, which reads Code 128 but no QR
        // code.
        uint32_t types;
        // A wildcard pattern, compared without regard to case; an empty one accepts any text. For
        // INV-2024-001, "inv-*" matches and "inv-2025*" does not.
        const char* pattern;
        const char* expected; // null: no barcode found
    } cases[] = {
        {"patch code of the default batch type", [](Pix* p) { AddPatch(p, 0b1001, 300, 200); }, BT_Patch, "",
         "Patch II"},
        {"patch code by name", [](Pix* p) { AddPatch(p, 0b1001, 300, 200); }, BT_Patch, "patch ii", "Patch II"},
        {"other patch code", [](Pix* p) { AddPatch(p, 0b1001, 300, 200); }, BT_Patch, "Patch I", nullptr},
        {"default types, pattern in another case",
         [](Pix* p) { AddSymbol(p, BarcodeFormat::Code128, "INV-2024-001", 150, 300); }, 0, "inv-*", "INV-2024-001"},
        {"value that does not match", [](Pix* p) { AddSymbol(p, BarcodeFormat::Code128, "INV-2024-001", 150, 300); },
         BT_Code128, "inv-2025*", nullptr},
        {"type not asked for", [](Pix* p) { AddSymbol(p, BarcodeFormat::Code128, "INV-2024-001", 150, 300); }, BT_Patch,
         "", nullptr},
        {"QR code asked for with a linear type",
         [](Pix* p) { AddSymbol(p, BarcodeFormat::QRCode, "SEP-7", 300, 300, 8); }, BT_QRCode | BT_Code128, "",
         "SEP-7"},
        {"QR code under the default types, which leave two-dimensional codes off",
         [](Pix* p) { AddSymbol(p, BarcodeFormat::QRCode, "SEP-7", 300, 300, 8); }, 0, "", nullptr},
        {"first barcode of the page",
         [](Pix* p) {
             AddSymbol(p, BarcodeFormat::Code128, "FIRST", 150, 200);
             AddSymbol(p, BarcodeFormat::Code128, "SECOND", 150, 900);
         },
         BT_Code128, "", "FIRST"},
        {"first barcode that matches",
         [](Pix* p) {
             // The same page as in the case before. The pattern "s*" rejects FIRST, so the search
             // has to go on to the next barcode instead of giving up after the first.
             AddSymbol(p, BarcodeFormat::Code128, "FIRST", 150, 200);
             AddSymbol(p, BarcodeFormat::Code128, "SECOND", 150, 900);
         },
         BT_Code128, "s*", "SECOND"},
        {"scanner noise only", [](Pix* p) { AddSpeckles(p, 400); }, 0, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPixPtr page = WhitePage();
        c.draw(page.get());
        WritePageFile(kPage, PageFileProcessed, {page.get()});
        // Carries the pattern into the call and the result out of it, so it is set anew for each
        // case.
        CUnicodeString text = QString::fromUtf8(c.pattern);

        // With -1 for the raw file, the image can only come from the processed file written above.
        const bool found = FindPageBarcode(-1, 0, kPage, c.types, text);

        EXPECT_EQ(found, c.expected != nullptr);
        // When nothing is found the text must be empty; the pattern must not stay in it, or a
        // caller could take it for a barcode.
        EXPECT_EQ(text, c.expected ? QString::fromUtf8(c.expected) : QString());
    }
    // The switch is global state. If the QR code case had left it on, later searches with the
    // default types would read QR codes too, beginning with the case right after it.
    EXPECT_FALSE(FormAnalyzer::CreateGlobalFormAnalyzerParams()->GetTwoDimensionalCodes());
    EXPECT_TRUE(warnings.warnings.isEmpty());
}

// A gray page in a raw file of several pages is read from its own page, made black and white.
TEST_F(BarcodeSeparationTest, ReadsTheGrayPageOfARawFile)
{
    // The first page carries a barcode of a type that is also asked for, so reading the wrong page
    // would give OTHER instead of Patch IV.
    CPixPtr first = WhitePage();
    AddSymbol(first.get(), ZXing::BarcodeFormat::Code128, "OTHER", 150, 300);
    CPixPtr second = WhitePage();
    AddPatch(second.get(), 0b0110, 300, 200);
    CPixPtr secondGray = InGray(second.get());
    // The gray copy of the first page is a temporary. It lives until this whole call has ended, so
    // the plain pointer taken from it stays valid for the writing.
    WritePageFile(kRaw, PageFileRaw, {InGray(first.get()).get(), secondGray.get()});

    CUnicodeString text;
    // Pages in a raw file count from 0, so 1 is the second page. No file was written for kPage
    // itself, which leaves the raw file as the source.
    EXPECT_TRUE(FindPageBarcode(kRaw, 1, kPage, BT_Patch | BT_Code128, text));
    EXPECT_EQ(text, u"Patch IV"_s);
}

// The reader does not finish a page whose first pixel is black; the pages after it are read by a new reader.
TEST_F(BarcodeSeparationTest, APageTheReaderDoesNotFinishHasNoBarcodeAndIsLogged)
{
    // Needs a name: an unnamed temporary would be destroyed at the end of this line, before the
    // first page is read.
    const FailingBarcodeReader::CInUse reader;
    // The order matters: page 13 follows one failure and page 16 follows two in a row, so the
    // search has to recover in both situations, and page 15 has to fail on its own account right
    // after page 14.
    const struct
    {
        int32_t pageImage;
        const char* code;
        bool stalls;
    } pages[] = {{11, "SEP-11", false}, {12, "SEP-12", true}, {13, "SEP-13", false},
                 {14, "SEP-14", true},  {15, "SEP-15", true}, {16, "SEP-16", false}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.code);
        CPixPtr page = WhitePage();
        AddSymbol(page.get(), ZXing::BarcodeFormat::Code128, p.code, 150, 300);
        // The barcode stays on the marked page, so an empty result comes from the stalled reader
        // and not from a page without a code.
        if (p.stalls)
            FailingBarcodeReader::MarkToHang(page.get());
        WritePageFile(p.pageImage, PageFileProcessed, {page.get()});
        CUnicodeString text;

        EXPECT_EQ(FindPageBarcode(-1, 0, p.pageImage, BT_Code128, text), !p.stalls);

        EXPECT_EQ(text, p.stalls ? QString() : QString::fromUtf8(p.code));
        const QString line = u"The barcode search failed on page image %1 (raw file -1, page 0)"_s.arg(p.pageImage);
        // The log grows over the whole loop. The line holds the page image number, so entries of
        // earlier pages do not add to the count.
        EXPECT_EQ(LogText().count(line), p.stalls ? 1 : 0) << LogText().toStdString();
    }
    // One entry for each of the stalled pages 12, 14 and 15.
    EXPECT_EQ(LogText().count(u"did not answer within 2 s and was ended"_s), 3) << LogText().toStdString();
}

// A page carries a Code 128 above a patch code, and both types are asked for. When the reader of the Code 128
// fails on the page, the patch code that the own decoders read still counts; the failure is logged.
TEST_F(BarcodeSeparationTest, AFailingReaderCostsOnlyItsOwnTypes)
{
    const FailingBarcodeReader::CInUse reader;
    const struct
    {
        const char* name;
        void (*mark)(Pix*); // null: the reader reads the page
        const char* pattern;
        const char* expected; // null: no barcode found
        const char* failure;  // what the log line says of the reader, null: no log line
    } cases[] = {
        {"the reader reads the page", nullptr, "", "SEP-7", nullptr},
        {"the reader hangs", FailingBarcodeReader::MarkToHang, "", "Patch II", "did not answer within 2 s"},
        {"the reader aborts", FailingBarcodeReader::MarkToAbort, "", "Patch II", "ended with signal 6"},
        {"the reader hangs, the patch code asked for", FailingBarcodeReader::MarkToHang, "patch ii", "Patch II",
         "did not answer within 2 s"},
        {"the reader aborts, its type asked for", FailingBarcodeReader::MarkToAbort, "SEP-*", nullptr,
         "ended with signal 6"},
    };
    int32_t pageImage = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPixPtr page = WhitePage();
        AddSymbol(page.get(), ZXing::BarcodeFormat::Code128, "SEP-7", 150, 100);
        AddPatch(page.get(), 0b1001, 300, 600);
        if (c.mark)
            c.mark(page.get());
        // Counting up before use gives the cases the page images 21 to 25, so each has its own
        // file and its own log line.
        WritePageFile(++pageImage, PageFileProcessed, {page.get()});
        CUnicodeString text = QString::fromUtf8(c.pattern);

        EXPECT_EQ(FindPageBarcode(-1, 0, pageImage, BT_Patch | BT_Code128, text), c.expected != nullptr);

        EXPECT_EQ(text, c.expected ? QString::fromUtf8(c.expected) : QString());
        // Ends just before the reason, so that the same text serves to count the entries and, with
        // c.failure added, to check that the reason follows directly.
        const QString line = u"The barcode libraries failed on page image %1 (raw file -1, page 0), so the page "
                             u"counts as having no barcode of the types they read: The barcode search failed "
                             u"(reading with zbar and zxing-cpp "_s.arg(pageImage);
        const QString log = LogText();
        EXPECT_EQ(log.count(line), c.failure ? 1 : 0) << log.toStdString();
        if (c.failure) {
            EXPECT_EQ(log.count(line + QString::fromUtf8(c.failure)), 1) << log.toStdString();
        }
    }
    // This is the wording for a search that failed as a whole. The line above has "The barcode
    // search failed (reading", without the page image, so it does not match here.
    EXPECT_FALSE(LogText().contains(u"The barcode search failed on page image"_s));
}

TEST_F(BarcodeSeparationTest, PageWithoutImageHasNoBarcode)
{
    // Starts with a pattern to show that it is cleared even when there is no image to search. A
    // missing image is not a failure, so the log stays empty.
    CUnicodeString text = u"INV-*"_s;
    EXPECT_FALSE(FindPageBarcode(kRaw, 0, kPage, 0, text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(LogText().isEmpty());
}

// What the fake search and the fake switch saw, in order.
struct CProbe
{
    static inline std::vector<std::string> events;
    static inline uint32_t searchedTypes = 0;
    static inline bool failSearch = false;
    static inline bool failSwitchOff = false;
    static inline CArray<CFoundBarcode> results;

    static void Reset()
    {
        events.clear();
        searchedTypes = 0;
        failSearch = failSwitchOff = false;
        results = CArray<CFoundBarcode>();
    }
};

// Returns the prepared results without looking at the types or at a pattern, so any choice among
// them is made by FindPageBarcode.
class CFakeBarcodeAnalyzer final : public IBarcodeAnalyzer
{
public:
    CArray<CFoundBarcode> AnalyzeImage(Image::IImage* image, Image::IRegion* region,
                                       IVexaBarcodeParameters* parameters) override
    {
        EXPECT_TRUE(image);
        EXPECT_FALSE(region);
        // Notes the state of the switch at the moment of the search, and does so before a failure
        // is raised, so that a failed search still shows up among the events.
        CProbe::events.push_back(AreTwoDimensionalCodesOn() ? "search, 2D on" : "search");
        CProbe::searchedTypes = parameters->GetBarcodeTypes();
        if (CProbe::failSearch)
            GenerateCheck(u"ERR_BARCODE_SEARCH_FAILED"_s, u"reader fault"_s);
        return CProbe::results;
    }
};

// Records each change and passes it on to the real switch, which keeps the state. The fake
// analyzer can therefore see whether the codes are really on.
class CFakeSwitch final : public FormAnalyzer::IGlobalFormAnalyzerParams
{
public:
    bool GetTwoDimensionalCodes() const override { return m_real->GetTwoDimensionalCodes(); }
    void SetTwoDimensionalCodes(bool on) override
    {
        CProbe::events.push_back(on ? "on" : "off");
        // Only switching off can fail here; the event is already recorded by then.
        if (!on && CProbe::failSwitchOff)
            GenerateCheck(u"ERR_BARCODE_SEARCH_FAILED"_s, u"switch"_s);
        m_real->SetTwoDimensionalCodes(on);
    }

private:
    // Made by the direct function. Asking the object factory by class name would give another
    // CFakeSwitch, whose member would ask again, without end.
    CPtr<FormAnalyzer::IGlobalFormAnalyzerParams> m_real = FormAnalyzer::CreateGlobalFormAnalyzerParams();
};

class BarcodeSeparationCallsTest : public CPageAnalysisTest
{
protected:
    void SetUp() override
    {
        // The base class sets up first; the registrations after it put the fakes in place of the
        // real classes.
        CPageAnalysisTest::SetUp();
        CProbe::Reset();
        RegisterCreateObjectFunction(u"BarcodePageAnalyzer"_s,
                                     [] { return CPtr<IObject>(MakeObject<CFakeBarcodeAnalyzer>()); });
        RegisterCreateObjectFunction(u"VexaForms.GlobalFormAnalyzerParams"_s,
                                     [] { return CPtr<IObject>(MakeObject<CFakeSwitch>()); });
        // A small blank page is enough: the fake analyzer only checks that it gets an image.
        CPixPtr page = WhitePage(200, 200);
        WritePageFile(kPage, PageFileImage, {page.get()});
    }

    static CFoundBarcode Barcode(const char* text)
    {
        CFoundBarcode barcode;
        barcode.Text = QString::fromUtf8(text);
        // Fixed, whatever type a test asks for. The test that asks for Data Matrix still accepts
        // this barcode, so the types limit the search and are not checked again on its results.
        barcode.Type = BT_Code128;
        barcode.Orientation = BO_LeftToRight;
        return barcode;
    }
};

TEST_F(BarcodeSeparationCallsTest, TwoDimensionalCodesAreSwitchedOnOnlyAroundSearchesThatAskForThem)
{
    const struct
    {
        const char* name;
        uint32_t requested;
        // What the analyzer must receive: the requested types unchanged, except that 0 is replaced
        // by the default set.
        uint32_t searched;
        // A search for two-dimensional codes must be enclosed by "on" and "off". The other
        // searches must not touch the switch at all, and that includes the default set, whether
        // given as 0 or by value.
        std::vector<std::string> events;
    } cases[] = {
        {"patch code only", BT_Patch, BT_Patch, {"search"}},
        {"QR code and Code 128", BT_QRCode | BT_Code128, BT_QRCode | BT_Code128, {"on", "search, 2D on", "off"}},
        {"Aztec alone", BT_Aztec, BT_Aztec, {"on", "search, 2D on", "off"}},
        {"default set, asked for as 0", 0, 0xDFF7F9F5u, {"search"}},
        {"default set, asked for by value", DefaultBarcodeTypes, DefaultBarcodeTypes, {"search"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the events of the case before, which would otherwise be compared as well. It also
        // leaves no results, so the return value is of no interest here.
        CProbe::Reset();
        CUnicodeString text;
        FindPageBarcode(-1, 0, kPage, c.requested, text);
        EXPECT_EQ(CProbe::events, c.events);
        EXPECT_EQ(CProbe::searchedTypes, c.searched);
    }
}

TEST_F(BarcodeSeparationCallsTest, TakesTheFirstMatchingBarcodeInTheSearchOrder)
{
    CProbe::results = {Barcode("Lower-1"), Barcode("upper-2"), Barcode("Lower-3")};
    const struct
    {
        const char* pattern;
        // The order of the results decides: "lower-?" fits Lower-1 and Lower-3 and gives the
        // first, while "*3" passes over two barcodes to reach the third.
        const char* expected; // null: none
    } cases[] = {{"", "Lower-1"}, {"UPPER*", "upper-2"}, {"*3", "Lower-3"}, {"lower-?", "Lower-1"}, {"none", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        CUnicodeString text = QString::fromUtf8(c.pattern);
        EXPECT_EQ(FindPageBarcode(-1, 0, kPage, BT_Code128, text), c.expected != nullptr);
        EXPECT_EQ(text, c.expected ? QString::fromUtf8(c.expected) : QString());
    }
}

TEST_F(BarcodeSeparationCallsTest, FailedSearchCountsAsNoBarcodeAndIsLogged)
{
    // A matching barcode is ready, so only the raised failure can make the result false.
    CProbe::results = {Barcode("SEP")};
    CProbe::failSearch = true;
    CUnicodeString text = u"SEP"_s;

    EXPECT_FALSE(FindPageBarcode(-1, 0, kPage, BT_QRCode, text));

    EXPECT_TRUE(text.isEmpty());
    // The "off" after the failed search is the point: the switch must be reset on the way out of
    // an exception too, or it would stay on for later searches.
    EXPECT_EQ(CProbe::events, (std::vector<std::string>{"on", "search, 2D on", "off"}));
    EXPECT_FALSE(FormAnalyzer::CreateGlobalFormAnalyzerParams()->GetTwoDimensionalCodes());
    const QString log = LogText();
    EXPECT_TRUE(log.contains(u"barcode search failed on page image 5"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"reader fault"_s)) << log.toStdString();
    EXPECT_TRUE(warnings.warnings.isEmpty());
}

TEST_F(BarcodeSeparationCallsTest, FailureToSwitchOffIsOnlyAWarning)
{
    CProbe::results = {Barcode("SEP")};
    CProbe::failSwitchOff = true;
    CUnicodeString text;

    // Data Matrix is two-dimensional, so the switch is used. It fails only after the search is
    // done, and the barcode already found must still count.
    EXPECT_TRUE(FindPageBarcode(-1, 0, kPage, BT_DataMatrix, text));

    EXPECT_EQ(text, u"SEP"_s);
    EXPECT_EQ(warnings.warnings.size(), 1);
}

TEST_F(BarcodeSeparationCallsTest, ClassesThatCannotBeMadeRaise)
{
    for (const QString& className :
         {u"BarcodePageAnalyzer"_s, u"VexaBarcodeParameters"_s, u"VexaForms.GlobalFormAnalyzerParams"_s}) {
        SCOPED_TRACE(className.toStdString());
        // Puts back the class removed in the round before, so that just one is absent at a time.
        RestoreClasses();
        UnregisterCreateObjectFunction(className);
        CUnicodeString text;
        // Asks for a two-dimensional type so that the switch is needed as well. A class that
        // cannot be made is passed to the caller as an exception, unlike a failed search, which is
        // logged and counts as no barcode.
        EXPECT_THROW(FindPageBarcode(-1, 0, kPage, BT_QRCode, text), CCheckException);
    }
    EXPECT_TRUE(LogText().isEmpty());
}
} // namespace
