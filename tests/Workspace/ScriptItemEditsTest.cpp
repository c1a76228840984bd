// Adding and deleting items from scripts, with the event scripts of the batch type running for real.
#include "Workspace/PageAnalysisTestSupport.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;

namespace
{
const QString JS = u"JScript"_s;
const QString VB = u"VBScript"_s;
// Put before a JScript case, this finds the first batch, its document and the document's first
// page. The items are looked up anew for each case, so after a deletion P1 can be another page.
const QString M = u"var M = Batches.Item(0); var L = M.Children.Item(0); var P1 = L.Children.Item(0); "_s;

// The tree of ScriptTreeTest, three-page and one-page image files, and the script host registered, so
// that the unsorted batch type's event scripts run when the items change.
class ScriptItemEditsTest : public ScriptTreeTest
{
protected:
    void SetUp() override
    {
        ScriptTreeTest::SetUp();
        Image::RegisterImageClasses();
        using namespace PageAnalysisTest;
        const CPixPtr a = WhitePage(200, 300), b = WhitePage(210, 300), c = WhitePage(220, 300);
        threePages = Path(u"three.tif"_s);
        WriteImageFile(threePages, {a.get(), b.get(), c.get()});
        // A text file, for the case where AddPages must report a file it cannot read as an image.
        notAnImage = Path(u"notes.txt"_s);
        WriteFile(notAnImage, "not an image");
    }
    // The unsorted type runs the JScript text on the event.
    void SetEventScript(int32_t event, const QString& text)
    {
        // The empty UID finds the unsorted type. The script's name is made from the event number,
        // so scripts for different events get different names.
        AddBatchTypeScript(*workspace->BatchTypes.FindByUID({}), u"On"_s + QString::number(event), event, text);
    }

    // Makes a JScript string literal. The path goes in unescaped, so it must hold no quote or
    // backslash.
    QString Quoted(const QString& path) const { return u'\'' + path + u'\''; }

    CRegisteredScriptHost host;
    QString threePages;
    QString notAnImage;
    // Tests that run event scripts expect this list to stay empty at the end.
    RecordingWarningSink warnings;
};

// Takes the reason from the workspace's own check, so the expected error follows the wording of
// that check. The 91 letters are too many for a batch, though the AddDocument test shows that a
// document takes them.
QString NameError()
{
    CUnicodeString reason;
    CWorkspace::CheckItemName(QString(91, u'b'), true, reason);
    return ScriptError(u"ERR_PY_FROM_STRING"_s, {reason});
}
} // namespace

TEST_F(ScriptItemEditsTest, AddBatchPlacesNamesAndRefuses)
{
    // The cases build on each other from two batches. A null neighbour puts the new batch first
    // (index 0, count 3), a given batch puts it right after that one (index 2), and the VBScript
    // case makes the fifth. "mail" is accepted and "Mail" refused, so the name check tells case
    // apart. For a null type only the failure is checked, not its message.
    RunCases(
        NewRun(),
        {
            {JS, u"AddBatch(Batches.Item(0).Children.Item(0), 'x', BatchTypes.Item(0))"_s,
             ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {JS,
             u"var b = AddBatch(null, '', BatchTypes.Item(0)); r = [b.index, b.Name.length > 0, Batches.Count].join()"_s,
             u"0,true,3"_s},
            {JS, u"var b = AddBatch(Batches.Item(1), 'New', BatchTypes.Item(0)); r = b.index + b.Name"_s, u"2New"_s},
            {VB, u"Set b = AddBatch(Nothing, \"mail\", BatchTypes(0))\nr = b.Name & Batches.Count"_s, u"mail5"_s},
            {JS, u"AddBatch(null, 'Mail', BatchTypes.Item(0))"_s, ScriptError(u"ERR_PY_ITEM_NAME_IS_BAD"_s)},
            {JS, u"AddBatch(null, '"_s + QString(91, u'b') + u"', BatchTypes.Item(0))"_s, NameError()},
            {JS, u"r = 'refused'; try { AddBatch(null, 'y', null); r = 'made' } catch (e) {}"_s, u"refused"_s},
        });
    // The refused calls left no batch behind.
    EXPECT_EQ(workspace->GetBatchCount(), 5);
    // A drag in progress blocks changes from scripts.
    workspace->SetDragInProgress(true);
    RunCases(NewRun(),
             {{JS, u"AddBatch(null, 'z', BatchTypes.Item(0))"_s, ScriptError(u"ERR_PY_MODIFYING_FORBIDDEN"_s)}});
}

TEST_F(ScriptItemEditsTest, AddDocumentSplitsAtThePage)
{
    // "Second11" is the name, one child and index 1: the second page left the letter for a new
    // document right after it. The loose page is then M's child 2, and a document made from it may
    // have a name of 91 letters but not the name "Letter", already in use.
    RunCases(
        NewRun(),
        {
            {JS, M + u"var d = AddDocument(L.Children.Item(1), 'Second'); r = d.Name + d.Children.Count + d.index"_s,
             u"Second11"_s},
            {JS, M + u"AddDocument(M, '')"_s, ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {JS, M + u"AddDocument(null, '')"_s, ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {u"0"_s})},
            {JS, M + u"AddDocument(M.Children.Item(2), 'Letter')"_s, ScriptError(u"ERR_PY_ITEM_NAME_IS_BAD"_s)},
            {JS, M + u"r = AddDocument(M.Children.Item(2), '"_s + QString(91, u'd') + u"').Name.length"_s, u"91"_s},
        });
    // Brackets hold the pages of a document; %3 is the long name.
    EXPECT_EQ(
        Tree(batch),
        u"Letter[p%1] Second[p%2] %3[p%4]"_s.arg(first->Id).arg(second->Id).arg(QString(91, u'd')).arg(loose->Id));
    // Each document is one undo step.
    workspace->UndoStack.Undo();
    workspace->UndoStack.Undo();
    // Two undo steps are enough to restore the tree, so the refused calls recorded none.
    EXPECT_EQ(Tree(batch), u"Letter[p%1 p%2] p%3"_s.arg(first->Id).arg(second->Id).arg(loose->Id));
}

TEST_F(ScriptItemEditsTest, AddPagesGivesThePagesOfTheFileInOrder)
{
    const QString file = Quoted(threePages);
    // With true the pages go inside the document, before its two old ones: indexes 0, 1, 2 and
    // five children. Without the argument they follow a page, or go into a batch. A batch refuses
    // false and a page refuses true, as pages cannot stand beside a batch or inside a page. In the
    // last case the leading '' joins the two counts as text, "33", instead of adding them to 6.
    RunCases(
        NewRun(),
        {
            {JS,
             M + u"var ps = AddPages("_s + file +
                 u", L, true); "
                 u"r = [ps.Count, ps.Item(0).index, ps.Item(1).index, ps.Item(2).index, L.Children.Count].join()"_s,
             u"3,0,1,2,5"_s},
            {VB,
             u"Set P = Batches(0).Children(1)\nSet ps = AddPages(\""_s + threePages +
                 u"\", P)\nr = ps.Count & (ps(0).Prev Is P)"_s,
             u"3True"_s},
            {JS, M + u"AddPages("_s + file + u", M, false)"_s, ScriptError(u"ERR_PY_INVALID_INSIDE_ARGUMENT"_s)},
            {JS, M + u"AddPages("_s + file + u", P1, true)"_s, ScriptError(u"ERR_PY_INVALID_INSIDE_ARGUMENT"_s)},
            {JS, M + u"AddPages("_s + file + u", null)"_s, ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {u"0"_s})},
            // The image library says why a file cannot be added.
            {JS,
             M + u"try { AddPages("_s + Quoted(notAnImage) +
                 u", M) } catch (e) { r = e.message.indexOf('notes.txt') > 0 }"_s,
             u"true"_s},
            {JS,
             u"var ps = AddPages("_s + file +
                 u", Batches.Item(1)); r = '' + ps.Count + Batches.Item(1).Children.Count"_s,
             u"33"_s},
        });
    batch->SetExportStage(ExportStage::Process);
    RunCases(NewRun(),
             {{JS, M + u"AddPages("_s + file + u", L, true)"_s, ScriptError(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s)}});
}

TEST_F(ScriptItemEditsTest, APageAddedScriptThatMovesPagesNeverChangesWhatAddPagesGives)
{
    // Each new page but the first gets the loose page put right before it.
    SetEventScript(ScriptEvent::OnPageAdded,
                   u"var p = ScriptItems.Item(0); var c = Batches.Item(0).Children; var last = c.Item(c.Count - 1);\n"
                   u"if (last.IsPage && p.Prev !== null) last.Move(p.Prev, false);"_s);
    // At the second new page, the loose page is the batch's last child and moves behind the first
    // new page. After that the last child is the letter, not a page, so the third moves nothing.
    // The order is first, loose, second, third, and ps must hold the three new pages, not whatever
    // stands at their positions.
    RunCases(NewRun(), {
                           {JS,
                            M + u"var loose = M.Children.Item(1); var ps = AddPages("_s + Quoted(threePages) +
                                u", L, true); "
                                u"r = [ps.Count, ps.Item(0) !== loose, ps.Item(1) !== loose, ps.Item(2) !== loose, "
                                u"ps.Item(1).Prev === loose, ps.Item(0).Next === loose].join()"_s,
                            u"3,true,true,true,true,true"_s},
                       });
    EXPECT_EQ(warnings.warnings, QStringList());
}

TEST_F(ScriptItemEditsTest, DeleteItemAsksTheDeletingScript)
{
    // The script refuses by setting Result.Succeeded to false, and its message "kept" becomes the
    // error of DeleteItem. It refuses only for the batch "Fax".
    SetEventScript(
        ScriptEvent::OnBatchItemDeleting,
        u"if (ScriptItems.Item(0).Name == 'Fax') { Result.Succeeded = false; Result.ErrorMessage = 'kept'; }"_s);
    // Each case starts from what the last one left. P2 was fetched before P1 was deleted and still
    // reports its new index, 0. An emptied batch stays, unlike an emptied document: M loses its
    // last page and can still be deleted by the final case.
    RunCases(NewRun(),
             {
                 {JS, M + u"var P2 = L.Children.Item(1); DeleteItem(P1); r = [P2.index, L.Children.Count].join()"_s,
                  u"0,1"_s},
                 // The last page of a document takes the document with it.
                 {JS, M + u"DeleteItem(P1); r = [M.Children.Count, M.Children.Item(0).IsPage].join()"_s, u"1,true"_s},
                 {JS, u"var F = Batches.Item(1); DeleteItem(F)"_s, ScriptError(u"ERR_PY_FROM_STRING"_s, {u"kept"_s})},
                 {JS, u"r = Batches.Count"_s, u"2"_s},
                 {JS, u"var P = Batches.Item(0).Children.Item(0); DeleteItem(P); DeleteItem(P)"_s,
                  ScriptError(u"ERR_PY_OBJECT_DELETED"_s)},
                 {JS, u"DeleteItem(null)"_s, ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {u"0"_s})},
                 {JS, u"DeleteItem(Batches.Item(0)); r = Batches.Count + Batches.Item(0).Name"_s, u"1Fax"_s},
             });
    EXPECT_EQ(warnings.warnings, QStringList());
}

TEST_F(ScriptItemEditsTest, LockedOrExportingItemsAreNotDeleted)
{
    // A lock on one page also protects the document that holds it.
    first->Lock();
    RunCases(NewRun(), {{JS, M + u"DeleteItem(L)"_s, ScriptError(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s)},
                        {JS, M + u"DeleteItem(P1)"_s, ScriptError(u"ERR_PY_REMOVING_LOCKED_ITEMS"_s)}});
    // The lock is released first, so that the next refusal can come only from the export.
    first->Unlock();
    batch->SetExportStage(ExportStage::Process);
    RunCases(NewRun(), {{VB, u"DeleteItem Batches(0).Children(0)"_s, ScriptError(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s)}});
    EXPECT_EQ(Tree(batch), u"Letter[p%1 p%2] p%3"_s.arg(first->Id).arg(second->Id).arg(loose->Id));
}

TEST_F(ScriptItemEditsTest, WhileBatchTypesAreLockedABatchOfAnUnknownTypeTakesNoPages)
{
    // The type {gone} does not exist. The batch is appended after the two of the tree, which makes
    // it Batches.Item(2).
    auto* old = new CBatch(workspace->AllocateBatchItemID(), u"{gone}"_s, u"Old"_s, {}, 2, -1, false, {});
    workspace->AppendChild(old);
    workspace->RegisterBatch(old);
    old->UpdateTypeExists();
    applicationShell.batchTypesLocked = true;
    // Kept as a bare expression, so the same call can be run alone now and read for its Count
    // later.
    const QString add = u"AddPages("_s + Quoted(threePages) + u", Batches.Item(2))"_s;
    RunCases(NewRun(), {{JS, add, ScriptError(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s)},
                        {JS, u"SendToFolder(Batches.Item(2))"_s, ScriptError(u"ERR_PY_UNAVAILABLE_FOR_OPERATOR"_s)}});
    // With the batch types unlocked the same call succeeds, so the unknown type alone does not
    // stop it.
    applicationShell.batchTypesLocked = false;
    RunCases(NewRun(), {{JS, u"r = "_s + add + u".Count"_s, u"3"_s}});
}
