#include "Workspace/Scripts/EventScriptRunner.h"
#include "Workspace/Workspace.h"

#include "Platform/Objects/Messages.h"
#include "Platform/Objects/ObjectFactory.h"
#include "Platform/Objects/Warning.h"
#include "Services/Log/Log.h"
#include "Services/Options/ExportOptions.h"
#include "Services/ScriptingSupport/Script.h"
#include "Services/ScriptingSupport/ScriptingEnvironment.h"
#include "Services/Settings/Setup.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Scripts/WorkspaceScriptObject.h"
#include "Workspace/Scripts/WorkspaceScriptSpace.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace
{
IEventScriptRunner* g_eventScriptRunner = nullptr;
} // namespace

void SetEventScriptRunner(IEventScriptRunner* runner)
{
    g_eventScriptRunner = runner;
}

IEventScriptRunner* GetEventScriptRunner()
{
    return g_eventScriptRunner;
}

bool CWorkspace::RunEventScript(int32_t event, const CUnicodeString& info, const CWorkspaceItemArray& items,
                                bool report, const CPtr<IObject>& exportRecord, const CUnicodeString& exportText)
{
    PY_ASSERT(event != 0);
    if (UndoStack.IsReplaying())
        return true;
    if (!m_eventScriptsDisabled)
        m_eventScriptsDisabled = CSetup<bool>(u"Shell/Script"_s, u"DisableEventScripts"_s, false).Get();
    if (*m_eventScriptsDisabled)
        return true;

    CUnicodeString message;
    bool succeeded = true;
    if (g_eventScriptRunner) {
        succeeded = g_eventScriptRunner->RunEventScript(*this, event, info, items, report, message);
    } else {
        const CBatchType* type =
            BatchTypes.FindByUID(items.IsEmpty() ? m_currentBatchTypeUID : items[0]->GetBatch()->GetTypeUID(false));
        PY_ASSERT(type);
        const int32_t index = type->Scripts.IndexOfEvent(event);
        if (index < 0)
            return true;
        // Copies: the script may change the batch types while it runs.
        const CBatchTypeScript script = type->Scripts[index];
        const CBatchTypeScript globalModule = type->Scripts[0];
        succeeded = RunScript(script, globalModule, event, info, items, report, message, exportRecord, exportText);
    }

    if (report && !m_closing) {
        if (!succeeded) {
            GenerateCheck(u"ERR_PY_FROM_STRING"_s,
                          message.isEmpty() ? Messages::Text(u"MSG_PY_SCRIPT_ERROR_NOT_DEFINED"_s) : message);
        }
        if (!message.isEmpty())
            Information(message);
    }
    return succeeded;
}

bool CWorkspace::RequestClose()
{
    CloseScriptObjects();
    if (!MayClose())
        return false;
    m_closing = true;
    return true;
}

bool CWorkspace::MayClose()
{
    // The closing script's own Exit asks while it is being asked: no.
    if (m_askingToClose)
        return false;
    m_askingToClose = true;
    const auto asked = qScopeGuard([this] { m_askingToClose = false; });
    return RunEventScript(ScriptEvent::OnStationClosing, {}, {}, false);
}

bool CWorkspace::RunScript(const CBatchTypeScript& script, const CBatchTypeScript& globalModule, int32_t event,
                           const CUnicodeString& info, const CWorkspaceItemArray& items, bool silent,
                           CUnicodeString& message, const CPtr<IObject>& exportRecord, const CUnicodeString& exportText)
{
    message.clear();
    // Without a script host no script can run: the work goes on as if none were set, and the log says so.
    if (!IsObjectClassRegistered(ScriptHostClass::ScriptingEnvironment)) {
        WriteLogRecord(Messages::Format(u"MSG_PY_LOG_SCRIPT_HOST_MISSING"_s, {script.Name}), {}, true, false);
        return true;
    }

    bool succeeded = false;
    bool raised = false;
    try {
        if (!m_scriptSpace)
            m_scriptSpace = std::make_unique<CWorkspaceScriptSpace>();
        const CPtr<IScript> run = m_scriptSpace->Prepare(script, globalModule);
        const CPtr<CWorkspaceScriptObject> object =
            MakeObject<CWorkspaceScriptObject>(*this, event, info, items, exportRecord, exportText);
        // The space outlives the run, and so may what its engines still hold of the object.
        const auto endRun = qScopeGuard([&object] { object->EndRun(); });
        run->Run(object, script.Name);
        message = object->GetResult()->ErrorMessage;
        succeeded = object->GetResult()->Succeeded;
    } catch (const CException& e) {
        message = e.GetMessage();
        succeeded = false;
        raised = true;
    }

    if (!m_closing && !silent && (!succeeded || !message.isEmpty())) {
        // The closing script that says no without a reason has not failed: it keeps the window open.
        const bool keepsOpen = !succeeded && !raised && event == ScriptEvent::OnStationClosing;
        const CUnicodeString text = !message.isEmpty()
                                        ? message
                                        : Messages::Text(keepsOpen ? u"MSG_PY_CLOSING_SCRIPT_KEEPS_WINDOW_OPEN"_s
                                                                   : u"MSG_PY_SCRIPT_ERROR_NOT_DEFINED"_s);
        if (succeeded)
            Information(text);
        else
            Warning(text);
    }

    // A closing script that ends with an error has not said no: once the error is shown, the window closes.
    const bool result = succeeded || (raised && event == ScriptEvent::OnStationClosing);
    // The script may have changed items; during an import they go out with the import's next save.
    if (m_importsRunning > 0)
        return result;
    try {
        Save();
    } catch (const CException& e) {
        if (!m_closing)
            Warning(e);
    }
    return result;
}
