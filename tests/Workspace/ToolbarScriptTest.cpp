// A toolbar script does the work of a scanning station: it makes a batch of a file's pages, turns them,
// reads their barcodes, starts a document at each barcode and exports the batch.
#include "Platform/Objects/CheckedCast.h"
#include "Workspace/PageAnalysisTestSupport.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;
using namespace PageAnalysisTest;

namespace
{
// A page with a barcode opens a document named after the first value found. A page without one is
// moved to the last child of the document opened before it, or left where AddPages put it while
// doc is still null. For the four test sheets, passes 0 and 2 open DOC-A and DOC-B, and passes 1
// and 3 move the plain pages.
const QString kJScript = uR"(
var b = AddBatch(null, 'Scanned', CurrentBatchType);
var pages = AddPages(ScriptEnvInfo, b);
var o = NewBarcodeFindingOptions();
o.Types.Add('Code128');
var doc = null;
for (var i = 0; i < pages.Count; i++) {
    var p = pages.Item(i);
    p.Rotate(90);
    var found = FindPageBarcodes(p, o);
    if (found.Count > 0)
        doc = AddDocument(p, found.Item(0).value);
    else if (doc !== null)
        p.Move(doc.Children.Item(doc.Children.Count - 1), false);
}
Send(b);
)"_s;

// Takes the same steps in the forms peculiar to this language: For Each over the page list,
// found(0) instead of Item(0), Nothing instead of null. One set of expectations checks both
// scripts, so a change to the steps of one must be made in the other too.
const QString kVBScript = uR"(
Set b = AddBatch(Nothing, "Scanned", CurrentBatchType)
Set pages = AddPages(ScriptEnvInfo, b)
Set o = NewBarcodeFindingOptions()
o.Types.Add "Code128"
Set doc = Nothing
For Each p In pages
    p.Rotate 90
    Set found = FindPageBarcodes(p, o)
    If found.Count > 0 Then
        Set doc = AddDocument(p, found(0).value)
    ElseIf Not doc Is Nothing Then
        p.Move doc.Children(doc.Children.Count - 1), False
    End If
Next
Send b
)"_s;

class ToolbarScriptTest : public ScriptObjectsTest
{
protected:
    void SetUp() override
    {
        ScriptObjectsTest::SetUp();
        Image::RegisterImageClasses();
        VexaBarcodes::RegisterBarcodeClasses();
        FormAnalyzer::RegisterFormsClasses();
        // Separator sheets with a barcode, each followed by a page of the document.
        const CPixPtr a = WhitePage(), b = WhitePage(), c = WhitePage(), d = WhitePage();
        // The script uses the symbol's text as the document name, so these two strings come back
        // as the names that the test expects.
        AddSymbol(a.get(), ZXing::BarcodeFormat::Code128, "DOC-A", 150, 150);
        AddSymbol(c.get(), ZXing::BarcodeFormat::Code128, "DOC-B", 150, 150);
        // A bar gives the page content but no symbol, so the script finds no barcode and takes its
        // Move branch.
        FillRect(b.get(), {100, 900, 900, 960});
        FillRect(d.get(), {100, 900, 900, 960});
        file = Path(u"stack.tif"_s);
        // The order of the list is the page order in the file, and the sorting depends on it.
        WriteImageFile(file, {a.get(), b.get(), c.get(), d.get()});
    }

    // Runs the type's named script as the toolbar does: with the selection, its failure kept silent here.
    bool RunToolbarScript(const QString& name, const QString& info, CUnicodeString& message)
    {
        // The current type must be in the list and hold a script of this name, since both lookups
        // are used without a check.
        const CBatchType& type = *workspace->BatchTypes.FindByUID(workspace->GetCurrentBatchTypeUID());
        const int32_t index = type.Scripts.IndexOfName(name);
        CWorkspaceItemArray selection;
        workspace->GetSelection(selection);
        // The info text carries the path of the image file, which the script hands to AddPages as
        // ScriptEnvInfo.
        return workspace->RunScript(type.Scripts[index], type.Scripts[0], ScriptEvent::None, info, selection, true,
                                    message);
    }

    CRegisteredScriptHost host;
    RecordingWarningSink warnings;
    QString file;
};
} // namespace

TEST_F(ToolbarScriptTest, MakesSortsAndExportsABatchInEachLanguage)
{
    for (const auto& [language, text] :
         {std::pair{ScriptLanguage::JavaScript, kJScript}, std::pair{ScriptLanguage::VBScript, kVBScript}}) {
        SCOPED_TRACE(language);
        // Starts each language from a fresh workspace, so the batch made by the first pass cannot
        // satisfy the checks of the second.
        Restart();
        AddBatchTypeScript(*workspace->BatchTypes.FindByUID({}), u"Sort"_s, ScriptEvent::None, text, language);
        CUnicodeString message;
        ASSERT_TRUE(RunToolbarScript(u"Sort"_s, file, message)) << message.toStdString();

        // The script adds its batch with no predecessor, which puts it at the front of the
        // workspace.
        CBatch* made = CheckedCast<CBatch>(workspace->First());
        ASSERT_EQ(made->GetName(), u"Scanned"_s);
        QStringList documents;
        int32_t pages = 0;
        for (const CWorkspaceItem* child = made->First(); child; child = child->Next()) {
            // The type is joined to the name so that a page left directly under the batch would
            // show up as an extra entry.
            documents << child->GetName() + u'/' + QString::number(child->GetType());
            for (const CWorkspaceItem* page = child->First(); page; page = page->Next(), ++pages) {
                // Turned a quarter: the portrait sheets lie on their side.
                const Image::CImageInfo info =
                    CheckedCast<CPage>(const_cast<CWorkspaceItem*>(page))->GetImage()->GetImageInfo();
                EXPECT_GT(info.Width, info.Height);
            }
        }
        const QString document = QString::number(ItemType::Document);
        EXPECT_EQ(documents, QStringList({u"DOC-A/"_s + document, u"DOC-B/"_s + document}));
        EXPECT_EQ(pages, 4);
        EXPECT_EQ(applicationShell.exports, QStringList({u"Scanned:0:0"_s}));
        // The recorded exports outlive the restart, so the second language would otherwise find
        // two entries.
        applicationShell.exports.clear();
        // The script's work reached the workspace file.
        EXPECT_TRUE(SavedWorkspace().contains(u"DOC-B"_s));
        EXPECT_EQ(warnings.warnings, QStringList());
    }
}
