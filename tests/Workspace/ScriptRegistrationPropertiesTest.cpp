#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/ScriptObjectsTestSupport.h"

using namespace Qt::StringLiterals;

namespace
{
CRegistrationParam Param(const QString& name, const QString& value, bool readOnly = false)
{
    CRegistrationParam param;
    param.Name = name;
    param.Value = value;
    param.IsReadOnly = readOnly;
    return param;
}

const QString P = u"var P = Batches.Item(0).BatchInfo.RegistrationProperties; "_s;

class ScriptRegistrationPropertiesTest : public ScriptObjectsTest
{
protected:
    void SetUp() override
    {
        ScriptObjectsTest::SetUp();
        batch->RegistrationParameters = {Param(u"Client"_s, u"A"_s), Param(u"Ref"_s, u"R1"_s, true)};
        // The batch is named after its first value.
        batch->SetName(u"Post A"_s, u"Post <R:1>"_s);
        workspace->UndoStack.Clear();
    }

    QStringList Values() const
    {
        QStringList values;
        for (const CRegistrationParam& param : batch->RegistrationParameters)
            values << param.Name + u'=' + param.Value;
        return values;
    }
};
} // namespace

TEST_F(ScriptRegistrationPropertiesTest, MembersValuesAndErrors)
{
    const QString long300(300, u'x');
    RunCases(
        NewRun(),
        {
            {u"JScript"_s, P + u"r = P.Count + ':' + P.Item(0).Name + ':' + P.value('Client')"_s, u"2:Client:A"_s},
            {u"JScript"_s, P + u"r = P.value('client')"_s, ScriptError(u"ERR_PY_REG_PARAM_ABSENT"_s, {u"client"_s})},
            {u"JScript"_s, P + u"r = P.has('Ref') + ',' + P.has('ref')"_s, u"true,false"_s},
            {u"JScript"_s, P + u"r = P.Item(2)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, P + u"r = P.Item(-1)"_s, ScriptError(u"ERR_PY_SCRIPT_INDEX_OUT_OF_THE_RANGE"_s)},
            {u"JScript"_s, P + u"P.Item(0).value = '"_s + long300 + u"'; r = P.Item(0).value.length"_s, u"255"_s},
            {u"JScript"_s, P + u"P.Item(1).value = 'changed'"_s,
             ScriptError(u"ERR_PY_REG_PARAM_READ_ONLY"_s, {u"Ref"_s})},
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
    EXPECT_EQ(Values(), (QStringList{u"   ="_s, u"Client="_s + QString(255, u'x'), u"Ref=R1"_s, u"Tail ="_s}));
}

TEST_F(ScriptRegistrationPropertiesTest, PropertyObjectsStayBoundToTheirParametersAcrossChanges)
{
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
    const CBatch* read = static_cast<CBatch*>(workspace->First());
    EXPECT_EQ(read->GetName(), u"Post B"_s);
    ASSERT_EQ(read->RegistrationParameters->GetSize(), 2);
    EXPECT_EQ(read->RegistrationParameters[0].Comment, u"note"_s);
    EXPECT_TRUE(read->RegistrationParameters[0].PossibleValues.IsEqual({u"C"_s}));
}

TEST_F(ScriptRegistrationPropertiesTest, OnlyTheRenameIsUndone)
{
    RunCases(NewRun(), {{u"JScript"_s, P + u"P.Item(0).value = 'B'"_s, u"undefined"_s}});
    EXPECT_EQ(batch->GetName(), u"Post B"_s);
    ASSERT_EQ(workspace->UndoStack.GetUndoGroupCount(), 1);
    workspace->UndoStack.Undo();
    EXPECT_EQ(batch->GetName(), u"Post A"_s);
    EXPECT_EQ(Values(), (QStringList{u"Client=B"_s, u"Ref=R1"_s}));
    workspace->UndoStack.Redo();
    EXPECT_EQ(batch->GetName(), u"Post B"_s);
    EXPECT_EQ(Values(), (QStringList{u"Client=B"_s, u"Ref=R1"_s}));
}

TEST_F(ScriptRegistrationPropertiesTest, RefusedChangesLeaveTheParametersAsTheyWere)
{
    // A batch being exported refuses every change; a batch bound to the server refuses the changes that
    // would rename it.
    const QString exporting = ScriptError(u"ERR_PY_MODIFY_EXPORTING_BATCH"_s);
    const QString bound = ScriptError(u"ERR_PY_RENAME_QV_ITEM"_s);
    const struct
    {
        QString name;
        std::function<void(CBatch&)> prepare;
        std::vector<CScriptCase> cases;
    } cases[] = {
        {u"exporting"_s,
         [](CBatch& b) { b.SetExportStage(ExportStage::Process); },
         {{u"JScript"_s, P + u"P.Item(0).value = 'B'"_s, exporting},
          {u"JScript"_s, P + u"P.Item(1).Comment = 'c'"_s, exporting},
          {u"JScript"_s, P + u"P.Item(0).PossibleValues.Add('B')"_s, exporting},
          {u"JScript"_s, P + u"P.Add('New')"_s, exporting},
          {u"JScript"_s, P + u"P.DeleteAll()"_s, exporting}}},
        {u"bound to the server"_s,
         [](CBatch& b) { b.QVTaskID = 7; },
         {{u"JScript"_s, P + u"P.Item(0).value = 'B'"_s, bound},
          {u"JScript"_s, P + u"P.InsertAt('New', 0)"_s, bound},
          {u"JScript"_s, P + u"P.DeleteAll()"_s, bound}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Restart();
        c.prepare(*batch);
        workspace->Save();
        const QString saved = SavedWorkspace();
        const CPtr<CWorkspaceScriptObject> run = NewRun();
        RunCases(run, c.cases);
        RunCases(run,
                 {{u"JScript"_s, P + u"r = P.Count + P.value('Client') + P.Item(1).Comment + Batches.Item(0).Name"_s,
                   u"2APost A"_s}});
        EXPECT_EQ(Values(), (QStringList{u"Client=A"_s, u"Ref=R1"_s}));
        // A change that was taken back may leave its mark; what a save writes is what was there.
        workspace->Save();
        EXPECT_EQ(SavedWorkspace(), saved);
    }
}

TEST_F(ScriptRegistrationPropertiesTest, DocumentValuesRenameNothing)
{
    CDocument* document = AddDocument(batch, true, u"Letter"_s);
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
    const QString VP = u"Set P = Batches.Item(0).BatchInfo.RegistrationProperties\n"_s;
    RunCases(
        NewRun(),
        {
            {u"VBScript"_s, VP + u"r = P.Count & \":\" & P(0).Name & \":\" & P.value(\"Client\")"_s, u"2:Client:A"_s},
            {u"VBScript"_s, VP + u"r = P.value(\"client\")"_s,
             ScriptError(u"ERR_PY_REG_PARAM_ABSENT"_s, {u"client"_s})},
            {u"VBScript"_s, VP + u"P.value(\"Client\") = \"B\"\nr = P.value(\"Client\") & Batches.Item(0).Name"_s,
             u"BPost B"_s},
            {u"VBScript"_s, VP + u"P.value(\"Ref\") = \"x\""_s,
             ScriptError(u"ERR_PY_REG_PARAM_READ_ONLY"_s, {u"Ref"_s})},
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
    EXPECT_EQ(Values(), (QStringList{u"   ="_s, u"Ref=R1"_s}));
}
