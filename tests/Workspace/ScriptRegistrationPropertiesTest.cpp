/*
 * Runs short JScript and VBScript snippets against the registration parameters of batches and
 * documents and compares each answer with an expected text or script error. After the snippets,
 * the tests look at the same data from the C++ side: the parameter list, the batch name, the undo
 * list, the Modified flag and the saved file. Snippets in one table share one workspace and run in
 * order, so a later one sees what the earlier ones stored. The first fixture names its batch after
 * its first parameter, which lets a value change show up as a rename. The second fixture has
 * creation events run the scripts instead.
 */
#include "Platform/Objects/CheckedCast.h"
#include "Workspace/BatchTypeSamples.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;

namespace
{
// Sets only these three fields; comment, required flag and possible values keep their defaults, so
// a test that needs them sets them through a script.
CRegistrationParam Param(const QString& name, const QString& value, bool readOnly = false)
{
    CRegistrationParam param;
    param.Name = name;
    param.Value = value;
    param.IsReadOnly = readOnly;
    return param;
}

// Flattens the list in its own order, so a comparison also checks positions. An empty value leaves
// a bare "Ref=". Comments, flags and possible values do not appear here and need checks of their
// own.
QStringList NamesAndValues(const CRegistrationParams& params)
{
    QStringList values;
    for (const CRegistrationParam& param : params)
        values << param.Name + u'=' + param.Value;
    return values;
}

// Put in front of a JScript case, so that each script fetches the collection anew and depends on
// no variable of an earlier case.
const QString P = u"var P = Batches.Item(0).BatchInfo.RegistrationProperties; "_s;
// The VBScript counterpart: an object is assigned with Set, and the line break ends the statement
// before the case's own text.
const QString VP = u"Set P = Batches.Item(0).BatchInfo.RegistrationProperties\n"_s;

// The batch holds "Client" at index 0 and the read-only "Ref" at index 1. The scripts address them
// by these indexes, so a change of the order here breaks their expected answers.
class ScriptRegistrationPropertiesTest : public ScriptObjectsTest
{
protected:
    void SetUp() override
    {
        ScriptObjectsTest::SetUp();
        batch->RegistrationParameters = {Param(u"Client"_s, u"A"_s), Param(u"Ref"_s, u"R1"_s, true)};
        // The batch is named after its first value.
        batch->SetName(u"Post A"_s, u"Post <R:1>"_s);
        // Empties the undo list, so that the tests can count groups from zero and see only what a
        // script added.
        workspace->UndoStack.Clear();
    }

    // Reads through the batch pointer, which has to be set again after the workspace was reopened
    // and before this is called.
    QStringList Values() const { return NamesAndValues(batch->RegistrationParameters); }
};

// The batch type "Stamped", the current one, whose batches carry "Client" and the read-only "ScanDate", and
// whose documents carry the read-only "ScanDate"; the script host is registered, so that its event scripts run.
class ReadOnlyValuesFromEventScriptsTest : public ScriptObjectsTest
{
protected:
    void SetUp() override
    {
        ScriptObjectsTest::SetUp();
        CBatchType* type = NewType(u"Stamped"_s, u"{S}"_s);
        // "Client" goes in first, which puts "ScanDate" at index 1 of a batch, while it is at
        // index 0 of a document. The event scripts rely on both positions.
        type->RegistrationParameters.Add(Param(u"Client"_s, u"A"_s));
        type->RegistrationParameters.Add(Param(u"ScanDate"_s, {}, true));
        type->DocumentRegistrationParameters.Add(Param(u"ScanDate"_s, {}, true));
        workspace->BatchTypes.Add(type, true);
        workspace->SetCurrentBatchTypeUID(u"{S}"_s);
    }

    // Looks the type up at each call, so that it can be used after Restart(). The result is
    // dereferenced at once, so the type must have been added by SetUp.
    CBatchType& Stamped() const { return *workspace->BatchTypes.FindByUID(u"{S}"_s); }

    CRegisteredScriptHost host;
    RecordingWarningSink warnings;
};
} // namespace

TEST_F(ScriptRegistrationPropertiesTest, MembersValuesAndErrors)
{
    // Longer than the 255 characters a value keeps: the script that sets it reads back a length of
    // 255 and gets no error. A name of 256 characters given to Add is refused instead.
    const QString long300(300, u'x');
    // Item takes 0 to Count - 1, InsertAt also takes Count. InsertAt accepts the blank name that
    // Add refuses, and stores "Tail " with its space, so a lookup of "Tail" fails. After both
    // inserts the order is blank, Client, Ref, Tail, which makes Item(3) the tail and DeleteAt(4)
    // one past the end. In the IsRequired case the 1 goes to Item(2) while r reads Item(3), so the
    // leading "false" shows that the neighbour is untouched.
    RunCases(
        NewRun(),
        {
            {u"JScript"_s, P + u"r = P.Count + ':' + P.Item(0).Name + ':' + P.value('Client')"_s, u"2:Client:A"_s},
            {u"JScript"_s, P + u"r = P.value('client')"_s, ScriptError(u"ERR_PY_REG_PARAM_ABSENT"_s, {u"client"_s})},
            {u"JScript"_s, P + u"r = P.has('Ref') + ',' + P.has('ref')"_s, u"true,false"_s},
            {u"JScript"_s, P + u"r = P.Item(2)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, P + u"r = P.Item(-1)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, P + u"P.Item(0).value = '"_s + long300 + u"'; r = P.Item(0).value.length"_s, u"255"_s},
            {u"JScript"_s, P + u"P.Item(1).value = 'changed'; r = P.value('Ref') + ':' + P.Item(1).IsReadOnly"_s,
             u"changed:true"_s},
            {u"JScript"_s, P + u"P.Item(1).Name = 'Other'"_s,
             ScriptError(u"ERR_PY_DISP_MEMBER_NOT_FOUND"_s, {u" 'Name'"_s})},
            {u"JScript"_s, P + u"P.Add('   ')"_s, ScriptError(u"MSG_PY_REG_PARAM_NAME_IS_BAD"_s)},
            {u"JScript"_s, P + u"P.Add('Ref')"_s, ScriptError(u"MSG_PY_REG_PARAM_NAME_IS_BAD"_s)},
            {u"JScript"_s, P + u"P.Add('"_s + QString(256, u'n') + u"')"_s,
             ScriptError(u"MSG_PY_REG_PARAM_NAME_IS_BAD"_s)},
            {u"JScript"_s, P + u"r = P.InsertAt('   ', 0).Name.length + ':' + P.Item(0).Name.length"_s, u"3:3"_s},
            {u"JScript"_s, P + u"r = P.InsertAt('Tail ', P.Count).Name + '|' + P.Item(P.Count - 1).Name"_s,
             u"Tail |Tail "_s},
            {u"JScript"_s, P + u"r = P.value('Tail')"_s, ScriptError(u"ERR_PY_REG_PARAM_ABSENT"_s, {u"Tail"_s})},
            {u"JScript"_s, P + u"P.InsertAt('Late', P.Count + 1)"_s,
             ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s,
             P + u"var t = P.Item(3); P.Item(2).IsRequired = 1; r = t.IsRequired; t.IsRequired = -1; r += ',' + t.IsRequired"_s,
             u"false,true"_s},
            {u"JScript"_s, P + u"var t = P.Item(3); t.IsReadOnly = true; r = t.IsReadOnly; t.IsReadOnly = false"_s,
             u"true"_s},
            {u"JScript"_s, P + u"P.DeleteAt(4)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, P + u"P.Delete('Nobody')"_s, ScriptError(u"ERR_PY_REG_PARAM_ABSENT"_s, {u"Nobody"_s})},
        });
    // The sum of all cases above: the refused calls left no trace, and the read-only "Ref" took
    // its new value from a script.
    EXPECT_EQ(Values(), (QStringList{u"   ="_s, u"Client="_s + QString(255, u'x'), u"Ref=changed"_s, u"Tail ="_s}));
}

TEST_F(ScriptRegistrationPropertiesTest, PropertyObjectsStayBoundToTheirParametersAcrossChanges)
{
    // The first script inserts at 0, so Client moves to index 1, yet c still writes to Client and
    // not to the new first entry. The second starts from First, Client, Ref: deleting Client
    // leaves ref usable and makes gone fail. The third shows that a list of possible values dies
    // with its parameter. The last one finds the collection empty, and an enumerator over it is at
    // its end at once.
    RunCases(NewRun(),
             {
                 {u"JScript"_s,
                  P + u"var c = P.Item(0); var v = c.PossibleValues; P.InsertAt('First', 0); c.value = 'B'; "
                      u"r = P.Item(1).value + ':' + P.value('Client') + ':' + c.PossibleValues.Count"_s,
                  u"B:B:0"_s},
                 {u"JScript"_s,
                  P + u"var gone = P.Item(1); var ref = P.Item(2); var list = gone.PossibleValues; P.Delete('Client'); "
                      u"r = P.Count + ':' + ref.value; r += ':' + gone.value"_s,
                  ScriptError(u"ERR_PY_OBJECT_DELETED"_s)},
                 {u"JScript"_s, P + u"var list = P.Item(1).PossibleValues; P.DeleteAll(); r = list.Count"_s,
                  ScriptError(u"ERR_PY_OBJECT_DELETED"_s)},
                 {u"JScript"_s, P + u"var e = new Enumerator(P); r = e.atEnd() + ':' + P.Count"_s, u"true:0"_s},
             });
    EXPECT_TRUE(batch->RegistrationParameters->IsEmpty());
}

TEST_F(ScriptRegistrationPropertiesTest, ValuesRenameABatchNamedAfterThemAndReachTheFile)
{
    // A comment is no part of the name, so the first case still answers "Post A"; the new value in
    // the second gives "Post B". In the third only C is left, and the count 1 joined to that text
    // reads "1C".
    RunCases(
        NewRun(),
        {
            {u"JScript"_s, P + u"P.Item(0).Comment = 'note'; r = Batches.Item(0).Name"_s, u"Post A"_s},
            {u"JScript"_s, P + u"P.Item(0).value = 'B'; r = Batches.Item(0).Name"_s, u"Post B"_s},
            {u"JScript"_s,
             P + u"var v = P.Item(0).PossibleValues; v.Add('B'); v.Add('C'); v.Delete('B'); r = v.Count + v.Item(0)"_s,
             u"1C"_s},
        });
    EXPECT_TRUE(batch->Modified);
    workspace->Save();
    Open();
    ASSERT_EQ(workspace->GetBatchCount(), 1);
    // Taken from the reopened workspace, so that the checks below see what came from the file and
    // not the objects the scripts changed.
    const CBatch* read = static_cast<CBatch*>(workspace->First());
    EXPECT_EQ(read->GetName(), u"Post B"_s);
    ASSERT_EQ(read->RegistrationParameters->GetSize(), 2);
    EXPECT_EQ(read->RegistrationParameters[0].Comment, u"note"_s);
    EXPECT_TRUE(read->RegistrationParameters[0].PossibleValues.IsEqual({u"C"_s}));
}

TEST_F(ScriptRegistrationPropertiesTest, OnlyTheRenameIsUndone)
{
    // The script never assigns r, so "undefined" is the answer of a run that went through without
    // an error.
    RunCases(NewRun(), {{u"JScript"_s, P + u"P.Item(0).value = 'B'"_s, u"undefined"_s}});
    EXPECT_EQ(batch->GetName(), u"Post B"_s);
    // One group for the rename alone; a recorded value change would show in the next checks,
    // because Undo would take it back too.
    ASSERT_EQ(workspace->UndoStack.GetUndoGroupCount(), 1);
    workspace->UndoStack.Undo();
    EXPECT_EQ(batch->GetName(), u"Post A"_s);
    // Undo restores the old name without touching the value, so for now "Post A" stands beside
    // Client=B.
    EXPECT_EQ(Values(), (QStringList{u"Client=B"_s, u"Ref=R1"_s}));
    workspace->UndoStack.Redo();
    EXPECT_EQ(batch->GetName(), u"Post B"_s);
    EXPECT_EQ(Values(), (QStringList{u"Client=B"_s, u"Ref=R1"_s}));
}

TEST_F(ScriptRegistrationPropertiesTest, ABatchBeingExportedRefusesEveryChange)
{
    const QString exporting = ScriptError(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s);
    batch->SetExportStage(ExportStage::Process);
    // Saving clears the mark that the stage change may have left, so a Modified flag seen after
    // the scripts could only come from them.
    workspace->Save();
    ASSERT_FALSE(batch->Modified);
    const QString saved = SavedWorkspace();
    // Every kind of change is refused, for read-only and ordinary parameters alike. Reading still
    // works: 2, "A", the comment, still empty, and the name join to "2APost A".
    RunCases(NewRun(),
             {
                 {u"JScript"_s, P + u"P.Item(0).value = 'B'"_s, exporting},
                 {u"JScript"_s, P + u"P.Item(1).value = 'R2'"_s, exporting},
                 {u"VBScript"_s, VP + u"P.value(\"Client\") = \"B\""_s, exporting},
                 {u"JScript"_s, P + u"P.Item(1).Comment = 'c'"_s, exporting},
                 {u"JScript"_s, P + u"P.Item(0).PossibleValues.Add('B')"_s, exporting},
                 {u"JScript"_s, P + u"P.Add('New')"_s, exporting},
                 {u"JScript"_s, P + u"P.DeleteAll()"_s, exporting},
                 {u"JScript"_s, P + u"r = P.Count + P.value('Client') + P.Item(1).Comment + Batches.Item(0).Name"_s,
                  u"2APost A"_s},
             });
    EXPECT_EQ(Values(), (QStringList{u"Client=A"_s, u"Ref=R1"_s}));
    EXPECT_FALSE(batch->Modified);
    // A second save must write the same content as the first, which also covers data that Values()
    // does not list.
    workspace->Save();
    EXPECT_EQ(SavedWorkspace(), saved);
}

// A batch bound to the data-capture server keeps its name. A change of its values that would rename it is
// stored and reported all the same, and the script gets the refused rename's error; changes that would not
// rename it go through without one.
TEST_F(ScriptRegistrationPropertiesTest, ABoundBatchKeepsItsNameAndTheChangesAScriptMakes)
{
    const QString refused = ScriptError(u"ERR_PY_RENAME_QV_ITEM"_s);
    // The name "Post <R:1>" depends on the first value alone. Changing, deleting or displacing
    // Client therefore calls for a rename and is refused, while a new "Ref" value, an entry added
    // at the end or a comment leaves the first value as it is.
    const struct
    {
        CScriptCase change;
        // What the batch must hold afterwards, also when the script ended with the error.
        QStringList values;
    } cases[] = {
        {{u"JScript"_s, P + u"P.Item(0).value = 'B'"_s, refused}, {u"Client=B"_s, u"Ref=R1"_s}},
        {{u"VBScript"_s, VP + u"P(0).value = \"B\""_s, refused}, {u"Client=B"_s, u"Ref=R1"_s}},
        {{u"VBScript"_s, VP + u"P.value(\"Client\") = \"B\""_s, refused}, {u"Client=B"_s, u"Ref=R1"_s}},
        {{u"JScript"_s, P + u"P.InsertAt('New', 0)"_s, refused}, {u"New="_s, u"Client=A"_s, u"Ref=R1"_s}},
        {{u"JScript"_s, P + u"P.Delete('Client')"_s, refused}, {u"Ref=R1"_s}},
        {{u"VBScript"_s, VP + u"P.DeleteAll"_s, refused}, {}},
        {{u"JScript"_s, P + u"P.Item(1).value = 'R2'"_s, u"undefined"_s}, {u"Client=A"_s, u"Ref=R2"_s}},
        {{u"JScript"_s, P + u"P.Add('New')"_s, u"undefined"_s}, {u"Client=A"_s, u"Ref=R1"_s, u"New="_s}},
        {{u"JScript"_s, P + u"P.Item(0).Comment = 'c'"_s, u"undefined"_s}, {u"Client=A"_s, u"Ref=R1"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.code.toStdString());
        // The changes stay stored even when the rename is refused, so each case needs a fresh
        // start.
        Restart();
        batch->QVTaskID = 7;
        // A finished export is the starting point, so that the return to Before can be seen after
        // the change.
        batch->SetExportStage(ExportStage::Complete);
        workspace->Save();
        ASSERT_FALSE(batch->Modified);
        // Drops the calls made while preparing, so that the "Changed" call found below comes from
        // the script.
        callback.calls.clear();
        {
            // One run serves both scripts below; the enclosing block releases it before the
            // workspace is saved and opened again.
            const CPtr<CWorkspaceScriptObject> run = NewRun();
            RunCases(run, {c.change});

            EXPECT_EQ(Values(), c.values);
            EXPECT_EQ(batch->GetName(), u"Post A"_s);
            // Neither the refused rename nor the stored value leaves an undo step.
            EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), 0);
            // Reported: marked for the next save, to be exported again, and the window told.
            EXPECT_TRUE(batch->Modified);
            EXPECT_EQ(batch->GetExportStage(), ExportStage::Before);
            EXPECT_TRUE(callback.calls.contains(u"Changed:Post A"_s)) << qPrintable(callback.calls.join(u' '));
            // The script's objects show what was stored.
            RunCases(run, {{u"JScript"_s,
                            P + u"var a = []; for (var i = 0; i < P.Count; i++) a.push(P.Item(i).Name + '=' + "
                                u"P.Item(i).value); r = a.join()"_s,
                            c.values.join(u',')}});
        }
        workspace->Save();
        Open();
        // Points the fixture's batch at the object read from the file, since Values() and the name
        // check go through it.
        batch = CheckedCast<CBatch>(workspace->First());
        EXPECT_EQ(Values(), c.values);
        EXPECT_EQ(batch->GetName(), u"Post A"_s);
    }
}

TEST_F(ScriptRegistrationPropertiesTest, DocumentValuesRenameNothing)
{
    CDocument* document = AddDocument(batch, true, u"Letter"_s);
    // The same name and value as the batch's first parameter, so a write that reached the wrong
    // list would rename the batch to "Post Z".
    document->RegistrationParameters = {Param(u"Client"_s, u"A"_s)};
    RunCases(
        NewRun(),
        {
            {u"JScript"_s,
             u"var d = Batches.Item(0).Children.Item(0); d.DocumentInfo.RegistrationProperties.Item(0).value = 'Z'; "
             u"r = d.Name + ':' + d.DocumentInfo.RegistrationProperties.value('Client') + ':' + Batches.Item(0).Name"_s,
             u"Letter:Z:Post A"_s},
        });
    EXPECT_TRUE(document->Modified);
}

TEST_F(ScriptRegistrationPropertiesTest, TheSameMembersFromVBScript)
{
    // P(0) reaches Item as the default member. IsRequired set to 1 reads back as False, set to
    // True as True. By then the blank entry stands at index 0, so P(1) is Client; its possible
    // values are looped over, and counting them fails once it is deleted.
    RunCases(
        NewRun(),
        {
            {u"VBScript"_s, VP + u"r = P.Count & \":\" & P(0).Name & \":\" & P.value(\"Client\")"_s, u"2:Client:A"_s},
            {u"VBScript"_s, VP + u"r = P.value(\"client\")"_s,
             ScriptError(u"ERR_PY_REG_PARAM_ABSENT"_s, {u"client"_s})},
            {u"VBScript"_s, VP + u"P.value(\"Client\") = \"B\"\nr = P.value(\"Client\") & Batches.Item(0).Name"_s,
             u"BPost B"_s},
            {u"VBScript"_s, VP + u"P.value(\"Ref\") = \"x\"\nr = P.value(\"Ref\") & P(1).IsReadOnly"_s, u"xTrue"_s},
            {u"VBScript"_s, VP + u"P.Add \"   \""_s, ScriptError(u"MSG_PY_REG_PARAM_NAME_IS_BAD"_s)},
            {u"VBScript"_s,
             VP +
                 u"Set t = P.InsertAt(\"   \", 0)\nt.IsRequired = 1\nr = t.IsRequired\nt.IsRequired = True\nr = r & t.IsRequired"_s,
             u"FalseTrue"_s},
            {u"VBScript"_s,
             VP +
                 u"Set v = P(1).PossibleValues\nv.Add \"B\"\nFor Each x In v\nr = r & x\nNext\nP.Delete \"Client\"\nr = r & v.Count"_s,
             ScriptError(u"ERR_PY_OBJECT_DELETED"_s)},
            {u"VBScript"_s, VP + u"r = P.Count\nP.DeleteAt P.Count"_s,
             ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
        });
    // Client is gone although the script that deleted it ended with an error: what ran before the
    // error stays done.
    EXPECT_EQ(Values(), (QStringList{u"   ="_s, u"Ref=x"_s}));
}

// A batch type's creation scripts fill in read-only values of the new batch and of its new document, in either
// language and through either member; nothing is reported, the values stay read-only and reach the file.
TEST_F(ReadOnlyValuesFromEventScriptsTest, CreationScriptsFillReadOnlyValuesThatReachTheFile)
{
    // The batch and the document get different dates, so a value written to the wrong item, or by
    // the wrong script, would be noticed.
    const struct
    {
        const char* what;
        int32_t language;
        QString forBatch;
        QString forDocument;
    } cases[] = {
        {"JScript, the property's value", ScriptLanguage::JavaScript,
         u"ScriptItems.Item(0).BatchInfo.RegistrationProperties.Item(1).value = '2024-05-17';"_s,
         u"ScriptItems.Item(0).DocumentInfo.RegistrationProperties.Item(0).value = '2024-05-18';"_s},
        {"VBScript, the property's value", ScriptLanguage::VBScript,
         u"ScriptItems(0).BatchInfo.RegistrationProperties.Item(1).value = \"2024-05-17\""_s,
         u"ScriptItems(0).DocumentInfo.RegistrationProperties.Item(0).value = \"2024-05-18\""_s},
        {"VBScript, the value by name", ScriptLanguage::VBScript,
         u"ScriptItems(0).BatchInfo.RegistrationProperties.value(\"ScanDate\") = \"2024-05-17\""_s,
         u"ScriptItems(0).DocumentInfo.RegistrationProperties.value(\"ScanDate\") = \"2024-05-18\""_s},
    };
    const QStringList batchValues{u"Client=A"_s, u"ScanDate=2024-05-17"_s};
    const QStringList documentValues{u"ScanDate=2024-05-18"_s};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // Both scripts have to be in the type before the batch and the document are made, because
        // it is their creation that runs them.
        AddBatchTypeScript(Stamped(), u"Stamp batch"_s, ScriptEvent::OnBatchCreated, c.forBatch, c.language);
        AddBatchTypeScript(Stamped(), u"Stamp document"_s, ScriptEvent::OnDocumentCreated, c.forDocument, c.language);

        CBatch* made = workspace->AddBatch(CheckedCast<CBatch>(workspace->Last()), workspace->AllocateBatchItemID(),
                                           u"{S}"_s, -1, false, {}, nullptr, {}, {}, nullptr, nullptr, false);
        ASSERT_NE(made, nullptr);
        // Making the document from a page of the new batch is what sets off the second script.
        CDocument* document = workspace->CreateDocumentFromPages({AddPage(made, true)}, u"Letter"_s);
        ASSERT_NE(document, nullptr);
        // An event script gives no answer to compare here, so a failure has to be looked for among
        // the recorded messages.
        EXPECT_EQ(warnings.warnings, QStringList());
        EXPECT_EQ(warnings.informations, QStringList());
        EXPECT_EQ(NamesAndValues(made->RegistrationParameters), batchValues);
        EXPECT_TRUE(made->RegistrationParameters[1].IsReadOnly);
        EXPECT_EQ(NamesAndValues(document->RegistrationParameters), documentValues);
        EXPECT_TRUE(document->RegistrationParameters[0].IsReadOnly);

        // The runs saved what they stored, and the next start reads it.
        const QString saved = SavedWorkspace();
        EXPECT_TRUE(saved.contains(u"2024-05-17"_s) && saved.contains(u"2024-05-18"_s));
        // Kept as a number, because made must not be used once the workspace is closed.
        const int32_t id = made->GetId();
        CloseWorkspace();
        Open();
        // Found by its ID, since the batch was added behind the last one and need not be the first
        // in the file.
        const CBatch* read = workspace->FindBatchByID(id);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(NamesAndValues(read->RegistrationParameters), batchValues);
        EXPECT_TRUE(read->RegistrationParameters[1].IsReadOnly);
        ASSERT_NE(read->GetFirstDocument(), nullptr);
        EXPECT_EQ(NamesAndValues(read->GetFirstDocument()->RegistrationParameters), documentValues);
    }
}
