/*
 * Tests the options for exporting by script in their two forms, a dialog of its own and a page of
 * the export options sheet. A record is loaded into a form, the form's controls are driven, and
 * accepting it either writes the record or adds a warning to the sink. The first tests run the
 * same cases over both forms through MakeForm and Accept, which must be given the same page flag.
 * The last ones cover the Edit button and the sheet that holds the page.
 */
#include "Dialogs/DialogTestSupport.h"
#include "Dialogs/ExportOptionsDlg.h"
#include "Dialogs/ScriptExportOptionsControls.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Support/RecordingWarningSink.h"
#include "Support/TempHomeTest.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace
{
const QString GoodJavaScript = u"var count = 1;\nfunction Next() { return count + 1; }\n"_s;
const QString GoodVBScript = u"Dim count\ncount = 1\n"_s;
// An assignment with no value and, below, an If with no End If: both are syntax errors, so
// compiling fails before anything runs.
const QString BrokenJavaScript = u"var = ;\n"_s;
const QString BrokenVBScript = u"If count Then\n"_s;

// Holds the helpers that let one test body serve both forms, and the sink where refusals show up
// as text.
class ScriptExportOptionsDlgTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // The base goes first, then the scripting classes are registered, because
        // FirstCompileError creates its script object through the factory.
        TempHomeTest::SetUp();
        RegisterScriptingSupportClasses();
    }

    // The dialog or the sheet's page over the record; true when it took the values.
    static bool Accept(QWidget* form, bool page)
    {
        // The flag picks the cast, and static_cast checks nothing at run time, so it must match
        // the form that MakeForm built.
        if (page) {
            auto* options = static_cast<COptionsPage*>(form);
            // A page that fails validation returns before Save, so the record keeps its old
            // values; the refusal test relies on this.
            if (!options->Validate())
                return false;
            options->Save();
            return options->OnApply();
        }
        auto* dialog = static_cast<QDialog*>(form);
        dialog->accept();
        // A refused accept() leaves the dialog's result at its initial Rejected, which makes this
        // false.
        return dialog->result() == QDialog::Accepted;
    }

    // Both forms keep a pointer to the record, so the record must outlive the form. An empty
    // editor will do for tests that never press Edit.
    static std::unique_ptr<QWidget> MakeForm(CScriptExportOptions& record, bool page, ExportScriptEditor editor = {})
    {
        if (page)
            return std::make_unique<CScriptExportOptionsPage>(&record, nullptr, std::move(editor));
        return std::make_unique<CScriptExportOptionsDlg>(&record, nullptr, std::move(editor));
    }

    // Compiles the text directly to get the message the form is expected to show, so the tests
    // hold no engine wording of their own.
    static QString FirstCompileError(const QString& text, const QString& language)
    {
        const CPtr<IScript> script = CreateObject<IScript>(ScriptHostClass::Script);
        script->SetLanguage(language);
        script->SetText(text);
        QStringList errors;
        EXPECT_FALSE(script->Compile(errors));
        // value(0) gives an empty string when the list is empty instead of failing; the refusal
        // test asserts that its warning is not empty to catch that.
        return errors.value(0);
    }

    // Collects the warnings raised during a test. It is cleared before a step whose warnings are
    // counted, since one fixture serves a whole loop of cases.
    RecordingWarningSink warnings;
};
} // namespace

TEST_F(ScriptExportOptionsDlgTest, TheFormsRoundTripTheScriptsAndNeverCompileTheModule)
{
    const struct
    {
        int32_t language;
        QString script;
        int32_t moduleLanguage;
    } cases[] = {
        {ScriptLanguage::JavaScript, GoodJavaScript, ScriptLanguage::VBScript},
        {ScriptLanguage::VBScript, GoodVBScript, ScriptLanguage::JavaScript},
    };
    // Two forms times two cases give four runs, and the trace names the script and the form of a
    // failing one.
    for (const bool page : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.script.toStdString() + (page ? " page" : " dialog"));
            warnings.warnings.clear();
            CScriptExportOptions record;
            record.Script = c.script;
            record.Language = c.language;
            // The module is kept as it is, even when it would not compile.
            record.ModuleScript = BrokenJavaScript;
            // The module's language differs from the script's in both cases, so a form that wrote
            // one language over the other would be caught.
            record.ModuleLanguage = c.moduleLanguage;
            // Starts as true and is unticked below, so the final check proves that accepting
            // really wrote to the record.
            record.ShowBeforeExport = true;
            const auto form = MakeForm(record, page);
            EXPECT_EQ(Control<QRadioButton>(form.get(), ScriptExportControlId::JavaScript)->isChecked(),
                      c.language == ScriptLanguage::JavaScript);
            EXPECT_EQ(Control<QRadioButton>(form.get(), ScriptExportControlId::VBScript)->isChecked(),
                      c.language == ScriptLanguage::VBScript);
            auto* box = Control<QPlainTextEdit>(form.get(), ScriptExportControlId::Script);
            // The script cannot be typed into the box; it changes through the Edit button.
            EXPECT_TRUE(box->isReadOnly());
            EXPECT_EQ(box->toPlainText(), c.script);
            Control<QCheckBox>(form.get(), ShowBeforeExportControlId)->setChecked(false);
            EXPECT_TRUE(Accept(form.get(), page));
            // The broken module would have left its compile error here if accepting had compiled
            // it.
            EXPECT_TRUE(warnings.warnings.isEmpty()) << warnings.warnings.join(u'\n').toStdString();
            EXPECT_EQ(record.Script, c.script);
            EXPECT_EQ(record.Language, c.language);
            EXPECT_EQ(record.ModuleScript, BrokenJavaScript);
            EXPECT_EQ(record.ModuleLanguage, c.moduleLanguage);
            EXPECT_FALSE(record.ShowBeforeExport);
        }
    }
}

TEST_F(ScriptExportOptionsDlgTest, AScriptThatDoesNotCompileIsRefusedWithItsFirstError)
{
    // The text expected for an empty script, which is refused with a message of its own rather
    // than a compile error.
    const QString tooShort = Messages::Format(u"MSG_ZEPH_NEED_NOT_EMPTY_TEXT"_s, {});
    const struct
    {
        const char* name;
        QString script;
        int32_t language;
        QString warning;
    } cases[] = {
        {"JavaScript syntax error", BrokenJavaScript, ScriptLanguage::JavaScript,
         FirstCompileError(BrokenJavaScript, u"JavaScript"_s)},
        {"VBScript syntax error", BrokenVBScript, ScriptLanguage::VBScript,
         FirstCompileError(BrokenVBScript, u"VBScript"_s)},
        // The language of the radio decides: this one is no VBScript.
        {"JavaScript checked as VBScript", GoodJavaScript, ScriptLanguage::VBScript,
         FirstCompileError(GoodJavaScript, u"VBScript"_s)},
        {"no script", QString(), ScriptLanguage::JavaScript, tooShort},
    };
    for (const bool page : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (page ? " page" : " dialog"));
            // An empty expected text would mean that FirstCompileError got no message, and the
            // comparison below would then prove little.
            ASSERT_FALSE(c.warning.isEmpty());
            warnings.warnings.clear();
            CScriptExportOptions record;
            record.Script = c.script;
            record.Language = c.language;
            const auto form = MakeForm(record, page);
            auto* show = Control<QCheckBox>(form.get(), ShowBeforeExportControlId);
            // The dialog checks whatever the box says; a page only while it is not asked before the export.
            if (page)
                show->setChecked(false);
            EXPECT_FALSE(Accept(form.get(), page));
            // Exactly one warning, the first error, even if the compiler reports several.
            EXPECT_EQ(warnings.warnings, QStringList{c.warning});
            // A new record has this set. The page's box was unticked above, so a true value here
            // shows that the refused page saved nothing.
            EXPECT_TRUE(record.ShowBeforeExport);

            if (page) {
                // The same page is tried again with the box ticked: the script that was just
                // refused is now accepted and stored unchanged, without a warning.
                warnings.warnings.clear();
                show->setChecked(true);
                EXPECT_TRUE(Accept(form.get(), page));
                EXPECT_TRUE(warnings.warnings.isEmpty());
                EXPECT_EQ(record.Script, c.script);
            }
        }
    }
}

TEST_F(ScriptExportOptionsDlgTest, TheEditButtonEditsTheBoxesScriptAndTheModule)
{
    // The record's script language is JavaScript in both cases, but the radio is switched to
    // VBScript before Edit is pressed. An empty module therefore reaches the editor as VBScript,
    // while a written one keeps its JavaScript.
    const struct
    {
        const char* name;
        QString module;
        int32_t moduleLanguage;
        // The module's language the editor is given.
        int32_t editedModuleLanguage;
    } cases[] = {
        // A module not written yet starts in the export script's language.
        {"no module yet", QString(), ScriptLanguage::JavaScript, ScriptLanguage::VBScript},
        {"module written", u"Dim shared"_s, ScriptLanguage::JavaScript, ScriptLanguage::JavaScript},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptExportOptions record;
        record.Script = GoodJavaScript;
        record.Language = ScriptLanguage::JavaScript;
        record.ModuleScript = c.module;
        record.ModuleLanguage = c.moduleLanguage;
        // A copy of what the editor received, taken before the editor changes it, so input and
        // output can be checked apart.
        CScriptExportOptions given;
        int edits = 0;
        // Stands in for the script editor: it notes its input, then replaces both scripts and both
        // languages through the reference, as a user's edit would.
        const auto editor = [&](QWidget*, CScriptExportOptions& scripts) {
            ++edits;
            given = scripts;
            scripts.Script = GoodVBScript;
            scripts.Language = ScriptLanguage::VBScript;
            scripts.ModuleScript = u"Dim edited"_s;
            scripts.ModuleLanguage = ScriptLanguage::VBScript;
        };
        CScriptExportOptionsDlg dialog(&record, nullptr, editor);
        // The editor works on what the form shows, not on the record.
        Control<QRadioButton>(&dialog, ScriptExportControlId::VBScript)->setChecked(true);
        Control<QPushButton>(&dialog, ScriptExportControlId::Edit)->click();
        // Fatal, because the checks on the copy below mean nothing if the editor did not run.
        ASSERT_EQ(edits, 1);
        // The text is still the JavaScript one although the language is now VBScript: switching
        // the radio changes the language and leaves the script alone.
        EXPECT_EQ(given.Script, GoodJavaScript);
        EXPECT_EQ(given.Language, ScriptLanguage::VBScript);
        EXPECT_EQ(given.ModuleScript, c.module);
        EXPECT_EQ(given.ModuleLanguage, c.editedModuleLanguage);
        // The editor's changes go back into the form's box and radios first.
        EXPECT_EQ(Control<QPlainTextEdit>(&dialog, ScriptExportControlId::Script)->toPlainText(), GoodVBScript);
        EXPECT_TRUE(Control<QRadioButton>(&dialog, ScriptExportControlId::VBScript)->isChecked());
        EXPECT_FALSE(Control<QRadioButton>(&dialog, ScriptExportControlId::JavaScript)->isChecked());
        // Nothing reaches the record before OK.
        EXPECT_EQ(record.Script, GoodJavaScript);
        // The edited script is valid VBScript, so the compile check on accepting passes and the
        // record takes all four values.
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(record.Script, GoodVBScript);
        EXPECT_EQ(record.Language, ScriptLanguage::VBScript);
        EXPECT_EQ(record.ModuleScript, u"Dim edited"_s);
        EXPECT_EQ(record.ModuleLanguage, ScriptLanguage::VBScript);
    }
}

TEST_F(ScriptExportOptionsDlgTest, TheSheetOpensOnTheScriptPageForAScriptDestination)
{
    CExportOptions record;
    // Turns on the page's check of its script, which is still empty, so that accepting the sheet
    // below must fail.
    record.ByScript.ShowBeforeExport = false;
    record.ToFTP.URL = u"ftp://host"_s;
    CExportOptionsDlg sheet(&record, ExportDestination::Script);
    auto* tabs = sheet.findChild<QTabWidget*>();
    // The script page is the last tab, so it is found by the count rather than by a fixed index.
    ASSERT_EQ(tabs->tabText(tabs->count() - 1), Messages::Format(u"MSG_PY_SCRIPT_EXPORT_OPTIONS_PAGE_TITLE"_s, {}));
    EXPECT_EQ(tabs->currentIndex(), tabs->count() - 1);
    QWidget* scriptPage = tabs->widget(tabs->count() - 1);
    EXPECT_EQ(Control<QPlainTextEdit>(scriptPage, ScriptExportControlId::Script)->toPlainText(), QString());

    // The script page, not asked before the export, refuses an empty script and comes forward.
    tabs->setCurrentIndex(0);
    warnings.warnings.clear();
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(tabs->currentIndex(), tabs->count() - 1);

    // Another destination opens the sheet on its first tab, so the last tab above was chosen for
    // the script destination and is not the default.
    CExportOptionsDlg halvern(&record, ExportDestination::HV);
    EXPECT_EQ(halvern.findChild<QTabWidget*>()->currentIndex(), 0);
}
