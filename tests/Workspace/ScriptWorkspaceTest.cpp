// The workspace script object's own members and the option records it makes.
#include "Services/Settings/Setup.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;

namespace
{
using ScriptWorkspaceTest = ScriptTreeTest;

const QString JS = u"JScript"_s;
const QString VB = u"VBScript"_s;

// The expected error carries the refused value as text, for example "-5" for Wait -5.
QString InvalidArgument(const QString& value)
{
    return ScriptError(u"ERR_PY_INVALID_ARGUMENT"_s, {value});
}
} // namespace

TEST_F(ScriptWorkspaceTest, ContextAndCollectionsOfTheRun)
{
    // SourceID is expected to return this setting, so it is written before the run is made.
    CSetup<CUnicodeString>(u"Shell"_s, u"StationID"_s, {}).Set(u"S7"_s);
    // The text and the items given here are what the scripts read back as ScriptEnvInfo and
    // ScriptItems.
    const CPtr<CWorkspaceScriptObject> run = NewRun(ScriptEvent::OnBatchCreated, u"made"_s, {fax});
    // The current batch type has an empty UID and is the only type, which gives "|1". In the
    // VBScript line that compares the UID, the first equals sign assigns and the second compares,
    // so r becomes True. A null batch type is refused and reported as 0, and Wait refuses 0 and -5
    // but accepts 1.
    RunCases(
        run,
        {
            {JS, u"r = [ScriptEnvInfo, SourceID, ScriptItems.Count, ScriptItems.Item(0).Name].join()"_s,
             u"made,S7,1,Fax"_s},
            {VB, u"r = ScriptEnvInfo & SourceID & ScriptItems.Count & ScriptItems(0).Name"_s, u"madeS71Fax"_s},
            // The same object every time, but for the selection, which is a snapshot.
            {JS,
             u"r = [Batches === Batches, Result === Result, BatchTypes === BatchTypes, "
             u"ScriptProperties === ScriptProperties, ScriptItems === ScriptItems, Selection === Selection].join()"_s,
             u"true,true,true,true,true,false"_s},
            {VB, u"r = (Batches Is Batches) And (ScriptItems Is ScriptItems) And Not (Selection Is Selection)"_s,
             u"True"_s},
            {JS, u"ScriptProperties.Set('k', 'v'); r = ScriptProperties.Value('k')"_s, u"v"_s},
            {JS, u"r = CurrentBatchType.UID + '|' + BatchTypes.Count"_s, u"|1"_s},
            {JS, u"CurrentBatchType = null"_s, InvalidArgument(u"0"_s)},
            {VB, u"Set CurrentBatchType = BatchTypes(0)\nr = CurrentBatchType.UID = \"\""_s, u"True"_s},
            {JS, u"Wait(0)"_s, InvalidArgument(u"0"_s)},
            {VB, u"Wait -5"_s, InvalidArgument(u"-5"_s)},
            {JS, u"Wait(1); r = 'waited'"_s, u"waited"_s},
        });
    // The script properties of the run are the workspace's own custom properties, so the value is
    // found there after the script has ended.
    EXPECT_EQ(workspace->CustomProperties->Get(u"k"_s), u"v"_s);
    // The window stays alive while a script waits.
    EXPECT_GT(applicationShell.idleRuns, 0);
}

TEST_F(ScriptWorkspaceTest, ActiveBatchSelectionAndTheBusyMainWindow)
{
    const CPtr<CWorkspaceScriptObject> run = NewRun();
    // Each case starts from the state the previous one left. Making Fax active also selects it and
    // nothing else, hence "Fax1Fax". A document is refused as the active batch. ClearSelection
    // empties the selection but leaves Mail active, hence "0Mail". The last case sets the active
    // batch back to null, which the final check of this test depends on.
    RunCases(
        run,
        {
            {JS, u"ActiveBatch = null; r = ActiveBatch === null"_s, u"true"_s},
            {JS, u"ActiveBatch = Batches.Item(1); r = ActiveBatch.Name + Selection.Count + Selection.Item(0).Name"_s,
             u"Fax1Fax"_s},
            {VB, u"Set ActiveBatch = Batches(0).Children(0)"_s,
             ScriptError(u"ERR_PY_SCRIPT_INVALID_BATCH_ITEM_TYPE"_s)},
            {VB, u"Set ActiveBatch = Batches(0)\nr = ActiveBatch.Name"_s, u"Mail"_s},
            {JS, u"ClearSelection(); r = Selection.Count + (ActiveBatch === null ? '' : ActiveBatch.Name)"_s,
             u"0Mail"_s},
            {JS, u"ActiveBatch = null; r = ActiveBatch === null"_s, u"true"_s},
        });
    // From here on the main window reports that it is busy, and all three changes are refused on a
    // run that accepted such calls a moment ago.
    callback.busy = true;
    RunCases(run, {
                      {JS, u"ClearSelection()"_s, ScriptError(u"ERR_PY_MODIFYING_FORBIDDEN"_s)},
                      {JS, u"ActiveBatch = Batches.Item(0)"_s, ScriptError(u"ERR_PY_MODIFYING_FORBIDDEN"_s)},
                      {JS, u"CurrentBatchType = BatchTypes.Item(0)"_s, ScriptError(u"ERR_PY_MODIFYING_FORBIDDEN"_s)},
                  });
    // Still null from the last case before the busy state, so the refused assignment had no
    // effect.
    EXPECT_EQ(workspace->GetActiveBatch(), nullptr);
}

TEST_F(ScriptWorkspaceTest, ExitClosesEveryScriptObjectOnlyWhenTheWindowMayClose)
{
    const CPtr<CWorkspaceScriptObject> run = NewRun();
    const CPtr<CWorkspaceScriptObject> other = NewRun();
    // Exit returns false while the shell does not allow closing, and the run goes on working
    // afterwards.
    RunCases(run, {{JS, u"r = Exit()"_s, u"false"_s}, {JS, u"r = Batches.Count"_s, u"2"_s}});
    EXPECT_EQ(applicationShell.quits, 0);
    // During a drag Exit raises an error instead of returning false. The flag has to be cleared
    // again, or the successful Exit below would be refused as well.
    workspace->SetDragInProgress(true);
    RunCases(run, {{JS, u"r = Exit()"_s, ScriptError(u"ERR_PY_MODIFYING_FORBIDDEN"_s)}});
    workspace->SetDragInProgress(false);
    applicationShell.mayClose = true;
    RunCases(run, {{JS, u"r = Exit()"_s, u"true"_s}});
    EXPECT_EQ(applicationShell.quits, 1);
    // The second run never called Exit itself; closing through one run shuts the script objects of
    // both.
    for (const CPtr<CWorkspaceScriptObject>& closed : {run, other})
        RunCases(closed, {{JS, u"r = Batches.Count"_s, ScriptError(u"ERR_PY_OBJECT_DELETED"_s)},
                          {VB, u"Wait 1"_s, ScriptError(u"ERR_PY_OBJECT_DELETED"_s)}});
}

TEST_F(ScriptWorkspaceTest, OptionRecordsOfTheSearches)
{
    const CPtr<CWorkspaceScriptObject> run = NewRun();
    // New limits start at -1 and the rectangle at zeros. -2 is refused with its value in the
    // error, and a refused assignment keeps the old limit, while 0 and 250 are accepted. Setting
    // KernelRect copies the rectangle: Left stays 5 after p.Left becomes 9, whereas a change to
    // the rectangle read from the options shows up in them. "4000True" is 40, two empty lists and
    // True. Types takes an unknown name but refuses a duplicate. In the "kept" case either
    // assignment, if it passed, would overwrite r.
    RunCases(
        run,
        {
            {JS,
             u"var o = NewEmptyPageDetectionOptions(); var k = o.KernelRect; "
             u"r = [o.MaxBarcodesCount, o.MaxBlackSquaresCount, o.MaxTextObjectsCount, o.MaxBlacknessPercentage, "
             u"k.Left, k.Top, k.Right, k.Bottom].join()"_s,
             u"-1,-1,-1,-1,0,0,0,0"_s},
            {JS,
             u"var o = NewEmptyPageDetectionOptions(); o.MaxBlacknessPercentage = 250; o.MaxBarcodesCount = 0; "
             u"r = o.MaxBlacknessPercentage + ',' + o.MaxBarcodesCount"_s,
             u"250,0"_s},
            {VB, u"Set o = NewEmptyPageDetectionOptions()\no.MaxBlacknessPercentage = -2"_s, InvalidArgument(u"-2"_s)},
            {JS,
             u"var o = NewEmptyPageDetectionOptions(); try { o.MaxTextObjectsCount = -7 } catch (e) {} "
             u"r = o.MaxTextObjectsCount"_s,
             u"-1"_s},
            // The options copy a rectangle they are given; the one they hand out is their own.
            {JS,
             u"var o = NewEmptyPageDetectionOptions(); var p = NewPageRect(); p.Left = 5; o.KernelRect = p; "
             u"p.Left = 9; var k = o.KernelRect; k.Top = 3; r = [o.KernelRect.Left, o.KernelRect.Top, k === o.KernelRect].join()"_s,
             u"5,3,true"_s},
            {VB,
             u"Set o = NewBarcodeFindingOptions()\nSet p = NewPageRect()\np.Right = 40\nSet o.Rect = p\n"
             u"r = o.Rect.Right & o.Types.Count & o.Orientations.Count & (o.Types Is o.Types)"_s,
             u"4000True"_s},
            {JS,
             u"var o = NewBarcodeFindingOptions(); o.Types.Add('qrcode'); o.Types.Add('NoSuchType'); "
             u"o.Orientations.Add('LeftToRight'); r = o.Types.Count + o.Types.Item(0)"_s,
             u"2qrcode"_s},
            {JS, u"var o = NewBarcodeFindingOptions(); o.Types.Add('EAN13'); o.Types.Add('EAN13')"_s,
             ScriptError(u"MSG_PY_REG_PARAM_VALUE_IS_BAD"_s)},
            {JS,
             u"var o = NewBarcodeFindingOptions(); r = 'kept'; "
             u"try { o.Rect = NewEmptyPageDetectionOptions(); r = 'taken' } catch (e) {} "
             u"try { o.Rect = null; r = 'taken' } catch (e) {}"_s,
             u"kept"_s},
            {JS, u"r = NewImageSavingOptions() !== NewImageSavingOptions() && NewPageRect().Left === 0"_s, u"true"_s},
        });
}
