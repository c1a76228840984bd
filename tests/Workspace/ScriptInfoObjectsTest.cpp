/*
 * Runs short scripts against the batch, document, page and source info objects, compares what they
 * return with expected text or a script error, then looks at the C++ items and the undo stack for
 * what really changed. The cases of a test share one workspace, so a later case sees what an
 * earlier one wrote and their order matters. A common script prefix gives the items of the tree
 * short names.
 */
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;

namespace
{
// The tree of ScriptTreeTest, with one page in the batch "Fax".
class ScriptInfoObjectsTest : public ScriptTreeTest
{
protected:
    void SetUp() override
    {
        // The base has to build the tree first, because fax must exist before it can be given a
        // page.
        ScriptTreeTest::SetUp();
        faxPage = NewPageWithFile(fax);
    }

    CPage* faxPage = nullptr;
};

// Put before a case, this finds M (the first batch), L (its document), P1 (the first page of L), G
// (the page directly under M) and F (the page in the second batch). F relies on the page made in
// SetUp.
const QString B =
    u"var M = Batches.Item(0); var B = M.BatchInfo; var L = M.Children.Item(0); var D = L.DocumentInfo; "
    u"var P1 = L.Children.Item(0); var G = M.Children.Item(1); var F = Batches.Item(1).Children.Item(0); "_s;
} // namespace

TEST_F(ScriptInfoObjectsTest, BatchAndDocumentInfo)
{
    // Outside the export events B.ResultPath reads this stored result, and the later write to it
    // is refused.
    batch->ExportResult = u"/out/mail"_s;
    RunCases(
        NewRun(),
        {
            {u"JScript"_s,
             B + u"r = [B.Priority, B.PageCount, Batches.Item(1).BatchInfo.PageCount, B.ResultPath, B.ExportError === ''].join()"_s,
             u"0,3,1,/out/mail,true"_s},
            {u"JScript"_s, B + u"B.Priority = 0"_s, u"undefined"_s},
        });
    // Writing the priority the batch already had, 0, leaves no undo step.
    EXPECT_FALSE(workspace->UndoStack.CanUndo());
    RunCases(
        NewRun(),
        {
            {u"JScript"_s, B + u"B.Priority = 2; r = B.Priority"_s, u"2"_s},
            {u"JScript"_s, B + u"B.Priority = 3"_s, ScriptError(u"ERR_PY_PRIORITY_VALUE_INCORRECT"_s)},
            {u"JScript"_s, B + u"B.Priority = -3"_s, ScriptError(u"ERR_PY_PRIORITY_VALUE_INCORRECT"_s)},
            {u"JScript"_s, B + u"B.ResultPath = 'x'"_s, ScriptError(u"ERR_PY_SCRIPT_CHANGE_EXPORT_RESULT_FAILED"_s)},
            {u"JScript"_s, B + u"D.Priority = -2; D.Barcode = 'B1'; r = D.Priority + D.Barcode"_s, u"-2B1"_s},
            {u"JScript"_s, B + u"D.Priority = 5"_s, ScriptError(u"ERR_PY_PRIORITY_VALUE_INCORRECT"_s)},
            {u"JScript"_s, B + u"D.Barcode = 'B1'; D.Priority = -2"_s, u"undefined"_s},
            {u"JScript"_s, B + u"D.Barcode = ''; r = D.Barcode.length"_s, u"0"_s},
        });
    // The stored priority is the script's value plus 2: script 2 is stored as 4 and script -2 as
    // 0. The values 3, -3 and 5 were refused and changed nothing.
    EXPECT_EQ(batch->GetPriority(), 4);
    EXPECT_EQ(letter->GetPriority(), 0);
    // Four steps were recorded: batch priority, document priority, barcode B1, barcode emptied.
    // Writing the same B1 and -2 a second time added none. The first undo therefore brings B1
    // back, and the next three return to an empty barcode and the stored priority 2, which is 0
    // for a script.
    workspace->UndoStack.Undo();
    EXPECT_EQ(letter->GetBarcode(), u"B1"_s);
    workspace->UndoStack.Undo();
    workspace->UndoStack.Undo();
    workspace->UndoStack.Undo();
    EXPECT_EQ(letter->GetBarcode(), QString());
    EXPECT_EQ(batch->GetPriority(), 2);
    EXPECT_FALSE(workspace->UndoStack.CanUndo());

    // During the export the document is closed to changes as well as the batch itself.
    batch->SetExportStage(ExportStage::Process);
    RunCases(NewRun(), {
                           {u"JScript"_s, B + u"B.Priority = 1"_s, ScriptError(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s)},
                           {u"JScript"_s, B + u"D.Barcode = 'no'"_s, ScriptError(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s)},
                       });
}

TEST_F(ScriptInfoObjectsTest, ExportEventsShowTheirResultPathErrorAndExportedMarks)
{
    // The run below belongs to task 42, named by the number in "Folder 42". The mark is set on the
    // letter alone, yet P1, the page inside it, must read as exported too.
    batch->SetExportStage(ExportStage::Process);
    letter->SetExportedByTask(42, true);
    const CPtr<CWorkspaceScriptObject> exporting =
        NewRun(ScriptEvent::OnBatchExporting, u"Folder 42"_s, {batch}, u"disk full"_s);
    // The path is set after the run was made, so the script must read it from this shared object
    // when asked.
    resultPath->Path = u"/out/first"_s;
    RunCases(
        exporting,
        {
            {u"JScript"_s, B + u"r = B.ResultPath + ':' + B.ExportError"_s, u"/out/first:disk full"_s},
            {u"JScript"_s, B + u"B.ResultPath = '/out/second'; r = B.ResultPath"_s, u"/out/second"_s},
            {u"JScript"_s, B + u"r = [M.IsExported, L.IsExported, P1.IsExported, G.IsExported].join()"_s,
             u"false,true,true,false"_s},
            {u"JScript"_s,
             B + u"G.IsExported = true; L.IsExported = 0; r = [L.IsExported, P1.IsExported, G.IsExported].join()"_s,
             u"false,false,true"_s},
            {u"JScript"_s, B + u"M.IsExported = true"_s, ScriptError(u"ERR_PY_SCRIPT_CHANGE_EXPORTED_FAILED"_s)},
            {u"JScript"_s, B + u"F.IsExported = true"_s, ScriptError(u"ERR_PY_SCRIPT_CHANGE_EXPORTED_FAILED"_s)},
            {u"JScript"_s, u"var x = Batches.Item(1).BatchInfo; r = x.ResultPath + x.ExportError"_s, u""_s},
        });
    // The script's writes land in the objects behind it: the second path, a mark for task 42 on
    // the loose page, and none on the letter after IsExported = 0.
    EXPECT_EQ(resultPath->Path, u"/out/second"_s);
    EXPECT_TRUE(loose->IsExportedByTask(42));
    EXPECT_FALSE(letter->IsExportedByTask(42));

    // Once the batch is exported the path and the marks can still be read, but no longer changed.
    // The mark is now looked up under task 17.
    const CPtr<CWorkspaceScriptObject> exported = NewRun(ScriptEvent::OnBatchExported, u"17"_s, {batch}, {});
    resultPath->Path = u"/out/done"_s;
    loose->SetExportedByTask(17, true);
    RunCases(
        exported,
        {
            {u"JScript"_s, B + u"r = B.ResultPath + ':' + G.IsExported"_s, u"/out/done:true"_s},
            {u"JScript"_s, B + u"B.ResultPath = 'x'"_s, ScriptError(u"ERR_PY_SCRIPT_CHANGE_EXPORT_RESULT_FAILED"_s)},
            {u"JScript"_s, B + u"G.IsExported = false"_s, ScriptError(u"ERR_PY_SCRIPT_CHANGE_EXPORTED_FAILED"_s)},
        });
    EXPECT_EQ(exported->GetExportTaskID(), 17);
    // A run without an export event has no task to name, so asking for it throws.
    EXPECT_THROW(NewRun()->GetExportTaskID(), CInternalError);

    // Outside the events, a partly exported batch shows the reason of its current task.
    CExportTask task;
    task.TaskID = 9;
    task.Reason = u"half done"_s;
    batch->PartlyExportTasks.Change([&](auto& v) { v.Add(task); });
    batch->SetExportStage(ExportStage::PartlyExported);
    RunCases(NewRun(), {{u"JScript"_s, B + u"r = B.ExportError"_s, u"half done"_s}});
    // P1 lost its mark for task 42 above and still reads as exported here, so outside the events
    // the finished stage decides. The error text is empty again.
    batch->SetExportStage(ExportStage::Complete);
    RunCases(NewRun(),
             {{u"JScript"_s, B + u"r = [M.IsExported, P1.IsExported, B.ExportError].join()"_s, u"true,true,"_s}});
}

TEST_F(ScriptInfoObjectsTest, PageInfoAndSourceInfo)
{
    first->IsGeometryKnown = true;
    first->ImageRect = QRect(0, 0, 100, 50);
    first->XResolution = 300;
    // One stored path is shown to scripts in two parts: "/scans/in.tif" gives Path "/scans/", with
    // its closing slash, and File "in.tif".
    first->SourceInfo = CPageSourceInfo(u"/scans/in.tif"_s, 3);
    RunCases(
        NewRun(),
        {
            // The page's file holds no image: the known geometry is read without opening it.
            {u"JScript"_s, B + u"var I = P1.PageInfo; r = [I.Width, I.Height, I.Resolution].join()"_s, u"100,50,300"_s},
            {u"JScript"_s,
             B + u"var S = P1.PageInfo.SourceInfo; r = [S.Path, S.File, S.FilePageIndex, S.Details === ''].join()"_s,
             u"/scans/,in.tif,3,true"_s},
            {u"JScript"_s,
             B + u"var S = P1.PageInfo.SourceInfo; S.FilePageIndex = -5; S.Details = ''; S.Path = '/moved/'; "
                 u"r = S.FilePageIndex + S.Path"_s,
             u"-5/moved/"_s},
            {u"JScript"_s, B + u"P1.PageInfo.SourceInfo.FilePageIndex = 7"_s, u"undefined"_s},
        });
    // Source info edits mark the page as modified but cannot be undone.
    EXPECT_TRUE(first->Modified);
    EXPECT_FALSE(workspace->UndoStack.CanUndo());
    // Saving and opening again shows that the edits were stored. Path was replaced by "/moved/"
    // while the file name stayed, and the last index written was 7, hence "/moved/in.tif7".
    workspace->Save();
    Open();
    RunCases(NewRun(), {{u"JScript"_s, B + u"var S = P1.PageInfo.SourceInfo; r = S.Path + S.File + S.FilePageIndex"_s,
                         u"/moved/in.tif7"_s}});
}

TEST_F(ScriptInfoObjectsTest, SelectingFromAScript)
{
    // The first page is selected beforehand, so IsSelected = true in the first case must leave the
    // count at 1 and not add the page twice.
    workspace->SelectItem(first, false, false);
    // The value -1 selects and 1 deselects: the second page raises the count to 2, then P1 = 1
    // lowers it to 1 and P1 reads false.
    RunCases(NewRun(),
             {
                 {u"JScript"_s, B + u"P1.IsSelected = true; r = Selection.Count"_s, u"1"_s},
                 {u"JScript"_s,
                  B + u"L.Children.Item(1).IsSelected = -1; r = Selection.Count + ':' + Selection.Item(1).IsSelected"_s,
                  u"2:true"_s},
                 {u"JScript"_s, B + u"P1.IsSelected = 1; r = Selection.Count + ':' + P1.IsSelected"_s, u"1:false"_s},
             });
    // Deselecting the page does not take the focus from it.
    EXPECT_EQ(workspace->GetFocusItem(), first);
    // While the callback reports busy, even selecting an item is refused.
    callback.busy = true;
    RunCases(NewRun(), {{u"JScript"_s, B + u"P1.IsSelected = true"_s, ScriptError(u"ERR_PY_MODIFYING_FORBIDDEN"_s)}});
}

TEST_F(ScriptInfoObjectsTest, TheSameMembersFromVBScript)
{
    // VBScript needs Set to assign an object, and the line breaks end the statements.
    const QString VB = u"Set M = Batches.Item(0)\nSet B = M.BatchInfo\nSet D = M.Children.Item(0).DocumentInfo\n"
                       u"Set S = M.Children.Item(0).Children.Item(0).PageInfo.SourceInfo\n"_s;
    // The & operator joins values as text: "-23" is priority -2 followed by page count 3, and
    // "X11" is barcode X1 followed by priority 1.
    RunCases(NewRun(),
             {
                 {u"VBScript"_s, VB + u"B.Priority = -2\nr = B.Priority & B.PageCount"_s, u"-23"_s},
                 {u"VBScript"_s, VB + u"B.Priority = 3"_s, ScriptError(u"ERR_PY_PRIORITY_VALUE_INCORRECT"_s)},
                 {u"VBScript"_s, VB + u"D.Barcode = \"X1\"\nD.Priority = 1\nr = D.Barcode & D.Priority"_s, u"X11"_s},
                 {u"VBScript"_s, VB + u"S.FilePageIndex = -5\nS.File = \"a.tif\"\nr = S.FilePageIndex & S.File"_s,
                  u"-5a.tif"_s},
                 {u"VBScript"_s, VB + u"B.ResultPath = \"x\""_s,
                  ScriptError(u"ERR_PY_SCRIPT_CHANGE_EXPORT_RESULT_FAILED"_s)},
             });
    EXPECT_EQ(batch->GetPriority(), 0);
    EXPECT_EQ(letter->GetBarcode(), u"X1"_s);
}

TEST_F(ScriptInfoObjectsTest, ABatchWhoseTypeIsGoneShowsTheUnsortedType)
{
    // No type in the workspace has the UID {gone}, so the script must be given the unsorted type,
    // with its name and an empty UID.
    auto* orphan = new CBatch(workspace->AllocateBatchItemID(), u"{gone}"_s, u"Orphan"_s, {}, 2, -1, false, {});
    workspace->AppendChild(orphan);
    workspace->RegisterBatch(orphan);
    orphan->UpdateTypeExists();
    const QString unsorted = workspace->BatchTypes.Types[0]->Name;
    // The orphan was appended after the two batches of the tree and is Item(2). The VBScript case
    // reads a batch of the tree itself, which shows the same type.
    RunCases(NewRun(), {
                           {u"JScript"_s, u"var t = Batches.Item(2).BatchInfo.Type; r = t.Name + ':' + t.UID.length"_s,
                            unsorted + u":0"_s},
                           {u"VBScript"_s, u"Set t = Batches.Item(0).BatchInfo.Type\nr = t.Name & \":\" & Len(t.UID)"_s,
                            unsorted + u":0"_s},
                       });
}
