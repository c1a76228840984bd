// Barcode search, the empty-page test and page image replacement from scripts, on drawn pages.
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/PageAnalysisTestSupport.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;
using namespace PageAnalysisTest;

namespace
{
const QString JS = u"JScript"_s;
const QString VB = u"VBScript"_s;
// JScript declarations put before a case. The loose page P3 is the batch's second child, after the
// letter. VBScript cases cannot use this text and spell out the path from Batches instead.
const QString M = u"var M = Batches.Item(0); var L = M.Children.Item(0); var P1 = L.Children.Item(0); "
                  u"var P2 = L.Children.Item(1); var P3 = M.Children.Item(1); "_s;

// The first page of the letter holds a Code 128 symbol near its top left corner, the second a QR code,
// and the loose page is white.
class ScriptPageImagesTest : public ScriptTreeTest
{
protected:
    // The base creates the pages first, because each image file is written under the Id of its
    // page.
    void SetUp() override
    {
        ScriptTreeTest::SetUp();
        Image::RegisterImageClasses();
        VexaBarcodes::RegisterBarcodeClasses();
        FormAnalyzer::RegisterFormsClasses();
        // With two-dimensional codes off by default, a plain search of the second page finds
        // nothing, and a search that names the QR type has to switch them on for itself.
        FormAnalyzer::CreateGlobalFormAnalyzerParams()->SetTwoDimensionalCodes(false);
        const CPixPtr code = WhitePage();
        symbol = AddSymbol(code.get(), ZXing::BarcodeFormat::Code128, "SEP-1", 150, 150);
        WritePageFile(first->Id, PageFileProcessed, {code.get()});
        const CPixPtr qr = WhitePage();
        AddSymbol(qr.get(), ZXing::BarcodeFormat::QRCode, "QR-2", 300, 300, 8);
        WritePageFile(second->Id, PageFileProcessed, {qr.get()});
        const CPixPtr white = WhitePage();
        WritePageFile(loose->Id, PageFileProcessed, {white.get()});
        // Each page has its own width, so the width of a replaced image tells which page was
        // taken: index 2 of this file gives 220.
        const CPixPtr a = WhitePage(200, 300), b = WhitePage(210, 300), c = WhitePage(220, 300);
        threePages = Path(u"three.tif"_s);
        WriteImageFile(threePages, {a.get(), b.get(), c.get()});
        onePage = Path(u"one.png"_s);
        // A width found in no page of the other file, so the two sources cannot be confused.
        const CPixPtr single = WhitePage(230, 300, 0);
        WriteImageFile(onePage, {single.get()});
    }

    // Makes a JScript literal without escaping anything, so the path must hold no single quote and
    // no backslash.
    static QString Quoted(const QString& path) { return u'\'' + path + u'\''; }

    CRect symbol;
    QString threePages;
    QString onePage;
};
} // namespace

// Checks what a found barcode tells a script, how the options narrow the search and which
// arguments are refused.
TEST_F(ScriptPageImagesTest, FindPageBarcodesWithAndWithoutOptions)
{
    const QString options = u"var o = NewBarcodeFindingOptions(); "_s;
    // 'Unknown' alone leaves the types open and finds the symbol; beside 'EAN13' it no longer
    // does, so the count is 0. Type names are taken in any case, as 'qrcode' shows. The VBScript
    // rectangle has Left and Right both 10, so it has no width and is refused. "SEP-11" is the
    // value "SEP-1" followed by the count 1. b.Rect === b.Rect holds only if the member hands out
    // the same object each time.
    RunCases(
        NewRun(),
        {
            {JS,
             M + u"var f = FindPageBarcodes(P1); var b = f.Item(0); "
                 u"r = [f.Count, b.value, b.Type, b.Orientation, b.Rect.Left < b.Rect.Right, b.Rect === b.Rect].join()"_s,
             u"1,SEP-1,Code128,LeftToRight,true,true"_s},
            {JS, M + options + u"o.Types.Add('EAN13'); r = FindPageBarcodes(P1, o).Count"_s, u"0"_s},
            {JS, M + options + u"o.Types.Add('Unknown'); r = FindPageBarcodes(P1, o).Count"_s, u"1"_s},
            {JS, M + options + u"o.Types.Add('Unknown'); o.Types.Add('EAN13'); r = FindPageBarcodes(P1, o).Count"_s,
             u"0"_s},
            {JS,
             M + options +
                 u"o.Types.Add('code128'); o.Orientations.Add('RightToLeft'); r = FindPageBarcodes(P1, o).Count"_s,
             u"0"_s},
            {JS, M + options + u"o.Types.Add('QR'); FindPageBarcodes(P1, o)"_s,
             ScriptError(u"ERR_PY_SCRIPT_BAD_BARCODE_TYPE"_s)},
            {JS, M + options + u"o.Orientations.Add('Up'); FindPageBarcodes(P1, o)"_s,
             ScriptError(u"ERR_PY_SCRIPT_BAD_BARCODE_ORIENTATION"_s)},
            // The two-dimensional codes are read when asked for by name.
            {JS, M + u"r = FindPageBarcodes(P2).Count"_s, u"0"_s},
            {JS,
             M + options +
                 u"o.Types.Add('qrcode'); var f = FindPageBarcodes(P2, o); r = f.Item(0).value + f.Item(0).Type"_s,
             u"QR-2QRCode"_s},
            {VB,
             u"Set o = NewBarcodeFindingOptions()\no.Rect.Left = 10\no.Rect.Top = 10\no.Rect.Right = 10\n"
             u"o.Rect.Bottom = 50\nFindPageBarcodes Batches(0).Children(0).Children(0), o"_s,
             ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {QString()})},
            // A region away from the symbol finds nothing; the found list outlives its page.
            {JS,
             M + options +
                 u"o.Rect.Left = 0; o.Rect.Top = 900; o.Rect.Right = 1240; o.Rect.Bottom = 1754; "
                 u"r = FindPageBarcodes(P1, o).Count"_s,
             u"0"_s},
            {JS, M + u"FindPageBarcodes(P1).Item(1)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {JS, M + u"FindPageBarcodes(L)"_s, ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {JS, u"FindPageBarcodes(null)"_s, ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {u"0"_s})},
            {JS, M + u"var f = FindPageBarcodes(P1); DeleteItem(P1); r = f.Item(0).value + f.Count"_s, u"SEP-11"_s},
        });
    // The page stays in the tree without its file, so both calls must report the deleted file and
    // not an empty page or an empty list.
    QFile::remove(GetWorkspaceItemFilePath(loose->Id, PageFileProcessed));
    RunCases(
        NewRun(),
        {{JS, u"FindPageBarcodes(Batches.Item(0).Children.Item(1))"_s, ScriptError(u"ERR_PY_PAGE_FILE_DELETED"_s)},
         {JS, u"DetectPageEmpty(Batches.Item(0).Children.Item(1))"_s, ScriptError(u"ERR_PY_PAGE_FILE_DELETED"_s)}});
}

// The same page can be empty or not depending on the options, so most cases run on the first page
// with its single symbol.
TEST_F(ScriptPageImagesTest, DetectPageEmptyTakesTheKernelRectangleAsThePartToTest)
{
    // Options apply their limits as they are: -1 leaves a criterion out.
    const QString options =
        u"var o = NewEmptyPageDetectionOptions(); o.MaxBarcodesCount = 0; o.MaxBlackSquaresCount = 0; "
        u"o.MaxTextObjectsCount = 0; "_s;
    // Fresh options and no options differ: the page with the symbol is empty under
    // NewEmptyPageDetectionOptions() but not when the argument is left out. The VBScript Not shows
    // that the answer is a real Boolean, since Not on the number 1 would give -2. The symbol
    // starts near 150, 150: the part from Top 600 misses it, the part from 100, 100 to 900, 500
    // takes it in.
    RunCases(NewRun(),
             {
                 {JS, M + u"r = [DetectPageEmpty(P3), DetectPageEmpty(P1)].join()"_s, u"true,false"_s},
                 {VB, u"r = Not DetectPageEmpty(Batches(0).Children(1))"_s, u"False"_s},
                 // The symbol lies in the top quarter: the lower part of the page is empty, a part around it is not.
                 {JS,
                  M + options +
                      u"var k = o.KernelRect; k.Left = 0; k.Top = 600; k.Right = 1240; k.Bottom = 1754; "
                      u"r = DetectPageEmpty(P1, o)"_s,
                  u"true"_s},
                 {JS,
                  M + options +
                      u"var k = o.KernelRect; k.Left = 100; k.Top = 100; k.Right = 900; k.Bottom = 500; "
                      u"r = DetectPageEmpty(P1, o)"_s,
                  u"false"_s},
                 {JS, M + u"r = DetectPageEmpty(P1, NewEmptyPageDetectionOptions())"_s, u"true"_s},
                 {JS, M + u"DetectPageEmpty(M)"_s, ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
             });
}

// Refused calls come first, then two replacements, then their undoing, so each part starts from
// the state the one before it left.
TEST_F(ScriptPageImagesTest, SetPageImageTakesOnePageOfAFileAsOneUndoStep)
{
    // The Id changes when the image is replaced, so comparing it shows whether a call touched the
    // page.
    const int32_t before = first->Id;
    // Page indexes start at 0: index 1 is already past the single page of one file, and 3 is past
    // the three pages of the other. A file that does not exist is reported as a bad image format.
    RunCases(NewRun(), {
                           {JS, M + u"SetPageImage(P1, "_s + Quoted(onePage) + u", 1)"_s,
                            ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
                           {JS, M + u"SetPageImage(P1, "_s + Quoted(threePages) + u", 3)"_s,
                            ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
                           {JS, M + u"SetPageImage(P1, "_s + Quoted(Path(u"absent.tif"_s)) + u")"_s,
                            ScriptError(u"ERR_PY_SCRIPT_BAD_IMAGE_FILE_FORMAT"_s)},
                           {JS, M + u"SetPageImage(L, "_s + Quoted(onePage) + u")"_s,
                            ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
                       });
    EXPECT_EQ(first->Id, before);
    // SetUp cleared the undo stack, so anything to undo here would come from a refused call.
    EXPECT_FALSE(workspace->UndoStack.CanUndo());
    // VBScript needs double quotes round the path, which is why Quoted is not used.
    RunCases(NewRun(),
             {{VB, u"SetPageImage Batches(0).Children(0).Children(0), \""_s + threePages + u"\", 2"_s, u""_s}});
    EXPECT_NE(first->Id, before);
    EXPECT_EQ(first->RawIndex, 2);
    EXPECT_EQ(first->SourceInfo, CPageSourceInfo(threePages, 2));
    // 220 is the width of the third page, so index 2 took the right image and not just the right
    // number.
    EXPECT_EQ(first->GetImage()->GetImageInfo().Width, 220);
    // The index is left out, which takes the file's only page. The code never sets r, so JScript
    // answers "undefined".
    RunCases(NewRun(), {{JS, M + u"SetPageImage(P3, "_s + Quoted(onePage) + u")"_s, u"undefined"_s}});
    EXPECT_EQ(loose->RawId, -1);
    EXPECT_EQ(loose->GetImage()->GetImageInfo().Width, 230);
    // One undo for each of the two replacements: the first takes back the loose page, the second
    // the first page. Had a call left more than one step, the old Id would not be back after two.
    workspace->UndoStack.Undo();
    workspace->UndoStack.Undo();
    EXPECT_EQ(first->Id, before);
    // The path and page are the same as those accepted for P3 above, so the refusal comes from the
    // batch's export stage.
    batch->SetExportStage(ExportStage::Process);
    RunCases(NewRun(), {{JS, M + u"SetPageImage(P1, "_s + Quoted(onePage) + u")"_s,
                         ScriptError(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s)}});
}
