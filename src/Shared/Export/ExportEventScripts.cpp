/*
 * Runs an event script of the workspace for one batch and lets the script change the result path
 * through a shared record.
 */
#include "Shared/Export/ExportEventScripts.h"

#include "Workspace/Batch.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceScriptObject.h"

bool CExportEventScripts::RunExportEvent(int32_t event, const CUnicodeString& info, CBatch& batch,
                                         CUnicodeString& resultPath, const CUnicodeString& text)
{
    CPtr<CExportResultPath> record = MakeObject<CExportResultPath>();
    record->Path = resultPath;
    const bool succeeded = m_workspace.RunEventScript(event, info, {&batch}, false, CPtr<IObject>(record.Get()), text);
    // Copied back whatever the script returned; an exception skips it and leaves resultPath
    // unchanged.
    resultPath = record->Path;
    return succeeded;
}
