/*
 * Runs event scripts for the workspace through a single runner that is set from outside and shared
 * by all workspaces. The runner is only pointed to, never deleted here; setting null turns event
 * scripts off.
 */
#include "Workspace/EventScriptRunner.h"
#include "Workspace/Workspace.h"

#include "Platform/Objects/Messages.h"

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
                                bool report)
{
    PY_ASSERT(event != 0);
    // Changes replayed by undo and redo run no script.
    if (UndoStack.IsReplaying() || !g_eventScriptRunner)
        return true;
    CUnicodeString message;
    const bool succeeded = g_eventScriptRunner->RunEventScript(*this, event, info, items, report, message);
    // The caller gets the result even when nothing is reported, as during closing. A failure
    // without a message is reported with a general text.
    if (report && !succeeded && !m_closing) {
        GenerateCheck(u"ERR_PY_FROM_STRING"_s,
                      message.isEmpty() ? Messages::Text(u"MSG_PY_SCRIPT_ERROR_NOT_DEFINED"_s) : message);
    }
    return succeeded;
}
