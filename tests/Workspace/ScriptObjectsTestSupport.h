#pragma once

#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptResult.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/EditsTestSupport.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"

#include <gtest/gtest.h>

// One case of a table run by a script: the code, in the language of the case, leaves its answer in r;
// expected is the answer as text, or "!" and the text of the error the code must fail with.
struct CScriptCase
{
    QString language;
    QString code;
    QString expected;
};

// The text a failing member gives a script: "!" and the message of the identifier with its parameters.
inline QString ScriptError(const QString& id, const QStringList& params = {})
{
    return u'!' + Messages::Format(id, params);
}

// The workspace of EditsTest with a real script host: cases run against a workspace script object of
// the run the test chooses.
class ScriptObjectsTest : public EditsTest
{
protected:
    // A run object for the event (none by default); the export events take their result path here.
    CPtr<CWorkspaceScriptObject> NewRun(int32_t event = 0, const CUnicodeString& info = {},
                                        const CWorkspaceItemArray& items = {}, const CUnicodeString& exportText = {})
    {
        const bool exporting = event == ScriptEvent::OnBatchExporting || event == ScriptEvent::OnBatchExported;
        if (exporting)
            resultPath = MakeObject<CExportResultPath>();
        return MakeObject<CWorkspaceScriptObject>(*workspace, event, info, items,
                                                  exporting ? CPtr<IObject>(resultPath.Get()) : nullptr, exportText);
    }

    // The answer of one case: r as text, or "!" and the error text.
    QString Answer(const CPtr<CWorkspaceScriptObject>& run, const CScriptCase& c)
    {
        const CPtr<IScript> script = environment.GetSpace(QStringLiteral("Main"))->CreateScript({});
        script->SetLanguage(c.language);
        script->SetText(Wrap(c.language, c.code));
        try {
            script->Run(CPtr<IDispatch>(run.Get()), QStringLiteral("Case"));
        } catch (const CException& e) {
            return QStringLiteral("script failed: ") + e.GetMessage();
        }
        return run->GetResult()->ErrorMessage;
    }

    // Runs the cases in order against one run object.
    void RunCases(const CPtr<CWorkspaceScriptObject>& run, const std::vector<CScriptCase>& cases)
    {
        for (const CScriptCase& c : cases)
            EXPECT_EQ(Answer(run, c), c.expected) << c.language.toStdString() << ": " << c.code.toStdString();
    }

    // The case's code with what turns its answer or its error into the result's text.
    static QString Wrap(const QString& language, const QString& code)
    {
        if (language == QStringLiteral("VBScript")) {
            // The code's failing statement comes last: the error ends the case.
            return QStringLiteral("Dim r\nOn Error Resume Next\n") + code +
                   QStringLiteral("\nIf Err.Number <> 0 Then\nResult.ErrorMessage = \"!\" & Err.Description\n"
                                  "Else\nResult.ErrorMessage = CStr(r)\nEnd If");
        }
        return QStringLiteral("var r; try { ") + code +
               QStringLiteral(
                   "; Result.ErrorMessage = String(r); } catch (e) { Result.ErrorMessage = '!' + e.message; }");
    }

    CScriptingEnvironment environment;
    CPtr<CExportResultPath> resultPath;
};

// The batch "Mail" holds the document "Letter" with two pages, then a loose page; the batch "Fax" is empty.
class ScriptTreeTest : public ScriptObjectsTest
{
protected:
    void SetUp() override
    {
        ScriptObjectsTest::SetUp();
        letter = NewDocument(batch, QStringLiteral("Letter"));
        first = NewPageWithFile(letter);
        second = NewPageWithFile(letter);
        loose = NewPageWithFile(batch);
        fax = NewBatch(QStringLiteral("Fax"));
        workspace->UndoStack.Clear();
    }

    CDocument* letter = nullptr;
    CPage* first = nullptr;
    CPage* second = nullptr;
    CPage* loose = nullptr;
    CBatch* fax = nullptr;
};

// The script host's classes registered while it lives, so that event scripts and the scripts they start
// run through the host as they do in the program.
class CRegisteredScriptHost
{
public:
    CRegisteredScriptHost() { RegisterScriptingSupportClasses(); }
    ~CRegisteredScriptHost()
    {
        for (const CUnicodeString& name : {ScriptHostClass::ScriptingEnvironment, ScriptHostClass::ScriptUnit,
                                           ScriptHostClass::Script, ScriptHostClass::ExportScriptModule})
            UnregisterCreateObjectFunction(name);
    }
    CRegisteredScriptHost(const CRegisteredScriptHost&) = delete;
    CRegisteredScriptHost& operator=(const CRegisteredScriptHost&) = delete;
};

// A script of a batch type: run on the event, or by its name from a toolbar or RunScript.
inline CBatchTypeScript BatchTypeScript(const QString& name, int32_t event, const QString& text,
                                        int32_t language = ScriptLanguage::JavaScript)
{
    CBatchTypeScript script;
    script.Name = name;
    script.Event = event;
    script.Script = text;
    script.Language = language;
    return script;
}

inline void AddBatchTypeScript(CBatchType& type, const QString& name, int32_t event, const QString& text,
                               int32_t language = ScriptLanguage::JavaScript)
{
    type.Scripts.Add(BatchTypeScript(name, event, text, language));
}
