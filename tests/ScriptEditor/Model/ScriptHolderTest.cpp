/*
 * Checks the holders that stand between the editor and the stored scripts. A holder takes a script
 * or unit object, keeps edited text and language apart from the stored ones, and writes them to
 * the object on Commit. The list functions build holders from a caller's data and later copy
 * committed changes back, so an edit travels from holder to script object to caller in two steps.
 * The completion test compares the member catalogue with real script objects.
 */
#include "ScriptEditor/Model/ScriptHolder.h"
#include "ScriptEditor/Model/MemberCatalogue.h"
#include "ScriptEditor/Model/ScriptHolderLists.h"

#include "Platform/Barcode/FoundBarcode.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/Scripts/ScriptBarcodeFindingOptions.h"
#include "Workspace/Scripts/ScriptEmptyPageDetectionOptions.h"
#include "Workspace/Scripts/ScriptFoundBarcodes.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptBatchType.h"
#include "Services/ScriptingSupport/ScriptImageSavingOptions.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"
#include "Services/ScriptingSupport/ScriptProperties.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Services/ScriptingSupport/ScriptUnit.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Support/TempHomeTest.h"

#include <functional>
#include <vector>

// The base class sets up first, then the script classes are registered; the two helpers create
// their objects through the factory, which needs that registration.
class ScriptHolderTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        RegisterScriptingSupportClasses();
    }

    // The returned object is what a holder treats as the stored state. A test that keeps the
    // pointer can see directly what Commit wrote.
    static CPtr<IScript> NewScript(const QString& language, const QString& text)
    {
        CPtr<IScript> script = CreateObject<IScript>(ScriptHostClass::Script);
        script->SetLanguage(language);
        script->SetText(text);
        return script;
    }
    static CPtr<IScriptUnit> NewUnit(const QString& language, const QString& text)
    {
        CPtr<IScriptUnit> unit = CreateObject<IScriptUnit>(ScriptHostClass::ScriptUnit);
        unit->SetLanguage(language);
        unit->SetText(text);
        return unit;
    }
};

// Being modified is the result of comparing with the stored text and language, not a flag set by
// the setters: typing the old value again clears it.
TEST_F(ScriptHolderTest, ModificationFollowsTheStoredTextAndLanguage)
{
    CPtr<IScript> script = NewScript("JavaScript", "var a = 1;");
    CScriptHolder holder(script, "Event", 2, false);
    EXPECT_EQ(holder.GetText(), "var a = 1;");
    EXPECT_FALSE(holder.IsModified());
    holder.SetText("var a = 2;");
    EXPECT_TRUE(holder.IsModified());
    holder.SetText("var a = 1;");
    EXPECT_FALSE(holder.IsModified());
    // The language counts by itself, even while the text equals the stored one.
    holder.SetLanguage("VBScript");
    EXPECT_TRUE(holder.IsModified());
    holder.SetLanguage("JavaScript");
    EXPECT_FALSE(holder.IsModified());

    // Both values are changed so that Revert has to bring back both.
    holder.SetText("var b;");
    holder.SetLanguage("VBScript");
    holder.Revert();
    EXPECT_EQ(holder.GetText(), "var a = 1;");
    EXPECT_EQ(holder.GetLanguage(), "JavaScript");
    EXPECT_FALSE(holder.IsModified());

    holder.SetText("Dim b");
    holder.SetLanguage("VBScript");
    // Writes into the script object, which then is the new basis of comparison; the holder
    // therefore counts as unmodified without a further change.
    holder.Commit();
    EXPECT_EQ(script->GetText(), "Dim b");
    EXPECT_EQ(script->GetLanguage(), "VBScript");
    EXPECT_FALSE(holder.IsModified());
}

// Commit and Revert throw too, even though nothing was edited and they would have nothing to do.
TEST_F(ScriptHolderTest, AReadOnlyHolderRefusesEveryChange)
{
    CScriptHolder holder(NewScript("JavaScript", "x"), "Other", 2, true);
    EXPECT_THROW(holder.SetText("y"), CInternalError);
    EXPECT_THROW(holder.SetLanguage("VBScript"), CInternalError);
    EXPECT_THROW(holder.Commit(), CInternalError);
    EXPECT_THROW(holder.Revert(), CInternalError);
}

// The holders start with JavaScript and the text "stored" and are then edited. A check that
// compiled the stored values would give the same answer for each row and fail the table.
TEST_F(ScriptHolderTest, CheckingCompilesTheEditedTextInBothLanguagesAndStoresNothing)
{
    struct Case
    {
        QString language;
        QString text;
        bool module;
        bool compiles;
    };
    const std::vector<Case> cases = {
        {"JavaScript", "var x = 1; function f() { return x; }", false, true},
        {"JavaScript", "var x = ;", false, false},
        {"VBScript", "Dim x\r\nx = 1", false, true},
        {"VBScript", "If x Then", false, false},
        {"JavaScript", "function g() { return 2; }", true, true},
        {"JavaScript", "function g( {", true, false},
        {"VBScript", "Sub S()\r\nEnd Sub", true, true},
        {"VBScript", "Sub S(", true, false},
    };
    for (const Case& c : cases) {
        // Held through the common base, so scripts and units pass through the same calls; only the
        // construction differs.
        std::unique_ptr<CCommonScriptHolder> holder;
        if (c.module)
            holder = std::make_unique<CScriptUnitHolder>(NewUnit("JavaScript", "stored"), "Module", 4, false);
        else
            holder = std::make_unique<CScriptHolder>(NewScript("JavaScript", "stored"), "Script", 2, false);
        holder->SetLanguage(c.language);
        holder->SetText(c.text);
        QStringList errors;
        EXPECT_EQ(holder->Check(errors), c.compiles) << c.text.toStdString();
        // The messages have to agree with the result: an empty list when the text compiles, at
        // least one entry when it does not.
        EXPECT_EQ(errors.isEmpty(), c.compiles) << c.text.toStdString();
        EXPECT_EQ(holder->GetStoredText(), "stored");
        EXPECT_EQ(holder->GetStoredLanguage(), "JavaScript");
    }
}

// Completion offers only members that the script objects answer to: asked through real objects.
TEST_F(ScriptHolderTest, CompletionOffersWhatTheObjectsAnswerTo)
{
    // The function for type 34 refers to this map, so it has to live as long as the table of
    // functions.
    CMap<CUnicodeString, CUnicodeString> properties;
    // Pairs a type number of the catalogue with a function that makes a real object of that type;
    // the object is created only when the loop reaches its row.
    const std::vector<std::pair<int32_t, std::function<CPtr<IDispatch>()>>> objects = {
        {30, [] { return CPtr<IDispatch>(new CScriptResult()); }},
        {31, [] { return CPtr<IDispatch>(new CScriptPageRect()); }},
        {32, [] { return CPtr<IDispatch>(new CScriptImageSavingOptions()); }},
        {33, [] { return CPtr<IDispatch>(new CScriptBatchType("name", "uid")); }},
        {34, [&] { return CPtr<IDispatch>(new CScriptProperties(properties)); }},
        {15, [] { return CPtr<IDispatch>(new CScriptEmptyPageDetectionOptions()); }},
        {16, [] { return CPtr<IDispatch>(new CScriptBarcodeFindingOptions()); }},
        {17, [] { return CPtr<IDispatch>(new CScriptFoundBarcodes({})); }},
        {18,
         [] {
             return CPtr<IDispatch>(new CScriptFoundBarcode({{1, 2, 3, 4}, QStringLiteral("v"), 0x20, 1}));
         }},
    };
    for (const auto& [type, make] : objects) {
        const CPtr<IDispatch> object = make();
        const std::vector<CStringIntPair> offered = CMemberCatalogue::Members(type, 2, "JavaScript");
        // The row keeps its names as text separated by blanks, so counting the pieces counts the
        // members. Empty parts are skipped, or an empty list would count as one member.
        const CMemberCatalogue::CTypeRow& row = CMemberCatalogue::Row(type);
        // These objects are complete: all of the row is offered.
        EXPECT_EQ(offered.size(), size_t(QString::fromUtf16(row.Properties).split(u' ', Qt::SkipEmptyParts).size() +
                                         QString::fromUtf16(row.Methods).split(u' ', Qt::SkipEmptyParts).size()))
            << type;
        // An object answers a name it does not know with DISPID_UNKNOWN, so a misspelt catalogue
        // entry shows up here.
        for (const CStringIntPair& entry : offered)
            EXPECT_NE(object->GetIDOfName(entry.String), DISPID_UNKNOWN) << type << " " << entry.String.toStdString();
    }
}

// Entry 0 of the array is the shared module and has no name; the scripts follow from 1. The index
// 2 passed below picks the script being edited.
TEST_F(ScriptHolderTest, TheCallersListsOfHoldersAndTheWayBack)
{
    CBatchTypeScripts scripts;
    scripts.SetSize(4);
    scripts[0].Script = "function Shared() {}";
    scripts[0].Language = ScriptLanguage::JavaScript;
    for (int32_t i = 1; i < 4; ++i) {
        scripts[i].Name = QString("Script %1").arg(i);
        scripts[i].Script = QString("Dim x%1").arg(i);
        scripts[i].Language = ScriptLanguage::VBScript;
    }
    CPointerArray<CCommonScriptHolder> holders;
    MakeBatchTypeScriptHolders(scripts, 2, holders);
    ASSERT_EQ(holders.GetSize(), 4);
    // The edited script comes first and the module second, both writable, then the other scripts
    // read-only in their array order. Their places differ from the array's: holder 0 belongs to
    // entry 2 and holder 1 to entry 0.
    const std::vector<std::tuple<QString, int32_t, bool>> expected = {
        {"Script 2", 2, false},
        {Messages::Text("MSG_PY_WORKSPACE_SCRIPT_MODULE"), 4, false},
        {"Script 1", 2, true},
        {"Script 3", 2, true}};
    for (int32_t i = 0; i < holders.GetSize(); ++i) {
        EXPECT_EQ(holders[i]->GetName(), std::get<0>(expected[size_t(i)]));
        EXPECT_EQ(holders[i]->GetScriptKind(), std::get<1>(expected[size_t(i)]));
        EXPECT_EQ(holders[i]->IsReadOnly(), std::get<2>(expected[size_t(i)]));
    }
    EXPECT_EQ(holders[0]->GetLanguage(), "VBScript");
    // Nothing was committed yet, so there is nothing to copy back and the result is false.
    EXPECT_FALSE(StoreBatchTypeScripts(holders, scripts, 2));
    // Only what was saved comes back.
    holders[0]->SetText("Dim changed");
    holders[1]->SetLanguage("VBScript");
    holders[1]->SetText("Sub Shared()\r\nEnd Sub");
    holders[1]->Commit();
    // One committed holder is enough for true. Holder 0 was edited but not committed, so entry 2
    // keeps "Dim x2", while entry 0 takes the module's new text and language.
    EXPECT_TRUE(StoreBatchTypeScripts(holders, scripts, 2));
    EXPECT_EQ(scripts[2].Script, "Dim x2");
    EXPECT_EQ(scripts[0].Script, "Sub Shared()\r\nEnd Sub");
    EXPECT_EQ(scripts[0].Language, ScriptLanguage::VBScript);

    CScriptExportOptions options;
    options.Script = "var a;";
    options.ModuleScript = "function m() {}";
    CPointerArray<CCommonScriptHolder> exportHolders;
    // An export has one script and one module, in this order, with the kinds 1 and 3 where a batch
    // type has 2 and 4.
    MakeExportScriptHolders(options, exportHolders);
    ASSERT_EQ(exportHolders.GetSize(), 2);
    EXPECT_EQ(exportHolders[0]->GetName(), Messages::Text("MSG_PY_EXPORT_SCRIPT"));
    EXPECT_EQ(exportHolders[0]->GetScriptKind(), 1);
    EXPECT_EQ(exportHolders[1]->GetScriptKind(), 3);
    exportHolders[0]->SetText("var b;");
    exportHolders[0]->Commit();
    // The committed text reaches the options only through this call; Commit alone changes just the
    // holder's script object.
    EXPECT_TRUE(StoreExportScripts(exportHolders, options));
    EXPECT_EQ(options.Script, "var b;");
}
