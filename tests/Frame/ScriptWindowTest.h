#pragma once

#include "WindowTest.h"

#include "Platform/Objects/ObjectFactory.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/Setup.h"
#include "Support/RecordingWarningSink.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"

#include <QMessageBox>

#include <functional>

// The main window with the script host: the tests give scripts to the unsorted batch type, the current one.
// The boxes that open are answered at once (OK, or what answerBox says) and their texts kept; so are the
// warnings and informations.
class ScriptWindowTest : public WindowTest
{
protected:
    void BeforeSettingsLoad() override
    {
        RegisterScriptingSupportClasses();
        CSetup<bool>(QStringLiteral("Shell/Frames"), QStringLiteral("RunBackgroundTasks"), false).Set(false);
        // The test's bound: a script that never ends stops at its time-out.
        CSetup<int32_t>(QStringLiteral("Shell/Script"), QStringLiteral("DefaultScriptTimeout"), 0).Set(60000);
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        MakeWindow();
    }

    void TearDown() override
    {
        m_frame.reset();
        for (const CUnicodeString& name : {ScriptHostClass::ScriptingEnvironment, ScriptHostClass::ScriptUnit,
                                           ScriptHostClass::Script, ScriptHostClass::ExportScriptModule})
            UnregisterCreateObjectFunction(name);
        WindowTest::TearDown();
    }

    // A new window over the workspace file, whose boxes the test answers.
    void MakeWindow()
    {
        MakeFrame();
        m_frame->SetDialogRunner([this](QDialog& dialog) {
            if (const auto* box = qobject_cast<QMessageBox*>(&dialog))
                boxes << box->text();
            return answerBox ? answerBox(dialog) : int(QDialog::Accepted);
        });
    }

    CBatchType& CurrentType() const { return *Workspace().BatchTypes.FindByUID({}); }

    // The script the batch type runs for the event, in place of the one it had.
    void SetEventScript(int32_t event, const QString& text, int32_t language = ScriptLanguage::VBScript)
    {
        CBatchTypeScripts& scripts = CurrentType().Scripts;
        for (int32_t i = scripts.GetSize() - 1; i > 0; --i) {
            if (scripts[i].Event == event)
                scripts.DeleteAt(i);
        }
        CBatchTypeScript script;
        script.Name = QStringLiteral("Event %1").arg(event);
        script.Language = language;
        script.Event = event;
        script.Script = text;
        scripts.Add(script);
    }

    // A script toolbar button that runs the text.
    void AddButton(const QString& name, const QString& text, int32_t language = ScriptLanguage::VBScript)
    {
        CBatchTypeScript script;
        script.Name = name;
        script.Language = language;
        script.Script = text;
        CurrentType().Scripts.Add(script);
        CurrentType().ScriptToolbar.Buttons.Add({name, -1});
    }

    RecordingWarningSink warnings;
    QStringList boxes;
    std::function<int(QDialog&)> answerBox;
};
