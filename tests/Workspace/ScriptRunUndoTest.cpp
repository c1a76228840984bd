// What a script run changes in the tree is one undo step: undo takes every change back, redo makes it
// again, whatever object of the script made it.
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/ScriptObjectsTestSupport.h"

#include <QStringList>

#include <functional>

using namespace Qt::StringLiterals;

namespace
{
CRegistrationParam Param(const QString& name, const QString& value = {})
{
    CRegistrationParam param;
    param.Name = name;
    param.Value = value;
    return param;
}

// The tree of ScriptTreeTest with registration parameters on "Mail" (named after its first value) and
// on "Letter", and a script property on each item.
class ScriptRunUndoTest : public ScriptTreeTest
{
protected:
    void SetUp() override
    {
        ScriptTreeTest::SetUp();
        batch->RegistrationParameters = {Param(u"Client"_s, u"A"_s), Param(u"Region"_s)};
        batch->SetName(u"Post A"_s, u"Post <R:1>"_s);
        letter->RegistrationParameters = {Param(u"Invoice"_s), Param(u"Amount"_s, u"10"_s)};
        for (CWorkspaceItem* item : std::initializer_list<CWorkspaceItem*>{batch, letter, first, loose})
            item->CustomProperties.Change([](auto& map) { map.SetAt(u"Step"_s, u"scanned"_s); });
        first->SourceInfo = CPageSourceInfo(u"Scanner 1"_s, -1);
        workspace->UndoStack.Clear();
    }

    // Runs the script as the window runs a toolbar script: in one undo group.
    void RunAsOneStep(const CScriptCase& c)
    {
        const CPtr<CWorkspaceScriptObject> run = NewRun();
        CUndoGroupGuard group(workspace->UndoStack);
        EXPECT_EQ(Answer(run, c), c.expected) << c.code.toStdString();
    }

    static QString Describe(const CRegistrationParams& params)
    {
        QStringList texts;
        for (const CRegistrationParam& p : params)
            texts << p.Name + u'=' + p.Value + u'/' + p.Comment + u'/' + QString::number(p.IsRequired) +
                         QString::number(p.IsReadOnly) + u'/' +
                         QStringList(p.PossibleValues.begin(), p.PossibleValues.end()).join(u',');
        return texts.join(u';');
    }

    static QString Describe(const CMap<CUnicodeString, CUnicodeString>& map)
    {
        QStringList texts;
        for (int32_t at = map.GetFirstPosition(); at != -1; at = map.GetNextPosition(at))
            texts << map.GetKeyAt(at) + u'=' + map.GetValueAt(at);
        texts.sort();
        return texts.join(u';');
    }

    // What the scripts below change, item by item.
    QStringList State() const
    {
        QStringList state{batch->GetName(),
                          QString::number(batch->GetPriority()),
                          Describe(batch->RegistrationParameters),
                          Describe(batch->CustomProperties),
                          letter->GetName(),
                          letter->GetBarcode(),
                          QString::number(letter->GetPriority()),
                          Describe(letter->RegistrationParameters),
                          Describe(letter->CustomProperties)};
        for (const CPage* page : {first, loose})
            state << page->SourceInfo->SourceDetails + u'|' + page->SourceInfo->SourcePath + u'|' +
                         page->SourceInfo->SourceFile + u'|' + QString::number(page->SourceInfo->SourceFilePageIndex)
                  << Describe(page->CustomProperties);
        return state;
    }
};
} // namespace

// Values on a batch, a document and pages, their parameters' other fields and the items' own fields, set
// by one run in either language, go with one Undo and come back with one Redo.
TEST_F(ScriptRunUndoTest, OneUndoTakesBackEveryValueTheRunSetAndOneRedoSetsThemAgain)
{
    const CScriptCase cases[] = {
        {u"VBScript"_s, uR"(Set M = Batches(0)
Set L = M.Children(0)
Set P1 = L.Children(0)
Set B = M.BatchInfo.RegistrationProperties
B.value("Client") = "B"
B.Item(1).Value = "North"
B.Item(1).Comment = "where"
B.Item(1).IsRequired = True
B.Item(1).PossibleValues.Add "North"
B.Add "Extra"
M.BatchInfo.Priority = 1
M.ScriptProperties.Set "Step", "sorted"
Set D = L.DocumentInfo.RegistrationProperties
D.Item(0).Value = "INV-7"
D.Delete "Amount"
L.DocumentInfo.Barcode = "X-1"
L.DocumentInfo.Priority = 2
L.Name = "Invoice 7"
L.ScriptProperties.Delete "Step"
P1.PageInfo.SourceInfo.Details = "Scanner 2"
P1.PageInfo.SourceInfo.FilePageIndex = 4
P1.ScriptProperties.Set "Checked", "yes"
Set P3 = M.Children(1)
P3.PageInfo.SourceInfo.File = "loose.tif"
P3.ScriptProperties.DeleteAll
r = M.Name)"_s,
         u"Post B"_s},
        {u"JScript"_s, uR"(var M = Batches.Item(0), L = M.Children.Item(0), P1 = L.Children.Item(0);
var P3 = M.Children.Item(1);
var B = M.BatchInfo.RegistrationProperties;
B.Item(0).value = 'C'; B.InsertAt('Front', 0).IsReadOnly = true; B.Item(2).PossibleValues.Add('South');
M.BatchInfo.Priority = -1;
M.ScriptProperties.Set('Step', 'exported');
var D = L.DocumentInfo.RegistrationProperties;
D.Item(1).value = '20'; D.DeleteAll(); D.Add('Total');
L.DocumentInfo.Priority = -2; L.DocumentInfo.Barcode = 'X-2'; L.Name = 'Invoice 8';
L.ScriptProperties.Set('Step', 'checked');
P1.PageInfo.SourceInfo.Path = '/in/'; P1.ScriptProperties.Delete('Step');
P3.PageInfo.SourceInfo.Details = 'Scanner 3'; P3.ScriptProperties.Set('Step', 'kept');
M.Name = 'Renamed';
r = M.Name)"_s,
         u"Renamed"_s},
    };
    for (const CScriptCase& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        const QStringList before = State();
        const int32_t groups = workspace->UndoStack.GetUndoGroupCount();
        RunAsOneStep(c);
        const QStringList after = State();
        for (int32_t i = 0; i < before.size(); ++i)
            EXPECT_NE(after[i], before[i]) << "not changed by the script: " << i;
        EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), groups + 1);

        workspace->UndoStack.Undo();
        EXPECT_EQ(State(), before);
        EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), groups);
        workspace->UndoStack.Redo();
        EXPECT_EQ(State(), after);
        EXPECT_FALSE(workspace->UndoStack.CanRedo());
        workspace->UndoStack.Undo();
        EXPECT_EQ(State(), before);
    }
}

// A change that is refused leaves no step behind: an Undo after it takes back the change made before it.
TEST_F(ScriptRunUndoTest, ARefusedValueLeavesNoStep)
{
    const QString P = u"var P = Batches.Item(0).BatchInfo.RegistrationProperties; "_s;
    const struct
    {
        const char* what;
        std::function<void()> prepare;
        CScriptCase refused;
    } cases[] = {
        {"a read-only value",
         [&] { batch->RegistrationParameters.Change([](CRegistrationParams& p) { p[0].IsReadOnly = true; }); },
         {u"JScript"_s, P + u"P.Item(0).value = 'B'"_s, ScriptError(u"ERR_PY_REG_PARAM_READ_ONLY"_s, {u"Client"_s})}},
        {"a value that would rename a batch bound to the server",
         [&] { batch->QVTaskID = 7; },
         {u"JScript"_s, P + u"P.Item(0).value = 'B'"_s, ScriptError(u"ERR_PY_RENAME_QV_ITEM"_s)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        workspace->UndoStack.Clear();
        RunCases(NewRun(), {{u"JScript"_s, P + u"P.Item(1).value = 'North'"_s, u"undefined"_s}, c.refused});
        EXPECT_EQ(Describe(batch->RegistrationParameters).section(u';', 0, 0).section(u'/', 0, 0), u"Client=A"_s);
        ASSERT_EQ(workspace->UndoStack.GetUndoGroupCount(), 1);
        workspace->UndoStack.Undo();
        EXPECT_EQ(batch->GetName(), u"Post A"_s);
        EXPECT_EQ(batch->RegistrationParameters[1].Value, QString());
        EXPECT_FALSE(workspace->UndoStack.CanUndo());
        batch->QVTaskID = -1;
        batch->RegistrationParameters.Change([](CRegistrationParams& p) { p[0].IsReadOnly = false; });
    }
}
