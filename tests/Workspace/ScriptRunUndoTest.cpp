// What a script run leaves on the undo list: the renames, priorities and barcodes it makes, as one step with
// the run's group. The values it sets (registration parameters, page sources, script properties, attachments)
// are no undo step: they mark their items for the next save and stay when the run's step is undone.
#include "Platform/Objects/CheckedCast.h"
#include "Workspace/Edits/UndoStack.h"
#include "Workspace/ScriptObjectsTestSupport.h"
#include "Workspace/Selection/BatchTreeRules.h"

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
// on "Letter", a script property on each item, and the script host registered for event scripts; nothing
// is marked modified and the undo list is empty.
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
        workspace->Save();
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

    static QString Describe(const CPageSourceInfo& info)
    {
        return info.SourceDetails + u'|' + info.SourcePath + u'|' + info.SourceFile + u'|' +
               QString::number(info.SourceFilePageIndex);
    }

    // What the scripts below change that the items record for undo.
    QStringList Recorded() const
    {
        return {batch->GetName(), QString::number(batch->GetPriority()), letter->GetName(), letter->GetBarcode(),
                QString::number(letter->GetPriority())};
    }

    // What the scripts below change that is no undo step.
    QStringList Values() const
    {
        QStringList values{Describe(batch->RegistrationParameters), Describe(batch->CustomProperties),
                           Describe(letter->RegistrationParameters), Describe(letter->CustomProperties)};
        for (const CPage* page : {first, loose})
            values << Describe(page->SourceInfo) << Describe(page->CustomProperties);
        return values;
    }

    // The items again after the workspace was read from its file.
    void FindItems()
    {
        batch = CheckedCast<CBatch>(workspace->First());
        letter = CheckedCast<CDocument>(batch->First());
        first = CheckedCast<CPage>(letter->First());
        loose = CheckedCast<CPage>(letter->Next());
    }

    CRegisteredScriptHost host;
    RecordingWarningSink warnings;
};

void ExpectAllDiffer(const QStringList& after, const QStringList& before)
{
    ASSERT_EQ(after.size(), before.size());
    for (int32_t i = 0; i < before.size(); ++i)
        EXPECT_NE(after[i], before[i]) << "not changed by the script: " << i;
}
} // namespace

// A run in either language renames, sets priorities and a barcode, and sets values of every kind on a batch,
// a document and pages. Undo takes back the recorded changes as one step and leaves the values; Redo makes the
// recorded changes again. The values mark their items and are in the workspace file after the next save.
TEST_F(ScriptRunUndoTest, TheRunsStepTakesBackNamesAndPrioritiesAndLeavesTheValuesItSet)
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
P3.PageInfo.SourceInfo.FilePageIndex = 2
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
D.Item(0).value = '20'; D.DeleteAll(); D.Add('Total');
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
        const QStringList recordedBefore = Recorded();
        const QStringList valuesBefore = Values();
        const int32_t groups = workspace->UndoStack.GetUndoGroupCount();
        RunAsOneStep(c);
        const QStringList recordedAfter = Recorded();
        const QStringList values = Values();
        ExpectAllDiffer(recordedAfter, recordedBefore);
        ExpectAllDiffer(values, valuesBefore);
        for (const CWorkspaceItem* item : std::initializer_list<const CWorkspaceItem*>{batch, letter, first, loose})
            EXPECT_TRUE(item->Modified) << item->GetName().toStdString();
        EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), groups + 1);

        workspace->UndoStack.Undo();
        EXPECT_EQ(Recorded(), recordedBefore);
        EXPECT_EQ(Values(), values);
        EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), groups);
        workspace->UndoStack.Redo();
        EXPECT_EQ(Recorded(), recordedAfter);
        EXPECT_EQ(Values(), values);
        EXPECT_FALSE(workspace->UndoStack.CanRedo());

        workspace->Save();
        Open();
        FindItems();
        EXPECT_EQ(Recorded(), recordedAfter);
        EXPECT_EQ(Values(), values);
    }
}

// Outside a command's group (the station's start-up script, a run of its own) a script that only sets values
// adds no undo step: after forty sets the operator's rename before them is still what Undo takes back, and
// Undo leaves the values.
TEST_F(ScriptRunUndoTest, ValuesSetOutsideACommandsGroupAddNoStep)
{
    // Eight rounds of five sets, each value ending with the last round's.
    const auto sets = [](const QString& prefix) {
        return u"var M = Batches.Item(0), P = M.BatchInfo.RegistrationProperties;\n"
               u"var S = M.Children.Item(0).Children.Item(0).PageInfo.SourceInfo;\n"
               u"var A = M.Attachments.AddNew('%1log');\n"
               u"for (var i = 0; i < 8; ++i) {\n"
               u"  P.Item(1).value = '%1' + i; P.Item(1).IsRequired = i % 2 == 0; S.Details = '%1' + i;\n"
               u"  M.ScriptProperties.Set('Step', '%1' + i); A.Add(i);\n"
               u"}"_s.arg(prefix);
    };
    const struct
    {
        const char* what;
        QString prefix;
        std::function<void(const QString& text)> run;
    } cases[] = {
        {"the station's start-up script", u"start "_s,
         [this](const QString& text) {
             AddBatchTypeScript(*workspace->BatchTypes.FindByUID({}), u"Started"_s, ScriptEvent::OnStationStarted,
                                text);
             workspace->SetCurrentBatchTypeUID({});
             EXPECT_TRUE(workspace->RunEventScript(ScriptEvent::OnStationStarted, {}, {}, false));
             workspace->Save();
         }},
        {"a run without a group", u"alone "_s,
         [this](const QString& text) {
             EXPECT_EQ(Answer(NewRun(), {u"JScript"_s, text, u"undefined"_s}), u"undefined"_s);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RenameTreeItem(fax, u"Faxes"_s), QString());
        const int32_t groups = workspace->UndoStack.GetUndoGroupCount();
        const int64_t recorded = workspace->UndoStack.GetRecordedGroupCount();

        c.run(sets(c.prefix));
        EXPECT_EQ(warnings.warnings, QStringList());
        EXPECT_EQ(batch->RegistrationParameters[1].Value, c.prefix + u'7');
        EXPECT_FALSE(batch->RegistrationParameters[1].IsRequired);
        EXPECT_EQ(first->SourceInfo->SourceDetails, c.prefix + u'7');
        EXPECT_EQ(batch->CustomProperties->Get(u"Step"_s), c.prefix + u'7');
        EXPECT_TRUE(batch->AttachmentIDs->Has(c.prefix + u"log"_s));
        EXPECT_EQ(workspace->UndoStack.GetUndoGroupCount(), groups);
        EXPECT_EQ(workspace->UndoStack.GetRecordedGroupCount(), recorded);

        workspace->UndoStack.Undo();
        EXPECT_EQ(fax->GetName(), u"Fax"_s);
        EXPECT_EQ(batch->RegistrationParameters[1].Value, c.prefix + u'7');
        EXPECT_EQ(first->SourceInfo->SourceDetails, c.prefix + u'7');
        EXPECT_EQ(batch->CustomProperties->Get(u"Step"_s), c.prefix + u'7');
    }
}

// However many values one run sets, it leaves nothing behind on the undo list: the run's group closes empty.
TEST_F(ScriptRunUndoTest, AHundredThousandSetsInOneRunLeaveNoStep)
{
    const int64_t recorded = workspace->UndoStack.GetRecordedGroupCount();
    RunAsOneStep({u"JScript"_s,
                  u"var M = Batches.Item(0), P = M.BatchInfo.RegistrationProperties.Item(1);\n"
                  u"var S = M.Children.Item(0).Children.Item(0).PageInfo.SourceInfo, T = M.ScriptProperties;\n"
                  u"for (var i = 0; i < 100000; ++i) {\n"
                  u"  if (i % 3 == 0) P.value = 'v' + i; else if (i % 3 == 1) S.Details = 'd' + i;\n"
                  u"  else T.Set('Step', 's' + i);\n"
                  u"}"_s,
                  u"undefined"_s});
    EXPECT_EQ(batch->RegistrationParameters[1].Value, u"v99999"_s);
    EXPECT_EQ(first->SourceInfo->SourceDetails, u"d99997"_s);
    EXPECT_EQ(batch->CustomProperties->Get(u"Step"_s), u"s99998"_s);
    EXPECT_FALSE(workspace->UndoStack.CanUndo());
    EXPECT_EQ(workspace->UndoStack.GetRecordedGroupCount(), recorded);
}
