/*
 * Opens the script editor dialog over four script holders, drives it with key events and direct
 * calls, and checks what ends up in the scripts, the holders and the application settings. Typed
 * text passes to its holder when another script is chosen, and reaches the script object when a
 * save succeeds. The fixture builds the holders before a test calls Open, and its two prompts
 * record what the dialog asks or reports in asked and results, so no message box waits for a user.
 * Later steps of a test often rely on the text left by earlier ones.
 */
#include "ScriptEditor/ScriptEditor.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptUnit.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/AppSettings.h"
#include "Support/CatalogueTexts.h"
#include "Support/TempHomeTest.h"

#include <QAction>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Three editable holders and a read-only one over real script objects, and a dialog whose questions are
// answered from the test.
class ScriptEditorTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        RegisterScriptingSupportClasses();
        // The dialog's debugging switch, placement and last language land in this record, so it
        // has to be in place before Open is called.
        SetAppSettings(&settings);
        script = NewScript(u"JavaScript"_s, u"var a = 1;"_s);
        other = NewScript(u"VBScript"_s, u"Dim b"_s);
        module = CreateObject<IScriptUnit>(ScriptHostClass::ScriptUnit);
        module->SetLanguage(u"JavaScript"_s);
        module->SetText(u"function Helper() {}\nfunction Other() {}"_s);
        readOnly = NewScript(u"JavaScript"_s, u"var r;"_s);
        // The order of adding gives the indexes used with ScriptList and GetCurrentHolder: 0 is
        // the JavaScript event script, 1 the module, 2 the VBScript script and 3 the read-only
        // one.
        holders.Add(new CScriptHolder(script, u"Event"_s, 2, false));
        holders.Add(new CScriptUnitHolder(module, Messages::Text(u"MSG_PY_WORKSPACE_SCRIPT_MODULE"_s), 4, false));
        holders.Add(new CScriptHolder(other, u"Toolbar"_s, 2, false));
        holders.Add(new CScriptHolder(readOnly, u"Another"_s, 2, true));
    }
    void TearDown() override
    {
        // The dialog goes first, while the holders and the settings record it works on still
        // exist.
        dialog.reset();
        holders.DeleteAt(0, holders.GetSize());
        SetAppSettings(nullptr);
        TempHomeTest::TearDown();
    }
    static CPtr<IScript> NewScript(const QString& language, const QString& text)
    {
        CPtr<IScript> object = CreateObject<IScript>(ScriptHostClass::Script);
        object->SetLanguage(language);
        object->SetText(text);
        return object;
    }
    void Open()
    {
        CScriptEditorPrompts prompts;
        // saveAnswer is read when the question comes up, so a test may set it at any time before
        // it closes the dialog.
        prompts.AskSave = [this](QWidget*, const CUnicodeString& text) {
            asked.append(text);
            return saveAnswer;
        };
        prompts.ShowCheckResult = [this](QWidget*, bool success, const CUnicodeString& error) {
            results.append({success, error});
        };
        dialog = std::make_unique<CScriptEditor>(nullptr, holders, prompts);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void Type(const QString& text)
    {
        dialog->Editor()->setFocus();
        QTest::keyClicks(dialog->Editor(), text);
    }
    void Choose(QComboBox* list, int index)
    {
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so the signal is sent by hand.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    CAppSettings settings;
    CPtr<IScript> script;
    CPtr<IScript> other;
    CPtr<IScriptUnit> module;
    CPtr<IScript> readOnly;
    CPointerArray<CCommonScriptHolder> holders;
    std::unique_ptr<CScriptEditor> dialog;
    QStringList asked;
    // With this default a changed dialog stays open when it is closed, as the Cancel case of
    // ClosingAnswers shows.
    QDialogButtonBox::StandardButton saveAnswer = QDialogButtonBox::Cancel;
    QList<std::pair<bool, QString>> results;
};

// The window's title, menus and commands are the catalogue's; only the caret's place is made here.
TEST_F(ScriptEditorTest, MenusAndCommandsComeFromTheCatalogue)
{
    Open();
    EXPECT_EQ(dialog->windowTitle(), Messages::Text(u"MSG_PY_SCRIPT_EDITOR_TITLE"_s));
    EXPECT_EQ(CatalogueTexts::FixedTexts(*dialog), (QStringList{dialog->LineText(), dialog->ColumnText()}));
}

TEST_F(ScriptEditorTest, ClosingWithoutChangesAsksNothingAndKeepsThePlacement)
{
    Open();
    EXPECT_EQ(dialog->Editor()->GetText(), u"var a = 1;"_s);
    EXPECT_EQ(dialog->LineText(), u"Ln 1"_s);
    EXPECT_FALSE(dialog->SaveAllAction()->isEnabled());
    // The debugging switch is the setting's.
    const QList<QAction*> actions = dialog->findChildren<QAction*>();
    // The switch is recognised as the first checkable action found, so a new checkable action
    // ahead of it would be tested in its place.
    const auto debugging =
        std::find_if(actions.begin(), actions.end(), [](QAction* action) { return action->isCheckable(); });
    ASSERT_NE(debugging, actions.end());
    EXPECT_FALSE((*debugging)->isChecked());
    (*debugging)->trigger();
    EXPECT_TRUE(settings.DisableDebugging);
    dialog->close();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(settings.ScriptEditorRect.isEmpty());
    EXPECT_EQ(settings.LastScriptLanguage, u"JavaScript"_s);
}

TEST_F(ScriptEditorTest, SavingWritesNothingWhenAnyEditableScriptFailsItsCheck)
{
    Open();
    // "var a = 1;" has ten characters, so position 10 is its end and the typing is appended.
    dialog->Editor()->Model().SetCaret(10, 0);
    Type(u" var c = 2;"_s);
    Choose(dialog->ScriptList(), 2);
    EXPECT_EQ(dialog->Editor()->GetText(), u"Dim b"_s);
    EXPECT_EQ(dialog->LanguageList()->currentText(), u"VBScript"_s);
    // Two characters after position 5 give "Dim b =", an assignment without a value, which must
    // fail the VBScript check.
    dialog->Editor()->Model().SetCaret(5, 0);
    Type(u" ="_s);
    // Going back to script 0 before saving proves that the later move to script 2 is made by the
    // failed save.
    Choose(dialog->ScriptList(), 0);
    EXPECT_EQ(dialog->Editor()->GetText(), u"var a = 1; var c = 2;"_s);
    ASSERT_TRUE(dialog->SaveAllAction()->isEnabled());
    dialog->SaveAllScripts();
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].first);
    EXPECT_FALSE(results[0].second.isEmpty());
    EXPECT_EQ(dialog->GetCurrentHolder(), 2); // the failing script is shown
    // The change to this script was valid, yet it is held back too: all checks come before the
    // first write.
    EXPECT_EQ(script->GetText(), u"var a = 1;"_s);
    EXPECT_EQ(other->GetText(), u"Dim b"_s);

    // Mended, everything is written back.
    dialog->Editor()->Model().SetCaret(7, 0);
    // Position 7 is the end of "Dim b =", so Backspace takes the equals sign and leaves the space
    // before it, giving "Dim b ".
    QTest::keyClick(dialog->Editor(), Qt::Key_Backspace);
    dialog->SaveAllScripts();
    // A save that succeeds reports nothing, so the count stays at the one earlier failure.
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(script->GetText(), u"var a = 1; var c = 2;"_s);
    EXPECT_EQ(other->GetText(), u"Dim b "_s);
    EXPECT_FALSE(dialog->IsAnyModified());
}

TEST_F(ScriptEditorTest, AReadOnlyScriptKeepsTheOtherTextsAndLocksItsLanguage)
{
    Open();
    Type(u"x"_s);
    Choose(dialog->ScriptList(), 3);
    EXPECT_FALSE(dialog->LanguageList()->isEnabled());
    EXPECT_TRUE(dialog->Editor()->Model().IsReadOnly());
    // Choosing another script has moved the typed text into the holder, while the script object
    // keeps its old text until a save.
    EXPECT_EQ(holders[0]->GetText(), u"xvar a = 1;"_s);
    EXPECT_EQ(script->GetText(), u"var a = 1;"_s);
    Choose(dialog->ScriptList(), 0);
    EXPECT_TRUE(dialog->LanguageList()->isEnabled());
    EXPECT_EQ(dialog->Editor()->GetText(), u"xvar a = 1;"_s);
}

TEST_F(ScriptEditorTest, ALanguageChangeAloneIsAModificationAndTheCheckUsesIt)
{
    Open();
    EXPECT_FALSE(dialog->IsAnyModified());
    Choose(dialog->LanguageList(), 1);
    EXPECT_TRUE(dialog->IsAnyModified());
    dialog->CheckCurrentScript(); // "var a = 1;" is no VBScript
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0].first);
    Choose(dialog->LanguageList(), 0);
    // Unlike a save, an explicit check reports success as well, hence a second result.
    dialog->CheckCurrentScript();
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[1].first);
}

TEST_F(ScriptEditorTest, ClosingAnswers)
{
    struct Case
    {
        QDialogButtonBox::StandardButton answer;
        bool closes;
        QString stored;
    };
    const std::vector<Case> cases = {
        {QDialogButtonBox::Cancel, false, u"var a = 1;"_s},
        {QDialogButtonBox::No, true, u"var a = 1;"_s},
        {QDialogButtonBox::Yes, true, u"var a = 1; z;"_s},
    };
    for (const Case& c : cases) {
        // The cases share one holder, so text typed in one must be gone before the next; left in
        // place, " z;" would be typed into "var a = 1; z;" and the expected texts would no longer
        // fit.
        script->SetText(u"var a = 1;"_s);
        holders[0]->Revert();
        asked.clear();
        saveAnswer = c.answer;
        Open();
        dialog->Editor()->Model().SetCaret(10, 0);
        Type(u" z;"_s);
        dialog->close();
        EXPECT_EQ(asked, QStringList{Messages::Text(u"MSG_PY_SCRIPT_SAVING_REQUEST"_s)});
        EXPECT_EQ(dialog->isVisible(), !c.closes);
        EXPECT_EQ(script->GetText(), c.stored);
        // Without this, the assignment in Open would build the next dialog while the previous one
        // still existed over the same holders.
        dialog.reset();
    }
}

TEST_F(ScriptEditorTest, CompletionInAScriptOffersTheModulesProcedures)
{
    Open();
    dialog->Editor()->Model().SetCaret(10, 0);
    Type(u" GlobalModule."_s);
    // Asking the model directly compares the entries and their order without going through the
    // list widget.
    const CMemberListRequest request = dialog->Editor()->Model().RequestMemberList();
    EXPECT_EQ(request.Entries, (std::vector<CStringIntPair>{{u"Helper"_s, 1}, {u"Other"_s, 1}}));
}
